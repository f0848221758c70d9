// The open flow as the command line runs it: the window's sequence of core
// calls without dialogs. Detection that fails needs --compiler instead of the
// version dialog.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/AnalyzerCore.h"

namespace quiva::cli {

// The texts of the window's version dialog, offered when detection fails.
inline constexpr const char* kVersionChoices[] = {
    "Borland Delphi 2.0", "Borland Delphi 3.0", "Borland Delphi 4.0 - 5.0",
    "Borland Delphi 6.0 - 7.0 and higher", "Borland Delphi 2009"};

enum class OpenOutcome {
  Opened,        // the whole flow ran
  NeedCompiler,  // detection said "unknown" and no --compiler was given
};

struct OpenFlow {
  std::vector<std::string> log;  // the window's log lines, in order
  std::string compiler;          // the version text in force
};

// Runs the flow on path. Warnings go to warnings; errors of the core
// propagate as exceptions, with the lines logged so far in flow.log.
OpenOutcome RunOpenFlow(IAnalyzerCore& core, const std::string& path,
                        const std::optional<std::string>& compiler, OpenFlow& flow,
                        std::ostream& warnings);

}  // namespace quiva::cli
