// The three reads that locate the parts of a type-information record.
#include "typeinfo/TypeKinds.h"

namespace quiva {

std::uint8_t TypeKindOf(const IAnalyzerCore& core, std::uint32_t ref) {
  return core.ReadByte(ref + 4);
}

std::string TypeNameOf(const IAnalyzerCore& core, std::uint32_t ref) {
  return core.ReadShortString(ref + 5);
}

std::uint32_t TypeDataOf(const IAnalyzerCore& core, std::uint32_t ref) {
  // The length byte, not the length of the text read: the two agree, but
  // stepping by the byte is what every table walker in the system does.
  return ref + 6 + core.ReadByte(ref + 5);
}

}  // namespace quiva
