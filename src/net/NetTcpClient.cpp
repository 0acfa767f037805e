#include "NetTcpClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetAntiFreeze.h"
#include "NetErrors.h"
#include "NetSocket.h"

namespace {

// What the worker thread of one connection attempt hands back. Shared, so
// that an attempt abandoned after its time-out can still finish safely: the
// worker then closes the socket it made.
struct TConnectAttempt {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  bool abandoned = false;
  int fd = -1;
  // The socket error number of a failed attempt, and its text.
  int error = 0;
  std::string errorText;
  // The address connected to.
  std::string address;
  // When the name was resolved and the connection made.
  std::chrono::steady_clock::time_point resolved, connected;

  bool Abandoned() {
    std::lock_guard lock(mutex);
    return abandoned;
  }
};

// The addresses in the order they are tried: the system's first choice
// first, then the families taking turns (RFC 8305, section 4), so that a
// family that does not answer holds up the other for one step only.
std::vector<TSocketAddress> InterleaveFamilies(const std::vector<TSocketAddress>& addresses) {
  std::vector<TSocketAddress> first, other, order;
  for (const TSocketAddress& a : addresses)
    (a.Family() == addresses.front().Family() ? first : other).push_back(a);
  for (size_t i = 0; i < first.size() || i < other.size(); ++i) {
    if (i < first.size()) order.push_back(first[i]);
    if (i < other.size()) order.push_back(other[i]);
  }
  return order;
}

// Connects to the first address of the list that takes the connection:
// the addresses are tried in order, and one that has not connected after
// kHappyEyeballsDelayMs gets the next started beside it (RFC 8305); one
// that fails starts the next at once. Returns the connected socket, or -1
// with the error of the last address that failed. Ends early, returning
// -1, once the attempt is abandoned.
int ConnectToFirst(TConnectAttempt& attempt, const std::vector<TSocketAddress>& addresses,
                   int& error, std::string& connectedTo,
                   std::vector<const TSocketAddress*>& failed) {
  using clock = std::chrono::steady_clock;
  struct TPending {
    int fd;
    const TSocketAddress* address;
  };
  std::vector<TPending> pending;
  const auto closeAll = [&] {
    for (const TPending& p : pending) ::close(p.fd);
    pending.clear();
  };
  size_t next = 0;
  auto nextStart = clock::now();
  // A failure lets the next address start at once.
  const auto fail = [&](const TSocketAddress* address, int err) {
    error = SocketErrorCodeFromErrno(err);
    failed.push_back(address);
    nextStart = clock::now();
  };
  for (;;) {
    while (next < addresses.size() && clock::now() >= nextStart) {
      const TSocketAddress& a = addresses[next++];
      nextStart = clock::now() + std::chrono::milliseconds(kHappyEyeballsDelayMs);
      const int fd = ::socket(a.Family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (fd < 0) {
        fail(&a, errno);
        continue;
      }
      if (::connect(fd, a.Get(), a.length) == 0) {
        closeAll();
        connectedTo = a.Text();
        return fd;
      }
      if (errno != EINPROGRESS) {
        fail(&a, errno);
        ::close(fd);
        continue;
      }
      pending.push_back({fd, &a});
    }
    if (pending.empty()) return -1;
    // Waits for an answer until the next start, looking at the abandonment
    // every 100 ms.
    auto until = clock::now() + std::chrono::milliseconds(100);
    if (next < addresses.size()) until = std::min(until, nextStart);
    const auto waitMs = std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(until - clock::now()).count());
    std::vector<pollfd> polls;
    for (const TPending& p : pending) polls.push_back({p.fd, POLLOUT, 0});
    const int ready = ::poll(polls.data(), polls.size(), static_cast<int>(waitMs));
    if (attempt.Abandoned()) {
      closeAll();
      return -1;
    }
    if (ready <= 0) continue;
    std::vector<TPending> still;
    int winner = -1;
    for (size_t i = 0; i < polls.size(); ++i) {
      const TPending& p = pending[i];
      if (polls[i].revents == 0 || winner >= 0) {
        still.push_back(p);
        continue;
      }
      int soError = 0;
      socklen_t size = sizeof soError;
      if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &soError, &size) != 0) soError = errno;
      if (soError == 0) {
        winner = p.fd;
        connectedTo = p.address->Text();
        continue;
      }
      fail(p.address, soError);
      ::close(p.fd);
    }
    pending = std::move(still);
    if (winner >= 0) {
      closeAll();
      return winner;
    }
  }
}

// The text of a failure to connect: the system's, and for a host reached
// over IPv6 only, the addresses that failed, so that the user sees which
// address of the name would not take the connection.
std::string ConnectErrorText(int error, const std::vector<const TSocketAddress*>& failed) {
  std::string text = SocketErrorText(error);
  std::string addresses;
  for (const TSocketAddress* a : failed) {
    if (a->Family() != AF_INET6) return text;
    if (addresses.find(a->TextWithPort()) == std::string::npos)
      addresses += (addresses.empty() ? "" : ", ") + a->TextWithPort();
  }
  return addresses.empty() ? text : text + " (" + addresses + ")";
}

// Resolves the host and connects, off the user-interface thread: a name
// server that takes seconds to answer does not hold the window still.
void RunConnectAttempt(const std::shared_ptr<TConnectAttempt>& attempt, std::string host,
                       int port) {
  int error = 0;
  int fd = -1;
  std::string errorText, address;
  std::vector<TSocketAddress> addresses;
  try {
    addresses = InterleaveFamilies(ResolveHostAddresses(host, port));
  } catch (const EIdSocketError& e) {
    error = e.LastError();
    errorText = SocketErrorText(error);
  }
  const auto resolved = std::chrono::steady_clock::now();
  if (error == 0) {
    std::vector<const TSocketAddress*> failed;
    fd = ConnectToFirst(*attempt, addresses, error, address, failed);
    if (fd >= 0) {
      // The connection is used with waits of its own: blocking from now.
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
      errorText = ConnectErrorText(error, failed);
    }
  }
  std::lock_guard lock(attempt->mutex);
  if (attempt->abandoned) {
    if (fd >= 0) ::close(fd);
  } else {
    attempt->fd = fd;
    attempt->error = error;
    attempt->errorText = errorText;
    attempt->address = address;
    attempt->resolved = resolved;
    attempt->connected = std::chrono::steady_clock::now();
  }
  attempt->done = true;
  attempt->done_cv.notify_all();
}

}  // namespace

TIdTCPClient::~TIdTCPClient() { Disconnect(); }

void TIdTCPClient::Connect() {
  if (Connected() || connecting_) throw EIdAlreadyConnected();
  auto attempt = std::make_shared<TConnectAttempt>();
  std::thread(RunConnectAttempt, attempt, Host, Port).detach();
  // Handlers that run during the wait find the client taken.
  connecting_ = true;
  struct TConnecting {
    bool& flag;
    ~TConnecting() { flag = false; }
  } connecting{connecting_};

  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(ConnectTimeout);
  for (;;) {
    {
      std::unique_lock lock(attempt->mutex);
      const auto step =
          std::min(deadline, clock::now() + std::chrono::milliseconds(kConnectWaitStep));
      if (attempt->done_cv.wait_until(lock, step, [&] { return attempt->done; })) break;
      if (clock::now() >= deadline) {
        attempt->abandoned = true;
        throw EIdConnectTimeout();
      }
    }
    try {
      ProcessPendingMessages();
    } catch (...) {
      // The caller gives up: the attempt's socket, made now or later, is
      // closed rather than left open.
      std::lock_guard lock(attempt->mutex);
      attempt->abandoned = true;
      if (attempt->done && attempt->fd >= 0) ::close(attempt->fd);
      throw;
    }
  }
  if (attempt->fd < 0) throw EIdSocketError(attempt->error, attempt->errorText);
  // A handler that ran during the wait may have opened this client's
  // connection meanwhile: keep that one, drop ours.
  if (Connected()) {
    ::close(attempt->fd);
    throw EIdAlreadyConnected();
  }
  fd_ = attempt->fd;
  PeerAddress = attempt->address;
  ResolvedAt = attempt->resolved;
  ConnectedAt = attempt->connected;
}

void TIdTCPClient::Disconnect() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void TIdTCPClient::Write(std::string_view data) {
  if (!Connected()) throw EIdNotConnected();
  while (!data.empty()) {
    const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseSocketErrorFromErrno(errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

bool TIdTCPClient::ReadWithin(char* buffer, size_t size, int waitMs, size_t& received) {
  if (!Connected()) throw EIdNotConnected();
  if (!WaitForReadable(fd_, waitMs)) return false;
  // A handler that ran during the wait may have closed the connection.
  if (!Connected()) throw EIdNotConnected();
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n >= 0) {
      received = static_cast<size_t>(n);
      return true;
    }
    if (errno != EINTR) RaiseSocketErrorFromErrno(errno);
  }
}

bool TIdTCPClient::PeerGone() const {
  if (!Connected()) return true;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  // Readable while nobody asked for anything: the peer closed or reset the
  // connection, or sent bytes that belong to no answer.
  return true;
}

size_t TIdTCPClient::ReadSome(char* buffer, size_t size) {
  size_t n = 0;
  if (!ReadWithin(buffer, size, ReadTimeout, n)) throw EIdReadTimeout();
  return n;
}

void TIdTCPClient::ReadUntilClose(size_t maxSize, const TReadSink& sink, int totalTimeoutMs) {
  using clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  const auto start = clock::now();
  const auto deadline = start + milliseconds(totalTimeoutMs);
  TAntiFreezeTicker ticker;
  std::vector<char> buffer(65536);
  size_t total = 0;
  for (;;) {
    int wait = ReadTimeout;
    bool lastWait = false;
    if (totalTimeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock::now()).count();
      if (left <= 0) throw EIdExchangeTimeout(totalTimeoutMs);
      if (ReadTimeout < 0 || left < ReadTimeout) {
        wait = static_cast<int>(left);
        lastWait = true;
      }
    }
    size_t n = 0;
    if (!ReadWithin(buffer.data(), buffer.size(), wait, n)) {
      if (lastWait) throw EIdExchangeTimeout(totalTimeoutMs);
      throw EIdReadTimeout();
    }
    if (n == 0) return;
    total += n;
    if (total > maxSize) throw EIdAnswerTooLong(maxSize);
    sink(std::string_view(buffer.data(), n));
    ticker.Tick();
  }
}

std::string TIdTCPClient::ReadUntilClose(size_t maxSize) {
  std::string data;
  ReadUntilClose(maxSize, [&data](std::string_view piece) { data.append(piece); });
  return data;
}
