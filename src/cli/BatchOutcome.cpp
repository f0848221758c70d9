// Classification of a batch run's files.
#include "cli/BatchOutcome.h"

#include <fmt/format.h>

#include <string_view>

namespace quiva::cli {

namespace {

// Section names the common packers leave; exact, as they write them.
constexpr std::string_view kPackerSections[] = {
    "UPX0",    "UPX1", "UPX2",  ".aspack", ".adata", "MPRESS1", "MPRESS2",
    ".petite", "PEC2", ".nsp0", ".nsp1",   "FSG!",   ".MPRESS1"};

}  // namespace

// Only four outcomes are named here; any other value gives "damaged".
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
  }
  return "damaged";
}

// No refusal is weighed here: a packer notice wins over an error, then the same not-Delphi rules
// apply.
Classified ClassifyOutcome(const OutcomeEvidence& evidence) {
  if (evidence.packer) return {BatchOutcome::Packed, *evidence.packer};
  if (evidence.error) return {BatchOutcome::Damaged, *evidence.error};
  if (!evidence.compilerKnown) {
    return {BatchOutcome::NotDelphi, evidence.delphiFingerprint
                                         ? "The compiler version was not detected"
                                         : "This file seems to be not Delphi"};
  }
  if (!evidence.delphiFingerprint && evidence.classes == 0) {
    return {BatchOutcome::NotDelphi, "This file seems to be not Delphi"};
  }
  return {BatchOutcome::Analysed, {}};
}

// Section names are checked in header order and the first listed match wins; only when none match
// is the first section's size tested.
std::optional<std::string> PackerEvidence(const PeImage& image) {
  const auto& sections = image.Sections();
  for (const SectionHeader& s : sections) {
    std::string_view name(s.Name.data(), s.Name.size());
    // The name field is cut at its first NUL; a name filling every byte has none, so npos keeps it
    // whole.
    name = name.substr(0, name.find('\0'));
    for (const std::string_view packer : kPackerSections) {
      if (name == packer) return fmt::format("section {} of a packer", name);
    }
  }
  // A first section with SizeOfRawData 0 and VirtualSize 0x5000 occupies memory at run time but
  // carries no bytes in the file, which counts as a packer's sign.
  if (!sections.empty() && sections.front().SizeOfRawData == 0 &&
      sections.front().VirtualSize != 0) {
    return "the first section has no bytes in the file";
  }
  return std::nullopt;
}

}  // namespace quiva::cli
