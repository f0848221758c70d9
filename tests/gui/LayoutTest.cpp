// The remembered layout: the nine values read in order up to the first one
// that is missing or no 32-bit number, applied to the main window at start,
// and written once when it closes, after the close flow. Every test keeps the
// store in a temporary folder of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>
#include <vector>

#include "MainWindowParts.h"
#include "RecordingPrompts.h"
#include "analysis/QuivaCore.h"
#include "gui/AppWindows.h"
#include "gui/LayoutSettings.h"
#include "gui/ListingNames.h"
#include "gui/MainWindow.h"
#include "gui/Placement.h"

namespace quiva::gui {
namespace {

using test::RecordingPrompts;
using testing::MainWindowParts;

int SplitterSizeOf(QWidget* pane) {
  auto* splitter = qobject_cast<QSplitter*>(pane->parentWidget());
  return splitter->sizes().at(splitter->indexOf(pane));
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    QSettings::setPath(LayoutStoreFormat(), QSettings::UserScope, temp_.path());
    SetLayoutStoreOpener(nullptr);
  }
  void TearDown() override {
    windows_.reset();
    SetLayoutStoreOpener(nullptr);
    SetFrameProbe(nullptr);
  }

  // A window manager's frame of known size, reported once the test says the
  // manager has framed the window; until then no frame is known.
  void StandInFrame(const bool& known) {
    SetFrameProbe([&known](const QWidget&) -> std::optional<QMargins> {
      if (!known) return std::nullopt;
      return kFrame;
    });
  }
  // What the window sees when its frame arrives: an event that makes it look again.
  static void FrameArrives(QWidget& window) {
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activate);
    QCoreApplication::processEvents();
  }
  static constexpr QMargins kFrame{3, 22, 3, 5};

  void Store(const QString& name, const QVariant& value) {
    const std::unique_ptr<QSettings> store = OpenLayoutStore();
    store->setValue(name, value);
  }

  // One run of the program: the windows, the layout applied, the window shown.
  TfGUI& Start() {
    windows_ = std::make_unique<AppWindows>(prompts_);
    TfGUI& gui = *windows_->fGUI;
    QObject::connect(&gui, &TfGUI::Closed, [this] { closed_ = true; });
    gui.LoadLayout();
    gui.show();
    QCoreApplication::processEvents();
    return gui;
  }

  [[nodiscard]] LayoutParts Parts() const {
    TfGUI& gui = *windows_->fGUI;
    return LayoutParts{&gui, MainWindowParts(gui).sidebar(), MainWindowParts(gui).tree1(),
                       MainWindowParts(gui).lbFormsInfo(), MainWindowParts(gui).clTree()};
  }

  [[nodiscard]] QString StoreFile() const {
    return QDir(temp_.path()).filePath(QStringLiteral("QUIVA.layout"));
  }

  QTemporaryDir temp_;
  RecordingPrompts prompts_;
  std::unique_ptr<AppWindows> windows_;
  bool closed_ = false;
};

TEST_F(LayoutTest, FirstRunKeepsTheBuiltInLayoutAndClosingWritesAllNine) {
  TfGUI& gui = Start();

  EXPECT_EQ(gui.frameGeometry().topLeft(), QPoint(0, 0));
  // The client area below the menu bar.
  EXPECT_EQ(gui.width(), 573);
  EXPECT_EQ(gui.height() - gui.menuBar()->height(), 388);
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).sidebar()), 358);
  EXPECT_FALSE(QFile::exists(StoreFile())) << "nothing is written at start";

  gui.close();

  EXPECT_TRUE(closed_);
  const std::unique_ptr<QSettings> store = OpenLayoutStore();
  for (const char* name : kLayoutValueNames) {
    EXPECT_EQ(store->value(QString::fromLatin1(name)).typeId(), QMetaType::Int) << name;
  }
  const LayoutValues saved = ReadLayoutValues(*store);
  EXPECT_EQ(saved.left, 0);
  EXPECT_EQ(saved.top, 0);
  EXPECT_EQ(saved.maximized, 0);
  EXPECT_EQ(saved.sidebarWidth, 358);
  EXPECT_EQ(saved.objTreeHeight, 145);
  EXPECT_EQ(saved.formsListHeight, 130);
  EXPECT_EQ(saved.clsTreeHeight, 139);
}

TEST_F(LayoutTest, AllNineValuesAreAppliedAndComeBackUnchanged) {
  const LayoutValues stored{40, 30, 760, 520, 0, 300, 100, 90, 120};
  {
    const std::unique_ptr<QSettings> store = OpenLayoutStore();
    ASSERT_TRUE(WriteLayoutValues(*store, stored));
  }
  TfGUI& gui = Start();

  EXPECT_EQ(gui.frameGeometry(), QRect(40, 30, 760, 520));
  EXPECT_FALSE(gui.isMaximized());
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).sidebar()), 300);
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).tree1()), 100);
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).lbFormsInfo()), 90);
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).clTree()), 120);

  // Every page once, as a user would look at them; nothing may drift.
  for (int i = 0; i < MainWindowParts(gui).sidebar()->count(); ++i) {
    MainWindowParts(gui).sidebar()->setCurrentIndex(i);
    QCoreApplication::processEvents();
  }
  gui.close();

  EXPECT_EQ(ReadLayoutValues(*OpenLayoutStore()), stored);
}

TEST_F(LayoutTest, OnlyExactlyOneMaximizes) {
  const std::vector<std::pair<int, bool>> cases = {{1, true}, {2, false}, {0, false}, {-1, false}};
  for (const auto& [value, maximized] : cases) {
    SCOPED_TRACE(value);
    const LayoutValues stored{10,           20,           600,          400,         value,
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    ASSERT_TRUE(WriteLayoutValues(*OpenLayoutStore(), stored));
    TfGUI& gui = Start();

    EXPECT_EQ(gui.isMaximized(), maximized);

    gui.close();
    EXPECT_EQ(ReadLayoutValues(*OpenLayoutStore()).maximized, maximized ? 1 : 0);
    windows_.reset();
    QFile::remove(StoreFile());
  }
}

TEST_F(LayoutTest, OnlyLeftAndTopMoveTheWindowAndKeepTheBuiltInSizes) {
  Store(QStringLiteral("gui.left"), 120);
  Store(QStringLiteral("gui.top"), 80);
  TfGUI& gui = Start();

  EXPECT_EQ(gui.frameGeometry().topLeft(), QPoint(120, 80));
  EXPECT_EQ(gui.width(), 573);
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).sidebar()), 358);
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).tree1()), 145);
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).lbFormsInfo()), 130);
  EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).clTree()), 139);
}

TEST_F(LayoutTest, ReadingStopsAtTheFirstValueThatIsNoNumber) {
  struct Case {
    const char* name;
    QVariant top;
  };
  const std::vector<Case> cases = {
      {"text of digits", QVariant(QStringLiteral("12"))},
      {"64-bit number", QVariant(qlonglong(12))},
      {"floating-point number", QVariant(12.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(StoreFile());
    const LayoutValues stored{55, 66, 700, 500, 1, 200, 50, 60, 70};
    ASSERT_TRUE(WriteLayoutValues(*OpenLayoutStore(), stored));
    Store(QStringLiteral("gui.top"), c.top);

    TfGUI& gui = Start();

    EXPECT_EQ(gui.frameGeometry().topLeft(), QPoint(55, 0));
    EXPECT_EQ(gui.width(), 573);
    EXPECT_FALSE(gui.isMaximized());
    EXPECT_EQ(SplitterSizeOf(MainWindowParts(gui).sidebar()), 358);
    windows_.reset();
  }
}

TEST_F(LayoutTest, ClosingWithAFileOpenClosesItBeforeTheValuesAreWritten) {
  TfGUI& gui = Start();
  gui.OpenPath(QStringLiteral(QUIVA_SOURCE_DIR "/samples/quiva-sample.exe"));
  ASSERT_TRUE(gui.FileOpen());
  ASSERT_TRUE(prompts_.errors.isEmpty()) << prompts_.errors.join(u'\n').toStdString();

  bool fileOpenWhenWritten = true;
  QString captionWhenWritten;
  SetLayoutStoreOpener([&] {
    fileOpenWhenWritten = gui.FileOpen();
    captionWhenWritten = gui.windowTitle();
    return OpenLayoutStore();
  });
  gui.close();

  EXPECT_FALSE(fileOpenWhenWritten);
  EXPECT_EQ(captionWhenWritten, "QUIVA");
  EXPECT_TRUE(GetAnalyzerCore().GetFileName().empty());
  EXPECT_EQ(ReadLayoutValues(*OpenLayoutStore()).clsTreeHeight, 139);
}

TEST_F(LayoutTest, AStoreThatRefusesTheWriteIsReportedAndTheWindowStillCloses) {
  // A folder path that runs through a plain file can never be created.
  QFile blocker(QDir(temp_.path()).filePath(QStringLiteral("plain-file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QSettings::setPath(LayoutStoreFormat(), QSettings::UserScope,
                     QDir(temp_.path()).filePath(QStringLiteral("plain-file/config")));
  TfGUI& gui = Start();

  gui.close();

  EXPECT_TRUE(closed_);
  EXPECT_FALSE(gui.isVisible());
  ASSERT_EQ(prompts_.errors.size(), 1);
  EXPECT_TRUE(prompts_.errors.front().startsWith("Cannot save the window layout to \""))
      << prompts_.errors.front().toStdString();
}

TEST_F(LayoutTest, TheStoredOuterRectangleComesBackRunAfterRunWhenTheFrameIsKnownLate) {
  const LayoutValues stored{150, 100, 906, 627, 0, 300, 100, 90, 120};
  ASSERT_TRUE(WriteLayoutValues(*OpenLayoutStore(), stored));
  bool frameKnown = false;
  StandInFrame(frameKnown);
  for (int run = 1; run <= 10; ++run) {
    SCOPED_TRACE(run);
    frameKnown = false;
    TfGUI& gui = Start();
    FrameArrives(gui);
    EXPECT_EQ(gui.geometry().size(), QSize(906, 627)) << "before its frame is known";

    frameKnown = true;
    FrameArrives(gui);
    EXPECT_EQ(gui.geometry(), QRect(153, 122, 900, 600));
    // Placed once: what the user does afterwards stays.
    gui.setGeometry(160, 130, 900, 600);
    FrameArrives(gui);
    EXPECT_EQ(gui.geometry(), QRect(160, 130, 900, 600));
    gui.setGeometry(153, 122, 900, 600);

    gui.close();
    EXPECT_EQ(ReadLayoutValues(*OpenLayoutStore()), stored);
    windows_.reset();
  }
}

TEST_F(LayoutTest, AFrameKnownAtStartPlacesTheWindowAtOnce) {
  const LayoutValues stored{150, 100, 906, 627, 0, 300, 100, 90, 120};
  ASSERT_TRUE(WriteLayoutValues(*OpenLayoutStore(), stored));
  const bool frameKnown = true;
  StandInFrame(frameKnown);
  TfGUI& gui = Start();

  EXPECT_EQ(gui.geometry(), QRect(153, 122, 900, 600));
  gui.close();
  EXPECT_EQ(ReadLayoutValues(*OpenLayoutStore()), stored);
}

TEST_F(LayoutTest, AWindowClosedMaximizedIsRestoredToItsOuterRectangle) {
  const LayoutValues stored{0, 0, 806, 627, 1, 300, 100, 90, 120};
  ASSERT_TRUE(WriteLayoutValues(*OpenLayoutStore(), stored));
  bool frameKnown = false;
  StandInFrame(frameKnown);
  TfGUI& gui = Start();
  ASSERT_TRUE(gui.isMaximized());
  const QRect maximized = gui.geometry();

  // Known while maximized: the placement waits for the restore.
  frameKnown = true;
  FrameArrives(gui);
  EXPECT_TRUE(gui.isMaximized());
  EXPECT_EQ(gui.geometry(), maximized);

  gui.showNormal();
  QCoreApplication::processEvents();
  FrameArrives(gui);
  EXPECT_EQ(gui.geometry(), QRect(3, 22, 800, 600)) << "the title bar lies on the screen";
}

// A window closed maximized stores the rectangle it is restored to, with a
// frame known or not: stored as the normal one, the maximized rectangle left
// nothing to restore to at the next start.
TEST_F(LayoutTest, AWindowClosedMaximizedStoresItsNormalRectangle) {
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "no frame known");
    const LayoutValues stored{40, 30, 606, 427, 1, 300, 100, 90, 120};
    ASSERT_TRUE(WriteLayoutValues(*OpenLayoutStore(), stored));
    const bool frameKnown = framed;
    StandInFrame(frameKnown);
    TfGUI& gui = Start();
    ASSERT_TRUE(gui.isMaximized());
    ASSERT_NE(gui.geometry().size(), QSize(606, 427));

    gui.close();

    const LayoutValues saved = ReadLayoutValues(*OpenLayoutStore());
    EXPECT_EQ(saved.left, 40);
    EXPECT_EQ(saved.top, 30);
    EXPECT_EQ(saved.width, 606);
    EXPECT_EQ(saved.height, 427);
    EXPECT_EQ(saved.maximized, 1);
    windows_.reset();
    SetFrameProbe(nullptr);
    QFile::remove(StoreFile());
  }
}

TEST(OuterPlacement, TheClientRectangleForAStoredOuterOne) {
  const QList<QRect> screens = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 800, 600)};
  const QPoint topLeft(0, 0);
  const QPoint designedPos(0, 0);
  const QSize designedClient(573, 407);
  const QMargins frame(1, 20, 1, 5);
  struct Case {
    const char* name;
    OuterPlacement placement;
    QMargins frame;
    QRect client;
  };
  const std::vector<Case> cases = {
      {"all four, frame known", {150, 100, 902, 625}, frame, QRect(151, 120, 900, 600)},
      {"all four, no frame yet", {150, 100, 902, 625}, QMargins(), QRect(150, 100, 902, 625)},
      {"position only: the designed client size",
       {120, 80, {}, {}},
       frame,
       QRect(121, 100, 573, 407)},
      {"left only", {55, {}, {}, {}}, frame, QRect(56, 20, 573, 407)},
      {"on the second screen", {1500, 100, 400, 300}, frame, QRect(1501, 120, 398, 275)},
      {"partly off the screens", {-300, -10, 400, 300}, frame, QRect(-299, 10, 398, 275)},
      {"wholly right of every screen", {2100, 100, 400, 300}, frame, QRect(1, 20, 398, 275)},
      {"wholly above every screen", {10, -400, 400, 300}, frame, QRect(1, 20, 398, 275)},
      {"crept off to the top left", {-2000, -1000, 577, 457}, frame, QRect(1, 20, 575, 432)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClientRectFor(c.placement, designedPos, designedClient, c.frame, screens, topLeft),
              c.client);
  }
  // Without any screen to test against, nothing moves.
  EXPECT_EQ(ClientRectFor({2100, 100, 400, 300}, designedPos, designedClient, frame, {}, topLeft),
            QRect(2101, 120, 398, 275));
}

// The store's own file must keep a number apart from a text of digits, which
// Qt's INI files do not; a fresh folder makes Qt read the file anew.
TEST_F(LayoutTest, TheStoreFileKeepsNumbersApartFromTexts) {
  {
    const std::unique_ptr<QSettings> store = OpenLayoutStore();
    store->setValue(QStringLiteral("gui.left"), 12);
    store->setValue(QStringLiteral("gui.top"), QStringLiteral("12"));
    store->setValue(QStringLiteral("gui.width"), qlonglong(12));
    store->setValue(QStringLiteral("note"), QStringLiteral("two\nlines \\ and = sign"));
  }
  QTemporaryDir fresh;
  ASSERT_TRUE(
      QFile::copy(StoreFile(), QDir(fresh.path()).filePath(QStringLiteral("QUIVA.layout"))));
  QSettings::setPath(LayoutStoreFormat(), QSettings::UserScope, fresh.path());

  const std::unique_ptr<QSettings> store = OpenLayoutStore();
  EXPECT_EQ(store->value(QStringLiteral("gui.left")), QVariant(12));
  EXPECT_EQ(store->value(QStringLiteral("gui.left")).typeId(), QMetaType::Int);
  EXPECT_EQ(store->value(QStringLiteral("gui.top")).typeId(), QMetaType::QString);
  EXPECT_EQ(store->value(QStringLiteral("gui.width")).typeId(), QMetaType::LongLong);
  EXPECT_EQ(store->value(QStringLiteral("note")).toString(), "two\nlines \\ and = sign");
  const LayoutValues read = ReadLayoutValues(*store);
  EXPECT_EQ(read.left, 12);
  EXPECT_FALSE(read.top.has_value());
  EXPECT_FALSE(read.width.has_value());
}

// "Show names" of the disassembly pane is kept beside the nine values.
TEST_F(LayoutTest, ShowNamesIsRememberedBesideTheNineValues) {
  TfGUI& gui = Start();
  EXPECT_TRUE(MainWindowParts(gui).listingNames()->Shown()) << "on by default";
  MainWindowParts(gui).listingNames()->Action()->trigger();
  gui.close();
  {
    const std::unique_ptr<QSettings> store = OpenLayoutStore();
    EXPECT_EQ(store->value(QString::fromLatin1(kShowNamesKey)), QVariant(0));
    EXPECT_TRUE(ReadLayoutValues(*store).clsTreeHeight.has_value());
  }
  EXPECT_FALSE(MainWindowParts(Start()).listingNames()->Shown());
}

// So is "Whole routine", on by default too.
TEST_F(LayoutTest, WholeRoutineIsRememberedBesideTheNineValues) {
  TfGUI& gui = Start();
  EXPECT_TRUE(MainWindowParts(gui).listingNames()->WholeRoutine()) << "on by default";
  MainWindowParts(gui).listingNames()->WholeRoutineAction()->trigger();
  gui.close();
  {
    const std::unique_ptr<QSettings> store = OpenLayoutStore();
    EXPECT_EQ(store->value(QString::fromLatin1(kWholeRoutineKey)), QVariant(0));
    EXPECT_FALSE(ReadWholeRoutine(*store));
  }
  TfGUI& again = Start();
  EXPECT_FALSE(MainWindowParts(again).listingNames()->WholeRoutine());
  MainWindowParts(again).listingNames()->WholeRoutineAction()->trigger();
  again.close();
  EXPECT_TRUE(ReadWholeRoutine(*OpenLayoutStore()));
}

}  // namespace
}  // namespace quiva::gui
