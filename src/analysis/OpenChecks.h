// What the open flow checks on a file before it studies it, so that the
// window and the command line refuse the same files with the same words.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/AnalyzerCore.h"
#include "core/PeImage.h"

namespace quiva {

// The message that refuses the file whose headers image has read, naming it
// as shownPath, or nullopt when it can be studied. A 64-bit (PE32+) program
// is refused: its headers differ from the 32-bit ones the analysis reads, so
// every result would be wrong. The open flow asks this of a new file before
// the core's open file gives way to it.
[[nodiscard]] std::optional<std::string> RefusalOf(const PeImage& image,
                                                   std::string_view shownPath);

// The same for the file the core has open; a core with no headers read yet
// refuses nothing.
[[nodiscard]] std::optional<std::string> RefusalOf(IAnalyzerCore& core, std::string_view shownPath);

}  // namespace quiva
