// Batch throughput over a corpus of real Delphi programs (copies of the real
// executable under distinct names, beside the bundled sample), with --jobs 1
// and 2, against the way a corpus was studied before: one `json` run per
// file, one after the other. Both run in every iteration, timed apart; the
// ratio (baseline time over batch time) is what to watch, and with two jobs
// on two free cores it should reach 1.8; cpu_ratio compares the processor
// time spent, which a busy machine does not distort.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "RealExe.h"
#include "analysis/QuivaCore.h"
#include "cli/Cli.h"
#include "cli/CliBatch.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 6;

class RealCorpus {
 public:
  explicit RealCorpus(const std::string& exe)
      : root_(fs::temp_directory_path() / ("quiva-bench-batch-" + std::to_string(::getpid()))) {
    fs::create_directories(root_);
    for (int i = 0; i < kCopies; ++i) {
      const fs::path copy = root_ / ("program" + std::to_string(i) + ".exe");
      fs::copy_file(exe, copy, fs::copy_options::overwrite_existing);
      files_.push_back(copy.string());
    }
    const fs::path sample = root_ / "sample.exe";
    fs::copy_file(std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe", sample,
                  fs::copy_options::overwrite_existing);
    files_.push_back(sample.string());
  }
  ~RealCorpus() { fs::remove_all(root_); }
  RealCorpus(const RealCorpus&) = delete;
  RealCorpus& operator=(const RealCorpus&) = delete;

  [[nodiscard]] std::string Root() const { return root_.string(); }
  [[nodiscard]] const std::vector<std::string>& Files() const { return files_; }

 private:
  fs::path root_;
  std::vector<std::string> files_;
};

// One json run per file, as a shell loop over quiva-cli would do it.
void JsonPerFile(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    quiva::TQUIVACORE core;
    std::ostringstream out, err;
    benchmark::DoNotOptimize(quiva::cli::RunCli({"json", file}, core, out, err));
    benchmark::DoNotOptimize(out.str().size());
  }
}

void BM_BatchVsJsonPerFile(benchmark::State& state) {
  std::string why;
  const auto exe = quiva::testing::RealDelphiExe(&why);
  if (!exe) {
    state.SkipWithError(("the real executable cannot be had: " + why).c_str());
    return;
  }
  const RealCorpus corpus(*exe);
  const auto jobs = static_cast<unsigned>(state.range(0));
  using Clock = std::chrono::steady_clock;
  double baselineNs = 0;
  double batchNs = 0;
  double baselineCpu = 0;
  double batchCpu = 0;
  for (auto _ : state) {
    const std::clock_t c0 = std::clock();
    const auto t0 = Clock::now();
    JsonPerFile(corpus.Files());
    const auto t1 = Clock::now();
    const std::clock_t c1 = std::clock();
    std::ostringstream out, err;
    benchmark::DoNotOptimize(
        quiva::cli::RunBatch({{corpus.Root()}, jobs, "", "", std::nullopt}, out, err));
    const auto t2 = Clock::now();
    const std::clock_t c2 = std::clock();
    baselineCpu += static_cast<double>(c1 - c0);
    batchCpu += static_cast<double>(c2 - c1);
    baselineNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    batchNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double files = static_cast<double>(corpus.Files().size() * state.iterations());
  state.counters["files_per_s"] = files / (batchNs / 1e9);
  state.counters["json_files_per_s"] = files / (baselineNs / 1e9);
  state.counters["ratio"] = baselineNs / batchNs;
  // Processor time of all threads: the work per file, whatever else the
  // machine runs (a loaded machine gives the wall-clock ratio no free core).
  state.counters["cpu_ratio"] = baselineCpu / batchCpu;
}

BENCHMARK(BM_BatchVsJsonPerFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
