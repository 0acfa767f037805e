/*
 * Reads the kernel's network interfaces over a NETLINK_ROUTE socket in three dumps: links with
 * name, type, hardware address, MTU, operational state and 64-bit counters; then IPv4 and IPv6
 * addresses, attached to links by index; then IPv6 default gateways of the main routing table.
 * TNetlinkSocket sends each request and hands every reply message to a callback, and
 * ForEachAttribute walks a message's attributes. The link dump must come first, since the others
 * find their link through the index map built from it.
 */
#include "plNetlink.h"

#include <arpa/inet.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <unordered_map>

namespace {

// The socket of one reading, closed when it ends.
class TNetlinkSocket {
 public:
  TNetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (fd_ < 0) return;
    // A reading that the kernel does not answer (it always does) must not
    // hold the caller for good.
    timeval wait{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~TNetlinkSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TNetlinkSocket(const TNetlinkSocket&) = delete;
  TNetlinkSocket& operator=(const TNetlinkSocket&) = delete;
  bool Open() const { return fd_ >= 0; }

  // Sends a dump request of type with the family header header, then hands
  // every message of the answer to each. False when the dump failed or
  // was cut short (the messages handed on stay valid).
  template <typename THeader>
  bool Dump(uint16_t type, const THeader& header,
            const std::function<void(const nlmsghdr&)>& each) {
    struct {
      nlmsghdr nlh;
      THeader body;
    } request{};
    request.nlh.nlmsg_len = NLMSG_LENGTH(sizeof(THeader));
    request.nlh.nlmsg_type = type;
    request.nlh.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // Each dump takes a new sequence number; replies carrying another, such as late ones of an
    // earlier dump, are skipped.
    request.nlh.nlmsg_seq = ++sequence_;
    request.body = header;
    if (::send(fd_, &request, request.nlh.nlmsg_len, 0) < 0) return false;
    for (;;) {
      // The next datagram's size first, so that no message is cut.
      const ssize_t size = ::recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC);
      // A peek of zero bytes with MSG_TRUNC returns the datagram's full length and leaves it
      // queued; the buffer then grows to fit and never shrinks. A timeout or error ends the dump
      // with false.
      if (size <= 0) return false;
      if (buffer_.size() < static_cast<size_t>(size)) buffer_.resize(static_cast<size_t>(size));
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n <= 0) return false;
      // A datagram holds several messages and NLMSG_OK stops at a truncated one; without
      // NLMSG_DONE or NLMSG_ERROR the loop reads the next datagram.
      auto length = static_cast<unsigned>(n);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buffer_.data()); NLMSG_OK(h, length);
           h = NLMSG_NEXT(h, length)) {
        if (h->nlmsg_seq != sequence_) continue;
        if (h->nlmsg_type == NLMSG_DONE) return true;
        if (h->nlmsg_type == NLMSG_ERROR) return false;
        each(*h);
      }
    }
  }

 private:
  int fd_;
  uint32_t sequence_ = 0;
  std::vector<char> buffer_ = std::vector<char>(32768);
};

// Calls each(type, data, length) for the attributes of a message after
// its family header of headerSize bytes.
template <typename F>
void ForEachAttribute(const nlmsghdr& h, size_t headerSize, F each) {
  // A message too short for its family header has no attributes. Attributes start after the header
  // padded to four bytes; NLA_TYPE_MASK clears the nested and byte-order flag bits, and RTA_OK
  // stops at one running past the end.
  if (h.nlmsg_len < NLMSG_LENGTH(headerSize)) return;
  const auto* start = reinterpret_cast<const char*>(NLMSG_DATA(&h)) + NLMSG_ALIGN(headerSize);
  auto length = static_cast<int>(h.nlmsg_len - NLMSG_LENGTH(NLMSG_ALIGN(headerSize)));
  for (auto* a = reinterpret_cast<const rtattr*>(start); RTA_OK(a, length); a = RTA_NEXT(a, length))
    each(a->rta_type & NLA_TYPE_MASK, static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a));
}

std::string AddressText(int family, const char* data, size_t length) {
  char text[INET6_ADDRSTRLEN] = {};
  if ((family == AF_INET && length >= 4) || (family == AF_INET6 && length >= 16))
    ::inet_ntop(family, data, text, sizeof text);
  return text;
}

std::string HardwareText(const char* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  // Lower-case hex pairs joined by colons, at most 32 bytes: bytes 0x00 0x1A give "00:1a".
  for (size_t i = 0; i < length && i < 32; ++i) {
    if (i) text += ':';
    const auto b = static_cast<unsigned char>(data[i]);
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The operational states of RFC 2863 by the kernel's numbers (linux/if.h,
// which cannot stand beside net/if.h).
const char* OperStateText(unsigned state) {
  static const char* const kStates[] = {"unknown", "notpresent", "down", "lowerlayerdown",
                                        "testing", "dormant",    "up"};
  return state < std::size(kStates) ? kStates[state] : "unknown";
}

}  // namespace

std::vector<TNetlinkLink> ReadNetlinkLinks() {
  std::vector<TNetlinkLink> links;
  TNetlinkSocket nl;
  // Without a socket there are no links; a dump that fails part-way keeps what it delivered.
  if (!nl.Open()) return links;

  nl.Dump(RTM_GETLINK, ifinfomsg{}, [&](const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWLINK || links.size() >= kMaxNetlinkLinks ||
        h.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
      return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&h));
    TNetlinkLink link;
    link.index = static_cast<unsigned>(info->ifi_index);
    link.type = info->ifi_type;
    ForEachAttribute(h, sizeof(ifinfomsg), [&](unsigned type, const char* data, size_t length) {
      switch (type) {
        case IFLA_IFNAME:
          // strnlen keeps a name that lacks its zero byte within the payload.
          link.name.assign(data, strnlen(data, length));
          break;
        case IFLA_ADDRESS:
          link.hardwareAddress = HardwareText(data, length);
          break;
        case IFLA_MTU:
          if (length >= 4) std::memcpy(&link.mtu, data, 4);
          break;
        case IFLA_OPERSTATE:
          if (length >= 1) link.operState = OperStateText(static_cast<unsigned char>(data[0]));
          break;
        case IFLA_STATS64: {
          rtnl_link_stats64 stats{};
          // Copied into a zeroed struct, at most its size, so a shorter attribute leaves the
          // remaining counters at zero.
          std::memcpy(&stats, data, std::min(length, sizeof stats));
          link.rxBytes = stats.rx_bytes;
          link.rxPackets = stats.rx_packets;
          link.txBytes = stats.tx_bytes;
          link.txPackets = stats.tx_packets;
          break;
        }
        default:
          break;
      }
    });
    if (link.operState.empty()) link.operState = "unknown";
    links.push_back(std::move(link));
  });
  // Sorted by index for a stable order; the map's pointers are taken only after the last insertion
  // and stay valid because links is not resized again.
  std::sort(links.begin(), links.end(),
            [](const TNetlinkLink& a, const TNetlinkLink& b) { return a.index < b.index; });
  std::unordered_map<unsigned, TNetlinkLink*> byIndex;
  for (TNetlinkLink& link : links) byIndex[link.index] = &link;

  size_t addressCount = 0;
  nl.Dump(RTM_GETADDR, ifaddrmsg{}, [&](const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWADDR || addressCount >= kMaxNetlinkAddresses ||
        h.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
      return;
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&h));
    // Addresses of links outside the map, past kMaxNetlinkAddresses, or of other families are
    // skipped.
    const auto found = byIndex.find(info->ifa_index);
    if (found == byIndex.end()) return;
    const int family = info->ifa_family;
    if (family != AF_INET && family != AF_INET6) return;
    // The local address; IFA_ADDRESS is the peer's on a point-to-point
    // link, and the address itself elsewhere.
    std::string local, address;
    ForEachAttribute(h, sizeof(ifaddrmsg), [&](unsigned type, const char* data, size_t length) {
      if (type == IFA_LOCAL) local = AddressText(family, data, length);
      if (type == IFA_ADDRESS) address = AddressText(family, data, length);
    });
    if (local.empty()) local = address;
    if (local.empty()) return;
    found->second->addresses.push_back({family, local, info->ifa_prefixlen});
    ++addressCount;
  });

  rtmsg routes{};
  // Asks for IPv6 routes; each reply is still checked for family, a zero-length destination
  // (default route) and unicast type.
  routes.rtm_family = AF_INET6;
  nl.Dump(RTM_GETROUTE, routes, [&](const nlmsghdr& h) {
    if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(&h));
    if (route->rtm_family != AF_INET6 || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
      return;
    // rtm_table holds only eight bits; RTA_TABLE, when present, gives the full table id and
    // overrides it.
    unsigned table = route->rtm_table, outIndex = 0;
    std::string gateway;
    // Next hops of a route with several: (gateway, interface) pairs.
    std::vector<std::pair<std::string, unsigned>> hops;
    ForEachAttribute(h, sizeof(rtmsg), [&](unsigned type, const char* data, size_t length) {
      if (type == RTA_TABLE && length >= 4) std::memcpy(&table, data, 4);
      if (type == RTA_OIF && length >= 4) std::memcpy(&outIndex, data, 4);
      if (type == RTA_GATEWAY) gateway = AddressText(AF_INET6, data, length);
      if (type == RTA_MULTIPATH) {
        size_t at = 0;
        // Each rtnexthop record carries its own length, interface index and attributes after its
        // aligned header; a record shorter than its header or running past the payload ends the
        // walk, and RTNH_ALIGN steps to the next.
        while (at + sizeof(rtnexthop) <= length) {
          rtnexthop hop;
          std::memcpy(&hop, data + at, sizeof hop);
          if (hop.rtnh_len < sizeof hop || at + hop.rtnh_len > length) break;
          std::string via;
          int left = static_cast<int>(hop.rtnh_len - RTNH_ALIGN(sizeof hop));
          for (auto* a = reinterpret_cast<const rtattr*>(data + at + RTNH_ALIGN(sizeof hop));
               left > 0 && RTA_OK(a, left); a = RTA_NEXT(a, left))
            if (a->rta_type == RTA_GATEWAY)
              via = AddressText(AF_INET6, static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a));
          if (!via.empty()) hops.emplace_back(via, static_cast<unsigned>(hop.rtnh_ifindex));
          at += RTNH_ALIGN(hop.rtnh_len);
        }
      }
    });
    // Only the main table counts; a plain gateway goes with the RTA_OIF interface. E.g. "default
    // via fe80::1 dev eth0" adds fe80::1 to eth0's ipv6Gateways; hops through unknown indexes are
    // dropped.
    if (table != RT_TABLE_MAIN) return;
    if (!gateway.empty()) hops.emplace_back(gateway, outIndex);
    for (const auto& [via, index] : hops)
      if (const auto found = byIndex.find(index); found != byIndex.end())
        found->second->ipv6Gateways.push_back(via);
  });
  return links;
}
