// A link between two network namespaces that loses and delays packets, for
// tests of loss and delay on a path where the kernel has no netem: a TUN
// device in each namespace, and this program carrying the packets between
// them.
//   lossy_link NAMESPACE_A DEVICE_A NAMESPACE_B DEVICE_B
// makes the devices, prints "READY", then carries packets until its input
// ends. Lines on its input change what happens to packets from A to B (the
// way back is carried as it comes):
//   loss PERCENT           drops that share of the packets of every flow
//   delay MS JITTER_MS     holds each packet MS +/- up to JITTER_MS (uniform)
// A flow is the packets of one source, protocol and (for ICMP echo) echo
// identifier: two programs probing the same path each lose the same share,
// spread evenly over their packets, rather than a share that varies by
// chance from run to run.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>

namespace {

using TClock = std::chrono::steady_clock;

int OpenTun(const char* netns, const char* name) {
  const int ns = ::open((std::string("/var/run/netns/") + netns).c_str(), O_RDONLY | O_CLOEXEC);
  if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) return -1;
  ::close(ns);
  const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
  if (::ioctl(fd, TUNSETIFF, &ifr) != 0) return -1;
  return fd;
}

// The flow of an IPv4 or IPv6 packet: source address, protocol, and the
// identifier of an ICMP or ICMPv6 echo request.
std::string FlowOf(const unsigned char* p, size_t n) {
  if (n >= 20 && (p[0] >> 4) == 4) {
    const size_t ihl = (p[0] & 0x0F) * 4u;
    std::string flow(reinterpret_cast<const char*>(p + 12), 4);
    flow += static_cast<char>(p[9]);
    if (p[9] == 1 && n >= ihl + 6 && p[ihl] == 8) flow.append(reinterpret_cast<const char*>(p + ihl + 4), 2);
    return flow;
  }
  if (n >= 40 && (p[0] >> 4) == 6) {
    std::string flow(reinterpret_cast<const char*>(p + 8), 16);
    flow += static_cast<char>(p[6]);
    if (p[6] == 58 && n >= 46 && p[40] == 128) flow.append(reinterpret_cast<const char*>(p + 44), 2);
    return flow;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: lossy_link NAMESPACE_A DEVICE_A NAMESPACE_B DEVICE_B\n");
    return 2;
  }
  const int a = OpenTun(argv[1], argv[2]);
  const int b = OpenTun(argv[3], argv[4]);
  if (a < 0 || b < 0) {
    std::perror("lossy_link");
    return 1;
  }
  std::printf("READY\n");
  std::fflush(stdout);

  double lossPercent = 0, delayMs = 0, jitterMs = 0;
  std::unordered_map<std::string, double> owed;  // per flow: share of a drop owed
  std::multimap<TClock::time_point, std::string> held;
  std::mt19937 random(20261213);
  std::string input;
  unsigned char packet[65536];
  for (;;) {
    int waitMs = -1;
    if (!held.empty()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(held.begin()->first - TClock::now());
      waitMs = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(fds, 3, waitMs) < 0) continue;
    if (fds[2].revents) {
      char text[256];
      const ssize_t got = ::read(STDIN_FILENO, text, sizeof text);
      if (got <= 0) return 0;
      input.append(text, static_cast<size_t>(got));
      for (size_t nl; (nl = input.find('\n')) != std::string::npos; input.erase(0, nl + 1)) {
        const std::string line = input.substr(0, nl);
        std::sscanf(line.c_str(), "loss %lf", &lossPercent);
        std::sscanf(line.c_str(), "delay %lf %lf", &delayMs, &jitterMs);
      }
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t got = ::read(a, packet, sizeof packet);
      if (got > 0) {
        const size_t n = static_cast<size_t>(got);
        double& share = owed[FlowOf(packet, n)];
        share += lossPercent;
        if (share >= 100) {
          share -= 100;
        } else if (delayMs <= 0 && jitterMs <= 0) {
          (void)!::write(b, packet, n);
        } else {
          std::uniform_real_distribution<double> spread(-jitterMs, jitterMs);
          const double ms = std::max(0.0, delayMs + spread(random));
          held.emplace(TClock::now() + std::chrono::microseconds(static_cast<long long>(ms * 1000)),
                       std::string(reinterpret_cast<char*>(packet), n));
        }
      }
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t got = ::read(b, packet, sizeof packet);
      if (got > 0) (void)!::write(a, packet, static_cast<size_t>(got));
    }
    for (auto now = TClock::now(); !held.empty() && held.begin()->first <= now;) {
      (void)!::write(b, held.begin()->second.data(), held.begin()->second.size());
      held.erase(held.begin());
    }
  }
}
