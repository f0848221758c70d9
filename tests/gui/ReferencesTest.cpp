// The window's References pane, its "References to…" items in the listing's,
// the names grid's and the objects tree's menus, and the Strings page, over
// the flow program: `text` (the entry point, "start") is pushed by RunFlow
// and jumped to from its finally handler; RunFlow loads TForm's class
// reference; the names routine loads the two text constants.
#include <Qsci/qsciscintilla.h>

#include <QAbstractItemModelTester>
#include <QTest>

#include "FlowProgram.h"
#include "GuiFixture.h"

// Failures show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }
QT_END_NAMESPACE

namespace quiva::testing {
namespace {

QString Hex(std::uint32_t va) {
  return QStringLiteral("%1").arg(va, 8, 16, QLatin1Char('0')).toUpper();
}

class ReferencesTest : public GuiTest {
 protected:
  ReferencesTest() : fp("text") {
    gui().resize(1000, 700);
    Open(QString::fromStdString(fp.file.Path()));
    Settle();
  }

  // The pane's rows as "from kind routine".
  QStringList PaneRows() const {
    QStringList rows;
    for (const gui::ReferenceRow& row : ui().References()->Model().Rows()) {
      rows << Hex(row.from) + QLatin1Char(' ') + row.kind + QLatin1Char(' ') + Hex(row.routine) +
                  (row.routineName.isEmpty() ? QString() : QLatin1Char(' ') + row.routineName);
    }
    return rows;
  }

  QStringList ReferencesOfText() const {
    return {Hex(fp.a.At("f")) + QStringLiteral(" address ") + Hex(fp.a.At("f")) +
                QStringLiteral(" RunFlow"),
            Hex(fp.a.At("handler")) + QStringLiteral(" jump ") + Hex(fp.a.At("f")) +
                QStringLiteral(" RunFlow")};
  }

  // Activates a row of a view as Enter does.
  static void Activate(QAbstractItemView* view, const QModelIndex& index) {
    ASSERT_TRUE(index.isValid());
    view->setCurrentIndex(index);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    Settle();
  }

  int CursorLine() const {
    int line = 0;
    int index = 0;
    ui().SynEdit1()->getCursorPosition(&line, &index);
    return line;
  }

  FlowProgram fp;
};

TEST_F(ReferencesTest, ThePaneOpensOnAskingAndFollowsTheListing) {
  gui::ReferencesPane& pane = *ui().References();
  QAbstractItemModelTester tester(&pane.Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Warning);
  // Closed, it only remembers what the listing shows.
  EXPECT_FALSE(pane.isVisible());
  EXPECT_EQ(pane.Subject(), fp.a.At("text"));
  EXPECT_TRUE(PaneRows().isEmpty());

  ui().ReferencesTo1()->trigger();
  Settle();
  EXPECT_TRUE(pane.isVisible());
  EXPECT_EQ(PaneRows(), ReferencesOfText());
  EXPECT_EQ(pane.Caption(),
            QStringLiteral("2 references to ") + Hex(fp.a.At("text")) + QStringLiteral(" start"));
  EXPECT_EQ(ui().ReferencesView()->model()->headerData(2, Qt::Horizontal),
            QVariant(QStringLiteral("Routine")));

  // A row goes to its instruction, in its whole routine, and the pane stays.
  Activate(ui().ReferencesView(), pane.Model().index(1, 0));
  EXPECT_EQ(gui().History().back(), fp.a.At("handler"));
  EXPECT_TRUE(ListingFirstLine().startsWith(Hex(fp.a.At("f")))) << ListingFirstLine().toStdString();
  EXPECT_TRUE(
      ui().SynEdit1()->text(CursorLine()).startsWith(Hex(fp.a.At("handler")) + QLatin1Char(' ')))
      << ui().SynEdit1()->text(CursorLine()).toStdString();
  EXPECT_EQ(pane.Subject(), fp.a.At("text"));
  EXPECT_EQ(PaneRows(), ReferencesOfText());

  // Any other navigation: the pane lists who refers to the new routine.
  prompts.inputs = {QStringLiteral("Names")};
  gui().Goto1Click();
  EXPECT_EQ(pane.Subject(), fp.p.routine);
  EXPECT_TRUE(PaneRows().isEmpty());
  EXPECT_EQ(pane.Caption(),
            QStringLiteral("No references to ") + Hex(fp.p.routine) + QStringLiteral(" Names"));
  // Back, and the selection read as an address: the references to that
  // address rather than to the routine shown.
  gui().ToolButton1Click();
  EXPECT_EQ(pane.Subject(), fp.a.At("f"));
  const QString listing = Listing();
  const auto at = static_cast<int>(listing.indexOf(QLatin1Char('$') + Hex(fp.a.At("text"))));
  ASSERT_GE(at, 0) << listing.toStdString();
  ui().SynEdit1()->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(at + 1),
                                 static_cast<long>(at + 9));
  ui().ReferencesTo1()->trigger();
  EXPECT_EQ(pane.Subject(), fp.a.At("text"));
  EXPECT_EQ(PaneRows(), ReferencesOfText());

  // Closing the file empties it.
  ui().ClosePE1()->trigger();
  EXPECT_FALSE(pane.Subject().has_value());
  EXPECT_TRUE(PaneRows().isEmpty());
  EXPECT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReferencesTest, TheNamesGridAndTheObjectsTreeAskForReferences) {
  // The names grid: the row the menu was opened on.
  const QAbstractItemModel& names = *ui().NamesGrid()->model();
  QModelIndex start;
  for (int row = 0; row < names.rowCount(); ++row) {
    if (names.index(row, 1).data().toString() == QStringLiteral("start")) {
      start = names.index(row, 1);
    }
  }
  ASSERT_TRUE(start.isValid());
  ui().NamesGrid()->setCurrentIndex(start);
  EXPECT_EQ(ui().NamesReferencesTo1()->text(), QStringLiteral("References to\u2026"));
  ui().NamesReferencesTo1()->trigger();
  EXPECT_TRUE(ui().References()->isVisible());
  EXPECT_EQ(PaneRows(), ReferencesOfText());

  // The objects tree: a class is referred to through its VMT or class
  // reference.
  ui().tree1()->expandAll();
  QAbstractItemModel& objects = *ui().tree1()->model();
  const QModelIndexList form = objects.match(objects.index(0, 0), Qt::DisplayRole,
                                             QStringLiteral("TForm"), 1, Qt::MatchRecursive);
  ASSERT_EQ(form.size(), 1);
  ui().tree1()->scrollTo(form.front());
  Q_EMIT ui().tree1()->customContextMenuRequested(ui().tree1()->visualRect(form.front()).center());
  ui().PopupMenu1()->hide();
  EXPECT_TRUE(ui().ObjectReferencesTo1()->isEnabled());
  ui().ObjectReferencesTo1()->trigger();
  EXPECT_EQ(PaneRows(), QStringList{Hex(fp.a.At("loadForm")) + QStringLiteral(" address ") +
                                    Hex(fp.a.At("f")) + QStringLiteral(" RunFlow")});
  EXPECT_EQ(ui().References()->Caption(),
            QStringLiteral("1 reference to ") + Hex(fp.p.form) + QStringLiteral(" TForm"));
  // Beside the rows, no class: the item does nothing.
  Q_EMIT ui().tree1()->customContextMenuRequested(
      QPoint(1, ui().tree1()->viewport()->height() - 2));
  ui().PopupMenu1()->hide();
  EXPECT_FALSE(ui().ObjectReferencesTo1()->isEnabled());
  EXPECT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReferencesTest, TheStringsPageIsReadWhenShownAndLeadsToItsReferences) {
  gui::StringsPage& page = *ui().Strings();
  EXPECT_FALSE(page.Loaded()) << "read on first need only";
  EXPECT_EQ(page.Model().rowCount(), 0);
  ASSERT_TRUE(gui().ShowSidebarPage(QStringLiteral("Strings")));
  Settle();
  ASSERT_TRUE(page.Loaded());
  QAbstractItemModelTester tester(&page.Model(),
                                  QAbstractItemModelTester::FailureReportingMode::Warning);
  QAbstractItemModel& grid = *ui().StringsGrid()->model();
  ASSERT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(Rows(grid), (QStringList{Hex(fp.p.caption), Hex(fp.p.message)}));
  EXPECT_EQ(grid.index(0, 1).data().toString(), QStringLiteral("unicode"));
  EXPECT_EQ(grid.index(0, 2).data().toString(), QStringLiteral("1"));
  EXPECT_EQ(grid.index(0, 3).data().toString(), QStringLiteral("\"Caption\""));

  // The filter: address or text, and a least count of references.
  ui().StringsFilter()->setText(QStringLiteral("hEl"));
  EXPECT_EQ(Rows(grid), QStringList{Hex(fp.p.message)});
  ui().StringsFilter()->setText(Hex(fp.p.caption).mid(4));
  EXPECT_EQ(Rows(grid), QStringList{Hex(fp.p.caption)});
  ui().StringsFilter()->clear();
  ui().StringsMinReferences()->setValue(2);
  EXPECT_EQ(grid.rowCount(), 0);
  ui().StringsMinReferences()->setValue(1);
  EXPECT_EQ(grid.rowCount(), 2);

  // A row goes to the instruction that names it; the pane lists them all.
  Activate(ui().StringsGrid(), grid.index(0, 3));
  EXPECT_EQ(gui().History().back(), fp.p.routine + 5);
  EXPECT_TRUE(ui().References()->isVisible());
  EXPECT_EQ(ui().References()->Subject(), fp.p.caption);
  EXPECT_EQ(PaneRows(), QStringList{Hex(fp.p.routine + 5) + QStringLiteral(" address ") +
                                    Hex(fp.p.routine) + QStringLiteral(" Names")});

  // Closed, the page is empty; a file opened while it shows is read once
  // the open is over.
  ui().ClosePE1()->trigger();
  EXPECT_FALSE(page.Loaded());
  EXPECT_EQ(page.Model().rowCount(), 0);
  Open(QString::fromStdString(fp.file.Path()));
  EXPECT_FALSE(page.Loaded());
  Settle();
  EXPECT_TRUE(page.Loaded());
  EXPECT_EQ(grid.rowCount(), 2);
  EXPECT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join(QLatin1Char('\n')).toStdString();
}

// "Whole routine" in the listing's menu: on, a try/finally routine is listed
// past the return that enters its finally block; off, the listing stops at
// the first return as it always did.
TEST_F(ReferencesTest, WholeRoutineListsATryFinallyRoutinePastItsFirstReturn) {
  QAction* whole = ui().DasmPopup()->findChild<QAction*>(QStringLiteral("WholeRoutine1"));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->text(), QStringLiteral("Whole routine"));
  EXPECT_TRUE(whole->isChecked()) << "on by default";
  const QString afterLine = Hex(fp.a.At("after")) + QStringLiteral(" ret");
  const QString firstRet = Hex(fp.a.At("finally") + 1) + QStringLiteral(" ret");
  prompts.inputs = {QStringLiteral("RunFlow")};
  gui().Goto1Click();
  const QString wholeListing = Listing();
  EXPECT_TRUE(wholeListing.contains(firstRet)) << wholeListing.toStdString();
  EXPECT_TRUE(wholeListing.trimmed().endsWith(afterLine)) << wholeListing.toStdString();

  whole->trigger();
  EXPECT_FALSE(ui().listingNames()->WholeRoutine());
  const QString cut = Listing();
  EXPECT_TRUE(cut.trimmed().endsWith(firstRet)) << cut.toStdString();
  EXPECT_FALSE(cut.contains(afterLine));
  whole->trigger();
  EXPECT_EQ(Listing(), wholeListing);
  EXPECT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join(QLatin1Char('\n')).toStdString();
}

// Opening waits for no code discovery: with "Whole routine" on, an entry
// point that is a try/finally routine is listed up to its first return at
// once, and as its whole routine when the window's events run next. Going
// elsewhere first keeps the listing the user asked for.
class EntryPointListingTest : public GuiTest {
 protected:
  EntryPointListingTest() : fp("f") { gui().resize(1000, 700); }
  FlowProgram fp;
};

TEST_F(EntryPointListingTest, IsRelistedWholeOnceTheWindowShowsTheFile) {
  const QString afterLine = Hex(fp.a.At("after")) + QStringLiteral(" ret");
  const QString firstRet = Hex(fp.a.At("finally") + 1) + QStringLiteral(" ret");
  Open(QString::fromStdString(fp.file.Path()));
  const QString atOpening = Listing();
  EXPECT_TRUE(atOpening.trimmed().endsWith(firstRet)) << atOpening.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Listing().trimmed().endsWith(afterLine); }, 10000));
  const QString relisted = Listing();
  EXPECT_TRUE(relisted.contains(firstRet)) << relisted.toStdString();
  EXPECT_TRUE(relisted.trimmed().endsWith(afterLine)) << relisted.toStdString();
  EXPECT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(EntryPointListingTest, KeepsWhereTheUserWentBeforeTheRelisting) {
  Open(QString::fromStdString(fp.file.Path()));
  prompts.inputs = {Hex(fp.a.At("text"))};
  gui().Goto1Click();
  const QString chosen = Listing();
  QTest::qWait(300);  // past the relisting's retries while the opening was busy
  EXPECT_EQ(Listing(), chosen);
  EXPECT_TRUE(Listing().startsWith(Hex(fp.a.At("text")))) << Listing().toStdString();
}

}  // namespace
}  // namespace quiva::testing
