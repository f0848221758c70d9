// The one escaping rule of the text outputs: every control character and DEL
// escaped, everything else as it was; quotes and backslashes only where a
// format quotes.
#include <gtest/gtest.h>

#include <string>

#include "core/Escape.h"

namespace quiva {
namespace {

TEST(Escape, ControlsAreEscapedAndEverythingElseStays) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"TForm1.Button1Click", "TForm1.Button1Click"},
      {"Caf\xC3\xA9 \"q\" back\\slash", "Caf\xC3\xA9 \"q\" back\\slash"},  // UTF-8, quotes
      {"Caf\xE9\x81\xFF", "Caf\xE9\x81\xFF"},                              // Windows-1252 bytes
      {"Get\rModule", "Get\\rModule"},
      {"a\nb\tc", "a\\nb\\tc"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"del\x7F", "del\\x7F"},
      {"\x01\x1F", "\\x01\\x1F"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControls(c.text), c.escaped) << c.escaped;
  }
}

TEST(Escape, QuotedTextEscapesQuotesAndBackslashesToo) {
  EXPECT_EQ(QuoteText("a\"b\\c\r\n\t\x01"), "\"a\\\"b\\\\c\\r\\n\\t\\x01\"");
  EXPECT_EQ(QuoteText(""), "\"\"");
  EXPECT_EQ(QuoteText("Gr\xC3\xBC\xC3\x9F"), "\"Gr\xC3\xBC\xC3\x9F\"");
}

}  // namespace
}  // namespace quiva
