// A sweep over every row the decoder can reach: each first opcode byte and
// each byte after 0F, behind each kind of prefix, with every ModRM value and,
// where the ModRM calls for one, every SIB value. With enough bytes behind
// them, no combination may raise a template error or leave a token or marker
// character in the line, and its length must be capstone's, except where a
// named known difference explains it or one of the two has no instruction
// there. No row of the tables raises "Invalid operand" or "Invalid operand
// size", so no combination is exempt.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "CapstoneLengths.h"
#include "DisAsmTestSupport.h"
#include "core/Errors.h"
#include "core/LineView.h"
#include "disasm/DelphiDisAsm.h"
#include "disasm/DisAsm.h"
#include "disasm/RoutineListing.h"

namespace quiva {
namespace {

// Operand size, address size and segment prefixes alone and together. The
// other segment prefixes differ from these only in the segment's letter.
const std::vector<std::vector<std::uint8_t>> kPrefixSets = {
    {}, {0x66}, {0x67}, {0x66, 0x67}, {0x2E}, {0x64, 0x66, 0x67},
};

bool IsPrefix(std::uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 ||
         b == 0x67;
}

// The opcodes under test: one-byte opcodes other than the prefixes (reached
// through kPrefixSets), and 0F with every second byte.
std::vector<std::vector<std::uint8_t>> Opcodes() {
  std::vector<std::vector<std::uint8_t>> out;
  for (unsigned b = 0; b < 256; ++b) {
    if (b != 0x0F && !IsPrefix(static_cast<std::uint8_t>(b))) {
      out.push_back({static_cast<std::uint8_t>(b)});
    }
  }
  for (unsigned b = 0; b < 256; ++b) out.push_back({0x0F, static_cast<std::uint8_t>(b)});
  return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
    if (i > 0) s += ' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

TEST(DisAsmSweep, EveryRowUnderEveryModRmSibAndPrefixExpandsCleanly) {
  TDisAsm decoder;
  testing::Capstone capstone;
  ASSERT_TRUE(capstone.ready());
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::size_t combinations = 0;
  std::size_t decoded = 0;
  std::size_t failures = 0;
  std::size_t sameLength = 0;
  std::map<std::string_view, std::size_t> explained;
  // Displacements and immediates: negative when read signed, at every width.
  const std::array<std::uint8_t, 12> tail = {0xF0, 0xFF, 0xFF, 0xFF, 0x80, 0x00,
                                             0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
  for (const auto& prefixes : kPrefixSets) {
    const bool address32 = std::find(prefixes.begin(), prefixes.end(), 0x67) == prefixes.end();
    for (const auto& opcode : Opcodes()) {
      for (unsigned modRm = 0; modRm < 256; ++modRm) {
        const bool hasSib = address32 && (modRm >> 6) != 3 && (modRm & 7) == 4;
        for (unsigned sib = 0; sib < (hasSib ? 256u : 1u); ++sib) {
          bytes = prefixes;
          bytes.insert(bytes.end(), opcode.begin(), opcode.end());
          bytes.push_back(static_cast<std::uint8_t>(modRm));
          bytes.push_back(static_cast<std::uint8_t>(hasSib ? sib : 0x25));
          bytes.insert(bytes.end(), tail.begin(), tail.end());
          ++combinations;
          std::uint32_t length = 0;
          try {
            decoder.Disassemble(bytes, 0, length, text);
          } catch (const EDisAsmError& e) {
            if (++failures <= 20) ADD_FAILURE() << Hex(bytes, bytes.size()) << ": " << e.what();
            continue;
          }
          ++decoded;
          const bool clean =
              text.find_first_of("#@%") == std::string::npos &&
              std::none_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20; }) &&
              !text.empty() && length > prefixes.size() && length <= bytes.size();
          if (!clean && ++failures <= 20) {
            ADD_FAILURE() << Hex(bytes, length) << " (" << length << " bytes): \"" << text << "\"";
          }
          // Lengths against capstone's, where both see an instruction.
          if (text.starts_with("DB  $")) continue;
          const std::size_t expected = capstone.Length(bytes);
          if (expected == 0) continue;
          if (expected == length) {
            ++sameLength;
          } else if (const auto reason = testing::KnownDifference(bytes)) {
            ++explained[*reason];
          } else if (++failures <= 20) {
            ADD_FAILURE() << Hex(bytes, bytes.size()) << ": \"" << text << "\" is " << length
                          << " bytes, capstone's \"" << capstone.Text() << "\" " << expected;
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(decoded, combinations);
  // Most combinations are instructions both decoders know.
  EXPECT_GT(sameLength, combinations / 2);
  for (const auto& [reason, count] : explained) {
    std::printf("known difference, %zu times: %.*s\n", count, static_cast<int>(reason.size()),
                reason.data());
  }
}

// Damaged or random bytes: every decode either succeeds within the range it
// was given or fails with "Bad address" having counted only readable bytes;
// the annotator and the listing end with an error of the library's own, never
// a crash (the sanitizer build checks that no read leaves the range).
TEST(DisAsmSweep, RandomBytesStayInsideTheirRange) {
  std::mt19937 random(20240615);
  std::vector<std::uint8_t> bytes(1 << 16);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const std::span<const std::uint8_t> all(bytes);

  TDisAsm decoder;
  std::string text;
  for (std::size_t position = 0; position + 16 < bytes.size(); ++position) {
    for (std::size_t end = position; end <= position + 16; end += 4) {
      std::uint32_t length = 0;
      try {
        decoder.Disassemble(all.first(end), position, length, text);
        ASSERT_LE(position + length, end);
        ASSERT_EQ(text.find_first_of("#@%"), std::string::npos) << position;
      } catch (const EDisAsmError& e) {
        ASSERT_STREQ(e.what(), "Bad address");
        ASSERT_LE(position + length, end);
      }
    }
  }

  // The annotator, with exception-frame set-ups planted where its
  // positions fall: each one it recognises names its handler once.
  const std::vector<std::uint8_t> seh = testing::Bytes("33 C0 55 68 00 10 40 00 64 FF 30 64 89 20");
  for (std::size_t at = 7 * 1000; at + seh.size() < bytes.size(); at += 7 * 1000) {
    std::copy(seh.begin(), seh.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  std::vector<std::string> names;
  std::size_t sehLines = 0;
  TDelphiDisasm annotator([&](const std::string& name, std::uint32_t) { names.push_back(name); });
  for (std::size_t position = 0; position < bytes.size(); position += 7) {
    std::uint32_t length = 0;
    try {
      annotator.Disassemble(all, position, length, text);
      ASSERT_LE(position + length, bytes.size());
      if (text.starts_with("{ set SEH HANDLER to ")) ++sehLines;
    } catch (const EConvertError&) {
      // A handler operand that is no number: random bytes make those.
    } catch (const EDisAsmError& e) {
      ASSERT_STREQ(e.what(), "Bad address") << position;
      ASSERT_GT(position + 16 * 5, bytes.size()) << "stopped early at " << position;
    }
  }
  EXPECT_GE(sehLines, 9u);
  EXPECT_EQ(names.size(), sehLines);
  for (const std::string& name : names) EXPECT_TRUE(name.starts_with("seh_handler_$")) << name;

  const RoutineSource source{all, [](std::uint32_t va) { return va; },
                             [](std::uint32_t) { return std::string(); },
                             [](const std::string&, std::uint32_t) {}};
  LineBuffer view;
  for (std::uint32_t address = 0; address < bytes.size(); address += 4099) {
    try {
      ListRoutineLines(source, address, true, view);
    } catch (const EConvertError&) {
    } catch (const EDisAsmError& e) {
      ASSERT_STREQ(e.what(), "Bad address") << address;
    }
    ASSERT_EQ(view.UpdateDepth(), 0);
    ASSERT_LE(view.Lines().size(), kMaxRoutineLines + 1);
  }
  // Past the end of the image, the first read already fails.
  EXPECT_THROW(ListRoutineLines(source, static_cast<std::uint32_t>(bytes.size()), false, view),
               EDisAsmError);
  EXPECT_TRUE(view.Lines().empty());
}

}  // namespace
}  // namespace quiva
