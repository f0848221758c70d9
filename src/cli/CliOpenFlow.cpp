// The headless open flow: the library's flow, its questions answered from the
// command line's options and its warnings written to the error stream.
#include "cli/CliOpenFlow.h"

#include "analysis/OpenChecks.h"
#include "analysis/OpenFlow.h"
#include "core/Errors.h"
#include "core/Escape.h"

namespace quiva::cli {

namespace {

class CliHooks final : public OpenFlowHooks {
 public:
  CliHooks(OpenFlow& flow, std::ostream& warnings) : flow_(flow), warnings_(warnings) {}

  // Noted only: whether it warns or ends the run depends on the version.
  bool ConfirmNonDelphi() override {
    flow_.notDelphi = true;
    return true;
  }
  std::optional<std::string> ChooseVersion() override { return std::nullopt; }
  void LogLine(const std::string& line) override { flow_.log.push_back(line); }
  // Said once, on the error stream, when the flow has run its course.
  void PackedFile(const std::string& notice) override { flow_.packer = notice; }
  void EntryPointError(const QuivaError& error) override {
    warnings_ << "quiva-cli: warning: entry point listing: " << EscapeControls(error.what())
              << "\n";
  }

 private:
  OpenFlow& flow_;
  std::ostream& warnings_;
};

}  // namespace

OpenOutcome RunOpenFlow(IAnalyzerCore& core, const std::string& path,
                        const std::optional<std::string>& compiler, OpenFlow& flow,
                        std::ostream& warnings) {
  CliHooks hooks(flow, warnings);
  const OpenResult result = quiva::RunOpenFlow(core, path, hooks, compiler);
  flow.compiler = result.compiler;
  if (result.outcome == quiva::OpenOutcome::NoVersion) {
    if (flow.packer) return OpenOutcome::Packed;
    return flow.notDelphi ? OpenOutcome::NotDelphi : OpenOutcome::NeedCompiler;
  }
  if (flow.packer) warnings << "quiva-cli: warning: " << *flow.packer << "\n";
  if (flow.notDelphi) warnings << "quiva-cli: warning: This file seems to be not Delphi\n";
  return OpenOutcome::Opened;
}

std::string OutcomeMessage(OpenOutcome outcome, const OpenFlow& flow, const std::string& path) {
  if (outcome == OpenOutcome::Packed && flow.packer) return *flow.packer;
  return "\"" + path +
         "\" is not a Delphi program (it has no Delphi fingerprint and no compiler version "
         "was detected); --compiler TEXT forces a layout";
}

}  // namespace quiva::cli
