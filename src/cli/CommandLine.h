// quiva-cli's command line read by the command table (cli/CommandTable.h):
// the parser, the help and the usage errors, all made from the rows.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"

namespace quiva::cli {

struct ParsedCommandLine {
  const Command* command = nullptr;  // null when the line is answered already
  int status = 0;                    // the exit status when command is null
  std::optional<std::string> compiler;
  std::vector<std::string> signatures;  // --signatures FILE.qsig, in the order given
  CommandValues values;
};

// Reads args (without the program's name). --help and --version are answered
// on out, a usage error on err; either way command stays null.
void ParseCommandLine(const std::vector<std::string>& args, ParsedCommandLine& parsed,
                      std::ostream& out, std::ostream& err);

// The whole --help text, or one command's part of it.
[[nodiscard]] std::string HelpText();
[[nodiscard]] std::string CommandHelp(const Command& command);

}  // namespace quiva::cli
