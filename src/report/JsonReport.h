// Everything the tool finds in one file, as one JSON document for scripts:
// what `quiva-cli json` prints and what each batch record carries.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/Program64.h"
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

// The report of a 64-bit program, with the 32-bit report's keys where the
// fact is the same: "file", "compiler" (which names the platform), "log",
// "classes" (each with "address" (its class reference), "name",
// "declaration" (none for a class without parent), "published_fields",
// "published_methods" and "virtual_methods", and beside them "vmt",
// "parent" (a class reference, null for none) and "instance_size"),
// "names", "imports", "exports", and "routines": the functions of the
// exception directory with "address", "end" (one past the last byte) and
// "name" (null for none), without the callers that code discovery gives a
// 32-bit one. Also "platform": "Win64". path is the file as shown.
nlohmann::json BuildJsonReport64(const Program64& program, const std::string& path);

}  // namespace quiva
