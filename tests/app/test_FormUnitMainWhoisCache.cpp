/*
 * Tests the whois history page, backed by lookups.sqlite in the program folder. It covers
 * searching, showing a stored report by double click, and what happens when the history file
 * cannot be opened, is damaged, or loses its table during a lookup. Lookups run through
 * TWhoisWindow's server. A callback passed to the constructor prepares the program folder before
 * the window opens its history.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <clocale>

#include "WhoisWindow.h"
#include "utFiles.h"

TEST(HistoryPage, EnterSearchesAndADoubleClickShowsTheStoredReport) {
  std::setlocale(LC_ALL, "C");
  TWhoisWindow w;
  w.Lookup("First.test");
  w.Lookup("second.test");
  ASSERT_TRUE(FileExists(w.program.Path() + "lookups.sqlite"));

  w.form->editWhoIsHistorySearch->setText("first");
  // Emitting returnPressed runs the search without a key press. "first" finds "First.test", so
  // matching ignores case.
  emit w.form->editWhoIsHistorySearch->returnPressed();
  ASSERT_EQ(w.form->lvWhoIsHistory->topLevelItemCount(), 1);
  QTreeWidgetItem* row = w.form->lvWhoIsHistory->topLevelItem(0);
  EXPECT_EQ(row->text(0), "First.test");
  EXPECT_EQ(row->text(2), "1");

  // An empty search lists every lookup.
  w.form->editWhoIsHistorySearch->setText("");
  emit w.form->editWhoIsHistorySearch->returnPressed();
  EXPECT_EQ(w.form->lvWhoIsHistory->topLevelItemCount(), 2);

  w.form->memoWhois->clear();
  w.form->pcWhoIs->setCurrentWidget(w.form->tabWhoIsHistory);
  // Double-clicking the current row loads its stored report into the current tab.
  w.form->lvWhoIsHistory->setCurrentItem(w.form->lvWhoIsHistory->topLevelItem(0));
  QTreeWidgetItem* first = w.form->lvWhoIsHistory->currentItem();
  emit w.form->lvWhoIsHistory->itemDoubleClicked(first, 0);
  // The tab is titled with the row's domain followed by its second column in parentheses.
  EXPECT_EQ(w.form->pcWhoIs->tabText(0), QString("%1 (%2)").arg(first->text(0), first->text(1)));
  EXPECT_EQ(w.form->pcWhoIs->currentWidget(), w.form->tabWhoIsCurrent);
  const QStringList shown = w.form->memoWhois->toPlainText().split('\n');
  ASSERT_EQ(shown.size(), 5);
  EXPECT_TRUE(shown[0].startsWith("Corvina WhoIs query for FIRST.TEST on "));
  // The stored report's 8-bit byte is shown the same way as after a live lookup.
  EXPECT_EQ(shown[4], QString::fromUtf8("Registrant: M\xc3\xbcller"));
}

TEST(HistoryPage, ADoubleClickWithoutARowChangesNothing) {
  TWhoisWindow w;
  w.form->memoWhois->setPlainText("kept");
  // With no current row, the double-click handler leaves the page and the tab title alone.
  w.form->lvWhoIsHistoryDblClick();
  EXPECT_EQ(w.form->memoWhois->toPlainText(), "kept");
  EXPECT_EQ(w.form->pcWhoIs->tabText(0), "Current lookup");
}

TEST(HistoryPage, ADatabaseThatCannotBeOpenedIsReportedOnceAndLookupsGoOn) {
  // A folder where the file should be: nothing to move aside, no history.
  TWhoisWindow w([&](TTempFolder& program) {
    // A directory with the database's name can neither be opened nor moved aside. The window shows
    // one message, disables search and puts a notice row in the list. Lookups still write report
    // files and add no further messages, and the directory stays.
    ForceDirectories(program.Path() + "lookups.sqlite");
  });
  ASSERT_EQ(w.dialogs.messages.size(), 1);
  EXPECT_TRUE(w.dialogs.messages[0].contains("cannot be used"));
  EXPECT_FALSE(w.form->editWhoIsHistorySearch->isEnabled());
  ASSERT_EQ(w.form->lvWhoIsHistory->topLevelItemCount(), 1);
  EXPECT_TRUE(w.form->lvWhoIsHistory->topLevelItem(0)->text(0).contains("cannot be used"));

  w.Lookup("still.test");
  EXPECT_TRUE(w.dialogs.reports.isEmpty());
  EXPECT_TRUE(FileExists(w.program.Path() + "Query/Whois/still.test.txt"));
  EXPECT_EQ(w.dialogs.messages.size(), 1);
  EXPECT_TRUE(DirectoryExists(w.program.Path() + "lookups.sqlite"));
}

TEST(HistoryPage, ADamagedHistoryIsMovedAsideWithOneMessageAndANewOneServes) {
  // 2048 bytes that are not a database are moved byte for byte to the SetAside() path. One message
  // names that path, and a fresh database then stores the next lookup as its single row.
  const std::string junk(2048, 'j');
  TWhoisWindow w([&](TTempFolder& program) { program.Write("lookups.sqlite", junk); });
  ASSERT_EQ(w.dialogs.messages.size(), 1);
  const std::string aside = w.form->FWhoIsCache->SetAside();
  EXPECT_TRUE(w.dialogs.messages[0].contains("was damaged or belonged to another program"));
  EXPECT_TRUE(w.dialogs.messages[0].contains(QString::fromStdString(aside)));
  EXPECT_EQ(ReadFileBytes(aside), junk);
  EXPECT_TRUE(w.form->editWhoIsHistorySearch->isEnabled());
  w.Lookup("kept.test");
  EXPECT_TRUE(w.dialogs.reports.isEmpty());
  EXPECT_EQ(w.dialogs.messages.size(), 1);
  EXPECT_EQ(w.form->FWhoIsCache->Database().GetTable("SELECT count(*) FROM whois").FieldAsInteger(0),
            1);
}

TEST(HistoryPage, ACacheThatFailsDuringALookupStillLeavesTheReportFile) {
  TWhoisWindow w;
  // Without its table, the cache write fails. The report file is still written, and the single
  // error report carries the database's message.
  w.form->FWhoIsCache->Database().ExecSQL("DROP TABLE whois");
  w.Lookup("kept.test");
  EXPECT_TRUE(FileExists(w.program.Path() + "Query/Whois/kept.test.txt"));
  ASSERT_EQ(w.dialogs.reports.size(), 1);
  EXPECT_TRUE(w.dialogs.reports[0].contains("no such table: whois"));
}
