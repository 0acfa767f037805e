// The main window: five pages (adapters, users, trace route, whois, HTTP
// query), the action list, menus and the network components.
#pragma once

#include <QMainWindow>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DialogService.h"
#include "DnsLookup.h"
#include "FormPositions.h"
#include "IdCookieManager.h"
#include "IdHTTP.h"
#include "IdIOHandlerTLS.h"
#include "IcmpProbes.h"
#include "IdIcmpClient.h"
#include "MainMessages.h"
#include "NetWhoisClient.h"
#include "RouteMonitor.h"
#include "WhoisCache.h"
#include "WhoisQuery.h"
#include "Widgets.h"
#include "plPaths.h"
#include "utStringList.h"
#include "utTranslatorForms.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class TIdAntiFreeze;
class TMonitorChart;
class TSynHTMLSyn;
class THTMLViewer;
class TformWhoisQueryList;

// The Stop of one page: its action, the signal that ends the page's waits,
// and how many of the page's works wait now (the action is enabled exactly
// while one does).
struct TPageStop {
  QAction* action = nullptr;
  TIdStopSignal signal;
  int waits = 0;
};

// One network work of a page, for as long as it waits: the page's Stop is
// enabled, and pressing it ends this work's waits (EIdStopped) and no
// other page's.
class TPageWait {
 public:
  explicit TPageWait(TPageStop& stop);
  ~TPageWait();
  TPageWait(const TPageWait&) = delete;
  TPageWait& operator=(const TPageWait&) = delete;

 private:
  TPageStop& stop_;
  TIdStopScope scope_;
};

// Presets of a save-file dialog.
struct TSaveDialogPresets {
  QString defaultExtension;
  QString filter;
  bool hideReadOnly = true;
  bool pathMustExist = true;
  bool resizable = true;
};

// Makes the TLS transport of the HTTP page's client and keeps where it is.
inline std::unique_ptr<TIdIOHandler> MakeTLSHandler(TIdIOHandlerTLS*& keep) {
  auto handler = std::make_unique<TIdIOHandlerTLS>();
  keep = handler.get();
  return handler;
}

class TformMain : public QMainWindow {
 public:
  // programFolder is the folder the program file lies in, with a trailing "/".
  explicit TformMain(const std::string& programFolder = GetProgramFolder(),
                     QWidget* parent = nullptr);
  ~TformMain() override;

  // --- fields -------------------------------------------------------------
  std::string queryStringWhois;
  std::string filterStringWhois;
  std::unique_ptr<TStringList> FWhoIsServerList;
  // The RDAP services of the domain endings ("rdap-dns.json").
  TRdapBootstrap FRdapBootstrap;
  std::string appPathFixed;
  std::string appPathData;
  std::unique_ptr<TWhoIsCache> FWhoIsCache;
  // Why there is no usable cache (empty while there is one that stores).
  std::string FWhoIsCacheProblem;
  // The bytes of what the "Current lookup" page shows.
  std::string whoisShownText;

  // --- operations ---------------------------------------------------------
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  std::string GetMessageStr(TMyStrings ms) const;
  std::string GetMessageStr(TMyAddedStrings ms) const;

  void aGotoAdaptersExecute();
  void aGotoUsersExecute();
  void aGotoTracerouteExecute();
  void aGotoWhoisExecute();
  void aGotoHTTPExecute();
  void aGotoDnsExecute();
  void miExitClick();
  void aHelpAboutExecute();

  // Whois lookup (FormUnitMainWhois.cpp).
  void LoadWhoisServerTable();
  std::string WhoisGetServer(std::string_view domain) const;
  void WhoisAttachQuery(std::string_view domain, std::deque<std::string>& list,
                        std::string& report);
  // rdapOnly: the lookup asks RDAP only. True when the user stopped it (its
  // report, ending in "- Stopped.", is shown, stored and saved all the same).
  bool WhoisProcessQuery(std::string domain, bool rdapOnly = false);
  void aWhoisQuerySingleExecute();
  // "Query domain over RDAP...", on the drop-down of "Query domain...".
  void aWhoisQueryRdapExecute();
  // What the "Current lookup" page shows: replaced by text, or text added
  // after what it shows. text is report text (lines each with CR LF); the
  // page keeps it byte for byte in whoisShownText, which "Save report"
  // writes.
  void WhoisShowText(const std::string& text, bool append);

  // Reports and batch lookups (FormUnitMainWhoisReports.cpp).
  void aWhoisQuerySaveExecute();
  void aWhoisQueryLoadOldExecute();
  void popupWhoisQueryLoadOldPopup();
  void WhoisFillQueryList();
  void WhoisLoadOldClick(QObject* Sender);
  void aWhoisQueryFromFileExecute();
  // A file dialog for text files: the filter named by a message with
  // "|*.txt", the extension "txt" and a folder to start in.
  TFileDialogOptions TextFileOptions(TMyStrings filterName, const std::string& folder) const;
  // The whois list dialog of batch lookups (made when the program has none).
  TformWhoisQueryList& WhoisQueryList();

  // Report filter (FormUnitMainWhoisFilter.cpp).
  void aWhoisFilterExecute();
  void aWhoisFilterEmailsExecute();
  void aWhoisFilterNameServerExecute();
  void WhoisFilterGrep(const std::string& grepPattern);
  void tvWhoisFilteredDblClick();
  void aWhoisFilterSaveExecute();
  void SaveTreeToFile(const std::string& filename);
  static std::string MakeCleanFilename(std::string_view filename);

  // Adapters page (FormUnitMainAdapters.cpp).
  void RefreshAdapterList();
  void cbAdapterInfosSelect();
  // Reads the machine's adapters again (states and counters change) and
  // shows the one that was chosen, when it is still there.
  void aAdapterRefreshExecute();
  // The properties of every entry of cbAdapterInfos (the entry's data is
  // its index here).
  std::vector<std::unique_ptr<TStringList>> FAdapterDetails;

  // Users page (FormUnitMainUsers.cpp).
  void RefreshUserList();

  // Trace route page (FormUnitMainTrace.cpp).
  void aTracerouteQuerySingleExecute();
  // The route monitor: probes every hop to the target each interval until
  // its count of rounds is done or Stop is pressed.
  void aTracerouteMonitorExecute();
  void aTracerouteMonitorSaveExecute();
  void aTracerouteMonitorCopyExecute();
  // Shows the monitor's hops in its list and the chosen hop in the chart.
  void ShowRouteMonitor();
  void ShowMonitorChart();
  // The settings of the monitor and the family of both (configuration
  // values MonitorInterval, MonitorCount, MonitorTimeout in ms, TraceFamily
  // 4 or 6; otherwise the system's order).
  TMonitorSettings RouteMonitorSettings() const;
  int TraceFamily() const;
  // The probes and result of the last monitor, kept to be saved and copied.
  std::unique_ptr<TIcmpProbes> monitorProbes;
  std::unique_ptr<TRouteMonitor> routeMonitor;
  std::string monitorTarget;

  // DNS lookup page (FormUnitMainDns.cpp).
  void aDnsLookupExecute();
  // Looks up name with the settings the page shows and shows the result.
  void DnsLookupName(const std::string& name);
  void ShowDnsResult();
  void lvDnsDblClick();
  void aDnsSaveExecute();
  void aDnsCopyExecute();
  TDnsOptions DnsOptionsShown() const;
  // An answer in words: its code, flags, server and time, or why none came.
  std::string DnsResponseWords(const TDnsResponse& response) const;
  void DnsRestoreSettings();
  void DnsStoreSettings();
  // The last result, kept to be saved and copied.
  std::unique_ptr<TDnsResult> dnsResult;

  // HTTP page (FormUnitMainHTTP.cpp).
  // Fetches url with the chosen method and shows what came back; does
  // nothing while another query runs.
  void HTTPLoadUrl(const std::string& url);
  void cbHTTPBaseUrlKeyPress(char Key);
  void aHTTPPasteClipboardUrlExecute();
  // Takes the addresses of the open browser windows into the URL box's
  // drop-down list and loads the first.
  void aHTTPCatchIEUrlExecute();
  void cbHTTPQueryMethodChange();
  void idHTTPRedirect(TIdHTTP& Sender, std::string& dest, int& NumRedirect, bool& Handled,
                      TIdHTTPMethod& VMethod);
  void idHTTPStatus(TIdHTTP& ASender, TIdStatus AStatus, const std::string& AStatusText);
  void idCookieManagerNewCookie(TIdCookieManager& ASender, TIdNetscapeCookie& ACookie,
                                bool& VAccept);
  // Stores the URL and method of a request that returned without error.
  void HTTPStoreLastQuery(const std::string& url);
  // The request of HTTPLoadUrl with the chosen method, the body into body.
  void HTTPRequest(const std::string& url, TMemoryStream& body);
  // Shows an answer: source, preview, the log's response line, headers.
  void HTTPShowAnswer(TMemoryStream& body);
  // An exchange of the query has ended: over TLS its status line, TLS
  // session and times go to the log (a redirect's at once, the last one's
  // after the response line) and its chain to the Certificate page.
  void idHTTPExchange(TIdHTTP& Sender, const TIdHTTPExchange& Exchange);
  // Logs the lines of the last exchange that are still to be logged.
  void HTTPLogPendingExchange();
  // Fills the Certificate page with a session's verification and chain.
  void HTTPShowCertificates(const TIdTLSSession& session);
  std::vector<std::string> httpPendingExchange;
  // Adds a line to the log of the page.
  void HTTPLog(const std::string& line);
  // True while HTTPLoadUrl runs.
  bool HTTPQueryRunning = false;

  // Lookup cache and History page (FormUnitMainWhoisCache.cpp).
  void CreateWhoisCache();
  void editWhoIsHistorySearchKeyPress(char key);
  void lvWhoIsHistoryDblClick();

  // --- pages and controls -------------------------------------------------
  QTabWidget* pcOptions = nullptr;
  QWidget* tsAdapterInfo = nullptr;
  QWidget* tabUsers = nullptr;
  QWidget* tabTraceroute = nullptr;
  QWidget* tabWhois = nullptr;
  QWidget* tabHTTP = nullptr;
  QWidget* tabDns = nullptr;

  QFrame* panelAdapterInfo = nullptr;
  QLabel* labelAdapterChoice = nullptr;
  QComboBox* cbAdapterInfos = nullptr;
  QPushButton* bnAdapterRefresh = nullptr;
  QAction* aAdapterRefresh = nullptr;
  QTableWidget* vleAdapterInfo = nullptr;

  QTreeWidget* lvUsers = nullptr;

  TToolBarPanel* toolbarDns = nullptr;
  QToolButton* bnDnsLookup = nullptr;
  QToolButton* bnDnsSave = nullptr;
  QToolButton* bnDnsStop = nullptr;
  QFrame* panelDnsOptions = nullptr;
  QLabel* labelDnsType = nullptr;
  QComboBox* cbDnsType = nullptr;
  QLabel* labelDnsServer = nullptr;
  QLineEdit* editDnsServer = nullptr;
  QCheckBox* cbDnsRecursion = nullptr;
  QCheckBox* cbDnsTcp = nullptr;
  QCheckBox* cbDnsDnssec = nullptr;
  QCheckBox* cbDnsTrace = nullptr;
  QTreeWidget* lvDns = nullptr;
  TStatusBar* sbarDns = nullptr;

  TToolBarPanel* toolbarTraceroute = nullptr;
  QToolButton* bnTracerouteQuerySingle = nullptr;
  QToolButton* bnTracerouteStop = nullptr;
  QToolButton* bnTracerouteMonitor = nullptr;
  QToolButton* bnTracerouteMonitorSave = nullptr;
  QTreeWidget* lvTraceroute = nullptr;
  QSplitter* splitTracerouteMonitor = nullptr;
  QTreeWidget* lvTracerouteMonitor = nullptr;
  TMonitorChart* chartTracerouteMonitor = nullptr;
  TStatusBar* sbarTraceroute = nullptr;

  TToolBarPanel* toolbarWhois = nullptr;
  QToolButton* bnWhoisQuerySingle = nullptr;
  QToolButton* bnWhoisQueryFromFile = nullptr;
  QToolButton* bnWhoisQueryLoadOld = nullptr;
  QToolButton* bnWhoisFilterEmails = nullptr;
  QToolButton* bnWhoisQuerySave = nullptr;
  QToolButton* bnWhoisStop = nullptr;
  QTreeWidget* tvWhoisFiltered = nullptr;
  QSplitter* splitWhois = nullptr;
  QTabWidget* pcWhoIs = nullptr;
  QWidget* tabWhoIsCurrent = nullptr;
  QWidget* tabWhoIsHistory = nullptr;
  QPlainTextEdit* memoWhois = nullptr;
  QLabel* labelWhoIsHistorySearch = nullptr;
  QLineEdit* editWhoIsHistorySearch = nullptr;
  QTreeWidget* lvWhoIsHistory = nullptr;
  TStatusBar* sbarWhois = nullptr;

  TToolBarPanel* toolbarHTTP = nullptr;
  QToolButton* bnHTTPCatchIEUrl = nullptr;
  QToolButton* bnHTTPPasteClipboardUrl = nullptr;
  QToolButton* bnHTTPStop = nullptr;
  QFrame* panelHTTP = nullptr;
  QLabel* labelHTTPUrl = nullptr;
  QComboBox* cbHTTPBaseUrl = nullptr;
  QComboBox* cbHTTPQueryMethod = nullptr;
  QTabWidget* pcHTTP = nullptr;
  QWidget* tabHTTPPost = nullptr;
  QWidget* tabHTTPHeaders = nullptr;
  QWidget* tabHTTPCookies = nullptr;
  QWidget* tabHTTPCertificate = nullptr;
  QWidget* tabHTTPSource = nullptr;
  QWidget* tabHTTPPreview = nullptr;
  QPlainTextEdit* memoHTTPPostData = nullptr;
  QTreeWidget* lvHTTPHeaders = nullptr;
  QTreeWidget* lvHTTPCookies = nullptr;
  // The verification result and the server's certificate chain (https).
  QTreeWidget* tvHTTPCertificate = nullptr;
  QPlainTextEdit* memoHTTPSource = nullptr;
  TSynHTMLSyn* synHTMLSyn = nullptr;
  THTMLViewer* htmlViewer = nullptr;
  QSplitter* splitHTTP = nullptr;
  QPlainTextEdit* memoHTTP = nullptr;
  TStatusBar* sbarHTTP = nullptr;

  // --- actions and menus --------------------------------------------------
  QObject* alMain = nullptr;
  QAction* aWhoisQuerySingle = nullptr;
  QAction* aWhoisQueryRdap = nullptr;
  QAction* aWhoisQueryFromFile = nullptr;
  QAction* aWhoisQueryLoadOld = nullptr;
  QAction* aWhoisFilterEmails = nullptr;
  QAction* aWhoisFilterNameServer = nullptr;
  QAction* aGotoWhois = nullptr;
  QAction* aGotoTraceroute = nullptr;
  QAction* aTracerouteQuerySingle = nullptr;
  QAction* aTracerouteMonitor = nullptr;
  QAction* aTracerouteMonitorSave = nullptr;
  QAction* aTracerouteMonitorCopy = nullptr;
  QAction* aWhoisFilter = nullptr;
  QAction* aWhoisFilterSave = nullptr;
  QAction* aHTTPCatchIEUrl = nullptr;
  QAction* aHTTPPasteClipboardUrl = nullptr;
  QAction* aGotoHTTP = nullptr;
  QAction* aGotoDns = nullptr;
  QAction* aDnsLookup = nullptr;
  QAction* aDnsSave = nullptr;
  QAction* aDnsCopy = nullptr;
  QAction* aDnsStop = nullptr;
  QAction* aWhoisQuerySave = nullptr;
  QAction* aGotoAdapters = nullptr;
  QAction* aGotoUsers = nullptr;
  QAction* aHelpAbout = nullptr;
  // Stop on each page that waits for the network (Esc while the page has
  // the focus).
  QAction* aTracerouteStop = nullptr;
  QAction* aWhoisStop = nullptr;
  QAction* aHTTPStop = nullptr;
  TPageStop traceStop, whoisStop, httpStop, dnsStop;

  QMenuBar* menuMain = nullptr;
  QMenu* miFile = nullptr;
  QAction* miExit = nullptr;
  QMenu* miActions = nullptr;
  QAction* miGotoAdapters = nullptr;
  QAction* miGotoUsers = nullptr;
  QAction* miGotoTraceroute = nullptr;
  QAction* miGotoWhois = nullptr;
  QAction* miGotoHTTP = nullptr;
  QAction* miGotoDns = nullptr;
  QMenu* popupDnsSave = nullptr;
  QAction* pmiDnsSave = nullptr;
  QAction* pmiDnsCopy = nullptr;
  QMenu* miLanguages = nullptr;
  QMenu* miHelp = nullptr;
  QAction* miHelpAbout = nullptr;
  QMenu* popupWhoisQuerySingle = nullptr;
  QMenu* popupTracerouteMonitorSave = nullptr;
  QAction* pmiTracerouteMonitorSave = nullptr;
  QAction* pmiTracerouteMonitorCopy = nullptr;
  QAction* pmiWhoisQuerySingle = nullptr;
  QAction* pmiWhoisQueryRdap = nullptr;
  QMenu* popupWhoisQueryLoadOld = nullptr;
  QMenu* popupWhoisFilter = nullptr;
  QAction* pmiWhoisFilterEmails = nullptr;
  QAction* pmiWhoisFilterNameServer = nullptr;
  QMenu* popupWhoisFilterList = nullptr;
  QAction* pmiWhoisFilterSave = nullptr;

  // --- non-visual components ----------------------------------------------
  TIdWhois idWhoIs;
  TRdapClient idRdap;
  TIdIcmpClient idIcmpClient;
  TIdCookieManager idCookieManager;
  // The HTTP page's client: http over TCP and https over TLS.
  TIdIOHandlerTLS* idHTTPTLS = nullptr;
  TIdHTTP idHTTP{MakeTLSHandler(idHTTPTLS)};
  TIdAntiFreeze* idAntiFreeze = nullptr;
  TSaveDialogPresets sdQuery;
  TImageList img24;
  TImageList ilLists;
  // The window's entry in the configuration manager's list of forms.
  TFormRegistration positionEntry{this};
  // The window among those the translator applies languages to, and its
  // Languages menu as the translator fills it.
  TTranslatedForm translationEntry{this};
  std::unique_ptr<TLanguageMenuItems> languageMenu;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateActions();
  // Connects the handlers of controls (the actions connect in CreateActions).
  void ConnectHandlers();
  void CreateMenus();
  QWidget* CreateAdaptersPage();
  QWidget* CreateUsersPage();
  QWidget* CreateTraceroutePage();
  QWidget* CreateDnsPage();
  QWidget* CreateWhoisPage();
  QWidget* CreateHTTPPage();
  // Sets up idHTTP and idCookieManager and wires their events to the page.
  void CreateHTTPClient();
  TToolBarPanel* CreatePageToolBar(const QString& name);
  // A button of a page's tool bar for the action; dropDown: its menu beside
  // the main part.
  QToolButton* AddToolButton(TToolBarPanel* bar, const QString& name, QAction* action, int width,
                             QMenu* dropDown = nullptr, bool visible = true);
  QAction* CreateAction(const QString& name, const QString& category, const QString& caption,
                        int image);
  // The Stop action of a page: disabled until a work of the page waits,
  // Esc while the page has the focus.
  QAction* CreateStopAction(const QString& name, const QString& category, TPageStop& stop,
                            QWidget* page);
  // A lookup with idWhoIs (and idRdap) that shows each server it asks in
  // the status bar.
  TWhoisLookup WhoisLookup();
  // The dialog and lookup of "Query domain..." and its RDAP form.
  void WhoisQuerySingle(bool rdapOnly);
  // Makes a page of pcOptions the active one.
  void ShowPage(QWidget* page);
};
