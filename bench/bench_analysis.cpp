// The whole analysis (open, detection, both scans, IDC export) on the bundled
// sample and on a real Delphi 2009 program, each beside a baseline that only
// loads the file and reads every 32-bit word of its code section once. The
// ratio is what to watch: it does not drift with the machine's speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "analysis/OpenFlow.h"
#include "analysis/QuivaCore.h"
#include "export/IdcExporter.h"
#include "RealExe.h"

namespace {

std::string SamplePath() { return std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe"; }

// Loads the file and sums every 32-bit word of section 1's raw data.
std::uint32_t Baseline(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  const std::uint32_t nt = le32(60);
  const std::uint16_t optionalSize = static_cast<std::uint16_t>(le32(nt + 20));
  const std::size_t section = nt + 24 + optionalSize;
  const std::uint32_t rawSize = le32(section + 16);
  const std::uint32_t rawPointer = le32(section + 20);
  std::uint32_t sum = 0;
  for (std::size_t at = rawPointer; at + 4 <= rawPointer + std::size_t{rawSize} && at + 4 <= bytes.size();
       at += 4) {
    sum += le32(at);
  }
  return sum;
}

// The open flow as quiva-cli runs it: no question asked, nothing shown.
class QuietHooks final : public quiva::OpenFlowHooks {
 public:
  bool ConfirmNonDelphi() override { return true; }
  std::optional<std::string> ChooseVersion() override { return std::nullopt; }
  void LogLine(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
  void EntryPointError(const quiva::QuivaError&) override {}
};

std::size_t Analysis(const std::string& path) {
  quiva::TQUIVACORE core;
  QuietHooks hooks;
  (void)quiva::RunOpenFlow(core, path, hooks);
  return quiva::BuildIdcScript(core).size();
}

std::optional<std::string> PathOf(const std::string& which, benchmark::State& state) {
  if (which == "sample") return SamplePath();
  std::string why;
  auto path = quiva::testing::RealDelphiExe(&why);
  if (!path) state.SkipWithError(("the real executable cannot be had: " + why).c_str());
  return path;
}

// Both in every iteration, timed apart, so the ratio compares like with like.
void RunPair(benchmark::State& state, const std::string& which) {
  const auto path = PathOf(which, state);
  if (!path) return;
  using Clock = std::chrono::steady_clock;
  double baselineNs = 0;
  double analysisNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(Baseline(*path));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(Analysis(*path));
    const auto t2 = Clock::now();
    baselineNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    analysisNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["baseline_us"] = baselineNs / n / 1000;
  state.counters["analysis_us"] = analysisNs / n / 1000;
  state.counters["ratio"] = analysisNs / baselineNs;
}

void BM_AnalysisVsBaseline_Sample(benchmark::State& state) { RunPair(state, "sample"); }
void BM_AnalysisVsBaseline_RealExe(benchmark::State& state) { RunPair(state, "real"); }

BENCHMARK(BM_AnalysisVsBaseline_Sample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysisVsBaseline_RealExe)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
