// How the window reads a number that it shows or that the user types.
//
// The integer reading: leading blanks, an optional "-" or "+", then either
// hexadecimal digits (either case) behind "$", "x", "X", "0x" or "0X", or
// decimal digits, and nothing after them. A decimal value must fit in 31
// bits; a hexadecimal one may use all 32 (at most 8 significant digits), and
// a value with the top bit set reads as a negative number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quiva::gui {

// The value, or nullopt when the text does not read.
[[nodiscard]] std::optional<std::int32_t> ReadInteger(std::string_view text);

// The go-to dialog's address: 1 to 8 hexadecimal digits (either case) and
// nothing else, no prefix, blank or sign; nullopt for anything else.
[[nodiscard]] std::optional<std::uint32_t> ReadHexAddress(std::string_view text);

}  // namespace quiva::gui
