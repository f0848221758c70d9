// The token kinds of a routine listing line, for colouring the disassembly
// pane. The listing writes "AAAAAAAA mnemonic operands" lines, label lines
// ending in ":" and blank lines; the kinds come from that fixed layout.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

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

// Spans that cover the whole line, line break included, in order.
[[nodiscard]] std::vector<ListingSpan> TokenizeListingLine(std::string_view line);

}  // namespace quiva::gui
