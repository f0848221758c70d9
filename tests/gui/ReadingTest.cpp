// The plain readings behind the window: the go-to dialog's address, the double-click in the listing
// and the listing's tokens.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "disasm/DelphiDisAsm.h"
#include "disasm/DisAsm.h"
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

TEST(TokenizeListingLine, CoversTheLineWithTheListingsTokenKinds) {
  struct Expected {
    ListingToken kind;
    std::string text;
  };
  struct Case {
    std::string line;
    std::vector<Expected> spans;
  };
  const Case cases[] = {
      {"00401D28 mov     eax, dword ptr [$00402010]\r\n",
       {{ListingToken::Address, "00401D28"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "mov"},
        {ListingToken::Plain, "     "},
        {ListingToken::Register, "eax"},
        {ListingToken::Plain, ", "},
        {ListingToken::Keyword, "dword"},
        {ListingToken::Plain, " "},
        {ListingToken::Keyword, "ptr"},
        {ListingToken::Plain, " ["},
        {ListingToken::Number, "$00402010"},
        {ListingToken::Plain, "]\r\n"}}},
      {"004011B3 add     esp, -$08",
       {{ListingToken::Address, "004011B3"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "add"},
        {ListingToken::Plain, "     "},
        {ListingToken::Register, "esp"},
        {ListingToken::Plain, ", "},
        {ListingToken::Number, "-$08"}}},
      {"00401000 rep movsd\n",
       {{ListingToken::Address, "00401000"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "rep"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "movsd"},
        {ListingToken::Plain, "\n"}}},
      {"004011B6 mov     [var_$08], edx",
       {{ListingToken::Address, "004011B6"},
        {ListingToken::Plain, " "},
        {ListingToken::Mnemonic, "mov"},
        {ListingToken::Plain, "     ["},
        {ListingToken::Name, "var_"},
        {ListingToken::Number, "$08"},
        {ListingToken::Plain, "], "},
        {ListingToken::Register, "edx"}}},
      {"TForm1.Button1Click:\r\n",
       {{ListingToken::Label, "TForm1.Button1Click:"}, {ListingToken::Plain, "\r\n"}}},
      {"\r\n", {{ListingToken::Plain, "\r\n"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<Expected> got;
    std::size_t at = 0;
    for (const gui::ListingSpan& span : gui::TokenizeListingLine(c.line)) {
      got.push_back({span.kind, c.line.substr(at, span.length)});
      at += span.length;
    }
    EXPECT_EQ(at, c.line.size()) << c.line;
    ASSERT_EQ(got.size(), c.spans.size()) << c.line;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.spans[i].kind) << c.line << " span " << i;
      EXPECT_EQ(got[i].text, c.spans[i].text) << c.line << " span " << i;
    }
  }
}

// The decoder prints MMX, control and debug registers in upper case; they
// are registers whether the colouring reads the decoder's spans or the text.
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
    for (TextSpan& span : typed) span.start += 9;
    const std::string line = "00401000 " + text;
    for (const bool withSpans : {true, false}) {
      if (!withSpans && c.bytes[0] == 0x8B) continue;  // the text reading sees "var_" apart
      std::vector<std::pair<ListingToken, std::string>> got;
      std::size_t at = 0;
      for (const gui::ListingSpan& span : gui::TokenizeListingLine(
               line, withSpans ? std::span<const TextSpan>(typed) : std::span<const TextSpan>())) {
        got.emplace_back(span.kind, line.substr(at, span.length));
        at += span.length;
      }
      if (withSpans) {
        EXPECT_EQ(got, c.spans) << line;
      } else {
        // From the text alone, the registers are the decoder's names too.
        for (const auto& [kind, piece] : c.spans) {
          if (kind == ListingToken::Register) {
            EXPECT_NE(std::find(got.begin(), got.end(), std::make_pair(kind, piece)), got.end())
                << line << ": " << piece;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quiva::testing
