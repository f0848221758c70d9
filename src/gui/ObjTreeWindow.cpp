// The class hierarchy window and the class tree operations.
#include "gui/ObjTreeWindow.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/MainWindow.h"
#include "gui/NodeTreeModel.h"
#include "gui/ObjSearchWindow.h"
#include "gui/Placement.h"
#include "gui/ViewHint.h"
#include "gui/ViewParts.h"

namespace quiva::gui {

namespace {

const NodeTreeModel* TreeModel(const QTreeView* view) {
  return view != nullptr ? qobject_cast<const NodeTreeModel*>(view->model()) : nullptr;
}

}  // namespace

// A window of its own beside the main window, neither kept on top of it nor
// owned by it (a window manager keeps an owned window above its owner).
TfObjTree::TfObjTree(AppWindows& windows) : QWidget(nullptr, Qt::Window), windows_(windows) {
  setObjectName(QStringLiteral("fObjTree"));
  setWindowTitle(QStringLiteral("Class hierarchy"));
  resize(572, 393);

  model_ = new NodeTreeModel(this);
  tree = MakeClassTree(this, QStringLiteral("tree"), model_);
  tree->installEventFilter(this);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Searchobject1 = PopupMenu1->addAction(QStringLiteral("Search object..."));
  Searchobject1->setObjectName(QStringLiteral("Searchobject1"));
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(tree->viewport()->mapToGlobal(at)); });
  connect(Searchobject1, &QAction::triggered, this,
          [this] { windows_.fGUI->RunGuarded([this] { Searchobject1Click(); }); });
  // The user's selection, not the current item, which the tree moves to its
  // first node by itself when it gets the focus as the window shows.
  connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { windows_.fGUI->RunGuarded([this] { treeChange(); }); });
  ShowHintOverItems(*tree);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree);
}

void TfObjTree::BuildClassTree(IAnalyzerCore& core) {
  ClassTree built = quiva::BuildClassTree(core);
  // The nodes keep their places when the tree moves into the model.
  classNodeList_ = std::move(built.classNodeList);
  model_->SetTree(std::move(built.tree));
  tree->setToolTip(QString::fromStdString(built.hint));
}

void TfObjTree::ClearClassTrees() {
  classNodeList_.reset();
  model_->Clear();
  Q_EMIT ClassTreesCleared();
}

void TfObjTree::ShowSelectedClass(QTreeView* view) {
  if (!classNodeList_) return;
  const NodeTreeModel* model = TreeModel(view);
  const TreeNode* node = model != nullptr ? model->NodeAt(view->currentIndex()) : nullptr;
  if (node == nullptr) return;
  // The root stands for no class of the file: its pane shows none.
  Q_EMIT ClassChosen(node->text == "TObject" ? 0 : node->address);
}

QModelIndex TfObjTree::FindNodeByText(QTreeView* view, const std::string& text) const {
  const NodeTreeModel* model = TreeModel(view);
  if (model == nullptr) return {};
  return model->IndexOf(quiva::FindNodeByText(model->Tree(), text));
}

QModelIndex TfObjTree::FindNodeByData(QTreeView* view, std::uint32_t address) const {
  const NodeTreeModel* model = TreeModel(view);
  if (model == nullptr) return {};
  return model->IndexOf(quiva::FindNodeByData(model->Tree(), address));
}

void TfObjTree::ExpandRoot() { tree->expand(model_->index(0, 0)); }

void TfObjTree::ShowWindow() {
  CenterOnScreen(*this);
  show();
  raise();
  activateWindow();
}

void TfObjTree::SelectNode(QTreeView* view, const QModelIndex& index) {
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) view->expand(up);
  view->setCurrentIndex(index);
  view->scrollTo(index);
}

void TfObjTree::treeChange() {
  if (const TreeNode* node = model_->NodeAt(tree->currentIndex())) {
    // The objects tree follows, and runs its own selection handling first.
    Q_EMIT NodeChosen(node->text);
  }
  ActiveClassTree = tree;
  ShowSelectedClass(tree);
}

void TfObjTree::treeKeyUp(int key) {
  if (key == Qt::Key_F3) Q_EMIT ObjectsSearchAsked();
}

void TfObjTree::Searchobject1Click() { windows_.fObjSrch->OpenSearch(tree); }

bool TfObjTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree && event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!key->isAutoRepeat()) {
      const int code = key->key();
      windows_.fGUI->RunGuarded([this, code] { treeKeyUp(code); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quiva::gui
