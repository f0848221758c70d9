// The batch run. Each worker thread has its own core (the core is not
// re-entrant and keeps per-file state); the records leave in the order of the
// sorted file list through a small reorder window, so a run's output does not
// depend on --jobs and memory stays bounded however many files there are.
#include "batch/BatchRun.h"

#include <fmt/format.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "analysis/OpenChecks.h"
#include "analysis/OpenFlow.h"
#include "analysis/Program64.h"
#include "analysis/QuivaCore.h"
#include "batch/BatchOutcome.h"
#include "batch/Sha256.h"
#include "core/Errors.h"
#include "core/FileBytes.h"
#include "core/PeImage.h"
#include "report/JsonReport.h"

namespace quiva {

namespace fs = std::filesystem;

namespace {

// Names and paths may hold any bytes; a record stays valid JSON whatever they are.
std::string Dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The path as a record carries it, for matching an earlier run's records.
std::string RecordedPath(const std::string& path) {
  return nlohmann::json::parse(Dump(path)).get<std::string>();
}

bool StartsWithMz(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

// The paths an earlier run recorded in out; a last line cut short by an
// interruption is dropped from the file, so appending continues cleanly.
std::unordered_set<std::string> RecordedPaths(const std::string& out) {
  std::unordered_set<std::string> done;
  std::error_code ec;
  if (!fs::exists(out, ec)) return done;
  std::ifstream in(out, std::ios::binary);
  std::string line;
  std::uintmax_t complete = 0;
  std::uintmax_t position = 0;
  while (std::getline(in, line)) {
    position += line.size() + 1;
    if (in.eof()) break;  // no line end: cut short
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded() || !record.contains("path") || !record["path"].is_string()) continue;
    done.insert(record["path"].get<std::string>());
    complete = position;
  }
  in.close();
  if (fs::file_size(out, ec) != complete && !ec) fs::resize_file(out, complete, ec);
  return done;
}

// The library's open flow without a user: a file without the Delphi
// fingerprints is scanned anyway and noted, an undetected version stays
// unchosen, and the log is kept for the report.
class BatchHooks final : public OpenFlowHooks {
 public:
  explicit BatchHooks(OutcomeEvidence& evidence) : evidence_(evidence) {}

  bool ConfirmNonDelphi() override {
    evidence_.delphiFingerprint = false;
    return true;
  }
  std::optional<std::string> ChooseVersion() override { return std::nullopt; }
  void LogLine(const std::string& line) override { log_.push_back(line); }
  // The notice goes into the record's log as quiva-cli shows it, and decides
  // the record's outcome.
  void PackedFile(const std::string& notice) override {
    log_.push_back(notice);
    evidence_.packer = notice;
  }
  void EntryPointError(const QuivaError& /*error*/) override {}
  [[nodiscard]] const std::vector<std::string>& Log() const { return log_; }

 private:
  OutcomeEvidence& evidence_;
  std::vector<std::string> log_;
};

// Each job allocates and frees some megabytes per file. By default glibc
// gives the freed top of a heap back to the system after every file and
// serves large blocks (the file's bytes, the report's text) from fresh
// mappings, so the next file faults the same pages in again, zeroed: a tenth
// of a batch's processor time on a real corpus, and more per job with two
// jobs. Keeping what a heap holds makes each job's memory stay at the peak of
// one file instead, which is still bounded however many files there are.
void KeepFreedMemoryForTheNextFile() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace

std::optional<Shard> ParseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const auto number = [](const std::string& digits) -> std::optional<unsigned> {
    if (digits.empty() || digits.size() > 7) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
  };
  const auto k = number(text.substr(0, slash));
  const auto n = number(text.substr(slash + 1));
  if (!k || !n || *k < 1 || *k > *n || *n > 1000000) return std::nullopt;
  return Shard{*k, *n};
}

bool InShard(const std::string& path, const Shard& shard) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
  for (const char c : path) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash % shard.n == shard.k - 1;
}

std::vector<std::string> DiscoverFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      files.push_back(path);
      continue;
    }
    // Unreadable folders are passed over; symbolic links to folders are not
    // followed, so a link loop cannot make the walk endless.
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code typeError;
      if (it->is_regular_file(typeError) && StartsWithMz(it->path()))
        files.push_back(it->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

BatchLine BatchRecord(TQUIVACORE& core, const std::string& path,
                      const std::optional<std::string>& compiler) {
  // Ordered so that a record reads from what identifies the file to what was found.
  nlohmann::ordered_json record;
  record["path"] = path;
  OutcomeEvidence evidence;
  std::unique_ptr<Program64> wide;  // a 64-bit program's analysis
  {
    std::vector<std::uint8_t> bytes;
    try {
      bytes = ReadWholeFile(path);
    } catch (const QuivaError& e) {
      record["outcome"] = OutcomeName(BatchOutcome::Damaged);
      record["message"] = e.what();
      return {Dump(record), true};
    }
    Sha256 sha;
    sha.Update(bytes);
    record["size"] = bytes.size();
    record["sha256"] = sha.FinishHex();
    // What the open flow would refuse is recorded as such, from the bytes
    // already read, without a run of the flow.
    auto image = std::make_unique<PeImage>(std::move(bytes));
    try {
      image->ReadHeaders();
    } catch (const QuivaError&) {
      // Judged by the check below; a file it does not refuse fails in the flow.
    }
    if (std::optional<Refusal> refusal = CheckImage(*image, path)) {
      evidence.refusal = refusal->kind;
      evidence.error = std::move(refusal->message);
    }
    // A 64-bit program is read by its own analysis, from the same bytes.
    if (evidence.refusal == RefusalKind::SixtyFourBit) {
      evidence.refusal.reset();
      evidence.error.reset();
      try {
        wide = std::make_unique<Program64>(std::move(image));
        evidence.compilerKnown = wide->IsDelphi();
        evidence.delphiFingerprint = wide->IsDelphi();
        evidence.classes = wide->Classes().classes.size();
      } catch (const std::exception& e) {
        evidence.error = e.what();
      }
    }
  }

  struct Closer {
    IAnalyzerCore& core;
    ~Closer() { core.CloseFile(); }
  } closer{core};
  nlohmann::json report;
  BatchHooks hooks(evidence);
  OpenResult opened;
  if (wide != nullptr) {
    if (evidence.compilerKnown) {
      opened.compiler = wide->Compiler();
      report = BuildJsonReport64(*wide, path);
    }
  } else if (!evidence.refusal && !evidence.error) {
    try {
      opened = RunOpenFlow(core, path, hooks, compiler);
      evidence.compilerKnown = opened.outcome == OpenOutcome::Opened;
      evidence.classes = core.Classes().Count();
      if (evidence.compilerKnown) {
        bool ok = true;
        report = BuildJsonReport(core, hooks.Log(), opened.compiler, ok);
      }
    } catch (const std::exception& e) {
      evidence.error = e.what();
    }
  }

  const Classified outcome = ClassifyOutcome(evidence);
  record["outcome"] = OutcomeName(outcome.outcome);
  if (!opened.compiler.empty()) record["compiler"] = opened.compiler;
  if (!outcome.message.empty()) record["message"] = outcome.message;
  std::string line = Dump(record);
  if (outcome.outcome == BatchOutcome::Analysed) {
    // Spliced in as text: a copy of a large report into the ordered type
    // would cost as much as writing it.
    line.pop_back();
    line += ",\"report\":";
    line += report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '}';
  }
  return {std::move(line),
          outcome.outcome == BatchOutcome::Damaged || outcome.outcome == BatchOutcome::Truncated};
}

std::optional<std::string> FirstMissingPath(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)) || ec) return path;
  }
  return std::nullopt;
}

BatchResult RunBatch(const BatchOptions& options, std::ostream& records, BatchObserver* observer) {
  std::unordered_set<std::string> done;
  if (!options.out.empty()) done = RecordedPaths(options.out);
  std::vector<std::string> files;
  for (std::string& path : DiscoverFiles(options.paths)) {
    if (InShard(path, options.shard) && !done.contains(RecordedPath(path)))
      files.push_back(std::move(path));
  }

  std::ofstream file;
  if (!options.out.empty()) {
    file.open(options.out, std::ios::binary | std::ios::app);
    if (!file) {
      return {BatchEnd::CannotCreateOutput,
              fmt::format("Cannot create file \"{}\". {}", options.out, std::strerror(errno))};
    }
  }
  std::ostream& sink = options.out.empty() ? records : file;

  unsigned jobs =
      options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(
      std::min<std::size_t>({jobs, 256, std::max<std::size_t>(files.size(), 1)}));
  // How far a worker may run ahead of the oldest unwritten record.
  const std::size_t window = 4 * std::size_t{jobs};

  std::mutex mutex;
  std::condition_variable advanced;
  std::map<std::size_t, std::string> ready;
  std::size_t nextTake = 0;
  std::size_t nextWrite = 0;
  bool writeFailed = false;
  std::size_t finished = 0;
  std::size_t failures = 0;

  const auto work = [&] {
    TQUIVACORE core;
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex);
        advanced.wait(lock, [&] {
          return writeFailed || nextTake >= files.size() || nextTake < nextWrite + window;
        });
        if (writeFailed || nextTake >= files.size()) return;
        index = nextTake++;
      }
      BatchLine record;
      try {
        record = BatchRecord(core, files[index], options.compiler);
      } catch (const std::exception& e) {
        // Whatever escapes the analysis still ends in this file's record.
        record = {Dump({{"path", files[index]},
                        {"outcome", OutcomeName(BatchOutcome::Damaged)},
                        {"message", e.what()}}),
                  true};
      }
      const bool failed = record.failed;
      std::string line = std::move(record.text) + "\n";
      std::lock_guard lock(mutex);
      ready.emplace(index, std::move(line));
      while (!ready.empty() && ready.begin()->first == nextWrite) {
        sink << ready.begin()->second << std::flush;
        if (!sink) writeFailed = true;
        ready.erase(ready.begin());
        ++nextWrite;
      }
      if (failed) ++failures;
      if (observer != nullptr) observer->FileDone(++finished, files.size(), failures);
      advanced.notify_all();
    }
  };
  KeepFreedMemoryForTheNextFile();
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < jobs; ++i) workers.emplace_back(work);
  for (std::thread& t : workers) t.join();
  if (writeFailed) {
    return {BatchEnd::CannotWrite,
            "cannot write the records" + (options.out.empty() ? "" : " to " + options.out)};
  }
  return {BatchEnd::Done, {}};
}

}  // namespace quiva
