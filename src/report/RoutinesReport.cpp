// The report's routines: code discovery's routine list, each with its name
// from the symbol index and the addresses of the calls and jumps into it.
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
    routines.push_back({{"address", r.start},
                        {"end", r.end},
                        {"name", symbol ? nlohmann::json(AnsiToUtf8(symbol->name)) : nullptr},
                        {"callers", r.callers}});
  }
  report["routines"] = std::move(routines);
}

}  // namespace quiva
