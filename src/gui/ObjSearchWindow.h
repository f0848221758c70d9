// The object search window: finds the nodes of a class tree whose text
// matches what the user typed, and offers the one the user picks (ClassPicked);
// the main window selects it in the class tree whose selection changed last.
#pragma once

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QListView;
class QTreeView;

namespace quiva::gui {

class AddressListModel;
class AppWindows;

class TfObjSrch final : public QWidget {
  Q_OBJECT

 public:
  explicit TfObjSrch(AppWindows& windows);

  // Shows the window, emptied, over view's tree; closes it when that tree
  // has no nodes.
  void OpenSearch(QTreeView* view);
  // Fills the results from the target tree: every node whose text, upper-
  // cased by the user's locale, contains (or with "Exact phrase", equals)
  // the typed text upper-cased the same way. An empty text changes nothing.
  void RunSearch();
  // Offers the picked result's address (ClassPicked).
  void SrchRsltsDblClick();

  [[nodiscard]] QTreeView* Target() const { return target_; }

  QLineEdit* ObjText;
  QCheckBox* cbExactPhrase;
  QListView* SrchRslts;
  AddressListModel* results;

 Q_SIGNALS:
  // The user picked the result of the class at this address (0 for the root).
  void ClassPicked(std::uint32_t address);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Escape closes the window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  AppWindows& windows_;
  QTreeView* target_ = nullptr;
};

}  // namespace quiva::gui
