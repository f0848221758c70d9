// Decoding throughput over the code section of a real Delphi 2009 program:
// TDisAsm against capstone (32-bit x86, details off, so both produce text
// only), measured in the same run; and the same for 64-bit code over the
// x86-64 code of this benchmark program itself (its .text section, as the
// compiler made it). Each walks the section linearly with its own lengths;
// capstone skips one byte where it finds no instruction. The ratios of the
// rates are printed after the runs.
#include <benchmark/benchmark.h>
#include <capstone.h>

#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "HostCodeSection.h"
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

const quiva::testing::HostCode* Host(std::string* why) {
  static std::string reason;
  static const std::optional<quiva::testing::HostCode> host = quiva::testing::LoadHostCode(&reason);
  *why = reason;
  return host ? &*host : nullptr;
}

// The bytes each benchmark walks, and where they stand.
struct Code {
  std::span<const std::uint8_t> bytes;
  std::uint64_t address = 0;
};

std::optional<Code> CodeFor(quiva::MachineMode mode, std::string* why) {
  if (mode == quiva::MachineMode::Long64) {
    const quiva::testing::HostCode* host = Host(why);
    if (host == nullptr) return std::nullopt;
    return Code{host->bytes(), host->address};
  }
  const CodeSection* section = Section(why);
  if (section == nullptr) return std::nullopt;
  return Code{section->bytes(), 0};
}

void DecodeTDisAsm(benchmark::State& state, quiva::MachineMode mode) {
  std::string why;
  const std::optional<Code> code = CodeFor(mode, &why);
  if (!code) {
    state.SkipWithError(why.c_str());
    return;
  }
  quiva::TDisAsm decoder(mode);
  std::string text;
  std::int64_t instructions = 0;
  for (auto _ : state) {
    std::size_t position = 0;
    while (position < code->bytes.size()) {
      std::uint32_t length = 0;
      try {
        decoder.Disassemble(code->bytes, position, code->address + position, length, text);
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

void DecodeCapstone(benchmark::State& state, quiva::MachineMode mode) {
  std::string why;
  const std::optional<Code> found = CodeFor(mode, &why);
  if (!found) {
    state.SkipWithError(why.c_str());
    return;
  }
  const std::span<const std::uint8_t> code = found->bytes;
  csh handle = 0;
  const cs_mode csMode = mode == quiva::MachineMode::Long64 ? CS_MODE_64 : CS_MODE_32;
  if (cs_open(CS_ARCH_X86, csMode, &handle) != CS_ERR_OK) {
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

void BM_DecodeTDisAsm(benchmark::State& state) {
  DecodeTDisAsm(state, quiva::MachineMode::Legacy32);
}
void BM_DecodeCapstone(benchmark::State& state) {
  DecodeCapstone(state, quiva::MachineMode::Legacy32);
}
void BM_DecodeTDisAsm64(benchmark::State& state) {
  DecodeTDisAsm(state, quiva::MachineMode::Long64);
}
void BM_DecodeCapstone64(benchmark::State& state) {
  DecodeCapstone(state, quiva::MachineMode::Long64);
}

BENCHMARK(BM_DecodeTDisAsm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCapstone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTDisAsm64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCapstone64)->Unit(benchmark::kMillisecond);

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
  auto ratio = [&](const char* ours, const char* theirs, const char* what) {
    const auto a = reporter.rates.find(ours);
    const auto b = reporter.rates.find(theirs);
    if (a != reporter.rates.end() && b != reporter.rates.end() && b->second > 0) {
      std::printf("TDisAsm/capstone instructions-per-second ratio%s: %.2f\n", what,
                  a->second / b->second);
    }
  };
  ratio("BM_DecodeTDisAsm", "BM_DecodeCapstone", "");
  ratio("BM_DecodeTDisAsm64", "BM_DecodeCapstone64", ", 64-bit code");
  return 0;
}
