// The open flow as the command line runs it: the library's flow with the
// window's questions answered from the options. Detection that fails needs
// --compiler instead of the version dialog (kVersionChoices lists the texts).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/VersionChoices.h"
#include "core/AnalyzerCore.h"

namespace quiva::cli {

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
