// Signatures made from a package: each exported routine whose symbol names
// it for sure (signatures/DelphiSymbols.h), measured by code discovery with
// the exports as its seeds, as discovery measures routines in programs; and
// each exported class's VMT slots by name.
#pragma once

#include <string>
#include <vector>

#include "core/PeImage.h"
#include "flow/CodeMap.h"
#include "signatures/SignatureFile.h"

namespace quiva {

// Routines with fewer bytes left by the mask than this are not kept: too
// little code to tell one routine from another.
inline constexpr std::uint32_t kMinKeptBytes = 8;

struct PackageReport {
  std::size_t exports = 0;         // named exports in the file
  std::size_t routines = 0;        // routines kept
  std::size_t classes = 0;         // classes kept
  std::vector<std::string> notes;  // damage met, each once
};

// The signatures of one 32-bit package whose headers are read; packageName is
// what the file is called ("rtl280.bpl"). A 64-bit package, or one with no
// export directory, raises SignatureFileError with a message naming it.
// Exports outside the code, overlapping, or in damaged directories are
// passed over and noted.
[[nodiscard]] PackageSignatures MakePackageSignatures(const PeImage& image,
                                                      const std::string& packageName,
                                                      PackageReport* report = nullptr);

// The mask of a routine's bytes: what base relocations patch, the
// displacement of every relative call and jump, and what the routine's
// extent leaves out (bytes between its runs). Exposed for the tests.
[[nodiscard]] std::vector<MaskRun> RoutineMask(const PeImage& image, const Routine& routine,
                                               const std::vector<std::uint32_t>& relocations);

}  // namespace quiva
