// The parts of the JSON report that other libraries' readers supply, each
// added to the report that BuildJsonReport has begun.
#pragma once

#include <nlohmann/json.hpp>

#include "analysis/QuivaCore.h"

namespace quiva {

// Adds to each entry of report["forms"] the members "form_text" (the lines
// of the form resource named like the form's class) and "events" (component,
// event, handler, address); null and an empty list when the file holds no
// such resource.
void AddFormsToReport(TQUIVACORE& core, nlohmann::json& report);

// "imports", "exports" (with "imports_error" and "exports_error" when a
// directory is damaged) and "entry_listing", the entry point's annotated
// listing with each line's names ("error" when the listing ended in one).
void AddSymbolsToReport(TQUIVACORE& core, nlohmann::json& report);

// "imports" and "exports" (with their "_error" members) of an image, whole
// addresses in a 64-bit one: the part of AddSymbolsToReport that needs no
// analysis.
void AddDirectoriesToReport(const PeImage& image, nlohmann::json& report);

}  // namespace quiva
