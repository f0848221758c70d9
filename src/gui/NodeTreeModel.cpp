// The tree model: an index's internal pointer is its TreeNode.
#include "gui/NodeTreeModel.h"

#include "gui/ImageText.h"

namespace quiva::gui {

NodeTreeModel::NodeTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void NodeTreeModel::SetTree(NodeTree tree) {
  // Views drop every index between begin and end, so none keeps an internal pointer into the tree
  // that is about to be replaced.
  beginResetModel();
  tree_ = std::move(tree);
  endResetModel();
}

const TreeNode* NodeTreeModel::NodeAt(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  // Indexes made by index() and IndexOf carry the child node itself as the internal pointer, so it
  // is cast straight back.
  return static_cast<const TreeNode*>(index.internalPointer());
}

QModelIndex NodeTreeModel::IndexOf(const TreeNode* node) const {
  // The root has no row of its own: top-level rows have the invalid index as parent, so the root
  // maps to it too.
  if (node == nullptr || node == &tree_.Root()) return {};
  // The node's stored row must match its place among its parent's children, because index() builds
  // the same index by position.
  return createIndex(static_cast<int>(node->row), 0, node);
}

QModelIndex NodeTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  // An invalid parent stands for the top level, whose rows are the root's children.
  const TreeNode* owner = parent.isValid() ? NodeAt(parent) : &tree_.Root();
  // With 3 children, rows 0 to 2 give indexes and row 3 gives an invalid one; negative rows were
  // turned away above.
  if (static_cast<std::size_t>(row) >= owner->children.size()) return {};
  return createIndex(row, 0, owner->children[static_cast<std::size_t>(row)].get());
}

QModelIndex NodeTreeModel::parent(const QModelIndex& child) const {
  const TreeNode* node = NodeAt(child);
  if (node == nullptr) return {};
  return IndexOf(node->parent);
}

int NodeTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 has children.
  if (parent.column() > 0) return 0;
  const TreeNode* owner = parent.isValid() ? NodeAt(parent) : &tree_.Root();
  return static_cast<int>(owner->children.size());
}

int NodeTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant NodeTreeModel::data(const QModelIndex& index, int role) const {
  const TreeNode* node = NodeAt(index);
  if (node == nullptr) return {};
  if (role == Qt::DisplayRole) return FromImageText(node->text);
  // Stored as quint32, so readers must take it back with value<quint32>().
  if (role == AddressRole) return QVariant::fromValue<quint32>(node->address);
  return {};
}

Qt::ItemFlags NodeTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Rows can be selected but not edited or dragged.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace quiva::gui
