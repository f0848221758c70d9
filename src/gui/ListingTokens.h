// The colours of a routine listing line, for the disassembly pane. Every
// line of the listing comes with its typed spans (core/TextSpan.h): the
// address column, the label, the decoder's mnemonic, registers, numbers and
// size words, the annotator's names and remarks. The colours come from those
// spans alone; text outside every span is plain.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/TextSpan.h"

namespace quiva::gui {

enum class ListingToken {
  Plain,     // blanks, punctuation, line breaks, text no span covers
  Address,   // the address that opens an instruction line
  Label,     // a "name:" line
  Mnemonic,  // the instruction's first word
  Register,
  Number,   // numbers and addresses in the operands, sign included
  Keyword,  // operand size words: "dword ptr" and the like
  Name,     // the annotator's names and remarks
};

struct ListingSpan {
  ListingToken kind;
  std::size_t length;  // in bytes of the line
};

// The token kind a span is coloured as.
[[nodiscard]] ListingToken TokenOf(SpanKind kind);

// Spans that cover the whole line, line break included, in order, from the
// line's typed spans (positions from the line's start). A memory operand is
// coloured by its parts; a span that does not fit the line, or overlaps one
// before it, is left out.
[[nodiscard]] std::vector<ListingSpan> TokenizeListingLine(std::string_view line,
                                                           std::span<const TextSpan> typed);

}  // namespace quiva::gui
