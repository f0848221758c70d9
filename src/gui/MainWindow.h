// The main window: the shell that owns the life of the studied file from
// choosing it to closing it, keeps the analysis log, hosts every view and
// carries the menus that reach the other windows.
//
// The window reaches the analysis through IAnalyzerCore, and what grew past
// it (forms, names beside the listing, host exports) through the typed views
// beside it (analysis/AnalysisViews.h); all on this thread.
// The core is not re-entrant, so every command first checks the busy flag,
// which is set wherever a command lets window events through in its middle
// (its dialogs and message boxes, the scan's progress callback); a command
// that arrives through those events does nothing.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/TextList.h"
#include "gui/AppWindows.h"
#include "gui/NavigationHistory.h"
#include "gui/RecentFiles.h"
#include "gui/ScanEventPacer.h"
#include "typeinfo/ClassTree.h"

class QAction;
class QDialog;
class QFileDialog;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeView;
class QsciScintilla;

namespace quiva {
class TQUIVACORE;
}  // namespace quiva

namespace quiva::gui {

class AddressListModel;
class ClassHierarchy;
struct HostExportAction;
class FormResourcePages;
class ListingFindBar;
class ListingNames;
class NamesFilterModel;
class NamesModel;
class NodeTreeModel;
class ListingPane;
class ReferencesPane;
class StringsPage;

// The go-to dialog's answer to a text that is neither a name it knows nor an
// address.
[[nodiscard]] QString GoToRefusal(const QString& text);

class TfGUI final : public QMainWindow {
  Q_OBJECT

 public:
  // The two commands among GoToAddress's targets.
  static constexpr std::uint32_t kGoBack = 0xFFFFFFFF;  // -1
  static constexpr std::uint32_t kAskAddress = 0;

  TfGUI(AppWindows& windows, ClassHierarchy& classes, Prompts& prompts, CoreAccessor core);
  ~TfGUI() override;

  // --- commands ---
  void OpenDelphiPE1Click();
  void ExportIDCscript1Click();
  void ClosePE1Click();
  void Contents1Click();
  void Visitwebsite1Click();
  void Checkforupdates1Click();
  void About1Click();
  void Goto1Click();
  void ToolButton1Click();
  // Alt+Right and the "Next address" button: lists again the address last
  // gone back from; beeps when there is none.
  void GoForward();
  // "Copy with names" in the disassembly pane's menu: the selected lines (the
  // caret's line without a selection) with the names beside them.
  void CopyWithNames1Click();
  // Ctrl+F: the find bar under the listing.
  void Find1Click();
  // "References to…" in the listing's menu (X): the References pane on the
  // address the selection reads as, when it lies in a section, else on the
  // routine the listing shows.
  void ReferencesTo1Click();
  // The same in the names grid's menu (its current row) and in the objects
  // tree's (the class under the mouse: the uses of its VMT and class
  // reference).
  void NamesReferencesTo1Click();
  void ObjectReferencesTo1Click();
  // An entry of "Recent files": opened through the open flow, or, when the
  // file is gone, said so and taken off the list.
  void OpenRecentFile(const QString& path);
  void ClearRecentFiles1Click();
  void SignaturesFolder1Click();
  [[nodiscard]] const QStringList& RecentFilePaths() const { return recent_.Paths(); }
  void Openinnewwindow1Click();
  void Searchobject1Click();
  // The open flow for a path chosen elsewhere (the command line, a drop):
  // everything the open command does after its dialog.
  void OpenPath(const QString& path);
  // Runs a command of another window the way the main window runs its own:
  // nothing while busy, errors in the general error box.
  void RunGuarded(const std::function<void()>& body);

  // Lists the routine at target in the disassembly pane and records it in
  // the history; kGoBack goes back, kAskAddress asks the user first.
  void GoToAddress(std::uint32_t target);

  // Shows the side bar page of this caption (case aside); false for none.
  bool ShowSidebarPage(const QString& caption);

  void Log(const QString& text);
  // template holds one "%x": upper-case hexadecimal without leading zeros.
  void LogFmt(const char* templateText, std::uint32_t value);

  // The remembered layout: applied once at start, before the event loop, and
  // written once when the window closes, after the close flow.
  void LoadLayout();
  void SaveLayout();

  // The progress window's callback for the class scan: the bar takes the
  // value's lowest 8 bits, then pending window events are handled when the
  // pacer says they are due.
  void ProgressCallback(int value);

  [[nodiscard]] bool FileOpen() const;
  [[nodiscard]] bool Busy() const { return busy_; }
  [[nodiscard]] const std::vector<std::uint32_t>& History() const { return history_.Entries(); }
  [[nodiscard]] int HistoryIndex() const { return history_.Index(); }
  [[nodiscard]] const std::vector<std::uint32_t>& ForwardHistory() const {
    return history_.ForwardEntries();
  }

  // --- view events ---
  void lbFormsInfoClick();
  void lbMethodsDblClick();
  void Saveformsandunits1Click();
  void clTreeChange();
  void NamesGridDblClick();
  // A row of the References pane: its instruction is listed, the pane kept.
  void ReferenceChosen(std::uint32_t from);
  // A row of the Strings page: its first reference is listed and the
  // References pane lists them all; a string that code never names beeps.
  void StringChosen(std::uint32_t address, const QString& text);
  // A value read in the disassembly pane (double-click or Enter): gone to
  // when a file is open and it lies in a section.
  void SynEdit1DblClick(std::uint32_t value);

 Q_SIGNALS:
  // The window has closed: the program ends.
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // --- the window's parts, by their design names (the object names they
  // carry; models are reached through their views) ---
  QMenu* File1;
  QAction* OpenDelphiPE1;
  QMenu* RecentFiles1;  // "Recent files", one item per entry, then "Clear list"
  QAction* ClearRecentFiles1;
  QAction* SignaturesFolder1 = nullptr;
  QAction* ExportIDCscript1;
  std::vector<QAction*> hostExports;  // beside it: kHostExportActions, in order
  QAction* Saveformsandunits1;
  QAction* ClosePE1;
  QAction* Quit1;
  QMenu* Help1;
  QAction* Contents1;
  QAction* Visitwebsite1;
  QAction* Checkforupdates1;
  QAction* About1;
  QMenu* DasmPopup;
  QAction* Goto1;
  QAction* Find1;
  QAction* CopyWithNames1;
  QAction* ReferencesTo1;
  QMenu* PopupMenu1;  // the objects tree's menu
  QAction* Openinnewwindow1;
  QAction* Searchobject1;
  QAction* ObjectReferencesTo1;
  QMenu* NamesPopup;  // the names grid's menu
  QAction* NamesReferencesTo1;
  QToolBar* ToolBar1;
  QToolButton* ToolButton3;  // "Open executable"
  QToolButton* ToolButton1;  // "Previous address"
  QToolButton* ToolButton2;  // "Next address"
  QSplitter* Splitter1;
  QsciScintilla* SynEdit1;
  // The names beside SynEdit1's lines and DasmPopup's "Show names".
  ListingNames* listingNames = nullptr;
  // Ctrl+F's bar under SynEdit1.
  ListingFindBar* listingFind = nullptr;
  QTabWidget* sidebar;
  QPlainTextEdit* logmemo;
  QTreeView* tree1;
  QsciScintilla* SynEdit3;
  QListView* lbFormsInfo;
  QTabWidget* FormPages;
  QsciScintilla* SynEdit2;
  QTreeView* lbMethods;  // a method and its address a row
  QTreeView* clTree;
  QsciScintilla* SynEdit4;
  QTableView* NamesGrid;
  QLineEdit* NamesFilter;  // above the grid
  // Who refers to the listing's routine, or to what was asked of.
  ReferencesPane* References = nullptr;
  // The sidebar's "Strings" page, filled when first shown.
  StringsPage* Strings = nullptr;
  QFileDialog* peopendlg;
  QFileDialog* idcsavedlg;
  QFileDialog* formssavedlg;
  // The Forms sheet's "Form" and "Events" pages.
  FormResourcePages* FormResources;

  NodeTreeModel* classesModel;
  AddressListModel* formsModel;
  AddressListModel* methodsModel;
  NamesModel* namesModel;
  NamesFilterModel* namesFilter;  // between namesModel and NamesGrid

  // The parts and the designed size (MainWindowUi.cpp).
  void BuildParts();
  void BuildMenus();
  void BuildToolBar();
  void BuildViews();
  QWidget* BuildListingSide();
  QWidget* BuildNamesPage();
  // The entries of RecentFiles1 from recent_.
  void FillRecentMenu();
  // Puts path first in the stored list (and so in the menu).
  void RememberRecentFile(const QString& path);
  void ForgetRecentFile(const QString& path);
  void ConnectViews();
  void HostExportClick(const HostExportAction& host);
  // A save done: said in the status bar for a while, and in the log.
  void ConfirmSaved(const QString& caption, const QString& path);
  static constexpr int kSavedMessageMs = 10000;

  // Runs a command: nothing while busy; an error ends it and shows the
  // general error box, and the window stays usable.
  template <typename Body>
  void RunCommand(Body&& body);

  // The open flow. The new file is decided on before the open one gives way
  // to it; a refused or declined file leaves the window as it was, and a
  // file whose analysis fails after that gives way to the previous file,
  // opened again. Either failure is said once and added to the log.
  void OpenFlow(const QString& path);
  // The views, history and log the window showed of its open file.
  struct ShownFile {
    QString path;
    std::string compiler;
    QString log;
    NavigationHistory history;
  };
  class OpenHooks;
  // The end of a successful open: the signatures folder's names, the names
  // grid and the exports.
  void FinishOpen(const QString& path, const std::string& compiler);
  void ApplyFolderSignatures(TQUIVACORE& core);
  // Closes the open file for a new one, returning what the window showed of it.
  std::optional<ShownFile> TakeDownFile();
  // Opens the file of shown again and shows it as it was; the failure's
  // text when that fails too.
  std::optional<QString> OpenAgain(const ShownFile& shown);
  // The close flow: nothing when no file is open.
  void CloseFlow();
  // The close flow's steps, also for a file the core holds only partly open.
  void DropFile();
  void ShowScannedClasses();
  void BuildObjectsTree();
  // The declaration of a class in the objects page's pane.
  void ShowClassDeclaration(std::uint32_t classRef);
  // The declaration of the current class (none for the root), once the
  // class tree is built.
  void ShowSelectedClass(const TreeNode* node);
  void FillForms(const TextList* forms);
  std::optional<std::uint32_t> AskAddress();
  // Lists address; with "Whole routine", by the routine code discovery finds
  // there, running discovery first unless mayDiscover is false (the address
  // is then listed up to its first return).
  void ShowAddress(std::uint32_t address, bool mayDiscover = true);
  // The entry point's listing at opening: up to the first return, so that
  // opening waits for no discovery, and relisted as its whole routine once
  // the window has shown the file (unless the user went elsewhere first).
  void ListEntryPoint(std::uint32_t va);
  void RelistEntryPointLater(std::uint32_t va, const std::string& file, int delayMs);
  // The References pane on va, named as the symbol index names it.
  void ShowReferencesOf(std::uint32_t va, const QString& name, bool open);
  void ClearListing();

  // Where the command lets window events through; busy meanwhile.
  QString RunFileDialog(QFileDialog& dialog);
  int RunModal(QDialog& dialog);
  bool AskYesNo(const QString& caption, const QString& text);
  void Notice(const QString& text);
  void ShowError(const QString& text);
  void HandlePendingEvents();

  AppWindows& windows_;
  ClassHierarchy& classes_;
  Prompts& prompts_;
  CoreAccessor coreAccessor_;
  // Both set by the open flow: the analysis's views and its IAnalyzerCore.
  AnalysisViews* analysis_ = nullptr;
  IAnalyzerCore* core_ = nullptr;
  ListingPane* listingPane_ = nullptr;
  NavigationHistory history_;
  RecentFiles recent_;
  // The address the listing pane shows, for relisting it when the "Whole
  // routine" choice changes, and the start of the whole routine it shows.
  std::optional<std::uint32_t> shownAddress_;
  std::optional<std::uint32_t> shownRoutine_;
  // Set while a row of the References pane is listed: the pane keeps its
  // subject instead of following the listing.
  bool keepReferences_ = false;
  // The class the objects tree's menu was opened on (0: none).
  std::uint32_t popupClass_ = 0;
  QString popupClassName_;
  // The open file as the open flow was given it, and its version text.
  QString openedPath_;
  std::string openedCompiler_;
  ScanEventPacer progressEvents_;
  bool busy_ = false;
};

}  // namespace quiva::gui
