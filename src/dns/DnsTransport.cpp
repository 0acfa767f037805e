/*
 * Performs one DNS exchange with one server over a new non-blocking socket, with every wait
 * measured against one deadline. UDP sends the query once and reads datagrams until one carries
 * the query's ID. TCP connects, sends the query after a two-byte length and reads a
 * length-prefixed answer. A time-out anywhere returns an empty message, while socket failures
 * raise through RaiseSocketErrorFromErrno, and TFd closes the socket on either path.
 */
#include "DnsTransport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "NetErrors.h"

namespace {

using TClock = std::chrono::steady_clock;

// A socket closed when it goes out of scope.
struct TFd {
  int fd;
  explicit TFd(int f) : fd(f) {}
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Rounds up so that a wait is never cut short: 0.3 ms left gives 1. A deadline already past gives
// 0, which callers take as a time-out.
int LeftMs(TClock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

int OpenSocket(const TSocketAddress& server, int type) {
  const int fd = ::socket(server.Family(), type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) RaiseSocketErrorFromErrno(errno);
  return fd;
}

// The ID is the first two bytes, big-endian: 0x12 0x34 gives 0x1234. A message shorter than two
// bytes gives 0.
uint16_t IdOf(const TDnsWire& message) {
  return message.size() >= 2 ? static_cast<uint16_t>(message[0] << 8 | message[1]) : 0;
}

}  // namespace

TDnsWire DnsExchangeUdp(const TSocketAddress& server, const TDnsWire& query, int timeoutMs) {
  TFd s(OpenSocket(server, SOCK_DGRAM));
  // Connected: the kernel hands on only what comes from the server.
  if (::connect(s.fd, server.Get(), server.length) != 0) RaiseSocketErrorFromErrno(errno);
  if (::send(s.fd, query.data(), query.size(), 0) < 0) RaiseSocketErrorFromErrno(errno);
  const auto until = TClock::now() + std::chrono::milliseconds(timeoutMs);
  // Sized to the largest DNS message, so that recv never truncates a datagram.
  TDnsWire answer(65535);
  for (;;) {
    const int left = LeftMs(until);
    if (left == 0 || !WaitForReadable(s.fd, left)) return {};
    const ssize_t got = ::recv(s.fd, answer.data(), answer.size(), 0);
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      // A port unreachable (nobody listens there) among them.
      RaiseSocketErrorFromErrno(errno);
    }
    answer.resize(static_cast<size_t>(got));
    // An answer to an earlier query of this socket cannot come (the
    // socket is new), but a forged or stray one is passed over.
    if (answer.size() >= 12 && IdOf(answer) == IdOf(query)) return answer;
    // The buffer is restored to full size, because the resize above shrank it to the dropped
    // datagram's length.
    answer.resize(65535);
  }
}

TDnsWire DnsExchangeTcp(const TSocketAddress& server, const TDnsWire& query, int timeoutMs) {
  TFd s(OpenSocket(server, SOCK_STREAM));
  const auto until = TClock::now() + std::chrono::milliseconds(timeoutMs);
  if (::connect(s.fd, server.Get(), server.length) != 0) {
    // A non-blocking connect reports EINPROGRESS. Its outcome is known once the socket turns
    // writable, and SO_ERROR then holds the connect's own error.
    if (errno != EINPROGRESS) RaiseSocketErrorFromErrno(errno);
    if (!WaitForWritable(s.fd, LeftMs(until))) return {};
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) RaiseSocketErrorFromErrno(error);
  }
  TDnsWire out;
  // The length is big-endian: a 300-byte query is preceded by 0x01 0x2C.
  out.push_back(static_cast<uint8_t>(query.size() >> 8));
  out.push_back(static_cast<uint8_t>(query.size()));
  out.insert(out.end(), query.begin(), query.end());
  for (size_t sent = 0; sent < out.size();) {
    const ssize_t n = ::send(s.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (errno == EAGAIN || errno == EINTR) {
      if (!WaitForWritable(s.fd, LeftMs(until))) return {};
    } else {
      RaiseSocketErrorFromErrno(errno);
    }
  }
  // The length, then that many bytes.
  TDnsWire answer(2);
  size_t have = 0;
  // The read has two phases in one buffer. First the 2 length bytes are read, then the buffer is
  // replaced by that many bytes and filled; e.g. 0x01 0xF4 asks for 500 more bytes. A length of 0
  // returns an empty message, the same as a time-out.
  for (bool lengthRead = false;;) {
    if (have == answer.size()) {
      if (lengthRead) break;
      lengthRead = true;
      const size_t length = static_cast<size_t>(answer[0] << 8 | answer[1]);
      answer.assign(length, 0);
      have = 0;
      if (length == 0) break;
    }
    const int left = LeftMs(until);
    if (left == 0 || !WaitForReadable(s.fd, left)) return {};
    const ssize_t n = ::recv(s.fd, answer.data() + have, answer.size() - have, 0);
    // Zero bytes means the server closed before the whole message arrived, which is raised as a
    // reset connection.
    if (n == 0) RaiseSocketErrorFromErrno(ECONNRESET);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      RaiseSocketErrorFromErrno(errno);
    }
    have += static_cast<size_t>(n);
  }
  return answer;
}
