// A DNS look-up as a person asks it: a name (or an address, for its reverse
// name) and a record type, of the system's resolvers or a server of one's
// choice, with or without recursion, over UDP or TCP, with the DNSSEC OK
// bit, or traced from the root one delegation at a time. Messages are
// built and read by ldns; the answer's records are kept in ldns's
// presentation format, section by section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NetSocket.h"

// Each server is waited for this long per try, and asked this many times,
// as dig does.
inline constexpr int kDnsTimeoutMs = 5000;
inline constexpr int kDnsTries = 3;
// A trace from the root follows at most this many referrals.
inline constexpr int kDnsMaxReferrals = 30;
// The most servers one look-up asks (resolv.conf's nameserver lines, or the
// addresses of a server's name).
inline constexpr size_t kDnsMaxServers = 3;

// The record types a person chooses from: "A and AAAA" (two questions), the
// single types, and "reverse" (PTR of an address's reverse name).
inline constexpr const char* kDnsTypeBoth = "A and AAAA";
inline constexpr const char* kDnsTypeReverse = "reverse";
const std::vector<std::string>& DnsTypeChoices();

struct TDnsOptions {
  std::string type = kDnsTypeBoth;
  // "" for the system's resolvers (/etc/resolv.conf); else an address or a
  // name, with a port after "#" or ":" ("[2001:db8::1]:53" for IPv6).
  std::string server;
  bool recursion = true;
  bool tcp = false;
  bool dnssec = false;
  bool trace = false;
  int timeoutMs = kDnsTimeoutMs;
  int tries = kDnsTries;
  // For the system's resolvers: where they are listed.
  std::string resolvConf = "/etc/resolv.conf";
};

enum class TDnsSection { dsAnswer, dsAuthority, dsAdditional };

struct TDnsRecord {
  TDnsSection section = TDnsSection::dsAnswer;
  std::string name;
  uint32_t ttl = 0;
  std::string cls, type;
  // The record's data in presentation format.
  std::string data;
};

// Why a question has no answer to show.
enum class TDnsFailure {
  dfNone,
  dfTimeOut,     // no server answered within the time of every try
  dfUnreadable,  // an answer came that is no DNS message (detail says why)
  dfNetwork,     // the servers could not be reached (detail says why)
};

// One question asked of one server, and its answer.
struct TDnsResponse {
  // The step of a trace ("" for a plain question): which zone's servers
  // were asked.
  std::string step;
  std::string qname, qtype;
  // The server that answered, or the servers asked ("127.0.0.1#53").
  std::string server;
  bool overTcp = false;
  TDnsFailure failure = TDnsFailure::dfNone;
  std::string detail;
  // The answer's header: "NOERROR", "NXDOMAIN", ...; "qr aa rd ra ...".
  std::string rcode, flags;
  uint16_t id = 0;
  unsigned questions = 0, answers = 0, authorities = 0, additionals = 0;
  double rttMs = 0;
  size_t size = 0;
  // The records of the answer, authority and additional sections in that
  // order.
  std::vector<TDnsRecord> records;
};

struct TDnsResult {
  // The name as typed, as asked (ASCII, absolute), and as people read it
  // (international letters).
  std::string typed, ascii, unicode;
  TDnsOptions options;
  std::vector<TDnsResponse> responses;
  // How a trace ended when it did not reach an answer ("" otherwise).
  std::string traceEnd;
};

// The servers a look-up asks, from the options' server field. Raises an
// error in words for a field that names no server.
std::vector<TSocketAddress> DnsServers(const TDnsOptions& options);

// Looks up name as the options say. The waits let the window run; Stop or
// the window closing raise through them. Raises an error in words for a
// name or server that cannot be asked; failures of the network are kept in
// the responses.
TDnsResult DnsLookup(const std::string& name, const TDnsOptions& options);
