// quiva-cli's run: the command line read by the command table, the usage
// checks, and what each kind of command (cli/CommandTable.h, Run) needs
// before and after its handler.
#include "cli/Cli.h"

#include "analysis/QuivaCore.h"
#include "cli/AnalysisCommands.h"
#include "cli/Cli64.h"
#include "cli/CliOpenFlow.h"
#include "cli/CliSignatures.h"
#include "cli/CliText.h"
#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "signatures/LibraryNames.h"

namespace quiva::cli {

namespace {

// The member tables the analysis found damaged, each reported once on the
// error stream after everything printed; true when there was one.
bool ReportDamagedTables(const TQUIVACORE& core, std::ostream& out, std::ostream& err) {
  const TableDamageLog* damage = core.DamagedTables();
  if (damage == nullptr || damage->All().empty()) return false;
  out.flush();
  for (const TableDamage& d : damage->All()) err << "quiva-cli: " << d.Message() << "\n";
  return true;
}

void PrintVersionChoices(std::ostream& err) {
  for (const char* choice : kVersionChoices) err << "  \"" << choice << "\"\n";
}

// The core outlives a command (it is the process's); each leaves it closed.
struct Closer {
  IAnalyzerCore& core;
  ~Closer() { core.CloseFile(); }
};

// The open flow on FILE, then the handler; a damaged table leaves the output
// short of what it would hold, so the command then fails as an analysis
// error does.
int RunOnAnalysis(const Command& command, const ParsedCommandLine& line, TQUIVACORE& core,
                  const std::vector<SignatureFile>& signatures, std::ostream& out,
                  std::ostream& err) {
  const Closer closer{core};
  const std::string& file = line.values.Text("FILE");
  OpenFlow flow;
  try {
    const OpenOutcome opened = RunOpenFlow(core, file, line.compiler, flow, err);
    if (opened != OpenOutcome::Opened) {
      if (command.logOnFailure) PrintLog(out, flow.log);
      if (opened != OpenOutcome::NeedCompiler) {
        ReportError(out, err, OutcomeMessage(opened, flow, file));
        return kAnalysisError;
      }
      out.flush();
      err << "quiva-cli: the compiler version was not detected; name it with --compiler TEXT, "
             "one of:\n";
      PrintVersionChoices(err);
      return kUsageError;
    }
  } catch (const std::exception& e) {
    if (command.logOnFailure) PrintLog(out, flow.log);
    ReportError(out, err, e.what());
    return kAnalysisError;
  }

  int status = kSuccess;
  try {
    // Library names join the file's own before any command reads a name.
    std::optional<LibraryNaming> naming;
    if (!signatures.empty()) naming = ApplySignatures(core, signatures);
    status = command.handler(
        {line.values, line.compiler, core, &flow, out, err, naming ? &*naming : nullptr});
  } catch (const std::exception& e) {
    ReportDamagedTables(core, out, err);
    ReportError(out, err, e.what());
    return kAnalysisError;
  }
  if (ReportDamagedTables(core, out, err)) status = kAnalysisError;
  return status;
}

// A command on a 64-bit program: its own analysis, then its 64-bit handler.
int RunOnSixtyFourBit(const Command& command, const ParsedCommandLine& line,
                      const Program64& program, std::ostream& out, std::ostream& err) {
  const std::string& file = line.values.Text("FILE");
  if (line.compiler && command.usesCompiler) {
    err << "quiva-cli: warning: --compiler names a 32-bit layout; \"" << ShownText(file)
        << "\" is a 64-bit program, read by its own\n";
  }
  if (!program.IsDelphi()) {
    if (command.logOnFailure) PrintLog(out, program.Log(file));
    ReportError(out, err, NotDelphi64Message(file));
    return kAnalysisError;
  }
  try {
    return command.handler64({line.values, program, out, err});
  } catch (const std::exception& e) {
    ReportError(out, err, e.what());
    return kAnalysisError;
  }
}

}  // namespace

int RunCli(const std::vector<std::string>& args, TQUIVACORE& core, std::ostream& out,
           std::ostream& err) {
  ParsedCommandLine line;
  ParseCommandLine(args, line, out, err);
  if (line.command == nullptr) return line.status;
  const Command& command = *line.command;
  if (command.check != nullptr) {
    if (const std::optional<std::string> error = command.check(line.values)) {
      err << "quiva-cli: " << *error << "\n";
      return kUsageError;
    }
  }
  // A text that selects no layout would leave the previous one in force
  // unseen. The core's own answer decides, and the flow sets it again.
  if (line.compiler && command.usesCompiler && core.SetCompilerVersion(*line.compiler).empty()) {
    err << "quiva-cli: --compiler \"" << *line.compiler
        << "\" names no compiler version; use one of:\n";
    PrintVersionChoices(err);
    return kUsageError;
  }
  if (!line.signatures.empty() && command.run != Run::OnAnalysis) {
    err << "quiva-cli: --signatures names the routines of an analysis; '" << command.name
        << "' takes none\n";
    return kUsageError;
  }
  if (command.handler64 != nullptr) {
    if (const std::unique_ptr<Program64> program = OpenSixtyFourBit(line.values.Text("FILE"))) {
      if (!line.signatures.empty()) {
        err << "quiva-cli: warning: signatures name the routines of 32-bit programs only; "
               "--signatures is ignored\n";
      }
      return RunOnSixtyFourBit(command, line, *program, out, err);
    }
  }
  std::vector<SignatureFile> signatures;
  try {
    signatures = LoadSignatureFiles(line.signatures);
  } catch (const std::exception& e) {
    ReportError(out, err, e.what());
    return kAnalysisError;
  }
  switch (command.run) {
    case Run::Alone:
      return command.handler({line.values, line.compiler, core, nullptr, out, err, nullptr});
    case Run::OnImage: {
      const Closer closer{core};
      return command.handler({line.values, line.compiler, core, nullptr, out, err, nullptr});
    }
    case Run::OnAnalysis:
      break;
  }
  return RunOnAnalysis(command, line, core, signatures, out, err);
}

}  // namespace quiva::cli
