// The integer reading of typed and displayed numbers.
#include <gtest/gtest.h>

#include "core/IntegerReading.h"

namespace quiva {
namespace {

TEST(IntegerReading, Table) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"15", 15},
      {"$F", 15},
      {"xF", 15},
      {"X0f", 15},
      {"0x401000", 0x401000},
      {"0X401000", 0x401000},
      {" 20", 20},
      {"   -7", -7},
      {"+$10", 16},
      {"4198400", 4198400},
      {"2147483647", 2147483647},
      {"-2147483648", std::nullopt},  // a decimal magnitude has 31 bits
      {"-2147483647", -2147483647},
      {"-$10", -16},
      {"$abcDEF", 0xABCDEF},
      {"$000000001", 1},  // leading zeros are not significant
      {"0", 0},
      {"\n0040", std::nullopt},  // a line break is no blank
      {"--1", std::nullopt},
      {"$-1", std::nullopt},
      {"$FFFFFFFF", -1},
      {"$00000000FF", 255},
      {"20 ", std::nullopt},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12a", std::nullopt},
      {"- 5", std::nullopt},
      {"\t5", std::nullopt},
      {"<html>", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

// The digits every hex reader (quiva-cli's addresses, the go-to dialog,
// ReadInteger after its prefix) ends in.
TEST(IntegerReading, HexDigitsTable) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"401000", 0x401000},
      {"aBcDeF", 0xABCDEF},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"000000000000001", 1},  // leading zeros are not significant
      {"100000000", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},  // prefixes belong to the callers
      {"$10", std::nullopt},
      {" 10", std::nullopt},
      {"10 ", std::nullopt},
      {"-1", std::nullopt},
      {"G", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadHexDigits(c.text), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('g'), -1);
}

}  // namespace
}  // namespace quiva
