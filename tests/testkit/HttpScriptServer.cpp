/*
 * Reads HTTP requests from a socket and runs a scripted server on top of TLoopbackServer. The
 * loopback server reads the request line, and ReadHttpRequest reads the rest of the head and the
 * body. Each request is stored under a mutex together with its index before the script's answer is
 * sent. With keep-alive, further requests on the same connection are read and answered in turn
 * until a read fails.
 */
#include "HttpScriptServer.h"

#include <strings.h>
#include <sys/socket.h>

#include <cstdlib>

namespace {

// Reads one line ending in CR LF, one byte at a time, waiting up to 5 seconds for each byte. It
// fails on close, on time-out, or when 1 MiB arrives without a line end.
bool ReadLineFrom(int fd, std::string& line) {
  line.clear();
  char c;
  while (line.size() < (1u << 20)) {
    if (!WaitReadableFor(fd, 5000) || ::recv(fd, &c, 1, 0) != 1) return false;
    line += c;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
      line.resize(line.size() - 2);
      return true;
    }
  }
  return false;
}

// The value of the first header line of that name in a request head.
bool FindHeader(const std::string& head, const std::string& name, std::string& value) {
  // Searching starts after the request line, so the request line is never taken for a header. The
  // pos + 2 check stops the loop at the final CR LF.
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const size_t end = head.find("\r\n", pos + 2);
    const std::string line = head.substr(pos + 2, end - pos - 2);
    const size_t colon = line.find(':');
    // The colon must sit exactly at name's length, so "Content" does not match a "Content-Length"
    // line.
    if (colon == name.size() && ::strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
      const size_t start = line.find_first_not_of(' ', colon + 1);
      value = start == std::string::npos ? "" : line.substr(start);
      return true;
    }
    pos = end;
  }
  return false;
}

}  // namespace

std::string THttpRequest::RequestLine() const { return head.substr(0, head.find("\r\n")); }

bool THttpRequest::HasHeader(const std::string& name) const {
  std::string value;
  return FindHeader(head, name, value);
}

std::string THttpRequest::Header(const std::string& name) const {
  std::string value;
  FindHeader(head, name, value);
  return value;
}

bool ReadHttpRequest(int fd, THttpRequest& request, const std::string* firstLine) {
  request = {};
  std::string line;
  if (firstLine) {
    if (firstLine->empty()) return false;
    line = *firstLine;
  } else if (!ReadLineFrom(fd, line)) {
    return false;
  }
  request.head = line + "\r\n";
  while (ReadLineFrom(fd, line) && !line.empty()) request.head += line + "\r\n";
  // A missing or non-numeric Content-Length gives 0 and an empty body. A body cut short by close
  // or time-out keeps only what arrived.
  const size_t length = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
  request.body.resize(length);
  size_t got = 0;
  while (got < length && WaitReadableFor(fd, 5000)) {
    const ssize_t n = ::recv(fd, request.body.data() + got, length - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  request.body.resize(got);
  return true;
}

THttpScriptServer::THttpScriptServer(TScript script, bool keepAlive, const std::string& address)
    : script_(std::move(script)), keepAlive_(keepAlive) {
  server_ = std::make_unique<TLoopbackServer>(
      [this](int fd, const std::string& first, int) {
        ++connections_;
        THttpRequest request;
        // first is the request line TLoopbackServer already read. When it is empty the read fails,
        // and the connection is counted but no request is recorded.
        bool more = ReadHttpRequest(fd, request, &first);
        while (more) {
          int index;
          {
            // The index is taken under the same lock as the append, so it equals the request's
            // position in Requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            index = static_cast<int>(requests_.size()) - 1;
          }
          SendAll(fd, script_(request, index));
          // Later requests pass no first line, so ReadHttpRequest reads their request line itself.
          more = keepAlive_ && ReadHttpRequest(fd, request);
        }
      },
      address);
}

std::string THttpScriptServer::Url(const std::string& path) const {
  const std::string& a = server_->Address();
  return "http://" + (a.find(':') == std::string::npos ? a : "[" + a + "]") + ":" +
         std::to_string(Port()) + path;
}

std::vector<THttpRequest> THttpScriptServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string HttpAnswer(const std::string& status, const std::vector<std::string>& headers,
                       const std::string& body) {
  std::string answer = status + "\r\n";
  bool framed = false;
  for (const std::string& h : headers) {
    answer += h + "\r\n";
    // These are prefix matches ignoring case, so "Content-Length: 5" counts as framing and no
    // second length is added.
    if (::strncasecmp(h.c_str(), "Transfer-Encoding", 17) == 0 ||
        ::strncasecmp(h.c_str(), "Content-Length", 14) == 0)
      framed = true;
  }
  if (!framed) answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return answer + "\r\n" + body;
}
