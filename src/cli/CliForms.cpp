// The form commands. The form text needs no compiler version: the forms are
// read from the resources of any PE file, PE32+ ones too. Handler addresses need the
// class scan; when the open flow cannot run it they stay 0.
#include "cli/CliForms.h"

#include <fmt/format.h>

#include <sstream>

#include "analysis/OpenChecks.h"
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
  return false;
}

std::string EventLine(const FormEvent& e) {
  return fmt::format("{:08X} {} {}.{} {}", e.address, e.formClass, e.component, e.event, e.handler);
}

}  // namespace

bool IsFormsCommand(const std::string& command) {
  return command == "dfm" || command == "events" || command == "recover";
}

int RunFormsCommand(const FormsOptions& options, TQUIVACORE& core, std::ostream& out,
                    std::ostream& err) {
  struct Closer {
    TQUIVACORE& core;
    ~Closer() { core.CloseFile(); }
  } closer{core};

  int status = kSuccess;
  try {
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
        if (scanned) ResolveFormEvents(core, events);
        for (const FormEvent& e : events) out << ShownText(EventLine(e)) << '\n';
        if (!f->form.error.empty()) report(f->resourceName + ": " + f->form.error);
      }
    } else {
      const std::vector<RecoveredFile> files =
          BuildRecoveredProject(scanned ? &core : nullptr, catalog);
      try {
        WriteRecoveredProject(options.output, files, options.force);
      } catch (const EFCreateError& e) {
        out.flush();
        err << "quiva-cli: " << e.what() << (options.force ? "" : " Use --force to overwrite.")
            << "\n";
        return kAnalysisError;
      }
      for (const RecoveredFile& f : files) out << ShownText(f.name) << '\n';
      for (const FormResource& f : catalog.forms) {
        if (!f.form.error.empty()) report(f.resourceName + ": " + f.form.error);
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

void AddFormsToJson(TQUIVACORE& core, nlohmann::json& report) {
  const PeImage* image = core.Image();
  if (image == nullptr || !report.contains("forms")) return;
  const FormCatalog catalog = ReadForms(*image);
  for (nlohmann::json& entry : report["forms"]) {
    const std::string text = entry.value("text", std::string());
    const std::size_t dot = text.rfind('.');
    const std::string className = dot == std::string::npos ? text : text.substr(dot + 1);
    std::vector<std::string> missing;
    const std::vector<const FormResource*> found = SelectForms(catalog, {className}, missing);
    // A form without a resource has no form text and no events: the members
    // are there all the same, so every form has the same shape.
    if (found.empty()) {
      entry["form_text"] = nullptr;
      entry["events"] = nlohmann::json::array();
      continue;
    }
    const FormResource& form = *found.front();
    entry["form_text"] = FormTextLines(form.form.root);
    if (!form.form.error.empty()) entry["form_error"] = form.form.error;
    std::vector<FormEvent> events = CollectFormEvents(form.form.root);
    ResolveFormEvents(core, events);
    nlohmann::json list = nlohmann::json::array();
    for (const FormEvent& e : events) {
      list.push_back({{"component", e.component},
                      {"event", e.event},
                      {"handler", e.handler},
                      {"address", e.address}});
    }
    entry["events"] = std::move(list);
  }
}

}  // namespace quiva::cli
