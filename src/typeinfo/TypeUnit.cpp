// Where each kind keeps its unit name: a class behind its parent link and
// property count, an enumeration behind its value names (a subrange of
// another enumeration has none of its own and names its unit right away).
#include "typeinfo/TypeUnit.h"

#include "typeinfo/ClassProperties.h"
#include "typeinfo/TypeKinds.h"
#include "typeinfo/TypePrinters.h"

namespace quiva {

namespace {

std::string EnumerationUnit(const IAnalyzerCore& core, std::uint32_t ref) {
  const std::uint32_t data = TypeDataOf(core, ref);
  std::uint32_t at = data + 13;
  if (TypeRefOfLink(core, core.ReadDword(data + 9)) == ref) {
    const std::uint32_t count = EnumNameCount(core, data);
    for (std::uint32_t i = 0; i < count; ++i) at += 1 + core.ReadByte(at);
  }
  return core.ReadShortString(at);
}

}  // namespace

std::string UnitNameOfType(const IAnalyzerCore& core, std::uint32_t ref) {
  switch (static_cast<TypeKind>(TypeKindOf(core, ref))) {
    case TypeKind::Class:
      return core.ReadShortString(TypeDataOf(core, ref) + 10);
    case TypeKind::Enumeration:
      return EnumerationUnit(core, ref);
    case TypeKind::Set: {
      const std::uint32_t element = TypeRefOfLink(core, core.ReadDword(TypeDataOf(core, ref) + 1));
      if (element == 0 || element == ref ||
          TypeKindOf(core, element) != static_cast<std::uint8_t>(TypeKind::Enumeration)) {
        return std::string();
      }
      return EnumerationUnit(core, element);
    }
    default:
      return std::string();
  }
}

}  // namespace quiva
