// The listing's find bar (Ctrl+F) and "Copy with names" in its context menu,
// over a program whose lines carry names beside them.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "GuiFixture.h"
#include "NamesProgram.h"
#include "gui/ListingFindBar.h"
#include "gui/ListingNames.h"

namespace quiva::testing {
namespace {

QString Hex(std::uint32_t va) {
  return QStringLiteral("%1").arg(va, 8, 16, QLatin1Char('0')).toUpper();
}

class ListingFind : public GuiTest {
 protected:
  ListingFind() {
    program.b.SetEntryPoint(program.routine);
    file = std::make_unique<TempFile>(program.b.WriteTemp());
    Open(*file);
    // The window's keys reach it only while it is the active window.
    gui().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&gui()));
  }

  // The pane's selection: its line and the selected text.
  std::pair<int, QString> Selection() const {
    int lineFrom = 0;
    int indexFrom = 0;
    int lineTo = 0;
    int indexTo = 0;
    ui().SynEdit1()->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    return {lineFrom, ui().SynEdit1()->selectedText()};
  }
  QString Status() const { return ui().listingFind()->Status(); }

  NamesProgram program;
  std::unique_ptr<TempFile> file;
};

TEST_F(ListingFind, CtrlFFindsForwardAndBackwardRoundTheListing) {
  gui::ListingFindBar& bar = *ui().listingFind();
  EXPECT_TRUE(bar.isHidden());
  QTest::keyClick(&gui(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(bar.isVisible());
  ASSERT_TRUE(bar.TextBox().hasFocus());
  EXPECT_EQ(ui().Find1()->text(), QStringLiteral("Find..."));

  // Typing finds as it goes.
  QTest::keyClicks(&bar.TextBox(), QStringLiteral("CALL"));
  EXPECT_EQ(Selection(), std::make_pair(1, QStringLiteral("call")));
  QTest::keyClick(&bar.TextBox(), Qt::Key_Return);
  EXPECT_EQ(Selection().first, 3);
  EXPECT_EQ(Status(), QString());
  // On past the end, from the top, and said so.
  QTest::keyClick(&bar.TextBox(), Qt::Key_Return);
  EXPECT_EQ(Selection().first, 1);
  EXPECT_EQ(Status(), QStringLiteral("Passed the end, continued from the top"));
  QTest::keyClick(&bar.TextBox(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Selection().first, 3);
  EXPECT_EQ(Status(), QStringLiteral("Passed the top, continued from the end"));
  // F3 in the pane too.
  ui().SynEdit1()->setFocus();
  QTest::keyClick(ui().SynEdit1(), Qt::Key_F3);
  EXPECT_EQ(Selection().first, 1);

  // Not found: said in the bar, the selection stays.
  bar.TextBox().setText(QStringLiteral("jmp"));
  EXPECT_FALSE(bar.FindNext());
  EXPECT_EQ(Status(), QStringLiteral("\"jmp\" is not in the listing"));
  EXPECT_EQ(Selection().first, 1);

  // Esc closes the bar and leaves the listing where it was.
  bar.TextBox().setFocus();
  QTest::keyClick(&bar.TextBox(), Qt::Key_Escape);
  EXPECT_TRUE(bar.isHidden());
  EXPECT_EQ(gui().History().size(), 1u) << "Esc in the bar is not back";
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

TEST_F(ListingFind, NamesBesideTheLinesAreFoundAndTheirLineSelected) {
  gui::ListingFindBar& bar = *ui().listingFind();
  bar.Open();
  bar.TextBox().setText(QStringLiteral("MessageBoxW"));
  ASSERT_TRUE(bar.FindNext());
  EXPECT_EQ(Selection(),
            std::make_pair(3, Hex(program.routine + 10) + QStringLiteral(" call    dword ptr [$") +
                                  Hex(program.imports.addressSlots[1][0]) + QStringLiteral("]")));
  // Again: the one match, found again after running round.
  ASSERT_TRUE(bar.FindNext());
  EXPECT_EQ(Selection().first, 3);
  EXPECT_EQ(Status(), QStringLiteral("Passed the end, continued from the top"));
  // Hidden names are not searched.
  ui().listingNames()->SetShown(false);
  EXPECT_FALSE(bar.FindNext());
  // A selection within a line is what Ctrl+F looks for.
  ui().SynEdit1()->setSelection(5, 9, 5, 12);
  bar.Open();
  EXPECT_EQ(bar.TextBox().text(), QStringLiteral("ret"));
}

TEST_F(ListingFind, CopyWithNamesPutsTheSelectedLinesAndTheirNamesOnTheClipboard) {
  QAction& copy = *ui().CopyWithNames1();
  EXPECT_EQ(copy.text(), QStringLiteral("Copy with names"));
  EXPECT_TRUE(ui().DasmPopup()->actions().contains(&copy));
  const std::uint32_t a = program.routine;
  ui().SynEdit1()->setSelection(1, 3, 3, 2);
  copy.trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            Hex(a) + QStringLiteral(" call    $") + Hex(program.thunk) +
                QStringLiteral("  ; kernel32.GetModuleHandleA\n") + Hex(a + 5) +
                QStringLiteral(" mov     edx, $") + Hex(program.caption) +
                QStringLiteral("  ; \"Caption\"\n") + Hex(a + 10) +
                QStringLiteral(" call    dword ptr [$") + Hex(program.imports.addressSlots[1][0]) +
                QStringLiteral("]  ; user32.MessageBoxW\n"));
  // Without a selection, the caret's line; a line without names stays bare.
  ui().SynEdit1()->setCursorPosition(5, 2);
  ui().SynEdit1()->setFocus();
  QTest::keyClick(ui().SynEdit1(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), Hex(a + 21) + QStringLiteral(" ret\n"));
  // The listing's own text is unchanged by all this.
  EXPECT_EQ(Listing().split(QLatin1Char('\n')).size(), 6);
  EXPECT_TRUE(prompts.Errors().isEmpty());
}

}  // namespace
}  // namespace quiva::testing
