/*
 * Tests the whois page: the query dialog, the request sent to the server, the status text, the
 * report file under Query/Whois, its display, failures to write, a lookup started during another,
 * and how the split buttons answer accessibility and keyboard presses. TWhoisWindow provides a
 * server in w.server, a temporary program folder and queued dialog answers. Some tests point
 * idWhoIs at a TLoopbackServer of their own to control what the server sees and when it answers.
 */
#include <gtest/gtest.h>

#include <QToolButton>

#include <QTest>

#include <QApplication>

#include <QAccessible>

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "FormUnitMain.h"
#include "LoopbackServer.h"
#include "WhoisWindow.h"
#include "utFiles.h"

TEST(WhoisPage, QueryDomainLooksUpShowsAndSavesTheReport) {
  std::setlocale(LC_ALL, "C");
  TWhoisWindow w;
  w.form->pcWhoIs->setCurrentWidget(w.form->tabWhoIsHistory);
  w.dialogs.inputs.push_back(QString("Example.test"));
  w.form->aWhoisQuerySingle->trigger();

  // The first dialog of a new window has an empty default.
  EXPECT_EQ(w.dialogs.asked, QStringList{"Whois|Please enter domain name|"});
  EXPECT_EQ(w.form->queryStringWhois, "Example.test");
  EXPECT_EQ(w.server.Requests(), std::vector<std::string>{"Example.test"});
  EXPECT_EQ(w.Status(), "Query (whois) for Example.test finished.");
  // The lookup switches from the history tab back to the current one and names that tab after the
  // domain.
  EXPECT_EQ(w.form->pcWhoIs->currentWidget(), w.form->tabWhoIsCurrent);
  EXPECT_EQ(w.form->pcWhoIs->tabText(0), "Example.test");
  EXPECT_EQ(w.form->idWhoIs.Host, "127.0.0.1");

  const std::string file = w.program.Path() + "Query/Whois/Example.test.txt";
  const std::string bytes = ReadFileBytes(file);
  // The header names the domain in upper case and ends with a timestamp, so only this prefix is
  // compared.
  const std::string header = "Corvina WhoIs query for EXAMPLE.TEST on ";
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  // Everything after the first CRLF is fixed: a blank line, the server in brackets, then the
  // answer with CRLF endings and its 8-bit byte kept unchanged.
  const std::string rest = bytes.substr(bytes.find("\r\n"));
  EXPECT_EQ(rest, "\r\n\r\n[127.0.0.1]\r\nDomain Name: EXAMPLE.TEST\r\nRegistrant: M\xfcller\r\n");

  // The page shows the same lines, the 8-bit name read as Windows-1252.
  const QStringList shown = w.form->memoWhois->toPlainText().split('\n');
  // Five lines: header, blank, server, and the two answer lines.
  ASSERT_EQ(shown.size(), 5);
  EXPECT_TRUE(shown[0].startsWith(QString::fromStdString(header)));
  EXPECT_EQ(shown.mid(1), (QStringList{"", "[127.0.0.1]", "Domain Name: EXAMPLE.TEST",
                                       QString::fromUtf8("Registrant: M\xc3\xbcller")}));

  // The next lookup starts from the last text and replaces the page.
  w.dialogs.inputs.push_back(QString("*?.test"));
  // A domain with characters unfit for a file name; the check below shows that "*" and "?" each
  // become "_".
  w.form->aWhoisQuerySingle->trigger();
  EXPECT_EQ(w.dialogs.asked.last(), "Whois|Please enter domain name|Example.test");
  EXPECT_TRUE(FileExists(w.program.Path() + "Query/Whois/__.test.txt"));
  // The server line appears once, so the page was replaced rather than appended to.
  EXPECT_EQ(w.form->memoWhois->toPlainText().count("[127.0.0.1]"), 1);
}

TEST(WhoisPage, CancelKeepsTheTextAndStillReportsAndShowsTheCurrentPage) {
  TWhoisWindow w;
  w.form->queryStringWhois = "previous.test";
  w.form->memoWhois->setPlainText("old report");
  w.form->pcWhoIs->setCurrentWidget(w.form->tabWhoIsHistory);
  w.dialogs.inputs.push_back(std::nullopt);
  w.form->aWhoisQuerySingle->trigger();
  EXPECT_EQ(w.form->queryStringWhois, "previous.test");
  EXPECT_EQ(w.Status(), "Query (whois) for previous.test finished.");
  EXPECT_EQ(w.form->pcWhoIs->currentWidget(), w.form->tabWhoIsCurrent);
  EXPECT_EQ(w.form->memoWhois->toPlainText(), "old report");
  EXPECT_TRUE(w.server.Requests().empty());
  // The tab keeps its default title because no lookup ran.
  EXPECT_EQ(w.form->pcWhoIs->tabText(0), "Current lookup");
}

TEST(WhoisPage, TheStatusBarNamesTheServerWhileItIsAsked) {
  TWhoisWindow w;
  QStringList seen;
  // The handler records the status while the request is being served, so it sees the text set
  // before the window connected.
  TLoopbackServer watcher([&](int fd, const std::string&, int) {
    seen << w.Status();
    SendAll(fd, "ok\n");
  });
  w.form->idWhoIs.Port = watcher.Port();
  w.form->idWhoIs.Host = "127.0.0.1";
  // Calling WhoisProcessQuery directly skips the dialog.
  w.form->WhoisProcessQuery("a.test");
  EXPECT_EQ(seen, QStringList{"Trying to get info about a.test from 127.0.0.1..."});
}

TEST(WhoisPage, AReportThatCannotBeWrittenReachesTheErrorReport) {
  TWhoisWindow w;
  // The report folder is a file now, so the report cannot be written.
  std::filesystem::remove_all(w.program.Path() + "Query/Whois");
  w.program.Write("Query/Whois", "not a folder");
  w.dialogs.inputs.push_back(QString("x.test"));
  w.form->aWhoisQuerySingle->trigger();
  ASSERT_EQ(w.dialogs.reports.size(), 1);
  // The report names the handler that failed.
  EXPECT_TRUE(w.dialogs.reports[0].contains("aWhoisQuerySingleExecute"));
  EXPECT_TRUE(w.dialogs.reports[0].contains("Cannot create"));
  // The page shows the report all the same.
  EXPECT_TRUE(w.form->memoWhois->toPlainText().contains("Domain Name: EXAMPLE.TEST"));
}

TEST(WhoisPage, ALookupStartedDuringAnotherOnesWaitFailsAndLeavesTheFirstWhole) {
  TWhoisWindow w;
  // The server answers the first query after a while; meanwhile the user
  // starts a second lookup.
  TLoopbackServer slow([](int fd, const std::string& request, int stopFd) {
    // The server holds its answer up to 800 ms, so the second trigger at 200 ms falls inside the
    // first lookup's wait.
    WaitReadableFor(stopFd, 800);
    SendAll(fd, "Answer for " + request + "\nWhois Server: 127.0.0.1\n");
  });
  w.form->idWhoIs.Port = slow.Port();
  w.dialogs.inputs.push_back(QString("first.test"));
  w.dialogs.inputs.push_back(QString("second.test"));
  QTimer::singleShot(200, [&] { w.form->aWhoisQuerySingle->trigger(); });
  w.form->aWhoisQuerySingle->trigger();

  const std::string folder = w.program.Path() + "Query/Whois/";
  const std::string first = ReadFileBytes(folder + "first.test.txt");
  EXPECT_NE(first.find("Corvina WhoIs query for FIRST.TEST on "), std::string::npos);
  EXPECT_NE(first.find("[127.0.0.1]\r\nAnswer for first.test\r\n"), std::string::npos);
  const std::string second = ReadFileBytes(folder + "second.test.txt");
  // The second lookup fails with "Already connected." and still writes that into its own report
  // file.
  EXPECT_NE(second.find("[127.0.0.1]\r\n\r\n- Failed: Already connected.\r\n"), std::string::npos);
  // Only the first request ever reached the server.
  EXPECT_EQ(slow.Requests(), std::vector<std::string>{"first.test"});
  // The first lookup ends with its own domain in the status bar and the cache.
  EXPECT_EQ(w.Status(), "Query (whois) for first.test finished.");
  TSQLiteTable rows =
      w.form->FWhoIsCache->Database().GetTable("SELECT domain FROM whois ORDER BY id");
  std::vector<std::string> domains;
  for (; !rows.Eof(); rows.Next()) domains.push_back(rows.FieldAsString(0));
  // Cache rows are ordered by id: second.test was stored first because the nested lookup finished
  // before the first one.
  EXPECT_EQ(domains, (std::vector<std::string>{"second.test", "first.test"}));
}

TEST(WhoisPage, ABusOrKeyboardPressOfASplitButtonRunsItsActionNotItsMenu) {
  TWhoisWindow w;
  w.form->show();
  QApplication::setActiveWindow(w.form.get());
  w.form->aGotoWhoisExecute();
  // Processing events lets the page switch take effect before its buttons are queried.
  QApplication::processEvents();
  // Over the accessibility bus: "press" is the first action and runs the
  // lookup's dialog; "show menu" stays for the drop-down.
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(w.form->bnWhoisQuerySingle);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->actionInterface(), nullptr);
  const QStringList actions = button->actionInterface()->actionNames();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0], QAccessibleActionInterface::pressAction());
  EXPECT_EQ(actions[1], QAccessibleActionInterface::showMenuAction());
  EXPECT_EQ(button->text(QAccessible::Name), "Query domain...");
  // Doing the first action opens the lookup's dialog once.
  button->actionInterface()->doAction(actions[0]);
  ASSERT_EQ(w.dialogs.asked.size(), 1);
  EXPECT_TRUE(w.dialogs.asked[0].startsWith("Whois|Please enter domain name"));
  // From the keyboard: the button with the focus, Space.
  w.form->bnWhoisQuerySingle->setFocus(Qt::TabFocusReason);
  // Space on the focused button asks a second time, so the keyboard also runs the action rather
  // than the menu.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(w.dialogs.asked.size(), 2);
  // The other split buttons of the page press their actions too.
  for (QToolButton* split : {w.form->bnWhoisQueryLoadOld, w.form->bnWhoisFilterEmails}) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(split);
    EXPECT_EQ(a->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction())
        << split->objectName().toStdString();
  }
}
