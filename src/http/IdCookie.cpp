/*
 * Parses a Set-Cookie header value into a cookie object and decides whether a host may keep it.
 * Parse splits the value at semicolons, takes the first part as name and value, and turns the rest
 * into an attribute list of upper-cased names, as "NAME=value" or a bare "NAME". It then calls
 * LoadProperties, where each derived cookie class first runs its base's version and then reads its
 * own attributes. Domain falls back to the requesting host only after that. IsValidCookieForHost
 * checks the resulting Domain against the host and uses libpsl to refuse public suffixes.
 */
#include "IdCookie.h"

#include <libpsl.h>

#include <charconv>

#include "IdHTTPDates.h"
#include "utStrings.h"

namespace {

// The latest moment a MAX-AGE may name: the end of year 9999.
constexpr int64_t kLatestMoment = 253402300799;

// Only one enclosing pair is removed; a lone '"' stays as it is.
std::string Unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
    return std::string(s.substr(1, s.size() - 2));
  return std::string(s);
}

// The whole text must be consumed, so "60s", " 60" and "" fail; a leading '-' parses, and
// out-of-range text fails.
bool ParseInt64(std::string_view s, int64_t& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

bool EndsWithText(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

// The attribute is found whether it was given as "NAME=value" or as a bare "NAME".
bool HasAttribute(const TStringList& attributes, std::string_view name) {
  return attributes.IndexOfName(name) >= 0 || attributes.IndexOf(name) >= 0;
}

std::string_view TrimLeadingDots(std::string_view name) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name;
}

}  // namespace

void TIdNetscapeCookie::Parse(std::string_view headerValue, std::string_view host,
                              std::time_t now) {
  CookieText = std::string(headerValue);
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t semi = headerValue.find(';', start);
    // For "a=b; Path=/;" the trimmed parts are "a=b", "Path=/" and "", and the trailing empty part
    // is dropped below; empty parts in the middle stay.
    parts.push_back(
        Trim(headerValue.substr(start, semi == std::string_view::npos ? semi : semi - start)));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  if (!parts.empty()) {
    CookieName = TStringList::NameOf(parts[0]);
    Value = TStringList::ValueOf(parts[0]);
  }
  TStringList attributes;
  for (size_t i = 1; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    // Only the name is upper-cased, so lookups use names like "MAX-AGE", while values keep their
    // case.
    if (eq == std::string::npos)
      attributes.Add(UpperCaseAZ(parts[i]));
    else
      attributes.Add(UpperCaseAZ(Trim(std::string_view(parts[i]).substr(0, eq))) + "=" +
                     Trim(std::string_view(parts[i]).substr(eq + 1)));
  }
  LoadProperties(attributes, now);
  if (Domain.empty()) Domain = std::string(host);
}

void TIdNetscapeCookie::LoadProperties(const TStringList& attributes, std::time_t) {
  Path = Unquote(attributes.Values("PATH"));
  Expires = attributes.Values("EXPIRES");
  Domain = attributes.Values("DOMAIN");
  Secure = attributes.IndexOf("SECURE") >= 0;
  if (!HasAttribute(attributes, "EXPIRES")) InternalVersion = TIdCookieVersion::cvNetscape;
}

// A missing or unparseable Expires never expires, and a moment equal to now already counts as
// expired.
bool TIdNetscapeCookie::IsExpired(std::time_t now) const {
  if (Expires.empty()) return false;
  std::time_t moment = 0;
  if (!ParseHTTPDate(Expires, moment)) return false;
  return moment <= now;
}

void TIdCookieRFC2109::LoadProperties(const TStringList& attributes, std::time_t now) {
  TIdNetscapeCookie::LoadProperties(attributes, now);
  // -1 stands for no MAX-AGE. Text that does not parse in full keeps -1, and a negative value is
  // stored but sets no Expires.
  MaxAge = -1;
  if (int64_t age = 0; ParseInt64(attributes.Values("MAX-AGE"), age)) MaxAge = age;
  Version = attributes.Values("VERSION");
  Comment = attributes.Values("COMMENT");
  // EXPIRES wins over MAX-AGE. Comparing MaxAge with kLatestMoment minus now avoids adding, so a
  // huge MAX-AGE is clamped rather than overflowing now + MaxAge.
  if (!HasAttribute(attributes, "EXPIRES") && MaxAge >= 0) {
    const int64_t moment =
        MaxAge > kLatestMoment - static_cast<int64_t>(now) ? kLatestMoment : now + MaxAge;
    Expires = LocalDateTimeToHTTPStr(static_cast<std::time_t>(moment));
  }
}

void TIdCookieRFC2965::LoadProperties(const TStringList& attributes, std::time_t now) {
  TIdCookieRFC2109::LoadProperties(attributes, now);
  CommentURL = attributes.Values("COMMENTURL");
  Discard = attributes.IndexOf("DISCARD") >= 0;
  PortList.clear();
  const std::string ports = Unquote(attributes.Values("PORT"));
  size_t start = 0;
  // PORT="80,8080" gives 80 and 8080; pieces that do not parse or fall outside 1 to 65535, such as
  // the empty piece after a trailing comma, are skipped, and an empty result becomes 80.
  while (start <= ports.size()) {
    const size_t comma = ports.find(',', start);
    int64_t port = 0;
    if (ParseInt64(Trim(std::string_view(ports).substr(
                       start, comma == std::string::npos ? comma : comma - start)),
                   port) &&
        port > 0 && port <= 65535)
      PortList.push_back(static_cast<int32_t>(port));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (PortList.empty()) PortList.push_back(80);
}

bool IsDottedIPv4(std::string_view host) {
  int parts = 0;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    const std::string_view part =
        host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// Matching ignores case. ".example.com" matches "a.example.com" but not "example.com";
// "example.com" matches itself or a host ending in ".example.com", never "badexample.com".
bool CookieDomainMatches(std::string_view host, std::string_view domain) {
  if (domain.empty()) return false;
  if (domain.front() == '.') return EndsWithText(host, domain);
  if (SameText(host, domain)) return true;
  return host.size() > domain.size() && EndsWithText(host, domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool IsPublicSuffix(std::string_view domain) {
  // The newest of the library's own list and the system's
  // (/usr/share/publicsuffix), loaded once.
  static const psl_ctx_t* const psl = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  // Leading and trailing dots are removed, so "" and "." count as suffixes.
  std::string name = LowerCaseAZ(domain);
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return true;
  // An ending the list does not know counts as a suffix too (the list's
  // "*" rule), as in browsers.
  return !psl || psl_is_public_suffix2(psl, name.c_str(), PSL_TYPE_ANY) != 0;
}

bool IsValidCookieForHost(const TIdNetscapeCookie& cookie, std::string_view host) {
  const std::string_view domain = cookie.Domain;
  // A cookie for a public suffix (com, co.uk) would reach every site below
  // it; only the host of that very name may set one, for itself.
  if (!IsDottedIPv4(host) && IsPublicSuffix(domain) &&
      !SameText(TrimLeadingDots(domain), TrimLeadingDots(host)))
    return false;
  // An IP host must equal Domain exactly, so ".10.0.0.1" is refused.
  if (IsDottedIPv4(host)) return domain == host;
  if (!host.empty() && host.front() == '.') return SameText(host, domain);
  if (domain.empty() || domain.front() != '.') return CookieDomainMatches(host, domain);
  const size_t dot = host.find('.');
  return dot != std::string_view::npos && EndsWithText(host.substr(dot), domain);
}
