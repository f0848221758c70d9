// Names beside a listing line: what the line refers to, named from the
// symbol index or read as a text constant. The line's own text never changes;
// the names travel next to it.
//
// A line's references come in as operand facts (what kind of operand, which
// value), so the naming does not depend on how they were found.
// OperandFactsOfText finds them in the line's text; the decoder's typed
// operand spans give the same facts directly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/PeImage.h"
#include "symbols/SymbolIndex.h"

namespace quiva {

enum class OperandKind {
  Target,     // the target of a call or jump
  Immediate,  // an immediate value or an address the instruction loads (lea)
  Memory,     // a memory operand at an absolute address, [$00401000]
};

struct OperandFact {
  OperandKind kind = OperandKind::Immediate;
  std::uint32_t value = 0;
};

// The facts of one instruction's text as the listing writes it: every
// "$" with exactly eight hex digits that is a whole operand. Inside brackets
// only a bare address counts (a memory operand; with lea an immediate
// address); signed values ("+$", "-$") and displacements beside a register
// are no addresses. Targets are the operands of call, jmp and the jcc family.
[[nodiscard]] std::vector<OperandFact> OperandFactsOfText(std::string_view instruction);

// The names of a line's facts, in fact order, each once: a target or memory
// operand by its symbol; an immediate by its symbol, else as the quoted text
// constant it points at. Names are UTF-8.
[[nodiscard]] std::vector<std::string> NamesOfOperands(const SymbolIndex& index,
                                                       const PeImage& image,
                                                       std::span<const OperandFact> facts);

// The names of each line of a listing (instruction lines "XXXXXXXX text";
// label and empty lines get none), one entry per line.
[[nodiscard]] std::vector<std::vector<std::string>> NamesOfListing(
    const SymbolIndex& index, const PeImage& image, std::span<const std::string> lines);

// The line followed by two blanks, "; " and the names joined by ", "; the
// line alone when there are none.
[[nodiscard]] std::string LineWithNames(std::string line, std::span<const std::string> names);

}  // namespace quiva
