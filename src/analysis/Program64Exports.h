// The host exports' facts of a 64-bit program (export/ExportFacts.h), from
// what its analysis knows: the classes at their references, the names of the
// analysis (entry point, published and virtual methods), the named import
// slots, and every other function of the exception directory as a function
// without a name.
#pragma once

#include <string>

#include "analysis/Program64.h"
#include "export/ExportFacts.h"

namespace quiva {

// Each address is stated once, under the first of those it has. An import
// slot that lies in no section, or an import by ordinal, is left out: no
// host could place it, and the import table gives no name. moduleName is
// the studied file's name without its folder.
[[nodiscard]] ExportFacts ExportFactsOf(const Program64& program, const std::string& moduleName);

}  // namespace quiva
