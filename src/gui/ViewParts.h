// Small view parts the windows share, made one way everywhere: tab pages, the
// class trees and the address lists. Each is named as the design names it,
// so tests and settings can find it.
#pragma once

#include <QString>

class QListView;
class QTreeView;
class QWidget;

namespace quiva::gui {

class AddressListModel;
class NodeTreeModel;

// A tab page of the windows' sheets: one widget filling it.
[[nodiscard]] QWidget* TabPage(const QString& name, QWidget* content);
// A read-only tree of classes or types, one row selected at a time.
[[nodiscard]] QTreeView* MakeClassTree(QWidget* parent, const QString& name, NodeTreeModel* model);
// A read-only list whose rows carry addresses, one row selected at a time.
[[nodiscard]] QListView* MakeAddressList(QWidget* parent, const QString& name,
                                         AddressListModel* model);
// The same with a column per field of the model under a header.
[[nodiscard]] QTreeView* MakeAddressTable(QWidget* parent, const QString& name,
                                          AddressListModel* model);

}  // namespace quiva::gui
