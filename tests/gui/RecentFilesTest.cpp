// "Recent files" in the File menu: the bounded list, its place in the
// settings store, and the menu opening through the open flow.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include "GuiFixture.h"
#include "gui/LayoutSettings.h"
#include "gui/RecentFiles.h"

namespace quiva::testing {
namespace {

using gui::RecentFiles;

// Makes a path absolute against the working directory and drops "." segments, which is the form
// the list is expected to keep; "/data/./a.exe" comes out as "/data/a.exe".
QString Absolute(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

TEST(RecentFilesList, NewestFirstWithoutRepeatsAndBounded) {
  RecentFiles recent;
  recent.Add(QStringLiteral("/data/a.exe"));
  recent.Add(QStringLiteral("/data/b.exe"));
  // The "./" spelling names the same file as the first Add, so it moves a.exe back to the front
  // instead of adding a third entry.
  recent.Add(QStringLiteral("/data/./a.exe"));
  EXPECT_EQ(recent.Paths(), (QStringList{"/data/a.exe", "/data/b.exe"}))
      << "opened again: first, once";
  recent.Add(QString());
  EXPECT_EQ(recent.Paths().size(), 2) << "an empty path changes nothing";
  recent.Add(QStringLiteral("relative.exe"));
  EXPECT_EQ(recent.Paths().front(), Absolute(QStringLiteral("relative.exe")));

  // Twice the bound of adds leaves only the newest entries. The expected ends fit a bound of ten:
  // the adds run up to 19, and the ten newest go from 19 down to 10.
  for (int i = 0; i < 2 * RecentFiles::kMaxEntries; ++i) {
    recent.Add(QStringLiteral("/data/%1.exe").arg(i));
  }
  ASSERT_EQ(recent.Paths().size(), RecentFiles::kMaxEntries);
  EXPECT_EQ(recent.Paths().front(), QStringLiteral("/data/19.exe"));
  EXPECT_EQ(recent.Paths().back(), QStringLiteral("/data/10.exe")) << "the oldest went";

  // The first Remove takes off a listed path and the second names none, so the size drops by
  // exactly one.
  recent.Remove(QStringLiteral("/data/15.exe"));
  recent.Remove(QStringLiteral("/data/none.exe"));
  EXPECT_EQ(recent.Paths().size(), RecentFiles::kMaxEntries - 1);
  EXPECT_FALSE(recent.Paths().contains(QStringLiteral("/data/15.exe")));

  // As a store held them: empty texts, repeats and the surplus go.
  QStringList stored = {"/x.exe", "", "/y.exe", "/x.exe"};
  for (int i = 0; i < 20; ++i) stored << QStringLiteral("/z%1.exe").arg(i);
  // From the stored texts, the empty one and the second "/x.exe" go, and the earlier "/x.exe"
  // keeps its place. That puts "/z0.exe" third, and the "/z" paths fill the list up to the bound.
  const RecentFiles read(stored);
  ASSERT_EQ(read.Paths().size(), RecentFiles::kMaxEntries);
  EXPECT_EQ(read.Paths().mid(0, 3), (QStringList{"/x.exe", "/y.exe", "/z0.exe"}));
}

TEST(RecentFilesList, CaptionsNumberTheEntriesAndShowAmpersands) {
  // Index 0 gets the shortcut digit 1 and index 9 gets 0. A literal ampersand in the path is
  // doubled so the menu shows it rather than taking it as a shortcut marker.
  EXPECT_EQ(gui::RecentFileCaption(0, QStringLiteral("/data/a.exe")),
            QStringLiteral("&1 ") + QDir::toNativeSeparators(QStringLiteral("/data/a.exe")));
  EXPECT_EQ(gui::RecentFileCaption(9, QStringLiteral("/R&D/b.exe")),
            QStringLiteral("&0 ") + QDir::toNativeSeparators(QStringLiteral("/R&&D/b.exe")));
}

TEST(RecentFilesList, KeptInTheStoreAsOneTextAnEntry) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("store.layout"));
  {
    QSettings store(file, gui::LayoutStoreFormat());
    gui::WriteRecentFiles(store, {"/a.exe", "/b.exe", "/c.exe"});
    gui::WriteRecentFiles(store, {"/c.exe", "/a.exe"});
    store.setValue(QStringLiteral("gui.left"), 7);
  }
  QSettings store(file, gui::LayoutStoreFormat());
  EXPECT_EQ(gui::ReadRecentFiles(store), (QStringList{"/c.exe", "/a.exe"}))
      << "a shorter list leaves no old entry behind";
  EXPECT_EQ(store.value(QStringLiteral("gui.left")).toInt(), 7) << "the layout is untouched";
  // Each entry goes under its own key as a text value.
  EXPECT_EQ(store.value(gui::RecentFileKey(0)).typeId(), QMetaType::QString);

  // A value that is no text ends the list; a gap ends it too.
  store.setValue(gui::RecentFileKey(1), 12);
  store.setValue(gui::RecentFileKey(2), QStringLiteral("/after.exe"));
  EXPECT_EQ(gui::ReadRecentFiles(store), QStringList{"/c.exe"});
  store.clear();
  EXPECT_TRUE(gui::ReadRecentFiles(store).isEmpty());
}

class RecentFilesMenu : public GuiTest {
 protected:
  // Every test starts from an empty stored list whatever an earlier run left. The sync puts that
  // on disk before LoadLayout reads the store and builds the menu.
  RecentFilesMenu() {
    const std::unique_ptr<QSettings> store = gui::OpenActiveLayoutStore();
    gui::WriteRecentFiles(*store, {});
    store->sync();
    gui().LoadLayout();
  }

  // Separators are skipped, so the captions are the entries followed by "Clear list".
  QStringList Captions() const {
    QStringList captions;
    for (QAction* item : ui().RecentFiles1()->actions()) {
      if (!item->isSeparator()) captions << item->text();
    }
    return captions;
  }
  // Entries are found by object name, numbered from 1, so index 0 looks for "RecentFile1".
  QAction* Entry(int index) const {
    return ui().RecentFiles1()->findChild<QAction*>(QStringLiteral("RecentFile%1").arg(index + 1));
  }
};

TEST_F(RecentFilesMenu, AnOpenedFileComesFirstAndIsRemembered) {
  EXPECT_FALSE(ui().RecentFiles1()->menuAction()->isEnabled()) << "nothing yet";
  EXPECT_EQ(ui().RecentFiles1()->menuAction()->text(), QStringLiteral("Recent files"));

  const TempFile other = NonDelphiFile().WriteTemp();
  Open(SamplePath());
  EXPECT_EQ(gui().RecentFilePaths(), QStringList{Absolute(SamplePath())});
  EXPECT_TRUE(ui().RecentFiles1()->menuAction()->isEnabled());
  // A file that is no Delphi program and is declined is not remembered.
  prompts.yesNo = {false};
  Open(other);
  EXPECT_EQ(gui().RecentFilePaths(), QStringList{Absolute(SamplePath())});
  EXPECT_EQ(Captions(), (QStringList{gui::RecentFileCaption(0, Absolute(SamplePath())),
                                     QStringLiteral("Clear list")}));

  // The store holds the list, for the next start.
  EXPECT_EQ(gui::ReadRecentFiles(*gui::OpenActiveLayoutStore()),
            QStringList{Absolute(SamplePath())});
}

TEST_F(RecentFilesMenu, AnEntryOpensThroughTheOpenFlow) {
  Open(SamplePath());
  // The file is closed first, so only the entry's trigger can open it again.
  ui().ClosePE1()->trigger();
  ASSERT_FALSE(gui().FileOpen());
  ASSERT_NE(Entry(0), nullptr);
  Entry(0)->trigger();
  Settle();
  EXPECT_TRUE(gui().FileOpen());
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("start:"));
  EXPECT_TRUE(LogLines().size() > 1) << "the open flow's log";
  EXPECT_TRUE(prompts.Errors().isEmpty());
  EXPECT_TRUE(prompts.Calls("file").size() == 1) << "no file dialog for a recent file";
}

TEST_F(RecentFilesMenu, AMissingFileIsSaidAndTakenOff) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString gone = Absolute(folder.filePath(QStringLiteral("gone.exe")));
  // A copy of the sample opens as a real program. Opening the sample after it puts the copy
  // second, at index 1. It is deleted only after both opens.
  ASSERT_TRUE(QFile::copy(SamplePath(), gone));
  Open(gone);
  Open(SamplePath());
  ASSERT_TRUE(QFile::remove(gone));
  ASSERT_EQ(gui().RecentFilePaths(), (QStringList{Absolute(SamplePath()), gone}));
  ASSERT_NE(Entry(1), nullptr);
  Entry(1)->trigger();
  Settle();
  // Triggering the entry for the deleted copy gives one notice and takes the path off both the
  // menu and the store, while the sample stays open.
  const auto notices = prompts.Calls("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, QStringLiteral("\"%1\" no longer exists; it is taken off the "
                                            "recent files.")
                                 .arg(QDir::toNativeSeparators(gone)));
  EXPECT_EQ(gui().RecentFilePaths(), QStringList{Absolute(SamplePath())});
  EXPECT_EQ(gui::ReadRecentFiles(*gui::OpenActiveLayoutStore()),
            QStringList{Absolute(SamplePath())});
  EXPECT_TRUE(gui().FileOpen()) << "the open file stays";

  // "Clear list" empties the list, disables the submenu and clears the stored entries.
  ui().ClearRecentFiles1()->trigger();
  Settle();
  EXPECT_TRUE(gui().RecentFilePaths().isEmpty());
  EXPECT_FALSE(ui().RecentFiles1()->menuAction()->isEnabled());
  EXPECT_TRUE(gui::ReadRecentFiles(*gui::OpenActiveLayoutStore()).isEmpty());
}

}  // namespace
}  // namespace quiva::testing
