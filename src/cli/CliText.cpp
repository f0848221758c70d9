// The command line's text and error lines.
#include "cli/CliText.h"

#include "core/Ansi.h"
#include "core/Escape.h"

namespace quiva::cli {

std::string ShownImageText(std::string_view ansi) { return EscapeControls(AnsiToUtf8(ansi)); }

std::string ShownText(std::string_view text) { return EscapeControls(text); }

void ReportError(std::ostream& out, std::ostream& err, std::string_view message) {
  out.flush();
  err << "quiva-cli: " << EscapeControls(message) << '\n';
}

}  // namespace quiva::cli
