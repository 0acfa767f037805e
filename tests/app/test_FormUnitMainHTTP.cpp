/*
 * These tests drive the HTTP page of the main window the way a user does: typing an address and
 * pressing Enter, pasting from the clipboard, capturing browser addresses and clicking stop, all
 * against servers on loopback. THTTPWindow wraps a window that has its own settings and reads back
 * the log memo, list rows and stored values. StartNginx serves a redirect chain, a cookie page and
 * one document, and any test that needs TNginxServer is skipped when it is not available.
 * TFakeBrowsers swaps the desktop the capture reads for a tree built by the test, and undoes the
 * swap when it goes out of scope. The HTTPPreview tests call the anchor-name filter and the source
 * highlighter directly, with no window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>

#include "BrowserWindows.h"
#include "FakeAccessibility.h"
#include "HTMLDisplay.h"
#include "HttpScriptServer.h"
#include "NginxServer.h"
#include "RegistrySandbox.h"
#include "Screenshot.h"
#include "SettingsWindow.h"
#include "StopPress.h"
#include "WhoisWindow.h"
#include "brmConfig.h"
#include "brmRegTools.h"

namespace {

// Two 302s take /r1 to /r2 and then to /dir/final.html. absolute_redirect off keeps the Location
// headers relative, which is what the expected log lines such as "Redirected (1) to: /r2" need.
// /cookies sets one cookie with a Path and one without.
const char* kNginxLocations = R"(
    absolute_redirect off;
    location = /r1 { return 302 /r2; }
    location = /r2 { return 302 /dir/final.html; }
    location = /cookies {
      add_header Set-Cookie "site=1; Path=/";
      add_header Set-Cookie "bare=2";
      return 200 "<p>cookies</p>";
    }
)";

// The main window with settings of its own, for the HTTP page.
struct THTTPWindow : TSettingsWindow {
  // Splitting on '\n' turns an empty log into one empty string, not an empty list.
  QStringList Log() { return form().memoHTTP->toPlainText().split('\n'); }
  // Enter in the URL box, as the user presses it: the box gets the focus
  // by a click, and the key goes to whatever widget has the focus then.
  void Enter(const QString& url) {
    // The window is shown and made active only on the first call, so the click and the key reach
    // it; later calls reuse the same window.
    if (!form().isVisible()) {
      form().show();
      QApplication::setActiveWindow(&form());
    }
    QTest::mouseClick(form().cbHTTPBaseUrl->lineEdit(), Qt::LeftButton);
    form().cbHTTPBaseUrl->setEditText(url);
    // An ASSERT inside a void helper returns only from the helper, so the calling test still runs
    // on.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  // Returns columns a and b of each top-level row, in list order; child items are not read.
  std::vector<std::pair<QString, QString>> Rows(QTreeWidget* list, int a, int b) {
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows.emplace_back(list->topLevelItem(i)->text(a), list->topLevelItem(i)->text(b));
    return rows;
  }
  std::string Stored(const char* name) {
    // The caller sees "(none)" when nothing was stored, as the untrusted-certificate test expects
    // for LastQuery.
    std::string v = "(none)";
    config.ReadString(name, v);
    return v;
  }
};

// Returns null when TNginxServer is unavailable. REQUIRE_NGINX then asks again for the reason,
// because this function drops it.
std::unique_ptr<TNginxServer> StartNginx() {
  std::string why;
  if (!TNginxServer::Available(why)) return nullptr;
  auto nginx = std::make_unique<TNginxServer>(kNginxLocations);
  // The body is 50 bytes: 26 up to "</h1>", 2 for the CRLF, 8 for "line two" and 14 for the
  // closing tags. That total is the Content-Length checked below, and the CRLF reads back as one
  // newline in the source memo.
  nginx->WriteDocument("dir/final.html", "<html><body><h1>Final</h1>\r\nline two</body></html>");
  return nginx;
}

// GTEST_SKIP returns from the enclosing function, so this macro has to be used in the test body
// itself, not in a helper.
#define REQUIRE_NGINX(nginx)      \
  if (!(nginx)) {                 \
    std::string why;              \
    TNginxServer::Available(why); \
    GTEST_SKIP() << why;          \
  }

}  // namespace

TEST(HTTPPage, ARedirectChainIsLoggedAndTheFinalAnswerShown) {
  auto nginx = StartNginx();
  REQUIRE_NGINX(nginx);
  THTTPWindow h;
  const QString url = QString::fromStdString(nginx->Url("/r1"));
  h.Enter(url);
  // Each hop of the chain is logged with its count; only one response line follows, for the final
  // answer.
  EXPECT_EQ(h.Log(), (QStringList{"Looking at: " + url, "Redirected (1) to: /r2",
                                  "Redirected (2) to: /dir/final.html",
                                  "* Response (HTTP 1.1):", "Finished."}));
  EXPECT_EQ(h.form().cbHTTPBaseUrl->currentText(), url);
  // The headers of the final answer only.
  const auto rows = h.Rows(h.form().lvHTTPHeaders, 0, 1);
  EXPECT_EQ(rows.front(), std::make_pair(QString("Server"), QString("nginx/1.22.1")));
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      std::make_pair(QString("Content-Type"), QString("text/html"))),
            rows.end());
  EXPECT_NE(
      std::find(rows.begin(), rows.end(), std::make_pair(QString("Content-Length"), QString("50"))),
      rows.end());
  EXPECT_EQ(h.form().memoHTTPSource->toPlainText(),
            "<html><body><h1>Final</h1>\nline two</body></html>");
  EXPECT_TRUE(h.form().htmlViewer->toPlainText().startsWith("Final"));
  // After a successful query the address as typed is stored as LastQuery.
  EXPECT_EQ(h.Stored("LastQuery"), url.toStdString());
  EXPECT_TRUE(h.w->dialogs.reports.empty());
}

TEST(HTTPPage, EveryCookieIsListedAndTheListIsKept) {
  auto nginx = StartNginx();
  REQUIRE_NGINX(nginx);
  THTTPWindow h;
  h.Enter(QString::fromStdString(nginx->Url("/cookies")));
  // The second Enter gives only a path, which is taken against the previous address. Both queries'
  // cookies stay in the list, so four rows follow in order: the Path=/ cookie listed under host
  // plus "/", the other under the bare host.
  h.Enter("/cookies");
  const auto rows = h.Rows(h.form().lvHTTPCookies, 0, 1);
  const std::pair<QString, QString> site{"127.0.0.1/", "site"}, bare{"127.0.0.1", "bare"};
  EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{site, bare, site, bare}));
  EXPECT_EQ(h.form().lvHTTPCookies->topLevelItem(0)->text(2), "1");
  EXPECT_EQ(h.form().lvHTTPCookies->topLevelItem(0)->text(3), "");
  EXPECT_EQ(h.form().lvHTTPCookies->headerItem()->text(3), "Expires");
}

TEST(HTTPPage, HeadHidesSourceAndPreviewAndLeavesThemEmpty) {
  auto nginx = StartNginx();
  REQUIRE_NGINX(nginx);
  THTTPWindow h;
  TformMain& f = h.form();
  h.Enter(QString::fromStdString(nginx->Url("/dir/final.html")));
  EXPECT_FALSE(f.memoHTTPSource->toPlainText().isEmpty());
  // Index 2 of the method box hides the Source, Preview and Post tabs at once; index 1 shows Post
  // and Source again.
  f.cbHTTPQueryMethod->setCurrentIndex(2);
  EXPECT_FALSE(f.pcHTTP->isTabVisible(f.pcHTTP->indexOf(f.tabHTTPSource)));
  EXPECT_FALSE(f.pcHTTP->isTabVisible(f.pcHTTP->indexOf(f.tabHTTPPreview)));
  EXPECT_FALSE(f.pcHTTP->isTabVisible(f.pcHTTP->indexOf(f.tabHTTPPost)));
  h.Enter("/dir/final.html");
  // The query made with method 2 empties source and preview rather than leaving the first query's
  // content, and method 2 is stored as LastQueryType.
  EXPECT_EQ(f.memoHTTPSource->toPlainText(), "");
  EXPECT_EQ(f.htmlViewer->toPlainText(), "");
  EXPECT_EQ(h.Log().last(), "Finished.");
  EXPECT_EQ(h.Stored("LastQuery"), "/dir/final.html");
  int32_t method = -1;
  h.config.ReadInteger("LastQueryType", method);
  EXPECT_EQ(method, 2);
  f.cbHTTPQueryMethod->setCurrentIndex(1);
  EXPECT_TRUE(f.pcHTTP->isTabVisible(f.pcHTTP->indexOf(f.tabHTTPPost)));
  EXPECT_TRUE(f.pcHTTP->isTabVisible(f.pcHTTP->indexOf(f.tabHTTPSource)));
}

TEST(HTTPPage, APostShowsTheEncodedFieldsAfterwards) {
  THttpScriptServer server([](const THttpRequest& r, int) {
    return HttpAnswer("HTTP/1.0 200 OK", {}, "got " + r.body);
  });
  THTTPWindow h;
  TformMain& f = h.form();
  // Index 1 is the method that sends the Post memo. Each "name=value" line is percent-encoded in
  // place (space as %20, ö as its UTF-8 bytes %C3%B6), and the lines are joined with '&' in the
  // body.
  f.cbHTTPQueryMethod->setCurrentIndex(1);
  f.memoHTTPPostData->setPlainText("name=A B\ncity=K\xc3\xb6ln");
  h.Enter(QString::fromStdString(server.Url("/form")));
  EXPECT_EQ(f.memoHTTPPostData->toPlainText(), "name=A%20B\ncity=K%C3%B6ln");
  EXPECT_EQ(f.memoHTTPSource->toPlainText(), "got name=A%20B&city=K%C3%B6ln");
  EXPECT_EQ(h.Log().at(1), "* Response (HTTP 1.0):");
  // The second Enter encodes the already encoded memo again, so each '%' becomes "%25": "A%20B"
  // goes out as "A%2520B".
  h.Enter("/form");
  EXPECT_EQ(server.Requests().at(1).body, "name=A%2520B&city=K%25C3%25B6ln");
}

TEST(HTTPPage, PasteTakesOnlyAnHttpAddress) {
  THttpScriptServer server([](const THttpRequest&, int) {
    return HttpAnswer("HTTP/1.1 200 OK", {"Connection: close"}, "pasted");
  });
  THTTPWindow h;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Each of these is refused with a message that quotes the text: another scheme, an upper-case
  // scheme, a leading space and an empty clipboard. None of them reaches the server or writes to
  // the log.
  for (const QString& text : {QString("ftp://example.com/"), QString("HTTP://EXAMPLE.COM/"),
                              QString(" http://x/"), QString("")}) {
    clipboard->setText(text);
    h.form().aHTTPPasteClipboardUrl->trigger();
    ASSERT_FALSE(h.w->dialogs.messages.isEmpty()) << text.toStdString();
    EXPECT_EQ(h.w->dialogs.messages.last(),
              "Error: No valid URL could be found in your clipboard:\r\n" + text);
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(h.form().memoHTTP->toPlainText(), "");

  const QString url = QString::fromStdString(server.Url("/from-clipboard"));
  clipboard->setText(url);
  h.form().aHTTPPasteClipboardUrl->trigger();
  EXPECT_EQ(h.Log().first(), "Looking at: " + url);
  EXPECT_EQ(h.form().memoHTTPSource->toPlainText(), "pasted");
  // Four messages are the four refusals from the loop; the good paste adds none.
  EXPECT_EQ(h.w->dialogs.messages.size(), 4);
  // An https address is taken as well.
  const QString secure = QString("https://127.0.0.1:%1/").arg(UnusedLoopbackPort());
  clipboard->setText(secure);
  h.form().aHTTPPasteClipboardUrl->trigger();
  EXPECT_EQ(h.Log().at(h.Log().size() - 1), "Looking at: " + secure);
  EXPECT_EQ(h.w->dialogs.messages.size(), 4);
}

TEST(HTTPPage, AFailingRequestIsReportedAndLeavesThePageAndSettingsAsTheyWere) {
  THttpScriptServer server([](const THttpRequest& r, int) {
    // Any request line holding "/gone" gets a 404 that also sets a cookie; every other request
    // gets 200 with "first body".
    return r.RequestLine().find("/gone") != std::string::npos
               ? HttpAnswer("HTTP/1.1 404 Not Found", {"Set-Cookie: late=1; path=/"}, "no")
               : HttpAnswer("HTTP/1.1 200 OK", {}, "first body");
  });
  THTTPWindow h;
  TformMain& f = h.form();
  const QString good = QString::fromStdString(server.Url("/ok"));
  h.Enter(good);
  h.Enter("/gone");
  // The 404 gives one report, which names cbHTTPBaseUrlKeyPress. The headers list is emptied, but
  // the source keeps the first body, the 404's cookie is listed as the single cookie row, and
  // LastQuery keeps the good address.
  ASSERT_EQ(h.w->dialogs.reports.size(), 1);
  EXPECT_TRUE(h.w->dialogs.reports[0].contains("HTTP/1.1 404 Not Found"));
  EXPECT_TRUE(h.w->dialogs.reports[0].contains("cbHTTPBaseUrlKeyPress"));
  EXPECT_EQ(h.Log().last(), "Looking at: /gone");
  EXPECT_EQ(f.lvHTTPHeaders->topLevelItemCount(), 0);
  EXPECT_EQ(f.memoHTTPSource->toPlainText(), "first body");
  EXPECT_EQ(f.lvHTTPCookies->topLevelItemCount(), 1);
  EXPECT_EQ(h.Stored("LastQuery"), good.toStdString());
  // The page is ready for the next query.
  EXPECT_TRUE(f.cbHTTPBaseUrl->isEnabled());
  EXPECT_FALSE(f.HTTPQueryRunning);
  // The connection to an unused port is refused, and that gives a second report.
  h.Enter(QString("https://127.0.0.1:%1/").arg(UnusedLoopbackPort()));
  ASSERT_EQ(h.w->dialogs.reports.size(), 2);
  EXPECT_TRUE(h.w->dialogs.reports[1].contains("Connection refused"));
}

TEST(HTTPPage, AnIPv6AddressInBracketsIsAskedAndABadOneNamed) {
  std::string why;
  if (!IPv6LoopbackAvailable(why)) GTEST_SKIP() << why;
  THttpScriptServer server([](const THttpRequest& r, int) {
    return HttpAnswer("HTTP/1.1 200 OK", {}, "<p>Host " + r.Header("Host") + "</p>");
  }, false, "::1");
  THTTPWindow h;
  TformMain& f = h.form();
  // Written the long way: asked at the address, named in its short form.
  h.Enter(QString("http://[0:0::1]:%1/").arg(server.Port()));
  EXPECT_TRUE(h.w->dialogs.reports.isEmpty()) << h.w->dialogs.reports.join("\n").toStdString();
  EXPECT_EQ(f.memoHTTPSource->toPlainText(), QString("<p>Host [::1]:%1</p>").arg(server.Port()));
  // "zz" is not hexadecimal, so the report names the bracketed text, and the address box is
  // enabled again afterwards.
  h.Enter("http://[zz::1]/");
  ASSERT_EQ(h.w->dialogs.reports.size(), 1);
  EXPECT_TRUE(h.w->dialogs.reports[0].contains("\"[zz::1]\", which is no IPv6 address"))
      << h.w->dialogs.reports[0].toStdString();
  EXPECT_TRUE(f.cbHTTPBaseUrl->isEnabled());
}

TEST(HTTPPage, TheQueryControlsAreDisabledWhileAQueryWaits) {
  // The server reads the headers and holds the answer for up to 700 ms, so the timer at 250 ms
  // finds the query still waiting.
  TLoopbackServer slow([](int fd, const std::string&, int stopFd) {
    SkipHttpHeaders(fd);
    WaitReadableFor(stopFd, 700);
    SendAll(fd, HttpAnswer("HTTP/1.1 200 OK", {"Connection: close"}, "slow"));
  });
  THTTPWindow h;
  TformMain& f = h.form();
  std::vector<bool> during;
  QTimer::singleShot(250, [&] {
    // Each control must be off and the post memo read-only. The second HTTPLoadUrl must send
    // nothing, since only "/first" reaches the server.
    during = {f.cbHTTPBaseUrl->isEnabled(), f.cbHTTPQueryMethod->isEnabled(),
              f.aHTTPPasteClipboardUrl->isEnabled(), f.aHTTPCatchIEUrl->isEnabled(),
              !f.memoHTTPPostData->isReadOnly()};
    // A second start while the first waits is refused.
    f.HTTPLoadUrl("http://127.0.0.1:" + std::to_string(slow.Port()) + "/second");
  });
  h.Enter(QString("http://127.0.0.1:%1/first").arg(slow.Port()));
  EXPECT_EQ(during, (std::vector<bool>{false, false, false, false, false}));
  EXPECT_EQ(slow.Requests(), std::vector<std::string>{"GET /first HTTP/1.1"});
  EXPECT_EQ(f.memoHTTPSource->toPlainText(), "slow");
  EXPECT_TRUE(f.cbHTTPBaseUrl->isEnabled());
  EXPECT_TRUE(f.cbHTTPQueryMethod->isEnabled());
  EXPECT_TRUE(f.aHTTPPasteClipboardUrl->isEnabled());
  EXPECT_TRUE(f.aHTTPCatchIEUrl->isEnabled());
  EXPECT_FALSE(f.memoHTTPPostData->isReadOnly());
}

TEST(HTTPPage, ClosingTheWindowDuringAQueryEndsItAtItsNextWait) {
  // The server stalls for 10 s. Closing the form at 300 ms must end the query in under 3 s, with
  // no report, nothing logged after the "Looking at" line, and the connection closed.
  TLoopbackServer silent(TLoopbackServer::Stall(10000));
  THTTPWindow h;
  QTimer::singleShot(300, [&] { h.form().close(); });
  const auto start = std::chrono::steady_clock::now();
  h.Enter(QString("http://127.0.0.1:%1/").arg(silent.Port()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(h.w->dialogs.reports.empty());
  EXPECT_EQ(h.Log(), QStringList{QString("Looking at: http://127.0.0.1:%1/").arg(silent.Port())});
  EXPECT_FALSE(h.form().idHTTP.Connected());
}

TEST(HTTPPreview, AnchorNamesAreLeftOutAndNothingElse) {
  const struct {
    const char* html;
    const char* shown;
  } cases[] = {
      {"<p id=\"x\" class=c>t</p>", "<p  class=c>t</p>"},
      {"<a name='top' href=\"/x\">a</a>", "<a  href=\"/x\">a</a>"},
      {"<input name=\"q\" ID=5>", "<input name=\"q\" >"},
      {"<div data-id=\"1\" id>", "<div data-id=\"1\" >"},
      {"<p title=\"a > b\" id=\"z\">", "<p title=\"a > b\" >"},
      {"<!-- <p id=\"c\"> -->x", "<!-- <p id=\"c\"> -->x"},
      {"a < b id=\"x\" & <3", "a < b id=\"x\" & <3"},
      {"<br/><img src=\"data:,\" id=i />", "<br/><img src=\"data:,\"  />"},
      {"<p id=\"open", "<p "},
  };
  // From the cases: an id attribute, with or without a value and in any case, is cut, and so is
  // name on the anchor. The space before a cut attribute stays, which leaves two spaces. data-id
  // and name on input are kept. A '>' inside quotes does not end the tag. Comments and a '<'
  // followed by a space are left alone, and an unclosed value is cut to the end.
  for (const auto& c : cases) EXPECT_EQ(WithoutAnchorNames(c.html), QString(c.shown)) << c.html;
}

TEST(HTTPPreview, TheSourceViewColoursEachKindOfText) {
  QTextDocument document;
  TSynHTMLSyn syn(&document);
  // Offsets in block 0: '<' 0, "href" 3, the quoted value 8, '>' 11, "&amp;" 12, 't' 18, "<!--"
  // 19. The comment left open at the end of the line carries on into block 1 up to "-->", and 'b'
  // at offset 9 is plain again.
  document.setPlainText("<a href=\"x\">&amp; t<!-- c\nstill -->b");
  syn.rehighlight();
  // Returns the format of the range that covers position, or a default format when none does;
  // plain text compares equal to that default.
  const auto formatAt = [&](int blockNumber, int position) {
    for (const QTextLayout::FormatRange& r :
         document.findBlockByNumber(blockNumber).layout()->formats())
      if (position >= r.start && position < r.start + r.length) return r.format;
    return QTextCharFormat();
  };
  EXPECT_EQ(formatAt(0, 0), syn.TagFormat);        // "<a"
  EXPECT_EQ(formatAt(0, 3), syn.AttributeFormat);  // "href"
  EXPECT_EQ(formatAt(0, 8), syn.ValueFormat);      // "\"x\""
  EXPECT_EQ(formatAt(0, 11), syn.TagFormat);       // ">"
  EXPECT_EQ(formatAt(0, 12), syn.EntityFormat);    // "&amp;"
  EXPECT_EQ(formatAt(0, 18), QTextCharFormat());   // "t"
  EXPECT_EQ(formatAt(0, 20), syn.CommentFormat);   // "<!-- c"
  EXPECT_EQ(formatAt(1, 0), syn.CommentFormat);    // "still -->"
  EXPECT_EQ(formatAt(1, 9), QTextCharFormat());    // "b"
}

namespace {

// The desktop the capture finds, a tree of the test's own.
struct TFakeBrowsers {
  // Shared with the opener lambda, so a test can change applications or callDelayMs after
  // construction and the next capture sees the change.
  std::shared_ptr<TFakeDesktop> desktop = std::make_shared<TFakeDesktop>();
  TFakeBrowsers() {
    TBrowserWindowList::SetDesktopOpener([desktop = desktop](std::string&) {
      // Each capture gets the tree as it is then.
      auto copy = std::make_unique<TFakeDesktop>();
      copy->applications = desktop->applications;
      copy->callDelayMs = desktop->callDelayMs;
      return std::unique_ptr<TAccessibilityDesktop>(std::move(copy));
    });
  }
  // The opener is reset to null so that later tests do not capture from this test's tree.
  ~TFakeBrowsers() { TBrowserWindowList::SetDesktopOpener(nullptr); }
};

// Only the item texts, in order; the edit text of an editable box is not an item.
QStringList Entries(QComboBox* box) {
  QStringList entries;
  for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
  return entries;
}

}  // namespace

TEST(HTTPPage, CatchingBrowserAddressesFillsTheListAndLoadsTheFirst) {
  THttpScriptServer server([](const THttpRequest& r, int) {
    return HttpAnswer("HTTP/1.1 200 OK", {}, "page " + r.RequestLine());
  });
  THTTPWindow h;
  TformMain& f = h.form();
  TFakeBrowsers browsers;
  auto chromium = Node("application", "Chromium");
  chromium->Add(ChromiumFrame("A - Chromium", server.Url("/a").substr(7), server.Url("/a")));
  chromium->Add(ChromiumFrame("B - Chromium", server.Url("/b").substr(7), server.Url("/b")));
  auto firefox = Node("application", "Firefox");
  firefox->Add(FirefoxFrame("C — Mozilla Firefox", server.Url("/c")));
  // The application holding /c is listed first, yet its address comes last in the list. Only the
  // first entry is loaded (one request), and the clipboard keeps the user's text.
  browsers.desktop->applications = {firefox, chromium};
  QGuiApplication::clipboard()->setText("what the user copied");

  f.aHTTPCatchIEUrl->trigger();
  const QStringList urls = {QString::fromStdString(server.Url("/a")),
                            QString::fromStdString(server.Url("/b")),
                            QString::fromStdString(server.Url("/c"))};
  EXPECT_EQ(Entries(f.cbHTTPBaseUrl), urls);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(f.memoHTTPSource->toPlainText(), "page GET /a HTTP/1.1");
  EXPECT_EQ(f.sbarHTTP->PanelText(0), "Addresses of 3 browser windows read.");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "what the user copied");
  EXPECT_TRUE(f.aHTTPCatchIEUrl->isEnabled());

  // The next capture replaces the entries; choosing one and pressing Enter
  // loads it.
  browsers.desktop->applications = {firefox};
  f.aHTTPCatchIEUrl->trigger();
  // A new capture replaces the entries rather than adding to them, and its first entry /c is
  // loaded.
  EXPECT_EQ(Entries(f.cbHTTPBaseUrl), QStringList{urls[2]});
  EXPECT_EQ(f.memoHTTPSource->toPlainText(), "page GET /c HTTP/1.1");

  // No browser: the list is emptied, the typed text stays, nothing loads.
  browsers.desktop->applications = {};
  // With no browser open, the list is emptied, but the typed edit text stays and no request is
  // sent.
  f.cbHTTPBaseUrl->setEditText("typed");
  f.aHTTPCatchIEUrl->trigger();
  EXPECT_EQ(f.cbHTTPBaseUrl->count(), 0);
  EXPECT_EQ(f.cbHTTPBaseUrl->currentText(), "typed");
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(f.sbarHTTP->PanelText(0), "No browser window is open.");

  // A first-family window without an address field: its empty entry is the
  // first and is loaded: the current host's root is asked.
  auto bare = Node("application", "Chromium");
  bare->Add(Node("frame", "New Tab - Chromium", {{"class", "BrowserRootView"}}));
  browsers.desktop->applications = {bare};
  f.aHTTPCatchIEUrl->trigger();
  EXPECT_EQ(Entries(f.cbHTTPBaseUrl), QStringList{""});
  EXPECT_TRUE(h.Log().contains("Looking at: "));
  EXPECT_EQ(server.Requests().size(), 3u);
  // The empty entry is loaded as an empty path, so the root of the host last asked is requested.
  EXPECT_EQ(server.Requests().back().RequestLine(), "GET / HTTP/1.1");
}

TEST(HTTPPage, ACaptureWithoutAnAccessibilityBusSaysSo) {
  THTTPWindow h;
  // The opener fails and sets why. The status panel gives its own wording, not that reason, and
  // nothing is logged. The opener is reset right after the capture.
  TBrowserWindowList::SetDesktopOpener([](std::string& why) {
    why = "no session bus";
    return std::unique_ptr<TAccessibilityDesktop>();
  });
  h.form().aHTTPCatchIEUrl->trigger();
  TBrowserWindowList::SetDesktopOpener(nullptr);
  EXPECT_EQ(h.form().sbarHTTP->PanelText(0),
            "The desktop's accessibility bus is not running, so no browser address can be read.");
  EXPECT_EQ(h.form().memoHTTP->toPlainText(), "");
}

TEST(HTTPPage, StopEndsACaptureWithTheWindowsReadSoFar) {
  THttpScriptServer server([](const THttpRequest&, int) {
    return HttpAnswer("HTTP/1.1 200 OK", {}, "page");
  });
  THTTPWindow h;
  TformMain& f = h.form();
  f.show();
  TFakeBrowsers browsers;
  // A bus that takes 20 ms a call: the first window is read within the
  // first 300 ms, the many others not.
  browsers.desktop->callDelayMs = 20;
  auto chromium = Node("application", "Chromium");
  for (int i = 0; i < 40; ++i)
    chromium->Add(ChromiumFrame("Page " + std::to_string(i), "host/" + std::to_string(i),
                                server.Url("/" + std::to_string(i))));
  browsers.desktop->applications = {chromium};
  // The stop button must be enabled when pressed and must end the capture within 250 ms. At least
  // one but fewer than all 40 windows are listed, nothing is loaded, and the capture action is
  // enabled again.
  TStopPress press;
  press.ClickAfter(300, f.bnHTTPStop);
  f.aHTTPCatchIEUrl->trigger();
  ASSERT_TRUE(press.Pressed());
  EXPECT_TRUE(press.enabledAtPress);
  EXPECT_LT(press.SincePress(), 250);
  EXPECT_GT(f.cbHTTPBaseUrl->count(), 0);
  EXPECT_LT(f.cbHTTPBaseUrl->count(), 40);
  // Nothing is loaded after a stopped capture.
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(f.sbarHTTP->PanelText(0).endsWith("Stopped.")) << f.sbarHTTP->PanelText(0).toStdString();
  EXPECT_FALSE(f.aHTTPStop->isEnabled());
  EXPECT_TRUE(f.aHTTPCatchIEUrl->isEnabled());
}

TEST(HTTPPage, HttpsShowsTheExchangesInTheLogAndTheChainOnTheCertificatePage) {
  std::string why;
  if (!TNginxServer::Available(why)) GTEST_SKIP() << why;
  TTestCertificates certs;
  TNginxServer nginx("absolute_redirect off;\nlocation = /moved { return 301 /page.html; }",
                     certs.ServerCertificate(), certs.ServerKey());
  nginx.WriteDocument("page.html", "<p>secure page</p>");
  THTTPWindow h;
  TformMain& f = h.form();
  // The page trusts the test CA through the CaFile setting, written before the query.
  h.config.WriteString("CaFile", certs.CaFile(), false);
  const QString url = QString::fromStdString(nginx.Url("/moved"));
  h.Enter(url);
  EXPECT_TRUE(h.w->dialogs.reports.isEmpty()) << h.w->dialogs.reports.join("\n").toStdString();
  EXPECT_EQ(f.memoHTTPSource->toPlainText(), "<p>secure page</p>");
  const QStringList log = h.Log();
  // The redirect's lines after its "Redirected" line, the last answer's
  // after the response line.
  ASSERT_EQ(log.size(), 10) << log.join("\n").toStdString();
  EXPECT_EQ(log[0], "Looking at: " + url);
  EXPECT_EQ(log[1], "Redirected (1) to: /page.html");
  EXPECT_EQ(log[2], "HTTP/1.1 301 Moved Permanently");
  EXPECT_TRUE(log[3].startsWith("* TLSv1.3, ") && log[3].contains(", ALPN http/1.1")) << log[3].toStdString();
  EXPECT_TRUE(log[4].startsWith("* Times (ms): name look-up ")) << log[4].toStdString();
  EXPECT_EQ(log[5], "* Response (HTTP 1.1):");
  EXPECT_EQ(log[6], "HTTP/1.1 200 OK");
  EXPECT_TRUE(log[7].endsWith(", kept connection")) << log[7].toStdString();
  EXPECT_TRUE(log[8].contains(", TLS handshake 0.00, ")) << log[8].toStdString();
  EXPECT_EQ(log[9], "Finished.");
  // The Certificate page: the verification on top, then the chain.
  ASSERT_EQ(f.tvHTTPCertificate->topLevelItemCount(), 2);
  EXPECT_EQ(f.tvHTTPCertificate->topLevelItem(0)->text(1), "The certificate is trusted for 127.0.0.1.");
  const QTreeWidgetItem* leaf = f.tvHTTPCertificate->topLevelItem(1);
  QMap<QString, QString> fields;
  for (int i = 0; i < leaf->childCount(); ++i)
    fields[leaf->child(i)->text(0)] = leaf->child(i)->text(1);
  EXPECT_TRUE(fields["Subject"].contains("CN = 127.0.0.1"));
  EXPECT_TRUE(fields["Issuer"].contains("CN = Corvina test CA"));
  EXPECT_EQ(fields["Alternative names"], "IP Address:127.0.0.1, DNS:localhost");
  EXPECT_EQ(fields["Public key"], "EC, 256 bits");
  EXPECT_TRUE(fields["Valid to"].contains(" days left)"));
  // 95 characters is 32 bytes as 64 hex digits plus 31 colons.
  EXPECT_EQ(fields["SHA-256 fingerprint"].size(), 95);
  f.show();
  f.aGotoHTTPExecute();
  f.pcHTTP->setCurrentWidget(f.tabHTTPCertificate);
  f.tvHTTPCertificate->expandAll();
  SaveScreenshot(&f, "https-certificate");
  // An http query leaves the page empty.
  THttpScriptServer plain(
      [](const THttpRequest&, int) { return HttpAnswer("HTTP/1.1 200 OK", {}, "plain"); });
  // A plain http query leaves the certificate page empty.
  h.Enter(QString::fromStdString(plain.Url("/")));
  EXPECT_EQ(f.tvHTTPCertificate->topLevelItemCount(), 0);
}

TEST(HTTPPage, AnUntrustedCertificateStopsTheQueryAndIsShown) {
  std::string why;
  if (!TNginxServer::Available(why)) GTEST_SKIP() << why;
  TTestCA ca("Corvina test CA");
  // A certificate whose validity has already ended, served by the server under test.
  const TTestCA::TIssued expired = ca.Issue("127.0.0.1", {"127.0.0.1"}, -30, -2);
  TNginxServer nginx("", expired.certificate, expired.key);
  THTTPWindow h;
  TformMain& f = h.form();
  h.config.WriteString("CaFile", ca.CertificateFile(), false);
  h.Enter(QString::fromStdString(nginx.Url("/")));
  // The query stops with one report. The certificate page still shows the verification text and
  // the chain, and the leaf's child at index 4 holds a negative day count. LastQuery is not
  // stored.
  ASSERT_EQ(h.w->dialogs.reports.size(), 1);
  EXPECT_TRUE(h.w->dialogs.reports[0].contains(
      "The server's certificate is not trusted: certificate has expired"));
  EXPECT_EQ(h.Log().last(), "The server's certificate is not trusted: certificate has expired");
  ASSERT_EQ(f.tvHTTPCertificate->topLevelItemCount(), 2);
  EXPECT_EQ(f.tvHTTPCertificate->topLevelItem(0)->text(1),
            "The server's certificate is not trusted: certificate has expired");
  EXPECT_TRUE(f.tvHTTPCertificate->topLevelItem(1)->child(4)->text(1).contains("(-"));
  EXPECT_EQ(h.Stored("LastQuery"), "(none)");
}

TEST(HTTPPage, StopEndsAHandshakeThatWaits) {
  TLoopbackServer silent(TLoopbackServer::Stall(10000));
  THTTPWindow h;
  TformMain& f = h.form();
  f.show();
  TStopPress press;
  press.ClickAfter(300, f.bnHTTPStop);
  // The address is https, and the server never answers, so the query waits in the handshake. The
  // click at 300 ms must end it within 250 ms, logged as "Stopped." with no report.
  f.HTTPLoadUrl("https://127.0.0.1:" + std::to_string(silent.Port()) + "/");
  ASSERT_TRUE(press.Pressed());
  EXPECT_LT(press.SincePress(), 250);
  EXPECT_EQ(h.Log().last(), "Stopped.");
  EXPECT_TRUE(h.w->dialogs.reports.isEmpty());
}
