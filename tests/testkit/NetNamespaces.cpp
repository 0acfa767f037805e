/*
 * Builds and removes the network namespaces of the route tests by running iproute2 and shell
 * commands through std::system. A TNetNamespaces object gives every namespace a name with the
 * process id in it and records every host it adds, so its destructor can delete the namespaces and
 * their /etc/netns folders. It names veth ends from a counter, and MakeTraceRoute relies on that
 * order. One lossy link may be backed by a child program that is fed shaping lines on a pipe.
 * EnterTestNamespace instead moves the test process itself into a namespace of its own, made once.
 */
#include "NetNamespaces.h"

#include "ChildProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Success means an exit status of 0; the command's output and errors are thrown away.
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

bool TNetNamespaces::Available(std::string& why) {
  if (::geteuid() != 0) {
    why = "making network namespaces needs root";
    return false;
  }
  if (!Run("ip -V")) {
    why = "the ip command (iproute2) is not installed";
    return false;
  }
  // The probe's name holds the process id, so test processes running at the same time do not
  // collide; it is deleted again at once.
  const std::string probe = "crvprobe" + std::to_string(::getpid());
  if (!Run("ip netns add " + probe)) {
    why = "this machine refuses to make network namespaces";
    return false;
  }
  Run("ip netns del " + probe);
  return true;
}

// For example, process 4242 names host "r1" "crv4242-r1", so runs of several processes keep their
// namespaces apart.
TNetNamespaces::TNetNamespaces() : prefix_("crv" + std::to_string(::getpid()) + "-") {}

TNetNamespaces::~TNetNamespaces() {
  if (lossyPid_ > 0) {
    // Its input ends: it ends, and its devices go with it.
    ::close(lossyInput_);
    ::waitpid(lossyPid_, nullptr, 0);
  }
  // Only hosts recorded by AddHost are removed, with their hosts and nsswitch files; failures are
  // ignored.
  for (const std::string& host : hosts_) {
    Run("ip netns del " + Name(host));
    std::filesystem::remove_all("/etc/netns/" + Name(host));
  }
}

// Failures of these commands are not reported; the host is recorded even if "ip netns add" failed.
std::string TNetNamespaces::AddHost(const std::string& host) {
  const std::string ns = Name(host);
  Run("ip netns add " + ns);
  hosts_.push_back(host);
  Ip(host, "link set lo up");
  // Every host forwards, and answers as fast as it is asked: the kernel's
  // ICMP rate limits (per destination, and for the whole host) would drop
  // some time-exceeded answers of quick traces.
  Exec(host, "echo 1 > /proc/sys/net/ipv4/ip_forward");
  Exec(host, "echo 0 > /proc/sys/net/ipv4/icmp_ratelimit");
  Exec(host, "echo 1000000 > /proc/sys/net/ipv4/icmp_msgs_per_sec");
  Exec(host, "echo 100000 > /proc/sys/net/ipv4/icmp_msgs_burst");
  Exec(host, "echo 1 > /proc/sys/net/ipv6/conf/all/forwarding");
  Exec(host, "echo 0 > /proc/sys/net/ipv6/icmp/ratelimit");
  // Addresses are usable at once: no duplicate address detection.
  Exec(host, "echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad");
  return ns;
}

// Each call takes the next number: the first gives "v0a"/"v0b", the third "v2a"/"v2b".
std::pair<std::string, std::string> TNetNamespaces::NextLinkNames() {
  const std::string n = std::to_string(links_++);
  return {"v" + n + "a", "v" + n + "b"};
}

void TNetNamespaces::LossyLink(const std::string& program, const std::string& a,
                               const std::string& addressA, const std::string& b,
                               const std::string& addressB) {
  // The names are taken before the check below, so the counter advances even when the call returns
  // early.
  const auto [ifA, ifB] = NextLinkNames();
  int input[2], output[2];
  // Only one lossy link per object. The pipes are close-on-exec, but the dup2 copies in the child
  // are not, so the program keeps them as its stdin and stdout.
  if (lossyPid_ > 0 || ::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
  const pid_t parent = ::getpid();
  lossyPid_ = ::fork();
  if (lossyPid_ == 0) {
    // The child copies the pipe ends onto its stdin and stdout, then runs the program with the two
    // namespace names and two interface names, in that order.
    EndWithParent(parent);
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), Name(a).c_str(), ifA.c_str(), Name(b).c_str(),
            ifB.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(output[1]);
  // The write end stays open for Shape; closing it in the destructor ends the program.
  lossyInput_ = input[1];
  char ready[6] = {};
  // Blocks until the program writes at least one byte or its stdout closes (as happens when execl
  // fails and the child exits), so the addresses below are set only after it has answered or
  // ended.
  [[maybe_unused]] const ssize_t got = ::read(output[0], ready, sizeof ready);
  ::close(output[0]);
  Ip(a, "addr add " + addressA + " dev " + ifA);
  Ip(b, "addr add " + addressB + " dev " + ifB);
  Ip(a, "link set " + ifA + " up");
  Ip(b, "link set " + ifB + " up");
}

// Without a lossy link, lossyInput_ is -1 and the write fails silently.
void TNetNamespaces::Shape(const std::string& command) {
  const std::string line = command + "\n";
  [[maybe_unused]] const ssize_t wrote = ::write(lossyInput_, line.data(), line.size());
}

void TNetNamespaces::Link(const std::string& a, const std::string& addressA, const std::string& b,
                          const std::string& addressB) {
  const auto [ifA, ifB] = NextLinkNames();
  // The pair is made from outside and each end is put straight into its host's namespace.
  Run("ip link add " + ifA + " netns " + Name(a) + " type veth peer name " + ifB + " netns " +
      Name(b));
  Ip(a, "addr add " + addressA + " dev " + ifA);
  Ip(b, "addr add " + addressB + " dev " + ifB);
  Ip(a, "link set " + ifA + " up");
  Ip(b, "link set " + ifB + " up");
}

bool TNetNamespaces::Ip(const std::string& host, const std::string& args) {
  return Run("ip -n " + Name(host) + " " + args);
}

bool TNetNamespaces::Exec(const std::string& host, const std::string& command) {
  // The command is wrapped in single quotes, so it must not contain one itself.
  return Run("ip netns exec " + Name(host) + " sh -c '" + command + "'");
}

// ip netns exec puts these files in place of /etc/hosts and /etc/nsswitch.conf for commands run in
// the namespace.
void TNetNamespaces::SetHosts(const std::string& host, const std::string& text) {
  const std::string folder = "/etc/netns/" + Name(host);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/hosts") << text;
  // Names come from that file only: there is no name server in the
  // namespace to wait for.
  std::ofstream(folder + "/nsswitch.conf") << "hosts: files\n";
}

std::string TNetNamespaces::Output(const std::string& host, const std::string& command) {
  return CommandOutput("ip netns exec " + Name(host) + " " + command);
}

// The IPv6 addresses below name the interfaces v0a to v3b, so ns must have made no links before
// this call, and the four links must be made in this order.
void MakeTraceRoute(TNetNamespaces& ns, const std::string& lossyLink) {
  for (const char* host : {"client", "r1", "r2", "r3", "target"}) ns.AddHost(host);
  ns.Link("client", "10.201.1.1/24", "r1", "10.201.1.2/24");
  if (lossyLink.empty())
    ns.Link("r1", "10.201.2.1/24", "r2", "10.201.2.2/24");
  else
    ns.LossyLink(lossyLink, "r1", "10.201.2.1/24", "r2", "10.201.2.2/24");
  ns.Link("r2", "10.201.3.1/24", "r3", "10.201.3.2/24");
  ns.Link("r3", "10.201.4.1/24", "target", "10.201.4.2/24");
  ns.Ip("client", "route add default via 10.201.1.2");
  ns.Ip("r1", "route add default via 10.201.2.2");
  ns.Ip("r2", "route add default via 10.201.3.2");
  ns.Ip("r2", "route add 10.201.1.0/24 via 10.201.2.1");
  ns.Ip("r3", "route add 10.201.1.0/24 via 10.201.3.1");
  ns.Ip("r3", "route add 10.201.2.0/24 via 10.201.3.1");
  ns.Ip("target", "route add default via 10.201.4.1");
  // The same route over IPv6: 2001:db8:201:N::1 and ::2 on link N.
  const char* ends[][2] = {{"client", "r1"}, {"r1", "r2"}, {"r2", "r3"}, {"r3", "target"}};
  // Link n joins interfaces v<n>a and v<n>b and gets the network 2001:db8:201:<n+1>::/64.
  for (int link = 0; link < 4; ++link) {
    const std::string net = "2001:db8:201:" + std::to_string(link + 1) + "::";
    const std::string n = std::to_string(link);
    ns.Ip(ends[link][0], "addr add " + net + "1/64 dev v" + n + "a nodad");
    ns.Ip(ends[link][1], "addr add " + net + "2/64 dev v" + n + "b nodad");
  }
  ns.Ip("client", "-6 route add default via 2001:db8:201:1::2");
  ns.Ip("r1", "-6 route add default via 2001:db8:201:2::2");
  ns.Ip("r2", "-6 route add default via 2001:db8:201:3::2");
  ns.Ip("r2", "-6 route add 2001:db8:201:1::/64 via 2001:db8:201:2::1");
  ns.Ip("r3", "-6 route add 2001:db8:201:1::/64 via 2001:db8:201:3::1");
  ns.Ip("r3", "-6 route add 2001:db8:201:2::/64 via 2001:db8:201:3::1");
  ns.Ip("target", "-6 route add default via 2001:db8:201:4::1");
  // A loop: r2 sends 10.201.99.0/24 back to r1, whose default is r2.
  ns.Ip("r2", "route add 10.201.99.0/24 via 10.201.2.1");
  // A black hole: r3 drops 10.201.97.0/24 and says nothing.
  ns.Ip("r3", "route add blackhole 10.201.97.0/24");
  ns.Ip("r3", "-6 route add blackhole 2001:db8:201:97::/64");
  // Answers of r3 for what it cannot reach: host unreachable (and over
  // IPv6 no route) for .98, administratively prohibited for .94.
  ns.Ip("r3", "route add unreachable 10.201.98.0/24");
  ns.Ip("r3", "-6 route add unreachable 2001:db8:201:98::/64");
  ns.Ip("r3", "route add prohibit 10.201.94.0/24");
  ns.Ip("r3", "-6 route add prohibit 2001:db8:201:94::/64");
  ns.SetHosts("client",
              "127.0.0.1 localhost\n10.201.1.1 client.corvina.test\n10.201.1.2 "
              "r1.corvina.test\n10.201.2.2 r2.corvina.test\n10.201.3.2 r3.corvina.test\n"
              "10.201.4.2 target.corvina.test\n2001:db8:201:1::2 r1.corvina.test\n"
              "2001:db8:201:2::2 r2.corvina.test\n2001:db8:201:3::2 r3.corvina.test\n"
              "2001:db8:201:4::2 target6.corvina.test\n"
              "2001:db8:201:4::2 dual.corvina.test\n10.201.4.2 dual.corvina.test\n");
}

bool EnterTestNamespace(std::string& why) {
  // A function-local static, so the lambda runs once and every later call returns its result.
  static std::string failure = [] {
    if (::geteuid() != 0) return std::string("needs root for a network namespace of its own");
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
      return std::string("this machine refuses to make network namespaces");
    const std::string hosts = "/tmp/corvina-netns-hosts", nsswitch = "/tmp/corvina-netns-nsswitch";
    std::ofstream(hosts) << "127.0.0.1 localhost\n::1 localhost\n2001:db8:96::2 dual.test\n"
                            "10.201.96.1 dual.test\n2001:db8:96::2 silent6.test\n";
    std::ofstream(nsswitch) << "hosts: files\n";
    // The steps are joined by &&, so the first failing one stops the rest and the whole call
    // counts as failed. Making mounts recursively private keeps the bind mounts and the sysfs
    // mount inside this mount namespace.
    const bool made = Run(
        "mount --make-rprivate / && mount -t sysfs sysfs /sys && "
        "mount --bind " +
        nsswitch + " /etc/nsswitch.conf && mount --bind " + hosts +
        " /etc/hosts && ip link set lo up && ip link add v0 type veth peer name v1 && "
        "ip link set v0 mtu 1400 && ip addr add 10.201.96.1/24 dev v0 && "
        "ip addr add 10.201.95.7/16 dev v0 && ip addr add 2001:db8:96::1/64 dev v0 nodad && "
        "ip link set v0 up && ip link set v1 up && "
        "ip neigh add 10.201.96.2 lladdr 02:00:00:00:00:01 dev v0 && "
        "ip -6 neigh add 2001:db8:96::2 lladdr 02:00:00:00:00:01 dev v0 && "
        "ip route add default via 10.201.96.254 && ip -6 route add default via fe80::1 dev v0 && "
        "ip link add w0 type veth peer name w1");
    return made ? std::string() : std::string("the test namespace could not be made");
  }();
  why = failure;
  return failure.empty();
}

std::string InstallIcmpHelper(const std::string& folder, const std::string& helper,
                              std::string& why) {
  ::chmod(folder.c_str(), 0755);
  const std::string installed = folder + "corvina-icmp-helper";
  // An earlier copy at the same path is overwritten.
  std::filesystem::copy_file(helper, installed, std::filesystem::copy_options::overwrite_existing);
  // The helper's path is returned only when setcap succeeds.
  if (Run("setcap cap_net_raw+ep " + installed)) return installed;
  why = "setcap (libcap2-bin) is not installed or the file system keeps no capabilities";
  return "";
}

void TRouteSuite::MakeRoute(const std::string& lossyLink) {
  skip_.clear();
  // When namespaces cannot be made, ns_ stays null and skip_ holds the reason.
  if (!TNetNamespaces::Available(skip_)) return;
  ns_ = new TNetNamespaces;
  MakeTraceRoute(*ns_, lossyLink);
}

void TRouteSuite::RemoveRoute() {
  // Deleting a null pointer does nothing, so this also works after a skipped MakeRoute.
  delete ns_;
  ns_ = nullptr;
}
