// Byte runs that the decoder fuzz target (fuzz/FuzzDecoder.cpp) found, kept
// as cases: whatever the bytes, an instruction is 1 to 15 bytes long.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisAsmTestSupport.h"
#include "core/Errors.h"
#include "core/LineView.h"
#include "disasm/RoutineListing.h"

namespace quiva::testing {
namespace {

std::string Repeat(std::string_view byte, int times) {
  std::string hex;
  for (int i = 0; i < times; ++i) hex += byte;
  return hex;
}

// Each prefix reads the next byte, so a run of them used to make a single
// "instruction" as long as the run (a page of 64 bytes decoded as one line).
// Fifteen bytes is the processor's limit; a longer run shows its first byte
// as data and goes on behind it.
TEST(HostileBytes, AnInstructionNeverPassesFifteenBytes) {
  struct Case {
    std::string hex;
    std::string text;
    std::uint32_t length;
  };
  const std::vector<Case> cases = {
      {Repeat("66", 14) + "90", "nop", 15},
      {Repeat("66", 15) + "90", "DB  $66  //", 1},
      {Repeat("64", 13) + "8B00", "mov     eax, fs:[eax]", 15},
      {Repeat("64", 14) + "8B00", "DB  $64  //", 1},
      // A 15-byte instruction made of prefixes, ModRM, SIB, displacement and
      // immediate is still one line; one more prefix makes it data.
      {Repeat("2E", 4) + "C7 84 80 00 10 40 00 01 00 00 00",
       "mov     dword ptr cs:[eax+eax*4+$401000], $00000001", 15},
      {Repeat("2E", 5) + "C7 84 80 00 10 40 00 01 00 00 00", "DB  $2E  //", 1},
      // A run of prefixes that reaches the end of the bytes is still cut off there.
      {Repeat("66", 3), "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    TDisAsm decoder;
    std::uint32_t length = 0;
    std::string text;
    if (c.text.empty()) {
      EXPECT_THROW(decoder.Disassemble(Bytes(c.hex), 0, length, text), EDisAsmError);
    } else {
      decoder.Disassemble(Bytes(c.hex), 0, length, text);
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(length, c.length);
  }
}

// The same bound holds for runs of REX prefixes in 64-bit code, and for
// runs behind a mandatory prefix: F3 looks ahead no further than fifteen
// bytes, and is "rep" when its SSE row lies beyond them.
TEST(HostileBytes, PrefixRunsOfSixtyFourBitCodeAndSse) {
  struct Case {
    MachineMode mode;
    std::string hex;
    std::string text;
    std::uint32_t length;
  };
  const std::vector<Case> cases = {
      {MachineMode::Long64, Repeat("48", 14) + "90", "nop", 15},
      {MachineMode::Long64, Repeat("48", 15) + "90", "DB  $48  //", 1},
      {MachineMode::Long64, Repeat("41", 13) + "FF D0", "call    r8", 15},
      {MachineMode::Legacy32, Repeat("66", 11) + "F3 0F 10 00", "movss   xmm0, [eax]", 15},
      {MachineMode::Legacy32, Repeat("66", 12) + "F3 0F 10 00", "DB  $66  //", 1},
      {MachineMode::Legacy32, "F3" + Repeat("66", 14) + "0F 10 00", "rep", 1},
      {MachineMode::Long64, "F3" + Repeat("48", 11) + "0F 10 00", "movss   xmm0, [rax]", 15},
      {MachineMode::Long64, "F3" + Repeat("48", 12) + "0F 10 00", "DB  $F3  //", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    TDisAsm decoder(c.mode);
    std::uint32_t length = 0;
    std::string text;
    decoder.Disassemble(Bytes(c.hex), 0, length, text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(length, c.length);
  }
}

// In a listing the run turns into data lines until what is left fits, so the
// code behind the run is listed as it stands.
TEST(HostileBytes, ListingGoesOnBehindARunOfPrefixes) {
  // The annotator looks four instructions ahead, so the ret is not the last byte.
  const std::vector<std::uint8_t> image = Bytes(Repeat("66", 20) + "90 C3 90 90 90 90");
  const RoutineSource source{
      .image = image,
      .fileOffsetOf = [](std::uint32_t va) { return va - 0x00401000; },
      .nameAt = [](std::uint32_t) { return std::string(); },
      .addName = [](const std::string&, std::uint32_t) {},
  };
  LineBuffer view;
  ListRoutineLines(source, 0x00401000, true, view);
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) expected.push_back(fmt::format("{:08X} DB  $66  //", 0x00401000 + i));
  expected.push_back("00401006 nop");
  expected.push_back("00401015 ret");
  EXPECT_EQ(view.Lines(), expected);
}

}  // namespace
}  // namespace quiva::testing
