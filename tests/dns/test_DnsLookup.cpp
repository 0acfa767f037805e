// DNS look-ups against real name servers on loopback (nsd, unbound), each
// answer compared with what dig shows for the same question of the same
// server; and servers that fail in every way a person meets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "DnsLookup.h"
#include "DnsReport.h"
#include "LoopbackServer.h"
#include "NameServers.h"
#include "TempFolder.h"
#include "UdpServer.h"

namespace {

// The records of a section as "name ttl class type data" with single
// blanks, the way dig's lines read once their tabs are blanks.
std::vector<std::string> Lines(const TDnsResponse& r, TDnsSection section) {
  // Each record is joined into one string and then read back word by word. This turns any run of
  // blanks inside the data, such as between TXT strings or SOA fields, into a single blank, so the
  // line matches what DigLines makes of dig's output.
  std::vector<std::string> lines;
  for (const TDnsRecord& record : r.records)
    if (record.section == section) {
      std::istringstream words(record.name + " " + std::to_string(record.ttl) + " " + record.cls +
                               " " + record.type + " " + record.data);
      std::string line, word;
      while (words >> word) line += (line.empty() ? "" : " ") + word;
      lines.push_back(line);
    }
  return lines;
}

// Reduces dig's output to the same shape as Lines. Empty lines and lines starting with ';' (dig's
// headers and section titles) are dropped, and each remaining line's tabs and blank runs become
// single blanks. Empty output gives an empty list.
std::vector<std::string> DigLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    std::istringstream words(line);
    std::string joined, word;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    lines.push_back(joined);
  }
  return lines;
}

// One set of loopback name servers is shared by every test of the suite: SetUpTestSuite starts
// them once and TearDownTestSuite stops them. When skip_ holds text, SetUp skips each test with it
// instead of failing.
class DnsLookupServers : public TNameServerSuite {
 protected:
  static void SetUpTestSuite() { StartServers(); }
  static void TearDownTestSuite() { StopServers(); }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "DNS tests skipped: " << skip_;
  }
  // The options for one server, asked without recursion.
  static TDnsOptions At(const std::string& server, const std::string& type) {
    TDnsOptions o;
    o.server = server;
    o.type = type;
    o.recursion = false;
    return o;
  }
  // dig's arguments for the same server ("127.0.0.2#port").
  static std::string DigAt(const std::string& server) {
    return "@" + server.substr(0, server.find('#')) + " -p " + server.substr(server.find('#') + 1);
  }
};

}  // namespace

TEST_F(DnsLookupServers, EveryRecordTypeIsShownAsDigShowsIt) {
  const std::string authority = servers_->Authority(), root = servers_->Root();
  const struct {
    const char* name;
    const char* type;
    std::string server;
    bool dnssec;
  } cases[] = {
      {"www.corvina.test", "A", authority, false},
      {"www.corvina.test", "AAAA", authority, false},
      {"alias.corvina.test", "CNAME", authority, false},
      {"corvina.test", "MX", authority, false},
      {"corvina.test", "NS", authority, false},
      {"corvina.test", "TXT", authority, false},
      {"corvina.test", "SOA", authority, false},
      {"_sip._tcp.corvina.test", "SRV", authority, false},
      {"10.2.0.192.in-addr.arpa", "PTR", authority, false},
      {"corvina.test", "CAA", authority, false},
      {"corvina.test", "DNSKEY", authority, false},
      {"corvina.test", "HTTPS/SVCB", authority, false},
      {"corvina.test", "DS", root, false},
      // The signatures come with the DNSSEC OK bit.
      {"www.corvina.test", "A", authority, true},
  };
  // Each case asks a single server and checks the answer section line by line against dig's answer
  // to the same question. Only the answer section is compared, because dig is run with +noall
  // +answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.type + (c.dnssec ? " +dnssec" : ""));
    TDnsOptions options = At(c.server, c.type);
    options.dnssec = c.dnssec;
    const TDnsResult result = DnsLookup(c.name, options);
    // Without recursion or trace, one question gives exactly one response; the size check guards
    // the index below.
    ASSERT_EQ(result.responses.size(), 1u);
    const TDnsResponse& r = result.responses[0];
    EXPECT_EQ(r.failure, TDnsFailure::dfNone) << r.detail;
    EXPECT_EQ(r.rcode, "NOERROR");
    // Every server here is asked about its own zone, so the reply must carry the
    // authoritative-answer flag.
    EXPECT_NE(r.flags.find("aa"), std::string::npos) << r.flags;
    // The lookup accepts the combined type "HTTPS/SVCB", but dig is asked only for the part before
    // '/', here "HTTPS". The same shortened type chooses the normalisation applied below.
    const std::string type = std::string(c.type).substr(0, std::string(c.type).find('/'));
    auto dig = DigLines(Dig("+noall +answer +norecurse +nosplit " +
                            std::string(c.dnssec ? "+dnssec " : "") + DigAt(c.server) + " " +
                            c.name + " " + type));
    // Two empty lists would compare equal, so dig must return at least one record for the
    // comparison to mean anything.
    ASSERT_FALSE(dig.empty());
    auto ours = Lines(r, TDnsSection::dsAnswer);
    // Where the two presentation formats may differ: dig writes a DS
    // digest in capitals and quotes every SvcParam value.
    for (auto* lines : {&dig, &ours})
      for (std::string& line : *lines) {
        // Both sides are normalised in the same way, so any other difference between the two
        // formats still fails the comparison.
        if (type == "DS")
          for (char& ch : line) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (type == "HTTPS") line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
      }
    EXPECT_EQ(ours, dig);
  }
}

TEST_F(DnsLookupServers, TheResolverRecursesThroughCnamesAndSaysSoInItsFlags) {
  TDnsOptions options = At(servers_->Resolver(), "A");
  options.recursion = true;
  const TDnsResult result = DnsLookup("alias.corvina.test", options);
  ASSERT_EQ(result.responses.size(), 1u);
  const TDnsResponse& r = result.responses[0];
  // Recursion was asked for and is available, and there is no aa flag, because the resolver is not
  // the authority for the zone.
  EXPECT_EQ(r.flags, "qr rd ra");
  EXPECT_EQ(r.server, servers_->Resolver());
  EXPECT_GT(r.rttMs, 0);
  EXPECT_EQ(Lines(r, TDnsSection::dsAnswer),
            DigLines(Dig("+noall +answer " + DigAt(servers_->Resolver()) + " alias.corvina.test A")));
  // The exact count pins down the whole chain, so a resolver that stopped after the alias's own
  // record would fail here even if dig agreed.
  EXPECT_EQ(Lines(r, TDnsSection::dsAnswer).size(), 3u);
}

TEST_F(DnsLookupServers, AServerIsAskedOverIPv6) {
  std::string why;
  if (!IPv6LoopbackAvailable(why)) GTEST_SKIP() << why;
  // The server text uses the bracketed form "[::1]:port", and the response reports it back in the
  // "address#port" form.
  TDnsOptions options = At("[::1]:" + std::to_string(servers_->ResolverPort()), "AAAA");
  options.recursion = true;
  const TDnsResult result = DnsLookup("www.corvina.test", options);
  ASSERT_EQ(result.responses.size(), 1u);
  EXPECT_EQ(result.responses[0].server, "::1#" + std::to_string(servers_->ResolverPort()));
  EXPECT_EQ(Lines(result.responses[0], TDnsSection::dsAnswer),
            (std::vector<std::string>{"www.corvina.test. 3600 IN AAAA 2001:db8::10"}));
}

TEST_F(DnsLookupServers, BothFamiliesReverseNamesAndInternationalNames) {
  // kDnsTypeBoth sends two questions, A first and then AAAA, and the responses keep that order.
  const TDnsResult both = DnsLookup("www.corvina.test", At(servers_->Authority(), kDnsTypeBoth));
  ASSERT_EQ(both.responses.size(), 2u);
  EXPECT_EQ(both.responses[0].records.at(0).data, "192.0.2.10");
  EXPECT_EQ(both.responses[1].records.at(0).data, "2001:db8::10");

  const TDnsResult reverse = DnsLookup("192.0.2.10", At(servers_->Authority(), kDnsTypeReverse));
  EXPECT_EQ(reverse.ascii, "10.2.0.192.in-addr.arpa.");
  ASSERT_EQ(reverse.responses.size(), 1u);
  EXPECT_EQ(Lines(reverse.responses[0], TDnsSection::dsAnswer),
            (std::vector<std::string>{"10.2.0.192.in-addr.arpa. 3600 IN PTR www.corvina.test."}));
  // A host name is no address and cannot be reversed, so the lookup throws instead of returning a
  // response.
  EXPECT_THROW(DnsLookup("www.corvina.test", At(servers_->Authority(), kDnsTypeReverse)),
               std::exception);

  // The name is lower-cased and its non-ASCII label is encoded with IDNA punycode. The result
  // keeps both forms: the ASCII name that was sent and the Unicode name for display.
  const TDnsResult idn = DnsLookup("BÜCHER.corvina.test", At(servers_->Authority(), "A"));
  EXPECT_EQ(idn.ascii, "xn--bcher-kva.corvina.test.");
  EXPECT_EQ(idn.unicode, "bücher.corvina.test.");
  ASSERT_EQ(idn.responses.size(), 1u);
  EXPECT_EQ(Lines(idn.responses[0], TDnsSection::dsAnswer),
            (std::vector<std::string>{"xn--bcher-kva.corvina.test. 3600 IN A 192.0.2.77"}));
  // The text report shows the Unicode name as a ';' comment and lays out the records the way dig
  // does, with tabs between fields.
  const std::string text = DnsResultText(idn);
  EXPECT_NE(text.find("; (bücher.corvina.test.)"), std::string::npos) << text;
  EXPECT_NE(text.find(";; ANSWER SECTION:\nxn--bcher-kva.corvina.test.\t3600\tIN\tA\t192.0.2.77\n"),
            std::string::npos)
      << text;
}

TEST_F(DnsLookupServers, AnAnswerTooBigForUdpIsAskedAgainOverTcp) {
  // With or without the tcp option, the final response must have come over TCP with no truncation
  // flag, and it must hold the whole TXT record of more than 2000 bytes.
  for (const bool tcp : {false, true}) {
    TDnsOptions options = At(servers_->Authority(), "TXT");
    options.tcp = tcp;
    const TDnsResult result = DnsLookup("big.corvina.test", options);
    ASSERT_EQ(result.responses.size(), 1u);
    const TDnsResponse& r = result.responses[0];
    EXPECT_TRUE(r.overTcp);
    EXPECT_EQ(r.flags.find("tc"), std::string::npos);
    ASSERT_EQ(Lines(r, TDnsSection::dsAnswer).size(), 1u);
    EXPECT_GT(r.records[0].data.size(), 2000u);
    EXPECT_EQ(Lines(r, TDnsSection::dsAnswer),
              DigLines(Dig("+noall +answer +norecurse " + DigAt(servers_->Authority()) +
                           " big.corvina.test TXT")));
  }
}

// Server error codes arrive in well-formed replies, so failure stays dfNone and only rcode tells
// the cases apart.
TEST_F(DnsLookupServers, ErrorsOfTheServersAreTheirCodes) {
  const struct {
    const char* name;
    const char* type;
    const char* rcode;
  } cases[] = {
      {"nope.corvina.test", "A", "NXDOMAIN"},
      {"broken.test", "SOA", "SERVFAIL"},
      {"example.org", "A", "REFUSED"},
  };
  for (const auto& c : cases) {
    const TDnsResult result = DnsLookup(c.name, At(servers_->Authority(), c.type));
    ASSERT_EQ(result.responses.size(), 1u);
    EXPECT_EQ(result.responses[0].failure, TDnsFailure::dfNone);
    EXPECT_EQ(result.responses[0].rcode, c.rcode) << c.name;
  }
}

TEST_F(DnsLookupServers, ATraceFollowsTheDelegationsFromTheRootAndEndsAtALoop) {
  TDnsOptions options = At(servers_->Root(), "A");
  options.trace = true;
  const TDnsResult result = DnsLookup("www.corvina.test", options);
  ASSERT_EQ(result.responses.size(), 3u);
  // The root's servers, the root's referral, the zone's answer.
  EXPECT_EQ(result.responses[0].qtype, "NS");
  // step names the zone whose server answered: "." for the root's referral, then the delegated
  // zone.
  EXPECT_EQ(result.responses[1].step, ".");
  EXPECT_EQ(Lines(result.responses[1], TDnsSection::dsAuthority).at(0),
            "corvina.test. 3600 IN NS ns1.corvina.test.");
  EXPECT_EQ(result.responses[2].step, "corvina.test.");
  EXPECT_EQ(result.responses[2].server, servers_->Authority());
  EXPECT_EQ(Lines(result.responses[2], TDnsSection::dsAnswer),
            (std::vector<std::string>{"www.corvina.test. 3600 IN A 192.0.2.10"}));
  // An empty traceEnd means the trace ended at an answer rather than being stopped.
  EXPECT_EQ(result.traceEnd, "");

  // The loop zone's referrals lead back to a server that was already asked. The trace stops with a
  // note in traceEnd after at most five responses, and the text report repeats the note as a ';;'
  // line.
  const TDnsResult loop = DnsLookup("x.loop.corvina.test", options);
  EXPECT_NE(loop.traceEnd.find("Referral loop"), std::string::npos) << loop.traceEnd;
  EXPECT_LE(loop.responses.size(), 5u);
  EXPECT_NE(DnsResultText(loop).find(";; Referral loop"), std::string::npos);
}


TEST(DnsLookupFailures, SilentGarbledAndCutAnswersAreSaidInWords) {
  // Never answers: every try waits its time, then the look-up says so.
  TUdpServer silent([](const std::string&) { return std::string(); });
  TDnsOptions options;
  options.server = silent.Address();
  options.type = "A";
  // Two tries of 200 ms each take at least 400 ms; the lower bound of 390 ms leaves slack for
  // clock granularity.
  options.timeoutMs = 200;
  options.tries = 2;
  const auto start = std::chrono::steady_clock::now();
  const TDnsResult quiet = DnsLookup("www.corvina.test", options);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_GE(spent, std::chrono::milliseconds(390));
  EXPECT_LT(spent, std::chrono::milliseconds(1500));
  ASSERT_EQ(quiet.responses.size(), 1u);
  EXPECT_EQ(quiet.responses[0].failure, TDnsFailure::dfTimeOut);
  EXPECT_NE(DnsResultText(quiet).find("connection timed out"), std::string::npos);

  // Nobody listens on the port: said at once, not after the time-out.
  {
    // The server is destroyed when the block ends, so its address is left with no listener. The
    // query there fails as dfNetwork without waiting out the tries.
    TUdpServer closed([](const std::string&) { return std::string(); });
    options.server = closed.Address();
  }
  const TDnsResult refused = DnsLookup("www.corvina.test", options);
  ASSERT_EQ(refused.responses.size(), 1u);
  EXPECT_EQ(refused.responses[0].failure, TDnsFailure::dfNetwork);
  EXPECT_FALSE(refused.responses[0].detail.empty());

  // Answers with the query's ID and then bytes that are no DNS message;
  // and a message cut in the middle of its record.
  const std::function<std::string(const std::string&)> replies[] = {
      [](const std::string& q) { return q.substr(0, 2) + std::string("\x81\x80\xff\xff", 4) + "garbage"; },
      [](const std::string& q) {
        // Starting from the query keeps its header and question, so only the flags, the answer
        // count and the appended bytes differ.
        std::string a = q;
        a[2] = static_cast<char>(0x84);  // qr aa
        a[7] = 1;                        // one answer, which is cut short
        return a + std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00", 8);
      },
  };
  for (const auto& reply : replies) {
    TUdpServer bad(reply);
    options.server = bad.Address();
    const TDnsResult result = DnsLookup("www.corvina.test", options);
    ASSERT_EQ(result.responses.size(), 1u);
    // Both broken replies count as dfUnreadable with a detail, and the text report uses dig's "Got
    // bad packet" wording.
    EXPECT_EQ(result.responses[0].failure, TDnsFailure::dfUnreadable);
    EXPECT_FALSE(result.responses[0].detail.empty());
    EXPECT_NE(DnsResultText(result).find(";; Got bad packet"), std::string::npos);
  }
}

namespace {

// Encodes a dotted name in DNS wire form: each label is preceded by its length byte, and the name
// ends with a zero byte. "ns.fake." gives 2 n s 4 f a k e 0. For "." the first label is empty, so
// the loop stops and only the zero byte is returned. Each label must fit its length in one byte.
std::string Name(const std::string& dotted) {
  std::string wire;
  for (size_t at = 0; at < dotted.size();) {
    const size_t dot = dotted.find('.', at);
    const std::string label = dotted.substr(at, dot - at);
    if (label.empty()) break;
    wire += static_cast<char>(label.size()) + label;
    at = dot == std::string::npos ? dotted.size() : dot + 1;
  }
  return wire + '\0';
}

// Builds one resource record: the owner name, the two-byte type in network order, the fixed class
// and TTL bytes, a two-byte rdata length, then the rdata. The tests below use type 1 for A and
// type 2 for NS.
std::string Record(const std::string& owner, uint16_t type, const std::string& rdata) {
  std::string r = Name(owner);
  r += static_cast<char>(type >> 8);
  r += static_cast<char>(type);
  r += std::string("\0\x01\0\0\x0e\x10", 6);  // IN, TTL 3600
  r += static_cast<char>(rdata.size() >> 8);
  r += static_cast<char>(rdata.size());
  return r + rdata;
}

// An answer to query: its header and question, then the records.
std::string Answer(const std::string& query, int answers, int authorities, int additionals,
                   const std::string& records) {
  // Starting after the 12-byte header, the loop jumps from length byte to length byte until the
  // zero byte that ends the question's name. end + 5 keeps that zero byte plus QTYPE and QCLASS,
  // and cuts off anything after the question.
  size_t end = 12;
  while (end < query.size() && query[end] != 0) end += static_cast<unsigned char>(query[end]) + 1u;
  std::string a = query.substr(0, end + 5);
  // Sets only the QR bit in the flags, with rcode 0 (NOERROR).
  a[2] = static_cast<char>(0x80);
  a[3] = 0;
  // The question count is 1, followed by the given counts. Only the low byte of each count is
  // written, so every count must stay below 256.
  const int counts[] = {1, answers, authorities, additionals};
  for (int i = 0; i < 4; ++i) {
    a[4 + 2 * i] = 0;
    a[5 + 2 * i] = static_cast<char>(counts[i]);
  }
  // No EDNS in the answer: the question's OPT record is not echoed.
  return a + records;
}

}  // namespace

TEST(DnsLookupFailures, ATraceThroughEndlessDelegationsEndsAfterThirtyReferrals) {
  // A server that is the root, and then refers every question one label
  // deeper, to itself.
  std::atomic<int> referrals{0};
  const std::string glue = Record("ns.fake.", 1, std::string("\x7f\0\0\x01", 4));
  TUdpServer endless([&](const std::string& q) {
    // A question for the root has a zero byte as the first byte of its name, at offset 12.
    if (q.size() > 13 && q[12] == 0)  // the root's name servers
      return Answer(q, 1, 0, 1, Record(".", 2, Name("ns.fake.")) + glue);
    // Every other question counts one referral and gets an NS record for a zone one "a." label
    // deeper than the previous one. All of them point back to this same server through the glue.
    ++referrals;
    std::string zone = "test.";
    // With referrals at 3, the zone becomes a.a.a.test.
    for (int i = 0, n = referrals; i < n; ++i) zone = "a." + zone;
    return Answer(q, 0, 1, 1, Record(zone, 2, Name("ns.fake.")) + glue);
  });
  std::string deep = "test";
  // The name is forty labels deep, so the referrals never reach it before the trace's limit ends
  // the trace.
  for (int i = 0; i < 40; ++i) deep = "a." + deep;
  TDnsOptions options;
  options.server = endless.Address();
  options.type = "A";
  options.trace = true;
  options.timeoutMs = 1000;
  const TDnsResult result = DnsLookup(deep, options);
  EXPECT_EQ(result.traceEnd, "The trace ended after 30 referrals.");
  // The root's answer plus 31 referral answers make the 32 responses, while the trace's own text
  // counts 30 referrals.
  EXPECT_EQ(referrals, 31);
  EXPECT_EQ(result.responses.size(), 32u);
}

// Each accepted form is reduced to an address and a port. Port 53 is filled in when none is given,
// blanks around the field are trimmed, and localhost resolves to the IPv4 loopback first.
TEST(DnsServerField, TakesAddressesNamesAndPortsInEveryFormAndTheSystemList) {
  const struct {
    const char* field;
    const char* first;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1#53"},     {"127.0.0.1#5353", "127.0.0.1#5353"},
      {"127.0.0.1:5353", "127.0.0.1#5353"}, {"::1", "::1#53"},
      {"[::1]:5353", "::1#5353"},        {"::1#5353", "::1#5353"},
      {" localhost ", "127.0.0.1#53"},
  };
  for (const auto& c : cases) {
    TDnsOptions o;
    o.server = c.field;
    const auto servers = DnsServers(o);
    ASSERT_FALSE(servers.empty()) << c.field;
    // sin_port sits at the same offset as sin6_port in sockaddr_in6, so this cast reads the port
    // of either family.
    const uint16_t port = ntohs(reinterpret_cast<const sockaddr_in*>(&servers[0].storage)->sin_port);
    EXPECT_EQ(servers[0].Text() + "#" + std::to_string(port), c.first) << c.field;
  }
  // Port 0, a port above 65535 and a port that is not a number all throw.
  for (const char* bad : {"127.0.0.1#0", "127.0.0.1:99999", "host:port"}) {
    TDnsOptions o;
    o.server = bad;
    EXPECT_THROW(DnsServers(o), std::exception) << bad;
  }
  // The system's list: at most three, comments and other lines passed over.
  TTempFolder dir;
  TDnsOptions o;
  o.resolvConf = dir.Write("resolv.conf",
                           "# local\nsearch corvina.test\nnameserver 127.0.0.53 # stub\n"
                           "nameserver no-address\nnameserver ::1\nnameserver 10.0.0.1\n"
                           "nameserver 10.0.0.2\n");
  const auto servers = DnsServers(o);
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(servers[0].Text(), "127.0.0.53");
  EXPECT_EQ(servers[1].Text(), "::1");
  EXPECT_EQ(servers[2].Text(), "10.0.0.1");
  // A file without any nameserver line yields no server, and DnsServers throws instead of
  // returning an empty list.
  o.resolvConf = dir.Write("empty.conf", "search x\n");
  EXPECT_THROW(DnsServers(o), std::exception);
}
