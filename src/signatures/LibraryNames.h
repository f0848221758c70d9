// Signatures applied to the file open in the analysis: the matcher's names,
// checked against the VMTs of the library classes the program links, enter
// the name table where the file itself names nothing, and take the place of
// the made-up names of virtual and dynamic methods where a slot confirms
// them. Every name the file gives (RTTI, published methods, exports,
// imports) stays.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"
#include "signatures/SignatureFile.h"
#include "signatures/SignatureMatcher.h"

namespace quiva {

struct LibraryNaming {
  std::size_t matched = 0;       // routines the matcher named
  std::size_t named = 0;         // names given (new or in place of made-up ones)
  std::size_t slotChecked = 0;   // of these, confirmed by a VMT slot
  std::size_t contradicted = 0;  // matches a VMT slot contradicted: not given
  std::size_t kept = 0;          // matches at addresses the file names itself: not given
  std::size_t crowded = 0;       // routines that met too many candidates
};

// What applying signatures did, as the window's log and `quiva-cli info`
// say it: "Signatures: 5 routines named, 1 confirmed by VMT slots, 0
// contradicted by VMT slots".
[[nodiscard]] std::string LibraryNamingText(const LibraryNaming& naming);

// Applies the signatures of the files to the open file (nothing with no file
// open or a 64-bit one). Runs code discovery on first need.
LibraryNaming ApplySignatures(TQUIVACORE& core, const std::vector<SignatureFile>& files,
                              MatchLimits limits = {});

}  // namespace quiva
