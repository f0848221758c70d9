// The open flow, step by step as the window runs it.
#include "analysis/OpenFlow.h"

#include <fmt/format.h>

#include <memory>

#include "analysis/CompilerDetection.h"
#include "analysis/OpenChecks.h"
#include "analysis/QuivaCore.h"
#include "core/FileBytes.h"
#include "core/LineView.h"

namespace quiva {

void OpenFlowHooks::ListEntryPoint(IAnalyzerCore& core, std::uint32_t va) {
  LineBuffer discarded;
  core.ListRoutine(va, true, &discarded);
}

std::string FormatHexTemplate(std::string_view templateText, std::uint32_t value) {
  const std::string hex = fmt::format("{:X}", value);
  std::string out;
  out.reserve(templateText.size() + hex.size());
  for (std::size_t at = 0; at < templateText.size();) {
    if (templateText.compare(at, 2, "%x") == 0) {
      out += hex;
      at += 2;
    } else {
      out += templateText[at++];
    }
  }
  return out;
}

std::string FormCountHint(std::size_t count) {
  if (count == 0) return std::string();
  return count == 1 ? std::string("0x1 form")
                    : FormatHexTemplate("0x%x forms", static_cast<std::uint32_t>(count));
}

namespace {

// Gives the core the checked image; a core of another make opens the file
// itself.
void OpenChecked(IAnalyzerCore& core, const std::string& path, std::unique_ptr<PeImage> image) {
  if (TQUIVACORE* object = core.GetCoreObject()) {
    object->OpenFile(path, std::move(image));
  } else {
    core.OpenFile(path);
  }
}

}  // namespace

OpenResult RunOpenFlow(IAnalyzerCore& core, const std::string& path, OpenFlowHooks& hooks,
                       const std::optional<std::string>& compiler) {
  OpenResult result;
  // Everything up to FileAccepted looks at the new file's own image only.
  auto image = std::make_unique<PeImage>(ReadWholeFile(path));
  try {
    image->ReadHeaders();
  } catch (const EReadError&) {
    // A file cut inside its headers is refused as truncated, with where it
    // ends, rather than with the reading's own error.
    if (std::optional<std::string> refusal = RefusalOf(*image, path)) throw QuivaError(*refusal);
    throw;
  }
  if (std::optional<std::string> refusal = RefusalOf(*image, path)) throw QuivaError(*refusal);

  // A packed file hides its code: it is no "not Delphi" file, but one to
  // unpack first.
  const std::optional<PackerInfo> packer = DetectPacker(*image);

  // Neither the check nor the question may stop the open with an error.
  bool scan = true;
  try {
    if (!packer && !LooksLikeDelphi(*image)) scan = hooks.ConfirmNonDelphi();
  } catch (const QuivaError&) {
    scan = true;
  }
  if (!scan) {
    result.outcome = OpenOutcome::Declined;
    return result;
  }
  hooks.LogLine("Opened: " + path);
  if (packer) {
    hooks.PackedFile(PackedFileNotice(*packer));
  }

  std::string detected;
  try {
    detected = DetectCompiler(*image);
  } catch (const QuivaError&) {
    detected = "unknown";
  }
  if (compiler) {
    result.compiler = *compiler;
  } else if (detected != "unknown") {
    result.compiler = detected;
  } else if (std::optional<std::string> chosen = hooks.ChooseVersion()) {
    result.compiler = std::move(*chosen);
  } else {
    result.outcome = OpenOutcome::NoVersion;
    return result;
  }

  hooks.FileAccepted();
  OpenChecked(core, path, std::move(image));
  core.SetCompilerVersion(result.compiler);
  hooks.LogLine("Compiler: " + result.compiler);
  hooks.LogLine(FormatHexTemplate("Sections count: 0x%x", core.GetSectionCount()));
  hooks.StepDone(OpenStep::VersionChosen);

  // The entry point is listed before the scan: the annotator may name an
  // exception handler there, and the name table shows it in that place. A
  // damaged entry point must not hide the classes.
  try {
    hooks.ListEntryPoint(core, core.GetEntryPoint());
  } catch (const QuivaError& error) {
    hooks.EntryPointError(error);
  }

  {
    // The core outlives the caller's hooks: the callback goes on every way
    // out of the scan.
    struct Restore {
      IAnalyzerCore& core;
      OpenFlowHooks& hooks;
      ~Restore() {
        core.SetProgressCallback(nullptr);
        hooks.ScanEnds();
      }
    };
    hooks.ScanStarts();
    const Restore restore{core, hooks};
    if (hooks.WantsProgress()) {
      core.SetProgressCallback([&hooks](int percent) { hooks.Progress(percent); });
    }
    core.ScanClasses();
  }
  hooks.StepDone(OpenStep::ClassesScanned);

  const TextList* classes = core.GetClassList();
  const TextList* forms = core.GetFormList();
  hooks.LogLine(FormatHexTemplate("Objects found: 0x%x",
                                  static_cast<std::uint32_t>(classes ? classes->Count() : 0)));
  hooks.LogLine(FormatHexTemplate("Forms found: 0x%x",
                                  static_cast<std::uint32_t>(forms ? forms->Count() : 0)));
  // The scan checked every member table of the classes it found; each one
  // damaged is one line here.
  if (const TQUIVACORE* object = core.GetCoreObject()) {
    if (const TableDamageLog* damage = object->DamagedTables()) {
      for (const TableDamage& d : damage->All()) hooks.LogLine(d.Message());
    }
  }
  if (const TextList* types = core.ScanTypeInfos()) {
    hooks.LogLine(
        FormatHexTemplate("Classes found: 0x%x", static_cast<std::uint32_t>(types->Count())));
    hooks.StepDone(OpenStep::TypesScanned);
  }
  return result;
}

}  // namespace quiva
