/*
 * Splits URLs into their parts and builds request texts from them. Parse turns backslashes into
 * slashes and drops the fragment first; a bracketed IPv6 host is checked and stored bare, with its
 * zone after a plain "%". HostText and HostHeaderText add the brackets back, ProcessPath joins and
 * folds paths, and EncodeRequestTarget escapes what a request line cannot carry.
 */
#include "IdURI.h"

#include <vector>

#include "NetErrors.h"
#include "NetSocket.h"
#include "utStrings.h"

namespace {

// The address between the brackets of a URL, as people read it (RFC 5952)
// with its zone after "%" ("%25" in the URL, RFC 6874); anything that is
// no IPv6 address raises an EIdException.
std::string BracketedIPv6Host(std::string_view url, std::string_view inside) {
  std::string address(inside), zone;
  const size_t percent = address.find('%');
  if (percent != std::string::npos) {
    zone = address.substr(percent + 1);
    // Both "%25eth0", the URL form, and a bare "%eth0" leave the zone "eth0".
    if (zone.compare(0, 2, "25") == 0) zone.erase(0, 2);
    address.resize(percent);
  }
  const std::string canonical = CanonicalIPv6Text(address);
  // A zone is an interface's name or number.
  const bool zoneOk = percent == std::string::npos ||
                      (!zone.empty() && zone.size() < 16 &&
                       zone.find_first_not_of(
                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
                           std::string::npos);
  if (canonical.empty() || !zoneOk)
    throw EIdException("The URL \"" + std::string(url) + "\" has \"[" + std::string(inside) +
                       "]\", which is no IPv6 address.");
  // The stored host keeps a bare "%" before its zone; HostText writes it back as "%25".
  return zone.empty() ? canonical : canonical + "%" + zone;
}

}  // namespace

TIdURI TIdURI::Parse(std::string_view input) {
  std::string url(input);
  for (char& c : url)
    if (c == '\\') c = '/';
  if (const size_t hash = url.find('#'); hash != std::string::npos) url.resize(hash);

  TIdURI uri;
  std::string_view rest(url);
  if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    uri.Protocol = std::string(rest.substr(0, scheme));
    rest.remove_prefix(scheme + 3);
    // The authority ends at the first "/" or "?".
    size_t end = rest.find_first_of("/?");
    if (end == std::string_view::npos) end = rest.size();
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    // The last "@" ends the credentials, and the first ":" in them splits user from password:
    // "u:p@x@h" gives user "u", password "p@x" and host "h".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      const std::string_view credentials = authority.substr(0, at);
      const size_t colon = credentials.find(':');
      uri.Username = std::string(credentials.substr(0, colon));
      if (colon != std::string_view::npos)
        uri.Password = std::string(credentials.substr(colon + 1));
      authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
      // An IPv6 address in brackets; its colons are not the port's.
      const size_t close = authority.find(']');
      if (close == std::string_view::npos)
        throw EIdException("The URL \"" + std::string(input) +
                           "\" has an IPv6 address without its closing \"]\".");
      uri.Host = BracketedIPv6Host(input, authority.substr(1, close - 1));
      authority.remove_prefix(close + 1);
      // After the "]" only ":port" may follow; a lone ":" leaves Port empty.
      if (!authority.empty() && authority.front() == ':')
        uri.Port = std::string(authority.substr(1));
      else if (!authority.empty())
        throw EIdException("The URL \"" + std::string(input) + "\" has \"" +
                           std::string(authority) + "\" after its IPv6 address.");
    } else {
      // The last ":" splits off the port: "h:8080" gives Host "h" and Port "8080".
      if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        uri.Port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
      }
      uri.Host = std::string(authority);
    }
    // A host without a path asks for the root.
    if (rest.empty() || rest.front() == '?') uri.Path.push_back('/');
  }
  const size_t query = rest.find('?');
  const std::string_view beforeQuery = rest.substr(0, query);
  if (query != std::string_view::npos) uri.Params = std::string(rest.substr(query));
  const size_t slash = beforeQuery.rfind('/');
  if (slash == std::string_view::npos) {
    uri.Document = std::string(beforeQuery);
  } else {
    uri.Path += std::string(beforeQuery.substr(0, slash + 1));
    uri.Document = std::string(beforeQuery.substr(slash + 1));
  }
  return uri;
}

std::string TIdURI::HostText() const {
  // A colon marks an IPv6 host, which Parse stores without brackets.
  if (Host.find(':') == std::string::npos) return Host;
  const size_t percent = Host.find('%');
  if (percent == std::string::npos) return "[" + Host + "]";
  return "[" + Host.substr(0, percent) + "%25" + Host.substr(percent + 1) + "]";
}

std::string TIdURI::HostHeaderText() const {
  if (Host.find(':') == std::string::npos) return Host;
  // The Host header carries no zone: "fe80::1%eth0" becomes "[fe80::1]".
  return "[" + Host.substr(0, Host.find('%')) + "]";
}

std::string ProcessPath(std::string_view basePath, std::string_view path) {
  std::string joined;
  // An absolute path replaces the base; otherwise the base gets a "/" if it lacks one, and the
  // path follows.
  if (!path.empty() && path.front() == '/') {
    joined = std::string(path);
  } else {
    joined = std::string(basePath);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += path;
  }
  // Take the "." and ".." steps; the path keeps its trailing "/".
  std::vector<std::string_view> steps;
  std::string_view rest(joined);
  rest.remove_prefix(1);  // the leading "/"
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    // Traced: base "/a/b/" and "../c/./d" join to "/a/b/../c/./d", whose steps a, b, .., c, ., d
    // fold to a, c, d; a ".." at the root is dropped.
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (step != "." && !(step.empty() && slash != std::string_view::npos)) {
      steps.push_back(step);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Each step gets a trailing "/", so "/.." alone yields "/".
  std::string result = "/";
  for (const std::string_view step : steps) {
    result += step;
    result += '/';
  }
  return result;
}

std::string PercentEncode(std::string_view text, bool (*mustEncode)(unsigned char c)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The high nibble comes first, then the low one: a space (0x20) becomes "%20".
    if (mustEncode(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string EncodeRequestTarget(std::string_view target) {
  // Control bytes, space, bytes from 127 up and the listed punctuation are escaped; "%" stays, so
  // escapes already present are not doubled.
  return PercentEncode(target, [](unsigned char c) {
    return c <= 32 || c >= 127 ||
           std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
  });
}
