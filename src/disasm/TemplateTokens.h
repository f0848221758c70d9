// The token vocabulary of the template rows (DisAsmTables.h describes the
// language) as one table per token class, and the parser that turns a row into
// items: runs of literal text and tokens, with what each token does already
// looked up. The interpreter (DisAsm.cpp) parses every row once and then only
// walks items; the table tests parse the same rows with the same parser, so a
// token the interpreter would not understand fails a test, not a decode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/TextSpan.h"

namespace quiva {

// What an operand token prints, by its letter.
enum class OperandHandler : std::uint8_t {
  Nothing,          // F: the flags, which print nothing
  FarPointer,       // A: segment, then the offset; the selector is read, unshown
  SpecialRegister,  // C, D, T: the letter and the reg field, "C0"
  ModRm,            // E, M, R: a register or a memory operand by the ModRM
  General,          // G: the general register of the reg field
  SignedImmediate,  // H
  Immediate,        // I
  Relative,         // J
  DirectOffset,     // O: a memory operand whose address follows the opcode
  MmxRegister,      // P: the MMX register of the reg field
  MmxOrMemory,      // Q: an MMX register or a memory operand by the ModRM
  Segment,          // S: the segment register of the reg field
  XmmRegister,      // V: the SSE register of the reg field
  XmmOrMemory,      // W: an SSE register or a memory operand by the ModRM
  LongImmediate,    // L: an immediate as wide as the operand, eight bytes included
};

struct OperandRule {
  char letter;
  OperandHandler handler;
  char requiredSize;  // the only size letter the operand accepts, or 0 for any
};

inline constexpr std::array<OperandRule, 19> kOperandRules = {{
    {'A', OperandHandler::FarPointer, 'p'},
    {'C', OperandHandler::SpecialRegister, 'd'},
    {'D', OperandHandler::SpecialRegister, 'd'},
    {'E', OperandHandler::ModRm, 0},
    {'F', OperandHandler::Nothing, 0},
    {'G', OperandHandler::General, 0},
    {'H', OperandHandler::SignedImmediate, 0},
    {'I', OperandHandler::Immediate, 0},
    {'J', OperandHandler::Relative, 0},
    {'L', OperandHandler::LongImmediate, 0},
    {'M', OperandHandler::ModRm, 0},
    {'O', OperandHandler::DirectOffset, 0},
    {'P', OperandHandler::MmxRegister, 0},
    {'Q', OperandHandler::MmxOrMemory, 0},
    {'R', OperandHandler::ModRm, 0},
    {'S', OperandHandler::Segment, 0},
    {'T', OperandHandler::SpecialRegister, 0},
    {'V', OperandHandler::XmmRegister, 0},
    {'W', OperandHandler::XmmOrMemory, 0},
}};

// The operand size a size letter selects, under a 16-bit, a 32-bit and a
// 64-bit operand size (the last only in 64-bit code, under REX.W or where an
// instruction defaults to it). A blank keeps the size of the operand before.
struct SizeRule {
  char letter;
  std::uint8_t size16;
  std::uint8_t size32;
  std::uint8_t size64;
};

inline constexpr std::array<SizeRule, 12> kSizeRules = {{
    {'a', 4, 8, 16},
    {'b', 1, 1, 1},
    {'c', 1, 2, 2},
    {'d', 4, 4, 4},
    {'p', 4, 6, 10},
    {'q', 8, 8, 8},
    {'s', 6, 6, 6},
    {'t', 10, 10, 10},
    {'v', 2, 4, 8},
    {'w', 2, 2, 2},
    {'x', 16, 16, 16},  // an SSE register's width
    {'y', 4, 4, 8},     // a doubleword, a quadword under REX.W; 66 leaves it alone
}};

// The characters after an operand's size letter: a blank, or the relative
// target's hook, 'j' for jumps and 'c' for calls.
inline constexpr std::string_view kOperandHooks = " jc";

// What a control token does, by its letter and parameter.
enum class ControlHandler : std::uint8_t {
  Nothing,        // an unknown token: removed
  TwoByte,        // @c2: the row of the next byte in the 0F table
  Fpu,            // @ca..@ch: the FPU row of escape D8..DF by the ModRM
  Group,          // @ga..@gq: the group row by the reg field
  GroupOperand,   // @h1..@h4: the operand row by the reg field
  Extended,       // @e?: "e?" under a 32-bit operand size, else "?"
  SizeSuffix,     // @o2, @o4, @o8: the mnemonic's size letter
  SizeWordOn,     // @m?: memory operands print their size word again
  SegmentPrefix,  // @pa..@pz: the segment override, then the next byte's row
  OperandSize,    // @so: 16-bit operands, then the next byte's row
  AddressSize,    // @sa: 16-bit addresses (32-bit in 64-bit code), then the next byte's row
  ThreeByte,      // @t8, @ta: the row of the next byte in map 0F 38, 0F 3A
  RepeatPrefix,   // @f2, @f3: F2/F3 as the mandatory prefix of the SSE row behind it
  SplitByMod,     // @ka..@ki: a pair of rows, the second for ModRM mod 3
  SplitByRexB,    // @ja..@ji: a pair of rows, the second under REX.B
  Rex,            // @x0..@xf: a REX prefix with these W R X B bits, then the next byte's row
  Default64,      // @dq: the operand size is 64 bits unless 66 makes it 16
  Vex,            // @v2, @v3, @ve: a VEX (C5, C4) or EVEX (62) instruction
  SkipModRm,      // @ym: the ModRM operand's bytes, read and not shown
  SkipByte,       // @yb: one byte (an immediate), read and not shown
};

struct ControlRule {
  char letter;
  char firstParameter;  // parameters in this range select the handler;
  char lastParameter;   // 0 and 0 accept any parameter (for the tokens that index a
                        // table, the range is the table's, DisAsm.cpp checks it)
  ControlHandler handler;
};

inline constexpr std::array<ControlRule, 24> kControlRules = {{
    {'c', '2', '2', ControlHandler::TwoByte},      {'c', 'a', 'h', ControlHandler::Fpu},
    {'g', 'a', 'q', ControlHandler::Group},        {'h', '1', '4', ControlHandler::GroupOperand},
    {'e', 0, 0, ControlHandler::Extended},         {'o', '2', '2', ControlHandler::SizeSuffix},
    {'o', '4', '4', ControlHandler::SizeSuffix},   {'o', '8', '8', ControlHandler::SizeSuffix},
    {'m', 0, 0, ControlHandler::SizeWordOn},       {'p', 'a', 'z', ControlHandler::SegmentPrefix},
    {'s', 'o', 'o', ControlHandler::OperandSize},  {'s', 'a', 'a', ControlHandler::AddressSize},
    {'t', '8', '8', ControlHandler::ThreeByte},    {'t', 'a', 'a', ControlHandler::ThreeByte},
    {'f', '2', '3', ControlHandler::RepeatPrefix}, {'k', 'a', 'i', ControlHandler::SplitByMod},
    {'j', 'a', 'i', ControlHandler::SplitByRexB},  {'x', '0', '9', ControlHandler::Rex},
    {'x', 'a', 'f', ControlHandler::Rex},          {'d', 'q', 'q', ControlHandler::Default64},
    {'v', '2', '3', ControlHandler::Vex},          {'v', 'e', 'e', ControlHandler::Vex},
    {'y', 'm', 'm', ControlHandler::SkipModRm},    {'y', 'b', 'b', ControlHandler::SkipByte},
}};

// What a marker does, by its letter; it is resolved when the line is complete.
enum class MarkerHandler : std::uint8_t {
  Nothing,    // an unknown marker: removed
  DataForm,   // %c: the whole instruction's bytes as data, "DB  $xx, $yy  //"
  SizeWord,   // %s and a size byte: the size word, when the instruction shows one
  RipTarget,  // %r: the target of a RIP-relative operand, once the length is known
};

struct MarkerRule {
  char letter;
  MarkerHandler handler;
};

inline constexpr std::array<MarkerRule, 3> kMarkerRules = {{
    {'c', MarkerHandler::DataForm},
    {'s', MarkerHandler::SizeWord},
    {'r', MarkerHandler::RipTarget},
}};

enum class ItemKind : std::uint8_t {
  Literal,   // text copied as it stands
  Operand,   // '#' token
  Control,   // '@' token
  Register,  // "@e" or "@r" and a register's name (below)
  Marker,    // '%' marker
};

// Register items name a general register by its 16-bit name ("@eax", "@esp"):
// "@e" is a fixed register at the operand size (eax, ax, rax), "@r" the
// register of an opcode's low three bits, which REX.B extends (rax or r8,
// eax or r8d). "@r" with an 8-bit name is a byte register the same way
// ("@ral": al or r8b; "@rah": ah, or spl under any REX prefix).
//
// One piece of a parsed row. Offsets are into the row's text.
struct TemplateItem {
  ItemKind kind = ItemKind::Literal;
  bool known = true;  // false for a token no rule names (the tests reject it)
  char letter = 0;
  char parameter = 0;        // operand: the size letter; control: the parameter; marker: its byte
  char hook = 0;             // operand: the hook character, 0 when the token is cut off
  std::uint8_t handler = 0;  // the OperandHandler, ControlHandler or MarkerHandler
  std::uint8_t size16 = 0;   // operand: the sizes its size letter selects, 0 to keep the size
  std::uint8_t size32 = 0;
  std::uint8_t size64 = 0;
  char requiredSize = 0;      // operand: the rule's required size letter, 0 for any
  std::uint8_t reg = 0;       // register: its number, 0 to 7
  bool byteRegister = false;  // register: named by its 8-bit name
  std::uint16_t offset = 0;   // literal: its text; register: the 16-bit name
  std::uint16_t length = 0;
  std::uint32_t firstSpan = 0;  // literal: its spans in ParsedTemplates::spans
  std::uint16_t spanCount = 0;
  std::uint16_t blank = kNoBlank;  // literal: where its first blank lies, from its start

  static constexpr std::uint16_t kNoBlank = 0xFFFF;
};

// A register or number inside literal text, found when the row is parsed.
struct LiteralSpan {
  SpanKind kind = SpanKind::Register;
  std::uint16_t start = 0;  // in the row's text
  std::uint16_t length = 0;
  bool hasValue = false;
  std::int32_t value = 0;
};

// Parsed rows, all in two vectors; a row is a range of items.
struct ParsedTemplates {
  std::vector<TemplateItem> items;
  std::vector<LiteralSpan> spans;
};

// One parsed row: its text and its items in ParsedTemplates::items. A row
// without text stands for no row at all (a prefix without a row of its own).
struct ParsedRow {
  const char* text = nullptr;
  std::uint32_t first = 0;
  std::uint32_t count = 0;

  [[nodiscard]] bool present() const { return text != nullptr; }
};

// Appends the items of `text` to `out` and returns how many it added. A token
// needs its full length inside `text`, except that an operand token may lose
// its hook character at the very end (text a hook handed back can end so);
// anything shorter stays literal text. Texts longer than 65535 characters
// are cut there.
std::size_t ParseTemplate(std::string_view text, ParsedTemplates& out);

// The names the decoder prints for registers: general (of 64-bit code too),
// segment, FPU ("st(0)" and its stem "st"), MMX ("MM0"), SSE ("xmm0" to
// "xmm15"), control, debug and test ("C0", "D0", "T0").
[[nodiscard]] bool IsRegisterName(std::string_view word);

// The register names the operand handlers print, by register number; numbers
// 8 to 15 are reached through REX prefixes in 64-bit code.
inline constexpr std::array<std::string_view, 8> kRegisters8 = {"al", "cl", "dl", "bl",
                                                                "ah", "ch", "dh", "bh"};
inline constexpr std::array<std::string_view, 16> kRegisters8Rex = {
    "al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
    "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
inline constexpr std::array<std::string_view, 16> kRegisters16 = {
    "ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
    "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
inline constexpr std::array<std::string_view, 16> kRegisters32 = {
    "eax", "ecx", "edx",  "ebx",  "esp",  "ebp",  "esi",  "edi",
    "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
inline constexpr std::array<std::string_view, 16> kRegisters64 = {
    "rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
    "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
// Reg fields 6 and 7 name no segment register and print nothing.
inline constexpr std::array<std::string_view, 8> kSegmentRegisters = {"es", "cs", "ss", "ds",
                                                                      "fs", "gs", "",   ""};

}  // namespace quiva
