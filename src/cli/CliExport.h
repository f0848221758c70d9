// The command line's export command: the IDAPython, Ghidra, x64dbg and MAP
// exports of the open file.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "analysis/QuivaCore.h"

namespace quiva::cli {

// The formats --format takes, as the help names them.
inline constexpr const char* kExportFormats = "idapython|ghidra|x64dbg|map";

// nullopt for a format export takes; otherwise the usage error that says so,
// given before any file is read.
[[nodiscard]] std::optional<std::string> ExportFormatError(const std::string& format);

// Writes the export in format to output, or to out when output is empty.
// An unknown format is a usage error; a file that cannot be written an
// analysis error with the reason.
int RunExport(TQUIVACORE& core, const std::string& format, const std::string& output,
              std::ostream& out, std::ostream& err);

}  // namespace quiva::cli
