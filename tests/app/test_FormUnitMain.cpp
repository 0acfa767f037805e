/*
 * Builds the main window (TformMain) over a program folder and an application-data folder of the
 * test's own, and checks what it shows and does: its pages, actions and menus, where actions turn,
 * which data folder a Toolbench.ini picks, the message table, Exit, list column widths, and
 * whether tool-bar buttons stay reachable. Each test makes a TFolders before the form, so the
 * environment and the path set-up are in place when the form is made.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>

#include "FormUnitMain.h"
#include "ScriptedDialogs.h"
#include "TempFolder.h"
#include "utFiles.h"
#include "utPathSolve.h"

namespace {

// A program folder and an application-data folder of the test's own.
struct TFolders {
  TTempFolder program, appData;
  TFolders() {
    ::setenv("XDG_DATA_HOME", appData.Path().c_str(), 1);
    utPathSolveInit();
  }
  ~TFolders() { ::unsetenv("XDG_DATA_HOME"); }
};

}  // namespace

TEST(MainWindow, PagesActionsAndMenusAreThere) {
  TFolders folders;
  TScriptedDialogs dialogs;
  TformMain form(folders.program.Path());
  EXPECT_EQ(form.objectName(), "formMain");
  EXPECT_EQ(form.windowTitle(), "Corvina");
  const QStringList captions = {"Adapters", "&Users",     "Trace route",
                                "WhoIs",    "HTTP query", "DNS lookup"};
  const QStringList names = {"tsAdapterInfo", "tabUsers", "tabTraceroute",
                             "tabWhois",      "tabHTTP",  "tabDns"};
  // Captions and object names are compared position by position, so the order of the pages is part
  // of what is checked.
  ASSERT_EQ(form.pcOptions->count(), captions.size());
  for (int i = 0; i < captions.size(); ++i) {
    EXPECT_EQ(form.pcOptions->tabText(i), captions[i]);
    EXPECT_EQ(form.pcOptions->widget(i)->objectName(), names[i]);
    // Each page also needs an icon; the index printed with a failure names the page that lacks
    // one.
    EXPECT_FALSE(form.pcOptions->tabIcon(i).isNull()) << i;
  }
  EXPECT_EQ(form.img24.Count(), 14);
  EXPECT_EQ(form.ilLists.Count(), 1);
  for (const char* name : {"aWhoisQuerySingle", "aWhoisFilterSave", "aGotoUsers", "aHelpAbout"})
    EXPECT_NE(form.findChild<QAction*>(name), nullptr) << name;
  EXPECT_EQ(form.aWhoisQuerySingle->text(), "Query domain...");
  EXPECT_EQ(form.aWhoisQuerySingle->property("category").toString(), "Whois");
  EXPECT_TRUE(form.aWhoisQuerySingle->shortcut().isEmpty());
  EXPECT_EQ(form.miGotoWhois->text(), "WhoIs");
  QStringList menus;
  for (QAction* a : form.menuMain->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Actions", "&Languages", "&Help"}));
  EXPECT_EQ(form.pcWhoIs->tabText(0), "Current lookup");
  EXPECT_EQ(form.pcWhoIs->tabText(1), "History");
  // The HTTP page opens on its headers tab while its first tab stays hidden.
  EXPECT_EQ(form.pcHTTP->currentWidget(), form.tabHTTPHeaders);
  EXPECT_FALSE(form.pcHTTP->isTabVisible(0));
  EXPECT_EQ(form.idWhoIs.Port, 43);
  EXPECT_EQ(form.idWhoIs.ReadTimeout, 10000);
  EXPECT_EQ(form.idWhoIs.Host, "whois.verisign-grs.com");
}

TEST(MainWindow, PageActionsMakeTheirPageActive) {
  TFolders folders;
  TScriptedDialogs dialogs;
  TformMain form(folders.program.Path());
  const std::pair<QAction*, QWidget*> cases[] = {
      {form.aGotoUsers, form.tabUsers}, {form.aGotoTraceroute, form.tabTraceroute},
      {form.aGotoWhois, form.tabWhois}, {form.aGotoWhois, form.tabWhois},
      {form.aGotoHTTP, form.tabHTTP},   {form.aGotoAdapters, form.tsAdapterInfo}};
  for (const auto& [action, page] : cases) {
    action->trigger();
    EXPECT_EQ(form.pcOptions->currentWidget(), page) << action->objectName().toStdString();
  }
  // The Actions menu items trigger the same actions.
  form.miGotoHTTP->trigger();
  EXPECT_EQ(form.pcOptions->currentWidget(), form.tabHTTP);
}

TEST(MainWindow, DataFolderSwitch) {
  struct Case {
    const char* ini;  // nullptr: no file
    bool appData;
  } cases[] = {
      {"[Corvina]\nBartPE=1\n", true},    {"[corvina]\nbartpe = 1\n", true},
      {"[Corvina]\nBartPE=0\n", false},   {"[Corvina]\nBartPE=2\n", false},
      {"[Corvina]\nBartPE=yes\n", false}, {"[Corvina]\nOther=1\n", false},
      {"[Other]\nBartPE=1\n", false},     {nullptr, false},
  };
  // The cases expect the application-data folder only for BartPE=1 in a Corvina section, with
  // section and key matched regardless of case and spaces around '=' allowed; 0, 2, yes, another
  // key, another section or no file all keep the data in the program folder.
  for (const auto& c : cases) {
    // Fresh folders for each case, so no earlier case's ini file or made folders carry over.
    TFolders folders;
    TScriptedDialogs dialogs;
    if (c.ini) folders.program.Write("Toolbench.ini", c.ini);
    TformMain form(folders.program.Path());
    const std::string expected = c.appData ? folders.appData.Path() : folders.program.Path();
    EXPECT_EQ(form.appPathFixed, folders.program.Path());
    EXPECT_EQ(form.appPathData, expected) << (c.ini ? c.ini : "(no file)");
    // Paths are joined without a separator, so Path() ends in one; the Query/Whois and
    // Filter/Whois folders must exist under whichever data folder was chosen.
    EXPECT_TRUE(DirectoryExists(expected + "Query/Whois"));
    EXPECT_TRUE(DirectoryExists(expected + "Filter/Whois"));
  }
}

TEST(MainWindow, MessagesComeFromTheTable) {
  TFolders folders;
  TScriptedDialogs dialogs;
  TformMain form(folders.program.Path());
  EXPECT_EQ(MyTranslationStrings.size(), 16u);
  EXPECT_EQ(form.GetMessageStr(sWhoIsHeader), "Corvina WhoIs query for %s on %s");
  EXPECT_EQ(form.GetMessageStr(sHTTPRedirected), "Redirected (%d) to: %s");
  EXPECT_EQ(MyTranslationStrings[sWhoIsFilterFinished][0], "WhoIsFilterFinished");
}

TEST(MainWindow, ExitClosesTheWindow) {
  TFolders folders;
  TScriptedDialogs dialogs;
  TformMain form(folders.program.Path());
  form.show();
  ASSERT_TRUE(form.isVisible());
  form.miExit->trigger();
  EXPECT_FALSE(form.isVisible());
}

TEST(MainWindow, NamedColumnsFillTheListsAndTheOthersKeepTheirWidths) {
  TFolders folders;
  TScriptedDialogs dialogs;
  TformMain form(folders.program.Path());
  form.resize(1200, 800);
  form.show();
  const struct {
    QTreeWidget* list;
    QList<int> widths;  // -1: the column that takes the rest
  } cases[] = {
      {form.lvWhoIsHistory, {256, 150}},        {form.lvUsers, {96, 128, 72, 300, 128}},
      {form.lvTraceroute, {32, 64, 128, -1}},   {form.lvHTTPHeaders, {128, -1}},
      {form.lvHTTPCookies, {128, 80, -1, 160}},
  };
  // A page of a QTabWidget has the tab widget's internal stack as its parent, hence parentWidget()
  // twice; walking up to the top brings each level of nested pages (a list in pcHTTP in pcOptions)
  // to the front, and processEvents then lets the layouts size the list.
  for (const auto& c : cases) {
    // Bring the list's pages to the front, so that it has its size.
    for (QWidget* w = c.list; w->parentWidget(); w = w->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget()))
        tabs->setCurrentWidget(w);
    QApplication::processEvents();
    const QHeaderView* header = c.list->header();
    const std::string name = c.list->objectName().toStdString();
    for (int i = 0; i < c.widths.size(); ++i) {
      if (c.widths[i] >= 0) {
        EXPECT_EQ(header->sectionSize(i), c.widths[i]) << name << " " << i;
      }
    }
    // A -1 column takes what the fixed ones leave, so the header's total length must equal the
    // viewport's width exactly; lists without one are checked only column by column.
    if (c.widths.contains(-1)) {
      EXPECT_EQ(header->length(), header->viewport()->width()) << name;
    }
  }
  EXPECT_EQ(form.memoHTTP->height(), 56);
}

TEST(MainWindow, EveryToolBarButtonIsReachableAtTheDefaultAndTheLeastSize) {
  TFolders folders;
  TScriptedDialogs dialogs;
  TformMain form(folders.program.Path());
  form.show();
  QApplication::processEvents();
  // The default size and the least the window allows, with the captions
  // as they are and twice as long (as a translation may make them).
  const QSize sizes[] = {form.size(), form.minimumSizeHint().expandedTo(form.minimumSize())};
  // The plain captions run first, because the doubling below changes the actions for good.
  for (const bool longCaptions : {false, true}) {
    if (longCaptions)
      for (QAction* action : form.alMain->findChildren<QAction*>())
        action->setText(action->text() + " " + action->text());
    for (const QSize& size : sizes) {
      form.resize(size);
      for (int page = 0; page < form.pcOptions->count(); ++page) {
        form.pcOptions->setCurrentIndex(page);
        QApplication::processEvents();
        QWidget* shown = form.pcOptions->widget(page);
        for (QToolButton* button : shown->findChildren<QToolButton*>()) {
          // Only buttons of visible actions that sit straight in a widget whose name starts with
          // toolbar are checked; other tool buttons in the page are skipped.
          if (!button->defaultAction() || !button->defaultAction()->isVisible()) continue;
          if (!button->parentWidget()->objectName().startsWith("toolbar")) continue;
          // Within its tool bar, and the tool bar within the page: not hidden
          // behind the controls below it or cut off at the window's edge.
          QWidget* bar = button->parentWidget();
          // The bar's rectangle in the page's coordinates, for the check that it lies wholly
          // inside the page.
          const QRect onPage(bar->mapTo(shown, QPoint(0, 0)), bar->size());
          EXPECT_TRUE(button->isVisible() && bar->rect().contains(button->geometry()) &&
                      shown->rect().contains(onPage))
              << button->objectName().toStdString() << " at " << size.width() << " px";
        }
      }
    }
  }
}
