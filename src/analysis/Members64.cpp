// Reading a 64-bit class's method and field tables.
#include "analysis/Members64.h"

#include <optional>

namespace quiva {

namespace {

constexpr std::uint32_t kExecutable = 0x20000000;  // IMAGE_SCN_MEM_EXECUTE
constexpr std::uint32_t kCode = 0x00000020;        // IMAGE_SCN_CNT_CODE

std::optional<std::uint32_t> RvaOf(const PeImage& image, std::uint64_t va) {
  const std::uint64_t base = image.ImageBase64();
  if (va < base || va - base > 0xFFFFFFFFu) return std::nullopt;
  const auto rva = static_cast<std::uint32_t>(va - base);
  if (image.FindSection(rva) == nullptr) return std::nullopt;
  return rva;
}

bool IsCode(const PeImage& image, std::uint64_t va) {
  const std::optional<std::uint32_t> rva = RvaOf(image, va);
  return rva && (image.FindSection(*rva)->Characteristics & (kExecutable | kCode)) != 0;
}

// A cursor at the table a header slot of the class points at; one that has
// run out when the slot is empty or points outside every section.
ByteCursor TableOf(const PeImage& image, const ClassScan64& classes, const Class64& c,
                   VmtSlot slot) {
  ByteCursor none;
  none.Skip(1);
  const std::optional<std::uint32_t> slotRva = RvaOf(image, c.vmt + classes.layout[slot]);
  if (!slotRva) return none;
  ByteCursor at = image.CursorAtRva(*slotRva, 8);
  const std::uint64_t table = at.U64();
  if (!at.Ok() || table == 0) return none;
  const std::optional<std::uint32_t> tableRva = RvaOf(image, table);
  if (!tableRva) return none;
  return image.CursorAtRva(*tableRva);
}

}  // namespace

std::vector<PublishedMethod64> PublishedMethods64(const PeImage& image, const ClassScan64& classes,
                                                  const Class64& c) {
  std::vector<PublishedMethod64> methods;
  ByteCursor table = TableOf(image, classes, c, VmtSlot::MethodTable);
  const std::uint16_t count = table.U16();
  for (std::uint16_t i = 0; i < count && table.Ok(); ++i) {
    const std::size_t start = table.Position();
    const std::uint16_t size = table.U16();
    const std::uint64_t code = table.U64();
    std::string name = table.ShortString();
    if (!table.Ok() || name.empty() || size < table.Position() - start || !IsCode(image, code)) {
      break;
    }
    table.Seek(start + size);
    methods.push_back({std::move(name), code});
  }
  return methods;
}

std::vector<PublishedField64> PublishedFields64(const PeImage& image, const ClassScan64& classes,
                                                const Class64& c) {
  std::vector<PublishedField64> fields;
  ByteCursor table = TableOf(image, classes, c, VmtSlot::FieldTable);
  const std::uint16_t count = table.U16();
  const std::uint64_t classTable = table.U64();
  if (!table.Ok()) return fields;
  // The class table's entries; none when it cannot be read.
  std::vector<std::uint64_t> types;
  if (const std::optional<std::uint32_t> rva = RvaOf(image, classTable)) {
    ByteCursor at = image.CursorAtRva(*rva);
    const std::uint16_t n = at.U16();
    for (std::uint16_t i = 0; i < n; ++i) {
      const std::uint64_t cell = at.U64();
      if (!at.Ok()) break;
      types.push_back(cell);
    }
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint32_t offset = table.U32();
    const std::uint16_t index = table.U16();
    std::string name = table.ShortString();
    if (!table.Ok() || name.empty()) break;
    fields.push_back({std::move(name), offset, index < types.size() ? types[index] : 0});
  }
  return fields;
}

}  // namespace quiva
