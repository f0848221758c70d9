// Extended type information as Delphi source declares it: one method's
// declaration with its directives, as the `methods` listing prints it
// ("class function TObject.ClassName: string;").
#pragma once

#include <string>
#include <string_view>

#include "analysis/ExtendedRtti.h"

namespace quiva {

// The declaration of the method, its name qualified by qualifier (none when
// empty), ending in ";" and followed by its directives (" virtual;",
// " dynamic;", " message;", " abstract;", " static;", a calling convention
// other than register, " overload;" when overloaded). Names stay image bytes.
[[nodiscard]] std::string MethodDeclaration(const RttiMethod& method, std::string_view qualifier,
                                            bool overloaded);

// The same for a record's method: "class operator TPoint.Equal(...): Boolean;",
// "class function ...; static;", a constructor, or a plain method.
[[nodiscard]] std::string RecordMethodDeclaration(const RecordMethod& method,
                                                  std::string_view qualifier, bool overloaded);

// The parameter list and result of a signature: "(const Name: string): Boolean";
// hidden parameters (Self, a managed result) left out.
[[nodiscard]] std::string SignatureText(const RttiSignature& signature);

}  // namespace quiva
