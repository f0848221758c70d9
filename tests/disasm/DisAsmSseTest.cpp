// SSE to SSE4.2 in 32-bit code: rows under their mandatory prefixes (66, F3,
// F2), the maps 0F 38 and 0F 3A, the rows that the ModRM's mod chooses
// between, and VEX and EVEX instructions as data of their whole length. What
// the first tables decoded stays as it was, except where 66 makes an MMX row
// an SSE one (66 0F 6F C1 was "movq MM0, MM1") and where C4 and C5 stand in
// front of a ModRM byte of mod 3, which LES and LDS cannot have.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "DisAsmTestSupport.h"
#include "core/Errors.h"
#include "disasm/DisAsm.h"

namespace quiva {
namespace {

using testing::Decode;

struct LineCase {
  std::string_view bytes;
  std::string_view text;
  std::uint32_t length;
};

void ExpectLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    const testing::Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.length, c.length);
  }
}

// 66 in front of an MMX row selects its SSE twin; the operand size is then
// not 16-bit.
TEST(DisAsmSse, OperandSizePrefixMakesMmxRowsSse) {
  ExpectLines({
      {"66 0F 6F C1", "movdqa  xmm0, xmm1", 4},
      {"0F 6F C1", "movq    MM0, MM1", 3},
      {"66 0F EF C1", "pxor    xmm0, xmm1", 4},
      {"66 0F 6E C0", "movd    xmm0, eax", 4},
      {"66 0F 7E C0", "movd    eax, xmm0", 4},
      {"66 0F 7F 45 F0", "movdqa  [ebp-$10], xmm0", 5},
      {"66 0F D6 00", "movq    [eax], xmm0", 4},
      {"66 0F 71 D0 05", "psrlw   xmm0, $05", 5},
      {"66 0F 73 D9 04", "psrldq  xmm1, $04", 5},
      // Without a row of its own, 66 keeps its plain meaning.
      {"66 0F 40 C1", "cmovo   ax, cx", 4},
      {"66 0F 77", "emms", 3},
  });
}

TEST(DisAsmSse, MandatoryRepeatPrefixes) {
  ExpectLines({
      {"F3 0F 10 00", "movss   xmm0, [eax]", 4},
      {"F2 0F 10 00", "movsd   xmm0, qword ptr [eax]", 4},
      {"F2 0F 11 00", "movsd   [eax], xmm0", 4},
      {"F2 0F 59 C1", "mulsd   xmm0, xmm1", 4},
      {"F3 0F 2C C0", "cvttss2si eax, xmm0", 4},
      {"F2 0F 2A 45 08", "cvtsi2sd xmm0, [ebp+$08]", 5},
      {"F3 0F 7E 00", "movq    xmm0, qword ptr [eax]", 4},
      {"F2 0F F0 00", "lddqu   xmm0, dqword ptr [eax]", 4},
      {"F3 0F B8 C1", "popcnt  eax, ecx", 4},
      {"66 F3 0F B8 C1", "popcnt  ax, cx", 5},
      // F3 outranks 66; prefixes between the two still count.
      {"F3 66 0F 6F C1", "movdqu  xmm0, xmm1", 5},
      {"F3 26 0F 10 00", "movss   xmm0, es:[eax]", 5},
      {"F2 0F 38 F1 C1", "crc32   eax, ecx", 5},
      {"66 F2 0F 38 F1 C1", "crc32   eax, cx", 6},
      {"F2 0F 38 F0 01", "crc32   eax, byte ptr [ecx]", 5},
  });
}

// Before anything but an SSE row of their own, F2 and F3 stay the "repne"
// and "rep" lines they were, also where the bytes end.
TEST(DisAsmSse, RepeatPrefixesStayLinesOfTheirOwnElsewhere) {
  ExpectLines({
      {"F3 A5", "rep", 1},
      {"F2 AE", "repne", 1},
      {"F3 90", "rep", 1},
      {"F3 0F 40 C0", "rep", 1},
      {"F3 0F 1E FA", "rep", 1},
      {"F3", "rep", 1},
      {"F3 0F", "rep", 1},
      {"F2 0F 38", "repne", 1},
  });
}

TEST(DisAsmSse, ThreeByteMaps) {
  ExpectLines({
      {"0F 38 00 C1", "pshufb  MM0, MM1", 4},
      {"66 0F 38 00 C1", "pshufb  xmm0, xmm1", 5},
      {"66 0F 38 17 C1", "ptest   xmm0, xmm1", 5},
      {"66 0F 38 10 C1", "pblendvb xmm0, xmm1, xmm0", 5},
      {"66 0F 38 30 00", "pmovzxbw xmm0, qword ptr [eax]", 5},
      {"66 0F 3A 0F C1 08", "palignr xmm0, xmm1, $08", 6},
      {"66 0F 3A 16 C0 01", "pextrd  eax, xmm0, $01", 6},
      {"66 0F 3A 22 C0 01", "pinsrd  xmm0, eax, $01", 6},
      {"66 0F 3A 63 C1 0C", "pcmpistri xmm0, xmm1, $0C", 6},
      // Rows that need 66 are undefined without it.
      {"0F 38 10 C1", "DB  $0F, $38, $10  //", 3},
      {"0F 3A 16 C0 01", "DB  $0F, $3A, $16  //", 3},
  });
}

TEST(DisAsmSse, RowsThatTheModChooses) {
  ExpectLines({
      {"0F 12 C1", "movhlps xmm0, xmm1", 3},
      {"0F 12 00", "movlps  xmm0, qword ptr [eax]", 3},
      {"0F 16 C1", "movlhps xmm0, xmm1", 3},
      {"0F AE F8", "sfence", 3},
      {"0F AE E8", "lfence", 3},
      {"0F AE F0", "mfence", 3},
      {"0F AE 10", "ldmxcsr dword ptr [eax]", 3},
      {"0F AE 38", "clflush byte ptr [eax]", 3},
      {"0F AE C0", "DB  $0F, $AE, $C0  //", 3},
      {"66 0F 3A 14 C0 01", "pextrb  eax, xmm0, $01", 6},
      {"66 0F 3A 14 00 01", "pextrb  [eax], xmm0, $01", 6},
      {"0F C4 C0 01", "pinsrw  MM0, eax, $01", 4},
      {"0F C4 00 01", "pinsrw  MM0, word ptr [eax], $01", 4},
  });
}

TEST(DisAsmSse, PackedSinglesSizesAndNops) {
  ExpectLines({
      {"0F 58 45 F0", "addps   xmm0, dqword ptr [ebp-$10]", 4},
      {"0F 29 45 F0", "movaps  [ebp-$10], xmm0", 4},
      {"0F 2F 00", "comiss  xmm0, [eax]", 3},
      {"0F C2 C1 01", "cmpps   xmm0, xmm1, $01", 4},
      {"0F E7 00", "movntq  [eax], MM0", 3},
      {"0F C5 C1 01", "pextrw  eax, MM1, $01", 4},
      {"0F 18 08", "prefetcht0 byte ptr [eax]", 3},
      {"0F 1F 44 00 00", "nop     dword ptr [eax+eax+$00]", 5},
      {"66 0F 1F 44 00 00", "nop     word ptr [eax+eax+$00]", 6},
  });
  const testing::Decoded d = Decode("0F 58 45 F0");
  EXPECT_EQ(testing::SpansText(d.text, d.spans),
            R"(mnemonic "addps", register "xmm0", memory "dqword ptr [ebp-$10]"=-16, )"
            R"(size "dqword ptr", register "ebp", immediate "-$10"=-16)");
}

// C4 and C5 are VEX only in front of a ModRM byte of mod 3; otherwise LES
// and LDS as before. A VEX instruction is data of its whole length.
TEST(DisAsmSse, VexInThirtyTwoBitCode) {
  ExpectLines({
      {"C4 00", "les     eax, [eax]", 2},
      {"C5 45 08", "lds     eax, [ebp+$08]", 3},
      {"C5 F8 77", "DB  $C5, $F8, $77  // vex", 3},
      {"C5 FC 58 C1", "DB  $C5, $FC, $58, $C1  // vex", 4},
      {"C4 E2 79 18 00", "DB  $C4, $E2, $79, $18, $00  // vex", 5},
      {"C4 E3 79 0F 44 24 04 08", "DB  $C4, $E3, $79, $0F, $44, $24, $04, $08  // vex", 8},
      // A map that does not exist: the prefix alone is data.
      {"C4 E0 78 58 C1", "DB  $C4, $E0, $78  // vex", 3},
      // 62 stays bound.
      {"62 00", "bound   eax, qword ptr [eax]", 2},
  });
  // C4 at the very end is LES without its ModRM.
  TDisAsm decoder;
  std::uint32_t length = 0;
  std::string text;
  EXPECT_THROW(decoder.Disassemble(testing::Bytes("C4"), 0, length, text), EDisAsmError);
  EXPECT_EQ(length, 1u);
}

}  // namespace
}  // namespace quiva
