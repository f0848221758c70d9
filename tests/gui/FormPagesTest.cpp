// The Forms sheet's "Form" and "Events" pages over a program with a form
// resource, the double click from an event to its handler, and "Save forms
// and units..." with its question before overwriting.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QListView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "FormStreamBuilder.h"
#include "GuiFixture.h"
#include "gui/AddressListModel.h"
#include "gui/FormResourcePages.h"

namespace quiva::testing {
namespace {

// The program holds TForm1 with two published methods at known code addresses, and a TFORM1 form
// resource whose OnCreate and OnClick name those methods, so each event row can show its handler's
// address.
struct FormProgram {
  ImageBuilder b{VmtLayout::Delphi2009};
  Va create = 0, click = 0;

  FormProgram() {
    b.SetHeaderMethod(b.CodeStart());
    b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});
    create = b.AddCode({0xC3});
    click = b.AddCode({0x33, 0xC0, 0xC3});
    const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
    const auto control = b.AddClass(
        {.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
    const auto form = b.AddClass({.name = "TForm", .parent = control.ref, .unit = "Forms"});
    b.AddClass({.name = "TForm1",
                .parent = form.ref,
                .unit = "Main",
                .methods = {{"FormCreate", create}, {"Button1Click", click}}});
    // Each End() closes the open property list or object; the two objects nest as in the expected
    // text, with Button1 inside Form1.
    b.AddResources({{.name = std::string("TFORM1"),
                     .data = FormStreamBuilder()
                                 .Object("TForm1", "Form1")
                                 .Prop("Caption")
                                 .Str("Main")
                                 .Prop("OnCreate")
                                 .Ident("FormCreate")
                                 .End()
                                 .Object("TButton", "Button1")
                                 .Prop("OnClick")
                                 .Ident("Button1Click")
                                 .End()
                                 .End()
                                 .End()
                                 .Bytes()}});
  }
};

class FormPagesTest : public GuiTest {
 protected:
  // Looks for the sidebar tab by its text rather than by a fixed index, then selects the first
  // form. Settle lets the pages fill before the test reads them.
  void SelectFirstForm() {
    for (int i = 0; i < ui().sidebar()->count(); ++i) {
      if (ui().sidebar()->tabText(i) == QStringLiteral("Forms")) ui().sidebar()->setCurrentIndex(i);
    }
    ui().lbFormsInfo()->setCurrentIndex(ui().formsModel()->index(0, 0));
    Settle();
  }
};

TEST_F(FormPagesTest, FormTextAndEventsBesideDumpAndFunctions) {
  FormProgram program;
  const TempFile file = program.b.WriteTemp();
  Open(file);
  SelectFirstForm();
  QTabWidget& pages = *ui().FormPages();
  // Pages 0 and 1 are the dump and functions pages the test name refers to; the form text and the
  // events come after them.
  ASSERT_EQ(pages.count(), 4);
  EXPECT_EQ(pages.tabText(2), QStringLiteral("Form"));
  EXPECT_EQ(pages.tabText(3), QStringLiteral("Events"));
  gui::FormResourcePages& forms = *ui().FormResources();
  EXPECT_EQ(PaneText(*forms.SynEditForm),
            QStringLiteral("object Form1: TForm1\n  Caption = 'Main'\n  OnCreate = FormCreate\n"
                           "  object Button1: TButton\n    OnClick = Button1Click\n  end\nend"));
  // Each row starts with the handler's address in eight hex digits, resolved from the method names
  // in TForm1's table.
  EXPECT_EQ(Rows(*forms.eventsModel),
            QStringList({QString::asprintf("%08X Form1.OnCreate = FormCreate", program.create),
                         QString::asprintf("%08X Button1.OnClick = Button1Click", program.click)}));

  pages.setCurrentIndex(3);
  Settle();
  QListView& events = *forms.lbEvents;
  const QModelIndex button = forms.eventsModel->index(1, 0);
  events.setCurrentIndex(button);
  DoubleClick(events.viewport(), events.visualRect(button).center());
  // The double click on row 1 goes to the OnClick handler: the newest history entry is its
  // address, and the listing opens at its label.
  EXPECT_EQ(gui().History().back(), program.click);
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("TForm1.Button1Click:"));
  EXPECT_TRUE(prompts.Errors().isEmpty());

  // Closing the program has to empty both the form text and the events list.
  ui().ClosePE1()->trigger();
  EXPECT_EQ(forms.SynEditForm->text(), QString());
  EXPECT_EQ(forms.eventsModel->rowCount(), 0);
}

// Rows longer than the page scroll sideways, each shown whole: rows of one
// size took the first row's width and cut the longer ones with "...".
TEST_F(FormPagesTest, EventRowsScrollSidewaysInsteadOfBeingCut) {
  ImageBuilder b{VmtLayout::Delphi2009};
  b.SetHeaderMethod(b.CodeStart());
  b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});
  const Va hide = b.AddCode({0xC3});
  const Va click = b.AddCode({0xC3});
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto control = b.AddClass(
      {.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
  const auto form = b.AddClass({.name = "TForm", .parent = control.ref, .unit = "Forms"});
  // A 50-character component name makes the event row wider than the list's viewport; the
  // ASSERT_GT below checks that this holds.
  const std::string longName = "ButtonThatConfirmsEveryChangeOfTheCustomerAddress1";
  b.AddClass({.name = "TForm1",
              .parent = form.ref,
              .unit = "Main",
              .methods = {{"FormHide", hide}, {longName + "Click", click}}});
  b.AddResources({{.name = std::string("TFORM1"),
                   .data = FormStreamBuilder()
                               .Object("TForm1", "Form1")
                               .Prop("OnHide")
                               .Ident("FormHide")
                               .End()
                               .Object("TButton", longName)
                               .Prop("OnClick")
                               .Ident(longName + "Click")
                               .End()
                               .End()
                               .End()
                               .Bytes()}});
  const TempFile file = b.WriteTemp();
  Open(file);
  SelectFirstForm();
  ui().FormPages()->setCurrentIndex(3);
  Settle();

  QListView& events = *ui().FormResources()->lbEvents;
  const gui::AddressListModel& rows = *ui().FormResources()->eventsModel;
  ASSERT_EQ(rows.rowCount(), 2);
  const QModelIndex shortRow = rows.index(0, 0);
  const QModelIndex longRow = rows.index(1, 0);
  ASSERT_LT(shortRow.data().toString().size(), longRow.data().toString().size());
  const int longWidth = events.fontMetrics().horizontalAdvance(longRow.data().toString());
  ASSERT_GT(longWidth, events.viewport()->width()) << "the row must not fit the page";
  // The long row's rectangle must be as wide as its whole text, together with no elision and a
  // scroll range covering the overflow.
  EXPECT_GE(events.visualRect(longRow).width(), longWidth);
  EXPECT_EQ(events.textElideMode(), Qt::ElideNone);
  EXPECT_GE(events.horizontalScrollBar()->maximum(), longWidth - events.viewport()->width());
}

TEST_F(FormPagesTest, SaveFormsAndUnitsAsksBeforeOverwriting) {
  FormProgram program;
  const TempFile file = program.b.WriteTemp();
  Open(file);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quiva-gui-recover-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(ui().Saveformsandunits1()->isEnabled());

  // Each trigger consumes one scripted path, so the list is refilled before every save.
  prompts.files = {QString::fromStdString(dir.string())};
  ui().Saveformsandunits1()->trigger();
  for (const char* name : {"Main.dfm", "Main.pas", "Project.dpr"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  }
  // None of the three files existed yet, so nothing was asked.
  EXPECT_TRUE(prompts.Calls("yesno").empty());

  // The files exist now: "No" leaves them as they are.
  std::ofstream(dir / "Main.pas") << "mine";
  prompts.files = {QString::fromStdString(dir.string())};
  prompts.yesNo = {false};
  ui().Saveformsandunits1()->trigger();
  ASSERT_EQ(prompts.Calls("yesno").size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(dir / "Main.pas"), 4u);
  prompts.files = {QString::fromStdString(dir.string())};
  prompts.yesNo = {true};
  ui().Saveformsandunits1()->trigger();
  EXPECT_GT(std::filesystem::file_size(dir / "Main.pas"), 4u);
  EXPECT_TRUE(prompts.Errors().isEmpty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quiva::testing
