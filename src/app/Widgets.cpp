/*
 * Helpers shared by the windows: conversion between the program's 8-bit texts and Qt strings, a
 * status bar of fixed-width label panels, an icon list loaded from image files, menu items that
 * mirror an action, centring, key-press hooks, and a wrapping flow layout. TFlowLayout owns every
 * QLayoutItem given to addItem and deletes what is left when it is destroyed. Qt calls its
 * heightForWidth, setGeometry, sizeHint and minimumSize, which all walk the same item list and
 * skip empty items. TToolBarPanel installs such a layout on itself and asks for height-for-width,
 * so its rows wrap as its parent narrows.
 */
#include "Widgets.h"

#include <algorithm>

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

#include "utCodePage.h"

QString ToDisplayText(std::string_view text) {
  return QString::fromStdString(DisplayTextToUtf8(text));
}

// Each line is converted on its own, so one line can be read as UTF-8 and the next as
// Windows-1252. A line feed is written only before the second and later lines, so "a\r\nb" gives
// "a\nb". A final CR LF adds no empty line, because the loop stops once start reaches the end. A
// lone CR stays inside its line.
QString CrLfTextToDisplayText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (start > 0) shown += '\n';
    shown += DisplayTextToUtf8(text.substr(start, end - start));
    start = end + 2;
  }
  return QString::fromStdString(shown);
}

std::string FromDisplayText(const QString& text) { return text.toStdString(); }

TStatusBar::TStatusBar(const QString& name, const QList<int>& panelWidths, QWidget* parent)
    : QStatusBar(parent) {
  setObjectName(name);
  setSizeGripEnabled(false);
  for (int i = 0; i < panelWidths.size(); ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QString("%1Panel%2").arg(name).arg(i));
    panel->setFixedWidth(panelWidths[i]);
    addWidget(panel);
    panels_ << panel;
  }
}

void TStatusBar::SetPanelText(int index, const QString& text) {
  // Panel returns nullptr for an index outside the list, so a wrong index changes nothing, and
  // PanelText then gives an empty string.
  if (QLabel* p = Panel(index)) p->setText(text);
}

QString TStatusBar::PanelText(int index) const {
  const QLabel* p = Panel(index);
  return p ? p->text() : QString();
}

TImageList::TImageList(const QString& name, int width, int height, const QStringList& paths)
    : name_(name), width_(width), height_(height) {
  // Every path adds one icon, even when its file cannot be loaded (the null pixmap gives an empty
  // icon), so indexes keep matching the paths' order. Scaling keeps the aspect ratio, so a 32 x 16
  // picture asked at 16 x 16 comes out 16 x 8.
  for (const QString& path : paths) {
    QPixmap pixmap(path);
    if (!pixmap.isNull() && (pixmap.width() != width || pixmap.height() != height))
      pixmap = pixmap.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    images_ << QIcon(pixmap);
  }
}

QAction* AddActionItem(QMenu* menu, const QString& name, QAction* action) {
  auto* item = new QAction(action->icon(), action->text(), menu);
  item->setObjectName(name);
  // Its texts are the action's: a language translates the action.
  item->setProperty("linkedAction", true);
  // Triggering the item triggers the action. The changed connection copies text, icon, enabled and
  // visible state on every change, and it ends when the item, its context, is destroyed. The menu
  // owns the item.
  QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  QObject::connect(action, &QAction::changed, item, [item, action] {
    item->setText(action->text());
    item->setIcon(action->icon());
    item->setEnabled(action->isEnabled());
    item->setVisible(action->isVisible());
  });
  menu->addAction(item);
  return item;
}

void CenterOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame(QPoint(), window->size());
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

namespace {

class TKeyPressFilter : public QObject {
 public:
  TKeyPressFilter(QObject* parent, std::function<bool(char)> handler)
      : QObject(parent), handler_(std::move(handler)) {}
  // Only key presses are handled. Return and Enter become '\r', and a key whose text is one ASCII
  // character becomes that character. Any other key, such as an arrow or an accented letter, goes
  // on without calling the handler.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    char c = 0;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
      c = '\r';
    else if (key->text().size() == 1 && key->text()[0].unicode() < 128)
      c = static_cast<char>(key->text()[0].unicode());
    return c != 0 && handler_(c);
  }

 private:
  std::function<bool(char)> handler_;
};

}  // namespace

void OnKeyPress(QWidget* widget, std::function<bool(char key)> handler) {
  widget->installEventFilter(new TKeyPressFilter(widget, std::move(handler)));
}

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {}

// takeAt returns nullptr once the list is empty, which ends the loop.
TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* TFlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

void TFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

QSize TFlowLayout::sizeHint() const {
  // One row of everything.
  int width = 0, height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += (width ? spacing_ : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize TFlowLayout::minimumSize() const {
  // The widest item alone on its row.
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Items go left to right, and one that would pass the right edge starts a new row unless it is
// first on its row, so an item wider than the area still gets a row of its own. The + 1 is there
// because QRect::right is x + width - 1. Example: width 100, margins 2, spacing 2 and three items
// of 40 x 20. The first two items sit at x 2 and 44. The third would end at 126, so it wraps to y
// 24, and the result is 24 + 20 - 0 + 2 = 46.
int TFlowLayout::Arrange(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x(), y = area.y(), rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + spacing_;
      rowHeight = 0;
    }
    if (place) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + spacing_;
    rowHeight = std::max(rowHeight, size.height());
  }
  const QMargins m = contentsMargins();
  return y + rowHeight - rect.y() + m.bottom();
}

TToolBarPanel::TToolBarPanel(const QString& name, QWidget* parent) : QFrame(parent) {
  setObjectName(name);
  auto* layout = new TFlowLayout(this, 2);
  layout->setContentsMargins(2, 2, 2, 2);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height-for-width makes the parent ask TFlowLayout::heightForWidth, so the panel grows taller
  // as its rows wrap.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setStyleSheet(
      "TToolBarPanel, QFrame#" + name +
      " { border: none; border-bottom: 1px solid palette(mid);"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light),"
      " stop:1 palette(button)); }");
}
