// The ICMP echo client: one echo request with a chosen time-to-live, and the
// answer that belongs to it (an echo reply, a router's time exceeded, a
// destination unreachable), as a reply record.
//
// The socket: a raw IPv4 ICMP socket where the process may open one (root,
// or the capability CAP_NET_RAW); otherwise the kernel's ICMP datagram
// socket ("ping socket", allowed by net.ipv4.ping_group_range), whose error
// queue carries the time-exceeded and unreachable messages. What the
// datagram socket delivers is turned into the whole IPv4 datagram a raw
// socket delivers, so one decoder serves both. Where neither can be had,
// corvina-icmp-helper probes on the client's behalf and hands back the
// datagrams it received. An IPv6 target is probed with ICMPv6 echo
// requests through TIcmpProbes, which chooses its socket the same way.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum TReplyStatusTypes : uint8_t {
  rsEcho = 0,
  rsError = 1,
  rsTimeOut = 2,
  rsErrorUnreachable = 3,
  rsErrorTTLExceeded = 4,
};

struct TReplyStatus {
  int32_t BytesReceived = 0;
  std::string FromIpAddress;
  uint8_t MsgType = 0;
  uint16_t SequenceId = 0;
  uint32_t MsRoundTripTime = 0;
  uint8_t TimeToLive = 0;
  TReplyStatusTypes ReplyStatusType = rsEcho;
};

// The millisecond clock of the echo client (a monotonic clock cut to 32
// bits) and the difference of two of its readings across the wrap.
uint32_t IcmpMilliseconds();
uint32_t IcmpClockDifference(uint32_t oldValue, uint32_t newValue);

// The Internet checksum (RFC 1071) of bytes of even length, in the
// machine's byte order, as it is stored into the header.
uint16_t CalcCheckSum(const uint8_t* data, size_t size);

// Which socket a client uses: its own raw socket, the kernel's datagram
// socket, or a raw socket opened by the helper program beside it.
enum class TIcmpSocketKind { skNone, skRaw, skDatagram, skHelper };
// "raw", "datagram", "helper" or "none", for logs and test programs.
const char* IcmpSocketKindName(TIcmpSocketKind kind);

// The helper program that probes for a user who may open neither socket,
// looked for in the program's folder (IcmpHelperProtocol.h).
inline constexpr const char* kIcmpHelperName = "corvina-icmp-helper";

// A running helper: requests go to its input, answers come from its
// output. It ends when the object ends (its input closes).
class TIcmpHelperProcess {
 public:
  // Starts the helper of that path; Running() is false when it cannot be
  // started or cannot open its socket.
  explicit TIcmpHelperProcess(const std::string& helperPath);
  ~TIcmpHelperProcess();
  TIcmpHelperProcess(const TIcmpHelperProcess&) = delete;
  TIcmpHelperProcess& operator=(const TIcmpHelperProcess&) = delete;
  bool Running() const { return pid_ > 0; }
  void Send(const std::string& line);
  // The next answer line (without its line end), waiting at most timeoutMs
  // with the window's turns; false when none came in time or the helper
  // ended. What has come is read also when timeoutMs is 0.
  bool ReadLine(std::string& line, int timeoutMs);
  // Waits the same way until a whole answer line has come.
  bool WaitForLine(int timeoutMs);

 private:
  void Stop();
  int pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

// The raw socket, opened on first use.
class TIdRawBase {
 public:
  TIdRawBase() = default;
  virtual ~TIdRawBase();
  TIdRawBase(const TIdRawBase&) = delete;
  TIdRawBase& operator=(const TIdRawBase&) = delete;

  std::string Host;
  int32_t Port = 0;
  int32_t Protocol = 255;
  int32_t ReceiveTimeout = 5000;
  int32_t TTL = 128;

  // Stores TTL and applies it to the socket at once (opening it first).
  void SetTTL(int32_t value);
  // The socket of the last open (raw or datagram), or none when neither
  // could be had.
  TIcmpSocketKind SocketKind() const { return kind_; }
  // For tests: never try the raw socket.
  bool PreferDatagram = false;
  // Where the helper is looked for; by default the program's folder.
  std::string HelperPath;

 protected:
  // Opens the socket when none is open and sets the time-to-live. Raises
  // "Cannot allocate socket." when neither socket can be had.
  void Binding();
  void CloseBinding();
  // Sends to an address; raises "Package Size Too Big.", "Not all bytes
  // sent." or a socket error. Through the helper, the helper makes and
  // sends an echo request of that size and sequence number itself.
  void SendTo(const in_addr& to, const uint8_t* data, size_t size, uint16_t sequence,
              int timeoutMs);
  // Waits at most timeoutMs for one datagram and returns its length (0 on a
  // time-out); what is read is a whole IPv4 datagram, IP header included.
  size_t ReceiveDatagram(uint8_t* buffer, size_t size, int timeoutMs);

 private:
  size_t ReceiveFromDatagramSocket(uint8_t* buffer, size_t size);
  size_t ReceiveFromHelper(uint8_t* buffer, size_t size, int timeoutMs);
  int fd_ = -1;
  TIcmpSocketKind kind_ = TIcmpSocketKind::skNone;
  // Kept from one probe to the next: the helper is started once.
  std::unique_ptr<TIcmpHelperProcess> helper_;
  // The sequence number the helper was last asked to probe.
  uint16_t helperSequence_ = 0;
};

class TIdRawClient : public TIdRawBase {};

class TIcmpProbes;
struct TSocketAddress;

class TIdIcmpClient : public TIdRawClient {
 public:
  using TOnReply = std::function<void(TIdIcmpClient& sender, const TReplyStatus& reply)>;

  TIdIcmpClient();
  ~TIdIcmpClient() override;

  // The address family probed when Host has addresses of both: AF_INET,
  // AF_INET6, or 0 for the system's order (the first address it gives).
  int Family = 0;
  // The socket of the last probe, of either family.
  TIcmpSocketKind SocketKind() const;

  uint16_t wSeqNo = 3489;
  int32_t iDataSize = 0;
  std::array<uint8_t, 1024> bufIcmp{};
  std::array<uint8_t, 1024> bufReceive{};
  TOnReply OnReply;

  const TReplyStatus& ReplyStatus() const { return FReplyStatus; }
  const std::string& ReplyData() const { return FReplydata; }

  // Sends one echo request to Host and waits for its answer.
  void Ping(const std::string& ABuffer = "", uint16_t SequenceID = 0);

  // The steps of Ping, public for the tests.
  void PrepareEchoRequest(const std::string& ABuffer);
  void SendEchoRequest();
  void GetEchoReply();
  TReplyStatus Receive(int timeoutMs);
  // Decodes the count bytes at the start of bufReceive; true when they are
  // the answer to this ping (reply filled). Raises "Not enough bytes
  // received" for a datagram too short for what its headers say, and
  // "Non-echo type response received" for an unexpected ICMP type.
  bool DecodeResponse(size_t count, TReplyStatus& reply);
  void DoReply();

 private:
  TReplyStatus TimeOutRecord() const;
  // Host's address, looked up once per host name and family.
  const TSocketAddress& Target();
  TReplyStatus ReceiveIcmp6(int timeoutMs);

  std::string targetHost_;
  int targetFamily_ = 0;
  std::unique_ptr<TSocketAddress> target_;
  // The ICMPv6 probes, opened for the first IPv6 target.
  std::unique_ptr<TIcmpProbes> probes6_;
  bool lastWasIcmp6_ = false;

  TReplyStatus FReplyStatus;
  std::string FReplydata;
};
