// Code discovery and its reference index against one linear decode of the
// same code, in the same iteration, on the real programs (Compil32.exe of
// innosetup-compiler 5.6.1, 6.2.0 and 6.3.1). The ratio counter is the figure
// to watch (aim: at most 3). The two sides are functions of their own, so
// that callgrind can count each alone, whatever the load of the machine:
//   valgrind --tool=callgrind --toggle-collect='*LinearDecode*' bench_flow
//   valgrind --tool=callgrind --toggle-collect='*DiscoverProgramCode*' bench_flow
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "RealExe.h"
#include "analysis/ProgramCode.h"
#include "analysis/QuivaCore.h"
#include "disasm/DisAsm.h"
#include "flow/CodeDiscovery.h"

namespace {

// Every instruction of the code sections, one after the other, with its text.
[[gnu::noinline]] std::size_t LinearDecode(const quiva::PeImage& image) {
  quiva::TDisAsm decoder;
  std::size_t count = 0;
  std::string text;
  for (const quiva::CodeRun& run : quiva::CodeRunsOf(image)) {
    const quiva::SectionHeader* section = image.FindSection(run.start - image.ImageBase());
    const auto bytes = image.SectionBytes(*section).subspan(
        run.start - image.ImageBase() - section->VirtualAddress, run.end - run.start);
    for (std::size_t p = 0; p < bytes.size();) {
      std::uint32_t length = 0;
      try {
        decoder.Disassemble(bytes, p, run.start + p, length, text);
      } catch (const std::exception&) {
        length = 1;
      }
      p += length;
      ++count;
    }
  }
  return count;
}

void BM_DiscoveryVsLinearDecode(benchmark::State& state, const char* version) {
  std::string why;
  const auto path = version[0] == '5'
                        ? quiva::testing::RealDelphiExe(&why)
                        : quiva::testing::RealPackageFile(version, "Compil32.exe", &why);
  if (!path) {
    state.SkipWithError(("the real executable cannot be had: " + why).c_str());
    return;
  }
  quiva::TQUIVACORE core;
  core.OpenFile(*path);
  core.SetCompilerVersion(core.DetectCompilerVersion());
  core.ScanClasses();
  core.ScanTypeInfos();
  using Clock = std::chrono::steady_clock;
  double linearNs = 0;
  double discoveryNs = 0;
  std::size_t routines = 0;
  std::size_t references = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(LinearDecode(*core.Image()));
    const auto t1 = Clock::now();
    const quiva::CodeMap map = quiva::DiscoverProgramCode(core, {});
    const auto t2 = Clock::now();
    routines = map.Routines().size();
    references = map.References().size();
    linearNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    discoveryNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["linear_ms"] = linearNs / n / 1e6;
  state.counters["discovery_ms"] = discoveryNs / n / 1e6;
  state.counters["ratio"] = discoveryNs / linearNs;
  state.counters["routines"] = static_cast<double>(routines);
  state.counters["references"] = static_cast<double>(references);
}

BENCHMARK_CAPTURE(BM_DiscoveryVsLinearDecode, Compil32_5_6_1, "5.6.1")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_DiscoveryVsLinearDecode, Compil32_6_2_0, "6.2.0")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_DiscoveryVsLinearDecode, Compil32_6_3_1, "6.3.1")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
