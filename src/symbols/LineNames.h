// Names beside a listing line: what the line refers to, named from the
// symbol index or read as a text constant. The line's own text never changes;
// the names travel next to it.
//
// A line's references are operand facts (what kind of operand, which value),
// taken from the typed spans the decoder made beside the line's text, so the
// text is never read back for numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/PeImage.h"
#include "core/TextSpan.h"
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

// The facts of one listing line from its spans (positions in `line`): every
// immediate or address the decoder wrote in full, "$" and eight hex digits,
// outside a memory operand; inside one, only an address that stands alone
// between the brackets (a memory operand; with lea an immediate address).
// Shorter numbers, signed values and displacements beside a register are no
// addresses. Outside brackets, the operands of call, jmp and the jcc family
// are targets. A span that does not fit the line is passed over.
[[nodiscard]] std::vector<OperandFact> OperandFactsOfLine(std::string_view line,
                                                          std::span<const TextSpan> spans);

// The names of a line's facts, in fact order, each once: a target or memory
// operand by its symbol; an immediate by its symbol, else as the quoted text
// constant it points at. Names are UTF-8.
[[nodiscard]] std::vector<std::string> NamesOfOperands(const SymbolIndex& index,
                                                       const PeImage& image,
                                                       std::span<const OperandFact> facts);

// The names of each line of a listing, one entry per line, from the line's
// spans (`spans[i]` belongs to `lines[i]`; a line without spans, such as a
// label or an empty line, gets none).
[[nodiscard]] std::vector<std::vector<std::string>> NamesOfListing(
    const SymbolIndex& index, const PeImage& image, std::span<const std::string> lines,
    std::span<const std::vector<TextSpan>> spans);

// The names as a listing shows them beside a line: "; " and the names
// joined by ", ", each name's control characters escaped (core/Escape.h) so
// the note stays on its line; "" when there are none. The names themselves
// (as NamesOfOperands gives them, and the JSON report carries them) are
// exact.
[[nodiscard]] std::string NamesNote(std::span<const std::string> names);

// The line followed by two blanks and its NamesNote; the line alone when
// there are no names.
[[nodiscard]] std::string LineWithNames(std::string line, std::span<const std::string> names);

}  // namespace quiva
