/*
 * Builders the main window's pages share: a named page, a vertical layout without margins for it,
 * and a read-only report list. Also a guard that turns a set of actions off for as long as it
 * lives.
 */
#include "FormUnitMainPages.h"

#include <QAction>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

QTreeWidget* CreateReportList(const QString& name, const QStringList& columns,
                              const QList<int>& widths, QWidget* parent, int fill) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setHeaderLabels(columns);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformRowHeights(true);
  list->header()->setStretchLastSection(false);
  // A width of 0 or less keeps that column's default width. For example, widths {128, 0} with fill
  // 1 set column 0 to 128 pixels and let column 1 stretch.
  for (int i = 0; i < widths.size(); ++i)
    if (widths[i] > 0) list->setColumnWidth(i, widths[i]);
  if (fill >= 0) list->header()->setSectionResizeMode(fill, QHeaderView::Stretch);
  return list;
}

QWidget* CreatePage(const QString& name, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  return page;
}

QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

TActionsOff::TActionsOff(std::initializer_list<QAction*> actions) : actions_(actions) {
  for (QAction* a : actions_) a->setEnabled(false);
}

// Every listed action comes back on, whatever its state was before the guard, also when the
// guarded work throws.
TActionsOff::~TActionsOff() {
  for (QAction* a : actions_) a->setEnabled(true);
}
