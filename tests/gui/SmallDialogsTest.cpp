// The version dialog, the about box, the progress window, the help message,
// the website and the models under the views.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "GuiFixture.h"
#include "gui/AboutBox.h"
#include "gui/AddressListModel.h"
#include "gui/NamesModel.h"
#include "gui/NodeTreeModel.h"
#include "gui/ObjTreeWindow.h"
#include "gui/ProgressWindow.h"
#include "gui/VersionDialog.h"

namespace quiva::testing {
namespace {

TEST_F(GuiTest, VersionDialogOffersTheFiveVersionsFirstOnePreset) {
  const gui::TfSelectDelphiVer& dialog = *windows->fSelectDelphiVer;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Delphi Version"));
  EXPECT_EQ(dialog.Text(), QStringLiteral("Borland Delphi 2.0"));
  QStringList items;
  for (int i = 0; i < dialog.ComboBox1->count(); ++i) items << dialog.ComboBox1->itemText(i);
  EXPECT_EQ(items,
            (QStringList{"Borland Delphi 2.0", "Borland Delphi 3.0", "Borland Delphi 4.0 - 5.0",
                         "Borland Delphi 6.0 - 7.0 and higher", "Borland Delphi 2009"}));
  EXPECT_TRUE(dialog.ComboBox1->isEditable());
  EXPECT_EQ(dialog.Button1->text(), QStringLiteral("OK"));
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(dialog.Label1->text().startsWith(
      QStringLiteral("Delphi version wasn't detected automatically. Please, choose it")));
}

TEST_F(GuiTest, AboutBoxUnderlinesItsWebsiteLabelAndOpensTheWebsite) {
  gui().About1->trigger();
  gui::TfAbout& about = *windows->fAbout;
  ASSERT_TRUE(about.isVisible());
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(about.Label1->text(), QStringLiteral("QUIVA"));
  EXPECT_EQ(about.Label3->text(), QStringLiteral("Please, visit our website"));

  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(about.Label3, &enter);
  EXPECT_TRUE(about.Label3->font().underline());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(about.Label3, &leave);
  EXPECT_FALSE(about.Label3->font().underline());

  // Closed by its own means: no website.
  about.close();
  EXPECT_TRUE(prompts.urls.empty());

  gui().About1->trigger();
  QTest::mouseClick(about.Label3, Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  ASSERT_EQ(prompts.urls.size(), 1u);
  EXPECT_EQ(prompts.urls[0], QUrl(QStringLiteral(QUIVA_WEBSITE_URL)));
}

TEST_F(GuiTest, HelpMenuShowsTheContentsMessageAndTheWebsite) {
  gui().Contents1->trigger();
  ASSERT_EQ(prompts.Calls("notice").size(), 1u);
  EXPECT_EQ(prompts.Calls("notice")[0].text,
            QStringLiteral("This feature planned but\nnot yet implemented"));
  EXPECT_EQ(prompts.Calls("notice")[0].caption, QStringLiteral("QUIVA"));
  gui().Visitwebsite1->trigger();
  EXPECT_EQ(prompts.urls, std::vector<QUrl>{QUrl(QStringLiteral(QUIVA_WEBSITE_URL))});
}

TEST_F(GuiTest, ProgressCallbackTakesTheLowestEightBits) {
  const gui::TfProgress& progress = *windows->fProgress;
  EXPECT_EQ(progress.Label1->text(), QStringLiteral("Progress"));
  EXPECT_TRUE(progress.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(progress.windowFlags() & Qt::WindowStaysOnTopHint);
  gui().ProgressCallback(0x132);
  EXPECT_EQ(progress.ProgressBar1->value(), 0x32);
  gui().ProgressCallback(7);
  EXPECT_EQ(progress.ProgressBar1->value(), 7);
}

TEST_F(GuiTest, ModelsKeepTheirContract) {
  const auto checked = [](QAbstractItemModel* model) {
    return std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  };
  // Watched while the open fills them, the close empties them and a search runs.
  auto objects = checked(gui().objectsModel);
  auto types = checked(gui().classesModel);
  auto forms = checked(gui().formsModel);
  auto methods = checked(gui().methodsModel);
  auto names = checked(gui().namesModel);
  Open(SamplePath());
  gui().lbFormsInfo->setCurrentIndex(gui().formsModel->index(0, 0));
  EXPECT_GT(gui().methodsModel->rowCount(), 0);
  auto hierarchy = checked(const_cast<gui::NodeTreeModel*>(&windows->fObjTree->Model()));
  gui().ClosePE1->trigger();
  Open(SamplePath());
  EXPECT_GT(gui().namesModel->rowCount(), 1);
}

}  // namespace
}  // namespace quiva::testing
