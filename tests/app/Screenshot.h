// A picture of a window as the test leaves it, for a person to look at:
// written only when CORVINA_SCREENSHOTS names a folder.
#pragma once

#include <QWidget>
#include <cstdlib>
#include <string>

inline void SaveScreenshot(QWidget* window, const std::string& name) {
  const char* folder = std::getenv("CORVINA_SCREENSHOTS");
  if (!folder || !*folder) return;
  window->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}
