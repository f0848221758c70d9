// The whole analysis (the open flow as quiva-cli runs it, then the IDC script)
// on the bundled sample and on a real Delphi 2009 program, each beside a
// near-limit baseline: one read of the whole file, a look at every byte
// offset for a 32-bit word that points into the image, and as many script
// lines written as the analysis writes. The ratio is what to watch: it does
// not drift with the machine's speed.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "RealExe.h"
#include "analysis/OpenFlow.h"
#include "analysis/QuivaCore.h"
#include "core/FileBytes.h"
#include "core/PeImage.h"
#include "export/IdcExporter.h"

namespace {

std::string SamplePath() { return std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe"; }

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
std::size_t Baseline(const std::string& path, const BaselineShape& shape) {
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

std::size_t Analysis(const std::string& path) { return Script(path).size(); }

std::optional<std::string> PathOf(const std::string& which, benchmark::State& state) {
  if (which == "sample") return SamplePath();
  std::string why;
  auto path = quiva::testing::RealDelphiExe(&why);
  if (!path) state.SkipWithError(("the real executable cannot be had: " + why).c_str());
  return path;
}

// This thread's processor time: on a machine shared with other work, the
// time on the wall counts the waits for a processor as well.
double ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Both in every iteration, timed apart, so the ratio compares like with like.
void RunPair(benchmark::State& state, const std::string& which) {
  const auto path = PathOf(which, state);
  if (!path) return;
  const BaselineShape shape = ShapeOf(*path, Script(*path));
  double baselineNs = 0;
  double analysisNs = 0;
  double baselineMinNs = 0;
  double analysisMinNs = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuNs();
    benchmark::DoNotOptimize(Baseline(*path, shape));
    const double t1 = ThreadCpuNs();
    benchmark::DoNotOptimize(Analysis(*path));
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

void BM_AnalysisVsBaseline_Sample(benchmark::State& state) { RunPair(state, "sample"); }
void BM_AnalysisVsBaseline_RealExe(benchmark::State& state) { RunPair(state, "real"); }

BENCHMARK(BM_AnalysisVsBaseline_Sample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysisVsBaseline_RealExe)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
