// The pipeline shared by fuzz_image and fuzz_structured_image.
#include "FuzzPipeline.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "analysis/OpenChecks.h"
#include "analysis/OpenFlow.h"
#include "analysis/Program64.h"
#include "analysis/QuivaCore.h"
#include "core/Errors.h"
#include "core/LineView.h"
#include "export/IdcExporter.h"

namespace quiva::fuzz {

namespace {

// The harness's own budget: listings are the dearest step (up to 301 lines of
// up to five decodes each), so a file with thousands of methods lists only the
// first of them. The library's bounds are not what this limits.
constexpr std::size_t kMaxListingsPerLayout = 24;

constexpr std::array<const char*, 3> kLayouts = {"Delphi 3", "Delphi 7", "Delphi 2009"};

[[noreturn]] void Finding(std::string_view what) {
  std::fprintf(stderr, "FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

bool IsDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Runs one step; a documented error ends the step, as it ends a command of
// the window, and the flow goes on with the next one.
template <typename Step>
void Guard(Step step) {
  try {
    step();
  } catch (const QuivaError& error) {
    CheckDocumented(error);
  }
}

// Label lines come from the image and may hold any byte, so only the shape of
// the listing is checked here; fuzz_decoder checks the instruction texts.
void CheckListing(const LineBuffer& view) {
  if (view.UpdateDepth() != 0) Finding("a listing left its view inside an update");
  // 301 instruction lines, each with at most an empty line and a label before it.
  if (view.LineCount() > 3 * 301) Finding("a listing made more than 301 instruction lines");
}

void List(TQUIVACORE& core, std::uint32_t address, bool annotate) {
  LineBuffer view;
  Guard([&] { core.ListRoutine(address, annotate, &view); });
  CheckListing(view);
}

// The process id keeps parallel runs apart; written with ten digits, it gives
// every run a name of the same length, so that the code that handles the
// path runs alike whatever the id, as a fixed seed's run must.
struct TempPath {
  std::string path = (std::filesystem::temp_directory_path() /
                      fmt::format("quiva-fuzz-{:010}.exe", static_cast<long>(getpid())))
                         .string();
  ~TempPath() { std::remove(path.c_str()); }
};

// The open flow with the layout given: no question is asked, every log line
// must be one the flow defines, and the entry point's listing is checked.
class FuzzHooks final : public OpenFlowHooks {
 public:
  bool ConfirmNonDelphi() override { return true; }
  std::optional<std::string> ChooseVersion() override {
    Finding("the flow asked for a version although one was given");
  }
  void LogLine(const std::string& line) override {
    // Damaged member tables follow the form count, one line each.
    if (lines_ == 5 && line.starts_with("Damaged ") && line.ends_with("; not read")) return;
    static constexpr std::array<std::string_view, 6> kPrefixes = {
        "Opened: ",          "Compiler: ",      "Sections count: 0x",
        "Objects found: 0x", "Forms found: 0x", "Classes found: 0x"};
    if (lines_ >= kPrefixes.size() || !line.starts_with(kPrefixes[lines_])) {
      Finding("a log line out of its place");
    }
    ++lines_;
  }
  void ListEntryPoint(IAnalyzerCore& core, std::uint32_t va) override {
    LineBuffer view;
    try {
      core.ListRoutine(va, true, &view);
    } catch (const QuivaError&) {
      CheckListing(view);
      throw;
    }
    CheckListing(view);
  }
  void PackedFile(const std::string& /*notice*/) override {
    if (lines_ != 1) Finding("a packed file's notice out of its place");
  }
  void EntryPointError(const QuivaError& error) override { CheckDocumented(error); }

 private:
  std::size_t lines_ = 0;
};

// Each layout on a freshly opened file, as when the user opens the file again
// and picks another version.
void RunLayout(TQUIVACORE& core, const std::string& path, const char* layout) {
  core.CloseFile();
  FuzzHooks hooks;
  bool completed = false;
  Guard([&] {
    const OpenResult result = RunOpenFlow(core, path, hooks, std::string(layout));
    if (result.outcome != OpenOutcome::Opened) Finding("the flow stopped without an error");
    completed = true;
  });
  if (core.SetCompilerVersion(layout) != layout) Finding("a layout text was refused");
  // A failed class scan ends the flow; the type scan is still worth a run.
  if (!completed) Guard([&] { core.ScanTypeInfos(); });
  if (core.GetClassList() == nullptr) Finding("an open file has no class list");

  std::vector<std::uint32_t> classes;
  for (const TextListEntry& e : *core.GetClassList()) classes.push_back(e.value);

  std::vector<std::uint32_t> methods;
  std::set<std::uint32_t> seen;
  for (const std::uint32_t ref : classes) {
    const TextList* lines = nullptr;
    const TextList* captions = nullptr;
    Guard([&] {
      if (!core.GetClassDeclaration(ref, lines, captions)) return;
      if (lines == nullptr || captions == nullptr) Finding("a declaration without its lists");
      for (const TextListEntry& m : *captions) {
        if (methods.size() < kMaxListingsPerLayout && seen.insert(m.value).second) {
          methods.push_back(m.value);
        }
      }
    });
    if (core.DeclarationLines() == nullptr) Finding("the declaration lines went away");
  }

  std::vector<std::uint32_t> types;
  for (const TextListEntry& e : *core.GetTypeInfoList()) types.push_back(e.value);
  for (const std::uint32_t ref : types) {
    Guard([&] { (void)core.GetTypeInfoText(ref); });
    if (core.TypeInfoTextLines() == nullptr) Finding("the type printout went away");
  }
  // The same VMTs from Delphi 2010 on: the type data printed as those
  // versions extend it.
  if (std::string_view(layout) == "Delphi 2009") {
    core.SetCompilerVersion("Delphi 2010 or later");
    for (const std::uint32_t ref : types) Guard([&] { (void)core.GetTypeInfoText(ref); });
    core.SetCompilerVersion(layout);
  }

  Guard([&] {
    const std::string script = BuildIdcScript(core);
    if (script.size() < 3 || script.compare(script.size() - 3, 3, "}\r\n") != 0) {
      Finding("the IDC script does not end with its closing line");
    }
    // Names from the image are escaped inside their literals: no byte of one
    // may end a line of the script.
    for (std::size_t i = 0; i < script.size(); ++i) {
      const auto byte = static_cast<unsigned char>(script[i]);
      if (byte == '\r' && i + 1 < script.size() && script[i + 1] == '\n') {
        ++i;
      } else if (byte < 0x20 || byte == 0x7F) {
        Finding("a raw control byte in the IDC script");
      }
    }
  });

  for (std::size_t i = 0; i < methods.size(); ++i) List(core, methods[i], i % 2 == 0);
}

}  // namespace

void CheckDocumented(const QuivaError& error) {
  const std::string_view message = error.what();
  if (message == "Stream read error" || message == "Bad address") return;
  constexpr std::string_view kListPrefix = "List index out of bounds (";
  if (message.starts_with(kListPrefix) && message.ends_with(")") &&
      IsDecimal(message.substr(kListPrefix.size(), message.size() - kListPrefix.size() - 1))) {
    return;
  }
  // The annotator's conversion of an exception handler's operand.
  if (dynamic_cast<const EConvertError*>(&error) != nullptr && message.starts_with("'") &&
      message.ends_with("' is not a valid integer value")) {
    return;
  }
  // "Invalid operand" and "Invalid operand size" guard template rows; with the
  // tables as they are, decoding never raises them.
  Finding(fmt::format("undocumented error: {}", message));
}

const std::string& WriteInputFile(const std::uint8_t* data, std::size_t size) {
  static const TempPath temp;
  std::FILE* file = std::fopen(temp.path.c_str(), "wb");
  if (file == nullptr) Finding("cannot write the temporary input file");
  if (size != 0 && std::fwrite(data, 1, size, file) != size) Finding("short write");
  std::fclose(file);
  return temp.path;
}

namespace {

// The 64-bit analysis of a PE32+ image that is not truncated: every class's
// virtual methods, the log and the names. Nothing in it may throw.
void RunSixtyFourBit(const PeImage& opened) {
  auto image = std::make_unique<PeImage>(
      std::vector<std::uint8_t>(opened.Bytes().begin(), opened.Bytes().end()));
  image->ReadHeaders();
  if (TruncationOf(*image, "input")) return;
  const Program64 program(std::move(image));
  for (const Class64& c : program.Classes().classes) {
    if (program.Classes().Find(c.reference) != &c) Finding("a 64-bit class is not found again");
    (void)program.VirtualMethods(c);
  }
  (void)program.Log("input");
  for (const FunctionBounds& f : program.Functions().functions) {
    if (f.end <= f.start) Finding("an empty function of the exception directory was kept");
  }
}

}  // namespace

void RunPipeline(const std::string& path) {
  // A fresh core per file: the VMT offset table is core-wide, so a core kept
  // between inputs would make one input's outcome depend on the previous one.
  TQUIVACORE core;
  try {
    core.OpenFile(path);
  } catch (const QuivaError& error) {
    // A file whose headers cannot be read stops the open flow here.
    if (dynamic_cast<const EFOpenError*>(&error) != nullptr) Finding("the input file vanished");
    CheckDocumented(error);
    return;
  }
  if (core.GetFileName() != path) Finding("the open file has no name");
  if (core.GetNameTable() == nullptr || core.GetNameTable()->Count() != 1) {
    Finding("the name table does not start with the entry point alone");
  }
  // The open flow refuses a 64-bit program before it studies anything; its
  // own analysis reads it instead.
  if (RefusalOf(core, path)) {
    if (core.Image() != nullptr && core.Image()->IsPe32Plus()) RunSixtyFourBit(*core.Image());
    return;
  }
  for (const char* layout : kLayouts) RunLayout(core, path, layout);
  // The views of those listings are gone: there is nothing to relist into.
  core.RelistLastRoutine();
  core.CloseFile();
  if (core.GetClassList() != nullptr) Finding("a closed file still has a class list");
}

}  // namespace quiva::fuzz
