// The object search window.
#include "gui/ObjSearchWindow.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include "gui/AddressListModel.h"
#include "gui/ImageText.h"
#include "gui/NodeTreeModel.h"
#include "gui/Placement.h"
#include "gui/ViewParts.h"
#include "typeinfo/ObjectSearch.h"

namespace quiva::gui {

// Like the hierarchy window, a window of its own that the main window may
// cover; Escape closes it.
TfObjSrch::TfObjSrch(ClassHierarchy& classes, CommandRunner run, QWidget* over)
    : QWidget(nullptr, Qt::Window), classes_(classes), run_(std::move(run)), over_(over) {
  setObjectName(QStringLiteral("fObjSrch"));
  setWindowTitle(QStringLiteral("Object search"));
  // The children get fixed geometry here; resizeEvent stretches them whenever the window's size
  // changes.
  resize(211, 161);

  ObjText = new QLineEdit(this);
  ObjText->setObjectName(QStringLiteral("ObjText"));
  ObjText->setGeometry(8, 8, 195, 21);
  cbExactPhrase = new QCheckBox(QStringLiteral("Exact phrase"), this);
  cbExactPhrase->setObjectName(QStringLiteral("cbExactPhrase"));
  cbExactPhrase->setGeometry(8, 33, 97, 17);
  cbExactPhrase->setChecked(false);
  results = new AddressListModel(this);
  SrchRslts = MakeAddressList(this, QStringLiteral("SrchRslts"), results);
  SrchRslts->setGeometry(8, 56, 195, 97);

  // Enter in the edit and activation of a result are handed to run_ rather than called directly.
  connect(ObjText, &QLineEdit::returnPressed, this, [this] { run_([this] { RunSearch(); }); });
  connect(SrchRslts, &QAbstractItemView::activated, this,
          [this] { run_([this] { SrchRsltsDblClick(); }); });
}

void TfObjSrch::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // This keeps an 8-pixel margin on each side: a width of 211 gives 195, as in the constructor.
  // qMax keeps the width from going negative below 16.
  ObjText->setGeometry(8, 8, qMax(0, width() - 16), 21);
  // The list starts at 56 and keeps an 8-pixel bottom margin: a height of 161 gives 97.
  SrchRslts->setGeometry(8, 56, qMax(0, width() - 16), qMax(0, height() - 64));
}

void TfObjSrch::keyPressEvent(QKeyEvent* event) {
  // The edit and the list leave Escape to the window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Only a bare Escape closes the window; Escape with a modifier goes on to QWidget.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfObjSrch::OpenSearch() {
  // An empty tree leaves nothing to search, so the window closes, even if it was already open.
  if (classes_.Model().Tree().Empty()) {
    close();
    return;
  }
  // Each opening starts with an empty edit and an empty list.
  ObjText->clear();
  results->Clear();
  CenterOver(*this, over_);
  show();
  raise();
  activateWindow();
  ObjText->setFocus();
}

void TfObjSrch::RunSearch() {
  // This returns before the clear, so an empty text leaves the earlier results shown.
  if (ObjText->text().isEmpty()) return;
  const bool exact = cbExactPhrase->isChecked();
  // Clearing comes before the conversion, so a text that cannot be converted leaves the list
  // empty.
  results->Clear();
  // A text the image's code page cannot hold names no class.
  const std::optional<std::string> wanted = ToImageText(ObjText->text());
  if (wanted) results->SetEntries(SearchObjects(classes_.Model().Tree(), *wanted, exact));
}

void TfObjSrch::SrchRsltsDblClick() {
  const QModelIndex picked = SrchRslts->currentIndex();
  // Nothing happens when there is no current result.
  if (picked.isValid()) classes_.ChooseByAddress(picked.data(AddressRole).value<quint32>());
}

}  // namespace quiva::gui
