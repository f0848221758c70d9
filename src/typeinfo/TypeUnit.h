// The unit that declares a type, as its type information names it: a class
// record and an enumeration record carry the unit's name, a set names its
// element enumeration's; other kinds name none.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/AnalyzerCore.h"

namespace quiva {

// The unit name (image bytes) of the record at ref, a type-info reference;
// "" when the kind carries none. An enumeration's value names are stepped
// over up to kMaxEnumNames (TypePrinters.h). Read errors of the core propagate.
[[nodiscard]] std::string UnitNameOfType(const IAnalyzerCore& core, std::uint32_t ref);

}  // namespace quiva
