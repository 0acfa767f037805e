// Name resolution and the sliced wait for a readable socket, shared by the
// whois, ICMP echo and HTTP clients.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// An IPv4 literal: four dot-separated decimal numbers up to 255; a.b.c with
// c up to 65535; a.b with b up to 16777215; or one decimal number up to
// 4294967295. False for any other text (nothing else is read as a number:
// no octal, no hexadecimal, no blanks).
bool ParseIPv4Literal(const std::string& text, in_addr& address);

// Resolves a host name or IPv4 literal to an IPv4 address: "localhost" in
// any letter case is 127.0.0.1 without a lookup, a literal is used as it
// is, anything else is asked of the system. Raises "Socket Error # 11001" /
// "Host not found." when there is none, also for an empty text or one that
// cannot be a host name.
in_addr ResolveHostAddress(const std::string& host);
// The same, as dotted text.
std::string ResolveHost(const std::string& host);

// The dotted text of an IPv4 address.
std::string TInAddrToString(const in_addr& address);

// One address a connection can go to, with its port.
struct TSocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  int Family() const { return storage.ss_family; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  // The address as people read it: dotted for IPv4, the RFC 5952 form for
  // IPv6 ("2001:db8::1", lower case, the longest run of zero groups
  // shortened), with "%" and the zone of a scoped one.
  std::string Text() const;
  // Text() and the port, an IPv6 address in brackets ("[::1]:43").
  std::string TextWithPort() const;
};

// The most addresses one name gives a connection.
inline constexpr size_t kMaxHostAddresses = 16;

// The addresses of host for a TCP connection to port, in the order the
// system prefers them (its address selection over both families):
// "localhost" in any letter case is 127.0.0.1 and ::1 without a lookup; an
// IPv4 literal (ParseIPv4Literal) or an IPv6 literal, in brackets or not,
// with an optional "%zone" (an interface name or number), is used as it
// is; an IPv4-mapped IPv6 address is the IPv4 address it carries; anything
// else is asked of the system. Raises "Socket Error # 11001" / "Host not
// found." when there is none, also for an empty text or one that cannot be
// a host name or address.
std::vector<TSocketAddress> ResolveHostAddresses(const std::string& host, int port);

// The IPv6 literal text of an address as people read it (RFC 5952), or ""
// when text is none: "2001:DB8:0:0::1" gives "2001:db8::1".
std::string CanonicalIPv6Text(const std::string& text);

// ResolveHostAddresses run on a worker thread while the window has its
// turns (WaitForWorker): a name server that takes seconds does not hold the
// window still.
std::vector<TSocketAddress> LookUpHostAddresses(const std::string& host, int port);

// The host name of an IPv4 or IPv6 address, from the system's reverse
// lookup, which runs on a worker thread while the window has its turns.
// Raises a socket error when the text is no address or no name is known.
std::string WSGetHostByAddr(const std::string& address);

// Host names of addresses looked up in the background, each address once,
// for a caller that must not wait for them (the route monitor).
class TReverseLookups {
 public:
  // True with the name ("" when the address has none) once the look-up of
  // address has ended; false while it runs, starting it the first time.
  bool Name(const std::string& address, std::string& name);

 private:
  struct TState {
    std::mutex mutex;
    std::map<std::string, std::optional<std::string>> names;
  };
  std::shared_ptr<TState> state_ = std::make_shared<TState>();
};

// Waits until fd is readable (or has an error or hang-up to report).
// timeoutMs < 0 waits without end. While an anti-freeze hook is installed,
// the wait is made of slices of at most 250 ms, and pending window messages
// are processed after every slice that ends without data, so the window
// never stands still for longer than a slice. Returns false when the time
// ran out.
bool WaitForReadable(int fd, int timeoutMs);
// The same until fd can take more bytes to send.
bool WaitForWritable(int fd, int timeoutMs);
