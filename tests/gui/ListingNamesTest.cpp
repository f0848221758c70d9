// The names beside the disassembly pane's lines: shown as annotations after
// each listing, the pane's text unchanged, "Show names" in its context menu,
// and go-to by a name of the symbol index.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QMenu>

#include "GuiFixture.h"
#include "NamesProgram.h"
#include "gui/ListingNames.h"

namespace quiva::testing {
namespace {

class ListingNamesTest : public GuiTest {
 protected:
  ListingNamesTest() {
    program.b.SetEntryPoint(program.routine);
    file = std::make_unique<TempFile>(program.b.WriteTemp());
    Open(*file);
  }

  // The pane's lines, each with its annotation behind " | " when it has one.
  QStringList AnnotatedLines() const {
    QStringList lines = Listing().split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      const QString names = ui().listingNames()->NamesAt(i);
      if (!names.isEmpty()) lines[i] += QStringLiteral(" | ") + names;
    }
    return lines;
  }

  NamesProgram program;
  std::unique_ptr<TempFile> file;
};

QString Hex(std::uint32_t va) {
  return QStringLiteral("%1").arg(va, 8, 16, QLatin1Char('0')).toUpper();
}

TEST_F(ListingNamesTest, EachLineCarriesItsNamesBesideTheUnchangedText) {
  const std::uint32_t a = program.routine;
  EXPECT_EQ(AnnotatedLines(), (QStringList{
                                  QStringLiteral("start:"),
                                  Hex(a) + QStringLiteral(" call    $") + Hex(program.thunk) +
                                      QStringLiteral(" | ; kernel32.GetModuleHandleA"),
                                  Hex(a + 5) + QStringLiteral(" mov     edx, $") +
                                      Hex(program.caption) + QStringLiteral(" | ; \"Caption\""),
                                  Hex(a + 10) + QStringLiteral(" call    dword ptr [$") +
                                      Hex(program.imports.addressSlots[1][0]) +
                                      QStringLiteral("] | ; user32.MessageBoxW"),
                                  Hex(a + 16) + QStringLiteral(" push    $") +
                                      Hex(program.message) + QStringLiteral(" | ; \"Hello\""),
                                  Hex(a + 21) + QStringLiteral(" ret"),
                              }));
  EXPECT_TRUE(ui().listingNames()->Shown());
  EXPECT_EQ(ui().SynEdit1()->annotationDisplay(), QsciScintilla::AnnotationStandard);
}

TEST_F(ListingNamesTest, ShowNamesInTheContextMenuHidesAndShowsThem) {
  QAction* show = ui().DasmPopup()->findChild<QAction*>(QStringLiteral("ShowNames1"));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->text(), QStringLiteral("Show names"));
  EXPECT_TRUE(show->isChecked());
  show->trigger();
  EXPECT_FALSE(ui().listingNames()->Shown());
  EXPECT_EQ(ui().SynEdit1()->annotationDisplay(), QsciScintilla::AnnotationHidden);
  // A new listing keeps them hidden, and they come back when asked for.
  prompts.inputs = {QStringLiteral("start")};
  gui().Goto1Click();
  EXPECT_EQ(ui().SynEdit1()->annotationDisplay(), QsciScintilla::AnnotationHidden);
  show->trigger();
  EXPECT_EQ(ui().SynEdit1()->annotationDisplay(), QsciScintilla::AnnotationStandard);
  EXPECT_FALSE(ui().listingNames()->NamesAt(1).isEmpty());
}

TEST_F(ListingNamesTest, GoToTakesANameOfTheSymbolIndex) {
  prompts.inputs = {QStringLiteral("kernel32.GetModuleHandleA")};
  gui().Goto1Click();
  EXPECT_EQ(ListingFirstLine(), Hex(program.thunk) + QStringLiteral(" jmp     dword ptr [$") +
                                    Hex(program.imports.addressSlots[0][0]) + QStringLiteral("]"));
  EXPECT_EQ(ui().listingNames()->NamesAt(0), QStringLiteral("; kernel32.GetModuleHandleA"));
  // Hexadecimal digits still read as an address first.
  prompts.inputs = {Hex(program.routine)};
  gui().Goto1Click();
  EXPECT_EQ(ListingFirstLine(), QStringLiteral("start:"));
  // The names quiva-cli's list takes: an import's function alone, any case.
  for (const QString& typed : {QStringLiteral("GetModuleHandleA"),
                               QStringLiteral("getmodulehandlea"), QStringLiteral("START")}) {
    prompts.inputs = {typed};
    gui().Goto1Click();
    EXPECT_EQ(gui().History().back(),
              typed == QStringLiteral("START") ? program.routine : program.thunk)
        << typed.toStdString();
  }
  EXPECT_TRUE(prompts.Errors().isEmpty()) << prompts.Errors().join(QLatin1Char('\n')).toStdString();
}

// Names with control characters keep the pane's lines whole: the label of a
// listing and the names beside a line show them escaped.
TEST_F(GuiTest, NamesWithControlCharactersStayOnTheirLines) {
  NamesProgram p;
  const ImportHandle hostile =
      p.b.AddImports({{.dll = "evil.dll", .functions = {{.name = "Line\rBreak"}}}});
  ByteVector code = OpWith({0xFF, 0x15}, hostile.addressSlots[0][0]);  // call [slot]
  code.insert(code.end(), {0xC3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
  const Va routine = p.b.AddCode(code);
  p.b.AddClass({.name = "TForm1", .parent = 0, .methods = {{"Tab\tName", routine}}});
  const TempFile file = p.b.WriteTemp();
  Open(file);
  prompts.inputs = {QStringLiteral("TForm1.Tab\tName")};
  gui().Goto1Click();
  EXPECT_EQ(Listing().split(QLatin1Char('\n')).first(), QStringLiteral("TForm1.Tab\\tName:"));
  EXPECT_EQ(ui().listingNames()->NamesAt(1), QStringLiteral("; evil.Line\\rBreak"));
  EXPECT_EQ(ui().SynEdit1()->lines(), 3) << Listing().toStdString();
}

}  // namespace
}  // namespace quiva::testing
