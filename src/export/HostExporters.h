// The exports for the tools analysts use besides IDC: an IDAPython script
// (IDA 7.4 to 9.x), a Ghidra script (Ghidra 10 and 11, Jython 2.7 or
// Python 3), an x64dbg database and a MAP file. Each carries the facts of
// export/ExportFacts.h, with names made safe by the rules of export/HostNames.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/VmtLayout.h"
#include "export/ExportFacts.h"

namespace quiva {

class IAnalyzerCore;
class PeImage;

enum class HostFormat { IdaPython, Ghidra, X64dbg, Map };

// "idapython", "ghidra", "x64dbg" or "map"; nothing for any other text.
[[nodiscard]] std::optional<HostFormat> ParseHostFormat(std::string_view text);
// The file name ending a save dialog proposes: ".py", ".py", ".dd32", ".map".
[[nodiscard]] const char* HostFormatExtension(HostFormat format);

// Each writer's whole output. Scripts are ASCII with LF line ends; the x64dbg
// database is UTF-8 JSON; the MAP file is ASCII with CR LF line ends.
[[nodiscard]] std::string BuildIdaPythonScript(const ExportFacts& facts);
[[nodiscard]] std::string BuildGhidraScript(const ExportFacts& facts);
[[nodiscard]] std::string BuildX64dbgDatabase(const ExportFacts& facts);
[[nodiscard]] std::string BuildMapFile(const ExportFacts& facts);
[[nodiscard]] std::string BuildHostExport(const ExportFacts& facts, HostFormat format);

// The format's output for the open file: the facts of GatherExportFacts
// with the caller's named functions (AddNamedFunctions), the functions
// measured (MeasureFunctions) for a format that states their ends.
[[nodiscard]] std::string BuildHostExport(IAnalyzerCore& core, const PeImage* image,
                                          HostFormat format,
                                          const std::vector<NamedFunction>& functions = {});

// Gathers the facts, adds the caller's named functions (AddNamedFunctions)
// and writes the format's output to path, replacing a file of that name.
// Throws EFCreateError when the file cannot be created or written; nothing
// is written when gathering fails.
void WriteHostExport(IAnalyzerCore& core, const PeImage* image, HostFormat format,
                     const std::string& path, const std::vector<NamedFunction>& functions = {});

}  // namespace quiva
