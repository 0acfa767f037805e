/*
 * Implements the IPv4 echo client, its socket layer and the pipe-driven helper process.
 * TIdRawBase::Binding opens a socket in the order raw, datagram, helper, and SendTo and
 * ReceiveDatagram branch on the kind it recorded. Messages from the datagram socket are rebuilt as
 * whole IPv4 datagrams, so DecodeResponse reads one layout for every kind. TIdIcmpClient::Ping
 * runs PrepareEchoRequest, SendEchoRequest and GetEchoReply in turn, then closes the socket, calls
 * OnReply and advances wSeqNo; IPv6 targets go instead to a TIcmpProbes kept in probes6_.
 */
#include "IdIcmpClient.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/ip.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "IcmpHelperProtocol.h"
#include "IcmpProbes.h"
#include "NetErrors.h"
#include "NetSocket.h"
#include "plPaths.h"

namespace {

constexpr size_t kEchoRequestSize = 52;
constexpr size_t kIpHeaderSize = 20;
// Low byte first: bytes 0x11 0x22 give 0x2211, and the sequence compared with wSeqNo is read this
// way.
uint16_t GetLE16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// An IPv4 header as a raw socket delivers it: version 4, 20 bytes, the
// time-to-live, protocol ICMP, source and destination.
void PutIpHeader(uint8_t* at, uint8_t ttl, const in_addr& from, const in_addr& to,
                 size_t totalLength) {
  std::memset(at, 0, kIpHeaderSize);
  // Version 4 in the high nibble, header length 5 words (20 bytes) in the low one; the checksum
  // stays zero.
  at[0] = 0x45;
  // Total length big-endian: 84 gives at[2] = 0 and at[3] = 84.
  at[2] = static_cast<uint8_t>(totalLength >> 8);
  at[3] = static_cast<uint8_t>(totalLength);
  at[8] = ttl;
  at[9] = IPPROTO_ICMP;
  std::memcpy(at + 12, &from, 4);
  std::memcpy(at + 16, &to, 4);
}

[[noreturn]] void Fail(const std::string& message) { throw EIdException(message); }

}  // namespace

TIcmpHelperProcess::TIcmpHelperProcess(const std::string& helperPath) {
  // A helper that is missing or not executable leaves Running() false without spawning anything.
  if (::access(helperPath.c_str(), X_OK) != 0) return;
  int toHelper[2], fromHelper[2];
  // O_CLOEXEC keeps these ends out of other children; the dup2 actions give the helper stdin and
  // stdout without that flag.
  if (::pipe2(toHelper, O_CLOEXEC) != 0) return;
  if (::pipe2(fromHelper, O_CLOEXEC) != 0) {
    ::close(toHelper[0]);
    ::close(toHelper[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toHelper[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromHelper[1], STDOUT_FILENO);
  // The helper's error output is discarded so it cannot block on a full pipe nobody reads.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* const argv[] = {const_cast<char*>(helperPath.c_str()), nullptr};
  // The helper starts with an empty environment.
  char* const envp[] = {nullptr};
  pid_t pid = 0;
  const bool started = ::posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv, envp) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(toHelper[0]);
  ::close(fromHelper[1]);
  in_ = toHelper[1];
  out_ = fromHelper[0];
  if (!started) {
    // Stop closes both pipes; pid_ stays -1, so Running() is false.
    Stop();
    return;
  }
  pid_ = pid;
  // The helper says at once whether it could open its socket.
  std::string first;
  // At most 2000 ms for the first line; a missing line or anything but READY stops the helper.
  if (!ReadLine(first, 2000) || first != "READY") Stop();
}

TIcmpHelperProcess::~TIcmpHelperProcess() { Stop(); }

void TIcmpHelperProcess::Stop() {
  // Its input ends: the helper ends.
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  in_ = out_ = -1;
  if (pid_ > 0) {
    // It ends at once; one that does not is ended.
    for (int i = 0; i < 20 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) ::usleep(5000);
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_ = -1;
}

void TIcmpHelperProcess::Send(const std::string& line) {
  if (in_ < 0) Fail("The ICMP helper has ended.");
  std::string_view rest(line);
  while (!rest.empty()) {
    // Partial writes are continued from where they stopped; a write of 0 bytes or a failure other
    // than EINTR ends the helper and raises.
    const ssize_t n = ::write(in_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Stop();
      Fail("The ICMP helper has ended.");
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

bool TIcmpHelperProcess::WaitForLine(int timeoutMs) {
  const uint32_t start = IcmpMilliseconds();
  for (;;) {
    // A newline already buffered answers at once, with no read.
    if (buffer_.find('\n') != std::string::npos) return true;
    // An answer is one datagram in hexadecimal and a few fields.
    if (out_ < 0 || buffer_.size() > 4 * kHelperMaxDatagram) {
      Stop();
      return false;
    }
    // What has come is read even when the time is up.
    const int left = std::max(
        0, timeoutMs - static_cast<int>(IcmpClockDifference(start, IcmpMilliseconds())));
    if (!WaitForReadable(out_, left)) return false;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes is the helper's end of file.
    if (n <= 0) {
      Stop();
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

bool TIcmpHelperProcess::ReadLine(std::string& line, int timeoutMs) {
  if (!WaitForLine(timeoutMs)) return false;
  const size_t nl = buffer_.find('\n');
  // Only the text before the first newline is taken; the rest of buffer_ stays for the next call,
  // so lines from one read are served in order.
  line = buffer_.substr(0, nl);
  buffer_.erase(0, nl + 1);
  return true;
}

uint32_t IcmpMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t IcmpClockDifference(uint32_t oldValue, uint32_t newValue) {
  // When newValue is smaller, the 32-bit clock is taken to have wrapped past 4294967295.
  return newValue >= oldValue ? newValue - oldValue : (4294967295u - oldValue) + newValue;
}

uint16_t CalcCheckSum(const uint8_t* data, size_t size) { return IcmpChecksum(data, size); }

TIdRawBase::~TIdRawBase() { CloseBinding(); }

void TIdRawBase::Binding() {
  // The helper, once it runs, serves every later probe; it sets the
  // time-to-live of each probe itself.
  if (kind_ == TIcmpSocketKind::skHelper && helper_ && helper_->Running()) return;
  if (fd_ < 0) {
    // Only when no socket is open: kind_ is reset, then each kind is tried in turn.
    kind_ = TIcmpSocketKind::skNone;
    if (!PreferDatagram) fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, Protocol);
    if (fd_ >= 0) {
      kind_ = TIcmpSocketKind::skRaw;
    } else if ((fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP)) >= 0) {
      kind_ = TIcmpSocketKind::skDatagram;
      const int on = 1;
      ::setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
      ::setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    } else {
      // An empty HelperPath means the helper named kIcmpHelperName in the program's folder.
      helper_ = std::make_unique<TIcmpHelperProcess>(
          HelperPath.empty() ? GetProgramFolder() + kIcmpHelperName : HelperPath);
      if (!helper_->Running()) Fail("Cannot allocate socket.");
      kind_ = TIcmpSocketKind::skHelper;
      return;
    }
  }
  // Runs on every Binding, so the TTL current at each SendTo is applied to the open socket.
  const int ttl = TTL;
  if (::setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0)
    RaiseSocketErrorFromErrno(errno);
}

void TIdRawBase::CloseBinding() {
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
  // The helper, when one runs, is kept; only the socket closes.
  fd_ = -1;
}

void TIdRawBase::SetTTL(int32_t value) {
  TTL = value;
  Binding();
}

void TIdRawBase::SendTo(const in_addr& to, const uint8_t* data, size_t size, uint16_t sequence,
                        int timeoutMs) {
  Binding();
  if (kind_ == TIcmpSocketKind::skHelper) {
    // Outside the size range the helper accepts, this raises the same error as an oversized
    // datagram.
    if (size < kHelperMinSize || size > kHelperMaxSize) Fail("Package Size Too Big.");
    TProbeRequest request;
    request.seq = sequence;
    request.address = to;
    // The helper gets TTL within 1..255: 0 is sent as 1, 300 as 255.
    request.ttl = static_cast<unsigned>(std::clamp(TTL, 1, 255));
    request.size = static_cast<unsigned>(size);
    request.timeoutMs = static_cast<unsigned>(std::clamp<int>(timeoutMs, 1, kHelperMaxTimeoutMs));
    helper_->Send(FormatProbeRequest(request));
    // ReceiveFromHelper accepts only answers carrying this sequence.
    helperSequence_ = sequence;
    return;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(Port));
  sa.sin_addr = to;
  ssize_t sent;
  do {
    sent = ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    if (errno == EMSGSIZE) Fail("Package Size Too Big.");
    RaiseSocketErrorFromErrno(errno);
  }
  if (static_cast<size_t>(sent) < size) Fail("Not all bytes sent.");
}

size_t TIdRawBase::ReceiveDatagram(uint8_t* buffer, size_t size, int timeoutMs) {
  Binding();
  if (kind_ == TIcmpSocketKind::skHelper) return ReceiveFromHelper(buffer, size, timeoutMs);
  const uint32_t start = IcmpMilliseconds();
  for (;;) {
    // The time left is recomputed from start on each pass, so skipped messages do not extend the
    // wait.
    const uint32_t spent = IcmpClockDifference(start, IcmpMilliseconds());
    const int left = timeoutMs - static_cast<int>(spent);
    if (left <= 0 || !WaitForReadable(fd_, left)) return 0;
    if (kind_ == TIcmpSocketKind::skDatagram) {
      const size_t n = ReceiveFromDatagramSocket(buffer, size);
      // 0 means the message was not an answer (e.g. an error of local origin); the wait continues.
      if (n > 0) return n;
      continue;
    }
    // MSG_DONTWAIT keeps a readiness that turned out empty from blocking past the time-out.
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) RaiseSocketErrorFromErrno(errno);
  }
}

// The helper's answer to the probe last sent: the datagram it received,
// or 0 when the probe timed out. Answers to earlier probes (a probe whose
// wait was given up) are passed over. The helper ends each probe at its
// own time-out; this wait gives it a second more.
size_t TIdRawBase::ReceiveFromHelper(uint8_t* buffer, size_t size, int timeoutMs) {
  constexpr int kHelperGrace = 1000;
  const uint32_t start = IcmpMilliseconds();
  std::string line;
  for (;;) {
    // Counts down from timeoutMs plus the grace, measured from this call's start.
    const int left =
        timeoutMs + kHelperGrace - static_cast<int>(IcmpClockDifference(start, IcmpMilliseconds()));
    if (left <= 0 || !helper_->ReadLine(line, left)) return 0;
    // KIND SEQ ...
    const size_t a = line.find(' '), b = line.find(' ', a + 1);
    if (a == std::string::npos) continue;
    const std::string kind = line.substr(0, a);
    unsigned seq = 0;
    // Lines for other sequence numbers, or with no number, are skipped and the wait goes on.
    if (!ParseHelperNumber(std::string_view(line).substr(a + 1, b - a - 1), 0, 65535, seq) ||
        seq != helperSequence_)
      continue;
    if (kind == "TIMEOUT") return 0;
    // The text after the sequence number becomes the exception's message.
    if (kind == "ERROR") Fail(b == std::string::npos ? "The ICMP helper refused the probe." : line.substr(b + 1));
    if (kind != "REPLY") continue;
    // The datagram is the last field.
    size_t n = 0;
    // A datagram that does not decode from hexadecimal is reported as a time-out.
    if (!FromHex(std::string_view(line).substr(line.rfind(' ') + 1), buffer, size, n)) return 0;
    return n;
  }
}

// One message of the datagram socket as the whole IPv4 datagram a raw
// socket would have delivered, or 0 when nothing was waiting. An error
// message (time exceeded, unreachable) comes from the error queue with the
// request it answers: the datagram made of it quotes that request behind a
// 20-byte IP header, as routers quote it.
size_t TIdRawBase::ReceiveFromDatagramSocket(uint8_t* buffer, size_t size) {
  // recvmsg truncates messages longer than 1024 bytes.
  uint8_t data[1024];
  sockaddr_in from{};
  char control[512];
  iovec iov{data, sizeof data};
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;

  // The error queue is read first, so a waiting time-exceeded or unreachable message is taken
  // before echo replies.
  ssize_t n = ::recvmsg(fd_, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
  const bool error = n >= 0;
  if (!error) {
    // Restored because recvmsg rewrote these lengths on the first call.
    msg.msg_controllen = sizeof control;
    msg.msg_namelen = sizeof from;
    n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) return 0;
      RaiseSocketErrorFromErrno(errno);
    }
  }
  uint8_t ttl = 0;
  const sock_extended_err* ee = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP) continue;
    // The answer's TTL, which ends up in the rebuilt header's byte 8.
    if (c->cmsg_type == IP_TTL) ttl = static_cast<uint8_t>(*reinterpret_cast<int*>(CMSG_DATA(c)));
    if (c->cmsg_type == IP_RECVERR) ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
  }
  const size_t length = static_cast<size_t>(n);
  in_addr host{};
  if (!error) {
    // An echo reply: the ICMP message as it came.
    const size_t total = std::min(size, kIpHeaderSize + length);
    PutIpHeader(buffer, ttl, from.sin_addr, host, total);
    std::memcpy(buffer + kIpHeaderSize, data, total - kIpHeaderSize);
    return total;
  }
  // Only errors carried by an ICMP message are rebuilt; local errors read as nothing waiting.
  if (!ee || ee->ee_origin != SO_EE_ORIGIN_ICMP) return 0;
  const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(ee));
  // IP header, ICMP header, the quoted IP header and the quoted request:
  // all of what the router quoted, which the error queue hands back, as a
  // raw socket receives it.
  if (size < kIpHeaderSize + 8 + kIpHeaderSize + 8 || length < 8) return 0;
  // With size 1024 and a 52-byte quoted request, quoted is 52 and total is 100.
  const size_t quoted = std::min(length, size - (kIpHeaderSize + 8 + kIpHeaderSize));
  const size_t total = kIpHeaderSize + 8 + kIpHeaderSize + quoted;
  PutIpHeader(buffer, ttl, offender->sin_addr, host, total);
  uint8_t* icmp = buffer + kIpHeaderSize;
  std::memset(icmp, 0, 8);
  // Type and code of the ICMP error; its checksum stays zero.
  icmp[0] = ee->ee_type;
  icmp[1] = ee->ee_code;
  // "Fragmentation needed" names the next hop's MTU, as on the wire.
  if (ee->ee_type == kIcmpUnreachable && ee->ee_code == 4) {
    icmp[6] = static_cast<uint8_t>(ee->ee_info >> 8);
    icmp[7] = static_cast<uint8_t>(ee->ee_info);
  }
  PutIpHeader(icmp + 8, 0, host, from.sin_addr, kIpHeaderSize + length);
  std::memcpy(icmp + 8 + kIpHeaderSize, data, quoted);
  return total;
}

void TIdIcmpClient::PrepareEchoRequest(const std::string& ABuffer) {
  // Every request is kSize 52 bytes; the identifier is the low 16 bits of the process id.
  iDataSize = kEchoRequestSize;
  // At most 32 bytes of the caller's data follow the time stamp's area.
  BuildEchoRequest(bufIcmp.data(), kEchoRequestSize, static_cast<uint16_t>(::getpid() & 0xFFFF),
                   wSeqNo, IcmpMilliseconds(), std::string_view(ABuffer).substr(0, 32));
}

const char* IcmpSocketKindName(TIcmpSocketKind kind) {
  switch (kind) {
    case TIcmpSocketKind::skRaw: return "raw";
    case TIcmpSocketKind::skDatagram: return "datagram";
    case TIcmpSocketKind::skHelper: return "helper";
    default: return "none";
  }
}

TIdIcmpClient::TIdIcmpClient() { Protocol = IPPROTO_ICMP; }

TIdIcmpClient::~TIdIcmpClient() = default;

TIcmpSocketKind TIdIcmpClient::SocketKind() const {
  return lastWasIcmp6_ && probes6_ ? probes6_->Kind() : TIdRawBase::SocketKind();
}

const TSocketAddress& TIdIcmpClient::Target() {
  // The look-up is cached and redone only when Host or Family changes.
  if (!target_ || targetHost_ != Host || targetFamily_ != Family) {
    target_ = std::make_unique<TSocketAddress>(ChooseProbeAddress(Host, Family));
    targetHost_ = Host;
    targetFamily_ = Family;
  }
  return *target_;
}

void TIdIcmpClient::SendEchoRequest() {
  const TSocketAddress& target = Target();
  lastWasIcmp6_ = target.Family() == AF_INET6;
  if (lastWasIcmp6_) {
    // Created once; HelperPath and PreferDatagram changed later do not reach it.
    if (!probes6_) probes6_ = std::make_unique<TIcmpProbes>(AF_INET6, HelperPath, PreferDatagram);
    probes6_->Send(target, wSeqNo, TTL, ReceiveTimeout);
    return;
  }
  const in_addr to = reinterpret_cast<const sockaddr_in*>(&target.storage)->sin_addr;
  SendTo(to, bufIcmp.data(), static_cast<size_t>(iDataSize), wSeqNo, ReceiveTimeout);
}

TReplyStatus TIdIcmpClient::ReceiveIcmp6(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  TReplyStatus result = TimeOutRecord();
  bool answered = false;
  const auto sink = [&](const TIcmpAnswer& answer) {
    // Answers to other sequence numbers are not this ping's and are passed over.
    if (answer.seq != wSeqNo) return;
    answered = true;
    result.BytesReceived = static_cast<int32_t>(kIcmpProbeSize);
    result.FromIpAddress = answer.from;
    result.MsgType = answer.type;
    result.SequenceId = answer.seq;
    // ICMPv6 answers give no TTL here, so it is reported as 0.
    result.TimeToLive = 0;
    result.ReplyStatusType = answer.kind == TIcmpAnswerKind::akEcho ? rsEcho
                             : answer.kind == TIcmpAnswerKind::akTimeExceeded
                                 ? rsErrorTTLExceeded
                                 : rsErrorUnreachable;
  };
  for (;;) {
    // ceil keeps a fraction of a millisecond left from reading as 0 and ending the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (answered || left <= 0) break;
    probes6_->Receive(static_cast<int>(left), sink);
  }
  // A probe that timed out is forgotten, so its late answer cannot be taken for a later ping.
  if (!answered) probes6_->Forget(wSeqNo);
  return result;
}

TReplyStatus TIdIcmpClient::TimeOutRecord() const {
  TReplyStatus r;
  r.FromIpAddress = "0.0.0.0";
  r.SequenceId = wSeqNo;
  r.ReplyStatusType = rsTimeOut;
  return r;
}

bool TIdIcmpClient::DecodeResponse(size_t count, TReplyStatus& reply) {
  if (count == 0) {
    reply = TimeOutRecord();
    return true;
  }
  // Set first, so a reply whose decoding raises is left marked as an error.
  reply.ReplyStatusType = rsError;
  count = std::min(count, bufReceive.size());
  const uint8_t* b = bufReceive.data();
  // 0x45 gives 20; an ihl under 20 is rejected below.
  const size_t ihl = static_cast<size_t>(b[0] & 0x0F) * 4;
  // Nothing is read past what was received, whatever the headers claim.
  if (ihl < kIpHeaderSize || count < ihl + 8) Fail("Not enough bytes received");
  const uint8_t type = b[ihl];
  TReplyStatusTypes status;
  size_t sequenceAt;
  switch (type) {
    case kIcmpEchoReply:
    // An echo request is decoded as an echo too.
    case kIcmpEchoRequest:
      status = rsEcho;
      sequenceAt = ihl + 6;
      break;
    case kIcmpUnreachable:
    case kIcmpTimeExceeded:
      status = type == kIcmpUnreachable ? rsErrorUnreachable : rsErrorTTLExceeded;
      // The quoted request's sequence, its IP header taken to be as long as
      // the received one.
      sequenceAt = ihl + 8 + ihl + 6;
      if (count < sequenceAt + 2) Fail("Not enough bytes received");
      break;
    default:
      Fail("Non-echo type response received");
  }
  const uint16_t sequence = GetLE16(b + sequenceAt);
  // A datagram for another sequence number returns false; Receive keeps waiting.
  if (sequence != wSeqNo) return false;
  if (status == rsEcho)
    FReplydata.assign(reinterpret_cast<const char*>(b) + std::min(count, ihl + 20),
                      count - std::min(count, ihl + 20));
  in_addr source;
  // The answering address is the outer header's source (bytes 12 to 15); the TTL is byte 8.
  std::memcpy(&source, b + 12, 4);
  reply.BytesReceived = static_cast<int32_t>(count);
  reply.FromIpAddress = TInAddrToString(source);
  reply.MsgType = type;
  reply.SequenceId = sequence;
  reply.TimeToLive = b[8];
  reply.ReplyStatusType = status;
  return true;
}

TReplyStatus TIdIcmpClient::Receive(int timeoutMs) {
  bufReceive.fill(0);
  const uint32_t start = IcmpMilliseconds();
  TReplyStatus result;
  int left = timeoutMs;
  do {
    // Each pass waits only for what is left, so all passes together stay within timeoutMs.
    const size_t count = ReceiveDatagram(bufReceive.data(), bufReceive.size(), left);
    if (DecodeResponse(count, result)) return result;
    // A datagram for another probe leaves the time-out record, should the time run out.
    result = TimeOutRecord();
    left = timeoutMs - static_cast<int>(IcmpClockDifference(start, IcmpMilliseconds()));
  } while (left > 0);
  return result;
}

void TIdIcmpClient::GetEchoReply() {
  FReplyStatus = lastWasIcmp6_ ? ReceiveIcmp6(ReceiveTimeout) : Receive(ReceiveTimeout);
}

void TIdIcmpClient::DoReply() {
  if (OnReply) OnReply(*this, FReplyStatus);
}

void TIdIcmpClient::Ping(const std::string& ABuffer, uint16_t SequenceID) {
  // 0 keeps the current wSeqNo.
  if (SequenceID != 0) wSeqNo = SequenceID;
  PrepareEchoRequest(ABuffer);
  // The round trip also covers the address look-up, when Target must do one.
  const uint32_t start = IcmpMilliseconds();
  SendEchoRequest();
  GetEchoReply();
  const uint32_t roundTrip = IcmpClockDifference(start, IcmpMilliseconds());
  // The socket closes after each ping; the helper, if running, stays for the next one.
  CloseBinding();
  FReplyStatus.MsRoundTripTime = roundTrip;
  DoReply();
  // Wraps from 65535 to 0.
  ++wSeqNo;
}
