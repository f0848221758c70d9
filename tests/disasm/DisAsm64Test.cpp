// The decoder in 64-bit code: the mode is given once, when the decoder is
// made, and the caller gives each instruction's run-time address, from which
// RIP-relative operands and relative targets are counted. The lines are
// written in the style of 32-bit code. Two golden listings pin every row of
// 64-bit code and a routine assembled for the purpose (set
// QUIVA_UPDATE_GOLDEN=1 to rewrite them on purpose, then review their diff).
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "DecodeListing.h"
#include "DisAsmTestSupport.h"
#include "GoldenFile.h"
#include "core/Errors.h"
#include "disasm/DisAsm.h"

namespace quiva {
namespace {

using testing::Bytes;
using testing::Decoded;

// An address above 4 GB, where Win64 programs are often based.
constexpr std::uint64_t kHigh = 0x0000000140001000;

Decoded Decode64(std::string_view hex, std::uint64_t address = kHigh) {
  TDisAsm decoder(MachineMode::Long64);
  Decoded d;
  decoder.Disassemble(Bytes(hex), 0, address, d.length, d.text, &d.relative, &d.spans);
  return d;
}

struct LineCase {
  std::string_view bytes;
  std::string_view text;  // trailing blanks are part of the expected line
  std::uint32_t length;
};

void ExpectLines(const std::vector<LineCase>& cases, std::uint64_t address = kHigh) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Decoded d = Decode64(c.bytes, address);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.length, c.length);
  }
}

TEST(DisAsm64, ModeIsGivenOnce) {
  EXPECT_EQ(TDisAsm().Mode(), MachineMode::Legacy32);
  EXPECT_EQ(TDisAsm(MachineMode::Long64).Mode(), MachineMode::Long64);
  // The same bytes: inc and mov in 32-bit code, one mov under REX.W in 64-bit code.
  EXPECT_EQ(testing::Decode("48 8B C1").text, "dec     eax");
  EXPECT_EQ(Decode64("48 8B C1").text, "mov     rax, rcx");
}

TEST(DisAsm64, RexPrefixesAndRegisters) {
  ExpectLines({
      {"48 89 E5", "mov     rbp, rsp", 3},
      {"4C 89 64 24 08", "mov     [rsp+$08], r12", 5},
      {"45 89 C4", "mov     r12d, r8d", 3},
      {"66 41 89 C0", "mov     r8w, ax", 4},
      {"44 88 C0", "mov     al, r8b", 3},
      // Any REX prefix turns the byte registers 4 to 7 into spl to dil.
      {"40 8A 33", "mov     sil, byte ptr [rbx]", 3},
      {"8A 33", "mov     dh, byte ptr [rbx]", 2},
      {"40 B4 12", "mov     spl, $12", 3},
      {"B4 12", "mov     ah, $12", 2},
      {"41 B0 12", "mov     r8b, $12", 3},
      {"48 0F C8", "bswap   rax", 3},
      {"41 0F C9", "bswap   r9d", 3},
      {"49 91", "xchg    rax, r9", 2},
      {"41 90", "xchg    eax, r8d", 2},
      {"90", "nop", 1},
      {"66 90", "nop", 2},
      {"44 0F 20 C0", "mov     rax, C8", 4},
      // REX.W outranks 66; a REX prefix counts only right in front of the opcode.
      {"66 48 89 C0", "mov     rax, rax", 4},
      {"48 66 89 C0", "mov     ax, ax", 4},
  });
}

TEST(DisAsm64, MemoryOperands) {
  ExpectLines({
      {"43 8B 04 C8", "mov     eax, [r8+r9*8]", 4},
      {"49 8B 45 00", "mov     rax, qword ptr [r13+$00]", 4},
      // An index of 100 is none, under REX.X it is r12.
      {"4A 8B 04 20", "mov     rax, qword ptr [rax+r12]", 4},
      {"48 8B 04 20", "mov     rax, qword ptr [rax]", 4},
      {"42 8B 04 A5 00 00 00 00", "mov     eax, [$0000+r12*4]", 8},
      {"8B 04 25 10 00 00 00", "mov     eax, [$00000010]", 7},
      {"65 48 8B 0C 25 30 00 00 00", "mov     rcx, qword ptr gs:[$00000030]", 9},
      {"67 8B 00", "mov     eax, [eax]", 3},
      {"41 FF 24 C0", "jmp     qword ptr [r8+rax*8]", 4},
      {"FF 24 C5 00 10 40 00", "jmp     qword ptr [$401000+rax*8]", 7},
      // lea names no memory, whatever the register's size.
      {"48 8D 44 24 20", "lea     rax, [rsp+$20]", 5},
      // 64-bit direct addresses: eight digits below 4 GB, sixteen above.
      {"48 A1 88 77 66 55 44 33 22 11", "mov     rax, qword ptr [$1122334455667788]", 10},
      {"A2 00 10 40 00 00 00 00 00", "mov     byte ptr [$00401000], al", 9},
      {"67 A1 00 10 40 00", "mov     eax, dword ptr [$00401000]", 6},
  });
}

// A RIP-relative operand shows its target, the address of the next
// instruction plus the displacement, also when an immediate follows the
// displacement; 67 cuts it to 32 bits.
TEST(DisAsm64, RipRelativeOperandsShowTheirTarget) {
  ExpectLines({
      {"48 8B 05 10 00 00 00", "mov     rax, qword ptr [$0000000140001017]", 7},
      {"FF 15 F0 0F 00 00", "call    qword ptr [$0000000140001FF6]", 6},
      {"FF 25 00 00 00 00", "jmp     qword ptr [$0000000140001006]", 6},
      {"48 8D 0D F9 FF FF FF", "lea     rcx, [$0000000140001000]", 7},
      {"C7 05 F6 FF FF FF 01 00 00 00", "mov     dword ptr [$0000000140001000], $00000001", 10},
      {"80 3D 00 00 00 00 05", "cmp     byte ptr [$0000000140001007], $05", 7},
      {"F2 0F 10 05 F8 FF FF FF", "movsd   xmm0, qword ptr [$0000000140001000]", 8},
      {"67 48 8B 05 10 00 00 00", "mov     rax, qword ptr [$40001018]", 8},
  });
  ExpectLines(
      {
          {"48 8B 05 10 00 00 00", "mov     rax, qword ptr [$00401017]", 7},
          {"FF 15 FA 0F 00 00", "call    qword ptr [$00402000]", 6},
      },
      0x00401000);
}

// The target is a typed fact beside the text: an Address span whose value is
// the target, inside a memory operand that is worth the target too.
TEST(DisAsm64, RipTargetIsAnAddressSpan) {
  const Decoded d = Decode64("48 8B 05 10 00 00 00", 0x00401000);
  EXPECT_EQ(testing::SpansText(d.text, d.spans),
            R"(mnemonic "mov", register "rax", memory "qword ptr [$00401017]"=4198423, )"
            R"(size "qword ptr", address "$00401017"=4198423)");
  const Decoded high = Decode64("FF 15 F0 0F 00 00");
  ASSERT_EQ(high.spans.size(), 4u);
  EXPECT_EQ(high.spans[3].kind, SpanKind::Address);
  EXPECT_EQ(static_cast<std::uint64_t>(high.spans[3].value), 0x0000000140001FF6u);
  // A 64-bit direct address is worth all of its bits, as is its operand.
  const Decoded direct = Decode64("48 A1 88 77 66 55 44 33 22 11");
  ASSERT_EQ(direct.spans.size(), 5u);
  EXPECT_EQ(direct.spans[2].kind, SpanKind::Memory);
  EXPECT_EQ(static_cast<std::uint64_t>(direct.spans[2].value), 0x1122334455667788u);
  EXPECT_EQ(static_cast<std::uint64_t>(direct.spans[4].value), 0x1122334455667788u);
}

TEST(DisAsm64, HooksSeeTheRipTargetAndItsMarker) {
  TDisAsm decoder(MachineMode::Long64);
  std::vector<std::string> seen;
  decoder.OnAddress = [&](std::uintptr_t, std::size_t field, std::uint64_t value,
                          std::string& text) {
    std::ostringstream s;
    s << "address " << field << " " << std::hex << value << " " << text;
    seen.push_back(s.str());
    text = "TargetName";
  };
  Decoded d;
  decoder.Disassemble(Bytes("48 8B 05 10 00 00 00"), 0, 0x00401000, d.length, d.text, nullptr,
                      &d.spans);
  EXPECT_EQ(d.text, "mov     rax, qword ptr [TargetName]");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "address 3 401017 $00401017");

  // The memory operand hook sees the target's marker where the target goes,
  // and a record that says the operand is RIP-relative; text it hands back
  // keeps the marker working.
  TDisAsm expanding(MachineMode::Long64);
  TMemOperand operand;
  std::string hookText;
  expanding.OnMemoryOperand = [&](std::uintptr_t, const TMemOperand& o, std::uint32_t,
                                  std::string& text) {
    operand = o;
    hookText = text;
    text =
        "%s\x08"
        "ds:[%r ]";
  };
  expanding.Disassemble(Bytes("48 8B 05 10 00 00 00"), 0, 0x00401000, d.length, d.text, nullptr,
                        &d.spans);
  EXPECT_EQ(hookText, std::string("%s\x08[%r ]"));
  EXPECT_TRUE(operand.RipRelative);
  EXPECT_EQ(operand.Displacement, 0x10u);
  EXPECT_EQ(operand.HasBase, 0);
  EXPECT_EQ(d.text, "mov     rax, qword ptr ds:[$00401017]");
}

// Text a hook hands back is expanded with the rows' own vocabulary, whose
// ranges end where the tables end: a token beyond them is no token.
TEST(DisAsm64, HookTextCannotReachPastTheTables) {
  for (const MachineMode mode : {MachineMode::Legacy32, MachineMode::Long64}) {
    TDisAsm decoder(mode);
    decoder.OnMemoryOperand = [](std::uintptr_t, const TMemOperand&, std::uint32_t,
                                 std::string& text) { text = "[@kz@jz@gz@ki@ji]"; };
    Decoded d;
    decoder.Disassemble(Bytes("FF 30 00 00 00 00 00 00 00 00"), 0, 0, d.length, d.text);
    EXPECT_TRUE(d.text.starts_with("push    ")) << d.text;
    EXPECT_EQ(d.text.find_first_of("#@%"), std::string::npos) << d.text;
  }
}

TEST(DisAsm64, DefaultsOfStackAndBranches) {
  ExpectLines({
      {"55", "push    rbp", 1},
      {"41 54", "push    r12", 2},
      {"41 5C", "pop     r12", 2},
      {"66 50", "push    ax", 2},
      {"FF D0", "call    rax", 2},
      {"FF E0", "jmp     rax", 2},
      {"FF 30", "push    qword ptr [rax]", 2},
      {"66 FF 30", "push    word ptr [rax]", 3},
      {"8F 00", "pop     qword ptr [rax]", 2},
      {"6A FF", "push    $FF", 2},
      {"68 78 56 34 12", "push    $12345678", 5},
      {"C3", "ret", 1},
      {"C2 08 00", "ret     $0008", 3},
      {"E8 00 00 00 00", "call    +$00000000", 5},
      {"48 E8 00 00 00 00", "call    +$00000000", 6},
      {"66 E8 00 00", "call    +$0000", 4},
      {"E3 FE", "jrcxz   -$02", 2},
  });
}

TEST(DisAsm64, RelativeTargetsAreCountedFromTheAddress) {
  struct Case {
    std::string_view bytes;
    MachineMode mode;
    std::uint64_t address;
    std::uint64_t target;
  };
  const std::vector<Case> cases = {
      {"E8 00 FF FF FF", MachineMode::Legacy32, 0x00401010, 0x00400F15},
      {"E8 00 00 00 80", MachineMode::Legacy32, 0x00401000, 0x80401005},
      {"E8 00 00 00 80", MachineMode::Legacy32, 0xFFFFFFF0, 0x7FFFFFF5},  // wraps at 32 bits
      {"74 FE", MachineMode::Legacy32, 0x00401000, 0x00401000},
      {"66 E8 00 01", MachineMode::Legacy32, 0x00401000, 0x00001104},  // 16-bit: ip is cut
      {"E8 00 FF FF FF", MachineMode::Long64, kHigh, 0x0000000140000F05},
      {"0F 84 00 00 00 80", MachineMode::Long64, kHigh, 0x00000000C0001006},
      {"E8 00 00 00 80", MachineMode::Long64, 0x00401000, 0xFFFFFFFF80401005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TDisAsm decoder(c.mode);
    Decoded d;
    decoder.Disassemble(Bytes(c.bytes), 0, c.address, d.length, d.text, &d.relative);
    ASSERT_TRUE(d.relative.present());
    EXPECT_EQ(d.relative.target, c.target);
  }
}

TEST(DisAsm64, ImmediatesOfSixtyFourBitOperands) {
  ExpectLines({
      // Four bytes, which the processor sign-extends; I still writes them unsigned.
      {"48 83 EC 28", "sub     rsp, +$28", 4},
      {"48 81 EC 00 01 00 00", "sub     rsp, $00000100", 7},
      {"48 C7 C0 FF FF FF FF", "mov     rax, $FFFFFFFF", 7},
      {"48 05 10 00 00 00", "add     rax, +$00000010", 6},
      {"48 69 C0 10 00 00 00", "imul    rax, rax, $00000010", 7},
      {"48 F7 C0 01 00 00 00", "test    rax, $00000001 ", 7},
      // The one immediate of eight bytes.
      {"48 B8 11 22 33 44 55 66 77 88", "mov     rax, $8877665544332211", 10},
      {"49 BF 00 10 00 40 01 00 00 00", "mov     r15, $0000000140001000", 10},
      {"B8 78 56 34 12", "mov     eax, $12345678", 5},
      {"41 BF 78 56 34 12", "mov     r15d, $12345678", 6},
  });
}

TEST(DisAsm64, SizesSuffixesAndMovsxd) {
  ExpectLines({
      {"98", "cwde ", 1},
      {"48 98", "cdqe ", 2},
      {"66 98", "cbw ", 2},
      {"99", "cdq", 1},
      {"48 99", "cqo", 2},
      {"48 A5", "movsq", 2},
      {"48 AB", "stosq", 2},
      {"48 63 C1", "movsxd  rax, ecx", 3},
      {"48 63 01", "movsxd  rax, dword ptr [rcx]", 3},
      {"49 63 D4", "movsxd  rdx, r12d", 3},
  });
}

// The one-byte opcodes that 64-bit code no longer has are data; 62, C4 and
// C5 are EVEX and VEX, always.
TEST(DisAsm64, OpcodesInvalidInSixtyFourBitCode) {
  for (const std::string_view op : {"06", "07", "0E", "16", "17", "1E", "1F", "27", "2F", "37",
                                    "3F", "60", "61", "82", "9A", "CE", "D4", "D5", "D6", "EA"}) {
    SCOPED_TRACE(op);
    const Decoded d = Decode64(std::string(op) + " C0 00 00 00 00 00 00");
    EXPECT_EQ(d.text, "DB  $" + std::string(op) + "  //");
    EXPECT_EQ(d.length, 1u);
  }
  ExpectLines({
      {"62 F1 7C 48 58 C1", "DB  $62, $F1, $7C, $48, $58, $C1  // evex", 6},
      {"C5 F8 77", "DB  $C5, $F8, $77  // vex", 3},
      {"C4 E2 79 18 05 00 00 00 00", "DB  $C4, $E2, $79, $18, $05, $00, $00, $00, $00  // vex", 9},
      {"C4 E3 79 0F C1 08", "DB  $C4, $E3, $79, $0F, $C1, $08  // vex", 6},
      // C5 in front of a ModRM byte of a memory form: still VEX here.
      {"C5 78 28 00", "DB  $C5, $78, $28, $00  // vex", 4},
  });
}

TEST(DisAsm64, SseScalarArithmeticAndMoves) {
  ExpectLines({
      {"F2 0F 58 C1", "addsd   xmm0, xmm1", 4},
      {"F3 45 0F 59 C7", "mulss   xmm8, xmm15", 5},
      {"F2 48 0F 2A C8", "cvtsi2sd xmm1, rax", 5},
      {"F2 0F 2A C8", "cvtsi2sd xmm1, eax", 4},
      {"F2 48 0F 2C C1", "cvttsd2si rax, xmm1", 5},
      {"66 48 0F 6E C0", "movq    xmm0, rax", 5},
      {"66 48 0F 7E C0", "movq    rax, xmm0", 5},
      {"66 0F 6E C0", "movd    xmm0, eax", 4},
      {"48 0F 6E C0", "movq    MM0, rax", 4},
      {"F3 48 0F B8 C1", "popcnt  rax, rcx", 5},
      {"F3 0F 6F 54 24 20", "movdqu  xmm2, dqword ptr [rsp+$20]", 6},
      {"66 44 0F EF C1", "pxor    xmm8, xmm1", 5},
      {"66 0F 2F 05 00 00 00 00", "comisd  xmm0, qword ptr [$0000000140001008]", 8},
      // A REX prefix stands between the mandatory prefix and 0F.
      {"F2 4C 0F 10 04 24", "movsd   xmm8, qword ptr [rsp]", 6},
  });
}

TEST(DisAsm64, MultiByteNops) {
  ExpectLines({
      {"0F 1F 00", "nop     dword ptr [rax]", 3},
      {"0F 1F 40 00", "nop     dword ptr [rax+$00]", 4},
      {"0F 1F 44 00 00", "nop     dword ptr [rax+rax+$00]", 5},
      {"66 0F 1F 44 00 00", "nop     word ptr [rax+rax+$00]", 6},
      {"0F 1F 80 00 00 00 00", "nop     dword ptr [rax+$0000]", 7},
      {"66 2E 0F 1F 84 00 00 00 00 00", "nop     word ptr cs:[rax+rax+$0000]", 10},
  });
}

// Lock, rep and repne stay lines of their own, as in 32-bit code, with a REX
// prefix in front of them consumed.
TEST(DisAsm64, RepeatPrefixesStayLinesOfTheirOwn) {
  ExpectLines({
      {"F3 48 AB", "rep", 1},
      {"48 F3 AB", "rep", 2},
      {"F3 90", "rep", 1},
      {"F0 48 0F B1 0A", "lock", 1},
  });
}

TEST(DisAsm64, TableListingMatchesTheGoldenFile) {
  QUIVA_EXPECT_GOLDEN_FILE(testing::TableListing(MachineMode::Long64),
                           "tests/disasm/golden/decode-listing-64.txt");
}

// A routine in the manner of Win64 code, assembled for this test with the GNU
// assembler (Intel syntax) from this source; its data follow it:
//   push rbp / push rbx / push r12 / sub rsp, 0x30 / mov rbp, rsp
//   mov [rbp+0x40], rcx / mov rbx, rdx / mov r12d, r8d
//   lea rcx, [rip+data] / call [rip+import] / mov rax, [rip+class]
//   test rax, rax / jz 1f / movsxd rdx, r12d / cdqe / cqo
//   movzx ecx, byte ptr [rbx+rdx*2+0x10] / mov r9, 0x123456789ABCDEF0
//   mov dword ptr [rip+data], 0x11223344 / movsd xmm0, qword ptr [rip+data]
//   cvtsi2sd xmm1, rax / addsd xmm0, xmm1 / mulss xmm8, xmm15
//   movdqu xmm2, [rsp+0x20] / pxor xmm3, xmm3 / xchg r8, rax
//   mov sil, byte ptr [rbx] / mov al, [0x1122334455667788]
//   nop dword ptr [rax+rax*1+0x0] / nop word ptr cs:[rax+rax*1+0x0]
//   1: mov rcx, gs:[0x30] / call near / lea rsp, [rbp+0x30]
//   pop r12 / pop rbx / pop rbp / ret
//   near: jmp qword ptr [rip+import]
//   data: .quad 0 / import: .quad 0 / class: .quad 0
constexpr std::string_view kRoutine =
    "55 53 41 54 48 83 EC 30 48 89 E5 48 89 4D 40 48 89 D3 45 89 C4 48 8D 0D 87 00 00 00 "
    "FF 15 89 00 00 00 48 8B 05 8A 00 00 00 48 85 C0 74 58 49 63 D4 48 98 48 99 "
    "0F B6 4C 53 10 49 B9 F0 DE BC 9A 78 56 34 12 C7 05 55 00 00 00 44 33 22 11 "
    "F2 0F 10 05 4D 00 00 00 F2 48 0F 2A C8 F2 0F 58 C1 F3 45 0F 59 C7 F3 0F 6F 54 24 20 "
    "66 0F EF DB 49 90 40 8A 33 A0 88 77 66 55 44 33 22 11 0F 1F 04 00 "
    "2E 66 0F 1F 04 00 65 48 8B 0C 25 30 00 00 00 E8 09 00 00 00 48 8D 65 30 "
    "41 5C 5B 5D C3 FF 25 08 00 00 00";

// Each instruction with its address (as many digits as the address needs of
// eight or sixteen), its text, a relative operand's target and the spans.
std::string RoutineListing(std::uint64_t base) {
  const std::vector<std::uint8_t> code = Bytes(kRoutine);
  TDisAsm decoder(MachineMode::Long64);
  std::ostringstream out;
  out << std::hex << std::uppercase;
  for (std::size_t p = 0; p < code.size();) {
    Decoded d;
    decoder.Disassemble(code, p, base + p, d.length, d.text, &d.relative, &d.spans);
    const std::uint64_t address = base + p;
    out.width(address > 0xFFFFFFFFu ? 16 : 8);
    out.fill('0');
    out << address << " " << d.text;
    if (d.relative.present()) out << "  -> " << d.relative.target;
    out << " | " << testing::SpansText(d.text, d.spans) << "\n";
    p += d.length;
  }
  return out.str();
}

TEST(DisAsm64, RoutineListingMatchesTheGoldenFile) {
  const std::string listing = "Below 4 GB\n" + RoutineListing(0x00401000) + "Above 4 GB\n" +
                              RoutineListing(0x0000000140001000);
  QUIVA_EXPECT_GOLDEN_FILE(listing, "tests/disasm/golden/routine-64.txt");
}

}  // namespace
}  // namespace quiva
