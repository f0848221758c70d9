// The report's routines: code discovery's routine list, each with its name
// from the symbol index and the addresses of the calls and jumps into it; a
// name that signatures gave says so in `name_source` (the file's own names
// carry none, so a report without signatures is as it was).
#include "core/Ansi.h"
#include "flow/CodeMap.h"
#include "report/JsonReport.h"
#include "symbols/SymbolIndex.h"

namespace quiva {

void AddRoutinesToReport(TQUIVACORE& core, nlohmann::json& report) {
  nlohmann::json routines = nlohmann::json::array();
  const SymbolIndex& symbols = core.Symbols();
  for (const Routine& r : core.Code().Routines()) {
    const auto symbol = symbols.At(r.start);
    nlohmann::json routine = {{"address", r.start},
                              {"end", r.end},
                              {"name", symbol ? nlohmann::json(AnsiToUtf8(symbol->name)) : nullptr},
                              {"callers", r.callers}};
    const LibraryName* library = core.LibraryNameAt(r.start);
    if (symbol && library != nullptr && symbol->name == library->name) {
      routine["name_source"] =
          library->origin + (library->slotChecked ? ", confirmed by a VMT slot" : "");
    }
    routines.push_back(std::move(routine));
  }
  report["routines"] = std::move(routines);
}

}  // namespace quiva
