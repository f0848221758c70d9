// The open flow's steps and questions, recorded through its hooks, and the
// log's one formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ImageBuilder.h"
#include "analysis/OpenFlow.h"
#include "analysis/QuivaCore.h"

namespace quiva::testing {
namespace {

// Every call of a hook as one line, in order; the answers are set per case.
class RecordingHooks final : public OpenFlowHooks {
 public:
  bool delphiAnswer = true;
  std::optional<std::string> versionAnswer;
  std::vector<std::string> calls;

  bool ConfirmNonDelphi() override {
    calls.push_back("confirm");
    return delphiAnswer;
  }
  std::optional<std::string> ChooseVersion() override {
    calls.push_back("choose");
    return versionAnswer;
  }
  void FileAccepted() override {
    calls.push_back("accepted");
    fileAtAcceptance = core == nullptr ? "" : core->GetFileName();
  }
  void LogLine(const std::string& line) override { calls.push_back("log " + line); }
  void PackedFile(const std::string& notice) override { calls.push_back("packed " + notice); }
  void ListEntryPoint(IAnalyzerCore& core, std::uint32_t va) override {
    calls.push_back("entry");
    OpenFlowHooks::ListEntryPoint(core, va);
  }
  void EntryPointError(const QuivaError& error) override {
    calls.push_back(std::string("entry error ") + error.what());
  }
  void StepDone(OpenStep step) override {
    calls.push_back("step " + std::to_string(static_cast<int>(step)));
  }
  [[nodiscard]] bool WantsProgress() const override { return true; }
  void ScanStarts() override { calls.push_back("scan"); }
  void Progress(int percent) override { lastPercent = percent; }
  void ScanEnds() override { calls.push_back("scan end"); }

  int lastPercent = -1;
  // The core's open file when FileAccepted came, if core is set.
  const IAnalyzerCore* core = nullptr;
  std::string fileAtAcceptance;
};

constexpr std::initializer_list<std::uint8_t> kPrologue = {0x55, 0x8B, 0xEC, 0x83,
                                                           0xC4, 0xF0, 0xC3, 0x90};

// A Delphi 2009 program with one form; on request without the fingerprint,
// with TControl renamed and a root of a size no TObject has so that detection
// cannot name the version, or with an entry point that cannot be decoded.
TempFile Program(bool fingerprint, bool detectable = true, bool damagedEntry = false) {
  ImageBuilder b(VmtLayout::Delphi2009);
  b.SetHeaderMethod(b.CodeStart());
  if (fingerprint) b.AddBytes(kPrologue);
  const auto tobject =
      b.AddClass({.name = "TObject", .unit = "System", .instanceSize = detectable ? 4u : 0u});
  const auto control = b.AddClass({.name = detectable ? "TControl" : "TWidget",
                                   .parent = tobject.ref,
                                   .unit = "Controls",
                                   .instanceSize = 420});
  const auto form = b.AddClass({.name = "TForm", .parent = control.ref, .unit = "Forms"});
  b.AddClass({.name = "TForm1", .parent = form.ref, .unit = "Unit1"});
  b.SetEntryPoint(b.CodeStart());
  if (damagedEntry) {
    // The last byte of the file, inside the code section: an instruction that
    // needs the bytes behind it.
    const std::uint32_t size = static_cast<std::uint32_t>(b.Bytes().size());
    const std::uint32_t raw = size - b.FileOffsetOf(b.CodeStart());
    b.CodeSection().VirtualSize = raw;
    b.SetEntryPoint(b.CodeStart() + raw - 1);
    b.PatchFile(size - 1, {0x8B});
  }
  return b.WriteTemp();
}

// The flow's lines after "Opened: " for this program under version.
std::vector<std::string> ScanCalls(const std::string& version) {
  return {"accepted",
          "log Compiler: " + version,
          "log Sections count: 0x1",
          "step 0",
          "entry",
          "scan",
          "scan end",
          "step 1",
          "log Objects found: 0x4",
          "log Forms found: 0x1",
          "log Classes found: 0x4",
          "step 2"};
}

TEST(OpenFlow, RunsTheStepsInTheWindowsOrder) {
  const TempFile file = Program(true);
  TQUIVACORE core;
  RecordingHooks hooks;
  const OpenResult result = RunOpenFlow(core, file.Path(), hooks);
  EXPECT_EQ(result.outcome, OpenOutcome::Opened);
  EXPECT_EQ(result.compiler, "Delphi 2009");
  std::vector<std::string> expected = {"log Opened: " + file.Path()};
  for (const std::string& call : ScanCalls("Delphi 2009")) expected.push_back(call);
  EXPECT_EQ(hooks.calls, expected);
  // The last class lies before the end of the code section.
  EXPECT_GT(hooks.lastPercent, 0);
}

TEST(OpenFlow, QuestionsAndTheirAnswers) {
  struct Case {
    const char* what;
    bool fingerprint;
    bool detectable;
    bool delphiAnswer;
    std::optional<std::string> versionAnswer;
    std::optional<std::string> given;
    OpenOutcome outcome;
    std::vector<std::string> head;  // the calls before the scan's
    bool scanned;
  };
  const Case cases[] = {
      {"declined",
       false,
       true,
       false,
       std::nullopt,
       std::nullopt,
       OpenOutcome::Declined,
       {"confirm"},
       false},
      {"no version chosen",
       true,
       false,
       true,
       std::nullopt,
       std::nullopt,
       OpenOutcome::NoVersion,
       {"log Opened: ", "choose"},
       false},
      {"version chosen",
       false,
       false,
       true,
       "Borland Delphi 2009",
       std::nullopt,
       OpenOutcome::Opened,
       {"confirm", "log Opened: ", "choose"},
       true},
      {"version given",
       true,
       false,
       true,
       std::nullopt,
       "Borland Delphi 2009",
       OpenOutcome::Opened,
       {"log Opened: "},
       true},
      {"given beats detected",
       true,
       true,
       true,
       std::nullopt,
       "Borland Delphi 2009",
       OpenOutcome::Opened,
       {"log Opened: "},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile file = Program(c.fingerprint, c.detectable);
    TQUIVACORE core;
    RecordingHooks hooks;
    hooks.delphiAnswer = c.delphiAnswer;
    hooks.versionAnswer = c.versionAnswer;
    const OpenResult result = RunOpenFlow(core, file.Path(), hooks, c.given);
    EXPECT_EQ(result.outcome, c.outcome);
    std::vector<std::string> expected = c.head;
    for (std::string& call : expected) {
      if (call == "log Opened: ") call += file.Path();
    }
    if (c.scanned) {
      for (const std::string& call : ScanCalls("Borland Delphi 2009")) expected.push_back(call);
    }
    EXPECT_EQ(hooks.calls, expected);
    // A declined file, or one without a version, is never opened.
    EXPECT_EQ(core.GetFileName().empty(), c.outcome != OpenOutcome::Opened);
  }
}

// Every check comes before the core's open file gives way: a file that is
// refused, declined or left without a version leaves it as it was, and the
// file is opened only after FileAccepted.
TEST(OpenFlow, TheOpenFileStaysUntilTheNewOneIsAccepted) {
  const TempFile first = Program(true);
  const TempFile nonDelphi = Program(false);
  const TempFile undetectable = Program(true, false);
  ImageBuilder wide;
  wide.PatchFile(ImageBuilder::kNtHeadersOffset + 24, {0x0B, 0x02});  // PE32+
  const TempFile wideFile = wide.WriteTemp();
  ImageBuilder lost;
  lost.PatchFile(60, {0xFF, 0xFF, 0xFF, 0x7F});  // e_lfanew far past the end
  const TempFile stub = lost.WriteTemp();

  TQUIVACORE core;
  RecordingHooks opening;
  ASSERT_EQ(RunOpenFlow(core, first.Path(), opening).outcome, OpenOutcome::Opened);
  const std::size_t classes = core.GetClassList()->Count();
  const auto expectFirstOpen = [&] {
    EXPECT_EQ(core.GetFileName(), first.Path());
    ASSERT_NE(core.GetClassList(), nullptr);
    EXPECT_EQ(core.GetClassList()->Count(), classes);
  };

  RecordingHooks declining;
  declining.delphiAnswer = false;
  EXPECT_EQ(RunOpenFlow(core, nonDelphi.Path(), declining).outcome, OpenOutcome::Declined);
  expectFirstOpen();

  RecordingHooks noVersion;
  EXPECT_EQ(RunOpenFlow(core, undetectable.Path(), noVersion).outcome, OpenOutcome::NoVersion);
  EXPECT_EQ(noVersion.calls,
            (std::vector<std::string>{"log Opened: " + undetectable.Path(), "choose"}));
  expectFirstOpen();

  RecordingHooks refusing;
  EXPECT_THROW((void)RunOpenFlow(core, wideFile.Path(), refusing), QuivaError);
  EXPECT_THROW((void)RunOpenFlow(core, stub.Path(), refusing), EReadError);
  EXPECT_THROW((void)RunOpenFlow(core, "/nonexistent.exe", refusing), EFOpenError);
  EXPECT_TRUE(refusing.calls.empty());
  expectFirstOpen();

  // Accepted: the hook still sees the first file open; then the second one is.
  const TempFile second = Program(true, false);
  RecordingHooks accepting;
  accepting.core = &core;
  accepting.versionAnswer = "Borland Delphi 2009";
  EXPECT_EQ(RunOpenFlow(core, second.Path(), accepting).outcome, OpenOutcome::Opened);
  EXPECT_EQ(accepting.fileAtAcceptance, first.Path());
  EXPECT_EQ(core.GetFileName(), second.Path());
}

// A packed file is asked no question; its notice goes to its own hook, once,
// right after the "Opened" line, and never into the log.
TEST(OpenFlow, APackedFileIsNoticedThroughItsOwnHook) {
  ImageBuilder b(VmtLayout::Delphi2009);
  b.AddBytes(kPrologue);
  b.AddSection({.name = "UPX0", .data = ByteVector(16, 0)});
  const TempFile file = b.WriteTemp();
  TQUIVACORE core;
  RecordingHooks hooks;
  EXPECT_EQ(RunOpenFlow(core, file.Path(), hooks, std::string("Delphi 7")).outcome,
            OpenOutcome::Opened);
  ASSERT_GE(hooks.calls.size(), 3u);
  EXPECT_EQ(hooks.calls[0], "log Opened: " + file.Path());
  EXPECT_EQ(hooks.calls[1],
            "packed This file seems to be packed with UPX; unpack it first (upx -d)");
  EXPECT_EQ(hooks.calls[2], "accepted");
  EXPECT_EQ(hooks.calls[3], "log Compiler: Delphi 7");
  EXPECT_EQ(std::count_if(hooks.calls.begin(), hooks.calls.end(),
                          [](const std::string& call) {
                            return call.find("packed with") != std::string::npos;
                          }),
            1);
}

TEST(OpenFlow, ADamagedEntryPointIsReportedAndTheScanGoesOn) {
  const TempFile file = Program(true, true, true);
  TQUIVACORE core;
  RecordingHooks hooks;
  EXPECT_EQ(RunOpenFlow(core, file.Path(), hooks).outcome, OpenOutcome::Opened);
  ASSERT_GE(hooks.calls.size(), 7u);
  EXPECT_EQ(hooks.calls[6], "entry error Bad address");
  EXPECT_EQ(hooks.calls.back(), "step 2");
}

TEST(OpenFlow, AFileThatCannotBeOpenedStopsAtOnce) {
  TQUIVACORE core;
  RecordingHooks hooks;
  EXPECT_THROW((void)RunOpenFlow(core, "/nonexistent.exe", hooks), EFOpenError);
  EXPECT_TRUE(hooks.calls.empty());
}

TEST(OpenFlow, TheLogFormatterAndTheFormsHint) {
  EXPECT_EQ(FormatHexTemplate("Objects found: 0x%x", 0x1A), "Objects found: 0x1A");
  EXPECT_EQ(FormatHexTemplate("0x%x", 0), "0x0");
  EXPECT_EQ(FormatHexTemplate("%x-%x %", 0xFFFFFFFF), "FFFFFFFF-FFFFFFFF %");
  EXPECT_EQ(FormCountHint(0), "");
  EXPECT_EQ(FormCountHint(1), "0x1 form");
  EXPECT_EQ(FormCountHint(26), "0x1A forms");
}

}  // namespace
}  // namespace quiva::testing
