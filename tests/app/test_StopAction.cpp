// Stop on the pages that wait for the network: the wait ends within a
// quarter of a second of the press (the button or Esc), every control comes
// back, and what the work leaves is what a stopped work leaves.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <filesystem>

#include "HttpScriptServer.h"
#include "LoopbackServer.h"
#include "SettingsWindow.h"
#include "StopPress.h"
#include "WhoisWindow.h"
#include "brmConfig.h"
#include "brmUIDlgAbout.h"
#include "utFiles.h"
#include "utPathSolve.h"
#include "utStrings.h"

namespace {

// A server that accepts and never answers, and one that sends a byte now
// and then and never ends.
TLoopbackServer::THandler Silent() { return TLoopbackServer::Stall(10000); }
// The handler sends a single "x" every 100 ms until the stop descriptor becomes readable, so the
// client keeps receiving bytes and its wait can never end through silence alone; only the Stop
// press can end it.
TLoopbackServer::THandler Trickle() {
  return [](int fd, const std::string&, int stopFd) {
    while (!WaitReadableFor(stopFd, 100)) SendAll(fd, "x");
  };
}

// The main window with settings of its own.
struct TStopWindow : TSettingsWindow {
  // The form is shown before each test, so the timed clicks and Esc presses land on visible
  // widgets of a real window.
  TStopWindow() { form().show(); }
};

}  // namespace

// Checks all three network pages at once. Each Stop action starts disabled and has the same text,
// the Escape shortcut and an icon.
TEST(StopAction, StopIsOffWhileNothingWaitsAndOnExactlyWhileAPageWaits) {
  TStopWindow s;
  TformMain& f = s.form();
  for (QAction* stop : {f.aTracerouteStop, f.aWhoisStop, f.aHTTPStop}) {
    EXPECT_FALSE(stop->isEnabled()) << stop->objectName().toStdString();
    EXPECT_EQ(stop->text(), "Stop");
    EXPECT_EQ(stop->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_FALSE(stop->icon().isNull());
  }
  // A press while nothing waits changes nothing: the next lookup finishes.
  f.aWhoisStop->trigger();
  // The stray press before any lookup must leave nothing behind that would stop the next lookup,
  // so this one ends with "finished".
  s.w->Lookup("after.test");
  EXPECT_EQ(s.w->Status(), "Query (whois) for after.test finished.");
  // During a lookup only the whois page's Stop is on.
  TLoopbackServer slow(TLoopbackServer::Stall(600));
  f.idWhoIs.Port = slow.Port();
  // The starting values are the opposite of the expected ones, so a timer that never fired during
  // Lookup fails all three checks.
  bool whois = false, http = true, trace = true;
  // The timer fires only while Lookup runs the event loop, which it must do while it waits.
  QTimer::singleShot(300, [&] {
    whois = f.aWhoisStop->isEnabled();
    http = f.aHTTPStop->isEnabled();
    trace = f.aTracerouteStop->isEnabled();
  });
  s.w->Lookup("waits.test");
  EXPECT_TRUE(whois);
  EXPECT_FALSE(http);
  EXPECT_FALSE(trace);
  // Once Lookup returns, the whois Stop is off again.
  EXPECT_FALSE(f.aWhoisStop->isEnabled());
}

// Runs all four combinations: the Stop button or Esc, against a silent server or a trickling one.
TEST(StopAction, AWhoisLookupEndsWithAStoppedBlockItsFileAndItsCacheRow) {
  for (const bool escape : {false, true}) {
    for (const bool trickle : {false, true}) {
      SCOPED_TRACE(std::string(escape ? "Esc" : "button") + (trickle ? ", trickle" : ", silent"));
      TStopWindow s;
      TformMain& f = s.form();
      TLoopbackServer server(trickle ? Trickle() : Silent());
      f.idWhoIs.Port = server.Port();
      f.aGotoWhoisExecute();
      // The press is scheduled 300 ms ahead and Lookup blocks until the lookup ends. SincePress
      // then measures from the press to the return, which must be under 250 ms.
      TStopPress press;
      if (escape)
        press.EscapeAfter(300, f.memoWhois);
      else
        press.ClickAfter(300, f.bnWhoisStop);
      s.w->Lookup("stopped.test");
      ASSERT_TRUE(press.Pressed());
      EXPECT_LT(press.SincePress(), 250);
      // A stopped lookup is still a finished one as far as storage goes. Its report file ends with
      // the server's address block and "- Stopped.", and exactly one cache row is kept for the
      // domain.
      EXPECT_EQ(s.w->Status(), "Query (whois) for stopped.test stopped.");
      EXPECT_TRUE(s.w->dialogs.reports.isEmpty());
      EXPECT_FALSE(f.aWhoisStop->isEnabled());
      const std::string report = ReadFileBytes(s.w->program.Path() + "Query/Whois/stopped.test.txt");
      EXPECT_TRUE(EndsWith(report, "[127.0.0.1]\r\n\r\n- Stopped.\r\n")) << report;
      EXPECT_TRUE(f.memoWhois->toPlainText().endsWith("- Stopped."));
      EXPECT_EQ(f.FWhoIsCache->Database()
                    .GetTable("SELECT count(*) FROM whois WHERE domain = 'stopped.test'")
                    .FieldAsInteger(0),
                1);
      // The next lookup works at once.
      TLoopbackServer good(TLoopbackServer::Answer("Domain Name: GOOD.TEST\n"));
      // Pointing the client at a fresh answering server shows that no stopped state lingers into
      // the next lookup.
      f.idWhoIs.Port = good.Port();
      s.w->Lookup("good.test");
      EXPECT_EQ(s.w->Status(), "Query (whois) for good.test finished.");
      EXPECT_TRUE(f.memoWhois->toPlainText().contains("Domain Name: GOOD.TEST"));
    }
  }
}

// Five names are queried from a file. The first gets an answer and the second stalls. The press at
// 400 ms ends the batch during b.test, so c.test to e.test are never asked.
TEST(StopAction, StopInABatchEndsItAfterTheLookupThatRuns) {
  TStopWindow s;
  TformMain& f = s.form();
  // The first lookup is answered; from the second on the server is silent.
  std::atomic<int> asked{0};
  // The count is atomic because the handler runs on the server's thread while the test reads the
  // requests.
  TLoopbackServer server([&asked](int fd, const std::string& request, int stopFd) {
    if (++asked == 1)
      SendAll(fd, "Answer for " + request + "\n");
    else
      WaitReadableFor(stopFd, 10000);
  });
  f.idWhoIs.Port = server.Port();
  // The list is written under the program folder, and its path is queued as the answer of the
  // file-open dialog.
  const std::string list = s.w->program.Write("Query/list.txt", "a.test\nb.test\nc.test\nd.test\ne.test\n");
  s.w->dialogs.files.push_back(QString::fromStdString(list));
  TStopPress press;
  press.ClickAfter(400, f.bnWhoisStop);
  f.aWhoisQueryFromFile->trigger();
  EXPECT_LT(press.SincePress(), 250);
  // Exactly two requests (a.test and b.test) show that the batch did not go on to the next name
  // after the stop.
  EXPECT_EQ(server.Requests().size(), 2u);
  const std::string folder = s.w->program.Path() + "Query/Whois/";
  EXPECT_NE(ReadFileBytes(folder + "a.test.txt").find("Answer for a.test"), std::string::npos);
  EXPECT_TRUE(EndsWith(ReadFileBytes(folder + "b.test.txt"), "- Stopped.\r\n"));
  for (const char* later : {"c.test", "d.test", "e.test"})
    EXPECT_FALSE(FileExists(folder + later + ".txt")) << later;
  EXPECT_EQ(f.sbarWhois->PanelText(0), "Query (whois) for b.test stopped.");
  // The progress panel keeps the position of the stopped lookup, 2 of 5, and marks it as stopped.
  EXPECT_EQ(f.sbarWhois->PanelText(1), "2 of 5 (stopped)");
}

// An earlier page is loaded first, so that its source, its cookie and the saved LastQuery can be
// compared after the stopped query.
TEST(StopAction, AnHTTPQueryEndsWithoutAnErrorAndLeavesThePageAsItWas) {
  for (const bool escape : {false, true}) {
    for (const bool trickle : {false, true}) {
      SCOPED_TRACE(std::string(escape ? "Esc" : "button") + (trickle ? ", trickle" : ", silent"));
      TStopWindow s;
      TformMain& f = s.form();
      THttpScriptServer good([](const THttpRequest&, int) {
        return HttpAnswer("HTTP/1.1 200 OK", {"Set-Cookie: kept=1; path=/"}, "earlier page");
      });
      f.HTTPLoadUrl(good.Url("/"));
      ASSERT_EQ(f.memoHTTPSource->toPlainText(), "earlier page");
      // The trickle variant promises 1000 bytes of body and sends one byte every 100 ms, so the
      // response never completes.
      TLoopbackServer server(trickle ? TLoopbackServer::THandler([](int fd, const std::string&, int stop) {
                                         SkipHttpHeaders(fd);
                                         SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
                                         while (!WaitReadableFor(stop, 100)) SendAll(fd, "x");
                                       })
                                     : Silent());
      const std::string stopped = "http://127.0.0.1:" + std::to_string(server.Port()) + "/slow";
      f.aGotoHTTPExecute();
      TStopPress press;
      if (escape)
        press.EscapeAfter(300, f.memoHTTP);
      else
        press.ClickAfter(300, f.bnHTTPStop);
      f.HTTPLoadUrl(stopped);
      ASSERT_TRUE(press.Pressed());
      EXPECT_LT(press.SincePress(), 250);
      EXPECT_TRUE(s.w->dialogs.reports.isEmpty());
      EXPECT_TRUE(s.w->dialogs.messages.isEmpty());
      EXPECT_EQ(f.memoHTTP->toPlainText().split('\n').last(), "Stopped.");
      // The stopped query replaces nothing. The source stays the earlier page and the one cookie
      // stays from its Set-Cookie. LastQuery still holds the earlier address, so the stopped
      // address was not saved.
      EXPECT_EQ(f.memoHTTPSource->toPlainText(), "earlier page");
      EXPECT_EQ(f.lvHTTPCookies->topLevelItemCount(), 1);
      std::string last;
      s.config.ReadString("LastQuery", last);
      EXPECT_EQ(last, good.Url("/"));
      EXPECT_TRUE(f.cbHTTPBaseUrl->isEnabled());
      EXPECT_FALSE(f.HTTPQueryRunning);
      EXPECT_FALSE(f.aHTTPStop->isEnabled());
      // A load after the stop runs to its end and logs "Finished.".
      f.HTTPLoadUrl(good.Url("/again"));
      EXPECT_EQ(f.memoHTTP->toPlainText().split('\n').last(), "Finished.");
    }
  }
}

// The whois server answers after 1.2 s. At 300 ms, inside that wait, an HTTP load starts and its
// Stop is clicked 300 ms later. Stopping the HTTP query must let the whois lookup finish with its
// answer.
TEST(StopAction, StopOnOnePageNeverEndsAnotherPagesWork) {
  TStopWindow s;
  TformMain& f = s.form();
  // A lookup answered after 1.2 s; meanwhile a query on the HTTP page
  // starts and is stopped.
  TLoopbackServer whois([](int fd, const std::string&, int stopFd) {
    WaitReadableFor(stopFd, 1200);
    SendAll(fd, "Domain Name: WAITED.TEST\n");
  });
  f.idWhoIs.Port = whois.Port();
  TLoopbackServer silent(Silent());
  TStopPress press;
  QTimer::singleShot(300, [&] {
    press.ClickAfter(300, f.bnHTTPStop);
    f.HTTPLoadUrl("http://127.0.0.1:" + std::to_string(silent.Port()) + "/");
  });
  s.w->Lookup("waited.test");
  ASSERT_TRUE(press.Pressed());
  EXPECT_EQ(f.memoHTTP->toPlainText().split('\n').last(), "Stopped.");
  EXPECT_EQ(s.w->Status(), "Query (whois) for waited.test finished.");
  EXPECT_TRUE(f.memoWhois->toPlainText().contains("Domain Name: WAITED.TEST"));
}

// Downloads an update from a silent server. The description names notes.txt, a file already on the
// desktop. The Stop click at 500 ms must end the check within 2 s and leave the user's file and
// the desktop unchanged.
TEST(StopAction, TheUpdateDownloadStopsAndLeavesNoFileBehind) {
  TStopWindow s;
  TLoopbackServer files(Silent());
  TLoopbackServer description([&files](int fd, const std::string&, int) {
    SkipHttpHeaders(fd);
    const std::string body = "CurrentVersion=0.9\r\nURL=http://127.0.0.1:" +
                             std::to_string(files.Port()) + "/dl/notes.txt";
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body);
  });
  // UpdateHost in the window's own config points the about dialog at the loopback description
  // server.
  s.config.WriteString("UpdateHost", "127.0.0.1:" + std::to_string(description.Port()), false);
  TTempFolder home;
  // HOME is switched to a temporary folder and the paths are solved again, so the desktop resolves
  // inside it. Both are restored at the end.
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.Path().c_str(), 1);
  utPathSolveInit();
  {
    TdlgAbout dialog;
    dialog.SetUpdateININame("corvina.ini");
    dialog.FAppVersion = "0.4.2.0";
    dialog.show();
    // Queues a yes for the dialog's question whether to download.
    s.w->dialogs.confirms.push_back(true);
    ForceDirectories(home.Path() + "Desktop/");
    WriteFileAtomic(home.Path() + "Desktop/notes.txt", "mine");
    bool stopShown = false;
    // The stop button's visibility is sampled just before the click, while the download waits.
    QTimer::singleShot(500, [&] {
      stopShown = dialog.bnStopUpdate->isVisible();
      dialog.bnStopUpdate->click();
    });
    const auto start = std::chrono::steady_clock::now();
    dialog.LookForUpdates();
    EXPECT_TRUE(stopShown);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(dialog.bnStopUpdate->isVisible());
    EXPECT_TRUE(dialog.bnUpdates->isVisible());
    EXPECT_EQ(ReadFileBytes(home.Path() + "Desktop/notes.txt"), "mine");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Path() + "Desktop/"),
                            std::filesystem::directory_iterator()),
              1);
  }
  ::setenv("HOME", oldHome.c_str(), 1);
  // Solving the paths again after restoring HOME keeps later tests off the temporary desktop.
  utPathSolveInit();
}
