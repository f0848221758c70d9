#include "gui/ViewParts.h"

#include <QHeaderView>
#include <QListView>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include "gui/AddressListModel.h"
#include "gui/NodeTreeModel.h"

namespace quiva::gui {

QWidget* TabPage(const QString& name, QWidget* content) {
  auto* page = new QWidget();
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  return page;
}

QTreeView* MakeClassTree(QWidget* parent, const QString& name, NodeTreeModel* model) {
  auto* tree = new QTreeView(parent);
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  tree->setIndentation(19);
  tree->setUniformRowHeights(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setModel(model);
  return tree;
}

QListView* MakeAddressList(QWidget* parent, const QString& name, AddressListModel* model) {
  auto* list = new QListView(parent);
  list->setObjectName(name);
  // Each row as wide as its text, so that a long one scrolls sideways: rows
  // of one size take the first row's width and cut the longer ones short.
  list->setUniformItemSizes(false);
  list->setTextElideMode(Qt::ElideNone);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setModel(model);
  return list;
}

QTreeView* MakeAddressTable(QWidget* parent, const QString& name, AddressListModel* model) {
  auto* table = new QTreeView(parent);
  table->setObjectName(name);
  table->setRootIsDecorated(false);
  table->setItemsExpandable(false);
  table->setUniformRowHeights(true);
  table->setAllColumnsShowFocus(true);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setModel(model);
  // The text as wide as its longest row, the address beside it.
  table->header()->setSectionResizeMode(AddressListModel::kTextColumn,
                                        QHeaderView::ResizeToContents);
  table->header()->setStretchLastSection(true);
  return table;
}

}  // namespace quiva::gui
