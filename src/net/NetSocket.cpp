#include "NetSocket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "NetAntiFreeze.h"
#include "NetErrors.h"
#include "utStrings.h"

namespace {

// Longest text that can be a host name.
constexpr size_t kMaxHostNameLength = 253;

bool LooksLikeHostName(const std::string& host) {
  if (host.empty() || host.size() > kMaxHostNameLength) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

using TWaitClock = std::chrono::steady_clock;

// Polls fd for readability until deadline (nullptr: without end), resumed
// after a signal with the time that is left. The time is passed to the
// kernel in nanoseconds, so a wait never ends before its deadline and a
// caller never sees "time left" that a poll of 0 ms cannot wait out.
bool PollUntil(int fd, short events, const TWaitClock::time_point* deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    timespec left{};
    if (deadline) {
      const auto ns = std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - TWaitClock::now())
                 .count());
      left.tv_sec = static_cast<time_t>(ns / 1000000000);
      left.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    const int r = ::ppoll(&p, 1, deadline ? &left : nullptr, nullptr);
    if (r > 0) return true;
    if (r == 0) {
      if (TWaitClock::now() >= *deadline) return false;
      continue;
    }
    if (errno != EINTR) RaiseSocketErrorFromErrno(errno);
  }
}

}  // namespace

bool ParseIPv4Literal(const std::string& text, in_addr& address) {
  // The parts and the largest value of the last one for each count of parts.
  constexpr uint64_t kLastPartLimit[] = {0, 0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
  uint64_t parts[4] = {};
  size_t count = 0;
  size_t at = 0;
  for (;;) {
    if (count == 4) return false;
    const size_t start = at;
    uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text[at] - '0');
      if (value > 0xFFFFFFFFu) return false;
      ++at;
    }
    if (at == start) return false;
    parts[count++] = value;
    if (at == text.size()) break;
    if (text[at] != '.') return false;
    ++at;
  }
  for (size_t i = 0; i + 1 < count; ++i)
    if (parts[i] > 255) return false;
  if (parts[count - 1] > kLastPartLimit[count]) return false;
  uint32_t host = 0;
  for (size_t i = 0; i + 1 < count; ++i) host |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
  host |= static_cast<uint32_t>(parts[count - 1]);
  address.s_addr = htonl(host);
  return true;
}

in_addr ResolveHostAddress(const std::string& host) {
  in_addr address{};
  if (SameText(host, "localhost")) {
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  if (ParseIPv4Literal(host, address)) return address;
  if (!LooksLikeHostName(host)) RaiseSocketError(kSocketErrorHostNotFound);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
    RaiseSocketError(kSocketErrorHostNotFound);
  address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  ::freeaddrinfo(result);
  return address;
}

std::string ResolveHost(const std::string& host) {
  return TInAddrToString(ResolveHostAddress(host));
}

std::string TInAddrToString(const in_addr& address) {
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, buf, sizeof buf);
  return buf;
}

std::string TSocketAddress::Text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (Family() == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, buf,
                sizeof buf);
    return buf;
  }
  if (Family() != AF_INET6) return "";
  // The C library writes the RFC 5952 form: lower case, the longest run
  // of two or more zero groups as "::", an IPv4-mapped tail dotted.
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
  ::inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
  std::string text = buf;
  if (in6->sin6_scope_id != 0) {
    char name[IF_NAMESIZE] = {};
    text += '%';
    text += ::if_indextoname(in6->sin6_scope_id, name) ? std::string(name)
                                                       : std::to_string(in6->sin6_scope_id);
  }
  return text;
}

std::string TSocketAddress::TextWithPort() const {
  const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
  const std::string port = std::to_string(ntohs(in->sin_port));
  return Family() == AF_INET6 ? "[" + Text() + "]:" + port : Text() + ":" + port;
}

namespace {

// The address of a look-up's answer with the port set; an IPv4-mapped
// IPv6 address becomes the IPv4 address it carries, so that it is reached
// (and named in errors) as one.
TSocketAddress MakeSocketAddress(const sockaddr* sa, socklen_t length, int port) {
  TSocketAddress a;
  const auto networkPort = htons(static_cast<uint16_t>(port));
  if (sa->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6) &&
      IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr)) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr, reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr + 12, 4);
    sa = reinterpret_cast<const sockaddr*>(&in);
    length = sizeof in;
    std::memcpy(&a.storage, sa, length);
  } else {
    length = std::min<socklen_t>(length, sizeof a.storage);
    std::memcpy(&a.storage, sa, length);
  }
  a.length = length;
  if (a.Family() == AF_INET) reinterpret_cast<sockaddr_in*>(&a.storage)->sin_port = networkPort;
  if (a.Family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&a.storage)->sin6_port = networkPort;
  return a;
}

// Adds an address unless it is listed already or the list is full.
void AddHostAddress(std::vector<TSocketAddress>& list, const TSocketAddress& a) {
  if (list.size() >= kMaxHostAddresses) return;
  for (const TSocketAddress& b : list)
    if (b.length == a.length && std::memcmp(&b.storage, &a.storage, a.length) == 0) return;
  list.push_back(a);
}

void AddIPv4(std::vector<TSocketAddress>& list, in_addr address, int port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr = address;
  AddHostAddress(list, MakeSocketAddress(reinterpret_cast<const sockaddr*>(&in), sizeof in, port));
}

// Longest IPv6 literal with a zone: the address and an interface name.
constexpr size_t kMaxIPv6LiteralLength = INET6_ADDRSTRLEN + IF_NAMESIZE;

}  // namespace

std::vector<TSocketAddress> ResolveHostAddresses(const std::string& host, int port) {
  std::string name = host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  std::vector<TSocketAddress> list;
  in_addr v4{};
  if (SameText(name, "localhost")) {
    v4.s_addr = htonl(INADDR_LOOPBACK);
    AddIPv4(list, v4, port);
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    AddHostAddress(list,
                   MakeSocketAddress(reinterpret_cast<const sockaddr*>(&in6), sizeof in6, port));
    return list;
  }
  if (ParseIPv4Literal(name, v4)) {
    AddIPv4(list, v4, port);
    return list;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  if (name.find(':') != std::string::npos) {
    // An IPv6 literal, never a name to look up.
    if (name.size() > kMaxIPv6LiteralLength) RaiseSocketError(kSocketErrorHostNotFound);
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
  } else {
    if (!LooksLikeHostName(name)) RaiseSocketError(kSocketErrorHostNotFound);
    hints.ai_family = AF_UNSPEC;
  }
  addrinfo* result = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result)
    RaiseSocketError(kSocketErrorHostNotFound);
  for (const addrinfo* a = result; a; a = a->ai_next)
    if (a->ai_addr && (a->ai_family == AF_INET || a->ai_family == AF_INET6))
      AddHostAddress(list, MakeSocketAddress(a->ai_addr, a->ai_addrlen, port));
  ::freeaddrinfo(result);
  if (list.empty()) RaiseSocketError(kSocketErrorHostNotFound);
  return list;
}

namespace {

// An IPv4 or IPv6 address literal as a socket address; false for any other
// text.
bool ParseAddress(const std::string& address, sockaddr_storage& sa, socklen_t& length) {
  auto* in = reinterpret_cast<sockaddr_in*>(&sa);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&sa);
  if (::inet_pton(AF_INET, address.c_str(), &in->sin_addr) == 1) {
    in->sin_family = AF_INET;
    length = sizeof *in;
    return true;
  }
  if (address.size() <= INET6_ADDRSTRLEN &&
      ::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    length = sizeof *in6;
    return true;
  }
  return false;
}

// The system's name of an address, or none (a blocking call).
std::optional<std::string> NameOfAddress(const sockaddr* sa, socklen_t length) {
  char name[NI_MAXHOST] = {};
  if (::getnameinfo(sa, length, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
    return std::nullopt;
  return std::string(name);
}

}  // namespace

std::string CanonicalIPv6Text(const std::string& text) {
  in6_addr address{};
  if (text.size() > INET6_ADDRSTRLEN || ::inet_pton(AF_INET6, text.c_str(), &address) != 1)
    return "";
  char buf[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET6, &address, buf, sizeof buf);
  return buf;
}

std::string WSGetHostByAddr(const std::string& address) {
  sockaddr_storage sa{};
  socklen_t length = 0;
  if (!ParseAddress(address, sa, length)) RaiseSocketError(kSocketErrorHostNotFound);
  // The system's look-up may wait seconds for a name server: it runs in a
  // thread of its own while the window has its turns.
  const std::optional<std::string> name = RunOffWindowThread([sa, length] {
    return NameOfAddress(reinterpret_cast<const sockaddr*>(&sa), length);
  });
  if (!name) RaiseSocketError(kSocketErrorHostNotFound);
  return *name;
}

std::vector<TSocketAddress> LookUpHostAddresses(const std::string& host, int port) {
  // Literals and localhost ask nobody: no thread is needed for them.
  in_addr v4{};
  if (host.find(':') != std::string::npos || ParseIPv4Literal(host, v4) ||
      SameText(host, "localhost"))
    return ResolveHostAddresses(host, port);
  return RunOffWindowThread([host, port] { return ResolveHostAddresses(host, port); });
}

bool TReverseLookups::Name(const std::string& address, std::string& name) {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->names.find(address);
  if (found != state_->names.end()) {
    if (!found->second) return false;
    name = *found->second;
    return true;
  }
  state_->names[address] = std::nullopt;
  sockaddr_storage sa{};
  socklen_t length = 0;
  if (!ParseAddress(address, sa, length)) {
    state_->names[address] = "";
    name.clear();
    return true;
  }
  // One thread per address: a path has a few dozen. The state outlives an
  // object that ends while a look-up runs.
  std::thread([state = state_, address, sa, length] {
    std::string found = NameOfAddress(reinterpret_cast<const sockaddr*>(&sa), length).value_or("");
    std::lock_guard lock(state->mutex);
    state->names[address] = std::move(found);
  }).detach();
  return false;
}

namespace {

// The sliced wait of WaitForReadable and WaitForWritable.
bool WaitFor(int fd, short events, int timeoutMs) {
  const auto deadline = TWaitClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  const TWaitClock::time_point* end = timeoutMs >= 0 ? &deadline : nullptr;
  if (!AntiFreezeActive() || (timeoutMs >= 0 && timeoutMs <= kAntiFreezeIdleTimeOut))
    return PollUntil(fd, events, end);
  // Slices of at most kAntiFreezeIdleTimeOut, the last one ending exactly at
  // the deadline; the window's messages run after each empty slice.
  for (;;) {
    auto sliceEnd = TWaitClock::now() + std::chrono::milliseconds(kAntiFreezeIdleTimeOut);
    if (end && *end < sliceEnd) sliceEnd = *end;
    if (PollUntil(fd, events, &sliceEnd)) return true;
    ProcessPendingMessages();
    if (end && TWaitClock::now() >= *end) return false;
  }
}

}  // namespace

bool WaitForReadable(int fd, int timeoutMs) { return WaitFor(fd, POLLIN, timeoutMs); }

bool WaitForWritable(int fd, int timeoutMs) { return WaitFor(fd, POLLOUT, timeoutMs); }
