// Navigation in the disassembly pane (the go-to dialog, the history, the
// double-click) and the views that lead to addresses: the forms page, the
// classes page and the names grid.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFocusEvent>
#include <QListView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "GuiFixture.h"
#include "gui/AddressListModel.h"
#include "gui/NamesModel.h"
#include "gui/NodeTreeModel.h"

namespace quiva::testing {
namespace {

const SampleFacts kFacts = BuildSampleImage().facts;

class Navigation : public GuiTest {
 protected:
  Navigation() {
    // Room for the listing's operands, so the mouse can reach them.
    gui().resize(1400, 900);
    Open(SamplePath());
    Settle();
  }

  // The listing pane's point over the character at a position of its text.
  QPoint PointAt(int position) {
    QsciScintilla& pane = *ui().SynEdit1();
    const auto x = static_cast<int>(pane.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION,
                                                       0UL, static_cast<long>(position)));
    const auto y = static_cast<int>(pane.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION,
                                                       0UL, static_cast<long>(position)));
    const auto height =
        static_cast<int>(pane.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    return {x + 2, y + height / 2};
  }

  // Double-clicks the listing inside the first occurrence of text.
  void DoubleClickListing(const QString& text) {
    const int at = static_cast<int>(ui().SynEdit1()->text().indexOf(text));
    ASSERT_GE(at, 0) << text.toStdString();
    DoubleClick(ui().SynEdit1()->viewport(), PointAt(at + 1));
    Settle();
  }

  std::vector<std::uint32_t> History(std::initializer_list<std::uint32_t> after) {
    std::vector<std::uint32_t> h{kFacts.entry};
    h.insert(h.end(), after);
    return h;
  }

  void ShowPage(const QString& caption) {
    for (int i = 0; i < ui().sidebar()->count(); ++i) {
      if (ui().sidebar()->tabText(i) == caption) ui().sidebar()->setCurrentIndex(i);
    }
    Settle();
  }
};

TEST_F(Navigation, GoToTakesNamesAndHexadecimalAndRefusesTheRest) {
  prompts.inputs = {QStringLiteral("0x401000"), QStringLiteral("$401000"),
                    QStringLiteral("123456789"), QStringLiteral("500000"),
                    QStringLiteral("TForm1.Button1Click")};
  ui().Goto1()->trigger();

  const auto asked = prompts.Calls("input");
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[0].caption, QStringLiteral("Go To Address"));
  // The prompt, then the text the field starts with: the text typed last.
  const QStringList expected = {
      "Enter Address (e.g. 401000)|", "Enter Address (e.g. 401000)|0x401000",
      "Enter Address (e.g. 401000)|$401000", "Enter Address (e.g. 401000)|123456789",
      "Enter Address (e.g. 401000)|500000"};
  for (std::size_t i = 0; i < asked.size(); ++i)
    EXPECT_EQ(asked[i].text, expected[static_cast<qsizetype>(i)]);
  // Each refusal says why: no such name, or an address in no section.
  QStringList notices;
  for (const PromptCall& call : prompts.Calls("notice")) notices << call.text;
  EXPECT_EQ(notices, (QStringList{gui::GoToRefusal(QStringLiteral("0x401000")),
                                  gui::GoToRefusal(QStringLiteral("$401000")),
                                  gui::GoToRefusal(QStringLiteral("123456789")),
                                  QStringLiteral("Address doesn't belong to any section")}));
  EXPECT_EQ(notices[0], QStringLiteral("No name \"0x401000\" is known, and it is no address: an "
                                       "address is 1 to 8 hexadecimal digits, e.g. 401000"));
  EXPECT_EQ(prompts.Calls("notice")[0].caption, QStringLiteral("QUIVA"));
  EXPECT_EQ(gui().History(), History({kFacts.button1Click}));
  EXPECT_EQ(gui().HistoryIndex(), 1);
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("TForm1.Button1Click:"));

  // Hexadecimal digits in either case, through the G key.
  prompts.inputs = {QStringLiteral("401000")};
  QTest::keyClick(ui().SynEdit1(), Qt::Key_G);
  EXPECT_EQ(gui().History(), History({kFacts.button1Click, 0x401000}));
  EXPECT_TRUE(ListingFirstLine().startsWith(QStringLiteral("00401000 ")));

  // "start" is a name in the table; cancelling changes nothing.
  prompts.inputs = {QStringLiteral("start"), std::nullopt};
  QTest::keyClick(ui().SynEdit1(), Qt::Key_G, Qt::ShiftModifier);
  QTest::keyClick(ui().SynEdit1(), Qt::Key_G);
  EXPECT_EQ(gui().History(), History({kFacts.button1Click, 0x401000, kFacts.entry}));
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("start:"));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

TEST_F(Navigation, BackForgetsTheAddressLeftAndBeepsAtTheFirst) {
  ui().ToolButton1()->click();
  EXPECT_EQ(prompts.beeps, 1);
  EXPECT_EQ(gui().History(), History({}));

  prompts.inputs = {QStringLiteral("4011B0"), QStringLiteral("4011F0")};
  ui().Goto1()->trigger();
  ui().Goto1()->trigger();
  EXPECT_EQ(gui().History(), History({kFacts.button1Click, 0x4011F0}));

  QTest::keyClick(ui().SynEdit1(), Qt::Key_Escape);
  EXPECT_EQ(gui().History(), History({kFacts.button1Click}));
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("TForm1.Button1Click:"));
  ui().ToolButton1()->click();
  EXPECT_EQ(gui().History(), History({}));
  EXPECT_EQ(gui().HistoryIndex(), 0);
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("start:"));
  ui().ToolButton1()->click();
  EXPECT_EQ(prompts.beeps, 2);
}

TEST_F(Navigation, DoubleClickInTheListingFollowsAddressesOnly) {
  // The address column: a line break before the word, which reads as nothing.
  DoubleClickListing(QStringLiteral("00401D23"));
  EXPECT_EQ(gui().History(), History({}));
  // A register behind a blank.
  DoubleClickListing(QStringLiteral("ebp"));
  EXPECT_EQ(gui().History(), History({}));
  // The digits of a call target, behind its "$".
  DoubleClickListing(QStringLiteral("00401158"));
  EXPECT_EQ(gui().History(), History({0x401158}));
  EXPECT_TRUE(ListingFirstLine().startsWith(QStringLiteral("00401158 ")));
  // The word at the caret, by the keyboard.
  QsciScintilla& pane = *ui().SynEdit1();
  prompts.inputs = {QStringLiteral("start")};
  ui().Goto1()->trigger();
  const int at = static_cast<int>(pane.text().indexOf(QStringLiteral("00401160")));
  pane.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(at + 3));
  QTest::keyClick(&pane, Qt::Key_Return);
  EXPECT_EQ(gui().History(), History({0x401158, kFacts.entry, 0x401160}));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

TEST_F(Navigation, FormsListShowsTheDeclarationAndFunctionsLeadToTheCode) {
  ShowPage(QStringLiteral("Forms"));
  QListView& forms = *ui().lbFormsInfo();
  QTest::mouseClick(forms.viewport(), Qt::LeftButton, Qt::NoModifier,
                    forms.visualRect(ui().formsModel()->index(0, 0)).center());
  const QString dump = PaneText(*ui().SynEdit2());
  EXPECT_TRUE(dump.startsWith(QStringLiteral("{ class addr = 401A7C }\n"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("\nTForm1 = class(TForm)\n")));
  const QStringList functions = Rows(*ui().methodsModel());
  ASSERT_GE(functions.size(), 2);
  EXPECT_EQ(functions[0], QStringLiteral("procedure Button1Click"));
  EXPECT_EQ(functions[1], QStringLiteral("procedure FormCreate"));
  EXPECT_EQ(ui().FormPages()->currentIndex(), 0);

  // Another form replaces both.
  forms.setCurrentIndex(ui().formsModel()->index(1, 0));
  EXPECT_TRUE(PaneText(*ui().SynEdit2()).contains(QStringLiteral("\nTForm2 = class(TForm)\n")));
  EXPECT_EQ(Rows(*ui().methodsModel()).front(), QStringLiteral("procedure FormShow"));
  forms.setCurrentIndex(ui().formsModel()->index(0, 0));

  ui().FormPages()->setCurrentIndex(1);
  Settle();
  QListView& methods = *ui().lbMethods();
  const QModelIndex formCreate = ui().methodsModel()->index(1, 0);
  methods.setCurrentIndex(formCreate);
  DoubleClick(methods.viewport(), methods.visualRect(formCreate).center());
  EXPECT_EQ(gui().History(), History({0x4011F0}));
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("TForm1.FormCreate:"));

  // Enter on an item does what the double-click does.
  methods.setCurrentIndex(ui().methodsModel()->index(0, 0));
  QTest::keyClick(methods.viewport(), Qt::Key_Return);
  EXPECT_EQ(gui().History(), History({0x4011F0, kFacts.button1Click}));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

TEST_F(Navigation, FormsPanesAreFilledOnlyWhenTheUserPicksAForm) {
  ShowPage(QStringLiteral("Forms"));
  QListView& forms = *ui().lbFormsInfo();
  // The list moves its current item to the first form when it gets the focus.
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(&forms, &focus);
  Settle();
  EXPECT_EQ(ui().SynEdit2()->text(), QString());
  EXPECT_EQ(ui().methodsModel()->rowCount(), 0);

  QTest::mouseClick(forms.viewport(), Qt::LeftButton, Qt::NoModifier,
                    forms.visualRect(ui().formsModel()->index(1, 0)).center());
  EXPECT_TRUE(PaneText(*ui().SynEdit2()).contains(QStringLiteral("\nTForm2 = class(TForm)\n")));
  // The keyboard picks as well.
  QTest::keyClick(forms.viewport(), Qt::Key_Up);
  EXPECT_TRUE(PaneText(*ui().SynEdit2()).contains(QStringLiteral("\nTForm1 = class(TForm)\n")));
}

TEST_F(Navigation, ClassesTreeShowsTheSelectedTypesPrintout) {
  ShowPage(QStringLiteral("Classes"));
  const gui::NodeTreeModel& types = *ui().classesModel();
  const QModelIndex enumerations = types.index(2, 0);
  ASSERT_EQ(enumerations.data().toString(), QStringLiteral("Enumeration"));
  ui().clTree()->setCurrentIndex(enumerations);
  EXPECT_EQ(ui().SynEdit4()->text(), QString());

  ui().clTree()->setCurrentIndex(types.index(0, 0, enumerations));
  const QString printout = PaneText(*ui().SynEdit4());
  EXPECT_EQ(printout,
            QStringLiteral("// $401000\nBoolean = (\n  False,\n  True\n);\n\n// Unit: System"));

  // A group node leaves the pane as it was.
  ui().clTree()->setCurrentIndex(types.index(0, 0));
  EXPECT_EQ(PaneText(*ui().SynEdit4()), printout);
}

TEST_F(Navigation, NamesGridDoubleClickGoesToTheRowsAddress) {
  ShowPage(QStringLiteral("Names"));
  const gui::NamesModel& names = *ui().namesModel();
  QModelIndex row;
  for (int r = 0; r < names.rowCount(); ++r) {
    if (names.index(r, 1).data().toString() == QStringLiteral("TForm1.FormCreate"))
      row = names.index(r, 1);
  }
  ASSERT_TRUE(row.isValid());
  EXPECT_EQ(names.index(row.row(), 0).data().toString(), QStringLiteral("004011F0"));
  QTableView& grid = *ui().NamesGrid();
  grid.scrollTo(row);
  grid.setCurrentIndex(row);
  DoubleClick(grid.viewport(), grid.visualRect(row).center());
  EXPECT_EQ(gui().History(), History({0x4011F0}));
  // Both cells carry the address.
  EXPECT_EQ(names.index(row.row(), 0).data(gui::AddressRole).value<quint32>(), 0x4011F0u);
  EXPECT_EQ(grid.columnWidth(0), 85);
  EXPECT_EQ(grid.columnWidth(1), 258);
}

}  // namespace
}  // namespace quiva::testing
