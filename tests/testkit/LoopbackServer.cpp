/*
 * A single-threaded TCP server and socket helpers for tests. The constructor binds and listens,
 * then a thread runs Serve, which accepts one connection at a time, reads and records its first
 * line, passes the connection to the handler and closes it. The destructor writes to a pipe that
 * wakes Serve; the pipe's read end is also handed to handlers as stopFd, so a long handler can end
 * at shutdown. The static factories give ready-made handlers.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace {

// Caps ReadRequest so that a client which never sends CR LF cannot grow the string without limit.
constexpr size_t kMaxRequest = 65536;

// Returns the first line without its CR LF. On time-out, close or the cap it returns whatever
// arrived, which may be empty.
std::string ReadRequest(int fd) {
  std::string request;
  char c;
  while (request.size() < kMaxRequest) {
    if (!WaitReadableFor(fd, 5000)) break;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n <= 0) break;
    request += c;
    if (request.size() >= 2 && request.compare(request.size() - 2, 2, "\r\n") == 0) {
      request.resize(request.size() - 2);
      break;
    }
  }
  return request;
}

}  // namespace

// Probes by binding a TCP socket to ::1 with port 0 and closing it at once.
bool IPv6LoopbackAvailable(std::string& why) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 sa{};
  sa.sin6_family = AF_INET6;
  sa.sin6_addr = in6addr_loopback;
  const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  if (fd >= 0) ::close(fd);
  if (!ok) why = "this machine has no IPv6 loopback address (::1)";
  return ok;
}

void SkipHttpHeaders(int fd) {
  // The first line was read already; the head ends with an empty line.
  std::string tail = "\r\n";
  char c;
  while (tail != "\r\n\r\n" && WaitReadableFor(fd, 5000) && ::recv(fd, &c, 1, 0) == 1) {
    tail += c;
    // Only the last four bytes are kept, which is enough to spot CR LF CR LF.
    if (tail.size() > 4) tail.erase(0, tail.size() - 4);
  }
}

bool WaitReadableFor(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    // Zero means time-out and a ready fd gives true. An interrupted poll is retried with the full
    // ms again.
    if (r >= 0) return r > 0;
    if (errno != EINTR) return false;
  }
}

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. An error or a zero-byte send ends the
    // loop quietly.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

TLoopbackServer::TLoopbackServer(THandler handler, const std::string& address, int port,
                                 int backlog)
    : handler_(std::move(handler)), address_(address) {
  // An address with a colon is IPv6, and the server takes IPv6 only.
  const bool v6 = address.find(':') != std::string::npos;
  listenFd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // With this option the IPv6 listener takes no IPv4 connections on the same port.
  if (v6) ::setsockopt(listenFd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  sockaddr_storage ss{};
  socklen_t len = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
  auto* sa6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (v6) {
    sa6->sin6_family = AF_INET6;
    sa6->sin6_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET6, address.c_str(), &sa6->sin6_addr);
  } else {
    sa->sin_family = AF_INET;
    sa->sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa->sin_addr);
  }
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 ||
      ::listen(listenFd_, backlog) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
  }
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len);
  // With port 0 the kernel picks a port, and getsockname reads it back so that Port reports the
  // real one.
  port_ = ntohs(v6 ? sa6->sin6_port : sa->sin_port);
  if (::pipe(stopPipe_) != 0) throw std::runtime_error("pipe");
  // Without a handler no thread starts. The socket still listens, and connections wait in the
  // backlog unaccepted.
  if (handler_) thread_ = std::thread([this] { Serve(); });
}

TLoopbackServer::~TLoopbackServer() {
  // The write wakes Serve's poll and any handler waiting on stopFd.
  if (::write(stopPipe_[1], "x", 1) < 0) {
  }
  // The thread is joined before the descriptors close, because it is still polling them.
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::vector<std::string> TLoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TLoopbackServer::Serve() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is checked before accepting, so shutdown wins even while a connection waits.
    if (p[1].revents) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only the first line is read here. A handler that needs the rest of the head must read it,
    // for example with SkipHttpHeaders.
    const std::string request = ReadRequest(fd);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    // Connections are served one after another, so a slow handler holds up every later client.
    handler_(fd, request, stopPipe_[0]);
    ::close(fd);
  }
}

TLoopbackServer::THandler TLoopbackServer::Answer(std::string bytes) {
  return [bytes](int fd, const std::string&, int) { SendAll(fd, bytes); };
}

TLoopbackServer::THandler TLoopbackServer::Stall(int ms) {
  // It waits on stopFd rather than fd, so the wait ends at shutdown whatever the client sends.
  // Returning lets Serve close the connection.
  return [ms](int, const std::string&, int stopFd) { WaitReadableFor(stopFd, ms); };
}

TLoopbackServer::THandler TLoopbackServer::CloseAtOnce() {
  return [](int, const std::string&, int) {};
}

TLoopbackServer::THandler TLoopbackServer::Stream() {
  return [](int fd, const std::string&, int stopFd) {
    // Each round waits up to 5 seconds for room to send, so a client that stops reading ends the
    // stream after that time.
    const std::string chunk(65536, 'x');
    for (;;) {
      pollfd p[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
      if (::poll(p, 2, 5000) <= 0 || p[1].revents) return;
      if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) return;
    }
  };
}

int UnusedLoopbackPort() {
  // The kernel picks the port when port 0 is bound. It is read back and the socket closed, leaving
  // nothing listening there.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}
