// The version dialog, the about box, the progress window, the help message,
// the website and the models under the views.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <optional>
#include <set>
#include <vector>

#include "GuiFixture.h"
#include "gui/AboutBox.h"
#include "gui/AddressListModel.h"
#include "gui/ClassHierarchy.h"
#include "gui/NamesModel.h"
#include "gui/NodeTreeModel.h"
#include "gui/ObjTreeWindow.h"
#include "gui/Placement.h"
#include "gui/ProgressWindow.h"
#include "gui/Prompts.h"
#include "gui/VersionDialog.h"

namespace quiva::testing {
namespace {

TEST_F(GuiTest, VersionDialogOffersTheVersionsFirstOnePreset) {
  const gui::TfSelectDelphiVer& dialog = *windows->fSelectDelphiVer;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Delphi Version"));
  EXPECT_EQ(dialog.Text(), QStringLiteral("Borland Delphi 2.0"));
  QStringList items;
  for (int i = 0; i < dialog.ComboBox1->count(); ++i) items << dialog.ComboBox1->itemText(i);
  EXPECT_EQ(items, (QStringList{"Borland Delphi 2.0", "Borland Delphi 3.0",
                                "Borland Delphi 4.0 - 5.0", "Borland Delphi 6.0 - 7.0 and higher",
                                "Borland Delphi 2009", "Embarcadero Delphi 2010 - 12"}));
  EXPECT_TRUE(dialog.ComboBox1->isEditable());
  EXPECT_EQ(dialog.Button1->text(), QStringLiteral("OK"));
  EXPECT_TRUE(dialog.Label1->text().startsWith(
      QStringLiteral("Delphi version wasn't detected automatically. Please, choose it")));
}

// The close button cancels the open, as Escape does.
TEST_F(GuiTest, VersionDialogAsksForTheCloseButtonOnly) {
  const gui::TfSelectDelphiVer& dialog = *windows->fSelectDelphiVer;
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  for (const Qt::WindowType button : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
    EXPECT_FALSE(flags & button) << button;
  }
  // Nothing to maximize or resize.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.width(), 342);
}

// Under a window manager a window's frame is known only while it is shown,
// some moments after it shows; the main window here gets its own frame only
// after the dialog first shows, and is moved by the user before the second
// showing. Every showing ends centred over the main window as it is then.
TEST_F(GuiTest, VersionDialogIsCentredOverTheWindowAtEveryShowing) {
  constexpr QMargins kFrame{3, 22, 3, 5};
  std::set<const QWidget*> framed;
  gui::SetFrameProbe([&framed](const QWidget& window) -> std::optional<QMargins> {
    if (!window.isVisible() || !framed.contains(&window)) return std::nullopt;
    return kFrame;
  });
  struct Showing {
    QRect outer;  // the dialog's, once its frame is known
    QPoint ownerCentre;
  };
  std::vector<Showing> showings;
  prompts.modal = [&](QDialog& dialog) {
    dialog.show();
    Settle();
    framed.insert(&gui());
    framed.insert(&dialog);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&dialog, &activate);
    Settle();
    showings.push_back({gui::OuterRect(dialog), gui::OuterRect(gui()).center()});
    dialog.accept();
    framed.erase(&dialog);  // a hidden window has no frame
    return QDialog::Accepted;
  };
  const TempFile file = UndetectableProgram().WriteTemp();
  Open(file);
  gui().move(160, 120);
  Settle();
  Open(file);
  Open(file);
  gui::SetFrameProbe(nullptr);

  ASSERT_EQ(showings.size(), 3u);
  for (std::size_t i = 0; i < showings.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const Showing& seen = showings[i];
    EXPECT_EQ(seen.outer.size(), QSize(342, 106).grownBy(kFrame));
    // Centres of rectangles of odd and even size differ by rounding only.
    EXPECT_LE((seen.outer.center() - seen.ownerCentre).manhattanLength(), 1)
        << seen.outer.center().x() << "," << seen.outer.center().y() << " over "
        << seen.ownerCentre.x() << "," << seen.ownerCentre.y();
  }
  EXPECT_NE(showings[0].ownerCentre, showings[1].ownerCentre) << "the window was moved";
}

// Runs show while a timer looks at the message box it opens, then closes it.
void WithMessageBox(const std::function<void()>& show,
                    const std::function<void(QMessageBox&)>& look) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    look(*box);
    box->done(QMessageBox::No);
  });
  show();
  EXPECT_TRUE(seen);
}

TEST(OutsideText, MessageBoxesAndLabelsShowItAsPlainText) {
  // An update server's error page, read as the notice's first line.
  const QString text = QStringLiteral(
      "'<html><body>404 Not Found <a href=\"http://x\">x</a><img src=\"y.png\"></body></html>' is "
      "not a valid integer value");
  gui::QtPrompts prompts;
  const std::vector<std::pair<const char*, std::function<void()>>> boxes = {
      {"error", [&] { prompts.ShowError(nullptr, text); }},
      {"notice", [&] { prompts.Notice(nullptr, text); }},
      {"question", [&] { (void)prompts.AskYesNo(nullptr, QStringLiteral("Warning!"), text); }},
  };
  for (const auto& [name, show] : boxes) {
    SCOPED_TRACE(name);
    WithMessageBox(show, [&](QMessageBox& box) {
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      EXPECT_EQ(box.text(), text);
      const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << "to copy it";
    });
  }

  gui::TfProgress progress;
  progress.SetLabel(text);
  EXPECT_EQ(progress.findChild<QLabel*>(QStringLiteral("Label1"))->textFormat(), Qt::PlainText);
}

TEST(OutsideText, AFileDialogLeavesNoCompletionPopUpBehind) {
  QTemporaryDir dir;
  for (const char* name : {"quiva-a.exe", "quiva-b.exe"}) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QFileDialog dialog(nullptr, QStringLiteral("Open Delphi executable"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(dir.path());
  auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->completer(), nullptr);
  QCompleter& completer = *field->completer();
  bool popupShown = false;
  // A full path typed while the pop-up offers names, then Enter.
  QTimer::singleShot(0, [&] {
    field->setText(dir.filePath(QStringLiteral("quiva-")));
    completer.setCompletionPrefix(dir.filePath(QStringLiteral("quiva-")));
    // The dialog reads the folder in the background; on a busy machine the
    // names may not be there yet.
    for (int i = 0; i < 500 && completer.completionCount() == 0; ++i) {
      QThread::msleep(10);
      QCoreApplication::processEvents();
      completer.setCompletionPrefix(dir.filePath(QStringLiteral("quiva-")));
    }
    completer.complete();
    popupShown = completer.popup()->isVisible();
    field->setText(dir.filePath(QStringLiteral("quiva-a.exe")));
    QMetaObject::invokeMethod(&dialog, "accept");
  });

  const QString chosen = gui::QtPrompts().RunFileDialog(dialog);

  EXPECT_TRUE(popupShown);
  EXPECT_TRUE(chosen.endsWith(QStringLiteral("quiva-a.exe"))) << chosen.toStdString();
  EXPECT_FALSE(completer.popup()->isVisible());
  // A folder the completer was still reading brings the pop-up back later.
  completer.complete();
  QCoreApplication::processEvents();
  EXPECT_FALSE(completer.popup()->isVisible());
}

TEST_F(GuiTest, WithoutABrowserTheWebsiteAddressIsShown) {
  prompts.browserStarts = false;
  const QString expected = gui::NoBrowserText(gui::WebsiteUrl());
  EXPECT_TRUE(expected.endsWith(QStringLiteral("\n" QUIVA_WEBSITE_URL)));

  ui().Visitwebsite1()->trigger();
  ui().About1()->trigger();
  QTest::mouseClick(windows->fAbout->Label3, Qt::LeftButton);

  ASSERT_EQ(prompts.Calls("notice").size(), 2u);
  for (const PromptCall& notice : prompts.Calls("notice")) EXPECT_EQ(notice.text, expected);
  EXPECT_EQ(prompts.urls.size(), 2u);
}

TEST_F(GuiTest, AboutBoxUnderlinesItsWebsiteLabelAndOpensTheWebsite) {
  ui().About1()->trigger();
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

  ui().About1()->trigger();
  QTest::mouseClick(about.Label3, Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  ASSERT_EQ(prompts.urls.size(), 1u);
  EXPECT_EQ(prompts.urls[0], QUrl(QStringLiteral(QUIVA_WEBSITE_URL)));
}

TEST_F(GuiTest, HelpMenuShowsTheContentsMessageAndTheWebsite) {
  ui().Contents1()->trigger();
  ASSERT_EQ(prompts.Calls("notice").size(), 1u);
  EXPECT_EQ(prompts.Calls("notice")[0].text,
            QStringLiteral("This feature planned but\nnot yet implemented"));
  EXPECT_EQ(prompts.Calls("notice")[0].caption, QStringLiteral("QUIVA"));
  ui().Visitwebsite1()->trigger();
  EXPECT_EQ(prompts.urls, std::vector<QUrl>{QUrl(QStringLiteral(QUIVA_WEBSITE_URL))});
}

TEST_F(GuiTest, ProgressCallbackTakesTheLowestEightBits) {
  const gui::TfProgress& progress = *windows->fProgress;
  EXPECT_EQ(progress.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
            QStringLiteral("Progress"));
  EXPECT_TRUE(progress.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(progress.windowFlags() & Qt::WindowStaysOnTopHint);
  gui().ProgressCallback(0x132);
  EXPECT_EQ(progress.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 0x32);
  gui().ProgressCallback(7);
  EXPECT_EQ(progress.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 7);
}

TEST_F(GuiTest, ModelsKeepTheirContract) {
  const auto checked = [](QAbstractItemModel* model) {
    return std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  };
  // Watched while the open fills them, the close empties them and a search runs.
  auto objects = checked(ui().objectsModel());
  auto types = checked(ui().classesModel());
  auto forms = checked(ui().formsModel());
  auto methods = checked(ui().methodsModel());
  auto names = checked(ui().namesModel());
  Open(SamplePath());
  ui().lbFormsInfo()->setCurrentIndex(ui().formsModel()->index(0, 0));
  EXPECT_GT(ui().methodsModel()->rowCount(), 0);
  auto hierarchy = checked(&windows->classHierarchy->Model());
  ui().ClosePE1()->trigger();
  Open(SamplePath());
  EXPECT_GT(ui().namesModel()->rowCount(), 1);
}

}  // namespace
}  // namespace quiva::testing
