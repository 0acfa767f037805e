#include <gtest/gtest.h>

#include "ErrorOf.h"
#include "IdURI.h"
#include "NetErrors.h"

namespace {

struct TParseCase {
  const char* url;
  const char* protocol;
  const char* user;
  const char* password;
  const char* host;
  const char* port;
  const char* path;
  const char* document;
  const char* params;
};

}  // namespace

TEST(URL, PartsOfEveryFormOfURL) {
  const TParseCase cases[] = {
      {"http://example.com", "http", "", "", "example.com", "", "/", "", ""},
      {"http://example.com/", "http", "", "", "example.com", "", "/", "", ""},
      {"HTTP://Example.COM:8080/a/b/c.html?x=1&y=2#top", "HTTP", "", "", "Example.COM", "8080",
       "/a/b/", "c.html", "?x=1&y=2"},
      {"http://user:secret@host/doc", "http", "user", "secret", "host", "", "/", "doc", ""},
      {"http://host?q=/a/b", "http", "", "", "host", "", "/", "", "?q=/a/b"},
      {"http:\\\\host\\dir\\file.txt", "http", "", "", "host", "", "/dir/", "file.txt", ""},
      {"ftp://files.example/pub/", "ftp", "", "", "files.example", "", "/pub/", "", ""},
      // Without "://" there is no host: the URL is a path or a bare document.
      {"/other/page.html", "", "", "", "", "", "/other/", "page.html", ""},
      {"page.html?a=b", "", "", "", "", "", "", "page.html", "?a=b"},
      {"www.example.com", "", "", "", "", "", "", "www.example.com", ""},
      {"sub/", "", "", "", "", "", "sub/", "", ""},
      // IPv6 addresses stand in brackets; the host is the address alone.
      {"http://[::1]/", "http", "", "", "::1", "", "/", "", ""},
      {"http://u@[2001:db8::1]:8080/x?y", "http", "u", "", "2001:db8::1", "8080", "/", "x",
       "?y"},
  };
  for (const TParseCase& c : cases) {
    const TIdURI uri = TIdURI::Parse(c.url);
    EXPECT_EQ(uri.Protocol, c.protocol) << c.url;
    EXPECT_EQ(uri.Username, c.user) << c.url;
    EXPECT_EQ(uri.Password, c.password) << c.url;
    EXPECT_EQ(uri.Host, c.host) << c.url;
    EXPECT_EQ(uri.Port, c.port) << c.url;
    EXPECT_EQ(uri.Path, c.path) << c.url;
    EXPECT_EQ(uri.Document, c.document) << c.url;
    EXPECT_EQ(uri.Params, c.params) << c.url;
  }
}

TEST(URL, IPv6AddressesInBrackets) {
  const struct {
    const char* url;
    const char* host;        // as the connection uses it
    const char* hostText;    // as a URL writes it
    const char* hostHeader;  // as the Host header names it
  } cases[] = {
      {"http://[::1]:81/", "::1", "[::1]", "[::1]"},
      {"http://host:81/", "host", "host", "host"},
      {"http://[2001:DB8:0:0::1]/", "2001:db8::1", "[2001:db8::1]", "[2001:db8::1]"},
      {"http://[::ffff:127.0.0.1]/", "::ffff:127.0.0.1", "[::ffff:127.0.0.1]",
       "[::ffff:127.0.0.1]"},
      // A zone is written "%25" in a URL and means nothing to the server.
      {"http://[fe80::1%25eth0]:8080/", "fe80::1%eth0", "[fe80::1%25eth0]", "[fe80::1]"},
      {"http://[fe80::1%eth0]/", "fe80::1%eth0", "[fe80::1%25eth0]", "[fe80::1]"},
  };
  for (const auto& c : cases) {
    const TIdURI uri = TIdURI::Parse(c.url);
    EXPECT_EQ(uri.Host, c.host) << c.url;
    EXPECT_EQ(uri.HostText(), c.hostText) << c.url;
    EXPECT_EQ(uri.HostHeaderText(), c.hostHeader) << c.url;
  }
  EXPECT_THROW(TIdURI::Parse("http://[::1/"), EIdException);
  EXPECT_THROW(TIdURI::Parse("http://[::1]x/"), EIdException);
  for (const char* bad : {"http://[zz::1]/", "http://[]/", "http://[1.2.3.4]/", "http://[::1%]/",
                          "http://[::1%25]/", "http://[fe80::1%25a*b]/", "http://[host]/"})
    EXPECT_EQ(ErrorOf([&] { TIdURI::Parse(bad); }),
              "The URL \"" + std::string(bad) + "\" has \"" +
                  std::string(bad).substr(7, std::string(bad).find(']') - 6) +
                  "\", which is no IPv6 address.")
        << bad;
}

TEST(URL, RelativePathsResolveAgainstTheBase) {
  const struct {
    const char* base;
    const char* path;
    const char* expected;
  } cases[] = {
      {"/a/b/", "/x/", "/x/"}, {"/a/b/", "", "/a/b/"},      {"/a/b/", "c/", "/a/b/c/"},
      {"/a/b/", "../", "/a/"}, {"/a/b/", "../../../", "/"}, {"/a/b/", "./c/./", "/a/b/c/"},
      {"", "", "/"},           {"/a//b/", "", "/a/b/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProcessPath(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(URL, RequestTargetsCannotBreakTheRequestLines) {
  EXPECT_EQ(EncodeRequestTarget("/a b/c?d=%41&e"), "/a%20b/c?d=%41&e");
  EXPECT_EQ(EncodeRequestTarget("/x\r\nHost: evil\r\n"), "/x%0D%0AHost:%20evil%0D%0A");
  EXPECT_EQ(EncodeRequestTarget("/\xc3\xa4\"<>"), "/%C3%A4%22%3C%3E");
}
