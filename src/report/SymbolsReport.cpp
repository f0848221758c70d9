// The symbols' members of the JSON report: imports, exports and the entry
// point's listing with the names beside its lines.
#include <nlohmann/json.hpp>

#include "analysis/QuivaCore.h"
#include "core/AddressText.h"
#include "core/Ansi.h"
#include "core/LineView.h"
#include "report/ReportParts.h"
#include "symbols/ExportDirectory.h"
#include "symbols/ImportDirectory.h"
#include "symbols/LineNames.h"
#include "symbols/SymbolIndex.h"

namespace quiva {

void AddDirectoriesToReport(const PeImage& image, nlohmann::json& report) {
  // A 64-bit image's whole addresses; a 32-bit one's as they are.
  const auto whole = [&](std::uint32_t va) -> std::uint64_t {
    return image.IsPe32Plus() ? WholeAddress(image, va) : va;
  };
  const ImportDirectory imports = ReadImports(image);
  const ImportDirectory delayed = ReadDelayImports(image);
  nlohmann::json importList = nlohmann::json::array();
  // Normal and delay-load imports share one list, normal ones first; an entry carries "delay_load"
  // only when its delayLoad flag is set.
  for (const ImportDirectory* directory : {&imports, &delayed}) {
    for (const ImportedFunction& f : directory->functions) {
      nlohmann::json entry = {{"slot", whole(f.slot)}, {"dll", AnsiToUtf8(f.dll)}};
      if (f.byOrdinal) {
        entry["ordinal"] = f.ordinal;
      } else {
        entry["name"] = AnsiToUtf8(f.name);
      }
      if (f.delayLoad) entry["delay_load"] = true;
      importList.push_back(std::move(entry));
    }
  }
  report["imports"] = std::move(importList);
  // There is at most one imports_error: the normal directory's error wins, and the delayed one's
  // appears only when the normal directory gave none.
  if (!imports.error.empty()) {
    report["imports_error"] = WellFormedUtf8(imports.error);
  } else if (!delayed.error.empty()) {
    report["imports_error"] = WellFormedUtf8(delayed.error);
  }

  const ExportDirectory exports = ReadExports(image);
  nlohmann::json exportList = nlohmann::json::array();
  for (const ExportedFunction& f : exports.functions) {
    nlohmann::json entry = {{"address", whole(f.address)}, {"ordinal", f.ordinal}};
    // Empty name and forwarder are left out, so an export by ordinal alone has just "address" and
    // "ordinal".
    if (!f.name.empty()) entry["name"] = AnsiToUtf8(f.name);
    if (!f.forwarder.empty()) entry["forwarder"] = AnsiToUtf8(f.forwarder);
    exportList.push_back(std::move(entry));
  }
  report["exports"] = std::move(exportList);
  if (!exports.error.empty()) report["exports_error"] = WellFormedUtf8(exports.error);
}

void AddSymbolsToReport(TQUIVACORE& core, nlohmann::json& report) {
  const PeImage* image = core.Image();
  if (image == nullptr) return;
  AddDirectoriesToReport(*image, report);

  LineBuffer view;
  // The address is set before listing, so the entry keeps it even when the listing throws.
  nlohmann::json listing = {{"address", core.GetEntryPoint()}};
  try {
    // On a throw, "error" takes the message, and whatever lines the view holds afterwards are
    // still reported below it.
    core.ListRoutine(core.GetEntryPoint(), true, &view);
  } catch (const std::exception& e) {
    listing["error"] = e.what();
  }
  // names is indexed in step with view.Lines(), one entry for each listing line.
  const auto names = NamesOfListing(core.Symbols(), *image, view.Lines(), view.Spans());
  nlohmann::json lines = nlohmann::json::array();
  for (std::size_t i = 0; i < view.Lines().size(); ++i) {
    lines.push_back({{"text", AnsiToUtf8(view.Lines()[i])}, {"names", names[i]}});
  }
  listing["lines"] = std::move(lines);
  report["entry_listing"] = std::move(listing);
}

}  // namespace quiva
