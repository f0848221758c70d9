// Bounded readings for the directory readers.
#include "symbols/BoundedRead.h"

#include <algorithm>

namespace quiva::symbols {

std::optional<std::uint16_t> Word(const PeImage& image, std::uint32_t rva) {
  const auto bytes = image.BytesAtRva(rva);
  if (bytes.size() < 2) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::optional<std::uint32_t> Dword(const PeImage& image, std::uint32_t rva) {
  const auto bytes = image.BytesAtRva(rva);
  if (bytes.size() < 4) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::optional<std::string> ZeroTerminated(const PeImage& image, std::uint32_t rva,
                                          std::size_t maxLength) {
  const auto bytes = image.BytesAtRva(rva);
  const auto window = bytes.first(std::min(bytes.size(), maxLength + 1));
  const auto end = std::find(window.begin(), window.end(), std::uint8_t{0});
  if (end == window.end()) return std::nullopt;
  return std::string(window.begin(), end);
}

}  // namespace quiva::symbols
