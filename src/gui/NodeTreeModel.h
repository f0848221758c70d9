// A tree view's model over a plain NodeTree that it owns. Rows are nodes;
// each row gives its node's text for display and its attached address under
// AddressRole, so views exchange addresses, never widget items.
#pragma once

#include <QAbstractItemModel>

#include "gui/ViewRoles.h"
#include "typeinfo/ClassTree.h"

namespace quiva::gui {

class NodeTreeModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit NodeTreeModel(QObject* parent = nullptr);

  // Replaces the whole tree in one reset.
  void SetTree(NodeTree tree);
  void Clear() { SetTree(NodeTree()); }
  [[nodiscard]] const NodeTree& Tree() const { return tree_; }

  // The node a valid index stands for; nullptr for an invalid index.
  [[nodiscard]] const TreeNode* NodeAt(const QModelIndex& index) const;
  // The index of a node of this model's tree; invalid for nullptr.
  [[nodiscard]] QModelIndex IndexOf(const TreeNode* node) const;

  [[nodiscard]] QModelIndex index(int row, int column,
                                  const QModelIndex& parent = {}) const override;
  [[nodiscard]] QModelIndex parent(const QModelIndex& child) const override;
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  NodeTree tree_;
};

}  // namespace quiva::gui
