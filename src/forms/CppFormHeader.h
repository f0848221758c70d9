// A form's class as C++Builder declares it in the form unit's header: the
// components and handlers under __published, the constructor, the form's
// variable, the headers of the units the declaration needs.
#pragma once

#include <string>
#include <vector>

#include "forms/RecoveredForms.h"

namespace quiva {

// The header's lines, without line ends.
[[nodiscard]] std::vector<std::string> CppFormHeaderLines(const RecoveredForm& form,
                                                          const RecoveredProgram& program);

}  // namespace quiva
