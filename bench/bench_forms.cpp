// Form decoding on the real Delphi 2009 program's six form resources, beside
// a baseline that reads every byte of the same streams once. The streams are
// taken from the file once, outside the timing; each iteration times the
// baseline, the decoding, and the decoding with the printing of the text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "RealExe.h"
#include "core/PeImage.h"
#include "forms/FormResources.h"
#include "forms/FormText.h"

namespace {

std::uint32_t Baseline(const std::vector<std::vector<std::uint8_t>>& streams) {
  std::uint32_t sum = 0;
  for (const auto& s : streams) {
    for (const std::uint8_t b : s) sum = sum * 31 + b;
  }
  return sum;
}

void BM_FormDecodingVsBaseline_RealExe(benchmark::State& state) {
  std::string why;
  const auto path = quiva::testing::RealDelphiExe(&why);
  if (!path) {
    state.SkipWithError(("the real executable cannot be had: " + why).c_str());
    return;
  }
  std::ifstream file(*path, std::ios::binary);
  quiva::PeImage image(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)),
                                                 std::istreambuf_iterator<char>()));
  image.ReadHeaders();
  std::vector<std::vector<std::uint8_t>> streams;
  for (const quiva::FormResource& f : quiva::ReadForms(image).forms) streams.push_back(f.stream);

  using Clock = std::chrono::steady_clock;
  double baselineNs = 0;
  double decodeNs = 0;
  double printNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(Baseline(streams));
    const auto t1 = Clock::now();
    for (const auto& s : streams) benchmark::DoNotOptimize(quiva::DecodeFormStream(s).used);
    const auto t2 = Clock::now();
    for (const auto& s : streams) {
      benchmark::DoNotOptimize(quiva::FormTextLines(quiva::DecodeFormStream(s).root).size());
    }
    const auto t3 = Clock::now();
    baselineNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    decodeNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    printNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["baseline_us"] = baselineNs / n / 1000;
  state.counters["decode_us"] = decodeNs / n / 1000;
  state.counters["decode_print_us"] = printNs / n / 1000;
  state.counters["ratio"] = decodeNs / baselineNs;
  state.counters["ratio_with_text"] = printNs / baselineNs;
}

BENCHMARK(BM_FormDecodingVsBaseline_RealExe)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
