// A sweep over every row the decoder can reach: each first opcode byte and
// each byte after 0F, behind each kind of prefix, with every ModRM value and,
// where the ModRM calls for one, every SIB value; in 32-bit and in 64-bit
// code, with the mandatory prefixes of the SSE rows, the three-byte maps and
// VEX and EVEX payloads. With enough bytes behind them, no combination may
// raise a template error or leave a token or marker character in the line,
// and its length must be capstone's, except where a named known difference
// explains it or one of the two has no instruction there. No row of the
// tables raises "Invalid operand" or "Invalid operand size", so no
// combination is exempt.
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
#include "HexDump.h"
#include "core/Errors.h"
#include "core/LineView.h"
#include "disasm/DelphiDisAsm.h"
#include "disasm/DisAsm.h"
#include "disasm/MachineMode.h"
#include "disasm/RoutineListing.h"

namespace quiva {
namespace {

using ByteList = std::vector<std::uint8_t>;

// Operand size, address size and segment prefixes alone and together. The
// other segment prefixes differ from these only in the segment's letter.
const std::vector<ByteList> kPrefixSets = {
    {}, {0x66}, {0x67}, {0x66, 0x67}, {0x2E}, {0x64, 0x66, 0x67},
};

bool IsPrefix(std::uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 ||
         b == 0x67;
}

// The opcodes under test: one-byte opcodes other than the prefixes (reached
// through the prefix sets; in 64-bit code the REX prefixes too), and 0F with
// every second byte.
std::vector<ByteList> Opcodes(MachineMode mode = MachineMode::Legacy32) {
  std::vector<ByteList> out;
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const bool rex = mode == MachineMode::Long64 && (b & 0xF0) == 0x40;
    if (b != 0x0F && !IsPrefix(byte) && !rex) out.push_back({byte});
  }
  for (unsigned b = 0; b < 256; ++b) out.push_back({0x0F, static_cast<std::uint8_t>(b)});
  return out;
}

// 0F 38 and 0F 3A with every third byte.
std::vector<ByteList> ThreeByteOpcodes() {
  std::vector<ByteList> out;
  for (const std::uint8_t escape : {0x38, 0x3A}) {
    for (unsigned b = 0; b < 256; ++b) out.push_back({0x0F, escape, static_cast<std::uint8_t>(b)});
  }
  return out;
}

// Every opcode of each VEX map (C5 with each implied prefix and L, C4 with
// each map and W) and, in 64-bit code, of each EVEX map.
std::vector<ByteList> VexOpcodes(MachineMode mode) {
  std::vector<ByteList> payloads = {
      {0xC5, 0xF8},       {0xC5, 0xF9},       {0xC5, 0xFA},       {0xC5, 0xFB},       {0xC5, 0xFC},
      {0xC4, 0xE1, 0xF9}, {0xC4, 0xE2, 0x79}, {0xC4, 0xE3, 0x79}, {0xC4, 0xE2, 0x7B},
  };
  if (mode == MachineMode::Long64) {
    payloads.push_back({0xC4, 0x61, 0x78});  // REX.R and REX.B set: registers 8 to 15
    payloads.push_back({0x62, 0xF1, 0x7C, 0x48});
    payloads.push_back({0x62, 0xF2, 0xFD, 0x48});
    payloads.push_back({0x62, 0xF3, 0x7D, 0x08});
  }
  std::vector<ByteList> out;
  for (const ByteList& payload : payloads) {
    for (unsigned b = 0; b < 256; ++b) {
      ByteList opcode = payload;
      opcode.push_back(static_cast<std::uint8_t>(b));
      out.push_back(opcode);
    }
  }
  return out;
}

// VEX and EVEX instructions are data lines whose length is the processor's,
// and are compared; other data lines are undefined opcodes.
bool IsUndefinedLine(const std::string& text) {
  return text.starts_with("DB  $") && !text.ends_with("// vex") && !text.ends_with("// evex");
}

struct Sweep {
  MachineMode mode = MachineMode::Legacy32;
  std::vector<ByteList> prefixSets;
  std::vector<ByteList> opcodes;
  // Every SIB value where the ModRM calls for one, or only a few.
  bool everySib = true;
  // The share of combinations both decoders must know; capstone knows only
  // part of the VEX and EVEX opcode space.
  double agreeing = 0.5;
};

void RunSweep(const Sweep& sweep) {
  const bool long64 = sweep.mode == MachineMode::Long64;
  TDisAsm decoder(sweep.mode);
  testing::Capstone capstone(sweep.mode);
  ASSERT_TRUE(capstone.ready());
  std::string text;
  ByteList bytes;
  std::size_t combinations = 0;
  std::size_t decoded = 0;
  std::size_t failures = 0;
  std::size_t sameLength = 0;
  std::map<std::string_view, std::size_t> explained;
  // Displacements and immediates: negative when read signed, at every width.
  const std::array<std::uint8_t, 12> tail = {0xF0, 0xFF, 0xFF, 0xFF, 0x80, 0x00,
                                             0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
  const std::array<std::uint8_t, 4> someSibs = {0x00, 0x25, 0x65, 0xE4};
  for (const auto& prefixes : sweep.prefixSets) {
    const bool address16 =
        !long64 && std::find(prefixes.begin(), prefixes.end(), 0x67) != prefixes.end();
    // An instruction covers its prefixes, up to an F2 or F3 that is a line of its own.
    const auto ownPrefixes = static_cast<std::size_t>(
        std::find_if(prefixes.begin(), prefixes.end(),
                     [](std::uint8_t b) { return b == 0xF2 || b == 0xF3; }) -
        prefixes.begin());
    for (const auto& opcode : sweep.opcodes) {
      for (unsigned modRm = 0; modRm < 256; ++modRm) {
        const bool hasSib = !address16 && (modRm >> 6) != 3 && (modRm & 7) == 4;
        const std::size_t sibs = !hasSib ? 1 : sweep.everySib ? 256 : someSibs.size();
        for (std::size_t k = 0; k < sibs; ++k) {
          const std::uint8_t sib = !hasSib          ? 0x25
                                   : sweep.everySib ? static_cast<std::uint8_t>(k)
                                                    : someSibs[k];
          bytes = prefixes;
          bytes.insert(bytes.end(), opcode.begin(), opcode.end());
          bytes.push_back(static_cast<std::uint8_t>(modRm));
          bytes.push_back(sib);
          bytes.insert(bytes.end(), tail.begin(), tail.end());
          ++combinations;
          std::uint32_t length = 0;
          try {
            decoder.Disassemble(bytes, 0, length, text);
          } catch (const EDisAsmError& e) {
            if (++failures <= 20)
              ADD_FAILURE() << testing::HexDump(bytes, bytes.size()) << ": " << e.what();
            continue;
          }
          ++decoded;
          const bool clean =
              text.find_first_of("#@%") == std::string::npos &&
              std::none_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20; }) &&
              !text.empty() && length > ownPrefixes && length <= bytes.size();
          if (!clean && ++failures <= 20) {
            ADD_FAILURE() << testing::HexDump(bytes, length) << " (" << length << " bytes): \""
                          << text << "\"";
          }
          // Lengths against capstone's, where both see an instruction.
          if (IsUndefinedLine(text)) continue;
          const std::size_t expected = capstone.Length(bytes);
          if (expected == 0) continue;
          if (expected == length) {
            ++sameLength;
          } else if (const auto reason = testing::KnownDifference(bytes, sweep.mode)) {
            ++explained[*reason];
          } else if (++failures <= 20) {
            ADD_FAILURE() << testing::HexDump(bytes, bytes.size()) << ": \"" << text << "\" is "
                          << length << " bytes, capstone's \"" << capstone.Text() << "\" "
                          << expected;
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_EQ(decoded, combinations);
  // Most combinations are instructions both decoders know.
  EXPECT_GT(static_cast<double>(sameLength), sweep.agreeing * static_cast<double>(combinations));
  for (const auto& [reason, count] : explained) {
    std::printf("known difference, %zu times: %.*s\n", count, static_cast<int>(reason.size()),
                reason.data());
  }
}

TEST(DisAsmSweep, EveryRowUnderEveryModRmSibAndPrefixExpandsCleanly) {
  RunSweep({MachineMode::Legacy32, kPrefixSets, Opcodes()});
}

// Map 0F and the three-byte maps.
std::vector<ByteList> SseOpcodes() {
  std::vector<ByteList> opcodes = ThreeByteOpcodes();
  for (unsigned b = 0; b < 256; ++b) opcodes.push_back({0x0F, static_cast<std::uint8_t>(b)});
  return opcodes;
}

// The SSE rows of 32-bit code under their mandatory prefixes, alone and with
// 66 (which F2 and F3 outrank), and the three-byte maps without a prefix.
// Most of map 0F has no row for F2 or F3, which are lines of their own there.
TEST(DisAsmSweep, SseRowsUnderMandatoryPrefixes) {
  RunSweep({MachineMode::Legacy32, {{0xF3}, {0xF2}}, SseOpcodes(), true, 0.02});
}

TEST(DisAsmSweep, SseRowsUnderMandatoryPrefixesAnd66) {
  RunSweep({MachineMode::Legacy32, {{0x66, 0xF2}, {0xF3, 0x66}}, SseOpcodes(), true, 0.02});
  RunSweep({MachineMode::Legacy32, {{}, {0x66}}, ThreeByteOpcodes(), true, 0.05});
}

// Capstone knows only part of the VEX and EVEX opcode space.
TEST(DisAsmSweep, VexAndItsLengths) {
  RunSweep({MachineMode::Legacy32, {{}}, VexOpcodes(MachineMode::Legacy32), false, 0.15});
  RunSweep({MachineMode::Long64, {{}}, VexOpcodes(MachineMode::Long64), false, 0.15});
}

// 64-bit code, in parts of a few prefix sets each: operand and address size
// and REX.W; REX reaching registers 8 to 15, REX with 66, a segment with
// 67; the mandatory prefixes with REX between them and the opcode.
TEST(DisAsmSweep, LongModeUnderSizePrefixes) {
  RunSweep({MachineMode::Long64, {{}, {0x66}, {0x67}, {0x48}}, Opcodes(MachineMode::Long64)});
}

TEST(DisAsmSweep, LongModeUnderRexPrefixes) {
  RunSweep({MachineMode::Long64,
            {{0x4F}, {0x41}, {0x66, 0x48}, {0x65, 0x67}},
            Opcodes(MachineMode::Long64)});
}

TEST(DisAsmSweep, LongModeSseRowsUnderMandatoryPrefixes) {
  RunSweep({MachineMode::Long64, {{0xF3}, {0xF2, 0x48}}, SseOpcodes(), true, 0.02});
}

TEST(DisAsmSweep, LongModeSseRowsUnder66) {
  RunSweep({MachineMode::Long64, {{0x66, 0x4C}, {0x66, 0xF2}}, SseOpcodes(), true, 0.02});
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
