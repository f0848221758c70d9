// The File menu's exports for other tools: enabled with an open file, the
// proposed name and filters, the written file, a cancel and an unwritable path.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>

#include "GuiFixture.h"
#include "gui/HostExportActions.h"
#include "gui/MainWindow.h"

namespace quiva::testing {
namespace {

TEST_F(GuiTest, HostExportsBesideTheIdcScript) {
  ASSERT_EQ(ui().hostExports().size(), std::size(gui::kHostExportActions));
  for (QAction* item : ui().hostExports()) EXPECT_FALSE(item->isEnabled());
  Open(SamplePath());
  for (QAction* item : ui().hostExports()) EXPECT_TRUE(item->isEnabled());

  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out.map"));
  QString proposed;
  QStringList filters;
  prompts.inspectFileDialog = [&](QFileDialog& dialog) {
    proposed = QFileInfo(dialog.selectedFiles().value(0)).fileName();
    filters = dialog.nameFilters();
  };
  prompts.files = {out, QString()};
  QAction* map = ui().hostExports().back();
  EXPECT_EQ(map->text(), QStringLiteral("Save MAP file..."));
  map->trigger();
  EXPECT_EQ(proposed, QStringLiteral("quiva-sample.exe.map"));
  EXPECT_EQ(filters,
            (QStringList{QStringLiteral("MAP file (*.map)"), QStringLiteral("any file (*)")}));
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("Publics by Value"));
  file.close();
  ASSERT_TRUE(QFile::remove(out));
  const QString saved = QStringLiteral("Saved MAP file to ") + out;
  EXPECT_EQ(gui().statusBar()->currentMessage(), saved);
  EXPECT_EQ(LogLines().back(), saved);

  map->trigger();  // cancelled
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_TRUE(prompts.Errors().isEmpty());

  prompts.inspectFileDialog = nullptr;
  prompts.files = {QStringLiteral("/nonexistent/out.py")};
  ui().hostExports().front()->trigger();
  ASSERT_EQ(prompts.Errors().size(), 1);
  EXPECT_TRUE(prompts.Errors()[0].startsWith(
      QStringLiteral("Cannot create file \"/nonexistent/out.py\". ")));

  ui().ClosePE1()->trigger();
  for (QAction* item : ui().hostExports()) EXPECT_FALSE(item->isEnabled());
}

// Each save proposes a name of its own: the two Python scripts, for two
// hosts, must not replace each other.
TEST_F(GuiTest, EachExportProposesANameOfItsOwn) {
  Open(SamplePath());
  QStringList proposed;
  prompts.inspectFileDialog = [&](QFileDialog& dialog) {
    proposed << QFileInfo(dialog.selectedFiles().value(0)).fileName();
  };
  for (QAction* item : ui().hostExports()) {
    prompts.files.push_back(QString());
    item->trigger();
  }
  EXPECT_EQ(proposed, (QStringList{"quiva-sample.exe.ida.py", "quiva-sample.exe.ghidra.py",
                                   "quiva-sample.exe.dd32", "quiva-sample.exe.map"}));
}

}  // namespace
}  // namespace quiva::testing
