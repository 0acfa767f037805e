/*
 * Tests turning RDAP JSON into whois-style lines, choosing an RDAP service from a bootstrap file,
 * converting international names to ASCII, and running whole lookups that combine port 43 and
 * RDAP. The pure functions are checked on literal input. The RdapServer fixture starts one HTTPS
 * server per suite, with test certificates, and serves documents written for the tests.
 * TWhoisLookup queries that server through a TRdapClient that trusts the test CA. A lookup report
 * is a series of blocks, each headed by the bracketed host or URL that was asked, with "- Failed:"
 * lines where a step failed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ErrorOf.h"
#include "LoopbackServer.h"
#include "NginxServer.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "WhoisCache.h"
#include "WhoisIdn.h"
#include "WhoisQuery.h"
#include "WhoisRdap.h"
#include "WhoisServerList.h"
#include "utStrings.h"

namespace {

// True only if some line equals the given text exactly. A substring does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A registry's answer for example.test, pointing at its registrar's.
std::string RegistryAnswer(const std::string& registrarURL) {
  // The record has a registrar entity with a nested abuse contact, two name servers, an unsigned
  // DNSSEC flag, and a notice with a CR LF inside one line. It has a "self" link and a "related"
  // link to registrarURL. Only the related link is followed by lookups.
  return R"({"objectClassName":"domain","ldhName":"EXAMPLE.TEST","handle":"D1-TEST",
    "status":["client transfer prohibited","active"],
    "events":[{"eventAction":"registration","eventDate":"2001-02-03T04:05:06Z"},
              {"eventAction":"expiration","eventDate":"2031-02-03T04:05:06Z"},
              {"eventAction":"last changed","eventDate":"2025-01-01T00:00:00Z"}],
    "entities":[{"objectClassName":"entity","roles":["registrar"],"handle":"42",
      "publicIds":[{"type":"IANA Registrar ID","identifier":"42"}],
      "vcardArray":["vcard",[["version",{},"text","4.0"],["fn",{},"text","Example Registrar, Inc."]]],
      "entities":[{"roles":["abuse"],"vcardArray":["vcard",[["fn",{},"text","Abuse Desk"],
        ["email",{},"text","abuse@registrar.test"],["tel",{"type":"voice"},"uri","tel:+1.5555551234"]]]}]}],
    "nameservers":[{"objectClassName":"nameserver","ldhName":"NS1.REGISTRAR.TEST"},
                   {"objectClassName":"nameserver","ldhName":"NS2.REGISTRAR.TEST"}],
    "secureDNS":{"delegationSigned":false},
    "links":[{"rel":"self","href":"https://registry.test/domain/example.test","type":"application/rdap+json"},
             {"rel":"related","href":")" +
         registrarURL + R"(","type":"application/rdap+json"}],
    "notices":[{"title":"Terms of Use","description":["Line one\r\nbroken","Line two"]}]})";
}

// A registrant with name, organisation, e-mail and a postal address whose empty fields must be
// dropped. It also has one entity with two roles. Its related link is of type text/html, so
// RdapRelatedLinks must not return it.
const char* kRegistrarAnswer = R"({"objectClassName":"domain","ldhName":"example.test",
  "entities":[{"roles":["registrant"],"vcardArray":["vcard",[["fn",{},"text","Jane Owner"],
    ["org",{},"text","Owner Ltd"],["email",{},"text","owner@example.test"],
    ["adr",{},"text",["","","1 Main St","Springfield","","12345","US"]]]]},
    {"roles":["technical","administrative"],"vcardArray":["vcard",[["email",{},"text","tech@example.test"]]]}],
  "links":[{"rel":"related","href":"https://ignored.example/","type":"text/html"}]})";

}  // namespace

// Event actions map to whois field names, and entity roles are capitalised and joined with commas.
// The "tel:" prefix is dropped from phone numbers. The CR and the LF in "Line one\r\nbroken" each
// become a space, which gives two spaces.
TEST(Rdap, AnswersAsWhoisLines) {
  const std::vector<std::string> lines = RenderRdapDomain(RegistryAnswer("https://r.test/x"));
  for (const char* line :
       {"Domain Name: EXAMPLE.TEST", "Registry Domain ID: D1-TEST",
        "Domain Status: client transfer prohibited", "Creation Date: 2001-02-03T04:05:06Z",
        "Registry Expiry Date: 2031-02-03T04:05:06Z", "Updated Date: 2025-01-01T00:00:00Z",
        "Registrar: Example Registrar, Inc.", "Registrar IANA ID: 42", "Entity: Registrar (42)",
        "Entity: Abuse", "Email: abuse@registrar.test", "Phone: +1.5555551234",
        "Name Server: NS1.REGISTRAR.TEST", "Name Server: NS2.REGISTRAR.TEST", "DNSSEC: unsigned",
        "Notice: Terms of Use", "Line one  broken", "Line two"})
    EXPECT_TRUE(Has(lines, line)) << line;
  EXPECT_EQ(lines.front(), "Domain Name: EXAMPLE.TEST");
  const std::vector<std::string> registrar = RenderRdapDomain(kRegistrarAnswer);
  for (const char* line :
       {"Entity: Registrant", "Name: Jane Owner", "Organization: Owner Ltd",
        "Email: owner@example.test", "Address: 1 Main St, Springfield, 12345, US",
        "Entity: Technical, Administrative", "Email: tech@example.test"})
    EXPECT_TRUE(Has(registrar, line)) << line;

  // Only the related link of type application/rdap+json is returned. The self link is left out.
  EXPECT_EQ(RdapRelatedLinks(RegistryAnswer("https://r.test/x")),
            std::vector<std::string>{"https://r.test/x"});
  EXPECT_TRUE(RdapRelatedLinks(kRegistrarAnswer).empty());

  const struct {
    const char* json;
    const char* error;
  } bad[] = {
      {"not json", "The RDAP answer is no JSON"},
      {"[1,2]", "The RDAP answer is no domain object."},
      {R"({"objectClassName":"entity"})", "The RDAP answer is no domain object."},
      {"", "The RDAP answer is no JSON"},
  };
  for (const auto& b : bad)
    EXPECT_EQ(ErrorOf([&] { RenderRdapDomain(b.json); }).find(b.error), 0u) << b.json;
  // 100 nested arrays exceed the 64-level limit and are rejected with a fixed message.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  EXPECT_EQ(ErrorOf([&] { RenderRdapDomain(deep); }),
            "The RDAP answer is nested deeper than 64 levels.");
}

// Each service pairs a list of endings with a list of URLs. An https URL wins over an http one,
// and a trailing slash is added when missing. The longest matching ending wins, so a.co.uk goes to
// the co.uk service while a.org.uk falls back to uk. Matching ignores case and a trailing dot, and
// it must fall on a label boundary. Malformed entries are skipped.
TEST(Rdap, TheBootstrapNamesEachEndingsService) {
  TRdapBootstrap bootstrap;
  bootstrap.Load(R"({"version":"1.0","services":[
    [["info","mobi"],["http://rdap.example/","https://rdap.example/info"]],
    [["co.uk"],["https://uk.example/rdap"]],
    [["uk"],["https://nominet.example/"]],
    ["broken"], [[1],[2]]]})");
  const struct {
    const char* domain;
    const char* service;
  } cases[] = {{"example.info", "https://rdap.example/info/"},
               {"EXAMPLE.MOBI.", "https://rdap.example/info/"},
               {"a.co.uk", "https://uk.example/rdap/"},
               {"a.org.uk", "https://nominet.example/"},
               {"examplemobi", ""},
               {"example.com", ""}};
  for (const auto& c : cases) EXPECT_EQ(bootstrap.ServiceFor(c.domain), c.service) << c.domain;
  // A bootstrap with no services is an error rather than an empty table.
  EXPECT_EQ(ErrorOf([&] { bootstrap.Load("{}"); }), "The RDAP bootstrap file has no services.");

  // An override folder's service wins over the shipped one for its ending;
  // a broken override file is named in the error.
  {
    TTempFolder program, user;
    program.Write("rdap-dns.json", R"({"services":[[["test"],["https://shipped.test/"]]]})");
    user.Write("rdap-dns.json", R"({"services":[[["test"],["https://mine.test/"]]]})");
    TRdapBootstrap both;
    // LoadFromFolder reads rdap-dns.json from the program folder and then from each override
    // folder. A service from the override folder replaces the shipped one for the same ending.
    both.LoadFromFolder(program.Path(), {user.Path()});
    EXPECT_EQ(both.ServiceFor("a.test"), "https://mine.test/");
    user.Write("rdap-dns.json", "{broken");
    try {
      both.LoadFromFolder(program.Path(), {user.Path()});
      ADD_FAILURE() << "a broken file was read";
    } catch (const ERdapError& e) {
      EXPECT_NE(std::string(e.what()).find(user.Path() + "rdap-dns.json"), std::string::npos);
    }
  }
  // The file the program ships covers the generic endings that left port 43.
  TRdapBootstrap shipped;
  // CORVINA_DATA_DIR names the folder holding the data files that ship with the program. Each
  // listed ending must resolve to an https service.
  shipped.LoadFromFolder(std::string(CORVINA_DATA_DIR) + "/");
  for (const char* domain : {"example.info", "example.mobi", "example.pro", "example.jobs",
                             "example.travel", "example.com"})
    EXPECT_TRUE(StartsWith(shipped.ServiceFor(domain), "https://")) << domain;
}

// A name with non-ASCII letters becomes its lowercase xn-- form, while an all-ASCII name is
// returned untouched, case included. A symbol that is no letter, or bytes that are not UTF-8, make
// the call return false with an error saying the name cannot be written in ASCII.
TEST(Rdap, InternationalNamesInTheirASCIIForm) {
  const struct {
    const char* typed;
    const char* ascii;  // nullptr: cannot be written in ASCII
  } cases[] = {{"b\xc3\xbc"
                "cher.de",
                "xn--bcher-kva.de"},
               {"B\xc3\x9c"
                "CHER.DE",
                "xn--bcher-kva.de"},
               {"example.com", "example.com"},
               {"Example.COM", "Example.COM"},
               {"xn--bcher-kva.de", "xn--bcher-kva.de"},
               {"\xe2\x98\x83.com", nullptr},  // a snowman is no letter
               {"M\xfcller.de", nullptr}};     // not UTF-8
  for (const auto& c : cases) {
    std::string ascii, error;
    EXPECT_EQ(WhoisDomainToAscii(c.typed, ascii, error), c.ascii != nullptr) << c.typed;
    if (c.ascii) {
      EXPECT_EQ(ascii, c.ascii);
    } else {
      EXPECT_NE(error.find("cannot be written in ASCII"), std::string::npos) << error;
    }
  }
}

namespace {

// The RDAP server of the tests: nginx over HTTPS with a certificate of a
// test CA the client trusts, serving documents written for the tests.
class RdapServer : public ::testing::Test {
 protected:
  // Runs once for the suite. If the server or the test certificates are unavailable, nginx stays
  // null and SetUp skips every test.
  static void SetUpTestSuite() {
    std::string why;
    if (!TNginxServer::Available(why) || !TTestCertificates::Available(why)) return;
    // Both objects live until TearDownTestSuite deletes them and are shared by all tests of the
    // suite.
    certificates = new TTestCertificates;
    nginx = new TNginxServer(R"(
      default_type application/rdap+json;
      location = /rdap/domain/limited.test { add_header Retry-After 30 always; return 429 '{}'; }
      location = /rdap/domain/loop.test { return 302 /rdap/domain/loop.test; }
    )",
                             certificates->ServerCertificate(), certificates->ServerKey());
    // The registry document links to the registrar document on the same server, so a lookup of
    // example.test asks both.
    nginx->WriteDocument("rdap/domain/example.test",
                         RegistryAnswer(nginx->Url("/registrar/domain/example.test")));
    nginx->WriteDocument("registrar/domain/example.test", kRegistrarAnswer);
    // A registry whose "registrar" is the registry's own record: no URL twice.
    nginx->WriteDocument("rdap/domain/self.test",
                         RegistryAnswer(nginx->Url("/rdap/domain/self.test")));
    // 5 MiB of spaces is more than the 4194304-byte limit the client enforces, which the failure
    // text reports.
    nginx->WriteDocument("rdap/domain/huge.test", std::string(5u << 20, ' '));
    // JSON cut off in the middle of an object.
    nginx->WriteDocument("rdap/domain/broken.test", "{\"objectClassName\": ");
  }
  static void TearDownTestSuite() {
    delete nginx;
    delete certificates;
    nginx = nullptr;
    certificates = nullptr;
  }
  // Runs before each test. The client trusts the test CA, and the bootstrap sends every "test"
  // ending to this server's /rdap/ path.
  void SetUp() override {
    std::string why;
    if (!nginx && (!TNginxServer::Available(why) || !TTestCertificates::Available(why)))
      GTEST_SKIP() << why;
    client.CaFile = certificates->CaFile();
    bootstrap.Load(R"({"services":[[["test"],[")" + nginx->Url("/rdap/") + R"("]]]})");
  }
  // A lookup of the tests: port 43 at host, RDAP from the bootstrap.
  std::string Lookup(const std::string& domain, const std::string& host, bool rdapOnly = false,
                     int port = 43) {
    TIdWhois whois;
    whois.Host = host;
    whois.Port = port;
    TWhoisLookup lookup(whois);
    lookup.SetRdap(&bootstrap, &client);
    return rdapOnly ? lookup.RunRdap(domain, "header") : lookup.Run(domain, "header");
  }
  static TTestCertificates* certificates;
  static TNginxServer* nginx;
  TRdapClient client;
  TRdapBootstrap bootstrap;
};
TTestCertificates* RdapServer::certificates = nullptr;
TNginxServer* RdapServer::nginx = nullptr;

}  // namespace

TEST_F(RdapServer, ARegistryAndItsRegistrarInOneReport) {
  // kNoWhoisServer means the ending has no port-43 server, so the lookup goes straight to RDAP.
  const std::string report = Lookup("example.test", kNoWhoisServer);
  const std::string registry = "[" + nginx->Url("/rdap/domain/example.test") + "]\r\n";
  const std::string registrar = "[" + nginx->Url("/registrar/domain/example.test") + "]\r\n";
  ASSERT_NE(report.find(registry), std::string::npos) << report;
  ASSERT_NE(report.find(registrar), std::string::npos) << report;
  // The registry's block comes first, then the registrar's block reached through the related link.
  EXPECT_LT(report.find(registry), report.find(registrar));
  EXPECT_NE(report.find("\r\nRegistrar: Example Registrar, Inc.\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nEmail: owner@example.test\r\n"), std::string::npos);
  EXPECT_EQ(report.find("- Failed"), std::string::npos) << report;

  // The cache finds its e-mail addresses and name servers as in a port-43
  // report.
  TTempFolder folder;
  TWhoIsCache cache(folder.Path() + "lookups.sqlite");
  // Any time value will do here. Only the stored matches are checked.
  cache.AddDomainInfo("example.test", std::string_view(report), 46000.5);
  TSQLiteTable rows = cache.Database().GetTable("SELECT match FROM searches ORDER BY searchid");
  std::vector<std::string> matches;
  for (; !rows.Eof(); rows.Next()) matches.push_back(rows.FieldAsString(0));
  for (const char* match : {"abuse@registrar.test", "owner@example.test", "tech@example.test",
                            "NS1.REGISTRAR.TEST", "NS2.REGISTRAR.TEST"})
    EXPECT_TRUE(Has(matches, match)) << match;

  // The same record twice is asked once.
  const std::string self = Lookup("self.test", kNoWhoisServer, true);
  // The first and last positions of the self URL's header coincide, so the record is asked only
  // once even though it links to itself.
  EXPECT_EQ(self.find("[" + nginx->Url("/rdap/domain/self.test") + "]"),
            self.rfind("[" + nginx->Url("/rdap/domain/self.test") + "]"));
}

// Each server response that is not domain data becomes a failed block with a specific reason. A
// missing document gives 404. limited.test answers 429 with Retry-After 30, and that wait is
// quoted in the message. loop.test redirects to itself until the limit of 5 redirects.
TEST_F(RdapServer, AnswersThatAreNoDomainDataBecomeFailedBlocks) {
  const struct {
    const char* domain;
    const char* failure;
  } cases[] = {
      {"missing.test", "- Failed: RDAP: the domain is not registered there (404 Not Found)."},
      {"limited.test",
       "- Failed: RDAP: too many requests (429); the server asks to wait 30 seconds."},
      {"huge.test", "- Failed: RDAP answer too long: the server sent more than 4194304 bytes."},
      {"broken.test", "- Failed: The RDAP answer is no JSON"},
      {"loop.test", "- Failed: RDAP request failed: Maximum (5) redirects followed"},
  };
  for (const auto& c : cases) {
    const std::string report = Lookup(c.domain, kNoWhoisServer, true);
    EXPECT_NE(report.find(c.failure), std::string::npos) << c.domain << ":\n" << report;
  }
  // A client that does not trust the test CA refuses the server.
  client.CaFile.clear();
  EXPECT_NE(Lookup("example.test", kNoWhoisServer, true).find("- Failed: RDAP request failed: SSL"),
            std::string::npos);
}

TEST_F(RdapServer, PortFortyThreeWhereItRunsRdapWhereItDoesNot) {
  // A port-43 server that answers: no RDAP.
  TLoopbackServer whois(TLoopbackServer::Answer("Domain Name: EXAMPLE.TEST\n"));
  const std::string answered = Lookup("example.test", "127.0.0.1", false, whois.Port());
  EXPECT_NE(answered.find("[127.0.0.1]\r\nDomain Name: EXAMPLE.TEST\r\n"), std::string::npos);
  EXPECT_EQ(answered.find("[https://"), std::string::npos);
  // One that no longer runs: its RDAP service after the failed block.
  const std::string switchedOff = Lookup("example.test", "127.0.0.1", false, UnusedLoopbackPort());
  EXPECT_NE(switchedOff.find("[127.0.0.1]\r\n\r\n- Failed: Socket Error # 10061"),
            std::string::npos);
  EXPECT_NE(switchedOff.find("[" + nginx->Url("/rdap/domain/example.test") + "]"),
            std::string::npos);
  // An ending without either.
  const std::string none = Lookup("example.nowhere", kNoWhoisServer);
  EXPECT_NE(none.find("- Failed: No port-43 whois server and no RDAP service is known"),
            std::string::npos);
  // A name that cannot be written in ASCII is asked nowhere.
  const std::string snowman = Lookup("\xe2\x98\x83.test", kNoWhoisServer);
  EXPECT_NE(snowman.find("cannot be written in ASCII"), std::string::npos);
  EXPECT_EQ(snowman.find("[https://"), std::string::npos);
}

// Same flow over the IPv6 loopback. A port-43 server answers on ::1, and an HTTPS server is given
// a certificate issued by a CA made for this test.
TEST(WhoisOverIPv6, APort43AndAnRdapServerAtIPv6Addresses) {
  std::string why;
  if (!IPv6LoopbackAvailable(why) || !TNginxServer::Available(why)) GTEST_SKIP() << why;
  TLoopbackServer whois(TLoopbackServer::Answer("Domain Name: EXAMPLE.TEST\n"), "::1");
  TIdWhois client;
  client.Host = "::1";
  client.Port = whois.Port();
  const std::string port43 = TWhoisLookup(client).Run("example.test", "header");
  EXPECT_NE(port43.find("[::1]\r\nDomain Name: EXAMPLE.TEST\r\n"), std::string::npos) << port43;

  TTestCA ca("Corvina test CA");
  const TTestCA::TIssued issued = ca.Issue("::1", {"::1"});
  TNginxServer nginx("default_type application/rdap+json;", issued.certificate, issued.key, "::1");
  const std::string registry = nginx.Url("/rdap/domain/example.test");
  // The URL writes the IPv6 literal in brackets, as URLs require.
  ASSERT_EQ(registry.rfind("https://[::1]:", 0), 0u);
  nginx.WriteDocument("rdap/domain/example.test",
                      RegistryAnswer(nginx.Url("/registrar/domain/example.test")));
  nginx.WriteDocument("registrar/domain/example.test", kRegistrarAnswer);
  TRdapClient rdap;
  rdap.CaFile = ca.CertificateFile();
  TRdapBootstrap bootstrap;
  bootstrap.Load(R"({"services":[[["test"],[")" + nginx.Url("/rdap/") + R"("]]]})");
  TIdWhois none;
  none.Host = kNoWhoisServer;
  TWhoisLookup lookup(none);
  lookup.SetRdap(&bootstrap, &rdap);
  const std::string report = lookup.RunRdap("example.test", "header");
  EXPECT_NE(report.find("[" + registry + "]\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nEmail: owner@example.test\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("- Failed"), std::string::npos) << report;
}

// The table holds name=value lines, from an ending to its port-43 server. The checks cover
// two-label endings and a name already in ASCII form. ValueOf reads the part after the name.
TEST(WhoisServerTable, TheShippedTableCoversEveryTopLevelDomain) {
  TStringList table;
  LoadWhoisServerList(std::string(CORVINA_DATA_DIR) + "/", table);
  EXPECT_GT(table.Count(), 1400u);
  EXPECT_EQ(WhoisGetServer(table, "example.com"), "whois.verisign-grs.com");
  EXPECT_EQ(WhoisGetServer(table, "example.de"), "whois.denic.de");
  EXPECT_EQ(WhoisGetServer(table, "example.co.za"), "whois.registry.net.za");
  EXPECT_EQ(WhoisGetServer(table, "xn--80aswg.xn--p1ai"), "whois.tcinet.ru");
  size_t none = 0;
  for (const std::string& line : table.Lines())
    none += TStringList::ValueOf(line) == kNoWhoisServer;
  EXPECT_GT(none, 100u);  // endings whose registry runs no port-43 server
}
