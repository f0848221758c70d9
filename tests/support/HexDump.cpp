// The hex dump of the tests.
#include "HexDump.h"

namespace quiva::testing {

std::string HexDump(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(3 * bytes.size());
  for (const std::uint8_t b : bytes) {
    // The blank goes before every byte except the first, so there is none at the end: {0x8B, 0xEC}
    // gives "8B EC".
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::string HexDump(std::span<const std::uint8_t> bytes, std::size_t count) {
  // Clamps count to the span's size, because first() with a larger count is undefined.
  return HexDump(bytes.first(count < bytes.size() ? count : bytes.size()));
}

}  // namespace quiva::testing
