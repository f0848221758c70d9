// The go-to dialog's reading of an address. The integer reading of shown and
// typed numbers is the library's (core/IntegerReading.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quiva::gui {

// The go-to dialog's address: 1 to 8 hexadecimal digits (either case) and
// nothing else, no prefix, blank or sign; nullopt for anything else.
[[nodiscard]] std::optional<std::uint32_t> ReadHexAddress(std::string_view text);

}  // namespace quiva::gui
