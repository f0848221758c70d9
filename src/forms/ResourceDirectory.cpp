// The resource directory walk. Offsets inside the directory are relative to
// its start; data entries name their data by RVA.
#include "forms/ResourceDirectory.h"

#include <fmt/format.h>

#include "core/Ansi.h"
#include "core/ByteCursor.h"
#include "forms/FormErrors.h"

namespace quiva {

namespace {

// The fixed header before a directory's entries; Walk reads only its last two 16-bit fields, at
// offsets 12 and 14, which hold the counts of named and numbered entries.
constexpr std::uint32_t kDirectoryHeaderSize = 16;
// Each entry is two 32-bit fields: the name field, then the target field.
constexpr std::uint32_t kEntrySize = 8;
// Walk reads the first three 32-bit fields of a data entry (RVA, size and code page); the whole 16
// bytes must lie inside the directory.
constexpr std::uint32_t kDataEntrySize = 16;
// In a name field this bit marks a string name, and in a target field a subdirectory; the other 31
// bits are an offset from the directory's start.
constexpr std::uint32_t kHighBit = 0x80000000;
// Entries visited at all levels together; shared subdirectories could
// otherwise multiply a small directory into billions of visits.
constexpr std::size_t kMaxVisits = 4 * kMaxResources;

// visits_ lives in the walker, not in each call, so the cap on visits counts entries from every
// recursive level together.
class DirectoryWalk {
 public:
  explicit DirectoryWalk(const ByteCursor& directory) : directory_(directory) {}

  // The level chooses what an entry means: 0 sets path.type, 1 sets path.name, 2 sets
  // path.language and leads to data. path is overwritten on the way down, and a copy is pushed at
  // level 2. A bad entry is skipped with continue, while a bad header or a reached limit returns;
  // Fail keeps only the first message.
  void Walk(std::uint32_t offset, int level, ResourceEntry& path, ResourceTable& table) {
    if (!Has(offset, kDirectoryHeaderSize)) {
      Fail(table,
           fmt::format("Resource directory at offset 0x{:X} runs past the directory", offset));
      return;
    }
    // Both counts are widened before the addition, so the total reaches at most 131070 entries and
    // count * kEntrySize still fits in 32 bits.
    const std::uint32_t count = std::uint32_t{Le16(offset + 12)} + Le16(offset + 14);
    // The whole entry array is checked once here, so the reads of each entry's two fields below
    // stay inside the directory.
    if (!Has(offset + kDirectoryHeaderSize, count * kEntrySize)) {
      Fail(table,
           fmt::format("Resource directory at offset 0x{:X}: {} entries run past the directory",
                       offset, count));
      return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      if (++visits_ > kMaxVisits) {
        Fail(table, fmt::format("Resource directory: more than {} entries", kMaxVisits));
        return;
      }
      // For example, entry 2 of the directory at 0x20 lies at 0x20 + 16 + 2 * 8 = 0x40.
      const std::uint32_t at = offset + kDirectoryHeaderSize + i * kEntrySize;
      const std::uint32_t nameField = Le32(at);
      const std::uint32_t target = Le32(at + 4);
      ResourceId id;
      if ((nameField & kHighBit) != 0) {
        if (!ReadName(nameField & ~kHighBit, id.name)) {
          Fail(table, fmt::format("Resource name at offset 0x{:X} runs past the directory",
                                  nameField & ~kHighBit));
          // A name that does not fit skips only this entry; its siblings are still read.
          continue;
        }
        id.named = true;
      } else {
        // A numbered entry keeps only the low 16 bits of its name field.
        id.id = static_cast<std::uint16_t>(nameField);
      }
      const bool isDirectory = (target & kHighBit) != 0;
      if (level < 2) {
        (level == 0 ? path.type : path.name) = id;
        if (!isDirectory) {
          Fail(table, fmt::format("Resource entry at offset 0x{:X} leads to data at level {}", at,
                                  level + 1));
          continue;
        }
        Walk(target & ~kHighBit, level + 1, path, table);
        // A limit reached deeper down also ends this level and every level above it, so the error
        // set by the child stays the table's error.
        if (table.entries.size() >= kMaxResources || visits_ > kMaxVisits) return;
        continue;
      }
      // A named language entry leaves id.id at 0, so its language reads as 0.
      path.language = id.id;
      if (isDirectory) {
        Fail(table, fmt::format("Resource entry at offset 0x{:X} leads to a fourth level", at));
        continue;
      }
      // The target is an offset inside the directory, not an RVA; only the data entry's first
      // field is an RVA.
      if (!Has(target, kDataEntrySize)) {
        Fail(table,
             fmt::format("Resource data entry at offset 0x{:X} runs past the directory", target));
        continue;
      }
      path.dataRva = Le32(target);
      path.size = Le32(target + 4);
      path.codePage = Le32(target + 8);
      // The pushed copy carries the type and name that the two upper levels last wrote into path.
      table.entries.push_back(path);
      if (table.entries.size() >= kMaxResources) {
        Fail(table, fmt::format("Resource directory: more than {} resources", kMaxResources));
        return;
      }
    }
  }

 private:
  // The directory's bytes from an offset; a cursor that has run out past its end.
  [[nodiscard]] ByteCursor At(std::uint32_t offset) const {
    // The walker works on a copy, so reading at one offset never moves directory_ for the next
    // read.
    ByteCursor at = directory_;
    at.Seek(offset);
    return at;
  }
  // The count is 64-bit, so 2ull * length and count * kEntrySize are passed without truncation.
  [[nodiscard]] bool Has(std::uint32_t offset, std::uint64_t count) const {
    return At(offset).Has(count);
  }
  [[nodiscard]] std::uint16_t Le16(std::uint32_t at) const { return At(at).U16(); }
  [[nodiscard]] std::uint32_t Le32(std::uint32_t at) const { return At(at).U32(); }
  // A counted UTF-16 string, converted to UTF-8 (lone surrogates kept as they are).
  bool ReadName(std::uint32_t offset, std::string& name) const {
    // The first 16-bit unit is the length in UTF-16 units; the units follow it.
    if (!Has(offset, 2)) return false;
    const std::uint32_t length = Le16(offset);
    if (!Has(offset + 2, 2ull * length)) return false;
    for (std::uint32_t k = 0; k < length; ++k) {
      char32_t unit = Le16(offset + 2 + 2 * k);
      // A high surrogate is paired only when the next unit lies inside the counted length. For
      // example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      if (unit >= 0xD800 && unit < 0xDC00 && k + 1 < length) {
        const char32_t low = Le16(offset + 4 + 2 * k);
        if (low >= 0xDC00 && low < 0xE000) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          ++k;
        }
      }
      AppendCodePoint(name, unit);
    }
    return true;
  }
  static void Fail(ResourceTable& table, std::string message) {
    // Only the first failure is kept; later ones are dropped.
    if (table.error.empty()) table.error = std::move(message);
  }

  ByteCursor directory_;
  std::size_t visits_ = 0;
};

}  // namespace

std::string ResourceId::Text() const { return named ? name : std::to_string(id); }

ResourceTable ReadResources(const PeImage& image) {
  ResourceTable table;
  // Slot 2 of the PE data directories is the resource table.
  const auto [rva, size] = image.Directory(2);
  // Having no resource directory is not an error: the table is empty and has no message.
  if (rva == 0 || size == 0) return table;
  const ByteCursor directory = image.CursorAtRva(rva, size);
  if (directory.Left() == 0) {
    table.error = fmt::format("Resource directory at RVA 0x{:X} lies in no section", rva);
    return table;
  }
  ResourceEntry path;
  // The walk starts at the directory's first byte, at level 0, with an empty path.
  DirectoryWalk(directory).Walk(0, 0, path, table);
  return table;
}

std::span<const std::uint8_t> ResourceData(const PeImage& image, const ResourceEntry& entry) {
  ByteCursor data = image.CursorAtRva(entry.dataRva, entry.size);
  // A cursor that yields fewer bytes than the entry's size means the data runs out of its section.
  if (data.Left() != entry.size) {
    throw EFormError(
        fmt::format("Resource {} data at RVA 0x{:X} (0x{:X} bytes) runs past its section",
                    entry.name.Text(), entry.dataRva, entry.size));
  }
  return data.Bytes(entry.size);
}

}  // namespace quiva
