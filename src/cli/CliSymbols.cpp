// imports, exports and list --names.
#include "cli/CliSymbols.h"

#include <fmt/format.h>

#include "analysis/OpenChecks.h"
#include "analysis/SelfFields.h"
#include "cli/Cli.h"
#include "cli/CliText.h"
#include "core/AddressText.h"
#include "core/Ansi.h"
#include "core/LineView.h"
#include "flow/CodeMap.h"
#include "symbols/ExportDirectory.h"
#include "symbols/ImportDirectory.h"
#include "symbols/LineNames.h"
#include "symbols/SymbolIndex.h"

namespace quiva::cli {

namespace {

// A virtual address as these commands print it: the whole address of a PE32+
// file, whose readers keep the low 32 bits, at its image's width.
std::string ShownAddress(const PeImage& image, std::uint32_t va) {
  return AddressText(image, WholeAddress(image, va));
}

// Opens the file and hands its image to print, which returns the first
// damage it met; returns the exit status. What was printed stays; then one
// error: that the file is truncated (the likely cause of any damage), else
// the damage.
template <typename Print>
int WithImage(TQUIVACORE& core, const std::string& file, std::ostream& out, std::ostream& err,
              Print print) {
  std::string damage;
  try {
    core.OpenFile(file);
    damage = print(*core.Image());
  } catch (const std::exception& e) {
    damage = e.what();
  }
  if (const PeImage* image = core.Image()) {
    if (std::optional<std::string> truncated = TruncationOf(*image, file)) damage = *truncated;
  }
  if (damage.empty()) return kSuccess;
  ReportError(out, err, damage);
  return kAnalysisError;
}

void PrintImports(std::ostream& out, const PeImage& image, const ImportDirectory& imports) {
  for (const ImportedFunction& f : imports.functions) {
    out << ShownAddress(image, f.slot) << ' ' << ShownImageText(f.dll) << ' '
        << (f.byOrdinal ? fmt::format("#{}", f.ordinal) : ShownImageText(f.name))
        << (f.delayLoad ? " (delay-load)" : "") << '\n';
  }
}

}  // namespace

int RunImports(TQUIVACORE& core, const std::string& file, std::ostream& out, std::ostream& err) {
  return WithImage(core, file, out, err, [&out](const PeImage& image) {
    const ImportDirectory imports = ReadImports(image);
    const ImportDirectory delayed = ReadDelayImports(image);
    PrintImports(out, image, imports);
    PrintImports(out, image, delayed);
    return imports.error.empty() ? delayed.error : imports.error;
  });
}

int RunExports(TQUIVACORE& core, const std::string& file, std::ostream& out, std::ostream& err) {
  return WithImage(core, file, out, err, [&out](const PeImage& image) {
    const ExportDirectory exports = ReadExports(image);
    for (const ExportedFunction& f : exports.functions) {
      out << ShownAddress(image, f.address) << ' '
          << (f.name.empty() ? fmt::format("#{}", f.ordinal) : ShownImageText(f.name));
      if (!f.forwarder.empty()) out << ' ' << ShownImageText(f.forwarder);
      out << '\n';
    }
    return exports.error;
  });
}

std::vector<std::string> ListingWithNames(TQUIVACORE& core, const LineBuffer& listing,
                                          const Routine* routine) {
  const bool flow = routine != nullptr;
  const std::vector<std::string>& lines = listing.Lines();
  std::vector<std::string> result;
  result.reserve(lines.size());
  const PeImage* image = core.Image();
  if (image == nullptr) {
    for (const std::string& line : lines) result.push_back(ShownImageText(line));
    return result;
  }
  const auto names = flow ? NamesBesideWholeRoutine(core, *routine, lines, listing.Spans())
                          : NamesOfListing(core.Symbols(), *image, lines, listing.Spans());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    result.push_back(LineWithNames(ShownImageText(lines[i]), names[i]));
  }
  return result;
}

}  // namespace quiva::cli
