// Navigation in the disassembly pane (the go-to dialog, the history, the
// double-click) and the views that lead to addresses: the forms page, the
// classes page and the names grid.
#include <Qsci/qsciscintilla.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFocusEvent>
#include <QHeaderView>
#include <QListView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>

#include "GuiFixture.h"
#include "gui/AddressListModel.h"
#include "gui/NamesFilterModel.h"
#include "gui/NamesModel.h"
#include "gui/NodeTreeModel.h"

namespace quiva::testing {
namespace {

// Built once, for every test in the file. It gives the addresses the sample image is known to
// hold, such as its entry point and Button1Click.
const SampleFacts kFacts = BuildSampleImage().facts;

class Navigation : public GuiTest {
 protected:
  // Each test opens the sample, which shows its entry point, so the history starts with
  // kFacts.entry.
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
    // Double-clicks one character after the start of the text, so the click falls inside the word
    // and not on the boundary before it.
    const int at = static_cast<int>(ui().SynEdit1()->text().indexOf(text));
    ASSERT_GE(at, 0) << text.toStdString();
    DoubleClick(ui().SynEdit1()->viewport(), PointAt(at + 1));
    Settle();
  }

  // The expected history: the entry point the open went to, then the addresses given. History({})
  // means only the entry point.
  std::vector<std::uint32_t> History(std::initializer_list<std::uint32_t> after) {
    std::vector<std::uint32_t> h{kFacts.entry};
    h.insert(h.end(), after);
    return h;
  }

  // Looks the tab up by its caption. If no tab matches, the page stays where it was.
  void ShowPage(const QString& caption) {
    for (int i = 0; i < ui().sidebar()->count(); ++i) {
      if (ui().sidebar()->tabText(i) == caption) ui().sidebar()->setCurrentIndex(i);
    }
    Settle();
  }
};

// One trigger asks again after each refusal, until a name is accepted, so all five texts are used.
// "0x" and "$" prefixes are refused, and so are nine digits. "500000" reads as an address but lies
// in no section. Only the accepted name enters the history.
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
  // Each later prompt starts with the text refused before it.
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
  // The G key in the pane opens the same prompt as Goto1.
  QTest::keyClick(ui().SynEdit1(), Qt::Key_G);
  EXPECT_EQ(gui().History(), History({kFacts.button1Click, 0x401000}));
  EXPECT_TRUE(ListingFirstLine().startsWith(QStringLiteral("00401000 ")));

  // "start" is a name in the table; cancelling changes nothing.
  prompts.inputs = {QStringLiteral("start"), std::nullopt};
  // Shift+G opens it as well. The name "start" is accepted and goes to the entry point. The second
  // G gets nullopt, a cancel, which leaves the history and the listing as they were.
  QTest::keyClick(ui().SynEdit1(), Qt::Key_G, Qt::ShiftModifier);
  QTest::keyClick(ui().SynEdit1(), Qt::Key_G);
  EXPECT_EQ(gui().History(), History({kFacts.button1Click, 0x401000, kFacts.entry}));
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("start:"));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

// ToolButton1 goes back. At the first entry it beeps and leaves the history unchanged.
TEST_F(Navigation, BackForgetsTheAddressLeftAndBeepsAtTheFirst) {
  ui().ToolButton1()->click();
  EXPECT_EQ(prompts.beeps, 1);
  EXPECT_EQ(gui().History(), History({}));

  prompts.inputs = {QStringLiteral("4011B0"), QStringLiteral("4011F0")};
  ui().Goto1()->trigger();
  ui().Goto1()->trigger();
  EXPECT_EQ(gui().History(), History({kFacts.button1Click, 0x4011F0}));

  // Escape in the pane goes back, like ToolButton1.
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

// ToolButton2 goes forward, and Alt+Left and Alt+Right go back and forward.
TEST_F(Navigation, ForwardGoesAgainWhereBackCameFromUntilANewNavigation) {
  // The window's keys reach it only while it is the active window.
  gui().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&gui()));
  ui().ToolButton2()->click();
  EXPECT_EQ(prompts.beeps, 1) << "nothing to go forward to";

  prompts.inputs = {QStringLiteral("4011B0"), QStringLiteral("4011F0")};
  ui().Goto1()->trigger();
  ui().Goto1()->trigger();
  QTest::keyClick(&gui(), Qt::Key_Left, Qt::AltModifier);
  QTest::keyClick(&gui(), Qt::Key_Left, Qt::AltModifier);
  // Two steps back from two go-tos leave only the entry point.
  EXPECT_EQ(gui().History(), History({})) << "the design's back, unchanged";
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("start:"));

  QTest::keyClick(&gui(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(gui().History(), History({kFacts.button1Click}));
  EXPECT_EQ(gui().HistoryIndex(), 1);
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("TForm1.Button1Click:"));
  ui().ToolButton2()->click();
  EXPECT_EQ(gui().History(), History({kFacts.button1Click, 0x4011F0}));
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("TForm1.FormCreate:"));
  ui().ToolButton2()->click();
  EXPECT_EQ(prompts.beeps, 2) << "at the newest";

  // A new navigation clears what waited ahead.
  ui().ToolButton1()->click();
  // One step back from 0x4011F0 leaves that address waiting ahead.
  EXPECT_EQ(gui().ForwardHistory(), std::vector<std::uint32_t>{0x4011F0});
  prompts.inputs = {QStringLiteral("401000")};
  ui().Goto1()->trigger();
  EXPECT_TRUE(gui().ForwardHistory().empty());
  // The go-to emptied the list ahead, so Alt+Right only beeps.
  QTest::keyClick(&gui(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(prompts.beeps, 3);
  EXPECT_EQ(gui().History(), History({kFacts.button1Click, 0x401000}));

  // So does an open.
  ui().ToolButton1()->click();
  // Reopening clears the addresses waiting ahead.
  Open(SamplePath());
  EXPECT_TRUE(gui().ForwardHistory().empty());
  EXPECT_EQ(ui().ToolButton2()->toolTip(), QStringLiteral("Next address"));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

// Only a word that reads as an address navigates. An address at the line's start is preceded by a
// line break and reads as nothing, and a register behind a blank reads as no address either. The
// digits behind a "$" do navigate.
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
  // Puts the caret three characters into "00401160", so Return takes the word around it.
  pane.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(at + 3));
  QTest::keyClick(&pane, Qt::Key_Return);
  // The history keeps every step: 0x401158, then the entry point reached through "start", then
  // 0x401160.
  EXPECT_EQ(gui().History(), History({0x401158, kFacts.entry, 0x401160}));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

// Clicking a form fills the declaration pane and the methods list. The methods list shows each
// method's address as text in column 1, and its number under AddressRole.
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
  // Each method's address beside it.
  const gui::AddressListModel& methodsModel = *ui().methodsModel();
  ASSERT_EQ(methodsModel.columnCount(), 2);
  EXPECT_EQ(methodsModel.index(0, 1).data().toString(), QStringLiteral("004011B0"));
  EXPECT_EQ(methodsModel.index(1, 1).data().toString(), QStringLiteral("004011F0"));
  EXPECT_EQ(methodsModel.index(1, 1).data(gui::AddressRole).value<quint32>(), 0x4011F0u);
  EXPECT_EQ(methodsModel.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
            QStringLiteral("Address"));
  EXPECT_FALSE(ui().lbMethods()->isColumnHidden(1));
  // The forms list shows the text alone.
  EXPECT_EQ(ui().formsModel()->columnCount(), 1);
  EXPECT_EQ(ui().FormPages()->currentIndex(), 0);

  // Another form replaces both.
  forms.setCurrentIndex(ui().formsModel()->index(1, 0));
  EXPECT_TRUE(PaneText(*ui().SynEdit2()).contains(QStringLiteral("\nTForm2 = class(TForm)\n")));
  EXPECT_EQ(Rows(*ui().methodsModel()).front(), QStringLiteral("procedure FormShow"));
  forms.setCurrentIndex(ui().formsModel()->index(0, 0));

  // Shows the methods page, so that lbMethods has geometry for visualRect and the double-click.
  ui().FormPages()->setCurrentIndex(1);
  Settle();
  QTreeView& methods = *ui().lbMethods();
  const QModelIndex formCreate = ui().methodsModel()->index(1, 0);
  methods.setCurrentIndex(formCreate);
  DoubleClick(methods.viewport(), methods.visualRect(formCreate).center());
  EXPECT_EQ(gui().History(), History({0x4011F0}));
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("TForm1.FormCreate:"));

  // Enter on an item does what the double-click does.
  methods.setCurrentIndex(ui().methodsModel()->index(0, 0));
  // Return on the current item navigates to its address, as a double-click does.
  QTest::keyClick(methods.viewport(), Qt::Key_Return);
  EXPECT_EQ(gui().History(), History({0x4011F0, kFacts.button1Click}));
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

// Focus moves the current item to the first form, yet both panes stay empty. Only a click or a key
// the user presses fills them.
TEST_F(Navigation, FormsPanesAreFilledOnlyWhenTheUserPicksAForm) {
  ShowPage(QStringLiteral("Forms"));
  QListView& forms = *ui().lbFormsInfo();
  // The list moves its current item to the first form when it gets the focus.
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  // sendEvent delivers the focus event at once, before the checks that follow.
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

// Row 2 of the classes tree is the "Enumeration" group. Selecting a group leaves the printout pane
// as it was: empty at first, and later unchanged.
TEST_F(Navigation, ClassesTreeShowsTheSelectedTypesPrintout) {
  ShowPage(QStringLiteral("Classes"));
  const gui::NodeTreeModel& types = *ui().classesModel();
  const QModelIndex enumerations = types.index(2, 0);
  ASSERT_EQ(enumerations.data().toString(), QStringLiteral("Enumeration"));
  ui().clTree()->setCurrentIndex(enumerations);
  EXPECT_EQ(ui().SynEdit4()->text(), QString());

  // The first child of the group is a type, and selecting it fills the pane with its printout.
  ui().clTree()->setCurrentIndex(types.index(0, 0, enumerations));
  const QString printout = PaneText(*ui().SynEdit4());
  EXPECT_EQ(printout,
            QStringLiteral("// $401000\nBoolean = (\n  False,\n  True\n);\n\n// Unit: System"));

  // A group node leaves the pane as it was.
  ui().clTree()->setCurrentIndex(types.index(0, 0));
  EXPECT_EQ(PaneText(*ui().SynEdit4()), printout);
}

// The row is looked up by the name in column 1. Column 0 holds the same row's address as text.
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
  // The grid shows the names through its filter.
  const QModelIndex shown = ui().namesFilter()->mapFromSource(row);
  grid.scrollTo(shown);
  grid.setCurrentIndex(shown);
  DoubleClick(grid.viewport(), grid.visualRect(shown).center());
  EXPECT_EQ(gui().History(), History({0x4011F0}));
  // Both cells carry the address.
  EXPECT_EQ(names.index(row.row(), 0).data(gui::AddressRole).value<quint32>(), 0x4011F0u);
  EXPECT_EQ(grid.columnWidth(0), 85);
  EXPECT_EQ(grid.columnWidth(1), 258);
}

// The grid starts unsorted (sort section -1), in the name table's order. The filter matches the
// text in either column, case aside.
TEST_F(Navigation, NamesGridFiltersAndSortsAndStillLeadsToTheCode) {
  ShowPage(QStringLiteral("Names"));
  QTableView& grid = *ui().NamesGrid();
  const QAbstractItemModel& shown = *grid.model();
  const gui::NamesModel& names = *ui().namesModel();
  const auto column = [&shown](int c) {
    QStringList cells;
    for (int r = 0; r < shown.rowCount(); ++r) cells << shown.index(r, c).data().toString();
    return cells;
  };
  const auto sourceColumn = [&names](int c) {
    QStringList cells;
    for (int r = 0; r < names.rowCount(); ++r) cells << names.index(r, c).data().toString();
    return cells;
  };
  ASSERT_GT(names.rowCount(), 3);
  EXPECT_EQ(column(1), sourceColumn(1)) << "first in the name table's order";
  EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), -1);

  // The filter keeps the rows whose name or address holds the text, case aside.
  QTest::keyClicks(ui().NamesFilter(), QStringLiteral("form1."));
  QStringList expected;
  for (const QString& name : sourceColumn(1)) {
    if (name.contains(QStringLiteral("form1."), Qt::CaseInsensitive)) expected << name;
  }
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(column(1), expected);
  ui().NamesFilter()->setText(QStringLiteral("4011F0"));
  EXPECT_TRUE(column(0).contains(QStringLiteral("004011F0")));
  for (const QString& address : column(0)) EXPECT_TRUE(address.contains(QStringLiteral("4011F0")));
  ui().NamesFilter()->setText(QStringLiteral("no such name"));
  EXPECT_EQ(shown.rowCount(), 0);
  ui().NamesFilter()->clear();
  EXPECT_EQ(shown.rowCount(), names.rowCount());

  // Sorting by address is numeric; by name, case aside; a third click gives
  // the table's order back.
  QHeaderView& header = *grid.horizontalHeader();
  // Clicks 10 pixels into the section, away from its edge and the resize handle.
  const auto clickHeader = [&header](int section) {
    QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header.sectionViewportPosition(section) + 10, header.height() / 2));
  };
  // Clicking the same header goes through ascending, then descending, then unsorted.
  clickHeader(0);
  std::vector<quint32> addresses;
  for (int r = 0; r < shown.rowCount(); ++r) {
    addresses.push_back(shown.index(r, 0).data(gui::AddressRole).value<quint32>());
  }
  EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
  clickHeader(0);
  EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_GE(shown.index(0, 0).data(gui::AddressRole).value<quint32>(),
            shown.index(shown.rowCount() - 1, 0).data(gui::AddressRole).value<quint32>());
  clickHeader(0);
  EXPECT_EQ(column(1), sourceColumn(1)) << "the table's order again";
  clickHeader(1);
  const QStringList byName = column(1);
  EXPECT_TRUE(std::is_sorted(byName.begin(), byName.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  }));

  // A filtered, sorted row still leads to its address.
  ui().NamesFilter()->setText(QStringLiteral("TForm1.FormCreate"));
  ASSERT_EQ(shown.rowCount(), 1);
  const QModelIndex row = shown.index(0, 1);
  grid.setCurrentIndex(row);
  DoubleClick(grid.viewport(), grid.visualRect(row).center());
  EXPECT_EQ(gui().History(), History({0x4011F0}));

  // The close flow empties the filter with the grid.
  ui().ClosePE1()->trigger();
  EXPECT_TRUE(ui().NamesFilter()->text().isEmpty());
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

// Addresses 0x1000, 0x900, 0x10000 and 0x900 sort as numbers: A and c (both 0x900), then b, then
// a. A comes before c because equal keys keep the table's order, and by name A and a are equal
// case aside, so they keep it too. sort(-1) restores the table. The filter "A" matches A and a,
// and "900" matches the address text "00000900" of A and c.
TEST(NamesFilterModel, AddressesSortAsNumbersAndEqualKeysKeepTheTableOrder) {
  TextList table;
  for (const auto& [name, address] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"b", 0x1000}, {"A", 0x900}, {"a", 0x10000}, {"c", 0x900}}) {
    table.Add(name, address);
  }
  gui::NamesModel names;
  names.SetNames(&table);
  gui::NamesFilterModel filter;
  filter.setSourceModel(&names);
  // Fatal mode stops the test as soon as the filter model breaks a model rule during the sorts and
  // filter changes below.
  QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const auto order = [&filter] {
    QStringList cells;
    for (int r = 0; r < filter.rowCount(); ++r) cells << filter.index(r, 1).data().toString();
    return cells;
  };
  filter.sort(gui::NamesModel::kAddressColumn, Qt::AscendingOrder);
  // As text "00001000" < "00010000" < "00000900" would not hold; numbers do.
  EXPECT_EQ(order(), (QStringList{"A", "c", "b", "a"}));
  filter.sort(gui::NamesModel::kNameColumn, Qt::AscendingOrder);
  EXPECT_EQ(order(), (QStringList{"A", "a", "b", "c"}));
  filter.sort(-1);
  EXPECT_EQ(order(), (QStringList{"b", "A", "a", "c"}));
  filter.SetFilterText(QStringLiteral("A"));
  EXPECT_EQ(order(), (QStringList{"A", "a"}));
  filter.SetFilterText(QStringLiteral("900"));
  EXPECT_EQ(order(), (QStringList{"A", "c"}));
}

}  // namespace
}  // namespace quiva::testing
