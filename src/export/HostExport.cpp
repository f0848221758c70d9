// Choice of a host export by name, and writing one to a file.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/Errors.h"
#include "export/HostExporters.h"

namespace quiva {

// Only these exact lower-case names are accepted; anything else, such as "IDA" or "Ghidra", gives
// none.
std::optional<HostFormat> ParseHostFormat(std::string_view text) {
  if (text == "idapython") return HostFormat::IdaPython;
  if (text == "ghidra") return HostFormat::Ghidra;
  if (text == "x64dbg") return HostFormat::X64dbg;
  if (text == "map") return HostFormat::Map;
  return std::nullopt;
}

// Both Python scripts share ".py". The final return covers a value outside the enumerators.
const char* HostFormatExtension(HostFormat format) {
  switch (format) {
    case HostFormat::IdaPython:
    case HostFormat::Ghidra:
      return ".py";
    case HostFormat::X64dbg:
      return ".dd32";
    case HostFormat::Map:
      return ".map";
  }
  return "";
}

std::string BuildHostExport(const ExportFacts& facts, HostFormat format) {
  switch (format) {
    case HostFormat::IdaPython:
      return BuildIdaPythonScript(facts);
    case HostFormat::Ghidra:
      return BuildGhidraScript(facts);
    case HostFormat::X64dbg:
      return BuildX64dbgDatabase(facts);
    case HostFormat::Map:
      return BuildMapFile(facts);
  }
  return {};
}

// Named functions are added before measuring, so they get sizes too. Only the x64dbg database
// lists every function's extent, so only that format is measured.
std::string BuildHostExport(IAnalyzerCore& core, const PeImage* image, HostFormat format,
                            const std::vector<NamedFunction>& functions) {
  ExportFacts facts = GatherExportFacts(core, image);
  AddNamedFunctions(facts, functions);
  if (format == HostFormat::X64dbg) MeasureFunctions(core, facts);
  return BuildHostExport(facts, format);
}

void WriteHostExport(IAnalyzerCore& core, const PeImage* image, HostFormat format,
                     const std::string& path, const std::vector<NamedFunction>& functions) {
  // The whole text is built before the file is opened, so a failure while building leaves any
  // existing file untouched.
  const std::string text = BuildHostExport(core, image, format, functions);
  // Binary mode keeps newlines as written, and trunc replaces any earlier content.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw EFCreateError(path, std::strerror(errno));
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  // Checking after close also catches a write or flush that failed.
  if (!file) throw EFCreateError(path, std::strerror(errno));
}

}  // namespace quiva
