// What a package file tells about itself beyond its exports: the addresses
// its base relocations patch, and the names of the units it contains (its
// PACKAGEINFO resource), which give the unit names their true spelling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PeImage.h"

namespace quiva {

struct BaseRelocations {
  // The first byte of each patched field, in address order: 4-byte fields
  // (IMAGE_REL_BASED_HIGHLOW) and, in a 64-bit file, 8-byte ones (DIR64).
  std::vector<std::uint32_t> fields4;
  std::vector<std::uint32_t> fields8;
  std::string error;  // the first damage met; the fields before it stay
};

// The base relocation directory (data directory 5); empty without one.
// Blocks must lie in the directory and hold whole entries; a damaged block
// ends the walk.
[[nodiscard]] BaseRelocations ReadBaseRelocations(const PeImage& image);

// The units the PACKAGEINFO resource lists as contained ("System.SysUtils"),
// in its order; empty when the file has none or it is damaged.
[[nodiscard]] std::vector<std::string> ContainedUnits(const PeImage& image);

}  // namespace quiva
