/*
 * Sends ICMP echo requests for a route trace and collects the echo replies, time-exceeded and
 * unreachable messages that answer them. TIcmpProbes opens on first use in one of three ways: a
 * raw socket (unless datagram is preferred), an ICMP datagram socket, or the helper process that
 * speaks the line protocol of IcmpHelperProtocol.h. Send records each sequence number in sent_
 * with its send time. Receive reads whatever waits, and each path (error queue, bare ICMP message,
 * whole IPv4 datagram, helper line) yields type, code, source and sequence for Deliver. Deliver
 * hands an answer to the sink only for a sequence still in sent_, then forgets it.
 */
#include "IcmpProbes.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "IcmpHelperProtocol.h"
#include "NetErrors.h"
#include "plPaths.h"

namespace {

// Wall-clock time, because SO_TIMESTAMPNS stamps received packets in real time; send time and
// receive stamp must come from the same clock for their difference to be a round trip.
int64_t RealtimeNs() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Low byte first, the order BuildEchoRequest writes identifier and sequence in: bytes 0x34 0x12
// give 0x1234.
uint16_t GetLE16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// Yields an empty text for a family other than IPv4 or IPv6.
std::string AddressText(const sockaddr* sa) {
  char text[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
  else if (sa->sa_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text,
                sizeof text);
  return text;
}

}  // namespace

// The same number means different things per family: type 3 is time exceeded for ICMPv6 but
// unreachable for ICMPv4. On false, kind is left unchanged.
bool IcmpAnswerKind(bool icmp6, uint8_t type, TIcmpAnswerKind& kind) {
  if (type == (icmp6 ? kIcmp6EchoReply : kIcmpEchoReply))
    kind = TIcmpAnswerKind::akEcho;
  else if (type == (icmp6 ? kIcmp6TimeExceeded : kIcmpTimeExceeded))
    kind = TIcmpAnswerKind::akTimeExceeded;
  else if (type == (icmp6 ? kIcmp6Unreachable : kIcmpUnreachable))
    kind = TIcmpAnswerKind::akUnreachable;
  else
    return false;
  return true;
}

// Takes the first address of the wanted family, else the first of any family; Send refuses an
// address whose family differs from the prober's.
TSocketAddress ChooseProbeAddress(const std::string& host, int family) {
  const std::vector<TSocketAddress> addresses = LookUpHostAddresses(host, 0);
  if (addresses.empty()) throw EIdException("Host not found: " + host);
  for (const TSocketAddress& address : addresses)
    if (address.Family() == family) return address;
  return addresses.front();
}

// The identifier is the low 16 bits of the process id (pid 70000 gives 4464); answers on a raw
// socket are matched against it.
TIcmpProbes::TIcmpProbes(int family, std::string helperPath, bool preferDatagram)
    : family_(family),
      helperPath_(std::move(helperPath)),
      preferDatagram_(preferDatagram),
      identifier_(static_cast<uint16_t>(::getpid())) {}

TIcmpProbes::~TIcmpProbes() {
  if (fd_ >= 0) ::close(fd_);
}

// Runs its body only while kind_ is skNone, so later calls return at once. The helper path returns
// early, so only real sockets get SO_TIMESTAMPNS.
void TIcmpProbes::Open() {
  if (kind_ != TIcmpSocketKind::skNone) return;
  const bool v6 = family_ == AF_INET6;
  const int protocol = v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
  const int on = 1;
  if (!preferDatagram_) fd_ = ::socket(family_, SOCK_RAW | SOCK_CLOEXEC, protocol);
  if (fd_ >= 0) {
    kind_ = TIcmpSocketKind::skRaw;
    // The kernel hands on only what can answer an echo request.
    if (v6) {
      icmp6_filter filter;
      ICMP6_FILTER_SETBLOCKALL(&filter);
      ICMP6_FILTER_SETPASS(kIcmp6EchoReply, &filter);
      ICMP6_FILTER_SETPASS(kIcmp6Unreachable, &filter);
      ICMP6_FILTER_SETPASS(kIcmp6TimeExceeded, &filter);
      ::setsockopt(fd_, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    } else {
      icmp_filter filter{};
      // The filter's bits name the types to block, so the inverted mask lets only these three
      // types through.
      filter.data =
          ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
      ::setsockopt(fd_, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
  } else if ((fd_ = ::socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, protocol)) >= 0) {
    kind_ = TIcmpSocketKind::skDatagram;
    // Time exceeded and unreachable come through the error queue.
    if (v6)
      ::setsockopt(fd_, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    else
      ::setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  } else {
    helper_ = std::make_unique<TIcmpHelperProcess>(
        helperPath_.empty() ? GetProgramFolder() + kIcmpHelperName : helperPath_);
    if (!helper_->Running()) throw EIdException("Cannot allocate socket.");
    kind_ = TIcmpSocketKind::skHelper;
    return;
  }
  ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

// sent_ is keyed by sequence alone: reusing a number replaces the older probe's entry and its send
// time.
void TIcmpProbes::Send(const TSocketAddress& to, uint16_t seq, int ttl, int timeoutMs) {
  Open();
  sent_.erase(seq);
  const bool v6 = family_ == AF_INET6;
  if (to.Family() != family_) throw EIdException(to.Text() + " is not a valid IP address.");
  // Keeps the hop limit within the helper's 1..255: 0 becomes 1, 300 becomes 255.
  ttl = std::clamp(ttl, 1, 255);
  if (kind_ == TIcmpSocketKind::skHelper) {
    TProbeRequest request;
    request.seq = seq;
    request.family = family_;
    if (v6)
      request.address6 = reinterpret_cast<const sockaddr_in6*>(&to.storage)->sin6_addr;
    else
      request.address = reinterpret_cast<const sockaddr_in*>(&to.storage)->sin_addr;
    request.ttl = static_cast<unsigned>(ttl);
    request.size = kIcmpProbeSize;
    // The helper accepts 1..kHelperMaxTimeoutMs, so 90000 becomes 60000 and 0 becomes 1.
    request.timeoutMs = static_cast<unsigned>(std::clamp<int>(timeoutMs, 1, kHelperMaxTimeoutMs));
    helper_->Send(FormatProbeRequest(request));
    // Kept so Deliver finds the sequence; the round trip itself comes from the helper's own
    // measurement.
    sent_[seq] = {RealtimeNs()};
    return;
  }
  uint8_t packet[kIcmpProbeSize];
  BuildEchoRequest(packet, sizeof packet, identifier_, seq, IcmpMilliseconds(), {}, v6);
  const int set = v6 ? ::setsockopt(fd_, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl)
                     : ::setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  if (set != 0) RaiseSocketErrorFromErrno(errno);
  // A datagram socket takes the address without a port.
  TSocketAddress target = to;
  // sin_port and sin6_port share their offset, so this clears the port for either family.
  reinterpret_cast<sockaddr_in*>(&target.storage)->sin_port = 0;
  // Taken before the send: over a short path the answer can come, and be
  // stamped, before sendto returns.
  const int64_t sentNs = RealtimeNs();
  ssize_t n;
  // A datagram socket reports an ICMP error that came for an earlier probe
  // once more, to the next send, which it fails without sending; the
  // report is used up then, so the send is made again.
  int reported = 0;
  // EINTR is retried without limit; a stale error report on a datagram socket is retried while the
  // counter stays below 8, so at most eight sends are tried before the error is raised.
  do {
    n = ::sendto(fd_, packet, sizeof packet, 0, target.Get(), target.length);
  } while (n < 0 && (errno == EINTR || (kind_ == TIcmpSocketKind::skDatagram && ++reported < 8 &&
                                        (errno == EHOSTUNREACH || errno == ENETUNREACH ||
                                         errno == ECONNREFUSED || errno == EACCES ||
                                         errno == EPROTO || errno == EMSGSIZE))));
  if (n < 0) RaiseSocketErrorFromErrno(errno);
  sent_[seq] = {sentNs};
}

// Opens on demand, waits up to waitMs for something to read, then drains it all in one go.
void TIcmpProbes::Receive(int waitMs, const std::function<void(const TIcmpAnswer&)>& sink) {
  Open();
  if (kind_ == TIcmpSocketKind::skHelper) {
    if (helper_->WaitForLine(waitMs)) ReadHelper(sink);
    return;
  }
  if (!WaitForReadable(fd_, waitMs)) return;
  ReadSocket(sink);
}

// A datagram socket's error queue is read first; a raw socket has no error queue here.
void TIcmpProbes::ReadSocket(const std::function<void(const TIcmpAnswer&)>& sink) {
  // Everything that waits; a burst of answers is bounded by what the
  // socket's buffer holds.
  if (kind_ == TIcmpSocketKind::skDatagram)
    while (ReadOne(true, sink)) {
    }
  while (ReadOne(false, sink)) {
  }
}

// True means reading should go on, false that the queue is empty. A pending error on the normal
// queue is used up by the failed call and reading continues; on the error queue it stops.
bool TIcmpProbes::ReadOne(bool errorQueue, const std::function<void(const TIcmpAnswer&)>& sink) {
  uint8_t d[1500];
  sockaddr_storage name{};
  alignas(cmsghdr) char control[512];
  iovec iov{d, sizeof d};
  msghdr msg{};
  msg.msg_name = &name;
  msg.msg_namelen = sizeof name;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t got = ::recvmsg(fd_, &msg, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    if (errno == EINTR) return true;
    // An error the socket reports (a port or host unreachable of another
    // kind): it is taken from the queue and the reading goes on.
    return !errorQueue;
  }
  const size_t n = static_cast<size_t>(got);
  const bool v6 = family_ == AF_INET6;
  int64_t receivedNs = 0;
  const sock_extended_err* ee = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec t;
      std::memcpy(&t, CMSG_DATA(c), sizeof t);
      receivedNs = static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
        (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR))
      ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
  }
  TIcmpAnswer answer;
  size_t echo = 0;  // where the echo request's or reply's header starts
  // On the error queue d holds the request as sent, so echo stays 0 and its own sequence is read.
  // There is no identifier check, because on a datagram socket the kernel sets the identifier
  // itself.
  if (errorQueue) {
    // The request as it was sent, and what the router answered.
    if (!ee || (ee->ee_origin != SO_EE_ORIGIN_ICMP && ee->ee_origin != SO_EE_ORIGIN_ICMP6) ||
        n < 8)
      return true;
    answer.type = ee->ee_type;
    answer.code = ee->ee_code;
    answer.from = AddressText(reinterpret_cast<const sockaddr*>(SO_EE_OFFENDER(ee)));
  } else if (kind_ == TIcmpSocketKind::skDatagram || v6) {
    // The ICMP message alone, from the address the socket names.
    if (n < 8) return true;
    answer.type = d[0];
    answer.code = d[1];
    answer.from = AddressText(reinterpret_cast<const sockaddr*>(&name));
    if (answer.type != (v6 ? kIcmp6EchoReply : kIcmpEchoReply)) {
      // An error quotes the IPv6 header (40 bytes, next header ICMPv6)
      // and the request.
      if (!v6 || n < 8 + 40 + 8 || d[8 + 6] != IPPROTO_ICMPV6 || d[48] != kIcmp6EchoRequest)
        return true;
      echo = 48;
    }
    // Only a raw IPv6 socket checks the identifier; a datagram socket receives only replies the
    // kernel has already matched to it.
    if (kind_ == TIcmpSocketKind::skRaw && GetLE16(d + echo + 4) != identifier_) return true;
  } else {
    // A raw IPv4 socket: the whole datagram.
    const size_t ihl = n >= 20 ? (d[0] & 0x0F) * 4u : 0;
    if (ihl < 20 || n < ihl + 8) return true;
    answer.type = d[ihl];
    answer.code = d[ihl + 1];
    in_addr source;
    std::memcpy(&source, d + 12, 4);
    answer.from = TInAddrToString(source);
    echo = ihl;
    if (answer.type != kIcmpEchoReply) {
      const size_t quoted = ihl + 8;
      // The quoted request starts 8 bytes after the outer header. With both headers 20 bytes long,
      // it sits at 28 and the quoted echo header at 48.
      const size_t quotedIhl = n >= quoted + 20 ? (d[quoted] & 0x0F) * 4u : 0;
      if (quotedIhl < 20 || n < quoted + quotedIhl + 8 || d[quoted + 9] != IPPROTO_ICMP ||
          d[quoted + quotedIhl] != kIcmpEchoRequest)
        return true;
      echo = quoted + quotedIhl;
    }
    if (GetLE16(d + echo + 4) != identifier_) return true;
  }
  // Anything other than the three answer types is dropped, and reading goes on.
  if (!IcmpAnswerKind(v6, answer.type, answer.kind)) return true;
  Deliver(GetLE16(d + echo + 6), std::move(answer), receivedNs, -1, sink);
  return true;
}

// Reads every line already waiting (wait 0). The fields after the kind are seq, type, code,
// source, ttl, rtt-us and datagram, so the round trip is fields[5].
void TIcmpProbes::ReadHelper(const std::function<void(const TIcmpAnswer&)>& sink) {
  std::string line;
  while (helper_->ReadLine(line, 0)) {
    // KIND SEQ ...
    const size_t a = line.find(' ');
    if (a == std::string::npos) continue;
    const std::string_view kind = std::string_view(line).substr(0, a);
    std::string_view rest = std::string_view(line).substr(a + 1);
    std::string_view fields[7];
    size_t count = 0;
    while (!rest.empty() && count < 7) {
      const size_t blank = rest.find(' ');
      fields[count++] = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    unsigned seq = 0;
    if (count < 1 || !ParseHelperNumber(fields[0], 0, 65535, seq)) continue;
    // TIMEOUT and a refused probe both end its wait. An ERROR with "-" fails the sequence parse
    // above and is skipped.
    if (kind != "REPLY") {
      // A time-out or a refused probe: nothing will come for it.
      sent_.erase(static_cast<uint16_t>(seq));
      continue;
    }
    unsigned type = 0, code = 0, rttUs = 0;
    if (count < 6 || !ParseHelperNumber(fields[1], 0, 255, type) ||
        !ParseHelperNumber(fields[2], 0, 255, code) ||
        !ParseHelperNumber(fields[5], 0, 999999999, rttUs))
      continue;
    TIcmpAnswer answer;
    answer.type = static_cast<uint8_t>(type);
    answer.code = static_cast<uint8_t>(code);
    // When canonical formatting yields nothing, the helper's text is kept as it came.
    answer.from = CanonicalIPv6Text(std::string(fields[3]));
    if (answer.from.empty()) answer.from = std::string(fields[3]);
    if (!IcmpAnswerKind(family_ == AF_INET6, answer.type, answer.kind)) continue;
    // Microseconds to milliseconds: 1500 becomes 1.5.
    Deliver(static_cast<uint16_t>(seq), std::move(answer), 0, rttUs / 1000.0, sink);
  }
}

// A negative rttMs asks for the round trip from the stamps. Without a kernel stamp (receivedNs 0)
// the current time stands in, and a negative difference becomes 0. Sent at 1 000 000 000 ns and
// received at 1 002 500 000 ns gives 2.5 ms. Erasing the entry means a sequence reaches the sink
// at most once.
void TIcmpProbes::Deliver(uint16_t seq, TIcmpAnswer answer, int64_t receivedNs, double rttMs,
                          const std::function<void(const TIcmpAnswer&)>& sink) {
  const auto it = sent_.find(seq);
  if (it == sent_.end()) return;
  if (rttMs < 0) {
    const int64_t received = receivedNs > 0 ? receivedNs : RealtimeNs();
    rttMs = std::max<int64_t>(0, received - it->second.sentNs) / 1e6;
  }
  sent_.erase(it);
  answer.seq = seq;
  answer.rttMs = rttMs;
  sink(answer);
}
