// The decoder's lengths against capstone's: first over byte sequences where
// the tables knowingly part from the processor, then over the code section of
// a real Delphi 2009 program, instruction by instruction from the same start
// offsets, and in 64-bit code over the code of this test program itself.
// Only the listed differences may occur.
#include <capstone.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CapstoneLengths.h"
#include "DisAsmTestSupport.h"
#include "HostCodeSection.h"
#include "RealCodeSection.h"
#include "RealExe.h"
#include "core/Errors.h"
#include "disasm/DisAsm.h"

namespace quiva {
namespace {

using testing::Bytes;

using testing::Capstone;
using testing::kControlRegisterMemoryForm;
using testing::KnownDifference;
using testing::kOwnPrefix;
using testing::kXop;

TEST(DisAsmRealCode, KnownDifferencesFromTheProcessor) {
  struct Case {
    std::string_view bytes;
    std::uint32_t ours;
    std::size_t processor;
    std::string_view reason;
  };
  const std::vector<Case> cases = {
      {"F3 A5", 1, 2, kOwnPrefix},
      {"F2 66 AF", 1, 3, kOwnPrefix},
      {"F0 FF 4A F8", 1, 4, kOwnPrefix},
      {"0F 20 05 00 00 00 00", 7, 3, kControlRegisterMemoryForm},
      {"0F 22 45 08", 4, 3, kControlRegisterMemoryForm},
      {"8F E8 78 C2 C0 01", 2, 6, kXop},
  };
  Capstone capstone;
  ASSERT_TRUE(capstone.ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<std::uint8_t> bytes = Bytes(c.bytes);
    EXPECT_EQ(testing::Decode(c.bytes).length, c.ours);
    EXPECT_EQ(capstone.Length(bytes), c.processor);
    EXPECT_EQ(KnownDifference(bytes), c.reason);
  }
  // In 64-bit code a REX prefix in front of rep is part of the rep line.
  const std::vector<Case> long64 = {
      {"F3 48 AB", 1, 3, kOwnPrefix},
      {"48 F3 AB", 2, 3, kOwnPrefix},
      {"F3 C3", 1, 2, kOwnPrefix},
      {"0F 22 45 08", 4, 3, kControlRegisterMemoryForm},
  };
  Capstone capstone64(MachineMode::Long64);
  ASSERT_TRUE(capstone64.ready());
  TDisAsm decoder(MachineMode::Long64);
  for (const Case& c : long64) {
    SCOPED_TRACE(c.bytes);
    const std::vector<std::uint8_t> bytes = Bytes(c.bytes);
    std::uint32_t length = 0;
    std::string text;
    decoder.Disassemble(bytes, 0, length, text);
    EXPECT_EQ(length, c.ours);
    EXPECT_EQ(capstone64.Length(bytes), c.processor);
    EXPECT_EQ(KnownDifference(bytes, MachineMode::Long64), c.reason);
  }
}

// The x86-64 code of this test program, as its compiler made it: lengths as
// capstone's wherever both decode, and every line free of template tokens.
TEST(DisAsmRealCode, LengthsAgreeWithCapstoneInSixtyFourBitCode) {
  std::string why;
  const std::optional<testing::HostCode> host = testing::LoadHostCode(&why);
  if (!host) GTEST_SKIP() << why;
  const std::span<const std::uint8_t> code = host->bytes();
  Capstone capstone(MachineMode::Long64);
  ASSERT_TRUE(capstone.ready());
  TDisAsm decoder(MachineMode::Long64);
  std::string text;
  std::size_t agree = 0;
  std::size_t unexplained = 0;
  std::map<std::string_view, std::size_t> explained;
  for (std::size_t position = 0; position < code.size();) {
    std::uint32_t length = 0;
    try {
      decoder.Disassemble(code, position, host->address + position, length, text);
    } catch (const EDisAsmError& e) {
      EXPECT_STREQ(e.what(), "Bad address");
      EXPECT_LT(code.size() - position, 16u) << "stopped early at " << position;
      break;
    }
    EXPECT_EQ(text.find_first_of("#@%"), std::string::npos) << text;
    const std::span<const std::uint8_t> rest = code.subspan(position);
    const std::size_t expected = capstone.Length(rest);
    if (text.rfind("DB  $", 0) != 0 && expected != 0) {
      if (expected == length) {
        ++agree;
      } else if (const auto reason = KnownDifference(rest, MachineMode::Long64)) {
        ++explained[*reason];
      } else if (++unexplained <= 20) {
        ADD_FAILURE() << "at .text offset " << position << ": \"" << text << "\" is " << length
                      << " bytes, capstone's \"" << capstone.Text() << "\" " << expected;
      }
    }
    position += length;
  }
  EXPECT_EQ(unexplained, 0u);
  EXPECT_GT(agree, 10000u);
  RecordProperty("agree", std::to_string(agree));
  for (const auto& [reason, count] : explained) {
    std::printf("known difference, %zu times: %.*s\n", count, static_cast<int>(reason.size()),
                reason.data());
  }
}

TEST(DisAsmRealCode, LengthsAgreeWithCapstone) {
  std::string why;
  const std::optional<std::string> path = testing::RealDelphiExe(&why);
  if (!path) GTEST_SKIP() << why;
  const std::optional<testing::CodeSection> section = testing::LoadFirstSection(*path, &why);
  ASSERT_TRUE(section) << why;
  const std::span<const std::uint8_t> code = section->bytes();

  Capstone capstone;
  ASSERT_TRUE(capstone.ready());
  TDisAsm decoder;
  std::string text;
  std::size_t agree = 0;
  std::size_t undefinedHere = 0;
  std::size_t undefinedThere = 0;
  std::size_t unexplained = 0;
  std::map<std::string_view, std::size_t> explained;
  std::size_t position = 0;
  // Data in the code section makes both decoders see garbage; lengths are
  // compared only where both decode. Both always start at the decoder's
  // offsets, so a mismatch costs no resynchronisation.
  while (position < code.size()) {
    std::uint32_t length = 0;
    try {
      decoder.Disassemble(code, position, length, text);
    } catch (const EDisAsmError& e) {
      EXPECT_STREQ(e.what(), "Bad address");
      EXPECT_LT(code.size() - position, 16u) << "stopped early at " << position;
      break;
    }
    const std::span<const std::uint8_t> rest = code.subspan(position);
    if (text.rfind("DB  $", 0) == 0) {
      ++undefinedHere;
    } else if (const std::size_t expected = capstone.Length(rest); expected == 0) {
      ++undefinedThere;
    } else if (expected == length) {
      ++agree;
    } else if (const auto reason = KnownDifference(rest)) {
      ++explained[*reason];
    } else if (++unexplained <= 20) {
      ADD_FAILURE() << "at section offset " << position << ": \"" << text << "\" is " << length
                    << " bytes, capstone's \"" << capstone.Text() << "\" " << expected;
    }
    position += length;
  }
  EXPECT_EQ(unexplained, 0u);
  // The section is mostly code: most of it must have been compared.
  EXPECT_GT(agree, 100000u);
  RecordProperty("agree", std::to_string(agree));
  RecordProperty("undefined_in_tables", std::to_string(undefinedHere));
  RecordProperty("invalid_for_capstone", std::to_string(undefinedThere));
  for (const auto& [reason, count] : explained) {
    std::printf("known difference, %zu times: %.*s\n", count, static_cast<int>(reason.size()),
                reason.data());
  }
}

}  // namespace
}  // namespace quiva
