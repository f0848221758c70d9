// Everything the tool finds in one file, as one JSON document for scripts:
// what `quiva-cli json` prints and what each batch record carries.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"

namespace quiva {

// Texts are UTF-8 (the image's bytes read as Windows-1252), exactly as the
// file has them. compiler is the version text in force. A declaration or
// printout that fails carries an "error" member and clears ok.
nlohmann::json BuildJsonReport(TQUIVACORE& core, const std::vector<std::string>& log,
                               const std::string& compiler, bool& ok);

// Adds "routines" to a report: one entry per routine code discovery finds
// (flow/CodeMap.h), in address order, with "address", "end" (one past its
// last byte), "name" (null when it has none) and "callers" (the addresses of
// the calls and jumps into it). Runs discovery, which the rest of the report
// never needs: `quiva-cli json` adds it, the batch records do not.
void AddRoutinesToReport(TQUIVACORE& core, nlohmann::json& report);

}  // namespace quiva
