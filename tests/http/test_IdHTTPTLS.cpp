// The HTTP client over TLS against nginx with certificates of the test's
// own CA, and against servers that must fail: each failure with its
// message and the chain the server sent kept.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "ErrorOf.h"
#include "HttpScriptServer.h"
#include "IdHTTP.h"
#include "IdIOHandlerTLS.h"
#include "LoopbackServer.h"
#include "NginxServer.h"
#include "TestCertificates.h"

namespace {

// A client with the TLS transport, trusting the test's CA, and a record of
// its exchanges.
struct TTLSClient {
  TIdCookieManager cookies;
  TIdIOHandlerTLS* tls = nullptr;
  std::unique_ptr<TIdHTTP> http;
  std::vector<TIdHTTPExchange> exchanges;
  explicit TTLSClient(const std::string& caFile = "") {
    auto handler = std::make_unique<TIdIOHandlerTLS>();
    tls = handler.get();
    tls->CaFile = caFile;
    http = std::make_unique<TIdHTTP>(std::move(handler));
    http->CookieManager = &cookies;
    http->ReadTimeout = 5000;
    http->OnExchange = [this](TIdHTTP&, const TIdHTTPExchange& e) { exchanges.push_back(e); };
  }
  std::string Get(const std::string& url) {
    TMemoryStream body;
    http->Get(url, body);
    return body.ToString();
  }
};

const char* kLocations = R"(
    absolute_redirect off;
    location = /show { return 200 "cookie=[$http_cookie] method=[$request_method]"; }
    location = /secure {
      add_header Set-Cookie "secret=1; Path=/; Secure";
      add_header Set-Cookie "open=2; Path=/";
      return 200 "set";
    }
    location = /form { return 200 "posted [$request_body] $content_type"; }
)";

// The SHA-256 fingerprint openssl prints for a PEM file's first certificate.
std::string OpenSslFingerprint(const std::string& pem) {
  std::string out;
  if (FILE* p = ::popen(("openssl x509 -noout -fingerprint -sha256 -in " + pem).c_str(), "r")) {
    std::array<char, 256> line{};
    while (std::fgets(line.data(), line.size(), p)) out += line.data();
    ::pclose(p);
  }
  const size_t eq = out.find('=');
  return eq == std::string::npos ? "" : out.substr(eq + 1, out.find('\n') - eq - 1);
}

class HttpsAgainstNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!TNginxServer::Available(why)) GTEST_SKIP() << why;
  }
};

}  // namespace

TEST_F(HttpsAgainstNginx, GetHeadPostCookiesAndAKeptConnection) {
  TTestCertificates certs;
  TNginxServer nginx(kLocations, certs.ServerCertificate(), certs.ServerKey());
  nginx.WriteDocument("index.html", "<p>over TLS</p>");
  TTLSClient c(certs.CaFile());
  EXPECT_EQ(c.Get(nginx.Url("/index.html")), "<p>over TLS</p>");
  ASSERT_EQ(c.exchanges.size(), 1u);
  const TIdHTTPExchange& first = c.exchanges[0];
  EXPECT_EQ(first.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_TRUE(first.Tls);
  EXPECT_FALSE(first.Reused);
  EXPECT_TRUE(first.Session.Version == "TLSv1.3" || first.Session.Version == "TLSv1.2");
  EXPECT_EQ(first.Session.Alpn, "http/1.1");
  EXPECT_FALSE(first.Session.Cipher.empty());
  EXPECT_TRUE(first.Session.Trusted);
  ASSERT_EQ(first.Session.Chain.size(), 1u);
  const TIdCertificateInfo& leaf = first.Session.Chain[0];
  EXPECT_NE(leaf.Subject.find("CN = 127.0.0.1"), std::string::npos) << leaf.Subject;
  EXPECT_NE(leaf.Issuer.find("CN = Corvina test CA"), std::string::npos) << leaf.Issuer;
  EXPECT_EQ(leaf.AltNames, (std::vector<std::string>{"IP Address:127.0.0.1", "DNS:localhost"}));
  EXPECT_EQ(leaf.KeyType, "EC");
  EXPECT_EQ(leaf.KeyBits, 256);
  EXPECT_EQ(leaf.Sha256, OpenSslFingerprint(certs.ServerCertificate()));
  EXPECT_GE(leaf.DaysLeft, 28);
  // Each phase after the one before.
  const TIdHTTPTimes& t = first.Times;
  EXPECT_LE(t.NameLookup, t.Connect);
  EXPECT_LE(t.Connect, t.TlsHandshake);
  EXPECT_LE(t.TlsHandshake, t.RequestSent);
  EXPECT_LE(t.RequestSent, t.FirstByte);
  EXPECT_LE(t.FirstByte, t.Total);
  EXPECT_GT(t.TlsHandshake, t.Connect);

  // The same connection carries the next requests (TLS 1.3's tickets do
  // not count as a dropped connection).
  c.http->Head(nginx.Url("/index.html"));
  EXPECT_EQ(c.http->Response.ResponseCode, 200);
  EXPECT_EQ(c.Get("/show"), "cookie=[] method=[GET]");
  ASSERT_EQ(c.exchanges.size(), 3u);
  EXPECT_TRUE(c.exchanges[1].Reused);
  EXPECT_TRUE(c.exchanges[2].Reused);
  EXPECT_EQ(c.exchanges[2].Times.Connect, 0);

  // A Secure cookie goes back over TLS only.
  c.Get("/secure");
  EXPECT_EQ(c.Get("/show"), "cookie=[secret=1; open=2] method=[GET]");
  TNginxServer plain(kLocations);
  c.cookies.AddCookie("secret=1; Path=/; Secure", "127.0.0.1");
  c.cookies.AddCookie("open=2; Path=/", "127.0.0.1");
  EXPECT_EQ(c.Get(plain.Url("/show")), "cookie=[open=2] method=[GET]");

  TStringList fields;
  fields.Add("a=b c");
  TMemoryStream body;
  c.http->Post(nginx.Url("/form"), fields, body);
  EXPECT_EQ(body.ToString(), "posted [] application/x-www-form-urlencoded");
}

TEST_F(HttpsAgainstNginx, PlainAndTLSServersOnIPv6AtAnAddressInBrackets) {
  std::string why;
  if (!IPv6LoopbackAvailable(why)) GTEST_SKIP() << why;
  TTestCA ca("Corvina test CA");
  const TTestCA::TIssued forV6 = ca.Issue("::1", {"::1"});
  const std::string locations =
      std::string(kLocations) + "    location = /host { return 200 \"host=$http_host\"; }\n";
  TNginxServer plain(locations, "", "", "::1");
  TNginxServer tls(locations, forV6.certificate, forV6.key, "::1");
  ASSERT_EQ(tls.Url("/").rfind("https://[::1]:", 0), 0u);
  TTLSClient c(ca.CertificateFile());
  EXPECT_EQ(c.Get(plain.Url("/host")), "host=[::1]:" + std::to_string(plain.Port()));
  EXPECT_EQ(c.Get(tls.Url("/host")), "host=[::1]:" + std::to_string(tls.Port()));
  ASSERT_EQ(c.exchanges.size(), 2u);
  EXPECT_TRUE(c.exchanges[1].Session.Trusted);
  EXPECT_EQ(c.exchanges[1].Session.Chain.at(0).AltNames,
            std::vector<std::string>{"IP Address:::1"});
  // Cookies of an IPv6 host go back to it.
  c.Get(tls.Url("/secure"));
  EXPECT_EQ(c.Get("/show"), "cookie=[secret=1; open=2] method=[GET]");
  // A certificate for 127.0.0.1 does not name ::1.
  const TTestCA::TIssued forV4 = ca.Issue("127.0.0.1", {"127.0.0.1", "localhost"});
  TNginxServer wrong("", forV4.certificate, forV4.key, "::1");
  TTLSClient d(ca.CertificateFile());
  const std::string error = ErrorOf([&] { d.Get(wrong.Url("/")); });
  EXPECT_NE(error.find("IP address mismatch"), std::string::npos) << error;
}

TEST_F(HttpsAgainstNginx, RedirectsBetweenHttpAndHttps) {
  TTestCertificates certs;
  // http -> https -> http.
  TNginxServer plain("location = /end { return 200 \"plain end\"; }");
  TNginxServer secure("location = /middle { return 302 " + plain.Url("/end") + "; }",
                      certs.ServerCertificate(), certs.ServerKey());
  TTLSClient c(certs.CaFile());
  THttpScriptServer start([&secure](const THttpRequest&, int) {
    return HttpAnswer("HTTP/1.1 302 Found", {"Location: " + secure.Url("/middle")}, "");
  });
  EXPECT_EQ(c.Get(start.Url("/start")), "plain end");
  ASSERT_EQ(c.exchanges.size(), 3u);
  EXPECT_FALSE(c.exchanges[0].Tls);
  EXPECT_TRUE(c.exchanges[1].Tls);
  EXPECT_EQ(c.exchanges[1].StatusLine, "HTTP/1.1 302 Moved Temporarily");
  EXPECT_FALSE(c.exchanges[2].Tls);
}

TEST_F(HttpsAgainstNginx, ChainsTheSystemDoesNotTrustStopTheQueryAndAreKept) {
  TTestCA ca("Corvina test CA");
  TTestCA stranger("Unknown CA");
  TTempFolder own;
  const struct {
    const char* what;
    TTestCA::TIssued issued;
    const char* host;
    std::string reason;
  } cases[] = {
      {"expired", ca.Issue("127.0.0.1", {"127.0.0.1"}, -10, -1), "127.0.0.1",
       "certificate has expired"},
      {"wrong host", ca.Issue("other.example", {"other.example"}), "localhost",
       "hostname mismatch"},
      {"wrong address", ca.Issue("other.example", {"other.example"}), "127.0.0.1",
       "IP address mismatch"},
      {"unknown CA", stranger.Issue("127.0.0.1", {"127.0.0.1"}), "127.0.0.1",
       "unable to get local issuer certificate"},
      {"self-signed", TTestCA::SelfSigned("127.0.0.1", {"127.0.0.1"}, own), "127.0.0.1",
       "self-signed certificate"},
  };
  for (const auto& k : cases) {
    TNginxServer nginx("", k.issued.certificate, k.issued.key);
    nginx.WriteDocument("index.html", "never read");
    TTLSClient c(ca.CertificateFile());
    TMemoryStream body;
    const std::string url = "https://" + std::string(k.host) + ":" + std::to_string(nginx.Port()) + "/index.html";
    const std::string error = ErrorOf([&] { c.http->Get(url, body); });
    EXPECT_EQ(error.rfind("The server's certificate is not trusted: ", 0), 0u) << k.what << ": " << error;
    EXPECT_NE(error.find(k.reason), std::string::npos) << k.what << ": " << error;
    EXPECT_EQ(body.Size(), 0u) << k.what;
    EXPECT_FALSE(c.http->Connected()) << k.what;
    // The chain stays to be shown.
    EXPECT_FALSE(c.tls->Info().Session.Chain.empty()) << k.what;
    EXPECT_FALSE(c.tls->Info().Session.Trusted) << k.what;
    EXPECT_TRUE(c.exchanges.empty()) << k.what;
  }
}

TEST_F(HttpsAgainstNginx, HandshakesThatCannotSucceedEndWithTheirReason) {
  TTestCertificates certs;
  // A server of TLS 1.0 only.
  TNginxServer old("ssl_protocols TLSv1; ssl_ciphers DEFAULT@SECLEVEL=0;",
                   certs.ServerCertificate(), certs.ServerKey());
  TTLSClient c(certs.CaFile());
  EXPECT_EQ(ErrorOf([&] { c.Get(old.Url("/")); }).rfind("TLS handshake failed: ", 0), 0u);
  // A server that speaks no TLS at all.
  TNginxServer plain("");
  EXPECT_EQ(ErrorOf([&] { c.Get("https://127.0.0.1:" + std::to_string(plain.Port()) + "/"); })
                .rfind("TLS handshake failed: ", 0),
            0u);
  // A server that accepts and then says nothing: the handshake's bound.
  TLoopbackServer silent(TLoopbackServer::Stall(10000));
  c.tls->HandshakeTimeout = 400;
  EXPECT_EQ(ErrorOf([&] { c.Get("https://127.0.0.1:" + std::to_string(silent.Port()) + "/"); }),
            "TLS handshake timed out: the server took more than 0.4 seconds.");
}

TEST_F(HttpsAgainstNginx, AChainOfMoreThanTenCertificatesIsRefused) {
  TTestCA root("Root");
  std::vector<std::unique_ptr<TTestCA>> intermediates;
  const TTestCA* parent = &root;
  for (int i = 0; i < 11; ++i) {
    intermediates.push_back(std::make_unique<TTestCA>("Intermediate " + std::to_string(i), parent));
    parent = intermediates.back().get();
  }
  const TTestCA::TIssued leaf = parent->Issue("127.0.0.1", {"127.0.0.1"});
  TNginxServer nginx("", leaf.certificate, leaf.key);
  TTLSClient c(root.CertificateFile());
  EXPECT_EQ(ErrorOf([&] { c.Get(nginx.Url("/")); }),
            "The server's certificate chain is too long: it has 12 certificates, more than 10.");
}
