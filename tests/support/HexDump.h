// Bytes as tests print them in listings and failure messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quiva::testing {

// Two upper-case hex digits per byte, separated by blanks: "8B EC 33 C0".
[[nodiscard]] std::string HexDump(std::span<const std::uint8_t> bytes);
// The first count bytes (all of them when there are fewer): a decode's length
// over the bytes it was given.
[[nodiscard]] std::string HexDump(std::span<const std::uint8_t> bytes, std::size_t count);

}  // namespace quiva::testing
