// Applying signatures against the analysis they add to, in the same
// iteration, on the real programs (Compil32.exe of innosetup-compiler 5.6.1,
// 6.2.0 and 6.3.1). No package ships with QUIVA, so the signatures are made
// at run time from the program's own routines (each under a made-up name),
// with three decoys per routine that share its bytes but not its checksum,
// so that the matcher meets as many signatures as the four biggest packages
// of a release hold. The ratio counter is the figure to watch: applying
// must take less than the analysis (aim: below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "RealExe.h"
#include "analysis/QuivaCore.h"
#include "signatures/LibraryNames.h"
#include "signatures/RoutineFacts.h"
#include "signatures/SignatureMaker.h"

namespace {

quiva::SignatureFile SignaturesOfOwnRoutines(quiva::TQUIVACORE& core) {
  quiva::PackageSignatures package{.package = "bench.bpl"};
  const quiva::PeImage& image = *core.Image();
  const auto targets = quiva::OutgoingTargets(core.Code());
  for (const quiva::Routine& r : core.Code().Routines()) {
    auto bytes = quiva::RoutineBytes(image, r);
    if (!bytes) continue;
    quiva::RoutineSignature s{.name = "Bench.R" + std::to_string(r.start),
                              .length = r.end - r.start,
                              .mask = quiva::RoutineMask(image, r, {})};
    for (const quiva::MaskRun& run : s.mask)
      std::fill_n(bytes->begin() + run.offset, run.length, 0);
    const std::uint32_t window = std::min(s.length, quiva::kSignatureWindow);
    s.window.assign(bytes->begin(), bytes->begin() + window);
    s.checksum = quiva::SignatureChecksum(std::span<const std::uint8_t>(*bytes).subspan(window));
    if (const auto out = targets.find(r.start); out != targets.end()) {
      s.callees.assign(std::min(out->second.size(), quiva::kMaxSignatureCallees), std::string());
    }
    for (int decoy = 1; decoy <= 3; ++decoy) {
      quiva::RoutineSignature d = s;
      d.name += "_" + std::to_string(decoy);
      d.checksum ^= static_cast<std::uint64_t>(decoy);
      package.routines.push_back(std::move(d));
    }
    package.routines.push_back(std::move(s));
  }
  return {.packages = {std::move(package)}};
}

void Analyse(quiva::TQUIVACORE& core, const std::string& path) {
  core.OpenFile(path);
  core.SetCompilerVersion(core.DetectCompilerVersion());
  core.ScanClasses();
  core.ScanTypeInfos();
  benchmark::DoNotOptimize(core.Code().Routines().size());
}

void BM_ApplyVsAnalysis(benchmark::State& state, const char* version) {
  std::string why;
  const auto path = version[0] == '5'
                        ? quiva::testing::RealDelphiExe(&why)
                        : quiva::testing::RealPackageFile(version, "Compil32.exe", &why);
  if (!path) {
    state.SkipWithError(("the real executable cannot be had: " + why).c_str());
    return;
  }
  quiva::TQUIVACORE maker;
  Analyse(maker, *path);
  const std::vector<quiva::SignatureFile> files = {SignaturesOfOwnRoutines(maker)};
  using Clock = std::chrono::steady_clock;
  double analysisNs = 0;
  double applyNs = 0;
  std::size_t named = 0;
  for (auto _ : state) {
    quiva::TQUIVACORE core;
    const auto t0 = Clock::now();
    Analyse(core, *path);
    const auto t1 = Clock::now();
    named = quiva::ApplySignatures(core, files).named;
    const auto t2 = Clock::now();
    analysisNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    applyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["analysis_ms"] = analysisNs / n / 1e6;
  state.counters["apply_ms"] = applyNs / n / 1e6;
  state.counters["ratio"] = applyNs / analysisNs;
  state.counters["signatures"] =
      static_cast<double>(files.front().packages.front().routines.size());
  state.counters["named"] = static_cast<double>(named);
}

BENCHMARK_CAPTURE(BM_ApplyVsAnalysis, Compil32_5_6_1, "5.6.1")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_ApplyVsAnalysis, Compil32_6_2_0, "6.2.0")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_ApplyVsAnalysis, Compil32_6_3_1, "6.3.1")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
