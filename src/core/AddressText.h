// How an address of the studied program is printed: eight hex digits while
// the image lies below 4 GB, sixteen for an image whose addresses reach past
// it (a 64-bit program based above 4 GB), so that every address of one image
// has one width.
#pragma once

#include <cstdint>
#include <string>

#include "core/PeImage.h"

namespace quiva {

// Whether some address of the image (its base, or the end of a section)
// lies at or above 4 GB.
[[nodiscard]] bool HasWideAddresses(const PeImage& image);

// "%08X" or "%016X" as HasWideAddresses says.
[[nodiscard]] std::string AddressText(const PeImage& image, std::uint64_t va);

// The whole address of a 64-bit image's address as the 32-bit readers keep
// it (its low 32 bits; core/PeImage.h); a 32-bit image's address as it is.
[[nodiscard]] inline std::uint64_t WholeAddress(const PeImage& image, std::uint32_t va) {
  return image.ImageBase64() + static_cast<std::uint32_t>(va - image.ImageBase());
}

}  // namespace quiva
