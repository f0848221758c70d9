// The open flow: the fixed sequence of core calls that opens a file, decides
// its compiler version, lists its entry point, scans it and logs the counts.
// The window, quiva-cli, the fuzz harness and the benchmarks all run it; each
// answers its questions and takes its reports through OpenFlowHooks.
//
// The flow decides on a new file before the core's open file gives way to it:
// the file is read, its headers and the refusals of OpenChecks are checked,
// the non-Delphi question is asked and the version decided, all on the new
// file's own image. Only when all of that passes (FileAccepted) does the core
// open it. So a file that cannot be read, is refused, declined or left
// without a version leaves the core as it was, with its open file untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/AnalyzerCore.h"
#include "core/Errors.h"

namespace quiva {

// The steps after which a caller may update what it shows.
enum class OpenStep {
  VersionChosen,   // the layout is set and "Sections count" is logged
  ClassesScanned,  // the class and form lists are filled; nothing logged yet
  TypesScanned,    // the type-info scan found records ("Classes found" logged)
};

// A hook may raise an error to stop the flow; raised before FileAccepted, it
// leaves the core untouched.
class OpenFlowHooks {
 public:
  virtual ~OpenFlowHooks() = default;

  // The file lacks the Delphi fingerprints: true scans it anyway. An error
  // raised here counts as yes.
  virtual bool ConfirmNonDelphi() = 0;
  // Detection answered "unknown" (or failed) and no version was given: the
  // text to use, unchecked, or nullopt to stop the flow before the core
  // opens the file.
  virtual std::optional<std::string> ChooseVersion() = 0;
  // The new file passed every check and its version is settled: the core's
  // open file gives way to it right after this returns. The lines logged so
  // far ("Opened: ", the packed notice) belong to the new file.
  virtual void FileAccepted() {}
  // One line of the analysis log, in the image's code page (the path as
  // given).
  virtual void LogLine(const std::string& line) = 0;
  // Lists the routine at the entry point; by default into a scratch buffer,
  // so that the annotator's names enter the name table before the scan.
  virtual void ListEntryPoint(IAnalyzerCore& core, std::uint32_t va);
  // The file seems packed: the notice that names the packer and how to unpack
  // it, in the image's code page, right after the "Opened" line. It is no log
  // line: each front end shows it where it tells its user (both put it in
  // their log). The flow goes on (a version may still be given), unless the
  // hook raises an error to refuse the file.
  virtual void PackedFile(const std::string& /*notice*/) {}
  // The entry point listing failed; the flow goes on with the scan.
  virtual void EntryPointError(const QuivaError& error) = 0;
  virtual void StepDone(OpenStep /*step*/) {}
  // The class scan's progress; asked for only when WantsProgress is true.
  [[nodiscard]] virtual bool WantsProgress() const { return false; }
  virtual void ScanStarts() {}
  virtual void Progress(int /*percent*/) {}
  // Runs however the scan ends, also when it fails.
  virtual void ScanEnds() {}
};

enum class OpenOutcome {
  Opened,     // every step ran
  Declined,   // the user declined a file that is not Delphi; the core is untouched
  NoVersion,  // no version was chosen; the core is untouched
};

struct OpenResult {
  OpenOutcome outcome = OpenOutcome::Opened;
  std::string compiler;  // the version text in force, once chosen
};

// Runs the flow on path. A version given in compiler is used whatever
// detection says. A file that cannot be read raises EFOpenError, one whose
// headers cannot be read EReadError, and one that RefusalOf refuses (cut
// short, 64-bit) its message as a QuivaError: all three before the core is
// touched. Errors of
// the core after FileAccepted, other than those the flow handles (the entry
// point listing), propagate: the steps before them stay done, and the core
// keeps the new file, partly studied.
OpenResult RunOpenFlow(IAnalyzerCore& core, const std::string& path, OpenFlowHooks& hooks,
                       const std::optional<std::string>& compiler = std::nullopt);

// The log's one formatter: each "%x" in templateText becomes value in
// upper-case hexadecimal without leading zeros.
[[nodiscard]] std::string FormatHexTemplate(std::string_view templateText, std::uint32_t value);

// The forms list's hint: none for 0, "0x1 form", else "0x%x forms".
[[nodiscard]] std::string FormCountHint(std::size_t count);

}  // namespace quiva
