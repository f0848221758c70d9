// The decoder's output contract: bytes in, the exact line and length out,
// including the quirks the annotator and the listing rely on.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "DisAsmTestSupport.h"
#include "core/Errors.h"
#include "disasm/DisAsm.h"

namespace quiva {
namespace {

using testing::Bytes;
using testing::Decode;

// One decoder call's expectation: the bytes as hex text for Bytes, the exact line the decoder must
// produce, and the count of bytes it must report as consumed.
struct LineCase {
  std::string_view bytes;
  std::string_view text;  // trailing blanks are part of the expected line
  // Bytes consumed, which can be fewer than the bytes given, as when a lone prefix or an undefined
  // two-byte escape is its own line.
  std::uint32_t length;
};

// Each case is decoded at offset 0 with a fresh decoder. SCOPED_TRACE tags any failure with the
// hex, so a bad row in a long table can be found. EXPECT rather than ASSERT means a wrong length
// is still reported after a wrong text.
void ExpectLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The string_view overload builds a new TDisAsm per call, so no hook or earlier case can
    // affect this one.
    const testing::Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.length, c.length);
  }
}

// Two encodings (33 C0 and 31 C0) give the same line, so text alone does not identify the bytes.
// In E8 94 E4 FF FF the field 0xFFFFE494 is read as signed, 0x10000 - 0xE494 = 0x1B6C, and printed
// as -$00001B6C. With the 66 prefix the call field shrinks to 2 bytes, for 4 in all.
TEST(DisAsm, LinesTheAnnotatorAndListingRelyOn) {
  ExpectLines({
      {"33 C0", "xor     eax, eax", 2},
      {"31 C0", "xor     eax, eax", 2},
      {"55", "push    ebp", 1},
      {"68 80 10 40 00", "push    $00401080", 5},
      {"64 FF 30", "push    dword ptr fs:[eax]", 3},
      {"64 89 20", "mov     fs:[eax], esp", 3},
      {"E8 94 E4 FF FF", "call    -$00001B6C", 5},
      {"74 11", "jz      +$11", 2},
      {"0F 84 00 01 00 00", "jz      +$00000100", 6},
      {"66 E8 34 12", "call    +$1234", 4},
      {"C3", "ret", 1},
      {"CB", "ret", 1},
      {"C2 08 00", "ret     $0008", 3},
      {"CA 08 00", "ret     $0008", 3},
  });
}

// Rows come in pairs with the operands swapped (88/8A, 66 89/66 8B), so the rule that the last
// operand decides is tested in both orders. Segment prefixes print between the size word and the
// bracket.
TEST(DisAsm, MemoryOperandsAndSizeWords) {
  ExpectLines({
      // A register operand switches the size word off, a memory operand of a
      // size other than 4 switches it on; the last one in the template decides.
      {"8B 15 6C 04 4F 00", "mov     edx, [$004F046C]", 6},
      {"A1 2C 00 00 00", "mov     eax, dword ptr [$0000002C]", 5},
      {"64 A1 2C 00 00 00", "mov     eax, dword ptr fs:[$0000002C]", 6},
      {"A2 00 10 40 00", "mov     byte ptr [$00401000], al", 5},
      {"88 45 FF", "mov     [ebp-$01], al", 3},
      {"8A 45 FF", "mov     al, byte ptr [ebp-$01]", 3},
      {"66 8B 00", "mov     ax, word ptr [eax]", 3},
      {"66 89 00", "mov     [eax], ax", 3},
      {"C7 45 FC 00 00 00 00", "mov     dword ptr [ebp-$04], $00000000", 7},
      {"29 08", "sub     dword ptr [eax], ecx", 2},  // "@m" behind the register
      {"29 C8", "sub     eax, ecx", 2},
      {"0F B6 45 F8", "movzx   eax, byte ptr [ebp-$08]", 4},
      {"0F BE 45 F8", "movsx   eax, byte ptr [ebp-$08]", 4},
      {"FF 18", "call    [eax]", 2},  // size 6 has an empty size word
      {"FF 28", "jmp     [eax]", 2},
      {"FF 10", "call    dword ptr [eax]", 2},
      {"0F B2 00", "lss     eax, [eax]", 3},
      {"62 00", "bound   eax, qword ptr [eax]", 2},
      {"D9 20", "fldenv  ???? ptr [eax]", 2},  // no size letter: size still 0
      {"DB 28", "fld     tbyte ptr [eax]", 2},
      {"DD 00", "fld     qword ptr [eax]", 2},
      {"0F C7 08", "cmpxchg8b qword ptr [eax]", 3},
      {"8C 18", "mov     word ptr [eax], ds", 2},
      {"2E FF 15 00 10 40 00", "call    dword ptr cs:[$00401000]", 7},
      {"26 8B 00", "mov     eax, es:[eax]", 3},
  });
}

// 32-bit displacements print unsigned and 8-bit ones signed (-$08). With 67 the 16-bit forms
// apply: ModRM 06 is a bare disp16, 47 is bx+disp8, 87 is bx+disp16 and 46 is bp+disp8.
TEST(DisAsm, AddressingForms) {
  ExpectLines({
      {"8B 85 00 FF FF FF", "mov     eax, [ebp+$FFFFFF00]", 6},  // 32-bit ones unsigned
      {"8B 44 24 04", "mov     eax, [esp+$04]", 4},
      {"8D 04 40", "lea     eax, [eax+eax*2]", 3},
      {"8B 44 8D F8", "mov     eax, [ebp+ecx*4-$08]", 4},
      {"8B 24 E4", "mov     esp, [esp]", 3},  // index 4 adds nothing, whatever the scale
      {"FF 24 85 00 10 40 00", "jmp     dword ptr [$401000+eax*4]", 7},  // no zero-fill
      {"8B 04 25 10 00 00 00", "mov     eax, [$00000010]", 7},
      {"8B 04 05 10 00 00 00", "mov     eax, [$0010+eax]", 7},
      {"8B 80 10 00 00 00", "mov     eax, [eax+$0010]", 6},
      {"67 8B 06 34 12", "mov     eax, [$00001234]", 5},
      {"67 8B 47 FE", "mov     eax, [bx-$02]", 4},
      {"67 8B 87 34 12", "mov     eax, [bx+$1234]", 5},
      {"67 8B 46 FE", "mov     eax, [bp-$02]", 4},
      {"67 A1 34 12", "mov     eax, dword ptr [$00001234]", 4},
      {"66 67 26 C7 00 34 12", "mov     word ptr es:[bx+si], $1234", 7},
  });
}

// Sign-extended 8-bit immediates (83, 04) print with a sign, and the full-width 05 form prints an
// explicit plus. The far call and jump consume their 2-byte selector, so 9A is 7 bytes, yet only
// the offset appears. Trailing blanks, as in "cwde " and "pushf   ", are part of the contract.
TEST(DisAsm, ImmediatesAndOperandSizes) {
  ExpectLines({
      {"83 C4 F0", "add     esp, -$10", 3},
      {"83 38 FF", "cmp     dword ptr [eax], -$01", 3},
      {"04 F0", "add     al, -$10", 2},
      {"05 10 00 00 00", "add     eax, +$00000010", 5},
      {"6A FF", "push    $FF", 2},  // I is unsigned even where the processor sign-extends
      {"66 B8 34 12", "mov     ax, $1234", 4},
      {"69 C0 10 00 00 00", "imul    eax, eax, $00000010", 6},
      {"C8 10 00 00", "enter   $0010, $00", 4},
      {"D4 0A", "aam     $0A", 2},
      {"CD 21", "int     $21", 2},
      {"CC", "int     3", 1},
      {"9A 00 10 40 00 08 00", "call    $401000", 7},  // the selector counts, unshown
      {"66 EA 34 12 08 00", "jmp     $1234", 6},
      {"66 91", "xchg    ax, cx", 2},
      {"98", "cwde ", 1},
      {"66 98", "cbw ", 2},
      {"99", "cdq", 1},
      {"66 99", "cwd", 2},
      {"A5", "movsd", 1},
      {"66 A5", "movsw", 2},
      {"6D", "insd", 1},
      {"9C", "pushf   ", 1},  // F operands print nothing
  });
}

// In group opcodes the ModRM reg field picks the mnemonic: C1 E0 has reg 4, giving shl.
// Shift-by-one prints a literal 1. The F6/F7 mul and F7 test rows show differing trailing blanks
// that must be kept.
TEST(DisAsm, GroupsEscapesAndSpecialRegisters) {
  ExpectLines({
      {"82 C0 05", "add     al, $05", 3},
      {"80 38 05", "cmp     byte ptr [eax], $05", 3},
      {"C1 E0 04", "shl     eax, $04", 3},
      {"D1 E0", "shl     eax, 1", 2},
      {"D3 E0", "shl     eax, cl", 2},
      {"F6 E1", "mul     cl, al", 2},
      {"F7 E1", "mul     ecx ", 2},
      {"F6 00 05", "test    byte ptr [eax], $05", 3},
      {"F7 00 10 00 00 00", "test    dword ptr [eax], $00000010 ", 6},
      {"FE C0", "inc     al", 2},
      {"8F 00", "pop     dword ptr [eax]", 2},
      {"0F 00 C0", "sldt    ax", 3},
      {"0F 71 D0 05", "psrlw   MM0, $05", 4},
      {"0F BA E0 05", "bt      eax, $05", 4},
      {"0F A3 08", "bt      dword ptr [eax], ecx", 3},
      {"0F 23 C0", "mov     D0, eax", 3},
      {"0F 20 C0", "mov     eax, C0", 3},
      {"0F EF C1", "pxor    MM0, MM1", 3},
      {"0F 6E C0", "movd    MM0, eax", 3},
      {"0F C8", "bswap   eax", 2},
      {"8E D8", "mov     ds, ax", 2},
      {"D9 C0", "fld     st(0), st(0)", 2},
      {"D9 C9", "fxch    st(0), st(1)", 2},
      {"DC C1", "fadd    st(1), st(0)", 2},
      {"DD C3", "ffree   st(3)", 2},
      {"DB D5", "fcmovnbe st(0), st(5)", 2},
      {"DF E0", "fstsw   ax", 2},
      {"D9 E8", "fld1", 2},
  });
}

// Bytes that decode to no instruction become a DB line listing the bytes consumed. When the group
// token has already read the ModRM, the operand text that was built still follows the // marker,
// as in the C0 30 05 row.
TEST(DisAsm, UndefinedOpcodesGiveTheDataForm) {
  ExpectLines({
      {"D6", "DB  $D6  //", 1},
      {"F1", "DB  $F1  //", 1},
      {"FE 38", "DB  $FE, $38  //      ", 2},  // the group token consumed the ModRM
      {"FF 38", "DB  $FF, $38  //      ", 2},
      {"C0 30 05", "DB  $C0, $30, $05  //      byte ptr [eax], $05", 3},
      {"0F 01 F8", "DB  $0F, $01  //", 2},  // the next instruction starts at F8
      {"0F 72 C0 05", "DB  $0F, $72, $C0  //", 3},
      {"66 D6", "DB  $66, $D6  //", 2},
  });
}

// Each of these prefixes is reported as a 1-byte line by itself. The instruction after it is
// decoded by a separate call.
TEST(DisAsm, PrefixesThatChangeNoOperandAreInstructionsOfTheirOwn) {
  ExpectLines({
      {"F3 A5", "rep", 1},
      {"F0 01 08", "lock", 1},
      {"9B DF E0", "wait", 1},
  });
}

// size is the relative field's width in bytes, and kind is 'c' for a call or 'j' for a jump.
// textPosition 8 is just past the 8-character mnemonic column. textLength spans the printed
// operand: "-$00001B6C" is 10 characters, "+$11" is 4.
TEST(DisAsm, ReportsTheRelativeOperand) {
  struct Case {
    std::string_view bytes;
    std::uint32_t size;
    char kind;
    std::size_t textPosition;
    std::size_t textLength;
    std::int32_t displacement;
  };
  const std::vector<Case> cases = {
      {"E8 94 E4 FF FF", 4, 'c', 8, 10, -0x1B6C},
      {"0F 84 00 01 00 00", 4, 'j', 8, 10, 0x100},
      {"74 11", 1, 'j', 8, 4, 0x11},
      {"66 E8 34 12", 2, 'c', 8, 6, 0x1234},
      {"05 10 00 00 00", 0, ' ', 0, 0, 0},
      {"8B 83 00 FF FF FF", 0, ' ', 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const testing::Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.relative.size, c.size);
    // Lines with no relative operand only need size 0; their other fields are not compared.
    if (c.size == 0) continue;
    EXPECT_EQ(d.relative.kind, c.kind);
    EXPECT_EQ(d.relative.textPosition, c.textPosition);
    EXPECT_EQ(d.relative.textLength, c.textLength);
    EXPECT_EQ(d.relative.displacement, c.displacement);
    // The field always ends these instructions. For E8 94 E4 FF FF that is 5 - 4 = 1.
    EXPECT_EQ(d.relative.fieldPosition, d.length - c.size);
  }
}

// The typed spans beside the text: every kind, registers the rows write as
// text and the handlers print, spans inside memory operands, and the spans
// that follow the size word, the zero fill and the data form.
TEST(DisAsm, SpansNameWhatTheTextShows) {
  // The expected spans are written in SpansText's format of kind, covered characters and optional
  // value.
  struct Case {
    std::string_view bytes;
    std::string_view spans;
  };
  const std::vector<Case> cases = {
      {"8B 44 8D F8",
       R"(mnemonic "mov", register "eax", memory "[ebp+ecx*4-$08]"=-8, register "ebp", )"
       R"(register "ecx", immediate "-$08"=-8)"},
      {"64 FF 30",
       R"(mnemonic "push", memory "dword ptr fs:[eax]"=0, size "dword ptr", register "fs", )"
       R"(register "eax")"},
      {"A1 2C 00 00 00",
       R"(mnemonic "mov", register "eax", memory "dword ptr [$0000002C]"=44, size "dword ptr", )"
       R"(address "$0000002C"=44)"},
      {"66 B8 34 12", R"(mnemonic "mov", register "ax", immediate "$1234"=4660)"},
      {"83 C4 F0", R"(mnemonic "add", register "esp", immediate "-$10"=-16)"},
      {"E8 94 E4 FF FF", R"(mnemonic "call", relative "-$00001B6C"=-7020)"},
      {"0F EF C1", R"(mnemonic "pxor", register "MM0", register "MM1")"},
      {"0F 23 C0", R"(mnemonic "mov", register "D0", register "eax")"},
      {"0F 20 C0", R"(mnemonic "mov", register "eax", register "C0")"},
      {"D9 C9", R"s(mnemonic "fxch", register "st(0)", register "st(1)")s"},
      {"D1 E0", R"(mnemonic "shl", register "eax", immediate "1"=1)"},
      {"EC", R"(mnemonic "in", register "al", register "dx")"},
      {"8E D8", R"(mnemonic "mov", register "ds", register "ax")"},
      {"66 98", R"(mnemonic "cbw")"},
      {"9A 00 10 40 00 08 00", R"(mnemonic "call", address "$401000"=4198400)"},
      {"67 8B 47 FE", R"(mnemonic "mov", register "eax", memory "[bx-$02]"=-2, register "bx", )"
                      R"(immediate "-$02"=-2)"},
      {"C0 30 05",
       R"(mnemonic "DB", immediate "$C0"=192, immediate "$30"=48, immediate "$05"=5, )"
       R"(memory "byte ptr [eax]"=0, size "byte ptr", register "eax", immediate "$05"=5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const testing::Decoded d = Decode(c.bytes);
    // Streaming d.text puts the decoded line beside the span mismatch in the failure message.
    EXPECT_EQ(testing::SpansText(d.text, d.spans), c.spans) << d.text;
  }
}

// A hook's text is covered by its operand's span, which keeps the value.
TEST(DisAsm, SpansCoverTheTextHooksHandBack) {
  // Each hook's replacement text takes the operand's place, but the span keeps the number: $4F046C
  // is 5178476 and the call field 0xFFFFFF00 is -256.
  TDisAsm decoder;
  decoder.OnAddress = [](std::uintptr_t, std::size_t, std::uint32_t, std::string& text) {
    text = "gvar_4F046C";
  };
  decoder.OnCallTarget = [](std::uintptr_t, std::size_t, std::size_t, std::string& text) {
    text = "sub_1";
  };
  const testing::Decoded address = Decode(decoder, Bytes("8B 15 6C 04 4F 00"));
  EXPECT_EQ(testing::SpansText(address.text, address.spans),
            R"(mnemonic "mov", register "edx", memory "[gvar_4F046C]"=5178476, )"
            R"(address "gvar_4F046C"=5178476)");
  const testing::Decoded call = Decode(decoder, Bytes("E8 00 FF FF FF"));
  EXPECT_EQ(testing::SpansText(call.text, call.spans), R"(mnemonic "call", relative "sub_1"=-256)");
  // Text OnMemoryOperand hands back is expanded; its spans are the expansion's.
  TDisAsm expanding;
  // The returned text is expanded like a table row: "@eax" becomes a register span, and the
  // leading "%s\x04" (which the decoder also hands in, see the last test) comes out as "dword ptr"
  // with a size span.
  expanding.OnMemoryOperand = [](std::uintptr_t, const TMemOperand&, std::uint32_t,
                                 std::string& text) {
    text =
        "%s\x04"
        "fs:[@eax]";
  };
  const testing::Decoded expanded = Decode(expanding, Bytes("FF 30"));
  EXPECT_EQ(testing::SpansText(expanded.text, expanded.spans),
            R"(mnemonic "push", memory "dword ptr fs:[eax]"=0, size "dword ptr", )"
            R"(register "eax")");
  // After expansion the plain line matches the "64 FF 30" row, but without the fs: prefix byte.
  EXPECT_EQ(expanded.text, "push    dword ptr fs:[eax]");
}

// Running out of bytes throws EDisAsmError "Bad address" and leaves length at what was consumed so
// far. "8B 85 00 FF" stops at 2 because the 4-byte displacement needs two more bytes. A start
// offset at or past the end (2 or 7 of 2 bytes) gives 0.
TEST(DisAsm, ReadsStopAtTheEndOfTheRange) {
  struct Case {
    std::string_view bytes;
    std::size_t code;
    std::uint32_t lengthSoFar;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"8B", 0, 1},
      {"8B 85 00 FF", 0, 2},  // the 4-byte displacement does not fit
      {"E8 94 E4", 0, 1},
      {"66 66 66", 0, 3},
      {"0F", 0, 1},
      {"9A 00 10 40 00 08", 0, 5},  // the selector of a far pointer is read too
      {"33 C0", 2, 0},
      {"33 C0", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TDisAsm decoder;
    const std::vector<std::uint8_t> bytes = Bytes(c.bytes);
    // The sentinel 99 shows whether the decoder wrote length before throwing.
    std::uint32_t length = 99;
    std::string text;
    try {
      decoder.Disassemble(bytes, c.code, length, text);
      // Reached only if Disassemble returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const EDisAsmError& e) {
      EXPECT_STREQ(e.what(), "Bad address");
      EXPECT_EQ(length, c.lengthSoFar);
    }
  }
}

// A run of prefixes longer than the processor's 15-byte limit is shown as
// data one byte at a time, until what is left fits (HostileBytesTest.cpp).
TEST(DisAsm, ALongRunOfPrefixesIsCutAtFifteenBytes) {
  // 100000 prefixes then a nop. At offset 0 the run is too long, so one byte becomes data.
  // Starting 15 bytes before the end, the 14 prefixes plus the nop fit the limit and decode as a
  // 15-byte nop.
  std::vector<std::uint8_t> bytes(100000, 0x66);
  bytes.push_back(0x90);
  TDisAsm decoder;
  const testing::Decoded first = Decode(decoder, bytes);
  EXPECT_EQ(first.text, "DB  $66  //");
  EXPECT_EQ(first.length, 1u);
  const testing::Decoded last = Decode(decoder, bytes, bytes.size() - 15);
  EXPECT_EQ(last.text, "nop");
  EXPECT_EQ(last.length, 15u);
}

// No table row can raise the two template errors (the sweep shows it); text
// that OnMemoryOperand hands back is expanded like a row, which reaches them.
TEST(DisAsm, TemplateErrorsFromExpandedHookText) {
  // Each operand string is returned from OnMemoryOperand while decoding push [eax] (FF 30).
  // Expanding it must raise the listed message, not an end-of-range error; the zero bytes after FF
  // 30 leave room for reads.
  struct Case {
    std::string_view operand;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {"#Ab ", "Invalid operand"},      {"#Cw ", "Invalid operand"},
      {"#Dq ", "Invalid operand"},      {"#Hq ", "Invalid operand size"},
      {"#Jt ", "Invalid operand size"}, {"#Js ", "Invalid operand size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    TDisAsm decoder;
    // The lambda captures c by reference. That holds because Decode runs within the same
    // iteration.
    decoder.OnMemoryOperand = [&](std::uintptr_t, const TMemOperand&, std::uint32_t,
                                  std::string& text) { text = c.operand; };
    const std::vector<std::uint8_t> bytes = Bytes("FF 30 00 00 00 00 00 00 00 00 00");
    try {
      Decode(decoder, bytes);
      ADD_FAILURE() << "no error";
    } catch (const EDisAsmError& e) {
      EXPECT_EQ(std::string_view(e.what()), c.message);
    }
  }
}

TEST(DisAsm, HooksSeeTheirFieldsAndTheirTextIsTakenLiterally) {
  // The nop puts the call at offset 1, so its field starts at 2 and ends at 6. The target 6 -
  // 0x100 wraps modulo std::size_t. OnJumpTarget sets "wrong hook" so that a call routed to the
  // jump hook would show.
  const std::vector<std::uint8_t> bytes = Bytes("90 E8 00 FF FF FF");
  TDisAsm decoder;
  // UserData is passed back as every hook's first argument, which is where the "77" comes from.
  decoder.UserData = 77;
  std::vector<std::string> seen;
  decoder.OnCallTarget = [&](std::uintptr_t user, std::size_t field, std::size_t target,
                             std::string& text) {
    seen.push_back(std::to_string(user) + " " + std::to_string(field) + " " +
                   std::to_string(target) + " " + text);
    text = "sub_@eax";
  };
  decoder.OnJumpTarget = [&](std::uintptr_t, std::size_t, std::size_t, std::string& text) {
    text = "wrong hook";
  };
  const testing::Decoded call = Decode(decoder, bytes, 1);
  // Unlike OnMemoryOperand text, "sub_@eax" is not expanded, and textLength 8 is its length.
  EXPECT_EQ(call.text, "call    sub_@eax");
  ASSERT_EQ(seen.size(), 1u);
  // Target: behind the field (6) minus $100, modulo the size of std::size_t.
  EXPECT_EQ(seen[0], "77 2 " + std::to_string(std::size_t{6} - 0x100) + " -$00000100");
  EXPECT_EQ(call.relative.textPosition, 8u);
  EXPECT_EQ(call.relative.textLength, 8u);

  TDisAsm others;
  others.OnAddress = [&](std::uintptr_t, std::size_t field, std::uint32_t value,
                         std::string& text) {
    seen.push_back("address " + std::to_string(field) + " " + std::to_string(value) + " " + text);
    // "#Ib" appears verbatim in the line, so address hook text is not expanded either.
    text = "#Ib";
  };
  // This hook only records its arguments and leaves the text unchanged. seen[0] is still the call
  // entry, so its entries start at seen[2].
  others.OnImmediate = [&](std::uintptr_t, std::size_t field, std::uint32_t size, bool isSigned,
                           std::string& text) {
    seen.push_back("immediate " + std::to_string(field) + " " + std::to_string(size) + " " +
                   (isSigned ? "signed " : "unsigned ") + text);
  };
  EXPECT_EQ(Decode(others, Bytes("8B 15 6C 04 4F 00")).text, "mov     edx, [#Ib]");
  EXPECT_EQ(Decode(others, Bytes("83 C4 F0")).text, "add     esp, -$10");
  EXPECT_EQ(Decode(others, Bytes("6A FF")).text, "push    $FF");
  // The hook is handed $4F046C without zero fill, although the default line shows [$004F046C].
  EXPECT_EQ(seen[1], "address 2 5178476 $4F046C");
  // 83 C4 F0 has a 1-byte immediate at field 2, flagged signed; 6A FF is unsigned at field 1,
  // matching its unsigned text.
  EXPECT_EQ(seen[2], "immediate 2 1 signed -$10");
  EXPECT_EQ(seen[3], "immediate 1 1 unsigned $FF");
}

// The hook gets the decoded record, the operand size and the text about to be printed. Returning
// "[@eax]" replaces all three operands here.
TEST(DisAsm, MemoryOperandHookGetsTheRecordAndItsTextIsExpanded) {
  struct Seen {
    TMemOperand operand;
    std::uint32_t size = 0;
    std::string text;
  };
  std::vector<Seen> seen;
  TDisAsm decoder;
  decoder.OnMemoryOperand = [&](std::uintptr_t, const TMemOperand& operand, std::uint32_t size,
                                std::string& text) {
    seen.push_back({operand, size, text});
    text = "[@eax]";
  };
  EXPECT_EQ(Decode(decoder, Bytes("8B 44 8D F8")).text, "mov     eax, [eax]");
  // "@eax" in the handed-back text follows the operand size like any row.
  EXPECT_EQ(Decode(decoder, Bytes("66 89 45 08")).text, "mov     [ax], ax");
  EXPECT_EQ(Decode(decoder, Bytes("A1 2C 00 00 00")).text, "mov     eax, [eax]");
  ASSERT_EQ(seen.size(), 3u);
  // SIB 8D: scale bits 10 give 4, index 1, base 5 present because mod is 1, and the -8
  // displacement is stored as 0xFFFFFFF8.
  EXPECT_EQ(seen[0].operand.HasBase, 1);
  EXPECT_EQ(seen[0].operand.BaseReg, 5);
  EXPECT_EQ(seen[0].operand.IndexReg, 1);
  EXPECT_EQ(seen[0].operand.Scale, 4);
  EXPECT_EQ(seen[0].operand.Displacement, 0xFFFFFFF8u);
  EXPECT_EQ(seen[0].size, 4u);
  EXPECT_EQ(seen[0].text, std::string("%s\x04[ebp+ecx*4-$08]"));
  // 66 89 45 08 has no SIB. Its ModRM register 5 is reported as an index with scale 1 and no base,
  // and the operand size is 2.
  EXPECT_EQ(seen[1].operand.HasBase, 0);
  EXPECT_EQ(seen[1].operand.IndexReg, 5);
  EXPECT_EQ(seen[1].operand.Scale, 1);
  EXPECT_EQ(seen[1].size, 2u);
  // The A1 moffs form reports scale 0, and the text handed in is "[$002C]" rather than the printed
  // "[$0000002C]".
  EXPECT_EQ(seen[2].operand.Scale, 0);
  EXPECT_EQ(seen[2].operand.Displacement, 0x2Cu);
  EXPECT_EQ(seen[2].text, std::string("%s\x04[$002C]"));
}

}  // namespace
}  // namespace quiva
