// The headless open flow.
#include "cli/CliOpenFlow.h"

#include <fmt/format.h>

#include "core/LineView.h"

namespace quiva::cli {

OpenOutcome RunOpenFlow(IAnalyzerCore& core, const std::string& path,
                        const std::optional<std::string>& compiler, OpenFlow& flow,
                        std::ostream& warnings) {
  core.OpenFile(path);

  // As in the window, a failing check counts as an answer of yes.
  bool delphi = true;
  try {
    delphi = core.IsDelphiFile();
  } catch (...) {
    delphi = true;
  }
  if (!delphi) warnings << "This file seems to be not Delphi\n";
  flow.log.push_back("Opened: " + path);

  std::string detected;
  try {
    detected = core.DetectCompilerVersion();
  } catch (...) {
    detected = "unknown";
  }
  if (compiler) {
    flow.compiler = *compiler;
  } else if (detected == "unknown") {
    return OpenOutcome::NeedCompiler;
  } else {
    flow.compiler = detected;
  }
  core.SetCompilerVersion(flow.compiler);
  flow.log.push_back("Compiler: " + flow.compiler);
  flow.log.push_back(fmt::format("Sections count: 0x{:X}", core.GetSectionCount()));

  // The window lists the entry point before the scan; the annotator may name
  // an exception handler there, and the name table must show it in the same
  // place. A damaged entry point must not hide the classes.
  try {
    LineBuffer discarded;
    core.ListRoutine(core.GetEntryPoint(), true, &discarded);
  } catch (const std::exception& e) {
    warnings << "warning: entry point listing: " << e.what() << "\n";
  }

  core.ScanClasses();
  flow.log.push_back(fmt::format("Objects found: 0x{:X}", core.GetClassList()->Count()));
  flow.log.push_back(fmt::format("Forms found: 0x{:X}", core.GetFormList()->Count()));
  if (const TextList* types = core.ScanTypeInfos()) {
    flow.log.push_back(fmt::format("Classes found: 0x{:X}", types->Count()));
  }
  return OpenOutcome::Opened;
}

}  // namespace quiva::cli
