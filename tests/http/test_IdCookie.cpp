/*
 * Tests cookie parsing, HTTP date reading and the cookie store against the fixed moment kNow, so
 * that expiry and MAX-AGE results repeat. TStore wraps a TIdCookieManager whose OnNewCookie hook
 * records each cookie offered as "domainpath|name=value" and answers with accept. This lets a test
 * see what was offered apart from what Cookies() keeps. Cases go in through AddCookie with the
 * request host, and GenerateCookieList shows what would be sent for a host and path. RemoveExpired
 * runs in between where time matters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

#include "IdCookieManager.h"
#include "IdHTTPDates.h"

namespace {

// 2026-12-11 13:00:00 UTC.
constexpr std::time_t kNow = 1796994000;

// A store that records every cookie offered to it.
struct TStore {
  TIdCookieManager manager;
  std::vector<std::string> offered;
  bool accept = true;
  TStore() {
    // The hook sees each cookie before it is stored; setting v to false refuses it, which tests do
    // by clearing accept.
    manager.OnNewCookie = [this](TIdCookieManager&, TIdNetscapeCookie& c, bool& v) {
      offered.push_back(c.Domain + c.Path + "|" + c.CookieName + "=" + c.Value);
      v = accept;
    };
  }
};

}  // namespace

TEST(Cookies, SetCookieAttributes) {
  TIdCookieRFC2109 c;
  c.Parse(
      "SID=31d4d96e; path=\"/docs\"; Domain=.example.com; secure; max-age=60; Version=1; "
      "Comment=hi;",
      "www.example.com", kNow);
  EXPECT_EQ(c.CookieName, "SID");
  EXPECT_EQ(c.Value, "31d4d96e");
  EXPECT_EQ(c.Path, "/docs");
  EXPECT_EQ(c.Domain, ".example.com");
  EXPECT_TRUE(c.Secure);
  EXPECT_EQ(c.MaxAge, 60);
  EXPECT_EQ(c.Version, "1");
  EXPECT_EQ(c.Comment, "hi");
  EXPECT_EQ(c.InternalVersion, TIdCookieVersion::cvNetscape);  // no EXPIRES
  // MAX-AGE becomes a local date (TZ is UTC in the tests).
  EXPECT_EQ(c.Expires, "Fri, 11 Dec 2026 13:01:00 +0000");

  TIdCookieRFC2109 e;
  // When EXPIRES is present, InternalVersion becomes cvRFC2109 and the past date wins over
  // max-age=5, so the cookie is already expired at kNow.
  e.Parse("a=b=c; expires=Wed, 09 Jun 2021 10:18:14 GMT; max-age=5", "h.test", kNow);
  // The value runs from the first '=' to the ';', so later '=' signs stay in it. Without a Domain
  // attribute the request host is used, and Path stays empty.
  EXPECT_EQ(e.Value, "b=c");
  EXPECT_EQ(e.Expires, "Wed, 09 Jun 2021 10:18:14 GMT");
  EXPECT_EQ(e.Domain, "h.test");
  EXPECT_EQ(e.Path, "");
  EXPECT_FALSE(e.Secure);
  EXPECT_EQ(e.InternalVersion, TIdCookieVersion::cvRFC2109);
  EXPECT_TRUE(e.IsExpired(kNow));
}

TEST(Cookies, SetCookie2AttributesAndPorts) {
  TIdCookieRFC2965 c;
  // CommentURL keeps its quotes. Port keeps only 80 and 8080: the blank after a comma is ignored,
  // and 'x' and 70000 are dropped.
  c.Parse("n=v; Version=1; CommentURL=\"http://x/\"; Discard; Port=\"80,8080, x,70000\"", "h",
          kNow);
  EXPECT_EQ(c.CommentURL, "\"http://x/\"");
  EXPECT_TRUE(c.Discard);
  EXPECT_EQ(c.PortList, (std::vector<int32_t>{80, 8080}));
  TIdCookieRFC2965 d;
  // With no Port attribute, the list holds 80.
  d.Parse("n=v", "h", kNow);
  EXPECT_EQ(d.PortList, std::vector<int32_t>{80});
}

TEST(Cookies, HTTPDates) {
  const struct {
    const char* text;
    std::time_t moment;  // 0: not a date
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Sun, 06 Nov 1994 09:49:37 +0100", 784111777},
      {"06 Nov 1994 08:49:37 UTC", 784111777},
      {"Thu, 01-Jan-37 00:00:00 GMT", 2114380800},
      {"tomorrow", 0},
      {"", 0},
      {"Sun, 32 Nov 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994 25:49:37 GMT", 0},
  };
  // The RFC 1123, RFC 850 and asctime forms, numeric offsets and UTC all read as the same moment,
  // so 09:49:37 +0100 equals 08:49:37 GMT. An out-of-range day or hour, or text that is no date,
  // returns false.
  for (const auto& c : cases) {
    std::time_t moment = 0;
    EXPECT_EQ(ParseHTTPDate(c.text, moment), c.moment != 0) << c.text;
    if (c.moment) {
      EXPECT_EQ(moment, c.moment) << c.text;
    }
  }
  // What MAX-AGE writes reads back.
  std::time_t back = 0;
  // The text written for MAX-AGE must parse back to the same second, or stored expiries would
  // drift.
  ASSERT_TRUE(ParseHTTPDate(LocalDateTimeToHTTPStr(kNow), back));
  EXPECT_EQ(back, kNow);
}

TEST(Cookies, ValidityAgainstTheRequestHost) {
  const struct {
    const char* header;
    const char* host;
    bool valid;
  } cases[] = {
      {"a=1", "www.a.com", true},                 // the host itself
      {"a=1; domain=.a.com", "www.a.com", true},  // leading dot, host below it
      {"a=1; domain=.a.com", "a.com", false},     // the host's part after its dot is ".com"
      {"a=1; domain=a.com", "www.a.com", true},   // without dot: a parent at a dot
      {"a=1; domain=A.COM", "www.a.com", true},
      {"a=1; domain=a.com", "nota.com", false},  // not a parent of nota.com
      {"a=1; domain=b.com", "www.a.com", false},
      {"a=1; domain=127.0.0.1", "127.0.0.1", true},  // an IPv4 host: exactly itself
      {"a=1; domain=0.0.1", "127.0.0.1", false},
      {"a=1; domain=.0.0.1", "127.0.0.1", false},
      // A public suffix is refused as a cookie's domain: it would reach
      // every other site below it (www.bank.com).
      {"a=1; domain=.com", "www.a.com", false},
      {"a=1; domain=com", "www.a.com", false},
      {"a=1; domain=.co.uk", "www.a.co.uk", false},
      {"a=1; domain=co.uk", "a.co.uk", false},
      {"a=1; domain=.a.co.uk", "www.a.co.uk", true},
      {"a=1; domain=a.co.uk", "a.co.uk", true},
      {"a=1; domain=.github.io", "me.github.io", false},  // a private suffix of the list
      {"a=1; domain=.test", "www.a.test", false},          // an ending the list does not know
      {"a=1; domain=.a.test", "www.a.test", true},
  };
  // Each case uses a fresh store. A refused cookie is neither offered to the hook nor stored, so
  // both counts agree.
  for (const auto& c : cases) {
    TStore s;
    s.manager.AddCookie(c.header, c.host, kNow);
    EXPECT_EQ(s.offered.size(), c.valid ? 1u : 0u) << c.header << " from " << c.host;
    EXPECT_EQ(s.manager.Cookies().size(), c.valid ? 1u : 0u) << c.header << " from " << c.host;
  }
}

TEST(Cookies, SelectionSendsOnlyToTheDomainAndBelowInPathOrder) {
  TStore s;
  s.manager.AddCookie("root=1; path=/", "a.com", kNow);
  s.manager.AddCookie("docs=2; path=/docs", "a.com", kNow);
  s.manager.AddCookie("deep=3; path=/docs/deep", "a.com", kNow);
  s.manager.AddCookie("sub=4; path=/; domain=.a.com", "www.a.com", kNow);
  s.manager.AddCookie("nopath=5", "a.com", kNow);
  s.manager.AddCookie("empty=; path=/", "a.com", kNow);
  s.manager.AddCookie("safe=6; path=/; secure", "a.com", kNow);
  EXPECT_EQ(s.offered.size(), 7u);  // every valid cookie is offered, the one without path too

  const struct {
    const char* host;
    const char* path;
    const char* header;
  } cases[] = {
      {"a.com", "/docs/deep/x.html", "deep=3; docs=2; root=1"},
      {"A.COM", "/docs", "docs=2; root=1"},
      {"a.com", "/", "root=1"},
      {"x.a.com", "/docs/", "docs=2; root=1; sub=4"},
      {"www.a.com", "/", "root=1; sub=4"},
      {"nota.com", "/docs/", ""},
      {"a.com.evil.net", "/docs/", ""},
      {"evil.net", "/a.com/docs/", ""},
  };
  // Longer paths are sent first, and among equal paths the cookie added earlier leads, so root=1
  // comes before sub=4. nopath, empty and safe never appear in these requests.
  for (const auto& c : cases)
    EXPECT_EQ(s.manager.GenerateCookieList(c.host, c.path), c.header) << c.host << c.path;
}

TEST(Cookies, TheSameCookieTwiceIsOfferedTwiceAndStoredOnce) {
  TStore s;
  s.manager.AddCookie("n=old; path=/", "h.test", kNow);
  s.manager.AddCookie("n=new; path=/", "h.test", kNow);
  s.manager.AddCookie("n=other; path=/x", "h.test", kNow);
  // The hook fires for every Set-Cookie, including one that replaces a stored cookie with the same
  // name, domain and path.
  EXPECT_EQ(s.offered,
            (std::vector<std::string>{"h.test/|n=old", "h.test/|n=new", "h.test/x|n=other"}));
  ASSERT_EQ(s.manager.Cookies().size(), 2u);
  // Only the later n=new remains for path /, and the /x cookie comes first because its path is
  // longer.
  EXPECT_EQ(s.manager.GenerateCookieList("h.test", "/x/"), "n=other; n=new");
  // A refused cookie is not stored.
  s.accept = false;
  s.manager.AddCookie("refused=1; path=/", "h.test", kNow);
  EXPECT_EQ(s.manager.Cookies().size(), 2u);
}

TEST(Cookies, ExpiredCookiesAreRemovedBeforeTheNextRequest) {
  TStore s;
  s.manager.AddCookie("gone=1; path=/; max-age=0", "h.test", kNow);
  s.manager.AddCookie("later=1; path=/; max-age=3600", "h.test", kNow);
  s.manager.AddCookie("past=1; path=/; expires=Thu, 01 Jan 1970 00:00:01 GMT", "h.test", kNow);
  s.manager.AddCookie("odd=1; path=/; expires=whenever", "h.test", kNow);
  // max-age=0 and the past expires are still stored at first, and RemoveExpired drops them. The
  // unreadable expires=whenever never expires.
  EXPECT_EQ(s.manager.Cookies().size(), 4u);
  s.manager.RemoveExpired(kNow);
  EXPECT_EQ(s.manager.GenerateCookieList("h.test", "/"), "later=1; odd=1");
  s.manager.RemoveExpired(kNow + 3600);
  EXPECT_EQ(s.manager.GenerateCookieList("h.test", "/"), "odd=1");
}

TEST(Cookies, TheStoreIsBoundedAsBrowsersBoundIt) {
  TStore s;
  // A cookie whose name and value pass 4096 bytes is refused.
  s.manager.AddCookie("big=" + std::string(4092, 'v') + "; path=/", "h.test", kNow);
  s.manager.AddCookie("huge=" + std::string(16384, 'v') + "; path=/", "h.test", kNow);
  ASSERT_EQ(s.manager.Cookies().size(), 1u);
  EXPECT_EQ(s.manager.Cookies()[0]->CookieName, "big");
  // 50 cookies per domain: the oldest make room; a replaced cookie keeps
  // its age.
  for (int i = 0; i < 60; ++i)
    s.manager.AddCookie("c" + std::to_string(i) + "=1; path=/p" + std::to_string(i % 3), "h.test",
                        kNow);
  // big plus c0 to c59 make 61 cookies for one domain, 11 over the bound, so big and c0 to c9 go.
  // Replacing c20 at the end does not make it newer.
  s.manager.AddCookie("c20=2; path=/p2", "h.test", kNow);
  std::vector<std::string> names;
  for (const TIdNetscapeCookie* c : s.manager.Cookies()) names.push_back(c->CookieName);
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "big"), 0);
  for (const char* gone : {"c0", "c9"})
    EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
  for (const char* kept : {"c10", "c20", "c59"})
    EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
  // Other domains keep theirs; 3,000 cookies in all, the oldest dropped.
  for (int d = 0; d < 70; ++d)
    for (int i = 0; i < 50; ++i)
      s.manager.AddCookie("k" + std::to_string(i) + "=1; path=/",
                          "d" + std::to_string(d) + ".test", kNow);
  EXPECT_EQ(s.manager.Cookies().size(), 3000u);
  EXPECT_EQ(s.manager.GenerateCookieList("h.test", "/p2"), "");
  // 70 × 50 + 50 = 3550 cookies, so the 550 oldest go: all of h.test's and those of d0 to d9. For
  // d69, each "kN=1" is 4 characters plus "; ", less the last separator, and the 40 names k10 to
  // k49 each add one digit: 300 - 2 + 40 = 338.
  EXPECT_EQ(s.manager.GenerateCookieList("d69.test", "/").size(), 50 * 6 - 2 + 10 * 4);
}
