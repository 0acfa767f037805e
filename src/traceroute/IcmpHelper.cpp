// corvina-icmp-helper: the prober of the trace route for users who may not
// open a raw ICMP socket themselves. Installed with the capability
// CAP_NET_RAW and nothing else. Its privilege never leaves it: it opens its
// raw sockets (ICMP, and ICMPv6 where the machine has IPv6), lets the kernel
// pass them only echo replies, time-exceeded and unreachable messages,
// drops every capability, and from then on only sends
// echo requests to the addresses it is asked for and tells which of the
// messages it receives answer those probes (IcmpHelperProtocol.h). It hands
// no descriptor to anyone and ends when its input ends.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>

#include "IcmpHelperProtocol.h"

namespace {

int64_t NowMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Writes a whole answer line; the helper ends when no one reads it.
void Answer(const std::string& line) {
  std::string_view rest(line);
  while (!rest.empty()) {
    const ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(0);
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

// Gives up every capability for good: the socket is open, and nothing the
// helper does from here on needs one.
bool DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         syscall(SYS_capset, &header, data) == 0;
}

struct TProbe {
  int family = AF_INET;
  // The probed address: 4 or 16 bytes.
  uint8_t address[16] = {};
  int64_t sentUs = 0;
  int64_t deadlineUs = 0;
};

size_t AddressSize(int family) { return family == AF_INET6 ? 16 : 4; }

class THelper {
 public:
  THelper(int raw, int raw6) : raw_(raw), raw6_(raw6), identifier_(static_cast<uint16_t>(getpid())) {}

  void Request(std::string_view line) {
    TProbeRequest r;
    std::string why;
    bool haveSeq = false;
    if (!ParseProbeRequest(line, r, why, haveSeq))
      return Answer("ERROR " + (haveSeq ? std::to_string(r.seq) : std::string("-")) + " " + why +
                    "\n");
    const std::string seq = std::to_string(r.seq);
    if (pending_.count(static_cast<uint16_t>(r.seq)))
      return Answer("ERROR " + seq + " a probe of this sequence number waits already\n");
    if (pending_.size() >= kHelperMaxPending)
      return Answer("ERROR " + seq + " too many probes wait\n");
    const bool v6 = r.family == AF_INET6;
    if (v6 && raw6_ < 0) return Answer("ERROR " + seq + " no raw ICMPv6 socket\n");
    uint8_t packet[kHelperMaxSize];
    const int64_t now = NowMicroseconds();
    BuildEchoRequest(packet, r.size, identifier_, static_cast<uint16_t>(r.seq),
                     static_cast<uint32_t>(now / 1000), {}, v6);
    const int ttl = static_cast<int>(r.ttl);
    TProbe probe;
    probe.family = r.family;
    sockaddr_storage to{};
    to.ss_family = static_cast<sa_family_t>(r.family);
    socklen_t toLength;
    if (v6) {
      reinterpret_cast<sockaddr_in6*>(&to)->sin6_addr = r.address6;
      toLength = sizeof(sockaddr_in6);
    } else {
      reinterpret_cast<sockaddr_in*>(&to)->sin_addr = r.address;
      toLength = sizeof(sockaddr_in);
    }
    std::memcpy(probe.address, v6 ? static_cast<const void*>(&r.address6) : &r.address,
                AddressSize(r.family));
    const int fd = v6 ? raw6_ : raw_;
    const bool sent =
        (v6 ? setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl)
            : setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl)) == 0 &&
        sendto(fd, packet, r.size, 0, reinterpret_cast<sockaddr*>(&to), toLength) ==
            static_cast<ssize_t>(r.size);
    if (!sent) return Answer("ERROR " + seq + " " + std::strerror(errno) + "\n");
    probe.sentUs = now;
    probe.deadlineUs = now + int64_t{r.timeoutMs} * 1000;
    pending_[static_cast<uint16_t>(r.seq)] = probe;
    deadlines_.emplace(probe.deadlineUs, static_cast<uint16_t>(r.seq));
  }

  // Reads one IPv4 datagram and answers the probe it belongs to, if any.
  void Receive() {
    uint8_t d[kHelperMaxDatagram];
    const ssize_t got = recv(raw_, d, sizeof d, MSG_DONTWAIT);
    if (got <= 0) return;
    const size_t n = static_cast<size_t>(got);
    if (n < 20) return;
    const size_t ihl = (d[0] & 0x0F) * 4u;
    if (ihl < 20 || n < ihl + 8) return;
    const uint8_t type = d[ihl];
    // Where the echo request's identifier and sequence stand: in the reply
    // itself, or in the request an error message quotes.
    size_t echo = ihl;
    const uint8_t* probed = d + 12;  // an echo reply comes from the probed address
    if (type == kIcmpUnreachable || type == kIcmpTimeExceeded) {
      const size_t quoted = ihl + 8;
      if (n < quoted + 20) return;
      const size_t quotedIhl = (d[quoted] & 0x0F) * 4u;
      if (quotedIhl < 20 || n < quoted + quotedIhl + 8 || d[quoted + 9] != IPPROTO_ICMP) return;
      echo = quoted + quotedIhl;
      if (d[echo] != kIcmpEchoRequest) return;
      probed = d + quoted + 16;
    } else if (type != kIcmpEchoReply) {
      return;
    }
    char from[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, d + 12, from, sizeof from);
    Match(AF_INET, d, n, echo, probed, type, d[ihl + 1], from, d[8]);
  }

  // Reads one ICMPv6 message (the kernel keeps the IPv6 header) and answers
  // the probe it belongs to, if any.
  void Receive6() {
    uint8_t d[kHelperMaxDatagram];
    sockaddr_in6 source{};
    alignas(cmsghdr) char control[128];
    iovec iov{d, sizeof d};
    msghdr msg{};
    msg.msg_name = &source;
    msg.msg_namelen = sizeof source;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(raw6_, &msg, MSG_DONTWAIT);
    if (got < 8) return;
    const size_t n = static_cast<size_t>(got);
    int hops = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)
        std::memcpy(&hops, CMSG_DATA(c), sizeof hops);
    const uint8_t type = d[0];
    size_t echo = 0;
    const uint8_t* probed = reinterpret_cast<const uint8_t*>(&source.sin6_addr);
    if (type == kIcmp6Unreachable || type == kIcmp6TimeExceeded) {
      // The quoted IPv6 header (40 bytes, next header ICMPv6) and request.
      if (n < 8 + 40 + 8 || d[8 + 6] != IPPROTO_ICMPV6) return;
      echo = 8 + 40;
      if (d[echo] != kIcmp6EchoRequest) return;
      probed = d + 8 + 24;
    } else if (type != kIcmp6EchoReply) {
      return;
    }
    char from[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &source.sin6_addr, from, sizeof from);
    Match(AF_INET6, d, n, echo, probed, type, d[1], from, static_cast<uint8_t>(hops));
  }

  // Answers the probes whose time has run out; returns the milliseconds to
  // the next deadline (-1: none).
  int Expire() {
    const int64_t now = NowMicroseconds();
    while (!deadlines_.empty()) {
      const auto [deadline, seq] = *deadlines_.begin();
      const auto it = pending_.find(seq);
      // A probe answered already, or one of the same number sent since.
      if (it == pending_.end() || it->second.deadlineUs != deadline) {
        deadlines_.erase(deadlines_.begin());
        continue;
      }
      if (deadline > now) return static_cast<int>((deadline - now + 999) / 1000);
      Answer("TIMEOUT " + std::to_string(seq) + "\n");
      pending_.erase(it);
      deadlines_.erase(deadlines_.begin());
    }
    return -1;
  }

 private:
  // Answers the probe an answer belongs to: its identifier, sequence and
  // probed address must be those of a probe that waits.
  void Match(int family, const uint8_t* d, size_t n, size_t echo, const uint8_t* probed,
             uint8_t type, uint8_t code, const char* from, uint8_t ttl) {
    const uint16_t identifier = static_cast<uint16_t>(d[echo + 4] | (d[echo + 5] << 8));
    const uint16_t seq = static_cast<uint16_t>(d[echo + 6] | (d[echo + 7] << 8));
    const auto it = pending_.find(seq);
    if (identifier != identifier_ || it == pending_.end() || it->second.family != family ||
        std::memcmp(probed, it->second.address, AddressSize(family)) != 0)
      return;
    Answer("REPLY " + std::to_string(seq) + " " + std::to_string(type) + " " +
           std::to_string(code) + " " + from + " " + std::to_string(ttl) + " " +
           std::to_string(NowMicroseconds() - it->second.sentUs) + " " + ToHex(d, n) + "\n");
    pending_.erase(it);
  }

  int raw_, raw6_;
  uint16_t identifier_;
  std::map<uint16_t, TProbe> pending_;
  // The probes' deadlines in their order (answered ones are passed over).
  std::multimap<int64_t, uint16_t> deadlines_;
};

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  // Only the standard descriptors are kept: nothing the caller opened
  // lives on in a privileged process.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (raw < 0) {
    Answer("ERROR - no raw ICMP socket: " + std::string(std::strerror(errno)) + "\n");
    return 1;
  }
  // The kernel passes on only the messages that can answer an echo request.
  icmp_filter filter{};
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
  // ICMPv6 where the machine has IPv6: without it, IPv6 probes are refused.
  int raw6 = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
  if (raw6 >= 0) {
    icmp6_filter filter6;
    ICMP6_FILTER_SETBLOCKALL(&filter6);
    ICMP6_FILTER_SETPASS(kIcmp6EchoReply, &filter6);
    ICMP6_FILTER_SETPASS(kIcmp6Unreachable, &filter6);
    ICMP6_FILTER_SETPASS(kIcmp6TimeExceeded, &filter6);
    const int on = 1;
    if (setsockopt(raw6, IPPROTO_ICMPV6, ICMP6_FILTER, &filter6, sizeof filter6) != 0 ||
        setsockopt(raw6, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0) {
      close(raw6);
      raw6 = -1;
    }
  }
  if (setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0 || !DropCapabilities()) {
    Answer("ERROR - cannot restrict the helper\n");
    return 1;
  }
  Answer("READY\n");
  THelper helper(raw, raw6);
  std::string input;
  bool skipping = false;  // within a line that was too long
  for (;;) {
    pollfd p[3] = {{STDIN_FILENO, POLLIN, 0}, {raw, POLLIN, 0}, {raw6, POLLIN, 0}};
    if (poll(p, raw6 >= 0 ? 3 : 2, helper.Expire()) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (p[1].revents & POLLIN) helper.Receive();
    if (raw6 >= 0 && (p[2].revents & POLLIN)) helper.Receive6();
    if (p[0].revents & (POLLIN | POLLHUP)) {
      char chunk[512];
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      for (ssize_t i = 0; i < n; ++i) {
        if (chunk[i] != '\n') {
          if (!skipping && input.size() < kHelperMaxLine) {
            input += chunk[i];
          } else if (!skipping) {
            skipping = true;
            Answer("ERROR - line too long\n");
          }
          continue;
        }
        if (!skipping) helper.Request(input);
        input.clear();
        skipping = false;
      }
    }
  }
}
