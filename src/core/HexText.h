// Upper-case hexadecimal without leading zeros, as the tool writes addresses
// in names and scripts (what fmt's {:X} gives), appended in place: the writers
// of many short lines use it instead of formatting each line anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quiva {

// minDigits pads with leading zeros (at most 16).
inline void AppendHex(std::string& out, std::uint64_t value, unsigned minDigits = 1) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[16];
  char* const end = digits + sizeof digits;
  char* first = end;
  do {
    *--first = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0 || (first > digits && end - first < static_cast<std::ptrdiff_t>(minDigits)));
  out.append(first, end);
}

}  // namespace quiva
