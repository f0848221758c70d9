// The token kinds of a routine listing line, for colouring the disassembly
// pane. The listing writes "AAAAAAAA mnemonic operands" lines, label lines
// ending in ":" and blank lines, and hands the decoder's typed spans over with
// each instruction line; the kinds come from those spans, and from the fixed
// layout for the rest.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/TextSpan.h"

namespace quiva::gui {

enum class ListingToken {
  Plain,     // blanks, punctuation, line breaks
  Address,   // the eight digits that open an instruction line
  Label,     // a "name:" line
  Mnemonic,  // the instruction, with its prefixes
  Register,
  Number,   // "$" and hexadecimal digits, with a sign in front when there is one
  Keyword,  // operand size words: "dword ptr" and the like
  Name,     // any other word in the operands: names from the name table
};

struct ListingSpan {
  ListingToken kind;
  std::size_t length;  // in bytes of the line
};

// Spans that cover the whole line, line break included, in order. `typed`
// are the line's spans from the listing (positions from the line's start):
// mnemonics, registers, numbers and size words are coloured from them, and
// words outside them (the annotator's arg_ and var_, names) are names. A line
// without typed spans is read from its text, with the decoder's register
// names.
[[nodiscard]] std::vector<ListingSpan> TokenizeListingLine(std::string_view line,
                                                           std::span<const TextSpan> typed = {});

}  // namespace quiva::gui
