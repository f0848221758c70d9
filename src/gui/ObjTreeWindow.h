// The class hierarchy window: a view of the shared class tree
// (ClassHierarchy.h), in a window of its own beside the main window. Its
// selection and the main window's objects tree follow each other through the
// current class; it asks for the object search by a signal.
#pragma once

#include <QWidget>

#include "gui/ClassHierarchy.h"

class QAction;
class QMenu;
class QTreeView;

namespace quiva::gui {

class TfObjTree final : public QWidget {
  Q_OBJECT

 public:
  TfObjTree(ClassHierarchy& classes, CommandRunner run);

  // Centres the window on the screen and shows it.
  void ShowWindow();

  // --- events ---
  void treeKeyUp(int key);
  void Searchobject1Click();

 Q_SIGNALS:
  // F3 in the tree or "Search object...": the class tree is to be searched.
  void SearchAsked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CommandRunner run_;
  QTreeView* tree;
  QMenu* PopupMenu1;
  QAction* Searchobject1;
};

}  // namespace quiva::gui
