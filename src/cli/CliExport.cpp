// export FILE --format F [-o OUT].
#include "cli/CliExport.h"

#include "cli/Cli.h"
#include "export/HostExporters.h"
#include "forms/FormEventNames.h"

namespace quiva::cli {

std::optional<std::string> ExportFormatError(const std::string& format) {
  if (ParseHostFormat(format)) return std::nullopt;
  return "unknown export format \"" + format + "\"; one of " + kExportFormats;
}

int RunExport(TQUIVACORE& core, const std::string& format, const std::string& output,
              std::ostream& out, std::ostream& err) {
  const std::optional<HostFormat> host = ParseHostFormat(format);
  if (!host) {
    err << "quiva-cli: " << *ExportFormatError(format) << "\n";
    return kUsageError;
  }
  // The exporter cannot read forms (they sit above it): their handlers come from here.
  const std::vector<NamedFunction> handlers = FormEventFunctions(core);
  if (output.empty()) {
    out << BuildHostExport(core, core.Image(), *host, handlers);
  } else {
    WriteHostExport(core, core.Image(), *host, output, handlers);
  }
  return kSuccess;
}

}  // namespace quiva::cli
