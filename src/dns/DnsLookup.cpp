/*
 * Looks up a typed name or address, using ldns to build each query and read each answer, while
 * DnsExchangeUdp and DnsExchangeTcp carry the bytes. DnsLookup trims and checks the input and
 * turns it into an absolute ASCII name, or a reverse name for PTR. It then picks the record types
 * and the servers, taken from the field through DnsServers or else from a resolv.conf file, and
 * asks one question per type. Ask tries the servers in order for up to options.tries rounds and
 * fills one TDnsResponse. Trace instead starts at the root's name servers and follows NS referrals
 * zone by zone, appending one response per step to result.responses.
 */
#include "DnsLookup.h"

#include <arpa/inet.h>
#include <ldns/ldns.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "DnsTransport.h"
#include "NetErrors.h"
#include "WhoisIdn.h"
#include "utFiles.h"

namespace {

using TClock = std::chrono::steady_clock;

// ldns's objects and texts, freed when they go out of scope.
struct TPktFree {
  void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};
struct TRdfFree {
  void operator()(ldns_rdf* r) const { ldns_rdf_deep_free(r); }
};
using TPkt = std::unique_ptr<ldns_pkt, TPktFree>;
using TRdf = std::unique_ptr<ldns_rdf, TRdfFree>;

std::string Take(char* text) {
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Absolute(std::string name) {
  if (name.empty() || name.back() != '.') name += '.';
  return name;
}

// True when zone lies strictly below parent ("a.b." below "b.", and
// everything but the root below ".").
bool Below(const std::string& zone, const std::string& parent) {
  if (zone == parent) return false;
  if (parent == ".") return true;
  // The suffix is checked together with the dot before it, so "ab." is not below "b.". For "a.b."
  // the last three characters ".b." match; for "ab." the compare starts at 0 and ".b." differs
  // from "ab.".
  return zone.size() > parent.size() &&
         zone.compare(zone.size() - parent.size() - 1, std::string::npos, "." + parent) == 0;
}

std::string ServerText(const TSocketAddress& server) {
  const uint16_t port =
      ntohs(reinterpret_cast<const sockaddr_in*>(&server.storage)->sin_port);  // same offset for v6
  return server.Text() + "#" + std::to_string(port);
}

int PortOf(const TSocketAddress& server) {
  return ntohs(reinterpret_cast<const sockaddr_in*>(&server.storage)->sin_port);
}

// The servers of a "nameserver" list: each address once, at most three.
std::vector<TSocketAddress> ResolvConfServers(const std::string& path) {
  std::vector<TSocketAddress> servers;
  std::string text;
  try {
    // At most 64 KiB are read. An unreadable file leaves text empty and ends in the error below
    // rather than an exception from reading.
    text = ReadFileBytes(path, 64 * 1024);
  } catch (const std::exception&) {
  }
  size_t at = 0;
  while (at < text.size() && servers.size() < kDnsMaxServers) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t hash = line.find_first_of("#;");
    if (hash != std::string::npos) line.erase(hash);
    // sscanf needs both words, so a line holding "nameserver" alone, or any other keyword, is
    // skipped; the bounded widths keep each word inside its array.
    char word[32] = {}, address[128] = {};
    if (std::sscanf(line.c_str(), "%31s %127s", word, address) != 2 ||
        std::string(word) != "nameserver")
      continue;
    // Only addresses stand there; a line with anything else is passed over,
    // as the C library does (and no name is looked up to find a server).
    in_addr v4{};
    const std::string text = address;
    // An IPv4 literal, or any text with a colon (taken as IPv6), goes on. If resolving it fails,
    // the line is ignored and the next one is read.
    if (!ParseIPv4Literal(text, v4) && text.find(':') == std::string::npos) continue;
    try {
      for (const TSocketAddress& a : ResolveHostAddresses(text, 53))
        if (servers.size() < kDnsMaxServers) servers.push_back(a);
    } catch (const std::exception&) {
    }
  }
  if (servers.empty())
    throw EIdException("No name server is listed in " + path + ": enter one in the field.");
  return servers;
}

struct TQuestion {
  std::string name;  // absolute, ASCII
  ldns_rr_type type;
  bool recursion;
};

TDnsWire BuildQuery(const TQuestion& q, const TDnsOptions& options) {
  TRdf owner(ldns_dname_new_frm_str(q.name.c_str()));
  if (!owner) throw EIdException("\"" + q.name + "\" is no domain name.");
  // release hands the name to the query packet, so the TRdf does not free it a second time. RD is
  // set only when the question asks for recursion.
  TPkt pkt(ldns_pkt_query_new(owner.release(), q.type, LDNS_RR_CLASS_IN,
                              q.recursion ? LDNS_RD : 0));
  if (!pkt) throw EIdException("The query for \"" + q.name + "\" cannot be made.");
  ldns_pkt_set_random_id(pkt.get());
  ldns_pkt_set_edns_udp_size(pkt.get(), kDnsUdpSize);
  if (options.dnssec) ldns_pkt_set_edns_do(pkt.get(), true);
  uint8_t* wire = nullptr;
  size_t size = 0;
  if (ldns_pkt2wire(&wire, pkt.get(), &size) != LDNS_STATUS_OK)
    throw EIdException("The query for \"" + q.name + "\" cannot be made.");
  TDnsWire message(wire, wire + size);
  std::free(wire);
  return message;
}

void ReadRecords(const ldns_rr_list* list, TDnsSection section, std::vector<TDnsRecord>& out) {
  for (size_t i = 0; list && i < ldns_rr_list_rr_count(list); ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(list, i);
    TDnsRecord record;
    record.section = section;
    record.name = Take(ldns_rdf2str(ldns_rr_owner(rr)));
    record.ttl = ldns_rr_ttl(rr);
    record.cls = Take(ldns_rr_class2str(ldns_rr_get_class(rr)));
    record.type = Take(ldns_rr_type2str(ldns_rr_get_type(rr)));
    // The line without comments; its data follows the fourth tab.
    std::string line = Take(ldns_rr2str_fmt(ldns_output_format_nocomments, rr));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    size_t at = 0;
    for (int tab = 0; tab < 4 && at != std::string::npos; ++tab) {
      at = line.find('\t', at);
      if (at != std::string::npos) ++at;
    }
    record.data = at == std::string::npos ? "" : line.substr(at);
    out.push_back(std::move(record));
  }
}

// Fills the response from an answer's bytes; false when they are no DNS
// message.
bool ReadAnswer(const TDnsWire& wire, TDnsResponse& r) {
  ldns_pkt* raw = nullptr;
  const ldns_status status = ldns_wire2pkt(&raw, wire.data(), wire.size());
  TPkt pkt(raw);
  if (status != LDNS_STATUS_OK || !pkt) {
    r.failure = TDnsFailure::dfUnreadable;
    r.detail = ldns_get_errorstr_by_id(status) ? ldns_get_errorstr_by_id(status) : "bad message";
    return false;
  }
  r.failure = TDnsFailure::dfNone;
  r.rcode = Take(ldns_pkt_rcode2str(ldns_pkt_get_rcode(pkt.get())));
  const struct {
    bool on;
    const char* name;
  } flags[] = {{ldns_pkt_qr(pkt.get()), "qr"}, {ldns_pkt_aa(pkt.get()), "aa"},
               {ldns_pkt_tc(pkt.get()), "tc"}, {ldns_pkt_rd(pkt.get()), "rd"},
               {ldns_pkt_ra(pkt.get()), "ra"}, {ldns_pkt_ad(pkt.get()), "ad"},
               {ldns_pkt_cd(pkt.get()), "cd"}};
  r.flags.clear();
  // Set flags are listed in header order and joined by spaces, for example "qr rd ra".
  for (const auto& f : flags)
    if (f.on) r.flags += (r.flags.empty() ? "" : " ") + std::string(f.name);
  r.id = ldns_pkt_id(pkt.get());
  r.questions = ldns_pkt_qdcount(pkt.get());
  r.answers = ldns_pkt_ancount(pkt.get());
  r.authorities = ldns_pkt_nscount(pkt.get());
  r.additionals = ldns_pkt_arcount(pkt.get());
  r.size = wire.size();
  r.records.clear();
  // Records of all three sections go into one list in answer, authority, additional order, each
  // tagged with its section.
  ReadRecords(ldns_pkt_answer(pkt.get()), TDnsSection::dsAnswer, r.records);
  ReadRecords(ldns_pkt_authority(pkt.get()), TDnsSection::dsAuthority, r.records);
  ReadRecords(ldns_pkt_additional(pkt.get()), TDnsSection::dsAdditional, r.records);
  return true;
}

// The third byte of the DNS header holds the TC bit; a message shorter than three bytes counts as
// not truncated.
bool Truncated(const TDnsWire& wire) { return wire.size() >= 3 && (wire[2] & 0x02) != 0; }

// Asks the servers in turn, each try going round them all, until one
// answers; a truncated UDP answer is asked again over TCP of that server.
TDnsResponse Ask(const std::vector<TSocketAddress>& servers, const TQuestion& q,
                 const TDnsOptions& options) {
  TDnsResponse r;
  r.qname = q.name;
  r.qtype = Take(ldns_rr_type2str(q.type));
  const TDnsWire query = BuildQuery(q, options);
  // tries is kept to 1..10 and the timeout to 1..60000 ms whatever the options hold. With 2 tries
  // and 3 servers, up to six exchanges are made, each allowed up to timeoutMs, and a TCP retry can
  // add another.
  const int tries = std::clamp(options.tries, 1, 10);
  const int timeoutMs = std::clamp(options.timeoutMs, 1, 60000);
  std::string lastError;
  for (int attempt = 0; attempt < tries; ++attempt) {
    for (const TSocketAddress& server : servers) {
      r.server = ServerText(server);
      r.overTcp = options.tcp;
      const auto start = TClock::now();
      TDnsWire answer;
      try {
        answer = options.tcp ? DnsExchangeTcp(server, query, timeoutMs)
                             : DnsExchangeUdp(server, query, timeoutMs);
        // Only a UDP answer with TC set is asked again, over TCP to the same server, and r.overTcp
        // then records that. The round-trip time below covers both exchanges.
        if (!answer.empty() && !options.tcp && Truncated(answer)) {
          r.overTcp = true;
          answer = DnsExchangeTcp(server, query, timeoutMs);
        }
      } catch (const std::exception& e) {
        lastError = e.what();
        // A failed exchange moves on to the next server, and its message is kept for the failure
        // report.
        continue;
      }
      // An empty answer is passed over without recording an error, so when no server answers and
      // no exchange threw, the result is a time-out.
      if (answer.empty()) continue;
      r.rttMs = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
      // An unreadable answer still ends the search: ReadAnswer marks it dfUnreadable, and it is
      // returned as it is.
      ReadAnswer(answer, r);
      return r;
    }
  }
  r.server.clear();
  for (const TSocketAddress& server : servers)
    r.server += (r.server.empty() ? "" : ", ") + ServerText(server);
  r.failure = lastError.empty() ? TDnsFailure::dfTimeOut : TDnsFailure::dfNetwork;
  r.detail = lastError;
  return r;
}

ldns_rr_type TypeOf(const std::string& name) {
  // The name is upper-cased and cut at the first '/', so "https/svcb" asks for HTTPS; ldns gives 0
  // for a name it does not know.
  const std::string upper = [&] {
    std::string u = name;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u.substr(0, u.find('/'));  // "HTTPS/SVCB" asks HTTPS
  }();
  const ldns_rr_type type = ldns_get_rr_type_by_name(upper.c_str());
  if (type == 0) throw EIdException("\"" + name + "\" is no record type.");
  return type;
}

// The reverse name of an IPv4 or IPv6 address ("4.3.2.1.in-addr.arpa.").
std::string ReverseName(const std::string& address) {
  const bool v6 = address.find(':') != std::string::npos;
  TRdf rdf(ldns_rdf_new_frm_str(v6 ? LDNS_RDF_TYPE_AAAA : LDNS_RDF_TYPE_A, address.c_str()));
  if (!rdf) throw EIdException("\"" + address + "\" is no IP address to look up in reverse.");
  TRdf reverse(ldns_rdf_address_reverse(rdf.get()));
  if (!reverse) throw EIdException("\"" + address + "\" is no IP address to look up in reverse.");
  return Lower(Take(ldns_rdf2str(reverse.get())));
}

// The servers of the zone a referral names: the glue of the answer, else
// their names looked up by the first servers. Each address once.
std::vector<TSocketAddress> ReferralServers(const TDnsResponse& referral, TDnsSection nsSection,
                                            const std::string& zone, int port,
                                            const std::vector<TSocketAddress>& resolvers,
                                            const TDnsOptions& options) {
  std::vector<std::string> names;
  // Collects the NS records whose owner is the zone, from the given section: answer for the root,
  // authority for a referral. Their targets are lower-cased so they can be matched against the
  // glue.
  for (const TDnsRecord& r : referral.records)
    if (r.section == nsSection && r.type == "NS" && Lower(r.name) == zone)
      names.push_back(Lower(r.data));
  std::vector<TSocketAddress> servers;
  const auto add = [&](const std::string& text) {
    // Addresses are compared as text, so a server listed twice, or found both by glue and by
    // lookup, is kept once; the list stops at kDnsMaxServers.
    if (servers.size() >= kDnsMaxServers) return;
    for (const TSocketAddress& a : ResolveHostAddresses(text, port)) {
      const bool known = std::any_of(servers.begin(), servers.end(), [&](const TSocketAddress& s) {
        return s.Text() == a.Text();
      });
      if (!known && servers.size() < kDnsMaxServers) servers.push_back(a);
    }
  };
  for (const TDnsRecord& r : referral.records)
    if (r.section == TDnsSection::dsAdditional && (r.type == "A" || r.type == "AAAA") &&
        std::find(names.begin(), names.end(), Lower(r.name)) != names.end())
      add(r.data);
  // This runs only when no glue matched. Up to four NS names are looked up, A then AAAA, through
  // the first servers with recursion over UDP. The loop stops at the first name that yields an
  // address.
  for (size_t i = 0; servers.empty() && i < names.size() && i < 4; ++i) {
    for (const ldns_rr_type type : {LDNS_RR_TYPE_A, LDNS_RR_TYPE_AAAA}) {
      TDnsOptions recursive = options;
      recursive.tcp = false;
      const TDnsResponse found = Ask(resolvers, {names[i], type, true}, recursive);
      for (const TDnsRecord& r : found.records)
        if (r.section == TDnsSection::dsAnswer && (r.type == "A" || r.type == "AAAA")) add(r.data);
    }
  }
  return servers;
}

void Trace(const TQuestion& question, const std::vector<TSocketAddress>& resolvers,
           const TDnsOptions& options, TDnsResult& result) {
  // The root's servers, from the servers of the options, then one
  // delegation after the other, each asked without recursion; every
  // server of the trace on the port of the first.
  const int port = PortOf(resolvers.front());
  TDnsResponse roots = Ask(resolvers, {".", LDNS_RR_TYPE_NS, true}, options);
  roots.step = ".";
  result.responses.push_back(roots);
  if (roots.failure != TDnsFailure::dfNone) {
    result.traceEnd = "The root's name servers could not be asked.";
    return;
  }
  std::string zone = ".";
  // Root servers come from the answer section, where a recursive answer carries the NS set, and
  // their glue from the additional section.
  std::vector<TSocketAddress> servers =
      ReferralServers(roots, TDnsSection::dsAnswer, zone, port, resolvers, options);
  for (int referrals = 0;; ++referrals) {
    if (servers.empty()) {
      result.traceEnd = "No address of a name server of \"" + zone + "\" is known.";
      return;
    }
    // referrals counts the delegations followed, and the check runs before each ask, so up to
    // kDnsMaxReferrals + 1 steps below the root are made.
    if (referrals > kDnsMaxReferrals) {
      result.traceEnd = "The trace ended after " + std::to_string(kDnsMaxReferrals) + " referrals.";
      return;
    }
    TDnsResponse step = Ask(servers, {question.name, question.type, false}, options);
    step.step = zone;
    result.responses.push_back(step);
    // The trace ends at a final step: a failure, an rcode other than NOERROR, any answer record,
    // or the AA flag even when no records came back.
    if (step.failure != TDnsFailure::dfNone || step.rcode != "NOERROR" || step.answers > 0 ||
        step.flags.find("aa") != std::string::npos)
      return;
    // A referral: the zone its NS records name, below the one asked.
    std::string next;
    // Only the first NS owner is taken; ReferralServers then gathers all NS records with that
    // owner.
    for (const TDnsRecord& r : step.records)
      if (r.section == TDnsSection::dsAuthority && r.type == "NS") {
        next = Lower(r.name);
        break;
      }
    if (next.empty()) {
      result.traceEnd = "The servers of \"" + zone + "\" neither answered nor referred.";
      return;
    }
    // Each zone must lie strictly below the last, so the name grows at every step, and a server
    // pointing back up or sideways cannot make the trace go round.
    if (!Below(next, zone)) {
      result.traceEnd = "Referral loop: the servers of \"" + zone + "\" refer to \"" + next +
                        "\", which is not below it.";
      return;
    }
    zone = next;
    // The next servers come from this step's authority NS records and their glue; the port stays
    // that of the first resolver.
    servers = ReferralServers(step, TDnsSection::dsAuthority, zone, port, resolvers, options);
  }
}

}  // namespace

const std::vector<std::string>& DnsTypeChoices() {
  static const std::vector<std::string> choices = {
      kDnsTypeBoth, "A",   "AAAA", "CNAME",  "MX",         "NS",           "TXT",
      "SOA",        "SRV", "PTR",  "CAA",    "DS",         "DNSKEY",       "HTTPS/SVCB",
      kDnsTypeReverse};
  return choices;
}

std::vector<TSocketAddress> DnsServers(const TDnsOptions& options) {
  std::string field = options.server;
  while (!field.empty() && std::isspace(static_cast<unsigned char>(field.back()))) field.pop_back();
  while (!field.empty() && std::isspace(static_cast<unsigned char>(field.front())))
    field.erase(0, 1);
  if (field.empty()) return ResolvConfServers(options.resolvConf);
  // "host#port" (dig's form), "host:port" with one colon, "[v6]:port".
  std::string host = field;
  int port = 53;
  size_t sep = field.rfind('#');
  // A bracketed host followed by ':' splits at that colon, so "[2001:db8::1]:5353" gives host
  // "[2001:db8::1]" and port 5353. A bare IPv6 address has more than one colon and keeps port 53.
  if (sep == std::string::npos && field.front() == '[') {
    const size_t close = field.find(']');
    if (close != std::string::npos && close + 1 < field.size() && field[close + 1] == ':')
      sep = close + 1;
  }
  if (sep == std::string::npos && field.find(':') == field.rfind(':')) sep = field.find(':');
  if (sep != std::string::npos) {
    host = field.substr(0, sep);
    const std::string digits = field.substr(sep + 1);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // The whole rest must be a decimal number from 1 to 65535, so "host#" and "host#53x" are
    // refused.
    if (digits.empty() || *end != '\0' || value < 1 || value > 65535)
      throw EIdException("\"" + digits + "\" is no port number (1 to 65535).");
    port = static_cast<int>(value);
  }
  if (host.size() > 1 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  std::vector<TSocketAddress> servers = LookUpHostAddresses(host, port);
  // The host can resolve to more addresses than are asked; only the first kDnsMaxServers are kept.
  if (servers.size() > kDnsMaxServers) servers.resize(kDnsMaxServers);
  return servers;
}

TDnsResult DnsLookup(const std::string& name, const TDnsOptions& options) {
  TDnsResult result;
  result.options = options;
  result.typed = name;
  std::string typed = name;
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) typed.pop_back();
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front())))
    typed.erase(0, 1);
  if (typed.empty()) throw EIdException("Enter a name or an address to look up.");
  std::vector<ldns_rr_type> types;
  if (options.type == kDnsTypeReverse) {
    // A reverse lookup asks for the PTR of the address's reverse name, and the typed text skips
    // the IDN conversion.
    result.ascii = ReverseName(typed);
    types = {LDNS_RR_TYPE_PTR};
  } else {
    std::string ascii, error;
    // Other names are converted to ASCII and made absolute; kDnsTypeBoth asks A and AAAA as two
    // questions.
    if (!WhoisDomainToAscii(typed, ascii, error)) throw EIdException(error);
    result.ascii = Absolute(ascii);
    if (options.type == kDnsTypeBoth)
      types = {LDNS_RR_TYPE_A, LDNS_RR_TYPE_AAAA};
    else
      types = {TypeOf(options.type)};
  }
  // The check runs on the final text with its dot, so a name of 255 characters passes and one of
  // 256 does not.
  if (result.ascii.size() > 255) throw EIdException("\"" + typed + "\" is too long for a domain name.");
  result.unicode = DomainToUnicode(result.ascii);
  const std::vector<TSocketAddress> servers = DnsServers(options);
  for (const ldns_rr_type type : types) {
    const TQuestion question{result.ascii, type, options.recursion};
    // With trace on, each type gets a full trace of its own, all appended to the same
    // result.responses.
    if (options.trace)
      Trace(question, servers, options, result);
    else
      result.responses.push_back(Ask(servers, question, options));
  }
  return result;
}
