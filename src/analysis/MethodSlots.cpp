// Virtual method slots and dynamic-method tables.
#include "analysis/MethodSlots.h"

#include <algorithm>

namespace quiva {

namespace {

void Report(TableDamageLog* damage, MemberTable table, std::uint32_t classRef,
            std::uint32_t address, std::string reason) {
  if (damage != nullptr) damage->Report({table, classRef, address, std::move(reason)});
}

}  // namespace

std::optional<std::vector<std::uint32_t>> VirtualSlots(const ClassReader& reader,
                                                       std::uint32_t classRef,
                                                       TableDamageLog* damage) {
  const VmtOffsets& vmtOffsets = reader.Vmt();
  const std::uint32_t vmt = classRef - static_cast<std::uint32_t>(vmtOffsets[VmtSlot::SelfPtr]);
  // The lowest of the table pointers that follow the self-pointer slot and
  // lie at or above the VMT marks where the virtual method pointers end.
  std::uint32_t bound = 0xFFFFFFFF;
  for (std::uint32_t k = 1; k <= vmtOffsets.BoundWords(); ++k) {
    const std::uint32_t value = reader.Dword(classRef + 4 * k);
    if (value >= vmt) bound = std::min(bound, value);
  }
  if (bound == vmt) return std::nullopt;

  // The slots lie in the section that holds the VMT: the code section, or for
  // C++Builder's own classes a data section.
  const PeImage& image = reader.Image();
  const SectionHeader* holder = &image.CodeSection();
  if (!image.IsInCodeSection(vmt) && reader.HoldsClassAt(classRef) && vmt >= image.ImageBase()) {
    if (const SectionHeader* section = image.FindSection(vmt - image.ImageBase())) {
      holder = section;
    }
  }
  std::vector<std::uint32_t> codes;
  const std::uint64_t start = std::uint64_t{image.ImageBase()} + holder->VirtualAddress;
  const std::uint64_t end = start + holder->VirtualSize;
  // A class reference whose VMT lies outside that section has no slots to read.
  if (vmt < start || vmt >= end) return codes;
  const std::uint64_t count = (bound - vmt) / 4;
  ByteCursor room = TableRoom(image, vmt);
  if (count > (end - vmt) / 4 || count > room.Left() / room.PointerSize()) {
    Report(damage, MemberTable::Virtual, classRef, vmt, PastSectionReason(count));
    return std::nullopt;
  }
  codes.reserve(static_cast<std::size_t>(count));
  for (std::size_t j = 0; j < count; ++j) {
    const auto code = static_cast<std::uint32_t>(room.Pointer());
    if (!image.IsInSection(code)) {
      Report(damage, MemberTable::Virtual, classRef, vmt, OutsideImageReason(code));
      return std::nullopt;
    }
    codes.push_back(code);
  }
  return codes;
}

std::optional<std::vector<DynamicSlot>> DynamicSlots(const ClassReader& reader,
                                                     std::uint32_t classRef,
                                                     TableDamageLog* damage) {
  const std::uint32_t table = reader.DynamicTableOf(classRef);
  if (table == 0) return std::nullopt;
  const PeImage& image = reader.Image();
  ByteCursor indices = TableRoom(image, table);
  if (indices.Left() == 0) {
    Report(damage, MemberTable::Dynamic, classRef, table, NoSectionReason());
    return std::nullopt;
  }
  // The count, then all the 16-bit indices, then all the code addresses.
  const std::uint32_t count = indices.U16();
  if (!indices.Ok() || indices.Left() / (2 + indices.PointerSize()) < count) {
    Report(damage, MemberTable::Dynamic, classRef, table, PastSectionReason(count));
    return std::nullopt;
  }
  std::vector<DynamicSlot> slots(count);
  ByteCursor codes = indices;
  codes.Skip(2 * std::size_t{count});
  for (std::size_t i = 0; i < count; ++i) {
    slots[i] = {indices.U16(), static_cast<std::uint32_t>(codes.Pointer())};
    if (!image.IsInSection(slots[i].code)) {
      Report(damage, MemberTable::Dynamic, classRef, table, OutsideImageReason(slots[i].code));
      return std::nullopt;
    }
  }
  return slots;
}

}  // namespace quiva
