// Bounded readings for the directory readers.
#include "symbols/BoundedRead.h"

#include <algorithm>

#include "core/LittleEndian.h"

namespace quiva::symbols {

std::optional<std::uint16_t> Word(const PeImage& image, std::uint32_t rva) {
  // BytesAtRva gives the bytes from rva to the end of what the file holds there, so the span's
  // size alone decides whether the value fits.
  const auto bytes = image.BytesAtRva(rva);
  if (bytes.size() < 2) return std::nullopt;
  return LoadLe16(bytes.data());
}

std::optional<std::uint32_t> Dword(const PeImage& image, std::uint32_t rva) {
  const auto bytes = image.BytesAtRva(rva);
  if (bytes.size() < 4) return std::nullopt;
  return LoadLe32(bytes.data());
}

std::optional<std::string> ZeroTerminated(const PeImage& image, std::uint32_t rva,
                                          std::size_t maxLength) {
  const auto bytes = image.BytesAtRva(rva);
  // One byte past maxLength is looked at so that a text of exactly maxLength bytes still finds its
  // NUL: with maxLength 4, "abcd" and a NUL read, while five letters give nullopt.
  const auto window = bytes.first(std::min(bytes.size(), maxLength + 1));
  const auto end = std::find(window.begin(), window.end(), std::uint8_t{0});
  if (end == window.end()) return std::nullopt;
  return std::string(window.begin(), end);
}

}  // namespace quiva::symbols
