// The network interfaces as the kernel reports them over rtnetlink, in one
// dump each of the links, the addresses and the IPv6 routes (what `ip -j -s
// addr` and `ip -j -6 route` read).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TNetlinkAddress {
  int family = 0;       // AF_INET or AF_INET6
  std::string address;  // dotted, or the RFC 5952 form
  unsigned prefixLength = 0;
};

struct TNetlinkLink {
  unsigned index = 0;
  // The link type (ARPHRD_*: 1 Ethernet, 772 loopback, ...).
  unsigned type = 0;
  std::string name;
  // "aa:bb:cc:dd:ee:ff" (lower case, as ip shows it); empty without one.
  std::string hardwareAddress;
  // "up", "down", "dormant", "unknown", "lowerlayerdown", "notpresent",
  // "testing".
  std::string operState;
  unsigned mtu = 0;
  uint64_t rxBytes = 0, rxPackets = 0, txBytes = 0, txPackets = 0;
  // In the kernel's order.
  std::vector<TNetlinkAddress> addresses;
  // The next hops of the IPv6 default routes through this link.
  std::vector<std::string> ipv6Gateways;
};

// Every link with its addresses and IPv6 default gateways, in the order of
// their index; empty when the kernel cannot be asked. At most kMaxLinks
// links and kMaxAddresses addresses are read.
inline constexpr size_t kMaxNetlinkLinks = 65536;
inline constexpr size_t kMaxNetlinkAddresses = 262144;
std::vector<TNetlinkLink> ReadNetlinkLinks();
