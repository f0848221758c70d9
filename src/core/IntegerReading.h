// How the tool reads a number that is shown or typed as text: optional
// leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits behind "$", "x", "X", "0x" or "0X", and nothing after them.
// A decimal value must fit in 31 bits; a hexadecimal one may use all 32
// (at most 8 significant digits), so "$FFFFFFFF" reads as -1.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quiva {

[[nodiscard]] std::optional<std::int32_t> ReadInteger(std::string_view text);

// The value of one hexadecimal digit (either case); -1 for any other character.
[[nodiscard]] constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One or more hexadecimal digits and nothing else (no prefix, blank or sign),
// whose value fits in 32 bits; leading zeros are allowed. Every reader of a
// typed or shown hex number ends here, after taking off its own prefix.
[[nodiscard]] std::optional<std::uint32_t> ReadHexDigits(std::string_view digits);

}  // namespace quiva
