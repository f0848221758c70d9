// The class hierarchy that the windows show, in one place: one model of the
// class tree (every class under its parent's name, the root "TObject"), the
// list of its nodes while it is built, and the current class, which every
// class tree view observes. A view only reports the user's selection here
// and follows what becomes current elsewhere (BindClassTreeView), so the
// objects tree of the main window, the hierarchy window and the object
// search never touch each other's widgets.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/AnalyzerCore.h"
#include "typeinfo/ClassTree.h"

namespace quiva::gui {

class NodeTreeModel;

// Runs a command the way the main window runs its own: nothing while the
// core is busy, errors in the general error box.
using CommandRunner = std::function<void(const std::function<void()>&)>;

class ClassHierarchy final : public QObject {
  Q_OBJECT

 public:
  explicit ClassHierarchy(QObject* parent = nullptr);

  // Builds the tree of core's classes and the list of its nodes (the root
  // first, in the order they were added), then says Rebuilt.
  void Build(IAnalyzerCore& core);
  // Drops the node list and empties the tree; the current class goes too.
  void Clear();

  [[nodiscard]] bool Built() const { return classNodeList_.has_value(); }
  [[nodiscard]] const std::vector<TreeNode*>& ClassNodeList() const { return *classNodeList_; }
  [[nodiscard]] NodeTreeModel& Model() const { return *model_; }
  // "0xD objects" and the like, for the trees' hint; empty before a build.
  [[nodiscard]] const QString& Hint() const { return hint_; }

  // The class tree view whose selection the user changed last; none at
  // start, and a closed file keeps it. The object search selects there.
  [[nodiscard]] QTreeView* ActiveClassTree() const { return activeClassTree_; }
  // The node selected last, in any view; nullptr for none.
  [[nodiscard]] const TreeNode* Current() const { return current_; }

  // The user selected node in view: it becomes current and view the
  // active class tree.
  void Choose(const TreeNode* node, QTreeView* view);
  // The first node carrying address becomes current, when a view has been
  // selected in and such a node exists; the active class tree stays.
  void ChooseByAddress(std::uint32_t address);

 Q_SIGNALS:
  // A class became current; every view selects it. Its declaration is to be
  // shown, except for the root, which stands for no class of the file.
  void CurrentChanged(const TreeNode* node);
  // A new tree is in the model: views open its root one level.
  void Rebuilt();

 private:
  NodeTreeModel* model_;
  std::optional<std::vector<TreeNode*>> classNodeList_;
  QString hint_;
  const TreeNode* current_ = nullptr;
  QPointer<QTreeView> activeClassTree_;
};

// Shows classes' model in view and keeps the two in step: the user's
// selection (not the current item, which a view moves by itself when it gets
// the focus) is chosen through run; a class chosen elsewhere is selected in
// the view, its ancestors opened; a new tree opens its root.
void BindClassTreeView(QTreeView& view, ClassHierarchy& classes, CommandRunner run);

// The class reference a chosen node stands for: 0 for the root "TObject".
[[nodiscard]] std::uint32_t ClassOfNode(const TreeNode& node);

}  // namespace quiva::gui
