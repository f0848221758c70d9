// The decoder's whole knowledge of x86 opcodes: five constant tables of
// template strings, each the output line of an instruction with tokens where
// its operands go. TDisAsm (DisAsm.h) expands the tokens; a new or corrected
// instruction is a change of a row here, never of the decoder.
//
// The token vocabulary:
//   '#' + operand letter + size letter + hook character (four characters).
//       The hook character is 'j' or 'c' for relative targets, else a blank,
//       so every operand token is followed by exactly one blank of its own.
//   '@' + letter + parameter (three characters): opcode escapes ("@c2",
//       "@ca".."@ch"), groups ("@ga".."@gk", "@h1".."@h4"), prefixes ("@p?",
//       "@so", "@sa"), size-dependent text ("@e?", "@o2", "@o4", "@o8") and
//       the size-word switch ("@m?").
//   '%' + marker letter + one character, replaced in the second pass:
//       "%c " is the data form of an undefined opcode, "%s" + size the size
//       word of a memory operand.
// Blanks are significant everywhere, trailing ones included.
#pragma once

#include <array>
#include <cstddef>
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
// 11 groups of 8, indexed by (group letter - 'a') * 8 + reg.
extern const std::array<std::string_view, 88> GroupTemplates;
// 4 groups of 8, indexed by (digit - 1) * 8 + reg; empty rows add nothing.
extern const std::array<std::string_view, 32> GroupOperandTemplates;
// 8 escapes of 72 rows, see kFpuRowsPerEscape.
extern const std::array<std::string_view, 576> FpuTemplates;

}  // namespace quiva
