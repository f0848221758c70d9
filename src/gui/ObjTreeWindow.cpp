// The class hierarchy window.
#include "gui/ObjTreeWindow.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/NodeTreeModel.h"
#include "gui/Placement.h"
#include "gui/ViewHint.h"
#include "gui/ViewParts.h"

namespace quiva::gui {

// A window of its own beside the main window, neither kept on top of it nor
// owned by it (a window manager keeps an owned window above its owner).
TfObjTree::TfObjTree(ClassHierarchy& classes, CommandRunner run)
    : QWidget(nullptr, Qt::Window), run_(std::move(run)) {
  setObjectName(QStringLiteral("fObjTree"));
  setWindowTitle(QStringLiteral("Class hierarchy"));
  resize(572, 393);

  // The view shows the model that the ClassHierarchy holds, not a copy of its own.
  tree = MakeClassTree(this, QStringLiteral("tree"), &classes.Model());
  BindClassTreeView(*tree, classes, run_);
  connect(&classes, &ClassHierarchy::Rebuilt, this,
          [this, &classes] { tree->setToolTip(classes.Hint()); });
  // Key releases in the tree reach eventFilter below.
  tree->installEventFilter(this);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Searchobject1 = PopupMenu1->addAction(QStringLiteral("Search object..."));
  Searchobject1->setObjectName(QStringLiteral("Searchobject1"));
  // The view's request gives its position in viewport coordinates, hence the viewport's
  // mapToGlobal.
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(tree->viewport()->mapToGlobal(at)); });
  connect(Searchobject1, &QAction::triggered, this,
          [this] { run_([this] { Searchobject1Click(); }); });
  ShowHintOverItems(*tree);

  // A layout with no margins makes the tree fill the whole window.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree);
}

void TfObjTree::ShowWindow() {
  // The window is centred again each time it is shown.
  CenterOnScreen(*this);
  show();
  raise();
  activateWindow();
}

void TfObjTree::treeKeyUp(int key) {
  // Every key other than F3 is ignored.
  if (key == Qt::Key_F3) Q_EMIT SearchAsked();
}

void TfObjTree::Searchobject1Click() { Q_EMIT SearchAsked(); }

bool TfObjTree::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree && event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Holding F3 produces auto-repeat releases; skipping them makes one held press emit only once.
    if (!key->isAutoRepeat()) {
      const int code = key->key();
      // The lambda captures the key code, not the event, so it does not depend on the event's
      // lifetime.
      run_([this, code] { treeKeyUp(code); });
    }
  }
  // The filter never consumes the event, so the tree still handles the key itself.
  return QWidget::eventFilter(watched, event);
}

}  // namespace quiva::gui
