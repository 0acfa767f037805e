// A TCP client connection over IPv4 or IPv6. The name look-up and the
// connection attempts run in a short-lived worker thread while the calling
// (user-interface) thread waits in steps of 125 ms, processing pending
// window messages after each step; reads wait with the sliced wait of
// WaitForReadable.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// How long a connection attempt has before the next address is tried
// beside it (RFC 8305 recommends 250 ms).
inline constexpr int kHappyEyeballsDelayMs = 250;

class TIdTCPClient {
 public:
  TIdTCPClient() = default;
  virtual ~TIdTCPClient();
  TIdTCPClient(const TIdTCPClient&) = delete;
  TIdTCPClient& operator=(const TIdTCPClient&) = delete;

  std::string Host;
  int Port = 0;
  // Milliseconds one read waits for data; < 0 waits without end.
  int ReadTimeout = -1;
  // Milliseconds a connection attempt may take.
  int ConnectTimeout = 120000;

  bool Connected() const { return fd_ >= 0; }
  // The connection's socket (-1 without one), for a layer above it (TLS).
  int Handle() const { return fd_; }
  // When the last Connect had the host's address, and its connection.
  std::chrono::steady_clock::time_point ResolvedAt, ConnectedAt;
  // The address the last Connect reached (TSocketAddress::Text).
  std::string PeerAddress;
  // Resolves Host (ResolveHostAddresses) and connects to Port at the first
  // of its addresses that takes the connection: when one has not answered
  // within kHappyEyeballsDelayMs, the next is tried beside it, the families
  // taking turns. Raises "Already connected." when a connection is open or
  // an attempt of this client is still under way (either is left
  // untouched), "Connect timed out." when the attempt takes longer than
  // ConnectTimeout, or the socket error of the last address that failed
  // (naming the addresses when they were all IPv6).
  void Connect();
  void Disconnect();

  // True when an open connection can no longer carry a new request: the
  // peer closed or reset it, or sent bytes while nothing was asked (an idle
  // keep-alive connection the server dropped). Never waits.
  bool PeerGone() const;

  void Write(std::string_view data);
  // Waits for data (ReadTimeout, "Read Timeout") and reads what has come, at
  // most size bytes; 0 means the peer closed the connection.
  size_t ReadSome(char* buffer, size_t size);
  // Receives the bytes of an answer in the order they come.
  using TReadSink = std::function<void(std::string_view)>;
  // Reads until the peer closes the connection, handing every piece to sink
  // as it arrives. More than maxSize bytes raise EIdAnswerTooLong; when
  // totalTimeoutMs >= 0, a read that is not over after that many
  // milliseconds raises EIdExchangeTimeout. While data flows, pending window
  // messages are processed at least every 250 ms, as during a wait.
  void ReadUntilClose(size_t maxSize, const TReadSink& sink, int totalTimeoutMs = -1);
  // The same, gathering the bytes; what was read is dropped on failure.
  std::string ReadUntilClose(size_t maxSize);

 private:
  // Waits at most waitMs for data and reads what has come; false when the
  // time ran out.
  bool ReadWithin(char* buffer, size_t size, int waitMs, size_t& received);

  int fd_ = -1;
  // True while Connect waits for its attempt: the client is taken then too.
  bool connecting_ = false;
};
