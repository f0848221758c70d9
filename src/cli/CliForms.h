// quiva-cli's form commands: dfm, events and recover; and the forms'
// members of the JSON report.
#pragma once

#include <nlohmann/json.hpp>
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

[[nodiscard]] bool IsFormsCommand(const std::string& command);

// Runs one form command; the exit status of the command-line contract.
int RunFormsCommand(const FormsOptions& options, TQUIVACORE& core, std::ostream& out,
                    std::ostream& err);

// Adds to each entry of report["forms"] the members "form_text" (the lines
// of the form resource named like the form's class) and "events" (component,
// event, handler, address); null and an empty list when the file holds no
// such resource.
void AddFormsToJson(TQUIVACORE& core, nlohmann::json& report);

}  // namespace quiva::cli
