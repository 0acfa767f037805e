/*
 * Implements a blocking HTTP/1.x client over a TIdIOHandler transport. DoRequest drives each call:
 * PrepareRequest merges the URL into url_ and Port, and Exchange reuses or opens the connection,
 * sends the head and reads the answer's head. A kept connection that turns out to be closed gets
 * one more try on a new connection. The answer is then followed as a redirect, read as a body, or
 * turned into an EIdHTTPProtocolException. Reads share buffer_, bufferPos_ and eof_ between ReadLn
 * and ReadRaw and pass through TransportRead, which enforces TotalTimeout and the body rate bound.
 * ExchangeDone reports timings, and FinishResponse closes the connection unless it is kept alive.
 */
#include "IdHTTP.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "NetAntiFreeze.h"
#include "utStrings.h"

namespace {

// The connection attempt's time when ConnectTimeout is 0.
constexpr int kDefaultConnectTimeout = 120000;
// Read time-outs of the bodies that are read only to be dropped or shown in
// an error.
constexpr int kRedirectBodyTimeout = 4000;
constexpr int kErrorBodyTimeout = 2000;
// One read from the transport: large enough for a fast server, small
// enough that the window gets its turn between reads.
constexpr size_t kReadBlock = 1u << 20;
constexpr size_t kBufferBlock = 64u << 10;

// Each of the eight methods has a name; a value outside them reaches the throw.
const char* MethodName(TIdHTTPMethod method) {
  switch (method) {
    case hmHead:
      return "HEAD";
    case hmGet:
      return "GET";
    case hmPost:
      return "POST";
    case hmOptions:
      return "OPTIONS";
    case hmTrace:
      return "TRACE";
    case hmPut:
      return "PUT";
    case hmDelete:
      return "DELETE";
    case hmConnect:
      return "CONNECT";
  }
  throw EIdHTTPUndefinedSituation();
}

// A header line; line breaks and NUL bytes in a value (a cookie a server
// set, say) are left out, so a value can never start a line of its own.
std::string HeaderLine(std::string_view name, std::string_view value) {
  std::string line(name);
  line += ": ";
  for (const char c : value)
    if (c != '\r' && c != '\n' && c != '\0') line += c;
  line += "\r\n";
  return line;
}

// The whole trimmed text must be the number: " 42 " gives 42, while "42abc", "+5", "" and values
// beyond int64_t give false. A leading minus is accepted.
bool ParseDecimal(std::string_view text, int64_t& value) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return ec == std::errc() && end == trimmed.data() + trimmed.size();
}

// The size of a chunk: hexadecimal digits up to the first blank or ";"
// (chunk extensions are skipped).
bool ParseChunkSize(std::string_view line, uint64_t& size) {
  const size_t end = line.find_first_of(" \t;");
  const std::string_view digits = line.substr(0, end);
  // Fifteen hex digits reach at most 16^15 - 1, so the value fits in uint64_t. "1a;name=x" gives
  // 26, and an empty size or "0x1a" is refused.
  if (digits.empty() || digits.size() > 15) return false;
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
  return ec == std::errc() && p == digits.data() + digits.size();
}

// Whether an answer to the method carries a body at all.
bool HasBody(TIdHTTPMethod method, int code) {
  return method != hmHead && code != 204 && code != 304 && !(code >= 100 && code <= 199);
}

}  // namespace

bool IsHTTPRedirect(const TIdHTTPResponse& response) {
  const int code = response.ResponseCode;
  // Any answer with a Location header counts, so a 201 with Location is treated like a 302; a 304
  // without one is not.
  return (code >= 300 && code <= 399 && code != 304) || !response.Location.empty();
}

std::string EncodeFormValue(std::string_view value) {
  // Encodes bytes below 33, bytes from 128 up, and the listed characters. & and = pass unchanged,
  // so a value containing them is not escaped here.
  return PercentEncode(value, [](unsigned char c) {
    return c < 33 || c >= 128 ||
           std::string_view(" #%*<>[]").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

void EncodeFormFields(TStringList& fields) {
  for (size_t i = 0; i < fields.Count(); ++i) {
    const std::string& line = fields[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the part after the first = is encoded: "q=a b=c" keeps "q=" and encodes "a b=c". Lines
    // without = are left as they are.
    fields[i] = line.substr(0, eq + 1) + EncodeFormValue(std::string_view(line).substr(eq + 1));
  }
}

std::string FormBody(const TStringList& fields) {
  std::string body = Trim(fields.Text());
  // With two fields a=1 and b=2, the line break between them becomes &, giving a=1&b=2; a single
  // field is sent as its trimmed line.
  if (fields.Count() >= 2) body = ReplaceAll(body, "\r\n", "&");
  return body;
}

TIdHTTP::TIdHTTP(std::unique_ptr<TIdIOHandler> ioHandler) : io_(std::move(ioHandler)) {}

// Closes the transport without the status events Disconnect sends.
TIdHTTP::~TIdHTTP() { io_->Close(); }

void TIdHTTP::Disconnect() {
  if (io_->IsOpen()) {
    DoStatus(hsDisconnecting, "Disconnecting.");
    io_->Close();
    DoStatus(hsDisconnected, "Disconnected.");
  }
  // Reset even when nothing was open, so no buffered byte or remembered host carries over to the
  // next connection.
  buffer_.clear();
  bufferPos_ = 0;
  eof_ = false;
  connectedProtocol_.clear();
  connectedHost_.clear();
  connectedPort_.clear();
}

void TIdHTTP::DoStatus(TIdStatus status, const std::string& text) {
  if (OnStatus) OnStatus(*this, status, text);
}

void TIdHTTP::Get(const std::string& url, TMemoryStream& body) {
  DoRequest(hmGet, url, nullptr, &body);
}

void TIdHTTP::Head(const std::string& url) { DoRequest(hmHead, url, nullptr, nullptr); }

void TIdHTTP::Post(const std::string& url, TStringList& fields, TMemoryStream& body) {
  // Checked before Disconnect, so a Post from a callback during a running call cannot drop that
  // call's connection and buffer.
  if (busy_) throw EIdHTTPUndefinedSituation();
  // A form is never sent over a kept connection.
  Disconnect();
  // A form goes as HTTP/1.0 unless the original protocol is to be kept; the
  // client's version comes back however the call ends.
  const TIdHTTPProtocolVersion original = ProtocolVersion;
  struct TRestore {
    TIdHTTP& http;
    TIdHTTPProtocolVersion version;
    ~TRestore() { http.ProtocolVersion = version; }
  } restore{*this, original};
  if (!(HTTPOptions & hoKeepOrigProtocol)) ProtocolVersion = pv1_0;
  // The content type set here stays in Request after the call.
  if (Request.ContentType.empty() || SameText(Request.ContentType, "text/html"))
    Request.ContentType = "application/x-www-form-urlencoded";
  if (HTTPOptions & hoForceEncodeParams) EncodeFormFields(fields);
  const std::string source = FormBody(fields);
  DoRequest(hmPost, url, &source, &body);
}

void TIdHTTP::PrepareRequest(const std::string& text) {
  const TIdURI given = TIdURI::Parse(text);
  Request.Username = given.Username;
  Request.Password = given.Password;
  url_.Username = given.Username;
  url_.Password = given.Password;
  // Document, parameters and credentials come only from the given URL, while the path goes through
  // ProcessPath with the current path. The host is kept when none is given.
  url_.Path = ProcessPath(url_.Path, given.Path);
  url_.Document = given.Document;
  url_.Params = given.Params;
  if (!given.Host.empty()) url_.Host = given.Host;
  // A URL without protocol (a path, a relative location) stays with the
  // current URL's protocol, as it stays with its host and port.
  if (!given.Protocol.empty())
    url_.Protocol = given.Protocol;
  else if (url_.Protocol.empty())
    url_.Protocol = "http";
  // Default ports apply only when the protocol is written in the URL. A URL without protocol and
  // port keeps the current port, and with no earlier port it fails.
  if (!given.Port.empty()) {
    url_.Port = given.Port;
  } else if (SameText(given.Protocol, "http")) {
    url_.Port = "80";
  } else if (SameText(given.Protocol, "https")) {
    url_.Port = "443";
  } else if (url_.Port.empty()) {
    throw EIdUnknownProtocol(given.Protocol.empty()
                                 ? "The URL \"" + text +
                                       "\" names no protocol, and there is no earlier address to "
                                       "ask: write it with \"http://\"."
                                 : "Unknown protocol \"" + given.Protocol +
                                       "\": only http URLs can be asked.");
  }
  if (!io_->SupportsProtocol(url_.Protocol)) throw EIdIOHandlerPropInvalid();
  int64_t port = 0;
  if (!ParseDecimal(url_.Port, port) || port < 1 || port > 65535) {
    const std::string bad = url_.Port;
    // Cleared so a later URL without port cannot pick up the refused one.
    url_.Port.clear();
    throw EIdException("Invalid port \"" + bad + "\" in the URL \"" + text + "\".");
  }
  Port = static_cast<int>(port);
  Request.Host = url_.HostHeaderText() + (url_.Port == "80" ? "" : ":" + url_.Port);
}

// Only a reused connection is retried, and only once. There, a graceful close or a connection
// reset means the server dropped the idle connection. The same on a new connection, or any failure
// of the retry, reaches the caller.
void TIdHTTP::Exchange(TIdHTTPMethod method, const std::string* source) {
  exchangeStart_ = std::chrono::steady_clock::now();
  const bool reused = ConnectToHost();
  reused_ = reused;
  try {
    SendRequest(method, source);
    ReadResponseHead();
  } catch (const EIdConnClosedGracefully&) {
    if (!reused) throw;
    Retry(method, source);
  } catch (const EIdSocketError& e) {
    if (!reused || e.LastError() != kSocketErrorConnectionReset) throw;
    Retry(method, source);
  }
}

void TIdHTTP::Retry(TIdHTTPMethod method, const std::string* source) {
  // A kept connection that the server closed just as the request went out:
  // the request is sent once more, over a new connection.
  Disconnect();
  ConnectToHost();
  // Marks the exchange as new so ExchangeDone reports this connection's connect times.
  reused_ = false;
  SendRequest(method, source);
  ReadResponseHead();
}

bool TIdHTTP::ConnectToHost() {
  // A connection to another host or port, or one the server has dropped
  // while it stood idle, is not used again.
  if (io_->IsOpen() &&
      (!SameText(connectedProtocol_, url_.Protocol) || !SameText(connectedHost_, url_.Host) ||
       connectedPort_ != url_.Port || bufferPos_ < buffer_.size() || io_->PeerGone()))
    Disconnect();
  // True only for a connection that passed the checks above; unread bytes left in buffer_ also
  // block reuse, since they would be taken as the next answer. The Disconnect below clears the
  // buffer state before opening.
  if (io_->IsOpen()) return true;
  Disconnect();
  DoStatus(hsResolving, "Resolving hostname " + url_.HostText() + ".");
  DoStatus(hsConnecting, "Connecting to " + url_.HostText() + ":" + url_.Port + ".");
  // A ConnectTimeout of 0 or below waits 120000 ms.
  io_->Open(url_.Protocol, url_.Host, Port,
            ConnectTimeout > 0 ? ConnectTimeout : kDefaultConnectTimeout);
  connectedProtocol_ = url_.Protocol;
  connectedHost_ = url_.Host;
  connectedPort_ = url_.Port;
  DoStatus(hsConnected, "Connected.");
  return false;
}

void TIdHTTP::SendRequest(TIdHTTPMethod method, const std::string* source) {
  // Set on Request, so later HTTP/1.0 requests keep sending it.
  if (ProtocolVersion == pv1_0 && Request.Connection.empty()) Request.Connection = "keep-alive";
  std::string head = MethodName(method);
  head += ' ';
  head += EncodeRequestTarget(url_.Target());
  head += ProtocolVersion == pv1_0 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n";
  auto add = [&head](std::string_view name, std::string_view value) {
    if (!value.empty()) head += HeaderLine(name, value);
  };
  add("Connection", Request.Connection);
  add("Content-Type", Request.ContentType);
  // Empty values leave their header out, but a POST always states its length, 0 without a source.
  if (method == hmPost) add("Content-Length", std::to_string(source ? source->size() : 0));
  add("Host", Request.Host);
  add("Accept", Request.Accept);
  add("User-Agent", Request.UserAgent);
  // Cookies marked Secure go only over TLS.
  if (AllowCookies && CookieManager)
    add("Cookie", CookieManager->GenerateCookieList(url_.Host, url_.Path + url_.Document,
                                                    io_->Info().Tls && io_->IsOpen()));
  head += "\r\n";
  if (source) head += *source;
  io_->Write(head);
  requestSent_ = std::chrono::steady_clock::now();
  // Marks for ExchangeDone; TransportRead records the time of the first byte that arrives after
  // this.
  awaitingFirstByte_ = true;
}

bool TIdHTTP::FillBuffer(int timeoutMs) {
  if (eof_) return false;
  // Consumed bytes are dropped first, so buffer_ holds only unread bytes plus at most one new
  // block.
  if (bufferPos_ > 0) {
    buffer_.erase(0, bufferPos_);
    bufferPos_ = 0;
  }
  const size_t old = buffer_.size();
  buffer_.resize(old + kBufferBlock);
  size_t n = 0;
  try {
    n = TransportRead(buffer_.data() + old, kBufferBlock, timeoutMs);
  } catch (...) {
    // Shrinks back on failure so the unfilled block is never taken as received bytes.
    buffer_.resize(old);
    throw;
  }
  buffer_.resize(old + n);
  // eof_ sticks: every later call returns false without reading, until Disconnect clears it.
  if (n == 0) eof_ = true;
  ticker_.Tick();
  return n > 0;
}

bool TIdHTTP::ReadLn(std::string& line, int timeoutMs) {
  // MaxLineLength is taken as at least 1. With max 10, up to 11 bytes may wait for their LF (10
  // characters and a CR). 12 bytes without LF, or a line found longer than 10, throw.
  const size_t max = static_cast<size_t>(std::max(MaxLineLength, 1));
  // How much of the buffered bytes after bufferPos_ holds no LF.
  size_t scanned = 0;
  for (;;) {
    // Searching from bufferPos_ + scanned skips bytes already known to hold no LF.
    const size_t lf = buffer_.find('\n', bufferPos_ + scanned);
    if (lf != std::string::npos) {
      size_t end = lf;
      // end > bufferPos_ keeps a lone LF an empty line without looking before the line's start.
      if (end > bufferPos_ && buffer_[end - 1] == '\r') --end;
      if (end - bufferPos_ > max) throw EIdMaxLineLengthExceeded();
      line.assign(buffer_, bufferPos_, end - bufferPos_);
      bufferPos_ = lf + 1;
      return true;
    }
    scanned = buffer_.size() - bufferPos_;
    // Room for the line, its CR and its LF, and no more.
    if (scanned > max + 1) throw EIdMaxLineLengthExceeded();
    if (!FillBuffer(timeoutMs)) {
      // The connection closed: what came of the line counts.
      if (bufferPos_ == buffer_.size()) return false;
      line.assign(buffer_, bufferPos_, std::string::npos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bufferPos_ = buffer_.size();
      return true;
    }
  }
}

size_t TIdHTTP::ReadRaw(char* dest, size_t size, int timeoutMs) {
  // Buffered bytes are returned alone, never joined with a transport read in the same call, so a
  // call may return fewer bytes than asked.
  if (bufferPos_ < buffer_.size()) {
    const size_t n = std::min(size, buffer_.size() - bufferPos_);
    if (dest) std::memcpy(dest, buffer_.data() + bufferPos_, n);
    bufferPos_ += n;
    return n;
  }
  if (eof_) return 0;
  // Large reads go straight into the caller's memory.
  // A body that is dropped is read into one block that every read reuses.
  if (!dest) {
    if (discard_.size() < kBufferBlock) discard_.resize(kBufferBlock);
    dest = discard_.data();
    // A null dest discards, at most one block per call.
    size = std::min(size, kBufferBlock);
  }
  const size_t n = TransportRead(dest, size, timeoutMs);
  if (n == 0) eof_ = true;
  ticker_.Tick();
  return n;
}

size_t TIdHTTP::TransportRead(char* dest, size_t size, int timeoutMs) {
  using clock = std::chrono::steady_clock;
  const auto never = clock::time_point::max();
  const auto readDeadline =
      timeoutMs < 0 ? never : clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto now = clock::now();
    if (now >= callDeadline_) throw EIdExchangeTimeout(TotalTimeout);
    // The read waits until the first of its own time-out, the call's end
    // and the end of the body's rate window.
    auto until = std::min(readDeadline, callDeadline_);
    if (bodyRate_) until = std::min(until, rateWindowEnd_);
    // Rounded up and never below 1 ms, so 0.3 ms left waits 1 ms rather than 0. -1 is passed only
    // when no deadline applies at all.
    const int wait =
        until == never
            ? -1
            : static_cast<int>(std::max<long long>(
                  1, std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
    size_t n = 0;
    try {
      n = io_->Read(dest, size, wait);
    } catch (const EIdReadTimeout&) {
      // Only the read's own deadline ends here. Otherwise the loop returns to the checks above,
      // and CountBodyBytes(0) lets an ended rate window be judged though nothing came.
      if (clock::now() >= readDeadline) throw;
      // The call's end or the rate window's: both are looked at above.
      CountBodyBytes(0);
      continue;
    }
    // While a body is read, every transport read counts, including chunk-size lines that pass
    // through FillBuffer.
    CountBodyBytes(n);
    if (awaitingFirstByte_ && n > 0) {
      firstByte_ = clock::now();
      awaitingFirstByte_ = false;
    }
    return n;
  }
}

void TIdHTTP::ExchangeDone() {
  if (!OnExchange) return;
  using std::chrono::duration;
  const auto ms = [this](std::chrono::steady_clock::time_point t) {
    // Times are milliseconds from exchangeStart_, never below 0.
    return std::max(0.0, duration<double, std::milli>(t - exchangeStart_).count());
  };
  TIdHTTPExchange e;
  e.StatusLine = Response.ResponseText;
  e.Reused = reused_;
  const TIdConnectionInfo& info = io_->Info();
  e.Tls = info.Tls;
  e.Session = info.Session;
  // A reused connection's lookup and connect times belong to an earlier exchange, so they are left
  // out.
  if (!reused_) {
    e.Times.NameLookup = ms(info.Resolved);
    e.Times.Connect = ms(info.Connected);
    e.Times.TlsHandshake = ms(info.Secured);
  }
  e.Times.RequestSent = ms(requestSent_);
  // 0 when no byte of the answer arrived.
  e.Times.FirstByte = awaitingFirstByte_ ? 0 : ms(firstByte_);
  e.Times.Total = ms(std::chrono::steady_clock::now());
  OnExchange(*this, e);
}

// Judged only when a read returns or times out after the window's end, and TransportRead caps its
// wait at that end. With MinBodyBytes 1000 and MinBodyWindow 5000, 800 bytes in a window throws
// EIdSlowAnswer, while 1000 starts a new window.
void TIdHTTP::CountBodyBytes(size_t n) {
  if (!bodyRate_) return;
  rateWindowBytes_ += n;
  const auto now = std::chrono::steady_clock::now();
  if (now < rateWindowEnd_) return;
  if (rateWindowBytes_ < MinBodyBytes) throw EIdSlowAnswer(MinBodyBytes, MinBodyWindow);
  rateWindowEnd_ = now + std::chrono::milliseconds(MinBodyWindow);
  rateWindowBytes_ = 0;
}

size_t TIdHTTP::ReadExact(TMemoryStream* dest, size_t n, int timeoutMs) {
  // Reads at most kReadBlock per call, and a null dest discards the bytes. A close before n bytes
  // returns the count received.
  if (dest) dest->Reserve(n);
  size_t done = 0;
  while (done < n) {
    const size_t want = std::min(n - done, kReadBlock);
    const size_t got = ReadRaw(dest ? dest->FreeSpace(want) : nullptr, want, timeoutMs);
    if (got == 0) break;  // closed before the end: what came counts
    if (dest) dest->Commit(got);
    done += got;
  }
  return done;
}

void TIdHTTP::ReadChunked(TMemoryStream* dest, size_t limit, int timeoutMs) {
  DoStatus(hsStatusText, "Chunk Started");
  size_t total = 0;
  std::string line;
  for (;;) {
    if (!ReadLn(line, timeoutMs)) return;
    uint64_t size = 0;
    if (!ParseChunkSize(line, size))
      throw EIdHTTPBadAnswer("Invalid chunk size \"" + line.substr(0, 64) +
                             "\": the server's chunked answer cannot be read.");
    if (size == 0) break;
    // total never exceeds limit, so limit - total cannot wrap: with limit 100 and 90 read, a chunk
    // of 20 throws.
    if (size > limit - total) throw EIdAnswerTooLong(limit);
    const size_t got = ReadExact(dest, static_cast<size_t>(size), timeoutMs);
    total += got;
    // A chunk cut short by a close ends the body with what came.
    if (got < size) return;
    // Reads the line break after the chunk's data; its content is not checked.
    if (!ReadLn(line, timeoutMs)) return;
  }
  // Trailer lines up to the empty line that ends the answer.
  for (size_t i = 0; i <= MaxHeaderLines; ++i)
    if (!ReadLn(line, timeoutMs) || line.empty()) return;
  // The loop accepts up to MaxHeaderLines trailer lines and then the empty line; one more
  // non-empty line reaches this throw.
  throw EIdHTTPBadAnswer("Too many header lines: the server sent more than " +
                         std::to_string(MaxHeaderLines) + ".");
}

void TIdHTTP::ReadBody(TMemoryStream* dest, size_t limit, int timeoutMs) {
  const TIdHeaderList& headers = Response.RawHeaders;
  // A body that trickles ends at its rate's bound, not at the read time-out.
  struct TRate {
    TIdHTTP& http;
    explicit TRate(TIdHTTP& h) : http(h) {
      // A MinBodyBytes of 0 turns the bound off. The destructor turns it off again however the
      // read ends, so head lines are never rate-checked.
      http.bodyRate_ = http.MinBodyBytes > 0;
      http.rateWindowEnd_ =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(http.MinBodyWindow);
      http.rateWindowBytes_ = 0;
    }
    ~TRate() { http.bodyRate_ = false; }
  } rate(*this);
  // A positive Content-Length wins over chunked, and a length above limit is refused before
  // anything is read.
  if (Response.ContentLength > 0) {
    if (static_cast<uint64_t>(Response.ContentLength) > limit) throw EIdAnswerTooLong(limit);
    ReadExact(dest, static_cast<size_t>(Response.ContentLength), timeoutMs);
  } else if (LowerCaseAZ(headers.Values("Transfer-Encoding")).find("chunked") !=
             std::string::npos) {
    ReadChunked(dest, limit, timeoutMs);
  } else if (headers.Extract("Content-Length").empty()) {
    // Until the server closes the connection.
    size_t total = 0;
    // Read until close runs only when Extract returns an empty string for Content-Length. The
    // bytes that pass limit are never committed, since the throw comes first.
    for (;;) {
      const size_t got =
          ReadRaw(dest ? dest->FreeSpace(kBufferBlock) : nullptr, kBufferBlock, timeoutMs);
      if (got == 0) break;
      total += got;
      if (total > limit) throw EIdAnswerTooLong(limit);
      if (dest) dest->Commit(got);
    }
  }
}

bool TIdHTTP::ComputeKeepAlive() const {
  // Decided by the client's ProtocolVersion, not the answer's. Under 1.0 only an explicit
  // keep-alive keeps the connection; under 1.1 anything but close does.
  if (!io_->IsOpen() || eof_) return false;
  const std::string connection = Trim(Response.RawHeaders.Values("Connection"));
  const std::string proxy = Trim(Response.RawHeaders.Values("Proxy-Connection"));
  if (ProtocolVersion == pv1_0)
    return SameText(connection, "keep-alive") || SameText(proxy, "keep-alive");
  return !SameText(connection, "close") && !SameText(proxy, "close");
}

void TIdHTTP::FinishResponse() {
  Response.KeepAlive = ComputeKeepAlive();
  if (!Response.KeepAlive) Disconnect();
}

void TIdHTTP::ProcessCookies() {
  if (!AllowCookies || !CookieManager) return;
  for (const std::string& line : Response.RawHeaders.Lines()) {
    // Lines starting with a blank continue the previous header and are skipped.
    if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;
    const std::string name = TIdHeaderList::HeaderName(line);
    if (SameText(name, "Set-cookie"))
      CookieManager->AddCookie(TIdHeaderList::HeaderValue(line), url_.Host);
    else if (SameText(name, "Set-cookie2"))
      CookieManager->AddCookie2(TIdHeaderList::HeaderValue(line), url_.Host);
  }
}

void TIdHTTP::ReadResponseHeadOnce() {
  const int timeout = EffectiveReadTimeout();
  std::string status;
  // A close before the status line raises EIdConnClosedGracefully, which Exchange retries on a
  // reused connection.
  if (!ReadLn(status, timeout)) throw EIdConnClosedGracefully();
  Response.ResponseText = status;
  Response.ResponseCode = -1;
  {
    // The code is the word after the first blanks: "HTTP/1.1 404 Not Found" gives 404, and a word
    // that is not a number leaves -1.
    const size_t blank = status.find(' ');
    if (blank != std::string::npos) {
      const size_t start = status.find_first_not_of(' ', blank);
      const size_t end = status.find(' ', start);
      int64_t code = 0;
      if (start != std::string::npos &&
          ParseDecimal(std::string_view(status).substr(start, end - start), code) &&
          code >= INT32_MIN && code <= INT32_MAX)
        Response.ResponseCode = static_cast<int32_t>(code);
    }
  }
  if (status.size() >= 8) {
    // Characters 5 to 7 of "HTTP/1.1" are "1.1"; any other version leaves ResponseVersion as it
    // was.
    const std::string_view version = std::string_view(status).substr(5, 3);
    if (version == "1.0")
      Response.ResponseVersion = pv1_0;
    else if (version == "1.1")
      Response.ResponseVersion = pv1_1;
  }
  Response.RawHeaders.Clear();
  std::string line;
  for (;;) {
    // A connection closed while headers come: the headers so far count.
    if (!ReadLn(line, timeout) || line.empty()) break;
    // Up to MaxHeaderLines lines are kept; one more throws.
    if (Response.RawHeaders.Count() >= MaxHeaderLines)
      throw EIdHTTPBadAnswer("Too many header lines: the server sent more than " +
                             std::to_string(MaxHeaderLines) + ".");
    Response.RawHeaders.Add(line);
  }
  Response.Location = Response.RawHeaders.Values("Location");
  Response.ContentLength = -1;
  // -1 unless Content-Length is a non-negative number; 0 is kept as 0.
  if (int64_t length = 0;
      ParseDecimal(Response.RawHeaders.Values("Content-Length"), length) && length >= 0)
    Response.ContentLength = length;
}

void TIdHTTP::ReadResponseHead() {
  // Other 1xx codes end the loop as final answers. With kMaxInterimAnswers at N, N+1 "100" heads
  // are read and the next pass throws.
  for (size_t interim = 0;; ++interim) {
    if (interim > kMaxInterimAnswers)
      throw EIdHTTPBadAnswer("Too many interim answers: the server sent more than " +
                             std::to_string(kMaxInterimAnswers) + " \"100 Continue\" heads.");
    ReadResponseHeadOnce();
    // Cookies are stored for each head read, so cookies set by a 100 or a redirect answer are kept
    // before the next request.
    ProcessCookies();
    if (Response.ResponseCode != 100) return;
  }
}

void TIdHTTP::RaiseProtocolError(TIdHTTPMethod method) {
  std::string message;
  // Reads at most kMaxErrorMessageSize of the body into the message, with a short time-out. Other
  // read failures leave through DoRequest, which disconnects.
  if (HasBody(method, Response.ResponseCode)) {
    TMemoryStream errorBody;
    try {
      ReadBody(&errorBody, kMaxErrorMessageSize, kErrorBodyTimeout);
      ExchangeDone();
      FinishResponse();
    } catch (const EIdAnswerTooLong&) {
      // The message keeps what fits; the rest is not read.
      ExchangeDone();
      // The unread rest would be taken as the next answer, so the connection is closed.
      Disconnect();
    }
    message = errorBody.ToString();
  } else {
    ExchangeDone();
    FinishResponse();
  }
  throw EIdHTTPProtocolException(Response.ResponseCode, Response.ResponseText, std::move(message));
}

void TIdHTTP::DropRedirectBody(TIdHTTPMethod method) {
  if (!HasBody(method, Response.ResponseCode)) return;
  try {
    // Read through up to MaxBodySize so a kept connection is left at the start of the next answer.
    ReadBody(nullptr, MaxBodySize, kRedirectBodyTimeout);
  } catch (const EIdException&) {
    // What a redirect says in its body does not matter; the connection is
    // not used again.
    Disconnect();
  }
}

void TIdHTTP::DoRequest(TIdHTTPMethod method, std::string url, const std::string* source,
                        TMemoryStream* body) {
  // busy_ refuses a second call while one runs, for example from OnStatus or OnRedirect; TIdle
  // clears it however the call ends.
  if (busy_) throw EIdHTTPUndefinedSituation();
  busy_ = true;
  // One ticker for the whole call: every read from the transport counts
  // towards the window's next turn, however small the pieces come.
  ticker_ = TAntiFreezeTicker();
  // TotalTimeout bounds the whole call, redirects included; 0 or below means no bound.
  callDeadline_ = TotalTimeout > 0 ? std::chrono::steady_clock::now() +
                                         std::chrono::milliseconds(TotalTimeout)
                                   : std::chrono::steady_clock::time_point::max();
  struct TIdle {
    bool& busy;
    ~TIdle() { busy = false; }
  } idle{busy_};
  // The answer is appended after what body already held; a followed redirect cuts it back to this
  // size.
  const size_t bodyStart = body ? body->Size() : 0;
  int redirects = 0;
  try {
    for (;;) {
      PrepareRequest(url);
      // Expired cookies are dropped before each request, redirects included, so SendRequest never
      // sends them.
      if (AllowCookies && CookieManager) CookieManager->RemoveExpired();
      Exchange(method, source);

      if (IsHTTPRedirect(Response)) {
        ++redirects;
        std::string dest = Response.Location;
        TIdHTTPMethod nextMethod = method;
        bool handled = HandleRedirects;
        // follow is fixed before OnRedirect, which may change only the destination, the next
        // method and handled. With RedirectMaximum 3, two redirects are followed and the third is
        // returned as the answer.
        const bool follow = HandleRedirects && redirects < RedirectMaximum;
        int number = redirects;
        if (OnRedirect) OnRedirect(*this, dest, number, handled, nextMethod);
        // Not handled: the redirect becomes an EIdHTTPProtocolException carrying its body.
        if (!handled) RaiseProtocolError(method);
        DropRedirectBody(method);
        ExchangeDone();
        // Handled but not followed: the call ends with the redirect's answer and the destination
        // in Location.
        if (!follow) {
          Response.Location = dest;
          FinishResponse();
          return;
        }
        FinishResponse();
        if (body) body->Truncate(bodyStart);
        url = dest;
        // The form is sent again only when the next method is POST.
        if (nextMethod != hmPost) source = nullptr;
        method = nextMethod;
        continue;
      }
      if (Response.ResponseCode >= 200 && Response.ResponseCode <= 299) {
        if (HasBody(method, Response.ResponseCode))
          ReadBody(body, MaxBodySize, EffectiveReadTimeout());
        ExchangeDone();
        FinishResponse();
        return;
      }
      RaiseProtocolError(method);
    }
  } catch (const EIdHTTPProtocolException&) {
    throw;
  } catch (...) {
    // Whatever broke the exchange, the connection is in no known state.
    Disconnect();
    throw;
  }
}
