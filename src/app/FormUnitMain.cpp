/*
 * Builds the main window: the constructor makes the image lists, the actions, the menus and six
 * pages in a tab widget, connects handlers, sizes and centres the window, and then runs FormCreate
 * for the translator, data folders, whois cache and server table. Each action and control signal
 * reaches its handler through Guarded under the handler's name. Each page that waits on the
 * network has a TPageStop, and a TPageWait keeps that page's Stop action enabled while one of the
 * page's works waits. Message texts come from the translator where it knows them, else from the
 * built-in tables.
 */
#include "FormUnitMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "AccessibleSplitButton.h"
#include "AntiFreeze.h"
#include "CrashReporter.h"
#include "DialogService.h"
#include "FormUnitMainPages.h"
#include "MainDataFolder.h"
#include "NetAntiFreeze.h"
#include "WhoisServerList.h"
#include "brmUIDlgAbout.h"
#include "utFiles.h"
#include "utPathSolve.h"
#include "utStrings.h"
#include "utTranslator.h"

namespace {

// Resource paths numbered from 0 to count-1: ("img24", 14) gives ":/img24/0.png" up to
// ":/img24/13.png".
QStringList ImagePaths(const QString& folder, int count) {
  QStringList paths;
  for (int i = 0; i < count; ++i) paths << QString(":/%1/%2.png").arg(folder).arg(i);
  return paths;
}

}  // namespace

// The resource macro is kept in a plain function at global scope, so the constructor can call it
// from inside an initializer.
static void InitImageResources() { Q_INIT_RESOURCE(images); }

TformMain::TformMain(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent),
      img24((InitImageResources(), TImageList("img24", 24, 24, ImagePaths("img24", 14)))),
      ilLists("ilLists", 16, 16, ImagePaths("ilLists", 1)) {
  setObjectName("formMain");
  setWindowTitle("Corvina");
  setFont(QFont("MS Sans Serif", 8));
  // Every path built from appPathFixed, such as the Languages folder, relies on this trailing
  // delimiter.
  appPathFixed = IncludeTrailingPathDelimiter(programFolder);

  idAntiFreeze = new TIdAntiFreeze(this);
  // Split buttons (an action with a drop-down) press their action.
  InstallAccessibleSplitButtons();
  idWhoIs.Host = kDefaultWhoisServer;
  sdQuery.defaultExtension = "txt";
  sdQuery.filter = "Text files|*.txt;*.log";

  CreateActions();
  CreateMenus();

  pcOptions = new QTabWidget(this);
  pcOptions->setObjectName("pcOptions");
  // Tab icons take the size of img24's images.
  pcOptions->setIconSize(QSize(img24.Width(), img24.Height()));
  struct TPageInfo {
    QWidget* page;
    const char* caption;
    int image;
  };
  // Each image number indexes img24, whose 14 images are numbered 0 to 13. The order of this array
  // is the order of the tabs.
  const TPageInfo pages[] = {{CreateAdaptersPage(), "Adapters", 8},
                             {CreateUsersPage(), "&Users", 9},
                             {CreateTraceroutePage(), "Trace route", 4},
                             {CreateWhoisPage(), "WhoIs", 0},
                             {CreateHTTPPage(), "HTTP query", 6},
                             {CreateDnsPage(), "DNS lookup", 13}};
  for (const TPageInfo& p : pages) pcOptions->addTab(p.page, img24[p.image], p.caption);
  setCentralWidget(pcOptions);
  // Runs after the pages are built, because the controls it connects, aAdapterRefresh among them,
  // are made by the Create*Page calls and are null before.
  ConnectHandlers();

  // Adding the menu bar's height keeps kClientHeight for the area below it.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  CenterOnScreen(this);

  // Runs last: it hands the translator languageMenu, made in CreateMenus, and it needs the pages
  // to exist.
  FormCreate();
}

TformMain::~TformMain() { FormDestroy(); }

QAction* TformMain::CreateAction(const QString& name, const QString& category,
                                 const QString& caption, int image) {
  // alMain must exist before this call; CreateActions makes it first. An image below 0 leaves the
  // action without an icon, as aHelpAbout has.
  auto* action = new QAction(caption, alMain);
  action->setObjectName(name);
  action->setProperty("category", category);
  if (image >= 0) action->setIcon(img24[image]);
  return action;
}

TPageWait::TPageWait(TPageStop& stop) : stop_(stop), scope_(stop.signal) {
  // Only the first of the page's waits resets the signal and enables Stop. With two works waiting,
  // waits goes from 1 to 2 and nothing else changes.
  if (stop_.waits++ == 0) {
    stop_.signal.Reset();
    stop_.action->setEnabled(true);
  }
}

TPageWait::~TPageWait() {
  // Stop is disabled only when the last of the page's waits ends, when waits falls back to 0.
  if (--stop_.waits == 0) stop_.action->setEnabled(false);
}

QAction* TformMain::CreateStopAction(const QString& name, const QString& category,
                                     TPageStop& stop, QWidget* page) {
  QAction* action = CreateAction(name, category, "Stop", 10);
  action->setShortcut(QKeySequence(Qt::Key_Escape));
  // The action is added to the page, and its context is the page and its children, so Esc stops
  // only the page that has the focus.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  action->setEnabled(false);
  page->addAction(action);
  stop.action = action;
  // The lambda keeps a reference to stop, so the TPageStop must live as long as the action does;
  // the four of them are members of the window.
  connect(action, &QAction::triggered, this, [&stop] { stop.signal.Stop(); });
  return action;
}

void TformMain::CreateActions() {
  // A plain object that holds the actions: each action is its child and carries a "category"
  // property.
  alMain = new QObject(this);
  alMain->setObjectName("alMain");
  alMain->setProperty("actionList", true);
  aWhoisQuerySingle = CreateAction("aWhoisQuerySingle", "Whois", "Query domain...", 0);
  aWhoisQueryRdap = CreateAction("aWhoisQueryRdap", "Whois", "Query domain over RDAP...", 0);
  aWhoisQueryFromFile = CreateAction("aWhoisQueryFromFile", "Whois", "Query list of domains...", 1);
  aWhoisQueryLoadOld = CreateAction("aWhoisQueryLoadOld", "Whois", "Load old query...", 2);
  aWhoisFilterEmails = CreateAction("aWhoisFilterEmails", "Whois", "Filter emails", 3);
  aWhoisFilterNameServer =
      CreateAction("aWhoisFilterNameServer", "Whois", "Filter name servers", 4);
  aGotoWhois = CreateAction("aGotoWhois", "Actions", "WhoIs", 0);
  aGotoTraceroute = CreateAction("aGotoTraceroute", "Actions", "Trace route", 4);
  aTracerouteQuerySingle =
      CreateAction("aTracerouteQuerySingle", "Traceroute", "Trace route to target...", 4);
  aWhoisFilter = CreateAction("aWhoisFilter", "Whois", "Filter...", 1);
  aWhoisFilterSave = CreateAction("aWhoisFilterSave", "Whois", "Save filter results...", 5);
  aHTTPCatchIEUrl = CreateAction("aHTTPCatchIEUrl", "HTTP", "Catch IE Url", 6);
  aHTTPPasteClipboardUrl = CreateAction("aHTTPPasteClipboardUrl", "HTTP", "Paste clipboard URL", 7);
  aGotoHTTP = CreateAction("aGotoHTTP", "Actions", "HTTP query", 6);
  aWhoisQuerySave = CreateAction("aWhoisQuerySave", "Whois", "Save report", 5);
  aGotoAdapters = CreateAction("aGotoAdapters", "Actions", "&Adapters", 8);
  aGotoUsers = CreateAction("aGotoUsers", "Actions", "&Users", 9);
  aHelpAbout = CreateAction("aHelpAbout", "", "&About...", -1);
  aTracerouteMonitor =
      CreateAction("aTracerouteMonitor", "Traceroute", "Monitor route to target...", 11);
  aTracerouteMonitorSave =
      CreateAction("aTracerouteMonitorSave", "Traceroute", "Save result...", 5);
  aTracerouteMonitorCopy =
      CreateAction("aTracerouteMonitorCopy", "Traceroute", "Copy result", 12);
  aGotoDns = CreateAction("aGotoDns", "Actions", "DNS lookup", 13);
  aDnsLookup = CreateAction("aDnsLookup", "DNS", "Look up name...", 13);
  aDnsSave = CreateAction("aDnsSave", "DNS", "Save result...", 5);
  aDnsCopy = CreateAction("aDnsCopy", "DNS", "Copy result", 12);
  // Save and Copy for DNS and the monitor start disabled.
  aDnsSave->setEnabled(false);
  aDnsCopy->setEnabled(false);
  aTracerouteMonitorSave->setEnabled(false);
  aTracerouteMonitorCopy->setEnabled(false);

  // Each Guarded wrapper is given the name of the handler it calls.
  connect(aGotoAdapters, &QAction::triggered, this,
          Guarded("aGotoAdaptersExecute", [this] { aGotoAdaptersExecute(); }));
  connect(aGotoUsers, &QAction::triggered, this,
          Guarded("aGotoUsersExecute", [this] { aGotoUsersExecute(); }));
  connect(aGotoTraceroute, &QAction::triggered, this,
          Guarded("aGotoTracerouteExecute", [this] { aGotoTracerouteExecute(); }));
  connect(aGotoWhois, &QAction::triggered, this,
          Guarded("aGotoWhoisExecute", [this] { aGotoWhoisExecute(); }));
  connect(aGotoHTTP, &QAction::triggered, this,
          Guarded("aGotoHTTPExecute", [this] { aGotoHTTPExecute(); }));
  connect(aHelpAbout, &QAction::triggered, this,
          Guarded("aHelpAboutExecute", [this] { aHelpAboutExecute(); }));
  connect(aWhoisQuerySingle, &QAction::triggered, this,
          Guarded("aWhoisQuerySingleExecute", [this] { aWhoisQuerySingleExecute(); }));
  connect(aWhoisQueryRdap, &QAction::triggered, this,
          Guarded("aWhoisQueryRdapExecute", [this] { aWhoisQueryRdapExecute(); }));
  connect(aTracerouteQuerySingle, &QAction::triggered, this,
          Guarded("aTracerouteQuerySingleExecute", [this] { aTracerouteQuerySingleExecute(); }));
  connect(aTracerouteMonitor, &QAction::triggered, this,
          Guarded("aTracerouteMonitorExecute", [this] { aTracerouteMonitorExecute(); }));
  connect(aTracerouteMonitorSave, &QAction::triggered, this,
          Guarded("aTracerouteMonitorSaveExecute", [this] { aTracerouteMonitorSaveExecute(); }));
  connect(aTracerouteMonitorCopy, &QAction::triggered, this,
          Guarded("aTracerouteMonitorCopyExecute", [this] { aTracerouteMonitorCopyExecute(); }));
  connect(aGotoDns, &QAction::triggered, this,
          Guarded("aGotoDnsExecute", [this] { aGotoDnsExecute(); }));
  connect(aDnsLookup, &QAction::triggered, this,
          Guarded("aDnsLookupExecute", [this] { aDnsLookupExecute(); }));
  connect(aDnsSave, &QAction::triggered, this,
          Guarded("aDnsSaveExecute", [this] { aDnsSaveExecute(); }));
  connect(aDnsCopy, &QAction::triggered, this,
          Guarded("aDnsCopyExecute", [this] { aDnsCopyExecute(); }));
  connect(aWhoisQuerySave, &QAction::triggered, this,
          Guarded("aWhoisQuerySaveExecute", [this] { aWhoisQuerySaveExecute(); }));
  connect(aWhoisQueryLoadOld, &QAction::triggered, this,
          Guarded("aWhoisQueryLoadOldExecute", [this] { aWhoisQueryLoadOldExecute(); }));
  connect(aWhoisQueryFromFile, &QAction::triggered, this,
          Guarded("aWhoisQueryFromFileExecute", [this] { aWhoisQueryFromFileExecute(); }));
  connect(aWhoisFilter, &QAction::triggered, this,
          Guarded("aWhoisFilterExecute", [this] { aWhoisFilterExecute(); }));
  connect(aWhoisFilterEmails, &QAction::triggered, this,
          Guarded("aWhoisFilterEmailsExecute", [this] { aWhoisFilterEmailsExecute(); }));
  connect(aWhoisFilterNameServer, &QAction::triggered, this,
          Guarded("aWhoisFilterNameServerExecute", [this] { aWhoisFilterNameServerExecute(); }));
  connect(aHTTPCatchIEUrl, &QAction::triggered, this,
          Guarded("aHTTPCatchIEUrlExecute", [this] { aHTTPCatchIEUrlExecute(); }));
  connect(aHTTPPasteClipboardUrl, &QAction::triggered, this,
          Guarded("aHTTPPasteClipboardUrlExecute", [this] { aHTTPPasteClipboardUrlExecute(); }));
  connect(aWhoisFilterSave, &QAction::triggered, this,
          Guarded("aWhoisFilterSaveExecute", [this] { aWhoisFilterSaveExecute(); }));
}

void TformMain::ConnectHandlers() {
  // Enter in the history search box reaches the key handler as '\r'.
  connect(
      editWhoIsHistorySearch, &QLineEdit::returnPressed, this,
      Guarded("editWhoIsHistorySearchKeyPress", [this] { editWhoIsHistorySearchKeyPress('\r'); }));
  // The keys of the URL box reach the combo box, which has the focus and
  // hands them to its line edit directly (past any filter there).
  OnKeyPress(cbHTTPBaseUrl, [this](char key) {
    // Guarded returns a callable, which is invoked at once here because the key filter must return
    // its answer.
    Guarded("cbHTTPBaseUrlKeyPress", [this, key] { cbHTTPBaseUrlKeyPress(key); })();
    // Enter is the URL box's own: the combo box does not see it again.
    return key == '\r';
  });
  connect(cbHTTPQueryMethod, &QComboBox::currentIndexChanged, this,
          Guarded("cbHTTPQueryMethodChange", [this] { cbHTTPQueryMethodChange(); }));
  connect(cbAdapterInfos, &QComboBox::activated, this,
          Guarded("cbAdapterInfosSelect", [this] { cbAdapterInfosSelect(); }));
  // Enter in the server field asks for the name to look up there.
  connect(editDnsServer, &QLineEdit::returnPressed, aDnsLookup, &QAction::trigger);
  connect(lvDns, &QTreeWidget::itemDoubleClicked, this,
          Guarded("lvDnsDblClick", [this] { lvDnsDblClick(); }));
  connect(lvTracerouteMonitor, &QTreeWidget::currentItemChanged, this,
          Guarded("lvTracerouteMonitorChange", [this] { ShowMonitorChart(); }));
  connect(aAdapterRefresh, &QAction::triggered, this,
          Guarded("aAdapterRefreshExecute", [this] { aAdapterRefreshExecute(); }));
  connect(lvWhoIsHistory, &QTreeWidget::itemDoubleClicked, this,
          Guarded("lvWhoIsHistoryDblClick", [this] { lvWhoIsHistoryDblClick(); }));
  connect(popupWhoisQueryLoadOld, &QMenu::aboutToShow, this,
          Guarded("popupWhoisQueryLoadOldPopup", [this] { popupWhoisQueryLoadOldPopup(); }));
  connect(tvWhoisFiltered, &QTreeWidget::itemDoubleClicked, this,
          Guarded("tvWhoisFilteredDblClick", [this] { tvWhoisFilteredDblClick(); }));
  // The request's point is in viewport coordinates, so it is mapped to the screen before the popup
  // opens there.
  connect(tvWhoisFiltered, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    popupWhoisFilterList->popup(tvWhoisFiltered->viewport()->mapToGlobal(at));
  });
}

void TformMain::CreateMenus() {
  // menuBar creates the window's menu bar on first use and returns that same bar each time after.
  menuMain = menuBar();
  menuMain->setObjectName("menuMain");

  miFile = menuMain->addMenu("&File");
  miFile->setObjectName("miFile");
  miExit = miFile->addAction("E&xit");
  miExit->setObjectName("miExit");
  connect(miExit, &QAction::triggered, this, Guarded("miExitClick", [this] { miExitClick(); }));

  miActions = menuMain->addMenu("&Actions");
  miActions->setObjectName("miActions");
  miGotoAdapters = AddActionItem(miActions, "miGotoAdapters", aGotoAdapters);
  miGotoUsers = AddActionItem(miActions, "miGotoUsers", aGotoUsers);
  miGotoTraceroute = AddActionItem(miActions, "miGotoTraceroute", aGotoTraceroute);
  miGotoWhois = AddActionItem(miActions, "miGotoWhois", aGotoWhois);
  miGotoHTTP = AddActionItem(miActions, "miGotoHTTP", aGotoHTTP);
  miGotoDns = AddActionItem(miActions, "miGotoDns", aGotoDns);

  miLanguages = menuMain->addMenu("&Languages");
  miLanguages->setObjectName("miLanguages");
  // The translator gets this object in FormCreate, and FormDestroy takes it back before the window
  // and the object go.
  languageMenu = std::make_unique<TLanguageMenuItems>(miLanguages);

  miHelp = menuMain->addMenu("&Help");
  miHelp->setObjectName("miHelp");
  miHelpAbout = AddActionItem(miHelp, "miHelpAbout", aHelpAbout);

  // These popups are made before any page is built, because the constructor builds the pages after
  // CreateMenus.
  popupWhoisQuerySingle = new QMenu(this);
  popupWhoisQuerySingle->setObjectName("popupWhoisQuerySingle");
  pmiWhoisQuerySingle =
      AddActionItem(popupWhoisQuerySingle, "pmiWhoisQuerySingle", aWhoisQuerySingle);
  pmiWhoisQueryRdap = AddActionItem(popupWhoisQuerySingle, "pmiWhoisQueryRdap", aWhoisQueryRdap);
  popupDnsSave = new QMenu(this);
  popupDnsSave->setObjectName("popupDnsSave");
  pmiDnsSave = AddActionItem(popupDnsSave, "pmiDnsSave", aDnsSave);
  pmiDnsCopy = AddActionItem(popupDnsSave, "pmiDnsCopy", aDnsCopy);
  // Saving the monitor's result, and beside it copying it.
  popupTracerouteMonitorSave = new QMenu(this);
  popupTracerouteMonitorSave->setObjectName("popupTracerouteMonitorSave");
  pmiTracerouteMonitorSave =
      AddActionItem(popupTracerouteMonitorSave, "pmiTracerouteMonitorSave", aTracerouteMonitorSave);
  pmiTracerouteMonitorCopy =
      AddActionItem(popupTracerouteMonitorSave, "pmiTracerouteMonitorCopy", aTracerouteMonitorCopy);
  // Left empty here; its aboutToShow signal, connected in ConnectHandlers, fills it each time
  // before it opens.
  popupWhoisQueryLoadOld = new QMenu(this);
  popupWhoisQueryLoadOld->setObjectName("popupWhoisQueryLoadOld");
  popupWhoisFilter = new QMenu(this);
  popupWhoisFilter->setObjectName("popupWhoisFilter");
  pmiWhoisFilterEmails =
      AddActionItem(popupWhoisFilter, "pmiWhoisFilterEmails", aWhoisFilterEmails);
  pmiWhoisFilterNameServer =
      AddActionItem(popupWhoisFilter, "pmiWhoisFilterNameServer", aWhoisFilterNameServer);
  popupWhoisFilterList = new QMenu(this);
  popupWhoisFilterList->setObjectName("popupWhoisFilterList");
  pmiWhoisFilterSave = AddActionItem(popupWhoisFilterList, "pmiWhoisFilterSave", aWhoisFilterSave);
}

TToolBarPanel* TformMain::CreatePageToolBar(const QString& name) {
  return new TToolBarPanel(name, this);
}

QToolButton* TformMain::AddToolButton(TToolBarPanel* bar, const QString& name, QAction* action,
                                      int width, QMenu* dropDown, bool visible) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  // A drop-down beside the main part; set before anything asks the button
  // for its accessible interface, which depends on it.
  if (dropDown) {
    button->setMenu(dropDown);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  // The default action gives the button its caption, icon and enabled state, and a click on the
  // main part triggers it.
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(img24.Width(), img24.Height()));
  button->setAutoRaise(true);
  // The layout's width, or more where the caption needs it in the font
  // this machine has: a caption is never cut. Where the row is too narrow
  // for the next button, it goes to a row below.
  button->setMinimumWidth(width);
  button->setFixedHeight(kToolButtonHeight);
  // Buttons go onto the bar in the order of these calls.
  bar->AddButton(button);
  // Visibility is set after the button is on the bar, so a hidden button still has its place among
  // the others.
  button->setVisible(visible);
  return button;
}

void TformMain::FormCreate() {
  // appPathFixed is set by the constructor from the program file's folder.
  CreateWhoisCache();
  // Without a translator the window keeps its built-in texts, and the data folders and server
  // table are still set up below.
  if (ApplicationTranslator) {
    ApplicationTranslator->SetRegistryParams(
        HKEY_CURRENT_USER, "\\Software\\Brenmoor\\Probeworks\\Corvina", "Language");
    ApplicationTranslator->SetFileParams(appPathFixed + "Languages/", "crv");
    ApplicationTranslator->FProgramFolder = appPathFixed;
    // An installed program cannot write its own folder: the English file
    // then goes to the user's data folder, and both folders are searched.
    ApplicationTranslator->FUserFilePath = GetAppDataFolder() + "Corvina/Languages/";
    // The default messages are the base table followed by the added one, in that order.
    std::vector<TutTranslationString> messages(MyTranslationStrings.begin(),
                                               MyTranslationStrings.end());
    messages.insert(messages.end(), MyAddedTranslationStrings.begin(),
                    MyAddedTranslationStrings.end());
    ApplicationTranslator->SetDefaultMessagesFromArrays(messages);
    ApplicationTranslator->FApplication = &TranslatedApplication();
    ApplicationTranslator->SetDisplayMenuItem(languageMenu.get());
  }
  // appPathData is chosen between the program folder and the user's application data folder, and
  // the whois Filter and Query folders are made under it.
  appPathData = ChooseDataFolder(
      appPathFixed, IncludeTrailingPathDelimiter(SolveVirtualStringAnsi("<$APPDATA>/")));
  ForceDirectories(appPathData + "Filter/Whois/");
  ForceDirectories(appPathData + "Query/Whois/");
  // The list must exist before LoadWhoisServerTable fills it.
  FWhoIsServerList = std::make_unique<TStringList>();
  LoadWhoisServerTable();
}

void TformMain::FormDestroy() {
  // The Languages menu goes with the window.
  if (ApplicationTranslator && ApplicationTranslator->FDisplayMenuItem == languageMenu.get())
    ApplicationTranslator->SetDisplayMenuItem(nullptr);
  FAdapterDetails.clear();
  FWhoIsServerList.reset();
  FWhoIsCache.reset();
}

void TformMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events that come from the window system, such as a restore, are passed over, so FormShow
  // runs only for shows the program makes.
  if (!event->spontaneous()) Guarded("FormShow", [this] { FormShow(); })();
}

void TformMain::closeEvent(QCloseEvent* event) {
  // FormClose runs first, while the works that are still waiting have not yet been abandoned.
  Guarded("FormClose", [this] { FormClose(); })();
  // A lookup, batch or filter run that waits ends at its next wait, so
  // the program ends with the window instead of going on unseen.
  AbandonWaits();
  QMainWindow::closeEvent(event);
}

namespace {

// The text of a message: the loaded language's, or the default the window
// gave the translator; the built-in text when there is no translator or it
// was not told this message.
std::string MessageText(const TutTranslationString& message) {
  // message[0] is the key and message[1] the built-in text. A key found in either the loaded or
  // the default messages is read through GetMessage; otherwise message[1] is used.
  if (ApplicationTranslator &&
      (ApplicationTranslator->FMessages.IndexOfName(message[0]) >= 0 ||
       ApplicationTranslator->FDefaultMessages.IndexOfName(message[0]) >= 0))
    return LineToString(ApplicationTranslator->GetMessage(message[0]));
  return LineToString(message[1]);
}

}  // namespace

std::string TformMain::GetMessageStr(TMyStrings ms) const {
  // at() throws std::out_of_range for an index past the end of the table rather than reading
  // beyond it.
  return MessageText(MyTranslationStrings.at(ms));
}

std::string TformMain::GetMessageStr(TMyAddedStrings ms) const {
  return MessageText(MyAddedTranslationStrings.at(ms));
}

void TformMain::ShowPage(QWidget* page) { pcOptions->setCurrentWidget(page); }

void TformMain::aGotoAdaptersExecute() { ShowPage(tsAdapterInfo); }
void TformMain::aGotoUsersExecute() { ShowPage(tabUsers); }
void TformMain::aGotoTracerouteExecute() { ShowPage(tabTraceroute); }
void TformMain::aGotoWhoisExecute() { ShowPage(tabWhois); }
void TformMain::aGotoHTTPExecute() { ShowPage(tabHTTP); }
void TformMain::aGotoDnsExecute() { ShowPage(tabDns); }

// Closing goes through closeEvent, so the wait handling there runs for Exit as well.
void TformMain::miExitClick() { close(); }

void TformMain::aHelpAboutExecute() {
  // The About dialog uses this ini name, so it is set before the dialog is shown.
  BRMAboutUpdateIniName = "corvina.ini";
  ShowBRMAboutDialog("", false, this);
}
