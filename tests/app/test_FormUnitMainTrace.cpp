#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>

#include "MonitorChart.h"
#include "Screenshot.h"
#include "SettingsWindow.h"
#include "StopPress.h"
#include "WhoisWindow.h"
#include "utFiles.h"

extern bool gTraceNamespace;

namespace {

QStringList Rows(const QTreeWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* r = list->topLevelItem(i);
    rows << r->text(0) + "|" + (r->text(1).endsWith(" ms") ? "t ms" : r->text(1)) + "|" +
                r->text(2) + "|" + r->text(3);
  }
  return rows;
}

void Trace(TWhoisWindow& w, const QString& target) {
  // The answer is queued before the trigger because the action asks for the target while it runs.
  w.dialogs.inputs.push_back(target);
  w.form->aTracerouteQuerySingle->trigger();
}

}  // namespace

TEST(TracePage, CancelKeepsTheListAndTheTextIsSharedWithTheWhoisDialog) {
  TWhoisWindow w;
  // A row already in the list shows whether a cancelled trace clears it.
  w.form->lvTraceroute->addTopLevelItem(new QTreeWidgetItem(QStringList{"1", "old"}));
  w.Lookup("shared.test");
  // std::nullopt answers the dialog as a cancel.
  w.dialogs.inputs.push_back(std::nullopt);
  w.form->aTracerouteQuerySingle->trigger();
  // The dialog's default is the text of the earlier whois lookup.
  EXPECT_EQ(w.dialogs.asked.last(), "Traceroute|Please enter domain name or IP|shared.test");
  EXPECT_EQ(w.form->lvTraceroute->topLevelItemCount(), 1);
  // Even a cancelled trace ends with the "finished" status, naming the shared text.
  EXPECT_EQ(w.form->sbarTraceroute->PanelText(0), "Query (traceroute) for shared.test finished.");
}

TEST(TracePage, ALocalTargetIsOneRowWithTimeAddressAndName) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  TWhoisWindow w;
  // The target keeps its upper case in the status, while the row shows the resolved name in lower
  // case.
  Trace(w, "LOCALHOST");
  EXPECT_EQ(Rows(w.form->lvTraceroute), QStringList{"1|t ms|127.0.0.1|localhost"});
  EXPECT_EQ(w.form->sbarTraceroute->PanelText(0), "Query (traceroute) for LOCALHOST finished.");
  EXPECT_EQ(w.form->sbarTraceroute->toolTip(), "Traced with a raw ICMP socket.");
  // The whois dialog offers the trace's text.
  w.Lookup("x.test");
  EXPECT_EQ(w.dialogs.asked.last(), "Whois|Please enter domain name|LOCALHOST");
}

TEST(TracePage, TheActionIsOffWhileATraceWaitsAndClosingTheWindowEndsIt) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  TWhoisWindow w;
  w.form->show();
  // The 3000 ms timeout is longer than the 1500 ms limit below, so passing shows that closing cuts
  // the wait short.
  w.form->idIcmpClient.ReceiveTimeout = 3000;
  bool enabledDuringTrace = true;
  QString statusDuringTrace;
  // The timer fires 300 ms into the trace, records the action and status while the trace is
  // waiting, then closes the window.
  QTimer::singleShot(300, [&] {
    enabledDuringTrace = w.form->aTracerouteQuerySingle->isEnabled();
    statusDuringTrace = w.form->sbarTraceroute->PanelText(0);
    w.form->close();
  });
  const auto start = std::chrono::steady_clock::now();
  Trace(w, "10.201.96.2");
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(enabledDuringTrace);
  EXPECT_EQ(statusDuringTrace, "Tracing 10.201.96.2...");
  // The probe would wait 3 s; the closed window ends it at once.
  EXPECT_LT(spent, std::chrono::milliseconds(1500));
  // A hop cut short shows "..." in every column except its number.
  EXPECT_EQ(Rows(w.form->lvTraceroute), QStringList{"1|...|...|..."});
  EXPECT_TRUE(w.form->aTracerouteQuerySingle->isEnabled());
  EXPECT_TRUE(w.dialogs.reports.isEmpty());
}

TEST(TracePage, ASilentHopEndsTheTraceWithItsTimeOut) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  TWhoisWindow w;
  w.form->idIcmpClient.ReceiveTimeout = 300;
  Trace(w, "10.201.96.2");
  ASSERT_EQ(w.form->lvTraceroute->topLevelItemCount(), 1);
  EXPECT_EQ(Rows(w.form->lvTraceroute), QStringList{"1|t ms|0.0.0.0|..."});
  EXPECT_TRUE(w.form->aTracerouteQuerySingle->isEnabled());
}

TEST(TracePage, StopEndsTheTraceAtTheHopThatWaits) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  // Each pass stops the trace once by Esc on the list and once by the Stop button.
  for (const bool escape : {false, true}) {
    TWhoisWindow w;
    w.form->show();
    // Switching to the traceroute page makes the list and the Stop button visible, so they can
    // receive the press.
    w.form->aGotoTracerouteExecute();
    w.form->idIcmpClient.ReceiveTimeout = 5000;
    TStopPress press;
    if (escape)
      press.EscapeAfter(300, w.form->lvTraceroute);
    else
      press.ClickAfter(300, w.form->bnTracerouteStop);
    Trace(w, "10.201.96.2");
    ASSERT_TRUE(press.Pressed());
    // The trace must end within 250 ms of the press, far below the 5000 ms wait.
    EXPECT_LT(press.SincePress(), 250) << (escape ? "Esc" : "button");
    EXPECT_EQ(Rows(w.form->lvTraceroute), QStringList{"1|...|...|..."});
    EXPECT_EQ(w.form->sbarTraceroute->PanelText(0), "Query (traceroute) for 10.201.96.2 stopped.");
    EXPECT_TRUE(w.form->aTracerouteQuerySingle->isEnabled());
    EXPECT_FALSE(w.form->aTracerouteStop->isEnabled());
    EXPECT_TRUE(w.dialogs.reports.isEmpty());
    // The next trace works at once.
    Trace(w, "127.0.0.1");
    EXPECT_EQ(Rows(w.form->lvTraceroute), QStringList{"1|t ms|127.0.0.1|localhost"});
  }
}

namespace {

// The main window with settings of its own for the route monitor, shown
// on the Trace route page at its default size.
struct TMonitorWindow : TSettingsWindow {
  // The lambda writes the monitor's round count and interval before the window reads its settings.
  // A count of 0 runs until stopped.
  TMonitorWindow(int count, int intervalMs)
      : TSettingsWindow([&](TBRMConfigManager& c) {
          c.WriteInteger("MonitorCount", count, false);
          c.WriteInteger("MonitorInterval", intervalMs, false);
        }) {
    form().show();
    // The window is made active so that key presses sent to its widgets are delivered.
    QApplication::setActiveWindow(&form());
    form().aGotoTracerouteExecute();
  }
  // Clicks "Monitor route to target..." and answers its dialog.
  void Monitor(const QString& target) {
    // The target is queued before the click because the button's dialog asks for it at once.
    w->dialogs.inputs.push_back(target);
    QTest::mouseClick(form().bnTracerouteMonitor, Qt::LeftButton);
  }
  QStringList Row(int index) {
    QStringList texts;
    const QTreeWidgetItem* row = form().lvTracerouteMonitor->topLevelItem(index);
    // A missing row leaves row null, so an index past the end gives an empty list.
    for (int c = 0; row && c < row->columnCount(); ++c) texts << row->text(c);
    return texts;
  }
};

}  // namespace

TEST(MonitorPage, RoundsFillTheListAndTheChartAndTheResultIsSavedAndCopiedAsShown) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  TMonitorWindow m(5, 100);
  TformMain& form = m.form();
  ASSERT_TRUE(form.bnTracerouteMonitor->isVisible());
  bool traceOffDuringRun = false;
  // At 250 ms, five rounds of 100 ms are still running, so both trace actions must be off.
  QTimer::singleShot(250, [&] {
    traceOffDuringRun =
        !form.aTracerouteQuerySingle->isEnabled() && !form.aTracerouteMonitor->isEnabled();
  });
  m.Monitor("::1");
  EXPECT_TRUE(traceOffDuringRun);
  EXPECT_EQ(form.sbarTraceroute->PanelText(0), "Route monitor for ::1 finished after 5 rounds.");
  ASSERT_EQ(form.lvTracerouteMonitor->topLevelItemCount(), 1);
  const QStringList row = m.Row(0);
  // The nine columns are hop, name, loss, sent, then five times with two decimals.
  ASSERT_EQ(row.size(), 9);
  EXPECT_EQ(row.mid(0, 4), (QStringList{"1.", "localhost", "0.0%", "5"}));
  for (int c = 4; c < 9; ++c) EXPECT_TRUE(row[c].contains(QRegularExpression("^\\d+\\.\\d\\d$"))) << c;
  ASSERT_NE(form.chartTracerouteMonitor->Hop(), nullptr);
  EXPECT_EQ(form.chartTracerouteMonitor->Hop()->History().size(), 5u);
  EXPECT_TRUE(form.aTracerouteQuerySingle->isEnabled());
  SaveScreenshot(&form, "route-monitor");

  // Saved in the format of the file's extension, with what the list shows.
  TTempFolder out;
  // One file name is queued per save. The extension picks text, CSV or JSON.
  for (const char* name : {"route.txt", "route.csv", "route.json"})
    m.w->dialogs.files.push_back(QString::fromStdString(out.Path() + name));
  for (int i = 0; i < 3; ++i) form.aTracerouteMonitorSave->trigger();
  const std::string text = ReadFileBytes(out.Path() + "route.txt");
  const std::string csv = ReadFileBytes(out.Path() + "route.csv");
  const std::string json = ReadFileBytes(out.Path() + "route.json");
  EXPECT_EQ(text.rfind("Start: ", 0), 0u);
  EXPECT_NE(text.find("  1.|-- localhost "), std::string::npos) << text;
  // row[5] is the time shown in the sixth column; the text report must contain the same figure.
  EXPECT_NE(text.find(" " + row[5].toStdString() + " "), std::string::npos) << text;
  EXPECT_EQ(csv, MonitorReportCsv(*form.routeMonitor));
  // A CSV row reads hop, name, address, an empty field, loss, sent, then the times as the list
  // shows them.
  EXPECT_NE(csv.find("1,localhost,::1,,0.0,5," + row[4].toStdString() + "," + row[5].toStdString()),
            std::string::npos)
      << csv;
  EXPECT_EQ(json, MonitorReportJson(*form.routeMonitor));
  // Copied as the text report.
  form.aTracerouteMonitorCopy->trigger();
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Start: "));
  EXPECT_TRUE(QApplication::clipboard()->text().contains("  1.|-- localhost "));
  EXPECT_TRUE(m.w->dialogs.reports.isEmpty());
}

namespace {

// Counts the paint events of a widget.
struct TPaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false lets each paint still reach the chart.
    return false;
  }
};

}  // namespace

TEST(MonitorPage, TheChartIsDrawnAtMostFiveTimesASecond) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  // 20 rounds at 0.1 s: every round changes the chart's hop.
  TMonitorWindow m(20, 100);
  TPaintCounter counter;
  m.form().chartTracerouteMonitor->installEventFilter(&counter);
  const auto start = std::chrono::steady_clock::now();
  m.Monitor("127.0.0.1");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(counter.paints, 3);
  // Twenty rounds at 0.1 s take about 2 s, so at most about 12 paints are allowed. The +2 absorbs
  // paints at start and end.
  EXPECT_LE(counter.paints, 5 * seconds + 2) << seconds << " s";
}

TEST(MonitorPage, StopAndClosingTheWindowEndTheMonitorAtOnce) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  for (const bool escape : {false, true}) {
    // Until stopped, against an address that never answers.
    TMonitorWindow m(0, 100);
    TStopPress press;
    if (escape)
      press.EscapeAfter(500, m.form().lvTracerouteMonitor);
    else
      press.ClickAfter(500, m.form().bnTracerouteStop);
    m.Monitor("10.201.96.2");
    ASSERT_TRUE(press.Pressed());
    EXPECT_LT(press.SincePress(), 250) << (escape ? "Esc" : "button");
    const QString status = m.form().sbarTraceroute->PanelText(0);
    EXPECT_TRUE(status.startsWith("Route monitor for 10.201.96.2 stopped after ")) << status.toStdString();
    // The silent hop, its probes still in flight: sent, none lost yet.
    ASSERT_EQ(m.form().lvTracerouteMonitor->topLevelItemCount(), 1);
    EXPECT_EQ(m.Row(0).mid(0, 3), (QStringList{"1.", "???", "0.0%"}));
    EXPECT_TRUE(m.form().aTracerouteMonitor->isEnabled());
    EXPECT_FALSE(m.form().aTracerouteStop->isEnabled());
    EXPECT_TRUE(m.w->dialogs.reports.isEmpty());
  }
  TMonitorWindow m(0, 100);
  // Closing at 300 ms must end an endless monitor well within 800 ms.
  QTimer::singleShot(300, [&] { m.form().close(); });
  const auto start = std::chrono::steady_clock::now();
  m.Monitor("10.201.96.2");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
  EXPECT_TRUE(m.w->dialogs.reports.isEmpty());
}
