// Property entries are packed one after the other, each 26 bytes and its
// name long; the search walks them and the parent links with a budget.
#include "typeinfo/ClassProperties.h"

#include <cctype>

#include "typeinfo/TypeKinds.h"

namespace quiva {

namespace {

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::uint32_t TypeRefOfLink(const IAnalyzerCore& core, std::uint32_t link) {
  if (link < 4 || !core.IsInSection(link)) return 0;
  const std::uint32_t value = core.ReadDword(link);
  if (value == link + 4) return link;
  if (value >= 4 && core.IsInSection(value - 4) && core.ReadDword(value - 4) == value) {
    return value - 4;
  }
  if (core.IsInSection(link - 4) && core.ReadDword(link - 4) == link) return link - 4;
  return 0;
}

std::optional<PublishedProperty> FindPublishedProperty(const IAnalyzerCore& core,
                                                       std::uint32_t classRef,
                                                       std::string_view name) {
  std::uint32_t budget = kMaxPropertyEntries;
  for (int step = 0; classRef != 0 && step < kMaxPropertyAncestors; ++step) {
    if (!core.IsInSection(classRef) ||
        TypeKindOf(core, classRef) != static_cast<std::uint8_t>(TypeKind::Class)) {
      return std::nullopt;
    }
    const std::uint32_t data = TypeDataOf(core, classRef);
    // The class, the parent link and the count of all properties, then the unit name.
    const std::uint32_t unitName = data + 10;
    std::uint32_t entry = unitName + 1 + core.ReadByte(unitName);
    const std::uint16_t count = core.ReadWord(entry);
    entry += 2;
    for (std::uint16_t i = 0; i < count; ++i) {
      if (budget-- == 0 || !core.IsInSection(entry)) return std::nullopt;
      const std::string entryName = core.ReadShortString(entry + kPropertyEntryHead);
      if (SameTextIgnoringCase(entryName, name)) {
        return PublishedProperty{entryName, TypeRefOfLink(core, core.ReadDword(entry))};
      }
      entry += kPropertyEntryHead + 1 + static_cast<std::uint32_t>(entryName.size());
    }
    classRef = TypeRefOfLink(core, core.ReadDword(data + 4));
  }
  return std::nullopt;
}

}  // namespace quiva
