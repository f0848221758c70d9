// The batch command: the engine's options from the command line, a progress
// line on a terminal, and the engine's end in the command line's words.
#include "cli/CliBatch.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <iostream>

#include "batch/BatchRun.h"
#include "cli/Cli.h"
#include "cli/CliText.h"

namespace quiva::cli {

namespace {

// One line, redrawn at most five times a second: files done, failures, the
// rate and the time left.
class TerminalProgress final : public BatchObserver {
 public:
  explicit TerminalProgress(std::ostream& err)
      : err_(err), start_(std::chrono::steady_clock::now()) {}

  void FileDone(std::size_t done, std::size_t total, std::size_t failures) override {
    done_ = done;
    const auto now = std::chrono::steady_clock::now();
    if (done != total && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const auto left = rate > 0 ? static_cast<long>(static_cast<double>(total - done) / rate) : 0L;
    err_ << fmt::format("\r{}/{} files, {} failed, {:.1f} files/s, {}:{:02} left ", done, total,
                        failures, rate, left / 60, left % 60)
         << std::flush;
  }
  void End() {
    if (done_ > 0) err_ << '\n';
  }

 private:
  std::ostream& err_;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

std::optional<std::string> CheckBatchCommand(const CommandValues& args) {
  const std::string& shard = args.Text("--shard");
  if (!shard.empty() && !ParseShard(shard)) {
    return "--shard takes K/N with 1 <= K <= N, not \"" + shard + "\"";
  }
  if (const std::optional<std::string> missing = FirstMissingPath(args.List("PATH"))) {
    return "batch: no file or folder \"" + ShownText(*missing) + "\"";
  }
  return std::nullopt;
}

int RunBatchCommand(const CommandContext& c) {
  BatchOptions options;
  options.paths = c.args.List("PATH");
  options.jobs = c.args.Count("--jobs");
  options.out = c.args.Text("--out");
  if (!c.args.Text("--shard").empty()) options.shard = *ParseShard(c.args.Text("--shard"));
  options.compiler = c.compiler;

  // Only a terminal gets the progress line: a log file would fill with redraws.
  std::optional<TerminalProgress> progress;
  if (&c.err == &std::cerr && isatty(STDERR_FILENO) != 0) progress.emplace(c.err);
  const BatchResult result = RunBatch(options, c.out, progress ? &*progress : nullptr);
  if (progress) progress->End();
  if (result.end == BatchEnd::Done) return kSuccess;
  c.err << "quiva-cli: " << result.message << "\n";
  return kAnalysisError;
}

}  // namespace quiva::cli
