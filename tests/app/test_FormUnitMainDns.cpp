// The DNS lookup page as a person uses it, against nsd on loopback.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "DnsReport.h"
#include "NameServers.h"
#include "Screenshot.h"
#include "StopPress.h"
#include "UdpServer.h"
#include "WhoisWindow.h"
#include "utFiles.h"

namespace {

// Each test gets a fresh window switched to the DNS page, while the name servers start once for
// the whole suite. A non-empty skip_ reason skips every test before any window is built.
class DnsPage : public TNameServerSuite {
 protected:
  static void SetUpTestSuite() { StartServers(); }
  static void TearDownTestSuite() { StopServers(); }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "DNS page tests skipped: " << skip_;
    w = std::make_unique<TWhoisWindow>();
    form().show();
    QApplication::setActiveWindow(&form());
    form().aGotoDnsExecute();
  }
  TformMain& form() { return *w->form; }
  // findText returns -1 for a type that is not in the list. Recursion is turned off each time,
  // which the first test's expected flags "qr aa" rely on.
  void Choose(const QString& type, const std::string& server) {
    form().cbDnsType->setCurrentIndex(form().cbDnsType->findText(type));
    form().editDnsServer->setText(QString::fromStdString(server));
    form().cbDnsRecursion->setChecked(false);
  }
  // Clicks "Look up name..." and answers its dialog.
  void LookUp(const QString& name) {
    // The answer is queued before the click because the dialog is asked while the click is being
    // handled.
    w->dialogs.inputs.push_back(name);
    QTest::mouseClick(form().bnDnsLookup, Qt::LeftButton);
  }
  // The rows below a block: "Section" and "name|ttl|class|type|data".
  static QStringList Rows(const QTreeWidgetItem* block) {
    QStringList rows;
    // Example: a block whose Answer section holds one MX row flattens to "Answer", then
    // "corvina.test.|3600|IN|MX|10 mail.corvina.test.". Sections and their rows stay in tree
    // order.
    for (int s = 0; s < block->childCount(); ++s) {
      const QTreeWidgetItem* section = block->child(s);
      rows << section->text(0);
      for (int r = 0; r < section->childCount(); ++r) {
        const QTreeWidgetItem* row = section->child(r);
        rows << row->text(0) + "|" + row->text(1) + "|" + row->text(2) + "|" + row->text(3) + "|" +
                    row->text(4);
      }
    }
    return rows;
  }
  // A double-click on the row, where the person sees it.
  void DoubleClick(QTreeWidgetItem* row) {
    // Scrolling first puts the row inside the viewport, so the centre of its rectangle is a point
    // the clicks can reach.
    form().lvDns->scrollToItem(row);
    const QRect rect = form().lvDns->visualItemRect(row);
    // A double-click is a click and then the second press.
    QTest::mouseClick(form().lvDns->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(form().lvDns->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // Searches the whole tree, not only the top level. It returns the first item whose column 3 (the
  // type column in Rows' layout) equals type exactly, or null when none does; the loop returns on
  // its first pass.
  QTreeWidgetItem* Record(const QString& type) {
    for (QTreeWidgetItem* item : form().lvDns->findItems(type, Qt::MatchExactly | Qt::MatchRecursive, 3))
      return item;
    return nullptr;
  }

  // Made anew in each SetUp, so no test sees another test's blocks or queued dialog answers.
  std::unique_ptr<TWhoisWindow> w;
};

}  // namespace

TEST_F(DnsPage, ALookUpShowsItsSectionsAndItsAnswerInWordsAndIsSavedAsDigLaysItOut) {
  ASSERT_TRUE(form().bnDnsLookup->isVisible());
  Choose("MX", servers_->Authority());
  LookUp("corvina.test");
  EXPECT_EQ(w->dialogs.asked.last(), "DNS|Please enter a name or an address|");
  // A single lookup gives one top-level block whose children are its sections. The Answer section
  // comes first, and the mail server's address is found among the Additional rows.
  ASSERT_EQ(form().lvDns->topLevelItemCount(), 1);
  const QTreeWidgetItem* block = form().lvDns->topLevelItem(0);
  EXPECT_TRUE(block->text(0).startsWith("corvina.test MX: NOERROR, flags qr aa, from " +
                                        QString::fromStdString(servers_->Authority()) + " in "))
      << block->text(0).toStdString();
  const QStringList rows = Rows(block);
  ASSERT_GE(rows.size(), 2);
  EXPECT_EQ(rows.mid(0, 2), (QStringList{"Answer", "corvina.test.|3600|IN|MX|10 mail.corvina.test."}));
  EXPECT_TRUE(rows.contains("Additional"));
  EXPECT_TRUE(rows.contains("mail.corvina.test.|3600|IN|A|192.0.2.25"));
  EXPECT_TRUE(form().sbarDns->PanelText(0).startsWith("corvina.test: NOERROR, flags qr aa, from "));
  SaveScreenshot(&form(), "dns-lookup");

  TTempFolder out;
  // The save dialog takes the queued path. The saved file must equal DnsResultText of the same
  // result byte for byte, with tab-separated answer rows.
  w->dialogs.files.push_back(QString::fromStdString(out.Path() + "mx.txt"));
  form().aDnsSave->trigger();
  const std::string text = ReadFileBytes(out.Path() + "mx.txt");
  EXPECT_EQ(text, DnsResultText(*form().dnsResult));
  EXPECT_NE(text.find(";; ANSWER SECTION:\ncorvina.test.\t3600\tIN\tMX\t10 mail.corvina.test.\n"),
            std::string::npos)
      << text;

  // A name that does not exist, said in words; and an international name
  // in both forms.
  LookUp("nope.corvina.test");
  EXPECT_TRUE(form().sbarDns->PanelText(0).startsWith("nope.corvina.test: The name does not exist. NXDOMAIN"))
      << form().sbarDns->PanelText(0).toStdString();
  // An A query for a name with a non-ASCII letter shows both the name as typed and its xn-- form
  // in the status panel.
  Choose("A", servers_->Authority());
  LookUp("bücher.corvina.test");
  EXPECT_TRUE(form().sbarDns->PanelText(0).startsWith("bücher.corvina.test (xn--bcher-kva.corvina.test): NOERROR"))
      << form().sbarDns->PanelText(0).toStdString();
}

TEST_F(DnsPage, DoubleClicksLeadToTheTraceTheNextLookUpAndTheWhois) {
  Choose("MX", servers_->Authority());
  LookUp("corvina.test");
  // The mail server's name: its addresses, looked up at once.
  QTreeWidgetItem* mx = Record("MX");
  ASSERT_NE(mx, nullptr);
  DoubleClick(mx);
  // The MX double-click starts a new lookup of the mail server's name. Its block is placed at
  // index 0 above the earlier one, and the type box switches to "A and AAAA".
  ASSERT_EQ(form().lvDns->topLevelItemCount(), 2);
  EXPECT_TRUE(form().lvDns->topLevelItem(0)->text(0).startsWith("mail.corvina.test A: NOERROR"));
  EXPECT_EQ(form().cbDnsType->currentText(), "A and AAAA");
  // An address: the trace's dialog, with it.
  QTreeWidgetItem* a = Record("A");
  ASSERT_NE(a, nullptr);
  // A nullopt is queued for the dialog this double-click opens; the checks look only at what was
  // asked and at the tab now shown.
  w->dialogs.inputs.push_back(std::nullopt);
  DoubleClick(a);
  EXPECT_EQ(w->dialogs.asked.last(), "Traceroute|Please enter domain name or IP|192.0.2.25");
  EXPECT_EQ(form().pcOptions->currentWidget(), form().tabTraceroute);
  // The zone's SOA: the domain's whois.
  form().aGotoDnsExecute();
  Choose("SOA", servers_->Authority());
  LookUp("corvina.test");
  QTreeWidgetItem* soa = Record("SOA");
  ASSERT_NE(soa, nullptr);
  w->dialogs.inputs.push_back(std::nullopt);
  DoubleClick(soa);
  EXPECT_EQ(w->dialogs.asked.last(), "Whois|Please enter domain name|corvina.test");
}

TEST_F(DnsPage, StopEndsALookUpOfASilentServerAtOnce) {
  // A server that takes the queries and never answers.
  TUdpServer silent([](const std::string&) { return std::string(); });
  Choose("A", silent.Address());
  TStopPress press;
  press.EscapeAfter(300, form().lvDns);
  bool offWhileWaiting = false;
  // Sampled at 150 ms, between the click and the press, while the lookup still waits; the lookup
  // action must then be off.
  QTimer::singleShot(150, [&] { offWhileWaiting = !form().aDnsLookup->isEnabled(); });
  LookUp("www.corvina.test");
  ASSERT_TRUE(press.Pressed());
  // The stop must end the lookup less than 250 ms after the press, with its own status text and no
  // report dialog.
  EXPECT_LT(press.SincePress(), 250);
  EXPECT_TRUE(offWhileWaiting);
  EXPECT_EQ(form().sbarDns->PanelText(0), "Look-up of www.corvina.test stopped.");
  EXPECT_TRUE(form().aDnsLookup->isEnabled());
  EXPECT_FALSE(form().aDnsStop->isEnabled());
  EXPECT_TRUE(w->dialogs.reports.isEmpty());
}
