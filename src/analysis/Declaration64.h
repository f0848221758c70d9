// The declaration of a 64-bit program's class, as the decl command prints it
// and the JSON report carries it: its addresses, the class line with its
// parent, the published fields and methods, the virtual methods it adds or
// overrides, and its instance size.
#pragma once

#include <string>
#include <vector>

#include "analysis/Members64.h"
#include "analysis/Program64.h"

namespace quiva {

// The lines, in the image's bytes; none for a class without parent (TObject
// itself has nothing to declare).
[[nodiscard]] std::vector<std::string> ClassDeclaration64(const Program64& program,
                                                          const Class64& c);

// A published field as the declaration states it: "Name: TType" ("?" for a
// type the field class table does not give).
[[nodiscard]] std::string PublishedFieldText64(const Program64& program,
                                               const PublishedField64& field);

}  // namespace quiva
