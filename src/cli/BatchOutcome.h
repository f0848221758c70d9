// What became of one file of a batch run, decided in one place from what the
// open flow saw, so that a later, better judge (a packer check in the core)
// replaces this function and nothing else.
#pragma once

#include <optional>
#include <string>

#include "core/PeImage.h"

namespace quiva::cli {

enum class BatchOutcome { Analysed, NotDelphi, Packed, Damaged };

// "analysed", "not_delphi", "packed", "damaged": the record's outcome member.
[[nodiscard]] const char* OutcomeName(BatchOutcome outcome);

struct OutcomeEvidence {
  std::optional<std::string> error;   // the first error of the core, if any
  std::optional<std::string> packer;  // PackerEvidence of the image, if it was read
  bool compilerKnown = true;          // false: detection said unknown and none was given
  bool delphiFingerprint = true;      // IsDelphiFile, where it was asked
  std::size_t classes = 0;
};

struct Classified {
  BatchOutcome outcome;
  std::string message;  // empty for an analysed file
};

// Packed before damaged (a packer's stub is what makes the scans fail), then
// damaged, then not Delphi; otherwise analysed.
[[nodiscard]] Classified ClassifyOutcome(const OutcomeEvidence& evidence);

// A sign that a packer rewrote the image: a section name that common packers
// give, or a first section with no bytes in the file but room in memory
// (where a stub unpacks the code at run time). Nothing for a plain image.
[[nodiscard]] std::optional<std::string> PackerEvidence(const PeImage& image);

}  // namespace quiva::cli
