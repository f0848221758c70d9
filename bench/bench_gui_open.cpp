// The open flow to a ready window on a real Delphi program, against the
// command line's analysis of the same file ("quiva-cli info") in the same
// run. Both open the file, detect the compiler, list the entry point, scan
// the classes and the type information and close the file again; the window
// also builds its trees, its forms list and its names grid and lays itself
// out. The ratio of the two times is printed after the runs: the window's
// share is what it adds beyond 1.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RealExe.h"
#include "analysis/QuivaCore.h"
#include "cli/Cli.h"
#include "gui/AppWindows.h"
#include "gui/MainWindow.h"
#include "gui/Prompts.h"

namespace {

const std::string* RealExe(std::string* why) {
  static std::string reason;
  static const std::optional<std::string> path = quiva::testing::RealDelphiExe(&reason);
  *why = reason;
  return path ? &*path : nullptr;
}

void BM_CommandLineInfo(benchmark::State& state) {
  std::string why;
  const std::string* path = RealExe(&why);
  if (path == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  quiva::TQUIVACORE core;
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (quiva::cli::RunCli({"info", *path}, core, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      return;
    }
    benchmark::DoNotOptimize(out.str().data());
  }
}

void BM_WindowOpen(benchmark::State& state) {
  std::string why;
  const std::string* path = RealExe(&why);
  if (path == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  quiva::TQUIVACORE core;
  quiva::gui::UnattendedPrompts prompts;
  // Created once, as a run of the program creates its windows once.
  quiva::gui::AppWindows windows(prompts, [&core]() -> quiva::AnalysisViews& { return core; });
  quiva::gui::TfGUI& gui = *windows.fGUI;
  gui.show();
  QCoreApplication::processEvents();
  const QString file = QString::fromStdString(*path);
  for (auto _ : state) {
    gui.OpenPath(file);
    // The window lays out and paints what the open put into it.
    QCoreApplication::processEvents();
    gui.ClosePE1Click();
  }
  if (prompts.ErrorCount() > 0) state.SkipWithError("the open showed an error box");
}

BENCHMARK(BM_CommandLineInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratio line: the median
// when the runs are repeated, else the last run's.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto window = reporter.times.find("BM_WindowOpen");
  const auto cli = reporter.times.find("BM_CommandLineInfo");
  if (window != reporter.times.end() && cli != reporter.times.end() && cli->second > 0) {
    const double ratio = window->second / cli->second;
    std::printf(
        "window open / command-line info time ratio: %.2f (the window adds %.0f%% of the "
        "analysis)\n",
        ratio, 100.0 * (ratio - 1.0));
  }
  return 0;
}
