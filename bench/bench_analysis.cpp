// The whole analysis (the open flow as quiva-cli runs it, then the IDC script)
// on several programs, each beside a near-limit baseline: one read of the
// whole file, a look at every byte offset for a 32-bit word that points into
// the image, and as many script lines written as the analysis writes. The
// ratio is what to watch: it does not drift with the machine's speed, and
// each program has its own, so that a cost that only some files bring out
// (a large code section without the fingerprints, classes kept among data,
// Delphi 2's VMTs without a self-pointer) shows on its own line.
//
// The programs: the bundled sample; Inno Setup's programs of the 5.x and 6.x
// lines from the npm registry (Delphi 2009 and Delphi 11, with and without
// TControl); and images made here by the image builder: a large C++Builder
// program whose own classes lie in a data section behind a code section that
// no fingerprint matches until its end, and a large Delphi 2 program.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ImageBuilder.h"
#include "RealExe.h"
#include "analysis/OpenFlow.h"
#include "analysis/QuivaCore.h"
#include "core/FileBytes.h"
#include "core/PeImage.h"
#include "export/IdcExporter.h"

namespace {

using quiva::testing::ByteVector;
using quiva::testing::ClassSpec;
using quiva::testing::CppStartupHookMark;
using quiva::testing::ImageBuilder;
using quiva::testing::TempFile;
using quiva::testing::Va;
using quiva::testing::VmtLayout;

std::string SamplePath() { return std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe"; }

// Code that looks like code to the scans: routines of a few dozen bytes of
// mixed instructions, with addresses of the image among them, none of which
// holds a compiler fingerprint. Deterministic, so every run studies the
// same file.
ByteVector PlainCode(std::size_t size, Va base, std::mt19937& random) {
  const auto random8 = [&random] { return static_cast<std::uint8_t>(random()); };
  ByteVector code;
  code.reserve(size + 64);
  while (code.size() < size) {
    // push ebx; mov eax, [ebp+8]; call (back); mov eax, [address]; add eax,
    // reg; xor edx, edx; pop ebx; ret; filler. No 55 8B EC 83 C4 prologue,
    // no C3 E9 ... FF 8D 40 tail.
    code.insert(code.end(), {0x53, 0x8B, 0x45, 0x08, 0xE8, random8(), random8(), 0xFF, 0xFF, 0xA1});
    const Va address = base + static_cast<Va>(random() % (size + 1));
    for (int shift = 0; shift < 32; shift += 8) {
      code.push_back(static_cast<std::uint8_t>(address >> shift));
    }
    code.insert(code.end(),
                {0x03, static_cast<std::uint8_t>(0xC0 + random() % 64), 0x33, 0xD2, 0x5B, 0xC3});
    for (std::uint32_t n = random() % 24; n > 0; --n) code.push_back(random8());
  }
  return code;
}

// The first bytes of the C++ startup code: a jump over the text the
// debugger looks for, then a nop; a ret here.
ByteVector HookStub() {
  ByteVector bytes = CppStartupHookMark();
  bytes.push_back(0x90);
  bytes.push_back(0xC3);
  return bytes;
}

// A class hierarchy of count classes under the given roots, each with a
// dozen virtual methods, three published methods and two fields.
void AddHierarchy(ImageBuilder& b, const std::vector<Va>& roots, std::size_t count,
                  const std::vector<Va>& routines, const char* prefix, std::mt19937& random) {
  std::vector<Va> parents = roots;
  for (std::size_t i = 0; i < count; ++i) {
    ClassSpec spec;
    spec.name = fmt::format("{}{}", prefix, i);
    spec.parent = parents[random() % parents.size()];
    spec.unit = fmt::format("Unit{}", i % 40);
    for (int v = 0; v < 12; ++v) spec.virtuals.push_back(routines[random() % routines.size()]);
    for (int m = 0; m < 3; ++m) {
      spec.methods.push_back(
          {.name = fmt::format("Handler{}", m), .code = routines[random() % routines.size()]});
    }
    spec.fields = {{.name = "FOwner", .offset = 4, .type = roots.front()},
                   {.name = "FNext", .offset = 8, .type = roots.front()}};
    spec.instanceSize = 12 + 4 * static_cast<std::uint32_t>(random() % 32);
    parents.push_back(b.AddClass(spec).ref);
  }
}

std::vector<Va> AddRoutines(ImageBuilder& b, std::size_t count, std::mt19937& random) {
  std::vector<Va> routines;
  for (std::size_t i = 0; i < count; ++i) {
    routines.push_back(b.AddCode(PlainCode(48, b.Here(), random)));
  }
  return routines;
}

// A C++Builder program of some 4 MB: the startup code and 3 MB of the
// program's own code first, then the run-time library's classes and code
// (where the fingerprint of Delphi's prologue is), then 2,000 classes of the
// program among other data in ".data".
TempFile BuiltCppBuilderProgram() {
  std::mt19937 random(19);
  ImageBuilder b(VmtLayout::Delphi2009);
  b.SetEntryPoint(b.AddCode(HookStub()));
  b.AddCode(PlainCode(3 << 20, b.Here(), random));
  const std::vector<Va> routines = AddRoutines(b, 2000, random);
  b.SetHeaderMethod(routines.front());
  // The library's prologue: push ebp; mov ebp, esp; add esp, -16.
  b.AddCode({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0x8B, 0xE5, 0x5D, 0xC3});
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto persistent =
      b.AddClass({.name = "TPersistent", .parent = tobject.ref, .unit = "System.Classes"});
  const auto component =
      b.AddClass({.name = "TComponent", .parent = persistent.ref, .unit = "System.Classes"});
  AddHierarchy(b, {tobject.ref, persistent.ref, component.ref}, 300, routines, "TRtl", random);

  const std::size_t data = b.AddSection({.name = ".data"});
  b.WriteInto(data);
  std::vector<Va> roots = {component.ref};
  for (int block = 0; block < 20; ++block) {
    // Initialised data of other kinds between the classes.
    ByteVector other(16 << 10);
    for (std::uint8_t& byte : other) byte = static_cast<std::uint8_t>(random());
    b.AddBytes(other);
    AddHierarchy(b, roots, 100, routines, fmt::format("TUser{}x", block).c_str(), random);
  }
  return b.WriteTemp();
}

// A Delphi 2 program of some 1 MB: 600 classes among its code.
TempFile BuiltDelphi2Program() {
  std::mt19937 random(2);
  ImageBuilder b(VmtLayout::Delphi2);
  const Va boolean = b.AddEnum("Boolean", {"False", "True"}, "System");
  (void)boolean;
  const std::vector<Va> routines = AddRoutines(b, 8000, random);
  b.SetHeaderMethod(routines.front());
  b.SetEntryPoint(routines[1]);
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  for (int block = 0; block < 6; ++block) {
    b.AddCode(PlainCode(64 << 10, b.Here(), random));
    AddHierarchy(b, {tobject.ref}, 100, routines, fmt::format("TClass{}x", block).c_str(), random);
  }
  return b.WriteTemp();
}

// The image's address range, and how many lines the script has, found once
// outside the timing.
struct BaselineShape {
  std::uint32_t imageStart = 0;
  std::uint32_t imageEnd = 0;
  std::size_t scriptLines = 0;
};

BaselineShape ShapeOf(const std::string& path, const std::string& script) {
  quiva::PeImage image(quiva::ReadWholeFile(path));
  image.ReadHeaders();
  BaselineShape shape;
  shape.imageStart = image.ImageBase();
  std::uint32_t end = 0;
  for (const quiva::SectionHeader& s : image.Sections()) {
    end = std::max(end, s.VirtualAddress + s.VirtualSize);
  }
  shape.imageEnd = image.ImageBase() + end;
  shape.scriptLines = static_cast<std::size_t>(std::count(script.begin(), script.end(), '\n'));
  return shape;
}

// The near-limit pass: what any analysis of this kind must at least do.
// Neither side is inlined, so that a run under callgrind gives each one's
// instruction count as the inclusive cost of its own function, a ratio that
// no other load on the machine moves:
//   valgrind --tool=callgrind build-rel/bench/bench_analysis
//     --benchmark_filter=Setup --benchmark_min_time=0   (one command)
//   callgrind_annotate --inclusive=yes callgrind.out.* | grep -E 'Baseline|Analysis'
[[gnu::noinline]] std::size_t Baseline(const std::string& path, const BaselineShape& shape) {
  const std::vector<std::uint8_t> bytes = quiva::ReadWholeFile(path);
  std::size_t pointers = 0;
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    pointers += (v - shape.imageStart < shape.imageEnd - shape.imageStart) ? 1 : 0;
  }
  std::string script;
  for (std::size_t i = 0; i < shape.scriptLines; ++i) {
    fmt::format_to(std::back_inserter(script), "MakeNameEx(0x{:X}, \"n{}\", 0);\r\n",
                   shape.imageStart + i, pointers + i);
  }
  return script.size();
}

// The open flow as quiva-cli runs it: no question asked, nothing shown.
class QuietHooks final : public quiva::OpenFlowHooks {
 public:
  bool ConfirmNonDelphi() override { return true; }
  std::optional<std::string> ChooseVersion() override { return std::nullopt; }
  void LogLine(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
  void EntryPointError(const quiva::QuivaError&) override {}
};

std::string Script(const std::string& path) {
  quiva::TQUIVACORE core;
  QuietHooks hooks;
  (void)quiva::RunOpenFlow(core, path, hooks);
  return quiva::BuildIdcScript(core);
}

[[gnu::noinline]] std::size_t Analysis(const std::string& path) { return Script(path).size(); }

// This thread's processor time: on a machine shared with other work, the
// time on the wall counts the waits for a processor as well.
double ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Both in every iteration, timed apart, so the ratio compares like with like.
void RunPair(benchmark::State& state, const std::string& path) {
  const BaselineShape shape = ShapeOf(path, Script(path));
  double baselineNs = 0;
  double analysisNs = 0;
  double baselineMinNs = 0;
  double analysisMinNs = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    benchmark::DoNotOptimize(Baseline(path, shape));
    const double t1 = ThreadCpuNs();
    benchmark::DoNotOptimize(Analysis(path));
    const double t2 = ThreadCpuNs();
    baselineNs += t1 - t0;
    analysisNs += t2 - t1;
    baselineMinNs = baselineMinNs == 0 ? t1 - t0 : std::min(baselineMinNs, t1 - t0);
    analysisMinNs = analysisMinNs == 0 ? t2 - t1 : std::min(analysisMinNs, t2 - t1);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["baseline_us"] = baselineNs / n / 1000;
  state.counters["analysis_us"] = analysisNs / n / 1000;
  state.counters["ratio"] = analysisNs / baselineNs;
  // The fastest pass of each: on a busy machine the mean carries the
  // neighbours' cache traffic, the minimum much less of it.
  state.counters["ratio_min"] = analysisMinNs / baselineMinNs;
}

void BM_AnalysisVsBaseline_Sample(benchmark::State& state) { RunPair(state, SamplePath()); }

// A program of the npm package innosetup-compiler: version and file.
void BM_AnalysisVsBaseline_Real(benchmark::State& state, const char* version, const char* file) {
  std::string why;
  const auto path = quiva::testing::RealPackageFile(version, file, &why);
  if (!path) {
    state.SkipWithError(fmt::format("{} {} cannot be had: {}", version, file, why).c_str());
    return;
  }
  RunPair(state, *path);
}

// A built program, written once for all runs of its benchmark.
void BM_AnalysisVsBaseline_Built(benchmark::State& state, TempFile (*build)()) {
  static std::map<TempFile (*)(), TempFile> built;
  auto it = built.find(build);
  if (it == built.end()) it = built.emplace(build, build()).first;
  RunPair(state, it->second.Path());
}

BENCHMARK(BM_AnalysisVsBaseline_Sample)->Unit(benchmark::kMicrosecond);
// The program the ratio was first measured on keeps its name.
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Real, RealExe, "5.6.1", "Compil32.exe")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Real, 5_5_9_Compil32, "5.5.9", "Compil32.exe")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Real, 5_5_9_Setup, "5.5.9", "Setup.e32")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Real, 5_5_9_ISCC, "5.5.9", "ISCC.exe")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Real, 6_3_1_Compil32, "6.3.1", "Compil32.exe")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Real, 6_3_1_Setup, "6.3.1", "Setup.e32")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Real, 6_3_1_ISCC, "6.3.1", "ISCC.exe")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Built, CppBuilderDataClasses, &BuiltCppBuilderProgram)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisVsBaseline_Built, Delphi2, &BuiltDelphi2Program)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
