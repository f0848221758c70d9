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

}  // namespace quiva
