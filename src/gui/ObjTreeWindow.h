// The class hierarchy window: its tree holds every class of the core's class
// list under its parent's name, and the main window's objects tree holds a
// copy of it. The window also owns the operations on both class trees and
// tells the main window, by signals, which class was chosen and when the
// trees were cleared; the trees themselves are built on plain nodes
// (typeinfo/ClassTree.h) and only shown here.
#pragma once

#include <QModelIndex>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/AnalyzerCore.h"
#include "typeinfo/ClassTree.h"

class QAction;
class QMenu;
class QTreeView;

namespace quiva::gui {

class AppWindows;
class NodeTreeModel;

class TfObjTree final : public QWidget {
  Q_OBJECT

 public:
  explicit TfObjTree(AppWindows& windows);

  // Builds the hierarchy tree of core's classes and the list of its nodes,
  // and sets the hint.
  void BuildClassTree(IAnalyzerCore& core);
  // Drops the node list and empties the hierarchy tree; the objects tree
  // empties itself on ClassTreesCleared.
  void ClearClassTrees();
  // Offers the class selected in view (ClassChosen), none (0) for a node
  // named "TObject"; nothing before a tree is built or with no selection.
  void ShowSelectedClass(QTreeView* view);
  // The first node in view's display order with this text (case counts) or
  // this address; an invalid index for none.
  [[nodiscard]] QModelIndex FindNodeByText(QTreeView* view, const std::string& text) const;
  [[nodiscard]] QModelIndex FindNodeByData(QTreeView* view, std::uint32_t address) const;
  // Expands the root one level.
  void ExpandRoot();
  // Centres the window on the screen and shows it.
  void ShowWindow();
  // Makes index the current node of view, opening its ancestors.
  static void SelectNode(QTreeView* view, const QModelIndex& index);

  [[nodiscard]] bool ClassTreeBuilt() const { return classNodeList_.has_value(); }
  [[nodiscard]] const std::vector<TreeNode*>& ClassNodeList() const { return *classNodeList_; }
  [[nodiscard]] const NodeTreeModel& Model() const { return *model_; }

  // --- events ---
  void treeChange();
  void treeKeyUp(int key);
  void Searchobject1Click();

  QTreeView* tree;
  QMenu* PopupMenu1;
  QAction* Searchobject1;
  // The class tree whose selection changed last; the search selects there.
  QTreeView* ActiveClassTree = nullptr;

 Q_SIGNALS:
  // A class was chosen in a class tree: its declaration is to be shown; 0
  // for the root, which empties the declaration pane.
  void ClassChosen(std::uint32_t classRef);
  // The user selected this node here; the objects tree selects the same.
  void NodeChosen(const std::string& text);
  void ClassTreesCleared();
  // F3 in this tree: the objects tree, which holds the same nodes, is searched.
  void ObjectsSearchAsked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppWindows& windows_;
  NodeTreeModel* model_;
  std::optional<std::vector<TreeNode*>> classNodeList_;
};

}  // namespace quiva::gui
