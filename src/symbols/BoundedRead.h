// Small bounded readings over PeImage::BytesAtRva shared by the directory
// readers: little-endian numbers and zero-terminated texts at an RVA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/PeImage.h"

namespace quiva::symbols {

// A 16- or 32-bit value at an RVA, or nullopt when the file holds too few bytes there.
[[nodiscard]] std::optional<std::uint16_t> Word(const PeImage& image, std::uint32_t rva);
[[nodiscard]] std::optional<std::uint32_t> Dword(const PeImage& image, std::uint32_t rva);
// The bytes up to a NUL, or nullopt when no NUL comes within maxLength bytes
// or before the end of what the file holds for the RVA.
[[nodiscard]] std::optional<std::string> ZeroTerminated(const PeImage& image, std::uint32_t rva,
                                                        std::size_t maxLength);

}  // namespace quiva::symbols
