// The matcher: which of a program's routines are routines of the packages
// whose signatures it is given. A routine takes a name only when it matches
// (bytes under the signature's mask, length and checksum) signatures of that
// one name, and no other routine of the program matches them; routines whose
// bytes several names share are told apart by the names of what they call,
// in rounds, as more callees get names.
//
// Bounded for any signature file: each routine is compared with at most
// kMaxCandidates signatures (one that meets more stays unnamed), and the
// rounds are counted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/PeImage.h"
#include "flow/CodeMap.h"
#include "signatures/SignatureFile.h"

namespace quiva {

struct LibraryMatch {
  std::uint32_t address = 0;
  std::string name;        // Delphi's form
  std::string package;     // the package the signature came from, "rtl280.bpl"
  std::string version;     // that package's version; may be empty
  bool byCallees = false;  // told apart from equal-bytes twins by its callees
};

struct MatchLimits {
  std::size_t maxCandidates = 16;
  std::size_t maxRounds = 8;
};

struct MatchOutcome {
  std::vector<LibraryMatch> matches;  // in address order
  std::size_t crowded = 0;            // routines left unnamed for meeting too many candidates
};

// Matches the program's routines (code.Routines()) against the packages'
// signatures; only packages of the i386 machine take part. calleeNames names
// call targets the program itself names (its imports and their thunks,
// signatures/RoutineFacts.h).
[[nodiscard]] MatchOutcome MatchSignatures(
    const PeImage& image, const CodeMap& code, std::span<const PackageSignatures> packages,
    const std::unordered_map<std::uint32_t, std::string>& calleeNames, MatchLimits limits = {});

}  // namespace quiva
