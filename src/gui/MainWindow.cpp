// The main window: the open and close flows, navigation and the view events
// (its parts are built in MainWindowUi.cpp).
#include "gui/MainWindow.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <exception>

#include "analysis/OpenFlow.h"
#include "analysis/ProgramCode.h"
#include "core/Errors.h"
#include "forms/FormProject.h"
#include "gui/AboutBox.h"
#include "gui/AddressListModel.h"
#include "gui/ClassHierarchy.h"
#include "gui/EditorPane.h"
#include "gui/FormResourcePages.h"
#include "gui/HexAddress.h"
#include "gui/HostExportActions.h"
#include "gui/ImageText.h"
#include "gui/LayoutSettings.h"
#include "gui/ListingFindBar.h"
#include "gui/ListingNames.h"
#include "gui/ListingPane.h"
#include "gui/ListingText.h"
#include "gui/NamesModel.h"
#include "gui/NodeTreeModel.h"
#include "gui/ObjSearchWindow.h"
#include "gui/ObjTreeWindow.h"
#include "gui/Placement.h"
#include "gui/ProgressWindow.h"
#include "gui/Prompts.h"
#include "gui/ReferencesPane.h"
#include "gui/SignatureFolder.h"
#include "gui/StringsPage.h"
#include "gui/Updater.h"
#include "gui/VersionDialog.h"
#include "gui/ViewHint.h"
#include "gui/WindowHooks.h"
#include "signatures/LibraryNames.h"
#include "symbols/SymbolIndex.h"
#include "typeinfo/ClassTree.h"

namespace quiva::gui {

namespace {

// Sets a flag for its lifetime and restores the previous value after.
class BusyScope {
 public:
  // The flag's old value is kept before it is set, so nested scopes restore the outer state: with
  // two nested scopes, busy_ stays true until the outer one ends.
  explicit BusyScope(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = previous_; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

QString Title() { return QString::fromLatin1(kAppTitle); }

// The local file a drop carries, or empty.
QString DroppedFile(const QMimeData* mime) {
  // Only the first URL counts, and only when it is a local file; a web link gives "".
  if (mime == nullptr || !mime->hasUrls() || mime->urls().isEmpty()) return {};
  const QUrl url = mime->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

TfGUI::TfGUI(AppWindows& windows, ClassHierarchy& classes, Prompts& prompts, CoreAccessor core)
    : windows_(windows), classes_(classes), prompts_(prompts), coreAccessor_(std::move(core)) {
  // ConnectViews connects to the window's parts, so it comes after BuildParts. The title is set
  // twice; the application title is the one that stays.
  setObjectName(QStringLiteral("fGUI"));
  setWindowTitle(QStringLiteral("gui"));
  BuildParts();
  ConnectViews();
  setAcceptDrops(true);
  setWindowTitle(Title());
}

TfGUI::~TfGUI() = default;

void TfGUI::ConnectViews() {
  connect(listingPane_, &ListingPane::MenuAsked, DasmPopup,
          [this](QPoint at) { DasmPopup->popup(at); });
  // Toggling "Whole routine" lists the shown address again, so the listing switches at once. With
  // no file open or nothing shown, it does nothing.
  connect(listingNames->WholeRoutineAction(), &QAction::toggled, this, [this](bool) {
    RunCommand([this] {
      if (FileOpen() && shownAddress_) ShowAddress(*shownAddress_);
    });
  });
  // Each view signal goes through RunCommand, so it is dropped while busy_ is set, and its errors
  // end in an error box instead of leaving the slot.
  connect(listingPane_, &ListingPane::AddressChosen, this,
          [this](std::uint32_t value) { RunCommand([this, value] { SynEdit1DblClick(value); }); });
  connect(listingPane_, &ListingPane::GoToAsked, this,
          [this] { RunCommand([this] { GoToAddress(kAskAddress); }); });
  connect(listingPane_, &ListingPane::BackAsked, this,
          [this] { RunCommand([this] { GoToAddress(kGoBack); }); });

  // The views follow the user's selection, not their current item, which a
  // view moves by itself when it gets the focus (to its first item) or is
  // shown; the panes are filled only when the user picks something.
  BindClassTreeView(*tree1, classes_,
                    [this](const std::function<void()>& body) { RunCommand(body); });
  connect(&classes_, &ClassHierarchy::CurrentChanged, this, &TfGUI::ShowSelectedClass);
  tree1->installEventFilter(this);
  ShowHintOverItems(*tree1);
  ShowHintOverItems(*lbFormsInfo);
  tree1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The class under the pointer is read when the menu opens and kept for ObjectReferencesTo1Click.
  // A node that is no class, or no open file, gives 0 and disables the item.
  connect(tree1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const TreeNode* node = classes_.Model().NodeAt(tree1->indexAt(at));
    popupClass_ = node != nullptr && FileOpen() ? ClassOfNode(*node) : 0;
    popupClassName_ = popupClass_ != 0 ? FromImageLine(node->text) : QString();
    ObjectReferencesTo1->setEnabled(popupClass_ != 0);
    PopupMenu1->popup(tree1->viewport()->mapToGlobal(at));
  });

  connect(lbFormsInfo->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { RunCommand([this] { lbFormsInfoClick(); }); });
  connect(lbMethods, &QAbstractItemView::activated, this,
          [this] { RunCommand([this] { lbMethodsDblClick(); }); });
  connect(FormResources, &FormResourcePages::HandlerActivated, this,
          [this](std::uint32_t address) { RunCommand([this, address] { GoToAddress(address); }); });
  connect(clTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { RunCommand([this] { clTreeChange(); }); });
  connect(NamesGrid, &QAbstractItemView::activated, this,
          [this] { RunCommand([this] { NamesGridDblClick(); }); });
  NamesGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right-click on a row also makes it current, because NamesReferencesTo1Click reads the
  // current index. On empty space the item is disabled.
  connect(NamesGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex row = NamesGrid->indexAt(at);
    if (row.isValid()) NamesGrid->setCurrentIndex(row);
    NamesReferencesTo1->setEnabled(FileOpen() && row.isValid());
    NamesPopup->popup(NamesGrid->viewport()->mapToGlobal(at));
  });

  connect(References, &ReferencesPane::ReferenceChosen, this,
          [this](std::uint32_t from) { RunCommand([this, from] { ReferenceChosen(from); }); });
  connect(Strings, &StringsPage::StringActivated, this,
          [this](std::uint32_t address, const QString& text) {
            // text is captured by reference; RunCommand runs the body before it returns, while the
            // signal's argument is still alive.
            RunCommand([this, address, &text] { StringChosen(address, text); });
          });
  // The strings come from code discovery: read when their page is first
  // shown, not when the file opens.
  connect(sidebar, &QTabWidget::currentChanged, this, [this](int page) {
    if (sidebar->widget(page) != Strings) return;
    RunCommand([this] {
      if (FileOpen()) Strings->Load(*analysis_);
    });
  });
}

template <typename Body>
void TfGUI::RunCommand(Body&& body) {
  // A command arriving while busy_ is set is dropped without a word. This keeps commands out of
  // the core while a dialog or an event pump runs inside another command.
  if (busy_) return;
  try {
    body();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unknown error"));
  }
}

// A non-template way into RunCommand for callers that hold a std::function.
void TfGUI::RunGuarded(const std::function<void()>& body) { RunCommand(body); }

// --- where events get through ---

QString TfGUI::RunFileDialog(QFileDialog& dialog) {
  // Each prompt marks the window busy for its lifetime, since the dialog runs its own event loop
  // and would otherwise let new commands through.
  BusyScope busy(busy_);
  return prompts_.RunFileDialog(dialog);
}

int TfGUI::RunModal(QDialog& dialog) {
  BusyScope busy(busy_);
  return prompts_.RunModal(dialog);
}

bool TfGUI::AskYesNo(const QString& caption, const QString& text) {
  BusyScope busy(busy_);
  return prompts_.AskYesNo(this, caption, text);
}

void TfGUI::Notice(const QString& text) {
  BusyScope busy(busy_);
  prompts_.Notice(this, text);
}

void TfGUI::ShowError(const QString& text) {
  BusyScope busy(busy_);
  prompts_.ShowError(this, text);
}

void TfGUI::HandlePendingEvents() {
  // Events handled here reach RunCommand while busy_ is set, so commands among them are dropped.
  BusyScope busy(busy_);
  QCoreApplication::processEvents();
}

// --- commands ---

bool TfGUI::FileOpen() const { return core_ != nullptr && !core_->GetFileName().empty(); }

void TfGUI::OpenDelphiPE1Click() {
  RunCommand([this] {
    // A cancelled dialog gives an empty path and nothing changes.
    const QString path = RunFileDialog(*peopendlg);
    if (path.isEmpty()) return;
    OpenFlow(path);
  });
}

void TfGUI::OpenPath(const QString& path) {
  RunCommand([this, &path] { OpenFlow(path); });
}

namespace {

// The failure of an open as the box and the log say it: the message as it
// stands when it names the file already, else behind the file's name.
QString OpenFailureText(const QString& path, const QString& message) {
  // Example, for the path a.exe: "\"a.exe\" is no PE file" stays as it is, while "bad header"
  // becomes "\"a.exe\": bad header".
  if (message.contains(QLatin1Char('"') + path + QLatin1Char('"'))) return message;
  return QLatin1Char('"') + path + QStringLiteral("\": ") + message;
}

}  // namespace

void TfGUI::OpenFlow(const QString& path) {
  // The analysis and core are fetched again before each open.
  analysis_ = &coreAccessor_();
  core_ = &analysis_->Core();
  OpenHooks hooks(*this, path, OpenHooks::Mode::Asked);
  try {
    const OpenResult result = RunOpenFlow(*core_, ToLocalPath(path), hooks);
    // Declined, or no version chosen: nothing has changed.
    if (result.outcome != OpenOutcome::Opened) return;
    // The path joins the recent files only after FinishOpen returns, so a throwing FinishOpen
    // leaves the list as it was.
    FinishOpen(path, result.compiler);
    RememberRecentFile(path);
  } catch (const std::exception& e) {
    // Refused before it was accepted, the file has changed nothing; failing
    // after, it gives way to the file the window had open, opened again.
    const QString failure = OpenFailureText(path, QString::fromUtf8(e.what()));
    std::optional<QString> lost;
    // A failure after acceptance drops the half-open file and opens again the previous one, if
    // there was one. History goes back to its earlier state when there was no previous file or
    // reopening it failed. When reopening works, OpenAgain has already restored the history saved
    // with that file.
    if (hooks.Accepted()) {
      DropFile();
      if (hooks.Previous()) lost = OpenAgain(*hooks.Previous());
      if (!hooks.Previous() || lost) history_ = hooks.HistoryBefore();
    }
    Log(failure);
    if (lost) Log(*lost);
    // Both failures go in one box, the reopening's message on a line of its own.
    ShowError(lost ? failure + QLatin1Char('\n') + *lost : failure);
    return;
  }
  // Errors the open reported without failing are shown one by one after it completes.
  for (const QString& error : hooks.Reported()) ShowError(error);
}

void TfGUI::FinishOpen(const QString& path, const std::string& compiler) {
  std::map<std::uint32_t, std::pair<std::string, std::string>> origins;
  // Library names from the chosen folder's signatures become the name table's origins, keyed by
  // address; emplace keeps the first name met for an address.
  if (TQUIVACORE* core = core_->GetCoreObject()) {
    ApplyFolderSignatures(*core);
    core->ForEachLibraryName([&](std::uint32_t va, const LibraryName& name) {
      origins.emplace(va, std::make_pair(name.name, name.origin));
    });
  }
  namesModel->SetNames(core_->GetNameTable(), std::move(origins));
  ExportIDCscript1->setEnabled(true);
  for (QAction* item : hostExports) item->setEnabled(true);
  openedPath_ = path;
  openedCompiler_ = compiler;
  // A Strings page left showing is read for the new file once the open is over.
  if (sidebar->currentWidget() == Strings) {
    // Queued, so the strings are read after the current command and its busy scope have ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
          RunCommand([this] {
            if (FileOpen()) Strings->Load(*analysis_);
          });
        },
        Qt::QueuedConnection);
  }
}

std::optional<TfGUI::ShownFile> TfGUI::TakeDownFile() {
  std::optional<ShownFile> shown;
  // Saved only for an open file: its path, compiler, log text and history, so that OpenAgain can
  // put the window back as it was.
  if (FileOpen()) shown = ShownFile{openedPath_, openedCompiler_, logmemo->toPlainText(), history_};
  CloseFlow();
  return shown;
}

std::optional<QString> TfGUI::OpenAgain(const ShownFile& shown) {
  OpenHooks hooks(*this, shown.path, OpenHooks::Mode::Again);
  try {
    (void)RunOpenFlow(*core_, ToLocalPath(shown.path), hooks, shown.compiler);
    FinishOpen(shown.path, shown.compiler);
  } catch (const std::exception& e) {
    DropFile();
    return QStringLiteral("\"%1\" could not be opened again: %2")
        .arg(shown.path, QString::fromUtf8(e.what()));
  }
  // The log and history are restored only after a successful reopen. A failure leaves the window
  // empty and returns the message instead.
  logmemo->setPlainText(shown.log);
  history_ = shown.history;
  const std::vector<std::uint32_t>& entries = history_.Entries();
  if (!entries.empty()) {
    // The listing shows what it could read; its error was shown before.
    try {
      // The listing returns to the history's current entry.
      ShowAddress(entries[static_cast<std::size_t>(history_.Index())]);
    } catch (const QuivaError&) {  // NOLINT(bugprone-empty-catch)
    }
  }
  return std::nullopt;
}

// After the class scan: the messages queued during it, then the objects tree
// and the forms list.
void TfGUI::ShowScannedClasses() {
  // Queued messages are handled first, with busy_ set, so no command slips in between.
  HandlePendingEvents();
  BuildObjectsTree();
  const TextList* classes = core_->GetClassList();
  const std::size_t classCount = classes != nullptr ? classes->Count() : 0;
  tree1->setToolTip(classCount > 0 ? FromImageText(ObjectCountHint(classCount)) : QString());
  FillForms(core_->GetFormList());
  FormResources->Load(*analysis_);
  Saveformsandunits1->setEnabled(true);
}

void TfGUI::ProgressCallback(int value) {
  // The bar repaints at once when its percentage changes, so it paints only
  // when events are handled too.
  const bool handle = progressEvents_.Due(ScanEventPacer::Clock::now());
  windows_.fProgress->SetPosition(value & 0xFF, handle);
  // Events are pumped only when the pacer says they are due, which bounds how often a long scan
  // gives way to the window.
  if (handle) HandlePendingEvents();
}

void TfGUI::BuildObjectsTree() {
  const TextList* classes = core_->GetClassList();
  // The tree is not built while the separate object tree window is visible, nor for a file without
  // classes.
  if (!FileOpen() || windows_.fObjTree->isVisible() || classes == nullptr || classes->Empty()) {
    return;
  }
  classes_.Build(*core_);
}

// The class the user chose in a class tree, or the object search.
void TfGUI::ShowSelectedClass(const TreeNode* node) {
  // Ignored until classes_ is built.
  if (node != nullptr && classes_.Built()) ShowClassDeclaration(ClassOfNode(*node));
}

void TfGUI::ShowClassDeclaration(std::uint32_t classRef) {
  // The pane is emptied first, so a failed or empty lookup leaves it blank rather than showing the
  // previous class.
  ClearPane(*SynEdit3);
  if (core_ == nullptr || classRef == 0) return;
  const TextList* lines = nullptr;
  const TextList* methods = nullptr;
  // Outputs the core leaves null are skipped; the methods are not used here.
  core_->GetClassDeclaration(classRef, lines, methods);
  if (lines != nullptr) SetPaneLines(*SynEdit3, lines);
}

void TfGUI::FillForms(const TextList* forms) {
  const std::size_t count = forms != nullptr ? forms->Count() : 0;
  lbFormsInfo->setToolTip(FromImageText(FormCountHint(count)));
  // The tooltip is updated even for 0 forms; entries are set only when there are some.
  if (count > 0) formsModel->SetEntries(forms);
}

void TfGUI::ClosePE1Click() {
  RunCommand([this] { CloseFlow(); });
}

void TfGUI::CloseFlow() {
  // Does nothing without an open file; DropFile uses core_, which is null before the first open.
  if (FileOpen()) DropFile();
}

void TfGUI::DropFile() {
  // Everything filled for the file is emptied, every command that needs a file is disabled, and
  // the separate object windows are hidden.
  classes_.Clear();
  core_->CloseFile();
  setWindowTitle(Title());
  ClearListing();
  logmemo->clear();
  ClearPane(*SynEdit3);
  formsModel->Clear();
  ClearPane(*SynEdit2);
  methodsModel->Clear();
  classesModel->Clear();
  ClearPane(*SynEdit4);
  ClosePE1->setEnabled(false);
  ExportIDCscript1->setEnabled(false);
  for (QAction* item : hostExports) item->setEnabled(false);
  FormResources->Clear();
  Saveformsandunits1->setEnabled(false);
  namesModel->Clear();
  NamesFilter->clear();
  References->Clear();
  Strings->Clear();
  windows_.fObjTree->hide();
  windows_.fObjSrch->hide();
}

void TfGUI::HostExportClick(const HostExportAction& host) {
  // host is captured by reference and used only during this call.
  RunCommand([this, &host] {
    if (!FileOpen()) return;
    const QString path = RunHostExport(
        this, *analysis_, host, [this](QFileDialog& dialog) { return RunFileDialog(dialog); });
    if (!path.isEmpty()) ConfirmSaved(QString::fromLatin1(host.caption), path);
  });
}

void TfGUI::ExportIDCscript1Click() {
  RunCommand([this] {
    if (!FileOpen()) return;
    // The save dialog suggests the opened file's name with ".idc" added, for example
    // "prog.exe.idc".
    idcsavedlg->selectFile(QFileInfo(FromLocalPath(core_->GetFileName())).fileName() +
                           QStringLiteral(".idc"));
    const QString path = RunFileDialog(*idcsavedlg);
    if (path.isEmpty()) return;
    core_->ExportIdcScript(ToLocalPath(path));
    ConfirmSaved(ExportIDCscript1->text(), path);
  });
}

void TfGUI::ConfirmSaved(const QString& caption, const QString& path) {
  const QString text = SavedText(caption, path);
  Log(text);
  // The message leaves the status bar after kSavedMessageMs; the log keeps it.
  statusBar()->showMessage(text, kSavedMessageMs);
}

void TfGUI::Contents1Click() {
  RunCommand([this] { Notice(QStringLiteral("This feature planned but\nnot yet implemented")); });
}

void TfGUI::Visitwebsite1Click() {
  RunCommand([this] { OpenWebsite(prompts_, this); });
}

void TfGUI::Checkforupdates1Click() {
  RunCommand([this] { RunUpdateCheck(*windows_.fUpdater, prompts_, this, statusBar()); });
}

void TfGUI::About1Click() {
  RunCommand([this] { windows_.fAbout->ShowBox(); });
}

void TfGUI::Goto1Click() {
  RunCommand([this] {
    if (FileOpen()) GoToAddress(kAskAddress);
  });
}

void TfGUI::ToolButton1Click() {
  RunCommand([this] { GoToAddress(kGoBack); });
}

void TfGUI::GoForward() {
  RunCommand([this] {
    if (!FileOpen()) return;
    // At the end of the history there is a beep instead of a listing.
    if (const std::optional<std::uint32_t> next = history_.Forward()) {
      ShowAddress(*next);
    } else {
      prompts_.Beep();
    }
  });
}

void TfGUI::CopyWithNames1Click() {
  RunCommand([this] {
    int lineFrom = 0;
    int indexFrom = 0;
    int lineTo = 0;
    int indexTo = 0;
    SynEdit1->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // Without a selection, the caret stands in as an empty selection, which SelectedLines takes as
    // the caret's line.
    if (lineFrom < 0) {
      SynEdit1->getCursorPosition(&lineFrom, &indexFrom);
      lineTo = lineFrom;
      indexTo = indexFrom;
    }
    const LineRange range = SelectedLines(lineFrom, indexFrom, lineTo, indexTo);
    QStringList lines;
    for (int i = range.first; i <= range.last; ++i) {
      // Each line is the editor's text without its break, followed by that line's annotation.
      lines << ShownLineText(WithoutLineBreak(SynEdit1->text(i)), listingNames->NamesAt(i));
    }
    // The list already holds only the range, so it is joined whole.
    const QString text = JoinShownLines(lines, {0, static_cast<int>(lines.size()) - 1});
    // A copy of blank lines leaves the clipboard as it was.
    if (!text.trimmed().isEmpty()) QGuiApplication::clipboard()->setText(text);
  });
}

void TfGUI::Find1Click() {
  RunCommand([this] { listingFind->Open(); });
}

void TfGUI::ReferencesTo1Click() {
  RunCommand([this] {
    if (!FileOpen()) return;
    const std::optional<std::uint32_t> selected = listingPane_->SelectedValue();
    std::optional<std::uint32_t> target;
    // A selected value inside a section is the subject. Otherwise it is the routine shown, or the
    // address shown when no routine was found.
    if (selected && core_->IsInSection(*selected)) {
      target = selected;
    } else {
      target = shownRoutine_ ? shownRoutine_ : shownAddress_;
    }
    if (!target) return;
    ShowReferencesOf(*target, QString(), true);
  });
}

void TfGUI::NamesReferencesTo1Click() {
  RunCommand([this] {
    const QModelIndex current = NamesGrid->currentIndex();
    if (!FileOpen() || !current.isValid()) return;
    const auto address = current.data(AddressRole).value<quint32>();
    // A row without an address (0) has no references to show.
    if (address == 0) return;
    ShowReferencesOf(address, current.siblingAtColumn(NamesModel::kNameColumn).data().toString(),
                     true);
  });
}

void TfGUI::ObjectReferencesTo1Click() {
  RunCommand([this] {
    if (!FileOpen() || popupClass_ == 0) return;
    ShowReferencesOf(popupClass_, popupClassName_, true);
  });
}

void TfGUI::ShowReferencesOf(std::uint32_t va, const QString& name, bool open) {
  QString shown = name;
  if (shown.isEmpty()) {
    // Without a given name, the symbol index's name at the address is used, if there is one.
    if (const auto symbol = analysis_->Symbols().At(va)) shown = FromImageLine(symbol->name);
  }
  References->SetSubject(*analysis_, va, shown);
  // With open false, as ShowAddress calls it, the pane's subject changes without the pane opening.
  if (open) References->Open();
}

// --- recent files ---

void TfGUI::FillRecentMenu() {
  // Every action is taken out, ClearRecentFiles1 included; that one is added back at the end,
  // after a separator.
  for (QAction* item : RecentFiles1->actions()) {
    RecentFiles1->removeAction(item);
    // An entry may be the one whose click is running now.
    if (item != ClearRecentFiles1) item->deleteLater();
  }
  const QStringList& paths = recent_.Paths();
  for (int i = 0; i < paths.size(); ++i) {
    auto* item = new QAction(RecentFileCaption(i, paths[i]), RecentFiles1);
    item->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
    item->setData(paths[i]);
    // The path is captured by value, so removing this item later does not touch a click already
    // running.
    connect(item, &QAction::triggered, this, [this, path = paths[i]] { OpenRecentFile(path); });
    RecentFiles1->addAction(item);
  }
  RecentFiles1->addSeparator();
  RecentFiles1->addAction(ClearRecentFiles1);
  // The submenu is disabled when the list is empty.
  RecentFiles1->menuAction()->setEnabled(!paths.isEmpty());
}

// The list is read again before each change, so that what another instance
// The signatures of the folder chosen in the File menu, applied to the file
// just opened; a file of the folder that cannot be used is said in the log.
void TfGUI::ApplyFolderSignatures(TQUIVACORE& core) {
  const std::unique_ptr<QSettings> store = OpenActiveLayoutStore();
  QStringList errors;
  const std::vector<SignatureFile> files =
      gui::LoadSignatureFolder(gui::ReadSignatureFolder(*store), errors);
  // Errors met while loading the folder are logged; with no usable file, nothing is applied.
  for (const QString& error : errors) Log(error);
  if (files.empty()) return;
  const LibraryNaming naming = ApplySignatures(core, files);
  Log(QString::fromStdString(LibraryNamingText(naming)));
}

void TfGUI::SignaturesFolder1Click() {
  const std::unique_ptr<QSettings> store = OpenActiveLayoutStore();
  // The dialog opens at the folder chosen last.
  QFileDialog dialog(this, QStringLiteral("Signatures folder"), gui::ReadSignatureFolder(*store));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  const QString folder = RunFileDialog(dialog);
  if (folder.isEmpty()) return;
  // Only the store changes; a file already open keeps its names.
  gui::WriteSignatureFolder(*store, folder);
  Log(QStringLiteral("Signatures folder: %1 (for the files opened from now on)").arg(folder));
}

// remembered meanwhile is kept. A store that refuses it loses only the list.
void TfGUI::RememberRecentFile(const QString& path) {
  const std::unique_ptr<QSettings> store = OpenActiveLayoutStore();
  // The list is read again before Add so that entries written meanwhile survive; sync writes it at
  // once.
  recent_ = RecentFiles(ReadRecentFiles(*store));
  recent_.Add(path);
  WriteRecentFiles(*store, recent_.Paths());
  store->sync();
  FillRecentMenu();
}

void TfGUI::ForgetRecentFile(const QString& path) {
  const std::unique_ptr<QSettings> store = OpenActiveLayoutStore();
  recent_ = RecentFiles(ReadRecentFiles(*store));
  recent_.Remove(path);
  WriteRecentFiles(*store, recent_.Paths());
  store->sync();
  FillRecentMenu();
}

void TfGUI::OpenRecentFile(const QString& path) {
  RunCommand([this, &path] {
    // A missing file is taken off the list before the notice, and nothing is opened.
    if (!QFileInfo::exists(path)) {
      ForgetRecentFile(path);
      Notice(QStringLiteral("\"%1\" no longer exists; it is taken off the recent files.")
                 .arg(QDir::toNativeSeparators(path)));
      return;
    }
    OpenFlow(path);
  });
}

void TfGUI::ClearRecentFiles1Click() {
  RunCommand([this] {
    const std::unique_ptr<QSettings> store = OpenActiveLayoutStore();
    // Clears without reading the store first; the empty list replaces whatever is stored.
    recent_.Clear();
    WriteRecentFiles(*store, recent_.Paths());
    store->sync();
    FillRecentMenu();
  });
}

void TfGUI::Openinnewwindow1Click() {
  RunCommand([this] {
    // Nothing is shown while the class tree is empty.
    if (classes_.Model().Tree().Empty()) return;
    windows_.fObjTree->ShowWindow();
  });
}

void TfGUI::Searchobject1Click() {
  RunCommand([this] { windows_.fObjSrch->OpenSearch(); });
}

void TfGUI::LoadLayout() {
  RestoreLayout(LayoutParts{this, sidebar, tree1, lbFormsInfo, clTree});
  const std::unique_ptr<QSettings> store = OpenActiveLayoutStore();
  // With no stored values, both "Show names" and "Whole routine" come out on.
  listingNames->SetShown(ReadShowNames(*store));
  recent_ = RecentFiles(ReadRecentFiles(*store));
  FillRecentMenu();
  listingNames->SetWholeRoutine(ReadWholeRoutine(*store));
}

// A store that refuses the values is reported; the window closes all the same.
void TfGUI::SaveLayout() {
  // When the layout cannot be stored, the names choices are not written either.
  if (const auto error = StoreLayout(LayoutParts{this, sidebar, tree1, lbFormsInfo, clTree})) {
    ShowError(*error);
    return;
  }
  const std::unique_ptr<QSettings> store = OpenActiveLayoutStore();
  WriteShowNames(*store, listingNames->Shown());
  WriteWholeRoutine(*store, listingNames->WholeRoutine());
  store->sync();
}

bool TfGUI::ShowSidebarPage(const QString& caption) {
  for (int i = 0; i < sidebar->count(); ++i) {
    // Captions are compared without case and the first match wins; false when no tab matches.
    if (sidebar->tabText(i).compare(caption, Qt::CaseInsensitive) == 0) {
      sidebar->setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

void TfGUI::Log(const QString& text) { logmemo->appendPlainText(text); }

void TfGUI::LogFmt(const char* templateText, std::uint32_t value) {
  Log(QString::fromLatin1(FormatHexTemplate(templateText, value)));
}

// --- navigation ---

void TfGUI::GoToAddress(std::uint32_t target) {
  if (!FileOpen()) return;
  // kGoBack steps back without pushing and beeps at the start of the history. kAskAddress asks
  // first. Any other value is pushed, then shown.
  if (target == kGoBack) {
    if (const std::optional<std::uint32_t> previous = history_.Back()) {
      ShowAddress(*previous);
    } else {
      prompts_.Beep();
    }
    return;
  }
  if (target == kAskAddress) {
    const std::optional<std::uint32_t> asked = AskAddress();
    if (!asked) return;
    target = *asked;
  }
  // Pushed before listing, so an address whose listing throws is still in the history.
  history_.Push(target);
  ShowAddress(target);
}

QString GoToRefusal(const QString& text) {
  return QStringLiteral(
             "No name \"%1\" is known, and it is no address: an address is 1 to 8 "
             "hexadecimal digits, e.g. 401000")
      .arg(text);
}

std::optional<std::uint32_t> TfGUI::AskAddress() {
  QString text;
  // Asks until a name or a usable address is given, or the dialog is cancelled. The typed text is
  // offered again after each refusal.
  for (;;) {
    std::optional<QString> typed;
    {
      BusyScope busy(busy_);
      typed = prompts_.InputQuery(this, QStringLiteral("Go To Address"),
                                  QStringLiteral("Enter Address (e.g. 401000)"), text);
    }
    if (!typed) return std::nullopt;
    text = *typed;
    // The library's reading, which quiva-cli's list shares: the name table,
    // the hexadecimal address, then the symbol index's imports, exports and
    // classes. A name is taken as it stands, without any test of its address.
    const GoToTarget target =
        listingNames->ReadGoTo(*analysis_, ToImageText(text), ReadHexAddress(text.toStdString()));
    // A name is returned even outside every section; a typed address must lie in a section.
    if (target.kind == GoToTarget::Kind::Name) return target.address;
    if (target.kind == GoToTarget::Kind::Ambiguous) {
      QStringList names;
      for (const std::string& c : target.candidates) names << FromImageLine(c);
      Notice(QStringLiteral("\"%1\" names more than one address: %2").arg(text, names.join(", ")));
      continue;
    }
    if (target.kind != GoToTarget::Kind::Address) {
      Notice(GoToRefusal(text));
      continue;
    }
    if (core_->IsInSection(target.address)) return target.address;
    Notice(QStringLiteral("Address doesn't belong to any section"));
  }
}

void TfGUI::ListEntryPoint(std::uint32_t va) {
  if (!FileOpen()) return;
  history_.Push(va);
  // Listed without discovery. When "Whole routine" is on and code has not been discovered yet, a
  // second listing is queued.
  ShowAddress(va, false);
  if (!listingNames->WholeRoutine() || analysis_->CodeDiscovered()) return;
  RelistEntryPointLater(va, core_->GetFileName(), 0);
}

void TfGUI::RelistEntryPointLater(std::uint32_t va, const std::string& file, int delayMs) {
  // The opening command (and any dialog it leads to) ends first: while the
  // window is busy, asked again a little later.
  constexpr int kBusyRetryMs = 50;
  // When the timer fires, the listing is redone only if the same file is still open, the address
  // is still shown without a routine, and the choice is still on. Anything the user did meanwhile
  // cancels it.
  QTimer::singleShot(delayMs, this, [this, va, file] {
    if (busy_) {
      RelistEntryPointLater(va, file, kBusyRetryMs);
      return;
    }
    RunCommand([this, va, &file] {
      if (FileOpen() && core_->GetFileName() == file && shownAddress_ == va && !shownRoutine_ &&
          listingNames->WholeRoutine()) {
        ShowAddress(va);
      }
    });
  });
}

void TfGUI::ShowAddress(std::uint32_t address, bool mayDiscover) {
  shownAddress_ = address;
  // Reset first, so a listing that throws leaves no routine recorded.
  shownRoutine_.reset();
  // With "Whole routine", the routine code discovery found at the address
  // (or around it) by its extent; where none covers the address, and with
  // the choice off, up to the first return as before.
  const Routine* routine = nullptr;
  // With mayDiscover false, the code map is consulted only when code has already been discovered.
  // A routine starting at the address is preferred to one covering it.
  if (listingNames->WholeRoutine() && (mayDiscover || analysis_->CodeDiscovered())) {
    const CodeMap& code = analysis_->Code();
    routine = code.RoutineAt(address);
    if (routine == nullptr) routine = code.RoutineCovering(address);
  }
  // A listing cut short by an error still shows the names of its lines.
  PaneLineView& view = listingPane_->Lines();
  try {
    if (routine != nullptr) {
      analysis_->ListWholeRoutine(*routine, true, &view);
    } else {
      core_->ListRoutine(address, true, &view);
    }
  } catch (...) {
    // The names are shown for whatever was listed; the error then goes on to RunCommand's box.
    listingNames->Show(*analysis_, view.Lines(), view.Spans(), routine);
    throw;
  }
  listingNames->Show(*analysis_, view.Lines(), view.Spans(), routine);
  if (routine != nullptr) {
    shownRoutine_ = routine->start;
    // An address inside the routine: its line is brought into view.
    if (address != routine->start) {
      const std::vector<std::string>& lines = view.Lines();
      // Lines open with the address as eight upper-case hex digits and a blank; 0x401A2C gives
      // "00401A2C ". The first such line gets the caret.
      const std::string prefix =
          QStringLiteral("%1 ").arg(address, 8, 16, QLatin1Char('0')).toUpper().toStdString();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(prefix)) continue;
        SynEdit1->setCursorPosition(static_cast<int>(i), 0);
        SynEdit1->ensureLineVisible(static_cast<int>(i));
        break;
      }
    }
  }
  // The References pane follows the listing, except while one of its own
  // rows is listed.
  if (!keepReferences_) ShowReferencesOf(shownRoutine_.value_or(address), QString(), false);
}

void TfGUI::ClearListing() {
  // Nothing is then recorded as shown, so a later "Whole routine" toggle or ReferencesTo1Click
  // finds no target.
  shownAddress_.reset();
  shownRoutine_.reset();
  listingNames->Clear();
  listingPane_->Clear();
}

// --- view events ---

void TfGUI::lbFormsInfoClick() {
  const QModelIndexList selection = lbFormsInfo->selectionModel()->selectedIndexes();
  const QModelIndex selected = selection.isEmpty() ? QModelIndex() : selection.front();
  if (!selected.isValid() || !FileOpen()) return;
  ClearPane(*SynEdit2);
  methodsModel->Clear();
  const TextList* forms = core_->GetFormList();
  if (forms == nullptr) return;
  // The list's row number is the entry's index in the core's form list.
  const std::uint32_t classRef = forms->At(static_cast<std::size_t>(selected.row())).value;
  // The form pages are an addition: a class name that cannot be read leaves
  // them empty, and the declaration below reports its own error.
  try {
    FormResources->ShowForm(analysis_->Classes(), core_->GetClassNameOf(classRef));
  } catch (const QuivaError&) {
    FormResources->ShowForm(analysis_->Classes(), std::string());
  }
  const TextList* lines = nullptr;
  const TextList* methods = nullptr;
  core_->GetClassDeclaration(classRef, lines, methods);
  if (lines != nullptr) SetPaneLines(*SynEdit2, lines);
  if (methods != nullptr) methodsModel->SetEntries(methods);
}

void TfGUI::lbMethodsDblClick() {
  const QModelIndex selected = lbMethods->currentIndex();
  if (!selected.isValid()) return;
  const auto address = selected.data(AddressRole).value<quint32>();
  // A row whose address is 0 has nothing to go to.
  if (address != 0) GoToAddress(address);
}

void TfGUI::Saveformsandunits1Click() {
  RunCommand([this] {
    if (!FileOpen()) return;
    const QString folder = RunFileDialog(*formssavedlg);
    if (folder.isEmpty()) return;
    const std::vector<RecoveredFile> files =
        BuildRecoveredProject(analysis_, FormResources->Catalog()).files;
    const std::string path = ToLocalPath(folder);
    // Asks only when a file would be overwritten, and passes that on to the writer.
    const bool exists = AnyRecoveredFileExists(path, files);
    if (exists && !AskYesNo(QStringLiteral("Confirm"),
                            QStringLiteral("Files of these names exist in the folder. "
                                           "Would you like to overwrite them"))) {
      return;
    }
    WriteRecoveredProject(path, files, exists);
  });
}

void TfGUI::clTreeChange() {
  const TreeNode* node = classesModel->NodeAt(clTree->currentIndex());
  // Nodes without an address, or no open file, do nothing.
  if (node == nullptr || node->address == 0 || !FileOpen()) return;
  if (const TextList* text = core_->GetTypeInfoText(node->address)) SetPaneLines(*SynEdit4, text);
}

void TfGUI::NamesGridDblClick() {
  const QModelIndex current = NamesGrid->currentIndex();
  if (!current.isValid()) return;
  // The row's address goes to GoToAddress as it is, which pushes it on the history.
  GoToAddress(current.data(AddressRole).value<quint32>());
}

void TfGUI::ReferenceChosen(std::uint32_t from) {
  if (!FileOpen()) return;
  // Set only while navigating, so the References pane keeps showing the list the reference came
  // from.
  BusyScope keep(keepReferences_);
  GoToAddress(from);
}

void TfGUI::StringChosen(std::uint32_t address, const QString& text) {
  if (!FileOpen()) return;
  const std::vector<CodeReference> refs = ReferencesToNamed(*analysis_, address);
  if (refs.empty()) {
    prompts_.Beep();
    return;
  }
  {
    BusyScope keep(keepReferences_);
    // Goes to the first reference, then shows every reference to the string under its text.
    GoToAddress(refs.front().from);
  }
  ShowReferencesOf(address, text, true);
}

void TfGUI::SynEdit1DblClick(std::uint32_t value) {
  // A value outside every section is ignored.
  if (FileOpen() && core_->IsInSection(value)) GoToAddress(value);
}

// --- window events ---

bool TfGUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree1 && event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only a release of F3 that is not auto-repeat opens the search.
    if (key->key() == Qt::Key_F3 && !key->isAutoRepeat()) {
      RunCommand([this] { windows_.fObjSrch->OpenSearch(); });
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfGUI::closeEvent(QCloseEvent* event) {
  // The core is in the middle of a command that let this event through.
  if (busy_) {
    // Refused while busy, so the file is not closed under a running command.
    event->ignore();
    return;
  }
  // A failing close is shown in a box, yet the layout is saved and the window closes all the same.
  RunCommand([this] { CloseFlow(); });
  SaveLayout();
  event->accept();
  Q_EMIT Closed();
}

void TfGUI::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only when the window is not busy and it carries a local file.
  if (!busy_ && !DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfGUI::dragMoveEvent(QDragMoveEvent* event) {
  if (!busy_ && !DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfGUI::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (busy_ || path.isEmpty()) return;
  event->acceptProposedAction();
  // The source of the drag waits until the drop returns; the open follows.
  QMetaObject::invokeMethod(
      this, [this, path] { OpenPath(path); }, Qt::QueuedConnection);
}

}  // namespace quiva::gui
