// The main window's DNS lookup page: a name (or an address) asked of the
// system's resolvers or a chosen server, the answers' records grouped by
// answer and section, each answer's code, flags, server and time.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DialogService.h"
#include "DnsReport.h"
#include "FormUnitMain.h"
#include "FormUnitMainPages.h"
#include "NetAntiFreeze.h"
#include "brmConfig.h"
#include "utFiles.h"
#include "utFormat.h"

namespace {

// What a record's row keeps for its double-click.
constexpr int kRecordTypeRole = Qt::UserRole;
// These roles, with kRecordTypeRole, are set on column 0 of record rows only; block and section
// rows carry none, so lvDnsDblClick takes a null type role to mean a row it should ignore.
constexpr int kRecordDataRole = Qt::UserRole + 1;
constexpr int kRecordNameRole = Qt::UserRole + 2;

// A name as people type it: without the root's dot.
std::string Relative(std::string name) {
  // The size check keeps a lone "." as it is; "example.com." becomes "example.com", and a name
  // without a final dot comes back unchanged.
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

// A row whose text spans every column; the span takes once the row is in
// its list.
QTreeWidgetItem* AddSpannedRow(QTreeWidget* list, QTreeWidgetItem* parent, const QString& text) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  // A null parent makes the row top level, as ShowDnsResult does for each answer's block; section
  // rows are added under their block.
  if (parent)
    parent->addChild(item);
  else
    list->addTopLevelItem(item);
  item->setFirstColumnSpanned(true);
  return item;
}

}  // namespace

std::string TformMain::DnsResponseWords(const TDnsResponse& r) const {
  // A failed exchange is described by its failure alone, with the server and, for network and
  // unreadable errors, the detail; only dfNone goes on to describe an answer.
  switch (r.failure) {
    case TDnsFailure::dfTimeOut:
      return Format(GetMessageStr(sDnsTimeOut), {r.server});
    case TDnsFailure::dfNetwork:
      return Format(GetMessageStr(sDnsUnreachable), {r.server, r.detail});
    case TDnsFailure::dfUnreadable:
      return Format(GetMessageStr(sDnsUnreadable), {r.server, r.detail});
    case TDnsFailure::dfNone:
      break;
  }
  // The answer's rcode, flags, server (marked "(TCP)" when the exchange went over TCP) and
  // round-trip time with two decimals.
  std::string words =
      Format(GetMessageStr(sDnsAnswer), {r.rcode, r.flags, r.server + (r.overTcp ? " (TCP)" : ""),
                                         FixedText(r.rttMs, 2)});
  // Three rcodes get a word from the message table put in front: rcode "NXDOMAIN" gives that word,
  // a space, then the answer text; any rcode not in the table keeps the plain text.
  const struct {
    const char* rcode;
    TMyAddedStrings text;
  } codes[] = {{"NXDOMAIN", sDnsNxDomain}, {"SERVFAIL", sDnsServFail}, {"REFUSED", sDnsRefused}};
  for (const auto& c : codes)
    if (r.rcode == c.rcode) words = GetMessageStr(c.text) + " " + words;
  return words;
}

TDnsOptions TformMain::DnsOptionsShown() const {
  TDnsOptions options;
  const auto& types = DnsTypeChoices();
  // An index outside the choices, such as -1 when the combo box is empty, falls back to
  // kDnsTypeBoth.
  const int index = cbDnsType->currentIndex();
  options.type = index >= 0 && index < static_cast<int>(types.size()) ? types[static_cast<size_t>(index)]
                                                                      : kDnsTypeBoth;
  options.server = FromDisplayText(editDnsServer->text());
  options.recursion = cbDnsRecursion->isChecked();
  options.tcp = cbDnsTcp->isChecked();
  options.dnssec = cbDnsDnssec->isChecked();
  options.trace = cbDnsTrace->isChecked();
  return options;
}

void TformMain::aDnsLookupExecute() {
  // The dialog starts from queryStringWhois, the same field lvDnsDblClick sets; cancelling leaves
  // both it and the page untouched.
  QString text = ToDisplayText(queryStringWhois);
  if (!Dialogs().InputQuery(this, "DNS", ToDisplayText(GetMessageStr(sDnsDialogTitle)), text))
    return;
  queryStringWhois = FromDisplayText(text);
  DnsLookupName(queryStringWhois);
}

void TformMain::DnsLookupName(const std::string& name) {
  TActionsOff off{aDnsLookup};
  const TDnsOptions options = DnsOptionsShown();
  // The old tree and result are dropped and save and copy turned off before the lookup, so a
  // stopped or failed lookup leaves nothing to save or copy.
  lvDns->clear();
  dnsResult.reset();
  aDnsSave->setEnabled(false);
  aDnsCopy->setEnabled(false);
  sbarDns->SetPanelText(0, ToDisplayText(Format(GetMessageStr(sDnsLooking), {name})));
  // repaint paints the status at once rather than on a later pass of the event loop, so it shows
  // while the lookup runs.
  sbarDns->repaint();
  try {
    TPageWait wait(dnsStop);
    dnsResult = std::make_unique<TDnsResult>(DnsLookup(name, options));
  } catch (const EIdStopped&) {
    // A stopped lookup says so and returns with dnsResult still empty; any other std::exception
    // shows the failure text with e.what().
    sbarDns->SetPanelText(0, ToDisplayText(Format(GetMessageStr(sDnsStopped), {name})));
    return;
  } catch (const std::exception& e) {
    sbarDns->SetPanelText(
        0, ToDisplayText(Format(GetMessageStr(sDnsFailed), {name, std::string(e.what())})));
    return;
  }
  // Save and copy come back only after a lookup that produced a result.
  ShowDnsResult();
  aDnsSave->setEnabled(true);
  aDnsCopy->setEnabled(true);
}

void TformMain::ShowDnsResult() {
  // Clearing first means a second call rebuilds the tree instead of adding to it.
  lvDns->clear();
  if (!dnsResult) return;
  const TDnsResult& result = *dnsResult;
  // Indexed by a record's section as an int, matching the loop over s below.
  const QString sections[] = {ToDisplayText(GetMessageStr(sDnsSectionAnswer)),
                              ToDisplayText(GetMessageStr(sDnsSectionAuthority)),
                              ToDisplayText(GetMessageStr(sDnsSectionAdditional))};
  for (const TDnsResponse& r : result.responses) {
    // One block per answer: the question (and the step of a trace), then
    // its sections with their records.
    std::string title = Relative(r.qname) + " " + r.qtype;
    // With a trace step the title becomes the formatted step text, a space, then the question,
    // e.g. "example.com A".
    if (!r.step.empty()) title = Format(GetMessageStr(sDnsTraceStep), {r.step}) + " " + title;
    QTreeWidgetItem* block =
        AddSpannedRow(lvDns, nullptr, ToDisplayText(title + ": " + DnsResponseWords(r)));
    // Records are walked once per section, so each section's rows stay together in the order of s;
    // a section row is made only for a section with at least one record, and a record whose
    // section is not 0 to 2 is not shown.
    for (int s = 0; s < 3; ++s) {
      QTreeWidgetItem* section = nullptr;
      for (const TDnsRecord& record : r.records) {
        if (static_cast<int>(record.section) != s) continue;
        if (!section) section = AddSpannedRow(lvDns, block, sections[s]);
        auto* row = new QTreeWidgetItem(
            QStringList{ToDisplayText(record.name), QString::number(record.ttl),
                        ToDisplayText(record.cls), ToDisplayText(record.type),
                        ToDisplayText(record.data)});
        row->setData(0, kRecordTypeRole, ToDisplayText(record.type));
        row->setData(0, kRecordDataRole, ToDisplayText(record.data));
        row->setData(0, kRecordNameRole, ToDisplayText(record.name));
        // TTL is right-aligned to match its header, set in CreateDnsPage.
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        section->addChild(row);
      }
    }
  }
  lvDns->expandAll();
  // The status: the name in both forms where they differ, and the last
  // answer (or how the trace ended).
  std::string shown = Relative(result.ascii);
  // Where the Unicode form differs from the ASCII one, the status shows the Unicode name with the
  // ASCII one in brackets.
  if (result.unicode != result.ascii) shown = Relative(result.unicode) + " (" + shown + ")";
  std::string status = shown + ": ";
  // A trace's end text comes before the last response; with neither, the status is only the name
  // and a colon.
  if (!result.traceEnd.empty())
    status += result.traceEnd;
  else if (!result.responses.empty())
    status += DnsResponseWords(result.responses.back());
  sbarDns->SetPanelText(0, ToDisplayText(status));
}

void TformMain::lvDnsDblClick() {
  const QTreeWidgetItem* row = lvDns->currentItem();
  if (!row || row->data(0, kRecordTypeRole).isNull()) return;
  const std::string type = FromDisplayText(row->data(0, kRecordTypeRole).toString());
  const std::string data = FromDisplayText(row->data(0, kRecordDataRole).toString());
  const std::string owner = Relative(FromDisplayText(row->data(0, kRecordNameRole).toString()));
  // A, AAAA and PTR data goes to the traceroute page: it is shown first, then a single query runs
  // on queryStringWhois.
  if (type == "A" || type == "AAAA" || type == "PTR") {
    // The address, or the name an address has: traced.
    queryStringWhois = Relative(data);
    aGotoTracerouteExecute();
    aTracerouteQuerySingle->trigger();
  } else if (type == "NS" || type == "MX" || type == "CNAME") {
    // The host the record names: its addresses, from the same server.
    queryStringWhois = Relative(data.substr(data.rfind(' ') + 1));
    // The first type choice is set before the lookup, which reads the options from the page again.
    cbDnsType->setCurrentIndex(0);
    DnsLookupName(queryStringWhois);
  } else {
    // The domain the record belongs to: its whois.
    queryStringWhois = owner;
    aGotoWhoisExecute();
    aWhoisQuerySingle->trigger();
  }
}

void TformMain::aDnsSaveExecute() {
  if (!dnsResult) return;
  // The text is built before the dialog opens; the suggested name is "dns " and the ASCII name
  // passed through MakeCleanFilename, plus ".txt".
  const std::string text = DnsResultText(*dnsResult);
  TFileDialogOptions options = TextFileOptions(sFilterTextFiles, appPathData);
  options.fileName = ToDisplayText(MakeCleanFilename("dns " + Relative(dnsResult->ascii)) + ".txt");
  QString path;
  // Cancelling returns before anything is written.
  if (!Dialogs().SaveFile(this, options, path)) return;
  WriteFileAtomic(FromDisplayText(path), text);
}

void TformMain::aDnsCopyExecute() {
  // Copies the same text aDnsSaveExecute saves; with no result nothing happens.
  if (dnsResult) QApplication::clipboard()->setText(ToDisplayText(DnsResultText(*dnsResult)));
}

void TformMain::DnsRestoreSettings() {
  int32_t value = 0;
  // A stored type index is used only when it lies within the combo box's items; otherwise the
  // current choice stays, as does every setting missing from the store.
  if (GConfigManager->ReadInteger("DnsType", value) && value >= 0 && value < cbDnsType->count())
    cbDnsType->setCurrentIndex(value);
  if (std::string server; GConfigManager->ReadString("DnsServer", server))
    editDnsServer->setText(ToDisplayText(server));
  const struct {
    const char* name;
    QCheckBox* box;
  } boxes[] = {{"DnsRecursion", cbDnsRecursion},
               {"DnsTcp", cbDnsTcp},
               {"DnsDnssec", cbDnsDnssec},
               {"DnsTrace", cbDnsTrace}};
  // value is reused for each box; any non-zero integer checks it.
  for (const auto& b : boxes)
    if (GConfigManager->ReadInteger(b.name, value)) b.box->setChecked(value != 0);
}

void TformMain::DnsStoreSettings() {
  // The keys are those DnsRestoreSettings reads; check boxes are stored as 0 or 1 and the type as
  // its index.
  GConfigManager->WriteInteger("DnsType", cbDnsType->currentIndex(), false);
  GConfigManager->WriteString("DnsServer", FromDisplayText(editDnsServer->text()), false);
  GConfigManager->WriteInteger("DnsRecursion", cbDnsRecursion->isChecked(), false);
  GConfigManager->WriteInteger("DnsTcp", cbDnsTcp->isChecked(), false);
  GConfigManager->WriteInteger("DnsDnssec", cbDnsDnssec->isChecked(), false);
  GConfigManager->WriteInteger("DnsTrace", cbDnsTrace->isChecked(), false);
}

QWidget* TformMain::CreateDnsPage() {
  tabDns = CreatePage("tabDns", this);
  auto* layout = PageLayout(tabDns);
  toolbarDns = CreatePageToolBar("toolbarDns");
  bnDnsLookup = AddToolButton(toolbarDns, "bnDnsLookup", aDnsLookup, kToolButtonWidth);
  bnDnsSave = AddToolButton(toolbarDns, "bnDnsSave", aDnsSave, kStopButtonWidth, popupDnsSave);
  // The stop action is given dnsStop, the same object DnsLookupName hands to TPageWait.
  aDnsStop = CreateStopAction("aDnsStop", "DNS", dnsStop, tabDns);
  bnDnsStop = AddToolButton(toolbarDns, "bnDnsStop", aDnsStop, kStopButtonWidth);
  layout->addWidget(toolbarDns);

  // What to ask and whom: the type, the server, and the options.
  panelDnsOptions = new QFrame(tabDns);
  panelDnsOptions->setObjectName("panelDnsOptions");
  auto* grid = new QGridLayout(panelDnsOptions);
  grid->setContentsMargins(6, 4, 6, 4);
  labelDnsType = new QLabel("Type:", panelDnsOptions);
  labelDnsType->setObjectName("labelDnsType");
  cbDnsType = new QComboBox(panelDnsOptions);
  cbDnsType->setObjectName("cbDnsType");
  // Items follow DnsTypeChoices in order, so an item's index is the one DnsOptionsShown looks up
  // in that list and the one the settings store.
  for (const std::string& type : DnsTypeChoices()) cbDnsType->addItem(ToDisplayText(type));
  labelDnsType->setBuddy(cbDnsType);
  labelDnsServer = new QLabel("Name server:", panelDnsOptions);
  labelDnsServer->setObjectName("labelDnsServer");
  editDnsServer = new QLineEdit(panelDnsOptions);
  editDnsServer->setObjectName("editDnsServer");
  editDnsServer->setToolTip("Empty: the system's name servers (/etc/resolv.conf)");
  labelDnsServer->setBuddy(editDnsServer);
  // Makes a named check box on the options panel with its starting state, which DnsRestoreSettings
  // may then override.
  const auto box = [this](const char* name, const char* caption, bool checked) {
    auto* b = new QCheckBox(caption, panelDnsOptions);
    b->setObjectName(name);
    b->setChecked(checked);
    return b;
  };
  cbDnsRecursion = box("cbDnsRecursion", "Recursion desired", true);
  cbDnsTcp = box("cbDnsTcp", "TCP", false);
  cbDnsDnssec = box("cbDnsDnssec", "DNSSEC OK", false);
  cbDnsTrace = box("cbDnsTrace", "Trace from the root", false);
  grid->addWidget(labelDnsType, 0, 0);
  grid->addWidget(cbDnsType, 0, 1);
  grid->addWidget(labelDnsServer, 0, 2);
  grid->addWidget(editDnsServer, 0, 3, 1, 2);
  grid->addWidget(cbDnsRecursion, 1, 0, 1, 2);
  grid->addWidget(cbDnsTcp, 1, 2);
  grid->addWidget(cbDnsDnssec, 1, 3);
  grid->addWidget(cbDnsTrace, 1, 4);
  grid->setColumnStretch(3, 1);
  layout->addWidget(panelDnsOptions);

  // Five columns in the order of the row texts ShowDnsResult builds.
  lvDns = CreateReportList("lvDns", {"Name", "TTL", "Class", "Type", "Data"}, {170, 56, 48, 64, 0},
                           tabDns, 4);
  // Root decoration gives blocks and sections their expand marks.
  lvDns->setRootIsDecorated(true);
  lvDns->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvDns->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(lvDns, 1);
  // The answer in words takes the whole width.
  sbarDns = new TStatusBar("sbarDns", {kClientWidth - 8}, tabDns);
  layout->addWidget(sbarDns);
  return tabDns;
}
