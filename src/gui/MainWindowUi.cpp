// The main window's parts: its menus, tool bar, views and their designed
// sizes, under the object names the rest of the program and the tests know.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/AddressListModel.h"
#include "gui/ClassHierarchy.h"
#include "gui/EditorPane.h"
#include "gui/FormResourcePages.h"
#include "gui/HostExportActions.h"
#include "gui/ListingFindBar.h"
#include "gui/ListingNames.h"
#include "gui/ListingPane.h"
#include "gui/MainWindow.h"
#include "gui/NamesFilterModel.h"
#include "gui/NamesModel.h"
#include "gui/NodeTreeModel.h"
#include "gui/ReferencesPane.h"
#include "gui/StringsPage.h"
#include "gui/ViewParts.h"

namespace quiva::gui {

namespace {

// The designed client area.
constexpr int kClientWidth = 573;
// The designed client height, without the menu bar; BuildParts adds the menu bar's preferred
// height on top of it.
constexpr int kClientHeight = 388;
// The sidebar's designed width; the listing gets the rest, 573 - 358 = 215 pixels.
constexpr int kSidebarWidth = 358;

// Stacks upper over lower in a vertical splitter whose panes can't be dragged shut. Only the lower
// pane gets stretch, so only it grows when the window does. The lower pane's wished-for size is
// the whole client height, so it takes the larger share of the space.
QSplitter* MakeUpperLowerSplitter(const QString& name, QWidget* upper, QWidget* lower,
                                  int upperHeight) {
  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->setObjectName(name);
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(upper);
  splitter->addWidget(lower);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({upperHeight, kClientHeight});
  return splitter;
}

}  // namespace

// Menus come first because BuildViews hands DasmPopup, CopyWithNames1 and ReferencesTo1 to the
// listing.
void TfGUI::BuildParts() {
  BuildMenus();
  BuildToolBar();
  BuildViews();
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  setStatusBar(status);
  // The client area is sized to its design; the menu bar's preferred height is added so the menus
  // don't eat into it.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  move(0, 0);
}

// The action helper makes an action owned by the window, with the given object name, wired to a
// TfGUI handler. It adds the action to the menu only when one is given. Items appear in each menu
// in the order they are made here.
void TfGUI::BuildMenus() {
  const auto action = [this](QMenu* menu, const QString& name, const QString& caption,
                             void (TfGUI::*handler)()) {
    auto* item = new QAction(caption, this);
    item->setObjectName(name);
    connect(item, &QAction::triggered, this, handler);
    if (menu != nullptr) menu->addAction(item);
    return item;
  };

  File1 = menuBar()->addMenu(QStringLiteral("&File"));
  File1->setObjectName(QStringLiteral("File1"));
  OpenDelphiPE1 = action(File1, QStringLiteral("OpenDelphiPE1"), QStringLiteral("Open..."),
                         &TfGUI::OpenDelphiPE1Click);
  OpenDelphiPE1->setShortcut(QKeySequence::Open);
  RecentFiles1 = File1->addMenu(QStringLiteral("Recent files"));
  RecentFiles1->setObjectName(QStringLiteral("RecentFiles1"));
  // Made before FillRecentMenu runs; no menu gets it at this point.
  ClearRecentFiles1 = new QAction(QStringLiteral("Clear list"), this);
  ClearRecentFiles1->setObjectName(QStringLiteral("ClearRecentFiles1"));
  connect(ClearRecentFiles1, &QAction::triggered, this, &TfGUI::ClearRecentFiles1Click);
  // Relies on RecentFiles1 and ClearRecentFiles1 both existing already.
  FillRecentMenu();
  SignaturesFolder1 =
      action(File1, QStringLiteral("SignaturesFolder1"), QStringLiteral("Signatures folder..."),
             &TfGUI::SignaturesFolder1Click);
  ExportIDCscript1 = action(File1, QStringLiteral("ExportIDCscript1"),
                            QStringLiteral("Save IDC script..."), &TfGUI::ExportIDCscript1Click);
  ExportIDCscript1->setShortcut(QKeySequence::Save);
  // Starts disabled, like every export and close item below.
  ExportIDCscript1->setEnabled(false);
  // One disabled item per entry in the host export table, in the table's order, each also kept in
  // hostExports. The handler holds a reference to the table's entry, so the table must outlive the
  // window's actions.
  for (const HostExportAction& host : kHostExportActions) {
    auto* item = new QAction(QString::fromLatin1(host.caption), this);
    item->setObjectName(QString::fromLatin1(host.objectName));
    item->setEnabled(false);
    connect(item, &QAction::triggered, this, [this, &host] { HostExportClick(host); });
    File1->addAction(item);
    hostExports.push_back(item);
  }
  Saveformsandunits1 =
      action(File1, QStringLiteral("Saveformsandunits1"), QStringLiteral("Save forms and units..."),
             &TfGUI::Saveformsandunits1Click);
  Saveformsandunits1->setEnabled(false);
  ClosePE1 =
      action(File1, QStringLiteral("ClosePE1"), QStringLiteral("Close"), &TfGUI::ClosePE1Click);
  ClosePE1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  ClosePE1->setEnabled(false);
  File1->addSeparator();
  Quit1 = new QAction(QStringLiteral("Quit"), this);
  Quit1->setObjectName(QStringLiteral("Quit1"));
  Quit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Quit closes the window itself rather than calling a TfGUI handler, so it is built by hand.
  connect(Quit1, &QAction::triggered, this, &QWidget::close);
  File1->addAction(Quit1);

  Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
  Help1->setObjectName(QStringLiteral("Help1"));
  Contents1 = action(Help1, QStringLiteral("Contents1"), QStringLiteral("Contents..."),
                     &TfGUI::Contents1Click);
  Contents1->setShortcut(QKeySequence::HelpContents);
  Help1->addSeparator();
  Visitwebsite1 = action(Help1, QStringLiteral("Visitwebsite1"), QStringLiteral("Visit website..."),
                         &TfGUI::Visitwebsite1Click);
  Checkforupdates1 = action(Help1, QStringLiteral("Checkforupdates1"),
                            QStringLiteral("Check for updates..."), &TfGUI::Checkforupdates1Click);
  Help1->addSeparator();
  About1 = action(Help1, QStringLiteral("About1"), QStringLiteral("About..."), &TfGUI::About1Click);

  // The listing's context menu. ListingNames receives it in BuildViews, and the references dock's
  // toggle is appended there after the trailing separator.
  DasmPopup = new QMenu(this);
  DasmPopup->setObjectName(QStringLiteral("DasmPopup"));
  Goto1 =
      action(DasmPopup, QStringLiteral("Goto1"), QStringLiteral("Go to..."), &TfGUI::Goto1Click);
  Find1 = action(DasmPopup, QStringLiteral("Find1"), QStringLiteral("Find..."), &TfGUI::Find1Click);
  Find1->setShortcut(QKeySequence::Find);
  // Reached from anywhere in the window, not only from the open menu.
  addAction(Find1);
  CopyWithNames1 = action(DasmPopup, QStringLiteral("CopyWithNames1"),
                          QStringLiteral("Copy with names"), &TfGUI::CopyWithNames1Click);
  // With this context, the shortcut fires only while focus is inside a widget that holds the
  // action. BuildViews adds the action to SynEdit1, so it works in the listing alone.
  CopyWithNames1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  CopyWithNames1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  ReferencesTo1 = action(DasmPopup, QStringLiteral("ReferencesTo1"),
                         QStringLiteral("References to\u2026"), &TfGUI::ReferencesTo1Click);
  // A bare X key, kept to the listing by the context below, so typing X in the filter box or any
  // other editor is not captured.
  ReferencesTo1->setShortcut(QKeySequence(Qt::Key_X));
  ReferencesTo1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  DasmPopup->addSeparator();

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Openinnewwindow1 = action(PopupMenu1, QStringLiteral("Openinnewwindow1"),
                            QStringLiteral("Open in new window..."), &TfGUI::Openinnewwindow1Click);
  Searchobject1 = action(PopupMenu1, QStringLiteral("Searchobject1"),
                         QStringLiteral("Search object..."), &TfGUI::Searchobject1Click);
  PopupMenu1->addSeparator();
  ObjectReferencesTo1 =
      action(PopupMenu1, QStringLiteral("ObjectReferencesTo1"),
             QStringLiteral("References to\u2026"), &TfGUI::ObjectReferencesTo1Click);

  NamesPopup = new QMenu(this);
  NamesPopup->setObjectName(QStringLiteral("NamesPopup"));
  NamesReferencesTo1 =
      action(NamesPopup, QStringLiteral("NamesReferencesTo1"),
             QStringLiteral("References to\u2026"), &TfGUI::NamesReferencesTo1Click);
}

// The tool bar is fixed in place. Its context menu is suppressed, so the user can't hide it, and
// its height is pinned to 23 to fit the 16-pixel icons.
void TfGUI::BuildToolBar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setFixedHeight(23);
  ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, ToolBar1);

  // Each button belongs to the tool bar, takes its icon from the current style so it follows the
  // platform theme, and calls a TfGUI handler when clicked.
  const auto button = [this](const QString& name, const QString& hint, QStyle::StandardPixmap icon,
                             void (TfGUI::*handler)()) {
    auto* b = new QToolButton(ToolBar1);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, handler);
    ToolBar1->addWidget(b);
    return b;
  };
  // The same handler as File > Open.
  ToolButton3 = button(QStringLiteral("ToolButton3"), QStringLiteral("Open executable"),
                       QStyle::SP_DialogOpenButton, &TfGUI::OpenDelphiPE1Click);
  ToolBar1->addSeparator();
  ToolButton1 = button(QStringLiteral("ToolButton1"), QStringLiteral("Previous address"),
                       QStyle::SP_ArrowBack, &TfGUI::ToolButton1Click);
  ToolButton2 = button(QStringLiteral("ToolButton2"), QStringLiteral("Next address"),
                       QStyle::SP_ArrowForward, &TfGUI::GoForward);
  // The keyboard's way to the back and forward buttons.
  auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
  // These shortcuts use the default window context, so Alt+Left and Alt+Right work wherever the
  // focus is in the window.
  connect(back, &QShortcut::activated, this, &TfGUI::ToolButton1Click);
  auto* forward = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
  connect(forward, &QShortcut::activated, this, &TfGUI::GoForward);

  // The file dialogs are made once and kept with their settings, so each opening starts from the
  // same filters.
  peopendlg = new QFileDialog(this, QStringLiteral("Open Delphi executable"));
  peopendlg->setObjectName(QStringLiteral("peopendlg"));
  peopendlg->setAcceptMode(QFileDialog::AcceptOpen);
  // ExistingFile allows a single file that must already exist.
  peopendlg->setFileMode(QFileDialog::ExistingFile);
  // "any file" is every file here: on this system names need no extension.
  peopendlg->setNameFilters(
      {QStringLiteral("*.exe & *.dll (*.exe *.dll)"), QStringLiteral("any file (*)")});

  idcsavedlg = new QFileDialog(this, QStringLiteral("Save IDC script"));
  idcsavedlg->setObjectName(QStringLiteral("idcsavedlg"));
  idcsavedlg->setAcceptMode(QFileDialog::AcceptSave);
  // AnyFile lets the user type a name that does not exist yet.
  idcsavedlg->setFileMode(QFileDialog::AnyFile);
  idcsavedlg->setNameFilters(
      {QStringLiteral("idc script (*.idc)"), QStringLiteral("any file (*)")});

  formssavedlg = new QFileDialog(this, QStringLiteral("Save forms and units into"));
  formssavedlg->setObjectName(QStringLiteral("formssavedlg"));
  // The forms and units are saved into a folder, so only folders can be picked.
  formssavedlg->setFileMode(QFileDialog::Directory);
  formssavedlg->setOption(QFileDialog::ShowDirsOnly);
}

void TfGUI::BuildViews() {
  // The models belong to the window. The names grid never sees namesModel directly, only
  // namesFilter stacked on it.
  classesModel = new NodeTreeModel(this);
  formsModel = new AddressListModel(this);
  // Unlike formsModel, the methods list shows both text and address columns.
  methodsModel = new AddressListModel(this, AddressListModel::Columns::TextAndAddress);
  namesModel = new NamesModel(this);
  namesFilter = new NamesFilterModel(this);
  namesFilter->setSourceModel(namesModel);

  // The pane owns the listing editor; SynEdit1 only points into it.
  listingPane_ = new ListingPane(QStringLiteral("SynEdit1"), this);
  SynEdit1 = &listingPane_->Editor();
  // Needs DasmPopup, which BuildMenus has made by now.
  listingNames = new ListingNames(*SynEdit1, *DasmPopup);
  listingNames->setObjectName(QStringLiteral("listingNames"));
  // Holding these actions gives the listing the shortcuts whose context is limited to it.
  SynEdit1->addAction(CopyWithNames1);
  SynEdit1->addAction(ReferencesTo1);

  sidebar = new QTabWidget();
  sidebar->setObjectName(QStringLiteral("sidebar"));

  logmemo = new QPlainTextEdit();
  logmemo->setObjectName(QStringLiteral("logmemo"));
  logmemo->setReadOnly(true);
  logmemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  logmemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logmemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  sidebar->addTab(TabPage(QStringLiteral("LogSheet"), logmemo), QStringLiteral("Log"));

  // The Objects tree reads classes_'s model, not classesModel, which feeds clTree under Classes.
  tree1 = MakeClassTree(nullptr, QStringLiteral("tree1"), &classes_.Model());
  SynEdit3 = MakePascalPane(nullptr, QStringLiteral("SynEdit3"));
  sidebar->addTab(
      TabPage(QStringLiteral("ObjectsSheet"),
              MakeUpperLowerSplitter(QStringLiteral("Splitter2"), tree1, SynEdit3, 145)),
      QStringLiteral("Objects"));

  // Forms tab: the forms list sits above a tab set with the selected form's Dump and Functions
  // pages.
  lbFormsInfo = MakeAddressList(nullptr, QStringLiteral("lbFormsInfo"), formsModel);
  FormPages = new QTabWidget();
  FormPages->setObjectName(QStringLiteral("FormPages"));
  SynEdit2 = MakePascalPane(nullptr, QStringLiteral("SynEdit2"));
  lbMethods = MakeAddressTable(nullptr, QStringLiteral("lbMethods"), methodsModel);
  FormPages->addTab(TabPage(QStringLiteral("DumpSheet"), SynEdit2), QStringLiteral("Dump"));
  FormPages->addTab(TabPage(QStringLiteral("FunctionsSheet"), lbMethods),
                    QStringLiteral("Functions"));
  FormResources = new FormResourcePages(*FormPages, this);
  FormResources->setObjectName(QStringLiteral("FormResources"));
  // Selected after FormResourcePages is attached, so the form pages open on Dump.
  FormPages->setCurrentIndex(0);
  sidebar->addTab(
      TabPage(QStringLiteral("FormsSheet"),
              MakeUpperLowerSplitter(QStringLiteral("Splitter3"), lbFormsInfo, FormPages, 130)),
      QStringLiteral("Forms"));

  clTree = MakeClassTree(nullptr, QStringLiteral("clTree"), classesModel);
  SynEdit4 = MakePascalPane(nullptr, QStringLiteral("SynEdit4"));
  // The index is kept so Classes, the fourth tab, can be the one shown at start.
  const int classesPage = sidebar->addTab(
      TabPage(QStringLiteral("ClassesSheet"),
              MakeUpperLowerSplitter(QStringLiteral("Splitter4"), clTree, SynEdit4, 139)),
      QStringLiteral("Classes"));

  sidebar->addTab(BuildNamesPage(), QStringLiteral("Names"));
  Strings = new StringsPage();
  sidebar->addTab(Strings, QStringLiteral("Strings"));
  sidebar->setCurrentIndex(classesPage);

  // The listing takes all growth on resize, and the sidebar keeps its width.
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(BuildListingSide());
  Splitter1->addWidget(sidebar);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({kClientWidth - kSidebarWidth, kSidebarWidth});
  setCentralWidget(Splitter1);

  // Closed until asked for, so the designed layout stays as it was.
  References = new ReferencesPane(this);
  addDockWidget(Qt::BottomDockWidgetArea, References);
  // Lands after the separator that closes DasmPopup's own items.
  DasmPopup->addAction(References->toggleViewAction());
}

// The listing with its find bar under it.
QWidget* TfGUI::BuildListingSide() {
  // Called from BuildViews once SynEdit1 and listingNames exist; the find bar needs both. The
  // editor's stretch of 1 gives it all the height left over by the find bar.
  auto* side = new QWidget();
  side->setObjectName(QStringLiteral("ListingSide"));
  auto* layout = new QVBoxLayout(side);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(SynEdit1, 1);
  listingFind = new ListingFindBar(*SynEdit1, *listingNames, side);
  layout->addWidget(listingFind);
  return side;
}

// The names grid under its filter box. The grid starts in the name table's
// order; a click on a column's header sorts by it, and a third click gives
// that order back.
QWidget* TfGUI::BuildNamesPage() {
  NamesFilter = new QLineEdit();
  NamesFilter->setObjectName(QStringLiteral("NamesFilter"));
  NamesFilter->setPlaceholderText(QStringLiteral("Filter by name or address"));
  NamesFilter->setClearButtonEnabled(true);
  // Each keystroke refilters at once; clearing the box shows every row again.
  connect(NamesFilter, &QLineEdit::textChanged, namesFilter, &NamesFilterModel::SetFilterText);

  NamesGrid = new QTableView();
  NamesGrid->setObjectName(QStringLiteral("NamesGrid"));
  // The grid is wired to the proxy, so its rows and sort are the filter model's.
  NamesGrid->setModel(namesFilter);
  NamesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  NamesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  NamesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  NamesGrid->setWordWrap(false);
  NamesGrid->verticalHeader()->hide();
  // Rows are a fixed 16 pixels and the row header is hidden.
  NamesGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  NamesGrid->verticalHeader()->setMinimumSectionSize(16);
  NamesGrid->verticalHeader()->setDefaultSectionSize(16);
  NamesGrid->horizontalHeader()->setSectionsMovable(true);
  NamesGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  NamesGrid->horizontalHeader()->setStretchLastSection(false);
  // 85 + 258 = 343 pixels for the two columns, inside the 358-pixel sidebar.
  NamesGrid->setColumnWidth(NamesModel::kAddressColumn, 85);
  NamesGrid->setColumnWidth(NamesModel::kNameColumn, 258);
  // Clearable lets a third header click drop the sort. The indicator is set to no column before
  // sorting is turned on, because turning it on sorts by the current indicator. With -1 the proxy
  // keeps the model's order instead of sorting by the address column.
  NamesGrid->horizontalHeader()->setSortIndicatorClearable(true);
  NamesGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  NamesGrid->setSortingEnabled(true);

  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("NamesSheet"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(NamesFilter);
  layout->addWidget(NamesGrid, 1);
  return page;
}

}  // namespace quiva::gui
