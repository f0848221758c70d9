// Names beside a listing line: what the line refers to, named from the
// symbol index or read as a text constant. The line's own text never changes;
// the names travel next to it.
//
// A line's references are operand facts (what kind of operand, which value),
// taken from the typed spans the decoder made beside the line's text, so the
// text is never read back for numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
// With isCode, an immediate that isCode says lies in discovered code is
// never read as a text constant (the bytes of a routine that happen to look
// like text).
[[nodiscard]] std::vector<std::string> NamesOfOperands(
    const SymbolIndex& index, const PeImage& image, std::span<const OperandFact> facts,
    const std::function<bool(std::uint32_t va)>& isCode = {});

// The names of each line of a listing, one entry per line, from the line's
// spans (`spans[i]` belongs to `lines[i]`; a line without spans, such as a
// label or an empty line, gets none).
[[nodiscard]] std::vector<std::vector<std::string>> NamesOfListing(
    const SymbolIndex& index, const PeImage& image, std::span<const std::string> lines,
    std::span<const std::vector<TextSpan>> spans);

// The absolute target of a relative operand the listing left relative (a
// short jump, "jnz -$47"), from the value of its Relative span
// (disasm/RoutineListing.h); nullopt when the line has none.
[[nodiscard]] std::optional<std::uint32_t> ShortJumpTargetOfLine(std::span<const TextSpan> spans);

// The names of a whole routine's lines, once code discovery has run: as
// NamesOfListing, with text constants only where isCode says no routine
// covers them, and a short jump's target first, "-> 004941E5" with the
// target's name behind it when it has one ("-> 004941E5 TForm1.Button1Click").
// With fieldAt, a line whose address it knows gets the field the
// instruction reaches through Self last ("TForm1.pumLanguages").
[[nodiscard]] std::vector<std::vector<std::string>> NamesOfFlowListing(
    const SymbolIndex& index, const PeImage& image, std::span<const std::string> lines,
    std::span<const std::vector<TextSpan>> spans,
    const std::function<bool(std::uint32_t va)>& isCode,
    const std::function<std::optional<std::string>(std::uint32_t va)>& fieldAt = {});

// The address a listing line opens with (its LineAddress span), or nullopt.
[[nodiscard]] std::optional<std::uint32_t> LineAddressOf(std::span<const TextSpan> spans);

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
