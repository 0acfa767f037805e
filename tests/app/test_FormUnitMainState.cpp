/*
 * Tests that the main window restores and saves its page choices, HTTP method, DNS options, query
 * texts and window bounds through the registry. Each test builds a TSettings first, so that any
 * TWhoisWindow made afterwards reads and writes through that test's configuration manager. Closing
 * the form is what writes the state that the next window or ReadInt sees. Stored page indexes and
 * methods that fall outside their controls leave the first page or method selected. Window corners
 * stored far off the work area are moved back onto it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>

#include "RegistrySandbox.h"
#include "WhoisWindow.h"
#include "brmConfig.h"
#include "brmRegTools.h"

namespace {

// Int and Str write values under this key of HKEY_CURRENT_USER, and the window reads them back as
// its stored settings for the product "Corvina".
const char* kBase = "\\Software\\Brenmoor\\Corvina\\";

// A settings store and configuration manager of the test's own.
struct TSettings {
  // Declared before config, so it is constructed before the manager and destroyed after it.
  TRegistrySandbox box;
  TBRMConfigManager config;
  TSettings() {
    config.SetProductName("Corvina");
    // Any window created while this object lives reads its settings through this manager; the
    // destructor clears the global again so it never points at a destroyed manager.
    GConfigManager = &config;
  }
  ~TSettings() { GConfigManager = nullptr; }
  void Int(const char* name, int32_t v) {
    utRegWriteSingleInteger(HKEY_CURRENT_USER, kBase, name, v, 32);
  }
  void Str(const char* name, const std::string& v) {
    utRegWriteSingleString(HKEY_CURRENT_USER, kBase, name, v, 32);
  }
  int32_t ReadInt(const char* name) {
    // ReadInt returns -99 if ReadInteger does not assign v, so a missing value fails any
    // expectation of a real page index.
    int32_t v = -99;
    config.ReadInteger(name, v);
    return v;
  }
};

}  // namespace

TEST(MainWindowState, FirstRunShowsTheLayoutsPages) {
  TSettings settings;
  TWhoisWindow w;
  // The base URL is captured before show(), so the check below proves that showing the form leaves
  // it unchanged.
  const QString initialUrl = w.form->cbHTTPBaseUrl->currentText();
  w.form->show();
  EXPECT_EQ(w.form->pcOptions->currentWidget(), w.form->tsAdapterInfo);
  EXPECT_EQ(w.form->pcHTTP->currentWidget(), w.form->tabHTTPHeaders);
  EXPECT_EQ(w.form->pcWhoIs->currentWidget(), w.form->tabWhoIsCurrent);
  EXPECT_EQ(w.form->cbHTTPBaseUrl->currentText(), initialUrl);
  EXPECT_EQ(w.form->cbHTTPQueryMethod->currentText(), "GET");
  EXPECT_EQ(w.form->queryStringWhois, "");
  EXPECT_EQ(w.form->filterStringWhois, "");
}

TEST(MainWindowState, ValuesOutOfRangeAreIgnored) {
  // A fresh TSettings per value keeps each case's writes apart. For 5, the tabs get 6, 6 and 2,
  // each one past the last index of a six-, six- and two-page control, and LastQueryType stays 5.
  // For 7, LastQueryType becomes 3, one past the three methods. For -1, every value is negative.
  for (const int32_t bad : {7, 5, -1}) {
    TSettings settings;
    // The main window has six pages.
    settings.Int("OpenTabMain", bad == 5 ? 6 : bad);
    // The HTTP page has six pages (the sixth the certificate's).
    settings.Int("OpenTabHTTP", bad == 5 ? 6 : bad);
    settings.Int("OpenTabWhoIs", bad == 5 ? 2 : bad);
    settings.Int("LastQueryType", bad == 7 ? 3 : bad);
    TWhoisWindow w;
    w.form->show();
    EXPECT_EQ(w.form->pcOptions->currentWidget(), w.form->tsAdapterInfo) << bad;
    EXPECT_EQ(w.form->pcHTTP->currentWidget(), w.form->tabHTTPHeaders) << bad;
    EXPECT_EQ(w.form->pcWhoIs->currentWidget(), w.form->tabWhoIsCurrent) << bad;
    EXPECT_EQ(w.form->cbHTTPQueryMethod->currentIndex(), 0) << bad;
  }
}

// The inner scope destroys the first window after close(), so its saved state is in place before
// the second window is made.
TEST(MainWindowState, WhatClosesIsWhatTheNextStartShows) {
  TSettings settings;
  {
    TWhoisWindow w;
    w.form->show();
    w.form->queryStringWhois = "example.de";
    w.form->filterStringWhois = "ns";
    w.form->pcOptions->setCurrentWidget(w.form->tabHTTP);
    w.form->cbHTTPQueryMethod->setCurrentIndex(1);
    w.form->pcHTTP->setCurrentWidget(w.form->tabHTTPPost);
    w.form->pcWhoIs->setCurrentWidget(w.form->tabWhoIsHistory);
    w.form->HTTPStoreLastQuery("http://127.0.0.1/form");
    w.form->cbDnsType->setCurrentIndex(4);
    w.form->editDnsServer->setText("[::1]:5353");
    w.form->cbDnsRecursion->setChecked(false);
    w.form->cbDnsTrace->setChecked(true);
    w.form->close();
  }
  // tabHTTP is page 4 of pcOptions. The POST page is page 0 of pcHTTP, so choosing it stores 0.
  // LastQueryType 1 is POST.
  EXPECT_EQ(settings.ReadInt("OpenTabMain"), 4);
  EXPECT_EQ(settings.ReadInt("OpenTabHTTP"), 0);
  EXPECT_EQ(settings.ReadInt("LastQueryType"), 1);
  TWhoisWindow w;
  w.form->show();
  EXPECT_EQ(w.form->queryStringWhois, "example.de");
  EXPECT_EQ(w.form->filterStringWhois, "ns");
  EXPECT_EQ(w.form->pcOptions->currentWidget(), w.form->tabHTTP);
  EXPECT_EQ(w.form->cbHTTPQueryMethod->currentText(), "POST");
  EXPECT_TRUE(w.form->pcHTTP->isTabVisible(0));
  EXPECT_EQ(w.form->pcHTTP->currentWidget(), w.form->tabHTTPPost);
  EXPECT_EQ(w.form->pcWhoIs->currentWidget(), w.form->tabWhoIsHistory);
  EXPECT_EQ(w.form->cbHTTPBaseUrl->currentText(), "http://127.0.0.1/form");
  // Index 4 of cbDnsType is MX.
  EXPECT_EQ(w.form->cbDnsType->currentText(), "MX");
  EXPECT_EQ(w.form->editDnsServer->text(), "[::1]:5353");
  EXPECT_FALSE(w.form->cbDnsRecursion->isChecked());
  // cbDnsTcp was never touched, so it restores unchecked.
  EXPECT_FALSE(w.form->cbDnsTcp->isChecked());
  EXPECT_TRUE(w.form->cbDnsTrace->isChecked());
  // The whois dialog starts from the restored text.
  w.Lookup("other.test");
  // Lookup is given another domain, but the dialog was offered the restored query text as its
  // default, recorded as "title|prompt|default".
  EXPECT_EQ(w.dialogs.asked.last(), "Whois|Please enter domain name|example.de");
}

// Method 0 (GET) hides the POST page at index 0 and keeps pages 3 and 4. Method 1 (POST) shows all
// three. Method 2 hides all three.
TEST(MainWindowState, MethodChangeShowsThePagesThatSuitIt) {
  TWhoisWindow w;
  const std::pair<int, std::array<bool, 3>> cases[] = {
      {0, {false, true, true}}, {1, {true, true, true}}, {2, {false, false, false}}};
  for (const auto& [method, visible] : cases) {
    w.form->cbHTTPQueryMethod->setCurrentIndex(method);
    EXPECT_EQ(w.form->pcHTTP->isTabVisible(0), visible[0]) << method;
    EXPECT_EQ(w.form->pcHTTP->isTabVisible(3), visible[1]) << method;
    EXPECT_EQ(w.form->pcHTTP->isTabVisible(4), visible[2]) << method;
  }
}

TEST(MainWindowState, WindowPositionsAreRestoredAndBroughtBackOnScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    int32_t left, top;
    QPoint expected;
  } cases[] = {{40, 30, {40, 30}}, {-50000, 20, screen.topLeft()}, {20, 90000, screen.topLeft()}};
  for (const auto& c : cases) {
    TSettings settings;
    // Window bounds live in their own subkey beneath the product key.
    const std::string path = std::string(kBase) + "UI\\Forms\\formMain";
    for (const auto& [name, v] : {std::pair<const char*, int32_t>{"Left", c.left},
                                  {"Top", c.top},
                                  {"Width", 640},
                                  {"Height", 500},
                                  {"WindowState", 0}})
      utRegWriteSingleInteger(HKEY_CURRENT_USER, path, name, v, 32);
    TWhoisWindow w;
    w.form->show();
    // The stored bounds are the window's own area; a window brought back
    // on screen has its frame's corner at the work area's corner.
    const bool onScreen = c.left == 40;
    EXPECT_EQ(onScreen ? w.form->geometry().topLeft() : w.form->frameGeometry().topLeft(),
              c.expected)
        << c.left << "," << c.top;
    EXPECT_EQ(w.form->geometry().size(), QSize(640, 500));
    w.form->close();
    int32_t stored = 0;
    // This overload reads from the subkey, which proves that closing wrote the size back.
    EXPECT_TRUE(settings.config.ReadInteger("UI\\Forms\\formMain", "Width", stored));
    EXPECT_EQ(stored, 640);
  }
}
