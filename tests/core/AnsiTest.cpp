// The conversions between the image's code page and UTF-8: every byte goes
// there and back unchanged, typed text without a Windows-1252 form names
// nothing, and outside texts become well-formed UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/Ansi.h"

namespace quiva {
namespace {

TEST(Ansi, EveryByteGoesToUtf8AndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(Utf8ToAnsi("TCaf\xC3\xA9"
                       "2"),
            "TCaf\xE9"
            "2");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xC5\xB8"), "\x80\x9F");  // euro sign, Y with diaeresis
}

TEST(Ansi, TypedTextWithoutACodePageFormIsRefused) {
  const char* const refused[] = {
      "T\xE2\x9C\x93",     // a check mark: no byte in the code page
      "\xC2\x80",          // U+0080: the code page puts the euro sign there
      "\xC2\x9F",          // U+009F: likewise Y with diaeresis
      "T\xC3",             // a sequence cut short
      "T\xE9",             // a Windows-1252 byte typed as it is
      "\xC0\xA9",          // an overlong form
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
  };
  for (const char* text : refused) EXPECT_EQ(Utf8ToAnsi(text), std::nullopt) << text;
}

TEST(Ansi, OutsideTextsBecomeWellFormedUtf8) {
  EXPECT_EQ(WellFormedUtf8("/tmp/\xC3\x9Cn\xC3\xAF"
                           "code.exe"),
            "/tmp/\xC3\x9Cn\xC3\xAF"
            "code.exe");
  EXPECT_EQ(WellFormedUtf8("a\xFF"
                           "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(WellFormedUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// The one UTF-8 encoder: each length at both of its ends.
TEST(Ansi, CodePointsAreEncodedAtEveryLength) {
  const std::pair<char32_t, const char*> cases[] = {
      {0x00, ""},  // the NUL byte itself
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [codePoint, utf8] : cases) {
    std::string out;
    AppendCodePoint(out, codePoint);
    EXPECT_EQ(out, codePoint == 0 ? std::string(1, '\0') : std::string(utf8))
        << static_cast<std::uint32_t>(codePoint);
  }
}

}  // namespace
}  // namespace quiva
