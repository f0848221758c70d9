// What became of one file of a batch run, decided in one place from what the
// open flow saw. Packing is judged by the library's packer check (through the
// open flow's notice), so a record names the same packer quiva-cli and the
// window do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "analysis/OpenChecks.h"

namespace quiva {

enum class BatchOutcome { Analysed, NotDelphi, Packed, Damaged, Truncated, Unsupported };

// "analysed", "not_delphi", "packed", "damaged", "truncated", "unsupported"
// (a 64-bit program): the record's outcome member.
[[nodiscard]] const char* OutcomeName(BatchOutcome outcome);

struct OutcomeEvidence {
  // The open checks' refusal (analysis/OpenChecks.h) and its message, if any.
  std::optional<RefusalKind> refusal;
  std::optional<std::string> error;   // the first error of the core, if any; the refusal's message
  std::optional<std::string> packer;  // the open flow's packed-file notice, if it gave one
  bool compilerKnown = true;          // false: detection said unknown and none was given
  bool delphiFingerprint = true;      // IsDelphiFile, where it was asked
  std::size_t classes = 0;
};

struct Classified {
  BatchOutcome outcome;
  std::string message;  // empty for an analysed file
};

// A refusal first (truncated, or unsupported for a 64-bit program), then
// packed before damaged (a packer's stub is what makes the scans fail), then
// damaged, then not Delphi; otherwise analysed.
[[nodiscard]] Classified ClassifyOutcome(const OutcomeEvidence& evidence);

}  // namespace quiva
