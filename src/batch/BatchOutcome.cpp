// Classification of a batch run's files.
#include "batch/BatchOutcome.h"

namespace quiva {

// Any value no case names, such as an integer cast to the enum, falls through to "damaged".
const char* OutcomeName(BatchOutcome outcome) {
  switch (outcome) {
    case BatchOutcome::Analysed:
      return "analysed";
    case BatchOutcome::NotDelphi:
      return "not_delphi";
    case BatchOutcome::Packed:
      return "packed";
    case BatchOutcome::Damaged:
      return "damaged";
    case BatchOutcome::Truncated:
      return "truncated";
    case BatchOutcome::Unsupported:
      return "unsupported";
  }
  return "damaged";
}

// A refusal of kind Truncated gives Truncated and every other refusal kind gives Unsupported, with
// the error text or an empty message.
Classified ClassifyOutcome(const OutcomeEvidence& evidence) {
  if (evidence.refusal) {
    return {*evidence.refusal == RefusalKind::Truncated ? BatchOutcome::Truncated
                                                        : BatchOutcome::Unsupported,
            evidence.error.value_or(std::string())};
  }
  if (evidence.packer) return {BatchOutcome::Packed, *evidence.packer};
  if (evidence.error) return {BatchOutcome::Damaged, *evidence.error};
  // With a fingerprint but no version the file is still judged not Delphi, only with a different
  // message.
  if (!evidence.compilerKnown) {
    return {BatchOutcome::NotDelphi, evidence.delphiFingerprint
                                         ? "The compiler version was not detected"
                                         : "This file seems to be not Delphi"};
  }
  // A file failing the fingerprint check still counts as analysed once it yields at least one
  // class.
  if (!evidence.delphiFingerprint && evidence.classes == 0) {
    return {BatchOutcome::NotDelphi, "This file seems to be not Delphi"};
  }
  return {BatchOutcome::Analysed, {}};
}

}  // namespace quiva
