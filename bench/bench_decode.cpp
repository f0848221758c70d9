// Decoding throughput over the code section of a real Delphi 2009 program:
// TDisAsm against capstone (32-bit x86, details off, so both produce text
// only), measured in the same run. Each walks the section linearly with its
// own lengths; capstone skips one byte where it finds no instruction. The
// ratio of the two rates is printed after the runs.
#include <benchmark/benchmark.h>
#include <capstone.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RealCodeSection.h"
#include "RealExe.h"
#include "core/Errors.h"
#include "disasm/DisAsm.h"

namespace {

using quiva::testing::CodeSection;

const CodeSection* Section(std::string* why) {
  static std::string reason;
  static const std::optional<CodeSection> section = [] {
    const std::optional<std::string> path = quiva::testing::RealDelphiExe(&reason);
    if (!path) return std::optional<CodeSection>();
    return quiva::testing::LoadFirstSection(*path, &reason);
  }();
  *why = reason;
  return section ? &*section : nullptr;
}

void BM_DecodeTDisAsm(benchmark::State& state) {
  std::string why;
  const CodeSection* section = Section(&why);
  if (section == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::span<const std::uint8_t> code = section->bytes();
  quiva::TDisAsm decoder;
  std::string text;
  std::int64_t instructions = 0;
  for (auto _ : state) {
    std::size_t position = 0;
    while (position < code.size()) {
      std::uint32_t length = 0;
      try {
        decoder.Disassemble(code, position, length, text);
      } catch (const quiva::EDisAsmError&) {
        break;  // the last instruction runs off the section
      }
      benchmark::DoNotOptimize(text.data());
      position += length;
      ++instructions;
    }
  }
  state.SetItemsProcessed(instructions);
}

void BM_DecodeCapstone(benchmark::State& state) {
  std::string why;
  const CodeSection* section = Section(&why);
  if (section == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::span<const std::uint8_t> code = section->bytes();
  csh handle = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) {
    state.SkipWithError("capstone cannot be opened");
    return;
  }
  cs_insn* insn = cs_malloc(handle);
  std::int64_t instructions = 0;
  for (auto _ : state) {
    const std::uint8_t* p = code.data();
    std::size_t left = code.size();
    std::uint64_t address = 0;
    while (left > 0) {
      if (cs_disasm_iter(handle, &p, &left, &address, insn)) {
        benchmark::DoNotOptimize(insn->op_str);
        ++instructions;
      } else {
        ++p;
        --left;
        ++address;
      }
    }
  }
  state.SetItemsProcessed(instructions);
  cs_free(insn, 1);
  cs_close(&handle);
}

BENCHMARK(BM_DecodeTDisAsm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCapstone)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's instruction rate for the ratio line: the median when
// the runs are repeated, else the last run's.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (run.error_occurred || it == run.counters.end()) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        rates[run.run_name.function_name] = it->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto ours = reporter.rates.find("BM_DecodeTDisAsm");
  const auto theirs = reporter.rates.find("BM_DecodeCapstone");
  if (ours != reporter.rates.end() && theirs != reporter.rates.end() && theirs->second > 0) {
    std::printf("TDisAsm/capstone instructions-per-second ratio: %.2f\n",
                ours->second / theirs->second);
  }
  return 0;
}
