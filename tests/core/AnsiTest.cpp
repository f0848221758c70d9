// The conversions between the image's code page and UTF-8: every byte goes
// there and back unchanged, typed text without a Windows-1252 form names
// nothing, and outside texts become well-formed UTF-8.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace quiva
