// The object search window: finds the nodes of the shared class tree
// (ClassHierarchy.h) whose text matches what the user typed, and makes the
// one the user picks the current class, which the class tree whose selection
// changed last selects.
#pragma once

#include <QWidget>

#include "gui/ClassHierarchy.h"

class QCheckBox;
class QLineEdit;
class QListView;

namespace quiva::gui {

class AddressListModel;

class TfObjSrch final : public QWidget {
  Q_OBJECT

 public:
  // Opens centred over `over`.
  TfObjSrch(ClassHierarchy& classes, CommandRunner run, QWidget* over);

  // Shows the window, emptied; closes it when the class tree has no nodes.
  void OpenSearch();
  // Fills the results from the class tree: every node whose text, upper-
  // cased by the user's locale, contains (or with "Exact phrase", equals)
  // the typed text upper-cased the same way. An empty text changes nothing.
  void RunSearch();
  // Makes the picked result's class the current class.
  void SrchRsltsDblClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Escape closes the window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ClassHierarchy& classes_;
  CommandRunner run_;
  QWidget* over_;
  QLineEdit* ObjText;
  QCheckBox* cbExactPhrase;
  QListView* SrchRslts;
  AddressListModel* results;
};

}  // namespace quiva::gui
