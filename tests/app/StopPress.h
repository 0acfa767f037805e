// Presses a page's Stop the ways a person does, at a moment into a wait,
// and keeps the time of the press.
#pragma once

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <chrono>
#include <functional>

struct TStopPress {
  using TClock = std::chrono::steady_clock;
  TClock::time_point pressed{};
  bool enabledAtPress = false;

  // Clicks the Stop button afterMs into the wait that follows.
  void ClickAfter(int afterMs, QToolButton* button) {
    QTimer::singleShot(afterMs, [this, button] {
      enabledAtPress = button->isEnabled();
      pressed = TClock::now();
      button->click();
    });
  }
  // Presses Esc afterMs into the wait, in the control (of the page) that
  // then has the focus.
  void EscapeAfter(int afterMs, QWidget* inPage) {
    QTimer::singleShot(afterMs, [this, inPage] {
      QApplication::setActiveWindow(inPage->window());
      inPage->setFocus(Qt::OtherFocusReason);
      pressed = TClock::now();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
  }
  bool Pressed() const { return pressed != TClock::time_point{}; }
  // Milliseconds from the press until now.
  long long SincePress() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - pressed).count();
  }
};
