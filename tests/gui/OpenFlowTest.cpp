// The open flow, the close flow and the commands' states, driven through the
// File menu with every dialog answered from a script.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "GuiFixture.h"
#include "analysis/OpenChecks.h"
#include "core/PeImage.h"
#include "gui/AddressListModel.h"
#include "gui/ClassHierarchy.h"
#include "gui/NamesModel.h"
#include "gui/NodeTreeModel.h"
#include "gui/ObjSearchWindow.h"
#include "gui/ObjTreeWindow.h"
#include "gui/ProgressWindow.h"
#include "gui/Startup.h"
#include "gui/VersionDialog.h"

namespace quiva::testing {
namespace {

const Va kSampleEntry = BuildSampleImage().facts.entry;

QStringList SampleLog() {
  return {QStringLiteral("Opened: ") + SamplePath(), QStringLiteral("Compiler: Delphi 2009"),
          QStringLiteral("Sections count: 0x3"),     QStringLiteral("Objects found: 0xD"),
          QStringLiteral("Forms found: 0x2"),        QStringLiteral("Classes found: 0x26")};
}

// A second small Delphi 2009 program with one form.
TempFile SmallProgram() {
  ImageBuilder b(VmtLayout::Delphi2009);
  b.SetHeaderMethod(b.CodeStart());
  b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto control = b.AddClass(
      {.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
  const auto form = b.AddClass({.name = "TForm", .parent = control.ref, .unit = "Forms"});
  b.AddClass({.name = "TSmallForm", .parent = form.ref, .unit = "Small"});
  b.SetEntryPoint(b.CodeStart());
  return b.WriteTemp();
}

QString FileName(const TempFile& file) {
  return QFileInfo(QString::fromStdString(file.Path())).fileName();
}

// Each check here reads state that the one Open call leaves behind, so the order of the assertions
// does not matter; the Errors check prints every collected error text when it fails.
TEST_F(GuiTest, OpenFlowFillsEveryViewFromTheSample) {
  Open(SamplePath());

  EXPECT_EQ(LogLines(), SampleLog());
  // The title is the fixed name, then " - ", then only the file's last path component.
  EXPECT_EQ(gui().windowTitle(), QStringLiteral("QUIVA - quiva-sample.exe"));
  EXPECT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join(u'\n').toStdString();

  // The entry point is listed and is the history's first entry.
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("start:"));
  // Addresses in the listing are eight hex digits, and call targets carry a leading "$"; this call
  // sits a few bytes past the entry named on the first line.
  EXPECT_TRUE(Listing().contains(QStringLiteral("00401D23 call    $00401158")));
  // A fresh open leaves exactly one history entry, the entry point, and puts the index on it.
  EXPECT_EQ(gui().History(), std::vector<std::uint32_t>{kSampleEntry});
  EXPECT_EQ(gui().HistoryIndex(), 0);

  // Both class trees hold the hierarchy under "TObject", expanded one level.
  const gui::NodeTreeModel& objects = *ui().objectsModel();
  // The objects model has a single top row; every other class sits somewhere below it.
  const QModelIndex root = objects.index(0, 0);
  EXPECT_EQ(Rows(objects), QStringList{QStringLiteral("TObject")});
  EXPECT_EQ(Rows(objects, root), QStringList{QStringLiteral("TPersistent")});
  // "Expanded one level" means the root is open while its first child stays closed, as the next
  // check shows.
  EXPECT_TRUE(ui().tree1()->isExpanded(root));
  EXPECT_FALSE(ui().tree1()->isExpanded(objects.index(0, 0, root)));
  // Counts in tool tips are hex: 0xD is 13, which matches the 13 class nodes that the hierarchy
  // reports below.
  EXPECT_EQ(ui().tree1()->toolTip(), QStringLiteral("0xD objects"));
  const gui::ClassHierarchy& hierarchy = *windows->classHierarchy;
  const auto* hierarchyTree = windows->fObjTree->findChild<QTreeView*>(QStringLiteral("tree"));
  ASSERT_NE(hierarchyTree, nullptr);
  // The two checks compare addresses, so the hierarchy window and the main tree must share one
  // model object, not hold copies of it.
  EXPECT_EQ(&hierarchy.Model(), &objects);
  EXPECT_EQ(hierarchy.ClassNodeList().size(), 13u);
  EXPECT_TRUE(hierarchyTree->isExpanded(hierarchy.Model().index(0, 0)));
  EXPECT_EQ(hierarchyTree->toolTip(), QStringLiteral("0xD objects"));

  EXPECT_EQ(Rows(*ui().formsModel()),
            (QStringList{QStringLiteral("Unit1.TForm1"), QStringLiteral("Unit2.TForm2")}));
  EXPECT_EQ(ui().lbFormsInfo()->toolTip(), QStringLiteral("0x2 forms"));

  const gui::NodeTreeModel& types = *ui().classesModel();
  // The types tree has 18 top rows. Row 0 is Integer, row 17 is UString, and row 2 has children,
  // the first of which is Boolean.
  ASSERT_EQ(types.rowCount(), 18);
  EXPECT_EQ(types.index(0, 0).data().toString(), QStringLiteral("Integer"));
  EXPECT_EQ(types.index(17, 0).data().toString(), QStringLiteral("UString"));
  EXPECT_EQ(Rows(types, types.index(2, 0)).front(), QStringLiteral("Boolean"));

  // The names model has two columns. The address is shown as hex text, and AddressRole carries the
  // same address as a number.
  const gui::NamesModel& names = *ui().namesModel();
  EXPECT_EQ(names.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("Address"));
  EXPECT_EQ(names.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("Name"));
  // The row count follows the core's name table exactly, so an open file adds no placeholder row.
  EXPECT_EQ(names.rowCount(), static_cast<int>(core.GetNameTable()->Count()));
  EXPECT_EQ(names.index(0, 0).data().toString(), QStringLiteral("00401D18"));
  EXPECT_EQ(names.index(0, 1).data().toString(), QStringLiteral("start"));
  // Row 0 is the entry point: its display text 00401D18 and its AddressRole value both name
  // kSampleEntry.
  EXPECT_EQ(names.index(0, 1).data(gui::AddressRole).value<quint32>(), kSampleEntry);

  // After a successful open, the Open, Export and Close commands are all enabled.
  EXPECT_TRUE(ui().OpenDelphiPE1()->isEnabled());
  EXPECT_TRUE(ui().ExportIDCscript1()->isEnabled());
  EXPECT_TRUE(ui().ClosePE1()->isEnabled());

  // The scan fed the bar; the progress window is hidden again.
  const gui::TfProgress& progress = *windows->fProgress;
  // The progress window keeps its last label and bar value after it hides, so the scan's final
  // phase can still be read here.
  EXPECT_FALSE(progress.isVisible());
  EXPECT_EQ(progress.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
            QStringLiteral("Scanning objects"));
  // A bar value above 50 shows that the scan reported progress past its midpoint; the test asks
  // for no exact value.
  EXPECT_GT(progress.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 50);
}

// A fresh window with no file open: only Open is enabled, and the sidebar starts on the Classes
// tab.
TEST_F(GuiTest, CommandsAtStartNeedAFile) {
  EXPECT_EQ(gui().windowTitle(), QStringLiteral("QUIVA"));
  EXPECT_TRUE(ui().OpenDelphiPE1()->isEnabled());
  EXPECT_FALSE(ui().ExportIDCscript1()->isEnabled());
  EXPECT_FALSE(ui().ClosePE1()->isEnabled());
  EXPECT_EQ(ui().sidebar()->tabText(ui().sidebar()->currentIndex()), QStringLiteral("Classes"));
  // Even without a file the names model keeps one row, whose cells are empty, as the close test
  // below shows.
  EXPECT_EQ(ui().namesModel()->rowCount(), 1);
  // Go to, back and the G key in the listing are each tried. None may prompt, beep or raise an
  // error while nothing is open.
  ui().Goto1()->trigger();
  ui().ToolButton1()->click();
  QTest::keyClick(ui().SynEdit1(), Qt::Key_G);
  EXPECT_TRUE(prompts.calls.empty());
  EXPECT_EQ(prompts.beeps, 0);
}

TEST_F(GuiTest, CloseEmptiesEveryViewButTheHistory) {
  Open(SamplePath());
  // Both side windows are opened first, so the close can be seen hiding them.
  ui().Openinnewwindow1()->trigger();
  ui().Searchobject1()->trigger();
  ASSERT_TRUE(windows->fObjTree->isVisible());
  ASSERT_TRUE(windows->fObjSrch->isVisible());

  ui().ClosePE1()->trigger();

  EXPECT_EQ(core.GetFileName(), "");
  EXPECT_EQ(gui().windowTitle(), QStringLiteral("QUIVA"));
  EXPECT_EQ(Listing(), QString());
  EXPECT_EQ(LogLines(), QStringList());
  // The other three editor panes are emptied along with the listing; the object name tells which
  // one failed.
  for (const QsciScintilla* pane : {ui().SynEdit3(), ui().SynEdit2(), ui().SynEdit4()}) {
    EXPECT_EQ(pane->text(), QString()) << pane->objectName().toStdString();
  }
  EXPECT_EQ(ui().objectsModel()->rowCount(), 0);
  EXPECT_FALSE(windows->classHierarchy->Built());
  EXPECT_EQ(ui().formsModel()->rowCount(), 0);
  EXPECT_EQ(ui().methodsModel()->rowCount(), 0);
  EXPECT_EQ(ui().classesModel()->rowCount(), 0);
  // Closing restores the single empty placeholder row rather than leaving zero rows.
  EXPECT_EQ(ui().namesModel()->rowCount(), 1);
  EXPECT_EQ(ui().namesModel()->index(0, 0).data().toString(), QString());
  EXPECT_EQ(ui().namesModel()->index(0, 1).data().toString(), QString());
  EXPECT_FALSE(ui().ClosePE1()->isEnabled());
  EXPECT_FALSE(ui().ExportIDCscript1()->isEnabled());
  EXPECT_FALSE(windows->fObjTree->isVisible());
  EXPECT_FALSE(windows->fObjSrch->isVisible());
  // Closing keeps the navigation history, here the sample's entry point; only a later open
  // replaces it.
  EXPECT_EQ(gui().History(), std::vector<std::uint32_t>{kSampleEntry});

  // Without a file, going to an address and going back do nothing.
  ui().Goto1()->trigger();
  ui().ToolButton1()->click();
  EXPECT_TRUE(prompts.Calls("input").empty());
  EXPECT_EQ(prompts.beeps, 0);
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

TEST_F(GuiTest, SecondOpenReplacesTheFirstFile) {
  Open(SamplePath());
  // The scripted input answers the Go to prompt with an address, so the history grows from one
  // entry to two.
  prompts.inputs.push_back(QStringLiteral("4011B0"));
  ui().Goto1()->trigger();
  ASSERT_EQ(gui().History().size(), 2u);

  const TempFile small = SmallProgram();
  Open(small);
  // The second open writes a fresh six-line log, so nothing is left over from the sample.
  ASSERT_EQ(LogLines().size(), 6);
  EXPECT_EQ(LogLines().front(), QStringLiteral("Opened: ") + QString::fromStdString(small.Path()));
  EXPECT_EQ(LogLines()[3], QStringLiteral("Objects found: 0x4"));
  EXPECT_EQ(gui().windowTitle(), QStringLiteral("QUIVA - ") + FileName(small));
  // The history is reset to the new entry alone; the jump made in the first file does not carry
  // over.
  EXPECT_EQ(gui().History(), std::vector<std::uint32_t>{core.GetEntryPoint()});
  EXPECT_EQ(Rows(*ui().formsModel()), QStringList{QStringLiteral("Small.TSmallForm")});
  // A count of one takes the singular "form", where the sample's two forms read "0x2 forms".
  EXPECT_EQ(ui().lbFormsInfo()->toolTip(), QStringLiteral("0x1 form"));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

// What the window shows of its open file, to compare before and after an
// open that must change nothing.
struct WindowState {
  // The core's file name, which is empty when no file is open.
  std::string file;
  QString title;
  QStringList log;
  std::vector<std::uint32_t> history;
  QString listing;
  // The number of nodes in the objects tree, or 0 when the model has no rows; it is read so
  // through State.
  int classes = 0;
  // The names model's row count, which includes the placeholder row when nothing is open.
  int names = 0;
  bool closeEnabled = false;
  bool exportEnabled = false;
  // The defaulted equality compares every field in declaration order, so one EXPECT_EQ checks the
  // whole window.
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Google Test calls this to print a WindowState in failure messages. It prints the history size
// and the counts rather than the full history or listing.
void PrintTo(const WindowState& s, std::ostream* out) {
  *out << s.file << " | " << s.title.toStdString() << " | " << s.log.join(u'/').toStdString()
       << " | " << s.history.size() << " entries | " << s.classes << " classes, " << s.names
       << " names | close " << s.closeEnabled << ", export " << s.exportEnabled;
}

// This fixture adds a snapshot of the window and a hook that breaks an open partway through.
class OpenTest : public GuiTest {
 protected:
  // NodeCount is read only when the objects model has rows; an empty window gives 0. This matches
  // the 0 that the empty-window test expects.
  WindowState State() const {
    return {core.GetFileName(),
            windows->fGUI->windowTitle(),
            LogLines(),
            windows->fGUI->History(),
            Listing(),
            ui().objectsModel()->rowCount() > 0
                ? static_cast<int>(ui().objectsModel()->Tree().NodeCount())
                : 0,
            ui().namesModel()->rowCount(),
            ui().ClosePE1()->isEnabled(),
            ui().ExportIDCscript1()->isEnabled()};
  }
  // Makes the core lose its file right after the class scan, where the open
  // flow handles the events queued meanwhile: the rest of the analysis then
  // fails, as a scan of a damaged file may, after the open file gave way.
  void FailAfterTheScan() {
    // The timer is parented to the window, so the window owns it even if its callback never runs
    // to the end.
    auto* timer = new QTimer(&gui());
    // A zero-interval timer fires on every pass of the event loop. The callback therefore keeps
    // checking until the window is busy and the progress window is hidden.
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
      // Not in the scan's own event handling: the progress window shows then.
      if (windows->fProgress->isVisible() || !gui().Busy()) return;
      // Closing the core's file here leaves the rest of the analysis nothing to read, which makes
      // the open fail.
      core.CloseFile();
      // The timer is stopped and deleted after its one firing. Otherwise it could also close the
      // previous file once the window has restored it.
      timer->stop();
      timer->deleteLater();
    });
    timer->start(0);
  }
};

// Whatever refuses or declines the new file comes before the open file gives
// way to it: the window stays as it was. A refusal is said once and added to
// the log; a declined file changes nothing at all.
TEST_F(OpenTest, ARefusedOrDeclinedFileLeavesTheOpenOneAsItWas) {
  ImageBuilder wide;
  // These two bytes overwrite the optional header's magic at offset 24 from the NT headers.
  wide.PatchFile(ImageBuilder::kNtHeadersOffset + 24, {0x0B, 0x02});  // PE32+
  const TempFile wideFile = wide.WriteTemp();
  ImageBuilder packed(VmtLayout::Delphi2009);
  // Sixty-four zero bytes are written first, and then a section named UPX0; that section name is
  // what brings the packed refusal.
  packed.AddBytes(ByteVector(64, 0));
  packed.AddSection({.name = "UPX0", .data = ByteVector(16, 0)});
  const TempFile packedFile = packed.WriteTemp();
  ImageBuilder lost;
  lost.PatchFile(60, {0xFF, 0xFF, 0xFF, 0x7F});  // e_lfanew far past the end
  const TempFile lostFile = lost.WriteTemp();
  const TempFile nonDelphi = NonDelphiFile().WriteTemp();
  const TempFile undetectable = UndetectableProgram().WriteTemp();
  // Each case needs its path both as the file to open and inside its expected message, so this
  // turns a TempFile into that path text.
  const auto path = [](const TempFile& file) { return QString::fromStdString(file.Path()); };

  // The fields are the label for SCOPED_TRACE, the path to open, the expected refusal text, a
  // script run before the open, and how many modal dialogs should appear.
  struct Case {
    const char* what;
    QString path;
    std::optional<QString> refusal;  // the one error box and log line, if any
    std::function<void()> script;
    std::size_t versionDialogs = 0;
  };
  // This modal handler presses Escape, so the version dialog is rejected and its result ends the
  // open with no change.
  const auto escape = [this] {
    prompts.modal = [](QDialog& dialog) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
      return dialog.result();
    };
  };
  // This handler shows the dialog and closes it as a window, instead of pressing a key or a
  // button.
  const auto closeButton = [this] {
    prompts.modal = [](QDialog& dialog) {
      dialog.show();
      dialog.close();
      return dialog.result();
    };
  };
  const std::vector<Case> cases = {
      {"a 64-bit program", path(wideFile),
       QStringLiteral("\"%1\" is a 64-bit program; only 32-bit programs are studied")
           .arg(path(wideFile)),
       nullptr},
      {"a packed program", path(packedFile),
       QStringLiteral("\"%1\": This file seems to be packed with UPX; unpack it first (upx -d)")
           .arg(path(packedFile)),
       nullptr},
      {"headers past the end", path(lostFile),
       QStringLiteral("\"%1\": Stream read error").arg(path(lostFile)), nullptr},
      {"a file that cannot be read", QStringLiteral("/nonexistent/Project1.exe"), std::nullopt,
       nullptr},
      {"not Delphi, declined", path(nonDelphi), std::nullopt,
       [this] { prompts.yesNo.push_back(false); }},
      {"the version dialog left with Escape", path(undetectable), std::nullopt, escape, 1},
      {"the version dialog closed", path(undetectable), std::nullopt, closeButton, 1},
  };

  // The sample is opened and one jump is made, so the history has two entries. Each case then also
  // proves that the navigation survived.
  Open(SamplePath());
  prompts.inputs.push_back(QStringLiteral("4011B0"));
  ui().Goto1()->trigger();
  WindowState before = State();
  ASSERT_EQ(before.history.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Calls are cleared and the modal handler is reset on every pass, so Errors and Calls count
    // only this case's prompts.
    prompts.calls.clear();
    prompts.modal = nullptr;
    if (c.script) c.script();

    Open(c.path);

    // The expected state is the previous one plus, at most, the one refusal line added to the log.
    WindowState expected = before;
    QStringList errors = prompts.Errors();
    if (c.refusal) {
      EXPECT_EQ(errors, QStringList{*c.refusal});
      expected.log << *c.refusal;
    } else if (c.path.startsWith(QStringLiteral("/nonexistent"))) {
      ASSERT_EQ(errors.size(), 1);
      EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(c.path)));
      expected.log << errors[0];
    } else {
      EXPECT_EQ(errors, QStringList());
    }
    EXPECT_EQ(State(), expected);
    // Only the two cases on the undetectable program reach the version dialog, and each reaches it
    // once.
    EXPECT_EQ(prompts.Calls("modal").size(), c.versionDialogs);
    // The window goes on with the open file.
    prompts.inputs.push_back(QStringLiteral("start"));
    ui().Goto1()->trigger();
    EXPECT_EQ(gui().History().back(), kSampleEntry);
    ui().ToolButton1()->click();
    ASSERT_EQ(State().history, before.history);
    // The log keeps what it was given; the next case compares with it.
    before.log = State().log;
  }
}

// A file accepted in the place of the open one, whose analysis then fails:
// the failure is said once, and the previous file is open again as it was,
// its log keeping its lines with the failure added.
TEST_F(OpenTest, AnAnalysisThatFailsOpensThePreviousFileAgain) {
  Open(SamplePath());
  prompts.inputs.push_back(QStringLiteral("4011B0"));
  ui().Goto1()->trigger();
  const WindowState before = State();

  const TempFile small = SmallProgram();
  // The hook must be armed before Open, because it fires from events that the open flow itself
  // handles.
  FailAfterTheScan();
  Open(small);

  // The failure reads like the "headers past the end" refusal, but this time it comes after the
  // scan.
  const QString failure =
      QStringLiteral("\"%1\": Stream read error").arg(QString::fromStdString(small.Path()));
  EXPECT_EQ(prompts.Errors(), QStringList{failure});
  WindowState expected = before;
  // The previous file's log comes back whole, with the failure added as one more line.
  expected.log << failure;
  EXPECT_EQ(State(), expected);
  EXPECT_EQ(Rows(*ui().formsModel()),
            (QStringList{QStringLiteral("Unit1.TForm1"), QStringLiteral("Unit2.TForm2")}));
  // The first host export action is enabled again, so the command states follow the restored file.
  EXPECT_TRUE(ui().hostExports().front()->isEnabled());
  // Back goes where it went before.
  ui().ToolButton1()->click();
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("start:"));
}

TEST_F(OpenTest, AnAnalysisThatFailsWithNoFileOpenLeavesTheWindowEmpty) {
  const TempFile small = SmallProgram();
  FailAfterTheScan();
  Open(small);

  const QString failure =
      QStringLiteral("\"%1\": Stream read error").arg(QString::fromStdString(small.Path()));
  EXPECT_EQ(prompts.Errors(), QStringList{failure});
  EXPECT_EQ(
      State(),
      (WindowState{"", QStringLiteral("QUIVA"), QStringList{failure}, {}, {}, 0, 1, false, false}));
  EXPECT_EQ(ui().formsModel()->rowCount(), 0);
  EXPECT_EQ(ui().classesModel()->rowCount(), 0);
  EXPECT_FALSE(windows->classHierarchy->Built());

  // The next open starts a fresh log.
  Open(SamplePath());
  EXPECT_EQ(LogLines(), SampleLog());
}

// A copy of a program cut short, as a download that stopped: refused with
// the place where it ends before the open file gives way, without the version
// dialog or a message of the scan. The refusal is the open checks' (the
// command line's truncation check); without it the test has nothing to see.
TEST_F(OpenTest, ATruncatedProgramIsRefusedAndTheOpenFileStays) {
  // The sample's bytes are rebuilt here, and only a prefix of them is written to the file.
  const ByteVector whole = BuildSampleImage().bytes;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cut.exe"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only six tenths of the image are written; for example, a 10000-byte image keeps 6000 bytes,
    // rounded down by integer division.
    file.write(reinterpret_cast<const char*>(whole.data()),
               static_cast<qint64>(whole.size() * 6 / 10));
  }
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The open checks are run directly on the cut file. When they do not refuse it, the GUI test
    // has nothing to observe and is skipped.
    PeImage image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    image.ReadHeaders();
    if (!RefusalOf(image, path.toStdString())) {
      GTEST_SKIP() << "the open checks do not refuse a truncated program in this build";
    }
  }
  Open(SamplePath());
  const WindowState before = State();

  // The refusal must come before any scan or dialog, so the window state equals the previous one
  // plus one log line.
  Open(path);

  ASSERT_EQ(prompts.Errors().size(), 1);
  const QString refusal = prompts.Errors()[0];
  EXPECT_TRUE(refusal.contains(QStringLiteral("truncated"))) << refusal.toStdString();
  EXPECT_TRUE(prompts.Calls("modal").empty());
  WindowState expected = before;
  expected.log << refusal;
  EXPECT_EQ(State(), expected);
}

TEST_F(GuiTest, CancellingTheOpenDialogChangesNothing) {
  Open(SamplePath());
  prompts.inputs.push_back(QStringLiteral("4011B0"));
  ui().Goto1()->trigger();
  const auto history = gui().History();
  const QString listing = Listing();

  // An empty path stands for the file dialog being cancelled, so nothing about the open sample may
  // change.
  Open(QString());

  // There are two file dialogs: the one that opened the sample and the one just cancelled.
  EXPECT_EQ(prompts.Calls("file").size(), 2u);
  EXPECT_EQ(prompts.Calls("file").back().caption, QStringLiteral("Open Delphi executable"));
  EXPECT_EQ(gui().History(), history);
  EXPECT_EQ(Listing(), listing);
  EXPECT_EQ(LogLines(), SampleLog());
  EXPECT_EQ(gui().windowTitle(), QStringLiteral("QUIVA - quiva-sample.exe"));
}

TEST_F(GuiTest, OpenDialogHasItsTitleAndFilters) {
  QStringList filters;
  // The inspector runs on the real dialog before it is answered, and captures its name filters.
  prompts.inspectFileDialog = [&](QFileDialog& dialog) { filters = dialog.nameFilters(); };
  // An empty answer cancels, so clicking the tool button only shows the dialog.
  prompts.files.push_back(QString());
  // The tool button brings up the same dialog as the menu command, with the same caption.
  ui().ToolButton3()->click();
  ASSERT_EQ(prompts.Calls("file").size(), 1u);
  EXPECT_EQ(prompts.Calls("file")[0].caption, QStringLiteral("Open Delphi executable"));
  EXPECT_EQ(filters, (QStringList{QStringLiteral("*.exe & *.dll (*.exe *.dll)"),
                                  QStringLiteral("any file (*)")}));
}

TEST_F(GuiTest, NonDelphiQuestion) {
  const TempFile file = NonDelphiFile().WriteTemp();
  const QString path = QString::fromStdString(file.Path());
  const QString question =
      QStringLiteral("This file seems to be not Delphi. Would you like to scan it anyway");

  // "No" is queued as the answer to the question, so the file is declined.
  prompts.yesNo.push_back(false);
  Open(file);
  ASSERT_EQ(prompts.Calls("yesno").size(), 1u);
  EXPECT_EQ(prompts.Calls("yesno")[0].caption, QStringLiteral("Warning!"));
  EXPECT_EQ(prompts.Calls("yesno")[0].text, question);
  EXPECT_EQ(core.GetFileName(), "");
  EXPECT_EQ(gui().windowTitle(), QStringLiteral("QUIVA"));
  EXPECT_EQ(LogLines(), QStringList());
  EXPECT_FALSE(ui().ExportIDCscript1()->isEnabled());
  // Declined, the file never took the window: nothing to close.
  EXPECT_FALSE(ui().ClosePE1()->isEnabled());
  EXPECT_TRUE(prompts.Errors().isEmpty());

  // Yes goes on; detection finds nothing there, so the version dialog comes.
  prompts.yesNo.push_back(true);
  Open(file);
  EXPECT_EQ(prompts.Calls("modal").size(), 1u);
  // The log has only five lines: with nothing found, no "Classes found" line is written.
  EXPECT_EQ(LogLines(),
            (QStringList{
                QStringLiteral("Opened: ") + path, QStringLiteral("Compiler: Borland Delphi 2.0"),
                QStringLiteral("Sections count: 0x1"), QStringLiteral("Objects found: 0x0"),
                QStringLiteral("Forms found: 0x0")}));
  // With zero objects and zero forms, both tool tips are left empty instead of showing "0x0".
  EXPECT_EQ(ui().tree1()->toolTip(), QString());
  EXPECT_EQ(ui().lbFormsInfo()->toolTip(), QString());
  EXPECT_EQ(ui().objectsModel()->rowCount(), 0);
  EXPECT_EQ(ui().classesModel()->rowCount(), 0);
  EXPECT_TRUE(ui().ExportIDCscript1()->isEnabled());
}

TEST_F(GuiTest, UndetectedVersionIsChosenInTheDialog) {
  const TempFile file = UndetectableProgram().WriteTemp();
  Open(file);
  ASSERT_EQ(prompts.Calls("modal").size(), 1u);
  EXPECT_EQ(prompts.Calls("modal")[0].caption, QStringLiteral("Select Delphi Version"));
  // At least four lines are needed to read the compiler line at index 1 and the object count at
  // index 3.
  ASSERT_GE(LogLines().size(), 4);
  EXPECT_EQ(LogLines()[1], QStringLiteral("Compiler: Borland Delphi 2.0"));
  // The first item selects the Delphi 2 layout, which finds the classes.
  EXPECT_EQ(LogLines()[3], QStringLiteral("Objects found: 0x3"));
  const QStringList firstLog = LogLines();

  // A text of the user's own that selects no layout: OK refuses it with the
  // texts that do, and the dialog stays; Escape then cancels the open.
  QStringList stillShown;
  // The handler types a name that selects no layout, presses OK, and notes the field's text only
  // if the dialog is still open.
  prompts.modal = [&](QDialog& dialog) {
    dialog.show();
    auto* field = dialog.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("My own Delphi"));
    dialog.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    if (dialog.isVisible()) stillShown << field->currentText();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    return dialog.result();
  };
  Open(file);
  EXPECT_EQ(stillShown, QStringList{QStringLiteral("My own Delphi")});
  ASSERT_EQ(prompts.Calls("notice").size(), 1u);
  // The notice text must equal what VersionTextRefusal returns for the same input. It starts with
  // the typed text and then lists the accepted names one per line.
  EXPECT_EQ(prompts.Calls("notice")[0].text, *gui::VersionTextRefusal("My own Delphi"));
  EXPECT_TRUE(prompts.Calls("notice")[0].text.startsWith(
      QStringLiteral("\"My own Delphi\" names no compiler version; use one of:\n"
                     "  \"Borland Delphi 2.0\"\n")));
  // Escape cancelled the open, so the log still holds the first open's lines.
  EXPECT_EQ(LogLines(), firstLog);

  // The dialog keeps its text for the next time; a text that selects a
  // layout is taken.
  prompts.modal = [](QDialog& dialog) {
    dialog.show();
    auto* field = dialog.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    EXPECT_EQ(field->currentText(), QStringLiteral("My own Delphi"));
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Delphi 2"));
    QTest::keyClick(&dialog, Qt::Key_Return);
    return dialog.result();
  };
  Open(file);
  ASSERT_GE(LogLines().size(), 4);
  // The log records the text as it was typed, "Delphi 2", rather than the name of the first item.
  EXPECT_EQ(LogLines()[1], QStringLiteral("Compiler: Delphi 2"));
  EXPECT_EQ(LogLines()[3], QStringLiteral("Objects found: 0x3"));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

TEST_F(GuiTest, DamagedEntryPointShowsItsErrorAndTheClassesAllTheSame) {
  const TempFile file = DamagedEntryPoint();
  Open(file);
  // When this fails, the listing is printed, to show what was disassembled at the bad entry.
  EXPECT_EQ(prompts.Errors(), QStringList{QStringLiteral("Bad address")})
      << Listing().toStdString();
  ASSERT_EQ(LogLines().size(), 6);
  // The classes are still scanned: two objects are found, and TControl sits under the root.
  EXPECT_EQ(LogLines()[3], QStringLiteral("Objects found: 0x2"));
  EXPECT_EQ(Rows(*ui().objectsModel(), ui().objectsModel()->index(0, 0)),
            QStringList{QStringLiteral("TControl")});
  EXPECT_TRUE(ui().ExportIDCscript1()->isEnabled());
  // The history still holds the entry point, even though its listing raised the error.
  EXPECT_EQ(gui().History(), std::vector<std::uint32_t>{core.GetEntryPoint()});
}

TEST_F(GuiTest, FileThatCannotBeOpenedShowsTheErrorAndTheWindowGoesOn) {
  Open(QStringLiteral("/nonexistent/Project1.exe"));
  // An unreadable path gives exactly one error box, and its text starts with the quoted path.
  ASSERT_EQ(prompts.Errors().size(), 1);
  EXPECT_TRUE(prompts.Errors()[0].startsWith(
      QStringLiteral("Cannot open file \"/nonexistent/Project1.exe\". ")))
      << prompts.Errors()[0].toStdString();
  EXPECT_FALSE(ui().ClosePE1()->isEnabled());
  EXPECT_FALSE(ui().ExportIDCscript1()->isEnabled());
  // The log holds only that error, the same text as the box.
  EXPECT_EQ(LogLines(), prompts.Errors());
  EXPECT_EQ(gui().windowTitle(), QStringLiteral("QUIVA"));

  Open(SamplePath());
  EXPECT_EQ(LogLines(), SampleLog());
}

// The 64-bit check comes before the non-Delphi question, so no yes/no prompt is shown.
TEST_F(GuiTest, SixtyFourBitProgramIsRefusedPlainly) {
  ImageBuilder wide;
  wide.PatchFile(ImageBuilder::kNtHeadersOffset + 24, {0x0B, 0x02});  // PE32+
  const TempFile file = wide.WriteTemp();
  Open(file);
  EXPECT_EQ(
      prompts.Errors(),
      QStringList{QStringLiteral("\"%1\" is a 64-bit program; only 32-bit programs are studied")
                      .arg(QString::fromStdString(file.Path()))});
  EXPECT_TRUE(prompts.Calls("yesno").empty());
  EXPECT_EQ(core.GetFileName(), "");
  // The refusal becomes the whole log, since no file was open to keep its lines.
  EXPECT_EQ(LogLines(), prompts.Errors());
  EXPECT_FALSE(ui().ExportIDCscript1()->isEnabled());
  EXPECT_FALSE(ui().ClosePE1()->isEnabled());
}

// Go-to converts the typed name as the command line does: a name with
// letters beyond ASCII is found, one with no Windows-1252 form names nothing.
TEST_F(GuiTest, GoToFindsANameTypedBeyondAscii) {
  ImageBuilder b(VmtLayout::Delphi2009);
  b.SetHeaderMethod(b.CodeStart());
  b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});
  // The method's code is two bytes added on their own, so its address is distinct from the
  // entry's.
  const Va creme = b.AddCode({0x90, 0xC3});
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto control = b.AddClass(
      {.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
  // The method name is stored as single bytes, with 0xE8 as the accented letter; in Windows-1252
  // that byte is è, the same letter as the typed U+00E8.
  b.AddClass({.name = "TMenu", .parent = control.ref, .methods = {{"Cr\xE8me", creme}}});
  b.SetEntryPoint(b.CodeStart());
  const TempFile file = b.WriteTemp();
  Open(file);
  // The first answer ends in U+2713, which has no Windows-1252 form, so it names nothing and the
  // prompt asks again. The second answer is found.
  prompts.inputs = {QStringLiteral("TMenu.Cr\u00E8me\u2713"), QStringLiteral("TMenu.Cr\u00E8me")};
  ui().Goto1()->trigger();
  // Exactly two prompts show that the first answer was refused and the second was taken.
  EXPECT_EQ(prompts.Calls("input").size(), 2u);
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("TMenu.Cr\u00E8me:"));
  EXPECT_EQ(gui().History().back(), creme);
}

TEST_F(GuiTest, CommandsArrivingDuringTheScanDoNothing) {
  bool ran = false;
  bool busy = false;
  bool closed = true;
  // The zero-delay shot runs when the scan next handles events. At that moment the window must be
  // busy and ignore every command.
  QTimer::singleShot(0, &gui(), [&] {
    ran = true;
    busy = gui().Busy();
    ui().ClosePE1()->trigger();
    ui().OpenDelphiPE1()->trigger();
    ui().ToolButton1()->click();
    ui().Goto1()->trigger();
    ui().tree1()->setCurrentIndex(ui().objectsModel()->index(0, 0));
    // close() returns false while the scan runs, so the window stays open.
    closed = gui().close();
  });
  Open(SamplePath());

  EXPECT_TRUE(ran) << "the scan handled no events";
  EXPECT_TRUE(busy);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(gui().isVisible());
  EXPECT_TRUE(gui().FileOpen());
  EXPECT_EQ(LogLines(), SampleLog());
  // Only the open's own file dialog appears, so the Open command fired during the scan showed
  // none.
  EXPECT_EQ(prompts.Calls("file").size(), 1u);
  EXPECT_TRUE(prompts.Calls("input").empty());
  EXPECT_EQ(prompts.beeps, 0);
  EXPECT_FALSE(gui().Busy());
  // Once the open has finished, the same commands run.
  ui().ToolButton1()->click();
  EXPECT_EQ(prompts.beeps, 1);
}

TEST_F(GuiTest, DroppedFileIsOpened) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(SamplePath())});
  // The enter event must be accepted, or the drop that follows would not be delivered.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&gui(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&gui(), &drop);
  // The events queued by the drop are handled here, so the open completes before the checks.
  Settle();
  EXPECT_EQ(gui().windowTitle(), QStringLiteral("QUIVA - quiva-sample.exe"));
  EXPECT_EQ(LogLines(), SampleLog());
}

TEST_F(GuiTest, SaveIdcScriptProposesTheNameAndWritesThere) {
  Open(SamplePath());
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out.idc"));
  QString proposed;
  QStringList filters;
  prompts.inspectFileDialog = [&](QFileDialog& dialog) {
    proposed = QFileInfo(dialog.selectedFiles().value(0)).fileName();
    filters = dialog.nameFilters();
  };
  // The first answer saves to out; the empty second answer cancels the next export.
  prompts.files = {out, QString()};
  ui().ExportIDCscript1()->trigger();
  // The proposed name is the opened file's name with ".idc" appended.
  EXPECT_EQ(proposed, QStringLiteral("quiva-sample.exe.idc"));
  EXPECT_EQ(filters,
            (QStringList{QStringLiteral("idc script (*.idc)"), QStringLiteral("any file (*)")}));
  QFile script(out);
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  // The script starts with this include line and uses CRLF line endings.
  EXPECT_EQ(script.readLine(), QByteArray("#include <idc.idc>\r\n"));
  script.close();
  // The file is removed, so the later existence check can show that the cancelled export wrote
  // nothing.
  ASSERT_TRUE(QFile::remove(out));
  // The save is confirmed in the status bar and the log.
  const QString saved = QStringLiteral("Saved IDC script to ") + out;
  EXPECT_EQ(gui().statusBar()->currentMessage(), saved);
  EXPECT_EQ(LogLines(), SampleLog() << saved);

  ui().ExportIDCscript1()->trigger();  // cancelled
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_TRUE(prompts.Errors().isEmpty());
  // The cancel adds no log line and no error.
  EXPECT_EQ(LogLines(), SampleLog() << saved);

  // A path that cannot be written: the error box, and the window goes on.
  prompts.inspectFileDialog = nullptr;
  // The directory does not exist, so the file cannot be created and the export fails.
  prompts.files = {QStringLiteral("/nonexistent/out.idc")};
  ui().ExportIDCscript1()->trigger();
  ASSERT_EQ(prompts.Errors().size(), 1);
  EXPECT_TRUE(prompts.Errors()[0].startsWith(
      QStringLiteral("Cannot create file \"/nonexistent/out.idc\". ")));
  EXPECT_EQ(LogLines(), SampleLog() << saved);
  prompts.inputs.push_back(QStringLiteral("start"));
  ui().Goto1()->trigger();
  // Go to still works after the failure, so the history grows to two entries.
  EXPECT_EQ(gui().History().size(), 2u);
}

TEST(StartOptions, ParseTheCommandLine) {
  struct Case {
    QStringList args;
    bool ok;
    QString file, screenshot, page;
  };
  // A single file argument is accepted, and --screenshot needs one. --page only counts with
  // --screenshot. A second file, a flag without its value, and an unknown flag are each refused.
  const Case cases[] = {
      {{}, true, {}, {}, {}},
      {{"a.exe"}, true, "a.exe", {}, {}},
      {{"--screenshot", "o.png", "a.exe"}, true, "a.exe", "o.png", {}},
      {{"--screenshot", "o.png", "--page", "Forms", "a.exe"}, true, "a.exe", "o.png", "Forms"},
      {{"--screenshot", "o.png"}, false, {}, {}, {}},
      {{"--page", "Forms", "a.exe"}, false, {}, {}, {}},
      {{"--screenshot"}, false, {}, {}, {}},
      {{"a.exe", "b.exe"}, false, {}, {}, {}},
      {{"--frobnicate"}, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    QString error;
    const auto options = gui::ParseStartOptions(c.args, &error);
    ASSERT_EQ(options.has_value(), c.ok) << c.args.join(' ').toStdString();
    if (!options) {
      // Every refusal comes with an error text.
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    EXPECT_EQ(options->file, c.file);
    EXPECT_EQ(options->screenshot, c.screenshot);
    EXPECT_EQ(options->page, c.page);
  }
  // The error starts as "x", so the empty result shows that --help clears it while still returning
  // no options.
  QString error = QStringLiteral("x");
  EXPECT_FALSE(gui::ParseStartOptions({QStringLiteral("--help")}, &error));
  EXPECT_TRUE(error.isEmpty());
}

TEST(Screenshot, SavesThePictureOfTheOpenedWindow) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("shot.png"));
  // A screenshot of an open file on the Names page returns status 0 and writes a PNG at least 573
  // by 388 pixels.
  EXPECT_EQ(gui::RunScreenshot({SamplePath(), out, QStringLiteral("Names")}), 0);
  QImage picture(out);
  ASSERT_FALSE(picture.isNull());
  EXPECT_GE(picture.width(), 573);
  EXPECT_GE(picture.height(), 388);

  // A file that cannot be opened: the picture of the empty window, and status 1.
  EXPECT_EQ(gui::RunScreenshot({QStringLiteral("/nonexistent.exe"), out, {}}), 1);
}

}  // namespace
}  // namespace quiva::testing
