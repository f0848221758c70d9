// The shared class hierarchy and the views bound to it.
#include "gui/ClassHierarchy.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include "gui/NodeTreeModel.h"

namespace quiva::gui {

ClassHierarchy::ClassHierarchy(QObject* parent)
    : QObject(parent), model_(new NodeTreeModel(this)) {}

void ClassHierarchy::Build(IAnalyzerCore& core) {
  ClassTree built = quiva::BuildClassTree(core);
  current_ = nullptr;
  // The nodes keep their places when the tree moves into the model.
  classNodeList_ = std::move(built.classNodeList);
  model_->SetTree(std::move(built.tree));
  hint_ = QString::fromStdString(built.hint);
  Q_EMIT Rebuilt();
}

void ClassHierarchy::Clear() {
  current_ = nullptr;
  classNodeList_.reset();
  model_->Clear();
}

void ClassHierarchy::Choose(const TreeNode* node, QTreeView* view) {
  activeClassTree_ = view;
  current_ = node;
  Q_EMIT CurrentChanged(node);
}

void ClassHierarchy::ChooseByAddress(std::uint32_t address) {
  if (activeClassTree_.isNull()) return;
  const TreeNode* node = quiva::FindNodeByData(model_->Tree(), address);
  if (node == nullptr) return;
  current_ = node;
  Q_EMIT CurrentChanged(node);
}

std::uint32_t ClassOfNode(const TreeNode& node) {
  return node.text == "TObject" ? 0 : node.address;
}

namespace {

// A view's side of the binding: while the view follows a class chosen
// elsewhere, its selection change is not the user's.
class ClassTreeFollower final : public QObject {
 public:
  ClassTreeFollower(QTreeView& view, ClassHierarchy& classes, CommandRunner run)
      : QObject(&view), view_(view), classes_(classes), run_(std::move(run)) {
    connect(view_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UserSelected(); });
    connect(&classes_, &ClassHierarchy::CurrentChanged, this,
            [this](const TreeNode* node) { Follow(node); });
    connect(&classes_, &ClassHierarchy::Rebuilt, this,
            [this] { view_.expand(classes_.Model().index(0, 0)); });
  }

 private:
  void UserSelected() {
    if (following_) return;
    run_([this] {
      if (const TreeNode* node = classes_.Model().NodeAt(view_.currentIndex())) {
        classes_.Choose(node, &view_);
      }
    });
  }

  void Follow(const TreeNode* node) {
    const QModelIndex index = classes_.Model().IndexOf(node);
    if (!index.isValid() ||
        (index == view_.currentIndex() && view_.selectionModel()->isSelected(index))) {
      return;
    }
    following_ = true;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) view_.expand(up);
    view_.setCurrentIndex(index);
    view_.scrollTo(index);
    following_ = false;
  }

  QTreeView& view_;
  ClassHierarchy& classes_;
  CommandRunner run_;
  bool following_ = false;
};

}  // namespace

void BindClassTreeView(QTreeView& view, ClassHierarchy& classes, CommandRunner run) {
  view.setModel(&classes.Model());
  new ClassTreeFollower(view, classes, std::move(run));
}

}  // namespace quiva::gui
