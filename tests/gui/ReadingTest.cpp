// The plain readings behind the window: the go-to dialog's address, the double-click in the listing
// and the listing's tokens.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "disasm/DelphiDisAsm.h"
#include "disasm/DisAsm.h"
#include "disasm/RoutineListing.h"
#include "gui/HexAddress.h"
#include "gui/ListingClick.h"
#include "gui/ListingTokens.h"

namespace quiva::testing {
namespace {

using gui::ListingToken;

TEST(ReadHexAddress, OneToEightDigitsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"401000", 0x401000},        {"a", 0xA},
      {"ffffffff", 0xFFFFFFFF},    {"00401000", 0x401000},
      {"0x401000", std::nullopt},  {"$401000", std::nullopt},
      {"123456789", std::nullopt}, {" 401000", std::nullopt},
      {"-1", std::nullopt},        {"", std::nullopt},
      {"start", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gui::ReadHexAddress(c.text), c.value) << c.text;
}

// The listing as the pane holds it: line breaks are CR LF, two characters.
const std::u16string kListing =
    u"start:\r\n"
    u"00401D18 push    ebp\r\n"
    u"00401D23 call    $00401158\r\n"
    u"00401D2D mov     eax, 4198400\r\n";

std::size_t PositionOf(std::u16string_view text) { return kListing.find(text); }

TEST(ClickedText, TakesTheCharacterBeforeTheSelectedWord) {
  struct Case {
    const char* what;
    std::size_t start;
    std::size_t length;
    std::optional<std::u16string> text;
    std::optional<std::uint32_t> value;
  };
  const std::size_t target = PositionOf(u"00401158");
  const std::size_t decimal = PositionOf(u"4198400");
  const std::size_t address = PositionOf(u"00401D23");
  const Case cases[] = {
      {"hex target", target, 8, u"$00401158", 0x401158},
      {"decimal behind a blank", decimal, 7, u" 4198400", 0x401000},
      // The character before a line's first word is the LF of its CR LF.
      {"address column", address, 8, u"\n00401D23", std::nullopt},
      {"mnemonic", PositionOf(u"push"), 4, u" push", std::nullopt},
      {"register", PositionOf(u"ebp"), 3, u" ebp", std::nullopt},
      {"first word of the pane", 0, 5, std::nullopt, std::nullopt},
      {"second character", 1, 4, std::nullopt, std::nullopt},
      {"past the end", kListing.size(), 3, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gui::ClickedText(kListing, c.start, c.start + c.length), c.text) << c.what;
    EXPECT_EQ(gui::ClickedValue(kListing, c.start, c.start + c.length), c.value) << c.what;
  }
  // Each line break counts twice: the third line's word sits where CR LF
  // counting puts it.
  EXPECT_EQ(address, std::u16string(u"start:").size() + 2 +
                         std::u16string(u"00401D18 push    ebp").size() + 2);
}

TEST(ClickedValue, ReadsNothingBeyondAscii) {
  const std::u16string text = u"ab \u00E9123";
  EXPECT_EQ(gui::ClickedValue(text, 4, 7), std::nullopt);
}

// Every line of an annotated listing colours from its spans alone: the
// address column, the label, the annotator's slot names and remarks too.
TEST(TokenizeListingLine, EveryListingLineColoursFromItsSpans) {
  constexpr std::uint32_t kBase = 0x00401000;
  std::vector<std::uint8_t> code = {
      0x55,                                      // push ebp
      0x8B, 0x45, 0xF8,                          // mov eax, [ebp-8]
      0x83, 0xC4, 0xF8,                          // add esp, -8
      0x33, 0xC0, 0x55, 0x68, 0x80, 0x10, 0x40,  // an exception frame's set-up
      0x00, 0x64, 0xFF, 0x30, 0x64, 0x89, 0x20,  //
      0xC3};
  code.resize(code.size() + 80, 0x90);  // the annotator looks a few instructions ahead
  RoutineSource source;
  source.image = code;
  source.fileOffsetOf = [](std::uint32_t va) { return va - kBase; };
  source.nameAt = [](std::uint32_t va) {
    return va == kBase ? std::string("TForm1.Button1Click") : std::string();
  };
  source.addName = [](const std::string&, std::uint32_t) {};
  LineBuffer view;
  ListRoutineLines(source, kBase, true, view);

  using Runs = std::vector<std::pair<ListingToken, std::string>>;
  const std::vector<Runs> expected = {
      {{ListingToken::Label, "TForm1.Button1Click:"}},
      {{ListingToken::Address, "00401000"},
       {ListingToken::Plain, " "},
       {ListingToken::Mnemonic, "push"},
       {ListingToken::Plain, "    "},
       {ListingToken::Register, "ebp"}},
      {{ListingToken::Address, "00401001"},
       {ListingToken::Plain, " "},
       {ListingToken::Mnemonic, "mov"},
       {ListingToken::Plain, "     "},
       {ListingToken::Register, "eax"},
       {ListingToken::Plain, ", ["},
       {ListingToken::Name, "var_"},
       {ListingToken::Number, "$08"},
       {ListingToken::Plain, "]"}},
      {{ListingToken::Address, "00401004"},
       {ListingToken::Plain, " "},
       {ListingToken::Mnemonic, "add"},
       {ListingToken::Plain, "     "},
       {ListingToken::Register, "esp"},
       {ListingToken::Plain, ", "},
       {ListingToken::Number, "-$08"}},
      {{ListingToken::Address, "00401007"},
       {ListingToken::Plain, " { "},
       {ListingToken::Name, "set SEH HANDLER to"},
       {ListingToken::Plain, " "},
       {ListingToken::Number, "$00401080"},
       {ListingToken::Plain, " }"}},
      {{ListingToken::Address, "00401015"},
       {ListingToken::Plain, " "},
       {ListingToken::Mnemonic, "ret"}},
  };
  ASSERT_EQ(view.Lines().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The pane's line ends in its line break, which is plain.
    const std::string line = view.Lines()[i] + "\r\n";
    Runs got;
    std::size_t at = 0;
    for (const gui::ListingSpan& span : gui::TokenizeListingLine(line, view.Spans()[i])) {
      got.emplace_back(span.kind, line.substr(at, span.length));
      at += span.length;
    }
    EXPECT_EQ(at, line.size()) << line;
    Runs want = expected[i];
    if (want.back().first == ListingToken::Plain) {
      want.back().second += "\r\n";
    } else {
      want.emplace_back(ListingToken::Plain, "\r\n");
    }
    EXPECT_EQ(got, want) << line;
  }
  // The empty line and a line given without spans are plain.
  EXPECT_EQ(gui::TokenizeListingLine("\r\n", {}).size(), 1u);
  const std::vector<gui::ListingSpan> plain = gui::TokenizeListingLine("00401000 nop", {});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].kind, ListingToken::Plain);
}

// The decoder prints MMX, control and debug registers in upper case; its
// spans say they are registers.
TEST(TokenizeListingLine, ColoursFromTheDecodersSpans) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<ListingToken, std::string>> spans;
  };
  const std::vector<Case> cases = {
      {{0x0F, 0xEF, 0xC1},
       {{ListingToken::Address, "00401000"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "pxor"},
        {ListingToken::Plain, "    "},
        {ListingToken::Register, "MM0"},
        {ListingToken::Plain, ", "},
        {ListingToken::Register, "MM1"}}},
      {{0x0F, 0x23, 0xC0},
       {{ListingToken::Address, "00401000"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "mov"},
        {ListingToken::Plain, "     "},
        {ListingToken::Register, "D0"},
        {ListingToken::Plain, ", "},
        {ListingToken::Register, "eax"}}},
      {{0x8B, 0x45, 0xF8},  // the annotator's slot name is a name, its number a number
       {{ListingToken::Address, "00401000"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "mov"},
        {ListingToken::Plain, "     "},
        {ListingToken::Register, "eax"},
        {ListingToken::Plain, ", ["},
        {ListingToken::Name, "var_"},
        {ListingToken::Number, "$08"},
        {ListingToken::Plain, "]"}}},
      {{0x64, 0xFF, 0x30},
       {{ListingToken::Address, "00401000"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "push"},
        {ListingToken::Plain, "    "},
        {ListingToken::Keyword, "dword ptr"},
        {ListingToken::Plain, " "},
        {ListingToken::Register, "fs"},
        {ListingToken::Plain, ":["},
        {ListingToken::Register, "eax"},
        {ListingToken::Plain, "]"}}},
  };
  for (const Case& c : cases) {
    TDelphiDisasm annotator([](const std::string&, std::uint32_t) {});
    std::string text;
    std::uint32_t length = 0;
    std::vector<TextSpan> typed;
    // The annotator looks a few instructions ahead.
    std::vector<std::uint8_t> bytes = c.bytes;
    bytes.resize(bytes.size() + 80, 0x90);
    annotator.Disassemble(bytes, 0, length, text, nullptr, &typed);
    // The address column, as the listing puts it in front.
    for (TextSpan& span : typed) span.start += 9;
    typed.insert(typed.begin(), TextSpan{SpanKind::LineAddress, 0, 8, true, 0x00401000});
    const std::string line = "00401000 " + text;
    std::vector<std::pair<ListingToken, std::string>> got;
    std::size_t at = 0;
    for (const gui::ListingSpan& span : gui::TokenizeListingLine(line, typed)) {
      got.emplace_back(span.kind, line.substr(at, span.length));
      at += span.length;
    }
    EXPECT_EQ(got, c.spans) << line;
  }
}

}  // namespace
}  // namespace quiva::testing
