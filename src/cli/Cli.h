// quiva-cli's whole behaviour behind one call, so tests drive it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"

namespace quiva::cli {

enum ExitStatus : int { kSuccess = 0, kAnalysisError = 1, kUsageError = 2 };

// args excludes the program name. Results go to out, diagnostics to err.
// The core is closed again before the call returns.
int RunCli(const std::vector<std::string>& args, TQUIVACORE& core, std::ostream& out,
           std::ostream& err);

}  // namespace quiva::cli
