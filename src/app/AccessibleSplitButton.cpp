/*
 * A factory gives Qt an accessible interface of its own for each QToolButton in MenuButtonPopup
 * mode and passes over every other object. The interface reports a push button that has a popup,
 * takes its name from the first non-empty of accessible name, action text, button text and tool
 * tip, and lists press before show menu. It offers neither action while the button is disabled.
 */
#include "AccessibleSplitButton.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QToolButton>

namespace {

class TAccessibleSplitButton : public QAccessibleWidget {
 public:
  explicit TAccessibleSplitButton(QToolButton* button)
      : QAccessibleWidget(button, QAccessible::PushButton) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    QString name = Button()->accessibleName();
    // The action's whole caption: the button shows it without its "...".
    if (name.isEmpty() && Button()->defaultAction()) name = Button()->defaultAction()->text();
    if (name.isEmpty()) name = Button()->text();
    if (name.isEmpty()) name = Button()->toolTip();
    // The mnemonic's "&" is not read out.
    return name.remove(QLatin1Char('&'));
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    // Pressed follows the button's down state, so a held main part reads as pressed.
    s.pressed = Button()->isDown();
    return s;
  }
  QStringList actionNames() const override {
    if (!Button()->isEnabled()) return {};
    return {pressAction(), showMenuAction()};
  }
  void doAction(const QString& name) override {
    if (!Button()->isEnabled()) return;
    if (name == pressAction())
      Button()->click();
    else if (name == showMenuAction())
      Button()->showMenu();
  }

 private:
  QToolButton* Button() const { return static_cast<QToolButton*>(widget()); }
};

QAccessibleInterface* SplitButtonFactory(const QString&, QObject* object) {
  auto* button = qobject_cast<QToolButton*>(object);
  // A null result leaves the object to the factories asked after this one, Qt's own among them.
  if (!button || button->popupMode() != QToolButton::MenuButtonPopup) return nullptr;
  return new TAccessibleSplitButton(button);
}

}  // namespace

void InstallAccessibleSplitButtons() {
  // Factories installed later are asked first: this one is installed once
  // the application object has installed Qt's own.
  static const bool installed = [] {
    QAccessible::installFactory(SplitButtonFactory);
    return true;
  }();
  (void)installed;
}
