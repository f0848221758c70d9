// Code discovery over the open file: the seeds the analysis knows (the entry
// point, the exports, every method the name table holds), the imports that
// never return, and what is known to be data, handed to flow/CodeDiscovery.
#pragma once

#include <cstdint>
#include <vector>

#include "flow/CodeMap.h"

namespace quiva {

class AnalysisViews;
class TQUIVACORE;

// The code map of the file open in the core, with extra seeds beside the
// analysis's own. Empty with no file open.
[[nodiscard]] CodeMap DiscoverProgramCode(TQUIVACORE& core,
                                          const std::vector<std::uint32_t>& extraSeeds);

// The references to what va stands for, ordered by the referencing
// instruction: a class is used through its class reference and its VMT (va
// may be either); an import slot through itself and the thunks that jump
// through it; anything else through va itself. Runs code discovery on first
// need (AnalysisViews::Code).
[[nodiscard]] std::vector<CodeReference> ReferencesToNamed(AnalysisViews& analysis,
                                                           std::uint32_t va);

}  // namespace quiva
