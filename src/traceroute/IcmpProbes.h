// Echo probes of one address family with many in flight at once, for the
// route monitor and for the trace of an IPv6 target: ICMP for IPv4, ICMPv6
// for IPv6. The socket is the same choice the echo client makes: a raw
// socket where the process may open one, else the kernel's datagram
// ("ping") socket, else corvina-icmp-helper. Each answer is matched to its
// probe by the echo request's sequence number and handed on once, with the
// round trip measured from the kernel's receive time stamp (the time the
// answer came, not the time it was read).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "IdIcmpClient.h"
#include "NetSocket.h"

enum class TIcmpAnswerKind { akEcho, akTimeExceeded, akUnreachable };

struct TIcmpAnswer {
  uint16_t seq = 0;
  TIcmpAnswerKind kind = TIcmpAnswerKind::akEcho;
  // The ICMP (ICMPv6) type and code as they came.
  uint8_t type = 0, code = 0;
  // The address that answered (TSocketAddress::Text form).
  std::string from;
  double rttMs = 0;
};

// The kind of an ICMP (icmp6: ICMPv6) type that answers an echo request;
// false for any other type.
bool IcmpAnswerKind(bool icmp6, uint8_t type, TIcmpAnswerKind& kind);

// The address of host to probe: looked up (the window running meanwhile),
// the first of the family asked for (AF_INET or AF_INET6) when host has
// one, else the first the system gives. Raises the look-up's error.
TSocketAddress ChooseProbeAddress(const std::string& host, int family);

// The bytes of an echo request the probes send, its header included.
inline constexpr size_t kIcmpProbeSize = 52;

class TIcmpProbes {
 public:
  // family: AF_INET or AF_INET6. helperPath: where the helper is (empty:
  // the program's folder). preferDatagram: never try the raw socket.
  TIcmpProbes(int family, std::string helperPath = "", bool preferDatagram = false);
  ~TIcmpProbes();
  TIcmpProbes(const TIcmpProbes&) = delete;
  TIcmpProbes& operator=(const TIcmpProbes&) = delete;

  // Opens the socket when none is open; raises "Cannot allocate socket."
  // when neither socket nor the helper can be had.
  void Open();
  TIcmpSocketKind Kind() const { return kind_; }
  int Family() const { return family_; }

  // Sends an echo request with that sequence number and hop limit; an
  // answer after timeoutMs is not waited for (the helper forgets the
  // probe then). A sequence number still waiting is forgotten first.
  void Send(const TSocketAddress& to, uint16_t seq, int ttl, int timeoutMs);
  // Waits at most waitMs (sliced, the window having its turns) until an
  // answer can be read, then reads every answer that waits and hands each
  // that belongs to a probe sent here to sink, once.
  void Receive(int waitMs, const std::function<void(const TIcmpAnswer&)>& sink);
  // A probe given up: its answer, should it still come, is passed over.
  void Forget(uint16_t seq) { sent_.erase(seq); }
  size_t Waiting() const { return sent_.size(); }

 private:
  struct TSent {
    int64_t sentNs = 0;  // CLOCK_REALTIME, as the kernel stamps answers
  };
  void ReadSocket(const std::function<void(const TIcmpAnswer&)>& sink);
  bool ReadOne(bool errorQueue, const std::function<void(const TIcmpAnswer&)>& sink);
  void ReadHelper(const std::function<void(const TIcmpAnswer&)>& sink);
  // Hands on the answer to seq when it is a probe of this object.
  void Deliver(uint16_t seq, TIcmpAnswer answer, int64_t receivedNs, double rttMs,
               const std::function<void(const TIcmpAnswer&)>& sink);

  int family_;
  std::string helperPath_;
  bool preferDatagram_;
  int fd_ = -1;
  TIcmpSocketKind kind_ = TIcmpSocketKind::skNone;
  uint16_t identifier_;
  std::unique_ptr<TIcmpHelperProcess> helper_;
  std::unordered_map<uint16_t, TSent> sent_;
};
