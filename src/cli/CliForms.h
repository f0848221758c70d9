// quiva-cli's form commands: dfm, events and recover.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"

namespace quiva::cli {

struct FormsOptions {
  std::string command;  // "dfm", "events" or "recover"
  std::string file;
  std::vector<std::string> names;  // dfm: the forms wanted (resource or class name)
  std::string output;              // recover: the folder
  bool force = false;
  std::optional<std::string> compiler;
};

// Runs one form command; the exit status of the command-line contract.
int RunFormsCommand(const FormsOptions& options, TQUIVACORE& core, std::ostream& out,
                    std::ostream& err);

}  // namespace quiva::cli
