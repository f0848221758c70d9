// Telling a Delphi-built file, naming its compiler version, choosing the VMT
// layout a version text selects, and recognising packed files. Each works on
// the image alone, so that tests and other front ends call it without a core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/PeImage.h"
#include "core/VmtLayout.h"

namespace quiva {

// Searches [start, end) for a pattern of hexadecimal pairs, "::" matching any
// byte; 0 for no match (a read error ends the search with no match).
std::uint32_t FindPatternIn(const PeImage& image, std::uint32_t start, std::uint32_t end,
                            const std::string& pattern);

// The Boolean probe at the code section's start, then the fingerprints.
bool LooksLikeDelphi(const PeImage& image);

// The version from the fingerprint of TControl's VMT; "unknown" when it gives
// none. Reads that run off the file raise EReadError.
std::string DetectFromTControl(const PeImage& image);

// The layout under which TObject's VMT and the VMTs of its descendants agree,
// found by structure alone (a console program or a DLL has no TControl);
// nullopt when none does.
std::optional<VmtLayout> DetectLayoutFamily(const PeImage& image);

// The version text: TControl's fingerprint where it names one, else the
// family with as much precision as the file's own evidence gives ("Delphi
// 2010 or later", "Delphi XE2 or later"), else "unknown".
std::string DetectCompiler(const PeImage& image);

// The packer whose traces the file carries, and what unpacks it.
struct PackerInfo {
  std::string name;    // "UPX", "ASPack", ...
  std::string advice;  // how to unpack it, e.g. "upx -d"
};
std::optional<PackerInfo> DetectPacker(const PeImage& image);
// The line that tells the user: "This file seems to be packed with UPX; unpack
// it first (upx -d)".
std::string PackedFileNotice(const PackerInfo& packer);

}  // namespace quiva
