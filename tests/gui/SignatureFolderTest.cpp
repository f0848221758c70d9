// The File menu's signatures folder: chosen in its dialog, remembered, and
// applied to the files opened afterwards, each library name's source in the
// names grid's tool tip.
#include <QAction>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <fstream>

#include "GuiFixture.h"
#include "LibraryImages.h"
#include "gui/LayoutSettings.h"
#include "gui/NamesModel.h"
#include "gui/SignatureFolder.h"
#include "signatures/SignatureMaker.h"

namespace quiva::testing {
namespace {

// Both the constructor and the destructor write a null string as the remembered signatures folder,
// so a folder chosen here is not carried into the tests run before or after this one.
class SignatureFolderMenu : public GuiTest {
 protected:
  SignatureFolderMenu() {
    const std::unique_ptr<QSettings> store = gui::OpenActiveLayoutStore();
    gui::WriteSignatureFolder(*store, QString());
  }
  ~SignatureFolderMenu() override {
    const std::unique_ptr<QSettings> store = gui::OpenActiveLayoutStore();
    gui::WriteSignatureFolder(*store, QString());
  }
};

TEST_F(SignatureFolderMenu, ChosenRememberedAndAppliedWithTheSourceInTheToolTip) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  {
    // The signatures are made from the library package's own image, so their names can match
    // routines in the program opened later; each ofstream is a temporary that closes at the end of
    // its statement, so both files are complete before the folder is chosen.
    const LibraryPackage package;
    PeImage image(package.b.Bytes());
    image.ReadHeaders();
    const std::vector<std::uint8_t> bytes =
        WriteSignatureFile({.packages = {MakePackageSignatures(image, "rtltest.bpl")}});
    std::ofstream(folder.filePath(QStringLiteral("rtl.qsig")).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A file in the same folder without a valid header; the rest of the folder must still load,
    // and the log must name this file's fault once.
    std::ofstream(folder.filePath(QStringLiteral("bad.qsig")).toStdString()) << "nonsense";
  }
  // The queued path answers the folder dialog that the menu action opens, so nothing waits for a
  // person.
  prompts.files.push_back(folder.path());
  gui().findChild<QAction*>(QStringLiteral("SignaturesFolder1"))->trigger();
  {
    const std::unique_ptr<QSettings> store = gui::OpenActiveLayoutStore();
    EXPECT_EQ(gui::ReadSignatureFolder(*store), folder.path());
  }

  const LibraryProgram program;
  const TempFile file = program.b.WriteTemp();
  Open(file);
  const gui::NamesModel& names = *ui().namesModel();
  bool found = false;
  for (int row = 0; row < names.rowCount(); ++row) {
    const QModelIndex name = names.index(row, gui::NamesModel::kNameColumn);
    const QString text = names.data(name, Qt::DisplayRole).toString();
    if (text == QStringLiteral("start")) {
      // Only names taken from signatures carry a tool tip; a name the program itself provides must
      // have none.
      EXPECT_FALSE(names.data(name, Qt::ToolTipRole).isValid()) << "the file's own name";
    }
    if (text != QStringLiteral("System.@LStrAsg")) continue;
    found = true;
    EXPECT_EQ(names.data(name, Qt::ToolTipRole).toString(),
              QStringLiteral("name from signatures of rtltest.bpl"));
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(LogLines().filter(QStringLiteral("it does not start with \"QSIG\"")).size() == 1)
      << LogLines().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(LogLines().contains(QStringLiteral(
      "Signatures: 5 routines named, 1 confirmed by VMT slots, 1 contradicted by VMT slots")))
      << LogLines().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace quiva::testing
