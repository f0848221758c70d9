// The form commands. The form text needs no compiler version: the forms are
// read from the resources of any PE file, PE32+ ones too. Handler addresses
// need the class scan; when the open flow cannot run it they stay 0. recover
// writes only from a Delphi or C++Builder program that holds forms.
#include "cli/CliForms.h"

#include <fmt/format.h>

#include <sstream>

#include "analysis/OpenChecks.h"
#include "analysis/OpenFlow.h"
#include "analysis/QuivaCore.h"
#include "cli/CliOpenFlow.h"
#include "cli/CliText.h"
#include "core/Errors.h"
#include "core/Escape.h"
#include "forms/FormEvents.h"
#include "forms/FormProject.h"
#include "forms/FormResources.h"
#include "forms/FormText.h"

namespace quiva::cli {

namespace {

constexpr int kSuccess = 0;
constexpr int kAnalysisError = 1;

// The whole open flow when it can run; else only the file and its headers.
bool OpenForForms(TQUIVACORE& core, const FormsOptions& options, std::ostream& err) {
  OpenFlow flow;
  std::ostringstream warnings;
  OpenOutcome opened = OpenOutcome::Opened;
  try {
    opened = RunOpenFlow(core, options.file, options.compiler, flow, warnings);
    if (opened == OpenOutcome::Opened) return true;
  } catch (const std::exception& e) {
    if (core.Image() == nullptr) throw;
    err << "quiva-cli: warning: " << EscapeControls(e.what())
        << "; handler addresses are not known\n";
    return false;
  }
  const std::string why = opened == OpenOutcome::NeedCompiler
                              ? "the compiler version was not detected"
                              : OutcomeMessage(opened, flow, options.file);
  err << "quiva-cli: warning: " << EscapeControls(why) << "; handler addresses are not known\n";
  // The flow leaves the core untouched when it stops before the analysis
  // (a file that is no Delphi program, no version): the forms are read from
  // the file and its headers alone.
  if (core.Image() == nullptr) core.OpenFile(options.file);
  return false;
}

// recover's open flow: a file that is packed, or is no Delphi program (and
// no --compiler forces one), is refused, as is one without forms: there is
// nothing to recover from them.
class RecoverHooks final : public OpenFlowHooks {
 public:
  RecoverHooks(bool forced, std::ostream& err) : forced_(forced), err_(err) {}

  bool ConfirmNonDelphi() override {
    notDelphi_ = true;
    return forced_;
  }
  std::optional<std::string> ChooseVersion() override { return std::nullopt; }
  void LogLine(const std::string& /*line*/) override {}
  void PackedFile(const std::string& notice) override { packedNotice_ = notice; }
  void EntryPointError(const QuivaError& error) override {
    err_ << "quiva-cli: warning: entry point listing: " << EscapeControls(error.what()) << "\n";
  }

  [[nodiscard]] bool NotDelphi() const { return notDelphi_; }
  [[nodiscard]] const std::optional<std::string>& PackedNotice() const { return packedNotice_; }

 private:
  bool forced_;
  std::ostream& err_;
  bool notDelphi_ = false;
  std::optional<std::string> packedNotice_;
};

int Refuse(std::ostream& out, std::ostream& err, const std::string& message) {
  ReportError(out, err, message);
  return kAnalysisError;
}

int RunRecover(const FormsOptions& options, TQUIVACORE& core, std::ostream& out,
               std::ostream& err) {
  RecoverHooks hooks(options.compiler.has_value(), err);
  bool scanned = false;
  std::string scanError;
  try {
    const OpenResult result = quiva::RunOpenFlow(core, options.file, hooks, options.compiler);
    scanned = result.outcome == quiva::OpenOutcome::Opened;
    if (result.outcome == quiva::OpenOutcome::NoVersion) {
      scanError = "the compiler version was not detected";
    }
  } catch (const std::exception& e) {
    if (core.Image() == nullptr || hooks.PackedNotice()) {
      if (hooks.PackedNotice()) return Refuse(out, err, *hooks.PackedNotice());
      throw;
    }
    scanError = e.what();
  }
  if (hooks.PackedNotice()) return Refuse(out, err, *hooks.PackedNotice());
  if (hooks.NotDelphi() && !options.compiler) {
    return Refuse(out, err, OutcomeMessage(OpenOutcome::NotDelphi, OpenFlow{}, options.file));
  }
  const FormCatalog catalog = ReadForms(*core.Image());
  if (catalog.forms.empty()) {
    std::string message = "\"" + options.file + "\" holds no form resources: nothing to recover";
    if (!catalog.error.empty()) message += " (" + catalog.error + ")";
    return Refuse(out, err, message);
  }
  if (!scanError.empty()) {
    err << "quiva-cli: warning: " << EscapeControls(scanError)
        << "; handler addresses are not known\n";
  }

  const RecoveredProject project = BuildRecoveredProject(scanned ? &core : nullptr, catalog);
  try {
    WriteRecoveredProject(options.output, project.files, options.force);
  } catch (const ERecoveredFileExists& e) {
    return Refuse(out, err, std::string(e.what()) + " Use --force to overwrite.");
  } catch (const EFCreateError& e) {
    return Refuse(out, err, e.what());
  }
  for (const RecoveredFile& f : project.files) out << ShownText(f.name) << '\n';
  for (const std::string& note : project.notes) out << ShownText(note) << '\n';
  int status = kSuccess;
  for (const FormResource& f : catalog.forms) {
    if (!f.form.error.empty()) {
      ReportError(out, err, f.resourceName + ": " + f.form.error);
      status = kAnalysisError;
    }
  }
  if (!catalog.error.empty()) {
    ReportError(out, err, catalog.error);
    status = kAnalysisError;
  }
  return status;
}

std::string EventLine(const FormEvent& e) {
  return fmt::format("{:08X} {} {}.{} {}", e.address, e.formClass, e.component, e.event, e.handler);
}

}  // namespace

int RunFormsCommand(const FormsOptions& options, TQUIVACORE& core, std::ostream& out,
                    std::ostream& err) {
  struct Closer {
    TQUIVACORE& core;
    ~Closer() { core.CloseFile(); }
  } closer{core};

  int status = kSuccess;
  try {
    if (options.command == "recover") return RunRecover(options, core, out, err);
    bool scanned = false;
    if (options.command == "dfm") {
      core.OpenFile(options.file);
    } else {
      scanned = OpenForForms(core, options, err);
    }
    const PeImage* image = core.Image();
    // dfm reads any file, also one cut short (the others' open flow refuses
    // it): what it holds is printed, and the truncation, the likely cause of
    // any damage met, is the one error.
    const std::optional<std::string> truncated =
        options.command == "dfm" ? TruncationOf(*image, options.file) : std::nullopt;
    const auto report = [&](const std::string& message) {
      if (!truncated) ReportError(out, err, message);
      status = kAnalysisError;
    };
    const FormCatalog catalog = ReadForms(*image);
    std::vector<std::string> missing;
    const std::vector<const FormResource*> forms = SelectForms(catalog, options.names, missing);

    if (options.command == "dfm") {
      for (const FormResource* f : forms) {
        for (const std::string& line : FormTextLines(f->form.root)) out << ShownText(line) << '\n';
        if (!f->form.error.empty()) report(f->resourceName + ": " + f->form.error);
        out << '\n';
      }
      for (const std::string& name : missing) report("Form not found: " + name);
    } else if (options.command == "events") {
      for (const FormResource* f : forms) {
        std::vector<FormEvent> events = CollectFormEvents(f->form.root);
        if (scanned) ResolveFormEvents(core.Classes(), events);
        for (const FormEvent& e : events) out << ShownText(EventLine(e)) << '\n';
        if (!f->form.error.empty()) report(f->resourceName + ": " + f->form.error);
      }
    }
    if (!catalog.error.empty()) report(catalog.error);
    if (truncated) {
      ReportError(out, err, *truncated);
      status = kAnalysisError;
    }
  } catch (const std::exception& e) {
    if (options.command == "dfm" && core.Image() != nullptr) {
      if (std::optional<std::string> truncated = TruncationOf(*core.Image(), options.file)) {
        ReportError(out, err, *truncated);
        return kAnalysisError;
      }
    }
    ReportError(out, err, e.what());
    return kAnalysisError;
  }
  return status;
}

}  // namespace quiva::cli
