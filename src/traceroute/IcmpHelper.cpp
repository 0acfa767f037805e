// corvina-icmp-helper: the prober of the trace route for users who may not
// open a raw ICMP socket themselves. Installed with the capability
// CAP_NET_RAW and nothing else. Its privilege never leaves it: it opens its
// raw socket, lets the kernel pass it only echo replies, time-exceeded and
// unreachable messages, drops every capability, and from then on only sends
// echo requests to the addresses it is asked for and tells which of the
// messages it receives answer those probes (IcmpHelperProtocol.h). It hands
// no descriptor to anyone and ends when its input ends.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/icmp.h>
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
  in_addr address{};
  int64_t sentUs = 0;
  int64_t deadlineUs = 0;
};

class THelper {
 public:
  explicit THelper(int raw) : raw_(raw), identifier_(static_cast<uint16_t>(getpid())) {}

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
    uint8_t packet[kHelperMaxSize];
    const int64_t now = NowMicroseconds();
    BuildEchoRequest(packet, r.size, identifier_, static_cast<uint16_t>(r.seq),
                     static_cast<uint32_t>(now / 1000));
    const int ttl = static_cast<int>(r.ttl);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = r.address;
    if (setsockopt(raw_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0 ||
        sendto(raw_, packet, r.size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
            static_cast<ssize_t>(r.size))
      return Answer("ERROR " + seq + " " + std::strerror(errno) + "\n");
    pending_[static_cast<uint16_t>(r.seq)] = {r.address, now, now + int64_t{r.timeoutMs} * 1000};
  }

  // Reads one datagram and answers the probe it belongs to, if any.
  void Receive() {
    uint8_t d[kHelperMaxDatagram];
    const ssize_t got = recv(raw_, d, sizeof d, MSG_DONTWAIT);
    if (got <= 0) return;
    const size_t n = static_cast<size_t>(got);
    if (n < 20) return;
    const size_t ihl = (d[0] & 0x0F) * 4u;
    if (ihl < 20 || n < ihl + 8) return;
    const uint8_t type = d[ihl];
    in_addr source;
    std::memcpy(&source, d + 12, 4);
    // Where the echo request's identifier and sequence stand: in the reply
    // itself, or in the request an error message quotes.
    size_t echo = ihl;
    in_addr probed = source;
    if (type == kIcmpUnreachable || type == kIcmpTimeExceeded) {
      const size_t quoted = ihl + 8;
      if (n < quoted + 20) return;
      const size_t quotedIhl = (d[quoted] & 0x0F) * 4u;
      if (quotedIhl < 20 || n < quoted + quotedIhl + 8 || d[quoted + 9] != IPPROTO_ICMP) return;
      echo = quoted + quotedIhl;
      if (d[echo] != kIcmpEchoRequest) return;
      std::memcpy(&probed, d + quoted + 16, 4);
    } else if (type != kIcmpEchoReply) {
      return;
    }
    const uint16_t identifier = static_cast<uint16_t>(d[echo + 4] | (d[echo + 5] << 8));
    const uint16_t seq = static_cast<uint16_t>(d[echo + 6] | (d[echo + 7] << 8));
    const auto it = pending_.find(seq);
    if (identifier != identifier_ || it == pending_.end() ||
        probed.s_addr != it->second.address.s_addr)
      return;
    char from[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &source, from, sizeof from);
    Answer("REPLY " + std::to_string(seq) + " " + std::to_string(type) + " " +
           std::to_string(d[ihl + 1]) + " " + from + " " + std::to_string(d[8]) + " " +
           std::to_string(NowMicroseconds() - it->second.sentUs) + " " + ToHex(d, n) + "\n");
    pending_.erase(it);
  }

  // Answers the probes whose time has run out; returns the milliseconds to
  // the next deadline (-1: none).
  int Expire() {
    const int64_t now = NowMicroseconds();
    int64_t next = -1;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.deadlineUs <= now) {
        Answer("TIMEOUT " + std::to_string(it->first) + "\n");
        it = pending_.erase(it);
        continue;
      }
      const int64_t left = (it->second.deadlineUs - now + 999) / 1000;
      if (next < 0 || left < next) next = left;
      ++it;
    }
    return static_cast<int>(next);
  }

 private:
  int raw_;
  uint16_t identifier_;
  std::map<uint16_t, TProbe> pending_;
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
  if (setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0 || !DropCapabilities()) {
    Answer("ERROR - cannot restrict the helper\n");
    return 1;
  }
  Answer("READY\n");
  THelper helper(raw);
  std::string input;
  bool skipping = false;  // within a line that was too long
  for (;;) {
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {raw, POLLIN, 0}};
    if (poll(p, 2, helper.Expire()) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (p[1].revents & POLLIN) helper.Receive();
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
