// The reports of damaged member tables.
#include "analysis/TableDamage.h"

#include <fmt/format.h>

#include "core/PeImage.h"

namespace quiva {

const char* MemberTableName(MemberTable table) {
  switch (table) {
    case MemberTable::Field:
      return "field table";
    case MemberTable::FieldClass:
      return "field class table";
    case MemberTable::Method:
      return "method table";
    case MemberTable::Dynamic:
      return "dynamic-method table";
    case MemberTable::Virtual:
      return "virtual method table";
  }
  return "table";
}

std::string TableDamage::Message() const {
  return fmt::format("Damaged {} at 0x{:X} (class at 0x{:X}): {}; not read", MemberTableName(table),
                     address, classRef, reason);
}

bool TableDamageLog::Report(TableDamage damage) {
  if (!seen_.emplace(damage.table, damage.address).second) return false;
  reports_.push_back(std::move(damage));
  return true;
}

std::vector<std::string> TableDamageLog::MessagesOf(std::uint32_t classRef) const {
  std::vector<std::string> messages;
  for (const TableDamage& d : reports_) {
    if (d.classRef == classRef) messages.push_back(d.Message());
  }
  return messages;
}

ByteCursor TableRoom(const PeImage& image, std::uint32_t va) {
  if (!image.IsInSection(va)) return ByteCursor(std::span<const std::uint8_t>(), image.Width());
  return image.CursorAtRva(va - image.ImageBase());
}

std::string NoSectionReason() { return "it lies in no section"; }

std::string PastSectionReason(std::uint64_t count) {
  return fmt::format("its 0x{:X} entries run past its section", count);
}

std::string OutsideImageReason(std::uint32_t entry) {
  return fmt::format("its entry 0x{:X} lies outside the image", entry);
}

}  // namespace quiva
