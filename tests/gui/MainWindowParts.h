// The main window's parts as a test reaches them: by the object names the
// window gives them, and its models through the views that show them. A part
// that is not there fails the test.
#pragma once

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <vector>

#include "gui/AddressListModel.h"
#include "gui/FormResourcePages.h"
#include "gui/HostExportActions.h"
#include "gui/ListingFindBar.h"
#include "gui/ListingNames.h"
#include "gui/MainWindow.h"
#include "gui/NamesFilterModel.h"
#include "gui/NamesModel.h"
#include "gui/NodeTreeModel.h"
#include "gui/ReferencesModel.h"
#include "gui/ReferencesPane.h"
#include "gui/StringsFilterModel.h"
#include "gui/StringsModel.h"
#include "gui/StringsPage.h"

namespace quiva::testing {

// Each getter looks its part up on every call, so it sees parts the window replaces. A missing
// part or model records a gtest failure through ADD_FAILURE, which does not end the test, and the
// getter returns nullptr.
class MainWindowParts {
 public:
  // Holds the window by reference, so the window must outlive this object.
  explicit MainWindowParts(const gui::TfGUI& window) : window_(window) {}

  [[nodiscard]] QMenu* File1() const { return Find<QMenu>("File1"); }
  [[nodiscard]] QAction* OpenDelphiPE1() const { return Find<QAction>("OpenDelphiPE1"); }
  [[nodiscard]] QAction* ExportIDCscript1() const { return Find<QAction>("ExportIDCscript1"); }
  // Beside it, in the order of kHostExportActions.
  [[nodiscard]] std::vector<QAction*> hostExports() const {
    std::vector<QAction*> items;
    for (const gui::HostExportAction& host : gui::kHostExportActions) {
      items.push_back(Find<QAction>(host.objectName));
    }
    return items;
  }
  [[nodiscard]] QAction* Saveformsandunits1() const { return Find<QAction>("Saveformsandunits1"); }
  [[nodiscard]] QAction* ClosePE1() const { return Find<QAction>("ClosePE1"); }
  [[nodiscard]] QAction* Quit1() const { return Find<QAction>("Quit1"); }
  [[nodiscard]] QAction* Contents1() const { return Find<QAction>("Contents1"); }
  [[nodiscard]] QAction* Visitwebsite1() const { return Find<QAction>("Visitwebsite1"); }
  [[nodiscard]] QAction* Checkforupdates1() const { return Find<QAction>("Checkforupdates1"); }
  [[nodiscard]] QAction* About1() const { return Find<QAction>("About1"); }
  // The disassembly pane's context menu. Its "ShowNames1" action switches the names beside the
  // listing.
  [[nodiscard]] QMenu* DasmPopup() const { return Find<QMenu>("DasmPopup"); }
  [[nodiscard]] QAction* Goto1() const { return Find<QAction>("Goto1"); }
  [[nodiscard]] QMenu* PopupMenu1() const { return Find<QMenu>("PopupMenu1"); }
  [[nodiscard]] QAction* Openinnewwindow1() const { return Find<QAction>("Openinnewwindow1"); }
  [[nodiscard]] QAction* Searchobject1() const { return Find<QAction>("Searchobject1"); }
  [[nodiscard]] QToolButton* ToolButton3() const { return Find<QToolButton>("ToolButton3"); }
  [[nodiscard]] QToolButton* ToolButton1() const { return Find<QToolButton>("ToolButton1"); }
  // The disassembly pane. Go-to, the history buttons and double-clicks change what it shows.
  [[nodiscard]] QsciScintilla* SynEdit1() const { return Find<QsciScintilla>("SynEdit1"); }
  [[nodiscard]] gui::ListingNames* listingNames() const {
    return Find<gui::ListingNames>("listingNames");
  }
  [[nodiscard]] QTabWidget* sidebar() const { return Find<QTabWidget>("sidebar"); }
  [[nodiscard]] QPlainTextEdit* logmemo() const { return Find<QPlainTextEdit>("logmemo"); }
  [[nodiscard]] QTreeView* tree1() const { return Find<QTreeView>("tree1"); }
  [[nodiscard]] QsciScintilla* SynEdit3() const { return Find<QsciScintilla>("SynEdit3"); }
  [[nodiscard]] QListView* lbFormsInfo() const { return Find<QListView>("lbFormsInfo"); }
  [[nodiscard]] QTabWidget* FormPages() const { return Find<QTabWidget>("FormPages"); }
  [[nodiscard]] QsciScintilla* SynEdit2() const { return Find<QsciScintilla>("SynEdit2"); }
  [[nodiscard]] QTreeView* lbMethods() const { return Find<QTreeView>("lbMethods"); }
  [[nodiscard]] QTreeView* clTree() const { return Find<QTreeView>("clTree"); }
  [[nodiscard]] QsciScintilla* SynEdit4() const { return Find<QsciScintilla>("SynEdit4"); }
  [[nodiscard]] QTableView* NamesGrid() const { return Find<QTableView>("NamesGrid"); }
  [[nodiscard]] gui::FormResourcePages* FormResources() const {
    return Find<gui::FormResourcePages>("FormResources");
  }

  // The models are reached through the views that show them, so a test reads exactly what the view
  // shows.
  [[nodiscard]] gui::NodeTreeModel* objectsModel() const {
    return ModelOf<gui::NodeTreeModel>(tree1());
  }
  [[nodiscard]] gui::NodeTreeModel* classesModel() const {
    return ModelOf<gui::NodeTreeModel>(clTree());
  }
  [[nodiscard]] gui::AddressListModel* formsModel() const {
    return ModelOf<gui::AddressListModel>(lbFormsInfo());
  }
  [[nodiscard]] gui::AddressListModel* methodsModel() const {
    return ModelOf<gui::AddressListModel>(lbMethods());
  }
  // The grid shows it through its filter (namesFilter).
  [[nodiscard]] gui::NamesModel* namesModel() const {
    gui::NamesFilterModel* filter = namesFilter();
    auto* model =
        filter != nullptr ? qobject_cast<gui::NamesModel*>(filter->sourceModel()) : nullptr;
    if (model == nullptr) ADD_FAILURE() << "the names grid without its model";
    return model;
  }
  [[nodiscard]] gui::NamesFilterModel* namesFilter() const {
    return ModelOf<gui::NamesFilterModel>(NamesGrid());
  }
  [[nodiscard]] QLineEdit* NamesFilter() const { return Find<QLineEdit>("NamesFilter"); }
  [[nodiscard]] QMenu* RecentFiles1() const { return Find<QMenu>("RecentFiles1"); }
  [[nodiscard]] QAction* ClearRecentFiles1() const { return Find<QAction>("ClearRecentFiles1"); }
  [[nodiscard]] QAction* Find1() const { return Find<QAction>("Find1"); }
  [[nodiscard]] QAction* CopyWithNames1() const { return Find<QAction>("CopyWithNames1"); }
  [[nodiscard]] QToolButton* ToolButton2() const { return Find<QToolButton>("ToolButton2"); }
  [[nodiscard]] QAction* ReferencesTo1() const { return Find<QAction>("ReferencesTo1"); }
  [[nodiscard]] QAction* ObjectReferencesTo1() const {
    return Find<QAction>("ObjectReferencesTo1");
  }
  [[nodiscard]] QMenu* NamesPopup() const { return Find<QMenu>("NamesPopup"); }
  [[nodiscard]] QAction* NamesReferencesTo1() const { return Find<QAction>("NamesReferencesTo1"); }
  // The object name differs from the getter's name here, as it does for Strings and listingFind.
  [[nodiscard]] gui::ReferencesPane* References() const {
    return Find<gui::ReferencesPane>("ReferencesDock");
  }
  [[nodiscard]] QTreeView* ReferencesView() const { return Find<QTreeView>("ReferencesView"); }
  [[nodiscard]] gui::StringsPage* Strings() const { return Find<gui::StringsPage>("StringsSheet"); }
  [[nodiscard]] QTableView* StringsGrid() const { return Find<QTableView>("StringsGrid"); }
  [[nodiscard]] gui::StringsFilterModel* stringsFilter() const {
    return ModelOf<gui::StringsFilterModel>(StringsGrid());
  }
  [[nodiscard]] QLineEdit* StringsFilter() const { return Find<QLineEdit>("StringsFilter"); }
  [[nodiscard]] QSpinBox* StringsMinReferences() const {
    return Find<QSpinBox>("StringsMinReferences");
  }
  [[nodiscard]] gui::ListingFindBar* listingFind() const {
    return Find<gui::ListingFindBar>("ListingFind");
  }

 private:
  // findChild with its default options searches every descendant of the window, not only its
  // direct children. It returns the first part with both the type and the name, so a name used
  // twice resolves to one of them.
  template <typename T>
  T* Find(const char* name) const {
    T* part = window_.findChild<T*>(QString::fromLatin1(name));
    if (part == nullptr) ADD_FAILURE() << "the main window has no " << name;
    return part;
  }
  // A null view, from a failed Find, gives nullptr and one more failure instead of a call through
  // null. A model of another type also fails the qobject_cast.
  template <typename Model>
  static Model* ModelOf(const QAbstractItemView* view) {
    Model* model = view != nullptr ? qobject_cast<Model*>(view->model()) : nullptr;
    if (model == nullptr) ADD_FAILURE() << "a view without its model";
    return model;
  }

  const gui::TfGUI& window_;
};

}  // namespace quiva::testing
