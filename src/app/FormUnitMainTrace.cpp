// The main window's Trace route page: the page, the trace, hop by hop,
// with round-trip time, address and host name, and the route monitor, which
// probes every hop again and again and keeps statistics per hop.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DialogService.h"
#include "FormUnitMain.h"
#include "FormUnitMainPages.h"
#include "MonitorChart.h"
#include "NetAntiFreeze.h"
#include "TraceRoute.h"
#include "brmConfig.h"
#include "utFiles.h"
#include "utFormat.h"

namespace {

// The hop list as the trace fills it: each step is shown at once, and the
// window has its turn after it.
class TTreeTraceView : public TTraceRouteView {
 public:
  explicit TTreeTraceView(QTreeWidget* list) : list_(list) {}
  // Each hop gets a new row with "..." in time, address and domain. row_ then points at it, so the
  // Set calls that follow fill this newest row.
  void AddHop(int hop) override {
    row_ = new QTreeWidgetItem(QStringList{QString::number(hop), "...", "...", "..."});
    row_->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row_->setTextAlignment(2, Qt::AlignCenter);
    list_->addTopLevelItem(row_);
    list_->setCurrentItem(row_);
    list_->scrollToItem(row_);
    Show();
  }
  // row_ starts null and is set only in AddHop, so AddHop must come first. The time and address go
  // through fromStdString, the domain through ToDisplayText.
  void SetTimeAndAddress(const std::string& time, const std::string& address) override {
    row_->setText(1, QString::fromStdString(time));
    row_->setText(2, QString::fromStdString(address));
    Show();
  }
  void SetDomain(const std::string& domain) override {
    row_->setText(3, ToDisplayText(domain));
    Show();
  }

 private:
  // The trace runs inside this call on the window's thread. Repainting and handling pending events
  // after each step shows the step at once and keeps the window answering.
  void Show() {
    list_->repaint();
    ProcessPendingMessages();
  }
  QTreeWidget* list_;
  QTreeWidgetItem* row_ = nullptr;
};

// What the status bar's hint says about the socket the trace used.
TMyAddedStrings SocketHint(TIcmpSocketKind kind) {
  // skNone, and any kind not listed here, falls through to the no-socket text.
  switch (kind) {
    case TIcmpSocketKind::skRaw:
      return sTraceRouteRawSocket;
    case TIcmpSocketKind::skDatagram:
      return sTraceRouteDatagramSocket;
    case TIcmpSocketKind::skHelper:
      return sTraceRouteHelperSocket;
    case TIcmpSocketKind::skNone:
      break;
  }
  return sTraceRouteNoSocket;
}

std::string HostName() {
  // The zeroed buffer gets at most 255 bytes, so its last byte stays 0 and the string ends there
  // even when the name is cut.
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// A hop's row: the columns of the list, times blank while nothing came.
void SetMonitorRow(QTreeWidgetItem* row, const TMonitorHop& hop) {
  // Last, mean, best, worst and deviation stay blank until the hop has at least one reply. A
  // silent hop shows only its number, host, loss and sent count.
  const bool answered = hop.Received() > 0;
  const std::string texts[] = {
      std::to_string(hop.Hop()) + ".",
      hop.HostText(),
      FixedText(hop.LossPercent(), 1) + "%",
      std::to_string(hop.Sent()),
      answered ? FixedText(hop.Last(), 2) : "",
      answered ? FixedText(hop.Mean(), 2) : "",
      answered ? FixedText(hop.Best(), 2) : "",
      answered ? FixedText(hop.Worst(), 2) : "",
      answered ? FixedText(hop.StDev(), 2) : "",
  };
  // The 9 columns match the monitor list's header. A cell is set only when its text changed, so a
  // refresh leaves unchanged cells alone.
  for (int column = 0; column < 9; ++column) {
    const QString text = ToDisplayText(texts[column]);
    if (row->text(column) != text) row->setText(column, text);
    if (column >= 2) row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  // The further addresses a hop answers from, one row each below it.
  const auto& hosts = hop.Hosts();
  // Hosts after the first become child rows: 3 hosts give 2 children, while 1 or 0 hosts give
  // none. Surplus children go from the end, missing ones are appended, and each child fills only
  // the Host column.
  const int extra = hosts.size() > 1 ? static_cast<int>(hosts.size()) - 1 : 0;
  while (row->childCount() > extra) delete row->takeChild(row->childCount() - 1);
  for (int i = 0; i < extra; ++i) {
    if (i >= row->childCount()) row->addChild(new QTreeWidgetItem);
    const TMonitorHost& host = hosts[static_cast<size_t>(i) + 1];
    const QString text = ToDisplayText(host.name.empty() ? host.address : host.name);
    if (row->child(i)->text(1) != text) row->child(i)->setText(1, text);
  }
}

}  // namespace

// The dialog starts from the last query. On cancel no trace runs, but the status bar still says
// finished, for the stored query.
void TformMain::aTracerouteQuerySingleExecute() {
  QString text = ToDisplayText(queryStringWhois);
  // The trace's own copy: the whois dialog may replace queryStringWhois
  // while the trace waits.
  std::string target = queryStringWhois;
  if (Dialogs().InputQuery(this, "Traceroute", ToDisplayText(GetMessageStr(sTraceRouteDialogTitle)),
                           text)) {
    queryStringWhois = target = FromDisplayText(text);
    // One trace at a time, and no monitor beside it; the actions come back
    // however the work ends.
    TActionsOff off{aTracerouteQuerySingle, aTracerouteMonitor};
    // The family is read again for each trace, so a changed setting counts for the next one.
    idIcmpClient.Family = TraceFamily();
    sbarTraceroute->SetPanelText(
        0, ToDisplayText(Format(GetMessageStr(sTraceRouteTracing), {target})));
    // The status text is painted before the trace blocks this call.
    sbarTraceroute->repaint();
    ProcessPendingMessages();
    lvTraceroute->clear();
    TTreeTraceView view(lvTraceroute);
    // A stop ends TraceRoute with EIdStopped, caught below. Any other exception leaves this
    // method, and off still re-enables both actions.
    try {
      TPageWait wait(traceStop);
      TraceRoute(idIcmpClient, target, view);
    } catch (const EIdStopped&) {
      // The row that waited keeps "..."; the trace ends here.
      sbarTraceroute->SetPanelText(
          0, ToDisplayText(Format(GetMessageStr(sTraceRouteStopped), {target})));
      // Returning here skips the socket hint and the finished text, so the stopped message stays
      // in the status bar.
      return;
    }
    sbarTraceroute->setToolTip(ToDisplayText(GetMessageStr(SocketHint(idIcmpClient.SocketKind()))));
    if (idIcmpClient.SocketKind() == TIcmpSocketKind::skNone)
      Dialogs().ShowError(this, "Traceroute", ToDisplayText(GetMessageStr(sTraceRouteNoSocket)));
  }
  sbarTraceroute->SetPanelText(0,
                               ToDisplayText(Format(GetMessageStr(sTraceRouteFinished), {target})));
}

// A stored 4 gives AF_INET and a stored 6 gives AF_INET6. Any other value, or no configuration
// manager, gives 0.
int TformMain::TraceFamily() const {
  int32_t family = 0;
  if (GConfigManager) GConfigManager->ReadInteger("TraceFamily", family);
  return family == 4 ? AF_INET : family == 6 ? AF_INET6 : 0;
}

TMonitorSettings TformMain::RouteMonitorSettings() const {
  // These defaults stand for any value not read. BoundedMonitorSettings receives all three, read
  // or default.
  int32_t interval = 1000, count = 0, timeout = 2000;
  if (GConfigManager) {
    GConfigManager->ReadInteger("MonitorInterval", interval);
    GConfigManager->ReadInteger("MonitorCount", count);
    GConfigManager->ReadInteger("MonitorTimeout", timeout);
  }
  return BoundedMonitorSettings(interval, count, timeout);
}

// Unlike the single trace, a cancelled dialog returns at once and leaves the status bar as it was.
void TformMain::aTracerouteMonitorExecute() {
  QString text = ToDisplayText(queryStringWhois);
  if (!Dialogs().InputQuery(this, "Traceroute", ToDisplayText(GetMessageStr(sTraceRouteDialogTitle)),
                            text))
    return;
  // monitorTarget outlives this call and names the saved report's file. target is the local copy
  // the status texts use.
  queryStringWhois = monitorTarget = FromDisplayText(text);
  const std::string target = monitorTarget;
  TActionsOff off{aTracerouteQuerySingle, aTracerouteMonitor};
  // The last result goes; the new one is shown as it grows, and can be
  // saved or copied meanwhile.
  chartTracerouteMonitor->SetHop(nullptr, "");
  lvTracerouteMonitor->clear();
  // The monitor goes before the probes, because it was built with a reference to them.
  routeMonitor.reset();
  monitorProbes.reset();
  // Save and copy stay off until a monitor exists. They come on once it is built, before Run, and
  // stay on after a stop or a failure.
  aTracerouteMonitorSave->setEnabled(false);
  aTracerouteMonitorCopy->setEnabled(false);
  const auto status = [this](const std::string& text) {
    sbarTraceroute->SetPanelText(0, ToDisplayText(text));
  };
  // Gives 0 while no monitor exists, for example when choosing the address throws.
  const auto rounds = [this] { return routeMonitor ? routeMonitor->Rounds() : 0; };
  status(Format(GetMessageStr(sTraceRouteMonitoring), {target, "...", 0}));
  sbarTraceroute->repaint();
  try {
    TPageWait wait(traceStop);
    // The address is chosen inside the wait, so a stop or a failure here is caught below as well.
    const TSocketAddress address = ChooseProbeAddress(target, TraceFamily());
    // Both are members, so the statistics stay available to save, copy and the chart after Run
    // returns.
    monitorProbes = std::make_unique<TIcmpProbes>(address.Family());
    routeMonitor = std::make_unique<TRouteMonitor>(*monitorProbes, address, RouteMonitorSettings());
    aTracerouteMonitorSave->setEnabled(true);
    aTracerouteMonitorCopy->setEnabled(true);
    // The callback refreshes the list, the chart and the round count. It captures target and
    // address by reference, and both live until Run returns.
    routeMonitor->Run([&] {
      ShowRouteMonitor();
      status(Format(GetMessageStr(sTraceRouteMonitoring), {target, address.Text(), rounds()}));
    });
  } catch (const EIdStopped&) {
    // A stop keeps the monitor and its statistics; only the status says it stopped.
    status(Format(GetMessageStr(sTraceRouteMonitorStopped), {target, rounds()}));
    return;
  } catch (const std::exception& e) {
    status(Format(GetMessageStr(sTraceRouteMonitorFailed), {target, std::string(e.what())}));
    // monitorProbes is still null when the failure came before it was built, so it is checked
    // first.
    if (monitorProbes && monitorProbes->Kind() == TIcmpSocketKind::skNone)
      Dialogs().ShowError(this, "Traceroute", ToDisplayText(GetMessageStr(sTraceRouteNoSocket)));
    return;
  }
  // Reached only when Run returns normally, so routeMonitor is set here.
  sbarTraceroute->setToolTip(ToDisplayText(GetMessageStr(SocketHint(routeMonitor->SocketKind()))));
  status(Format(GetMessageStr(sTraceRouteMonitorFinished), {target, rounds()}));
}

// Rows are updated in place, not rebuilt, so the current row stays chosen across refreshes.
// Updates are off during the edit so the list repaints once.
void TformMain::ShowRouteMonitor() {
  if (!routeMonitor) return;
  const auto& hops = routeMonitor->Hops();
  // Only the first ShownHops hops are listed. Rows past that count are deleted from the end, and
  // missing rows are appended.
  const int shown = static_cast<int>(routeMonitor->ShownHops());
  lvTracerouteMonitor->setUpdatesEnabled(false);
  while (lvTracerouteMonitor->topLevelItemCount() > shown)
    delete lvTracerouteMonitor->takeTopLevelItem(lvTracerouteMonitor->topLevelItemCount() - 1);
  for (int i = 0; i < shown; ++i) {
    QTreeWidgetItem* row = i < lvTracerouteMonitor->topLevelItemCount()
                               ? lvTracerouteMonitor->topLevelItem(i)
                               : new QTreeWidgetItem(lvTracerouteMonitor);
    SetMonitorRow(row, hops[static_cast<size_t>(i)]);
    row->setExpanded(true);
  }
  lvTracerouteMonitor->setUpdatesEnabled(true);
  // The chart comes last, because the list's current row picks its hop.
  ShowMonitorChart();
}

void TformMain::ShowMonitorChart() {
  const int shown = routeMonitor ? static_cast<int>(routeMonitor->ShownHops()) : 0;
  if (shown == 0) {
    chartTracerouteMonitor->SetHop(nullptr, "");
    return;
  }
  // The chosen hop (a row of a further address stands for its hop), else
  // the last.
  QTreeWidgetItem* row = lvTracerouteMonitor->currentItem();
  if (row && row->parent()) row = row->parent();
  int index = row ? lvTracerouteMonitor->indexOfTopLevelItem(row) : -1;
  // With 5 hops shown and no row chosen, or with a chosen row no longer listed, index becomes 4,
  // the last hop.
  if (index < 0 || index >= shown) index = shown - 1;
  const TMonitorHop& hop = routeMonitor->Hops()[static_cast<size_t>(index)];
  chartTracerouteMonitor->SetHop(
      &hop, ToDisplayText(Format(GetMessageStr(sTraceRouteMonitorChart), {hop.Hop(), hop.HostText()})));
}

// The action is off until a monitor exists; this check covers a call made anyway.
void TformMain::aTracerouteMonitorSaveExecute() {
  if (!routeMonitor) return;
  TFileDialogOptions options;
  options.filter = ToDisplayText(GetMessageStr(sFilterMonitorText)) + "|*.txt|" +
                   ToDisplayText(GetMessageStr(sFilterMonitorCsv)) + "|*.csv|" +
                   ToDisplayText(GetMessageStr(sFilterMonitorJson)) + "|*.json";
  options.defaultExtension = "txt";
  // The suggested name is "route " plus the target, passed through MakeCleanFilename, with ".txt"
  // added.
  options.fileName = ToDisplayText(MakeCleanFilename("route " + monitorTarget) + ".txt");
  QString path;
  if (!Dialogs().SaveFile(this, options, path)) return;
  // The format follows the file's extension.
  const QString lower = path.toLower();
  // The extension is matched without regard to case, so "Report.CSV" writes CSV. Any other
  // extension, or none, writes the text report, which includes this machine's host name.
  const std::string report = lower.endsWith(".csv")    ? MonitorReportCsv(*routeMonitor)
                             : lower.endsWith(".json") ? MonitorReportJson(*routeMonitor)
                                                       : MonitorReportText(*routeMonitor, HostName());
  WriteFileAtomic(FromDisplayText(path), report);
}

void TformMain::aTracerouteMonitorCopyExecute() {
  if (!routeMonitor) return;
  // The clipboard gets the same text report a .txt save writes.
  QApplication::clipboard()->setText(ToDisplayText(MonitorReportText(*routeMonitor, HostName())));
}

QWidget* TformMain::CreateTraceroutePage() {
  tabTraceroute = CreatePage("tabTraceroute", this);
  auto* layout = PageLayout(tabTraceroute);
  toolbarTraceroute = CreatePageToolBar("toolbarTraceroute");
  bnTracerouteQuerySingle = AddToolButton(toolbarTraceroute, "bnTracerouteQuerySingle",
                                          aTracerouteQuerySingle, kToolButtonWidth);
  bnTracerouteMonitor = AddToolButton(toolbarTraceroute, "bnTracerouteMonitor", aTracerouteMonitor,
                                      kToolButtonWidth);
  bnTracerouteMonitorSave =
      AddToolButton(toolbarTraceroute, "bnTracerouteMonitorSave", aTracerouteMonitorSave,
                    kStopButtonWidth, popupTracerouteMonitorSave);
  // traceStop is the flag both the single trace and the monitor wait on, so one Stop serves both.
  aTracerouteStop = CreateStopAction("aTracerouteStop", "Traceroute", traceStop, tabTraceroute);
  bnTracerouteStop =
      AddToolButton(toolbarTraceroute, "bnTracerouteStop", aTracerouteStop, kStopButtonWidth);
  layout->addWidget(toolbarTraceroute);
  // Column 3, Domain, stretches. The header alignment of Time and IP matches what AddHop sets on
  // each row.
  lvTraceroute = CreateReportList("lvTraceroute", {"#", "Time", "IP", "Domain"}, {32, 64, 128, 0},
                                  tabTraceroute, 3);
  lvTraceroute->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvTraceroute->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  lvTraceroute->headerItem()->setTextAlignment(2, Qt::AlignCenter);
  layout->addWidget(lvTraceroute, 1);
  // The monitor's list and, below it, the chart of the chosen hop.
  splitTracerouteMonitor = new QSplitter(Qt::Vertical, tabTraceroute);
  splitTracerouteMonitor->setObjectName("splitTracerouteMonitor");
  // Column 1, Host, stretches. Columns 2 to 8 are right-aligned in the header here and in each row
  // by SetMonitorRow.
  lvTracerouteMonitor = CreateReportList(
      "lvTracerouteMonitor", {"#", "Host", "Loss%", "Snt", "Last", "Avg", "Best", "Wrst", "StDev"},
      {36, 0, 56, 40, 56, 56, 56, 56, 56}, splitTracerouteMonitor, 1);
  lvTracerouteMonitor->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int column = 2; column < 9; ++column)
    lvTracerouteMonitor->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  chartTracerouteMonitor = new TMonitorChart(splitTracerouteMonitor);
  chartTracerouteMonitor->setObjectName("chartTracerouteMonitor");
  splitTracerouteMonitor->addWidget(lvTracerouteMonitor);
  splitTracerouteMonitor->addWidget(chartTracerouteMonitor);
  // The monitor list and the chart share the splitter 3 to 2. In the page, the splitter gets
  // stretch 2 against the trace list's 1.
  splitTracerouteMonitor->setStretchFactor(0, 3);
  splitTracerouteMonitor->setStretchFactor(1, 2);
  layout->addWidget(splitTracerouteMonitor, 2);
  sbarTraceroute = new TStatusBar("sbarTraceroute", {300}, tabTraceroute);
  layout->addWidget(sbarTraceroute);
  return tabTraceroute;
}
