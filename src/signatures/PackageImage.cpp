// The relocation blocks and the package information resource, read through
// the image's bounded cursors.
#include "signatures/PackageImage.h"

#include <algorithm>

#include "core/Errors.h"
#include "forms/ResourceDirectory.h"

namespace quiva {

namespace {

constexpr std::size_t kBaseRelocationIndex = 5;
constexpr std::uint16_t kRelocationHighLow = 3;
constexpr std::uint16_t kRelocationDir64 = 10;
// The longest unit or package name the resource may hold.
constexpr std::size_t kMaxUnitName = 255;

}  // namespace

BaseRelocations ReadBaseRelocations(const PeImage& image) {
  BaseRelocations result;
  // A file with no base relocation directory, or an empty one, gives an empty result with no
  // error.
  const DataDirectory directory = image.Directory(kBaseRelocationIndex);
  if (directory.VirtualAddress == 0 || directory.Size == 0) return result;
  const std::span<const std::uint8_t> bytes =
      image.BytesAtRva(directory.VirtualAddress, directory.Size);
  // A directory that runs past the file's data is flagged, but the bytes that are there are still
  // walked, so the fields read before the cut stay.
  if (bytes.size() < directory.Size) {
    result.error = "the base relocation directory lies outside the file";
  }
  ByteCursor cursor(bytes);
  while (cursor.Left() >= 8) {
    const std::uint32_t page = cursor.U32();
    const std::uint32_t size = cursor.U32();
    // Each block is an 8-byte header (page RVA, then a block size that counts the header) followed
    // by 2-byte entries. An odd size, or one past the bytes left, ends the walk.
    if (size < 8 || size % 2 != 0 || size - 8 > cursor.Left()) {
      result.error = "a base relocation block does not fit its directory";
      break;
    }
    for (std::uint32_t k = 0; k < (size - 8) / 2; ++k) {
      const std::uint16_t entry = cursor.U16();
      // The low 12 bits are the offset in the page and the high 4 bits the type: entry 0x3234 in
      // page 0x1000 is a HIGHLOW field at RVA 0x1234. Any other type is skipped.
      const std::uint32_t rva = page + (entry & 0xFFF);
      const std::uint16_t type = static_cast<std::uint16_t>(entry >> 12);
      if (type == kRelocationHighLow) result.fields4.push_back(image.ImageBase() + rva);
      if (type == kRelocationDir64) result.fields8.push_back(image.ImageBase() + rva);
    }
  }
  // Blocks need not come in page order, and RoutineMask looks fields up with lower_bound, so both
  // lists are sorted.
  std::sort(result.fields4.begin(), result.fields4.end());
  std::sort(result.fields8.begin(), result.fields8.end());
  return result;
}

std::vector<std::string> ContainedUnits(const PeImage& image) {
  std::vector<std::string> units;
  try {
    const ResourceTable resources = ReadResources(image);
    for (const ResourceEntry& entry : resources.entries) {
      if (entry.type.named || entry.type.id != kRtRcdata || !entry.name.named ||
          entry.name.name != "PACKAGEINFO") {
        continue;
      }
      // Flags, the required packages (a hash byte and a name each), then
      // the contained units (a flags byte, a hash byte and a name each).
      ByteCursor cursor(ResourceData(image, entry));
      (void)cursor.U32();
      const std::uint32_t required = cursor.U32();
      // Each loop also stops once the cursor fails or runs dry, so a count far beyond the
      // resource's size reads nothing more.
      for (std::uint32_t k = 0; k < required && cursor.Ok() && cursor.Left() > 0; ++k) {
        (void)cursor.U8();
        (void)cursor.ZeroTerminated(kMaxUnitName);
      }
      const std::uint32_t contains = cursor.U32();
      for (std::uint32_t k = 0; k < contains && cursor.Ok() && cursor.Left() > 0; ++k) {
        (void)cursor.U8();
        (void)cursor.U8();
        std::string name = cursor.ZeroTerminated(kMaxUnitName);
        if (cursor.Ok() && !name.empty()) units.push_back(std::move(name));
      }
      // A resource cut short anywhere gives no units rather than a partial list. Only the first
      // PACKAGEINFO resource is read.
      if (!cursor.Ok()) units.clear();
      break;
    }
  } catch (const QuivaError&) {
    // Resources that ReadResources cannot read also give an empty list.
    units.clear();
  }
  return units;
}

}  // namespace quiva
