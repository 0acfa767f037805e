// The main window over a settings store and configuration manager of the
// test's own, which are the program's (GConfigManager) while it lives.
#pragma once

#include <functional>
#include <memory>

#include "RegistrySandbox.h"
#include "WhoisWindow.h"
#include "brmConfig.h"

struct TSettingsWindow {
  TRegistrySandbox box;
  TBRMConfigManager config;
  std::unique_ptr<TWhoisWindow> w;
  // configure writes settings before the window is made.
  explicit TSettingsWindow(const std::function<void(TBRMConfigManager&)>& configure = {}) {
    config.SetProductName("Corvina");
    GConfigManager = &config;
    if (configure) configure(config);
    w = std::make_unique<TWhoisWindow>();
  }
  ~TSettingsWindow() {
    w.reset();
    GConfigManager = nullptr;
  }
  TSettingsWindow(const TSettingsWindow&) = delete;
  TSettingsWindow& operator=(const TSettingsWindow&) = delete;
  TformMain& form() { return *w->form; }
};
