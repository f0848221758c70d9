// export FILE --format F [-o OUT].
#include "cli/CliExport.h"

#include "cli/Cli.h"
#include "export/HostExporters.h"

namespace quiva::cli {

bool IsExportFormat(const std::string& format, std::ostream& err) {
  if (ParseHostFormat(format)) return true;
  err << "quiva-cli: unknown export format \"" << format << "\"; one of " << kExportFormats << "\n";
  return false;
}

int RunExport(TQUIVACORE& core, const std::string& format, const std::string& output,
              std::ostream& out, std::ostream& err) {
  const std::optional<HostFormat> host = ParseHostFormat(format);
  if (!host) return IsExportFormat(format, err) ? kSuccess : kUsageError;
  if (output.empty()) {
    out << BuildHostExport(GatherExportFacts(core, core.Image()), *host);
  } else {
    WriteHostExport(core, core.Image(), *host, output);
  }
  return kSuccess;
}

}  // namespace quiva::cli
