// The open flow as the command line runs it: the library's flow with the
// window's questions answered from the options. Detection that fails needs
// --compiler instead of the version dialog (kVersionChoices lists the texts).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/AnalyzerCore.h"
#include "analysis/VersionChoices.h"

namespace quiva::cli {

enum class OpenOutcome {
  Opened,        // the whole flow ran
  Packed,        // no version was given for a file that seems packed
  NotDelphi,     // no version was given for a file without the Delphi fingerprints
  NeedCompiler,  // detection said "unknown" for a Delphi file and no --compiler was given
};

struct OpenFlow {
  std::vector<std::string> log;       // the window's log lines, in order
  std::string compiler;               // the version text in force
  std::optional<std::string> packer;  // the packed-file notice, when the file seems packed
  bool notDelphi = false;             // the file lacks the Delphi fingerprints
};

// Runs the flow on path. A file the flow goes on with despite a packer or
// missing fingerprints gets one warning line on warnings; a listing error at
// the entry point too. Errors of the core propagate as exceptions, with the
// lines logged so far in flow.log; a file refused by the open checks
// (analysis/OpenChecks.h) raises the refusal's message, also when the file
// is cut inside its headers.
OpenOutcome RunOpenFlow(IAnalyzerCore& core, const std::string& path,
                        const std::optional<std::string>& compiler, OpenFlow& flow,
                        std::ostream& warnings);

// The one error line for the outcomes Packed and NotDelphi: the packed-file
// notice, or that the file is no Delphi program and --compiler forces a layout.
[[nodiscard]] std::string OutcomeMessage(OpenOutcome outcome, const OpenFlow& flow,
                                         const std::string& path);

}  // namespace quiva::cli
