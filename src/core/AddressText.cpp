// Printing addresses at the width of their image.
#include "core/AddressText.h"

#include <fmt/format.h>

namespace quiva {

bool HasWideAddresses(const PeImage& image) {
  constexpr std::uint64_t kFourGigabytes = std::uint64_t{1} << 32;
  const std::uint64_t base = image.ImageBase64();
  if (base >= kFourGigabytes) return true;
  for (const SectionHeader& s : image.Sections()) {
    // The sum is taken in 64 bits, and the test is a strict >. For example, base 0xFFFF0000 plus a
    // section at 0x1000 of size 0x10000 ends at 0x100001000, so the image counts as wide.
    if (base + s.VirtualAddress + s.VirtualSize > kFourGigabytes) return true;
  }
  return false;
}

std::string AddressText(const PeImage& image, std::uint64_t va) {
  return HasWideAddresses(image) ? fmt::format("{:016X}", va) : fmt::format("{:08X}", va);
}

}  // namespace quiva
