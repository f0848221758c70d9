// What the open flow checks on a file the core has just opened, before it
// studies it, so that the window and the command line refuse the same files
// with the same words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/AnalyzerCore.h"

namespace quiva {

// The message that refuses the open file, naming it as shownPath, or nullopt
// when it can be studied. A 64-bit (PE32+) program is refused: its headers
// differ from the 32-bit ones the analysis reads, so every result would be
// wrong. A file with no headers read yet is not refused here.
[[nodiscard]] std::optional<std::string> RefusalOf(IAnalyzerCore& core, std::string_view shownPath);

}  // namespace quiva
