// Network namespaces made by a test (root only): hosts joined by veth pairs,
// with addresses, routes and forwarding, removed again when the object
// ends. Commands inside a host run with `ip netns exec`, which also puts
// /etc/netns/<name>/hosts in place of /etc/hosts for them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class TNetNamespaces {
 public:
  // False (with why) when the test cannot make namespaces here.
  static bool Available(std::string& why);

  TNetNamespaces();
  ~TNetNamespaces();
  TNetNamespaces(const TNetNamespaces&) = delete;
  TNetNamespaces& operator=(const TNetNamespaces&) = delete;

  // Adds a host (its loopback up, forwarding on, no ICMP rate limit);
  // returns its namespace name.
  std::string AddHost(const std::string& host);
  // Joins two hosts by a veth pair with an address (CIDR form) on each end.
  void Link(const std::string& a, const std::string& addressA, const std::string& b,
            const std::string& addressB);
  // Joins two hosts by the TUN devices of the lossy_link program at
  // program, which carries the packets between them and can lose and delay
  // them (Shape); it ends with this object.
  void LossyLink(const std::string& program, const std::string& a, const std::string& addressA,
                 const std::string& b, const std::string& addressB);
  // Sends a line to the lossy link ("loss 30", "delay 20 5").
  void Shape(const std::string& command);
  // Runs "ip <args>" inside a host; false when it fails.
  bool Ip(const std::string& host, const std::string& args);
  // Runs a shell command inside a host; false when it fails.
  bool Exec(const std::string& host, const std::string& command);
  // The host's /etc/hosts inside its namespace.
  void SetHosts(const std::string& host, const std::string& text);
  // The namespace name of a host.
  std::string Name(const std::string& host) const { return prefix_ + host; }
  // Runs a command inside a host and returns its standard output.
  std::string Output(const std::string& host, const std::string& command);

 private:
  std::string prefix_;
  std::vector<std::string> hosts_;
  int links_ = 0;
  int lossyPid_ = -1, lossyInput_ = -1;
  // The names of the next link's two ends.
  std::pair<std::string, std::string> NextLinkNames();
};

// The route of the trace tests: client - r1 - r2 - r3 - target, with the
// addresses 10.201.1.1 (client), 10.201.1.2 (r1), 10.201.2.2 (r2),
// 10.201.3.2 (r3) and 10.201.4.2 (target), as the routers answer toward the
// client. Also: 10.201.99.0/24 loops between r1 and r2, and r3 drops
// 10.201.97.0/24 without an answer, answers host unreachable for
// 10.201.98.0/24 and administratively prohibited for 10.201.94.0/24.
// The same over IPv6: 2001:db8:201:N::1 and ::2 on the Nth link (r1 is
// 2001:db8:201:1::2, the target 2001:db8:201:4::2), r3 drops
// 2001:db8:201:97::/64, has no route to ...:98::/64 and prohibits
// ...:94::/64. Every host has names in its hosts file; the client's has
// target6.corvina.test (IPv6 only) and dual.corvina.test (IPv6, then IPv4).
// With lossyLink (the lossy_link program), r1 and r2 are joined through it,
// and ns.Shape() makes their link lose and delay packets toward r2.
void MakeTraceRoute(TNetNamespaces& ns, const std::string& lossyLink = "");

// A test suite over the route of MakeTraceRoute, made once for the suite
// (MakeRoute in SetUpTestSuite, RemoveRoute in TearDownTestSuite); where
// namespaces cannot be made, skip_ says why and the tests skip.
class TRouteSuite : public ::testing::Test {
 protected:
  static void MakeRoute(const std::string& lossyLink = "");
  static void RemoveRoute();
  static inline TNetNamespaces* ns_ = nullptr;
  static inline std::string skip_;
};

// Moves this process (its calling thread and the threads and programs it
// starts from then on) into a network and mount namespace of its own,
// once; later calls return the first call's result. Root only: false (with
// why) elsewhere. Inside, nothing leaves the namespace:
// - lo is up (127.0.0.1 and ::1);
// - v0 has 10.201.96.1/24, 10.201.95.7/16 and 2001:db8:96::1/64, MTU 1400,
//   and the default routes via 10.201.96.254 and fe80::1; its far end v1
//   takes nothing, so 10.201.96.2 and 2001:db8:96::2 (with neighbour
//   entries) swallow every packet without an answer;
// - w0 and w1, a veth pair that is down;
// - names come from a hosts file only: localhost, "dual.test" (2001:db8:96::2
//   and 10.201.96.1, in that order), "silent6.test" (2001:db8:96::2);
// - /sys shows the namespace's interfaces.
bool EnterTestNamespace(std::string& why);

// The ICMP helper (built at helper) copied into folder (with its trailing
// "/") and given the capability to open raw sockets, as the package
// installs it; returns its path, or "" (with why) when this machine cannot.
std::string InstallIcmpHelper(const std::string& folder, const std::string& helper,
                              std::string& why);
