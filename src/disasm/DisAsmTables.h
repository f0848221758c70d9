// The decoder's whole knowledge of x86 opcodes: constant tables of template
// strings, each the output line of an instruction with tokens where its
// operands go. TDisAsm (DisAsm.h) expands the tokens; a new or corrected
// instruction is a change of a row here, never of the decoder.
//
// The token vocabulary (TemplateTokens.h holds its rules):
//   '#' + operand letter + size letter + hook character (four characters).
//       The hook character is 'j' or 'c' for relative targets, else a blank,
//       so every operand token is followed by exactly one blank of its own.
//   '@' + letter + parameter (three characters): opcode escapes ("@c2",
//       "@ca".."@ch", "@t8", "@ta"), groups ("@ga".."@gq", "@h1".."@h4"),
//       pairs of rows ("@ka".., "@ja.."), prefixes ("@p?", "@so", "@sa",
//       "@f2", "@f3", "@x0".."@xf", "@v2", "@v3", "@ve"), size-dependent text
//       ("@e?", "@o2", "@o4", "@o8"), the size-word switch ("@m?"), the
//       64-bit default operand size ("@dq") and bytes read unshown ("@ym",
//       "@yb"). "@e" and "@r" followed by a register's name are registers.
//   '%' + marker letter + one character, replaced in the second pass:
//       "%c " is the data form of an undefined opcode, "%s" + size the size
//       word of a memory operand.
// Blanks are significant everywhere, trailing ones included.
//
// The five tables of the 32-bit decoder come first. SSE rows that a
// mandatory prefix (66, F3, F2) selects, the three-byte maps 0F 38 and
// 0F 3A, the pairs of rows and the VEX and EVEX rows follow (SseTemplates.cpp),
// then the rows that 64-bit code decodes otherwise (LongModeTemplates.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quiva {

inline constexpr char kOperandToken = '#';
inline constexpr char kControlToken = '@';
inline constexpr char kMarkerToken = '%';

inline constexpr std::size_t kOperandTokenLength = 4;
inline constexpr std::size_t kControlTokenLength = 3;
inline constexpr std::size_t kMarkerLength = 3;

// Rows of one FPU escape byte (D8..DF): eight memory forms by the reg field,
// then 64 register forms by ModRM C0..FF.
inline constexpr std::size_t kFpuRowsPerEscape = 72;
inline constexpr std::size_t kFpuMemoryForms = 8;

// Indexed by the first opcode byte.
extern const std::array<std::string_view, 256> OneByteTemplates;
// Indexed by the byte after 0F.
extern const std::array<std::string_view, 256> TwoByteTemplates;
// 17 groups of 8, indexed by (group letter - 'a') * 8 + reg: the groups a
// to k of the 32-bit decoder's first tables, then the SSE groups l to q.
extern const std::array<std::string_view, 136> GroupTemplates;
// 4 groups of 8, indexed by (digit - 1) * 8 + reg; empty rows add nothing.
extern const std::array<std::string_view, 32> GroupOperandTemplates;
// 8 escapes of 72 rows, see kFpuRowsPerEscape.
extern const std::array<std::string_view, 576> FpuTemplates;

// The mandatory prefixes, in the order of the columns of the opcode maps.
inline constexpr std::array<std::uint8_t, 4> kMandatoryPrefixes = {0x00, 0x66, 0xF3, 0xF2};

// A row that a mandatory prefix selects: 0x66, 0xF3 or 0xF2, or 0 for the row
// without one (in the three-byte maps).
struct PrefixedTemplate {
  std::uint8_t prefix;
  std::uint8_t opcode;
  std::string_view row;
};

// The rows of 66 0F xx, F3 0F xx and F2 0F xx. Where a prefix has no row here
// it keeps its plain meaning: 66 makes the operands of the TwoByteTemplates
// row 16-bit, F3 and F2 are "rep" and "repne" lines of their own.
extern const std::array<PrefixedTemplate, 155> TwoBytePrefixedTemplates;
// The maps behind 0F 38 and 0F 3A. A 66 without a row of its own takes the
// row without a prefix; an opcode without either is undefined ("%c ").
extern const std::array<PrefixedTemplate, 68> ThreeByte38Templates;
extern const std::array<PrefixedTemplate, 25> ThreeByte3ATemplates;

// Pairs of rows, indexed by (letter - 'a') * 2: the first row, and the row
// that "@k" takes for ModRM mod 3 and "@j" takes under REX.B.
extern const std::array<std::string_view, 18> SplitTemplates;

// VEX (C4, C5) and EVEX (62) instructions are shown as data, all of their
// bytes, so that the lines behind them stay in step. A row by kind ('v' for
// VEX, 'e' for EVEX), opcode map (1 for 0F, 2 for 0F 38, 3 for 0F 3A, 0 for
// any other) and a range of opcodes; the first row that matches counts.
struct VexTemplate {
  char kind;
  std::uint8_t map;
  std::uint8_t first;
  std::uint8_t last;
  std::string_view row;
};
extern const std::array<VexTemplate, 15> VexTemplates;

// The tables a row of LongModeTemplates replaces a row of.
enum class TemplateTable : std::uint8_t { OneByte, TwoByte, Group, GroupOperand, Fpu };

struct LongModeTemplate {
  TemplateTable table;
  std::uint16_t index;
  std::string_view row;
};

// The rows that 64-bit code decodes otherwise; every other row is the same in
// both modes.
extern const std::array<LongModeTemplate, 99> LongModeTemplates;

}  // namespace quiva
