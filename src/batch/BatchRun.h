// The batch engine under `quiva-cli batch`: every PE file under the given
// files and folders, one JSON Lines record each, several analyses at once, a
// deterministic share of the files for one machine of many, and a restart that
// skips what is recorded. It says nothing itself: its caller words the
// outcome and shows the progress.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"

namespace quiva {

struct Shard {
  unsigned k = 1;  // 1-based
  unsigned n = 1;
};

// "K/N" with 1 <= K <= N <= 1000000; nothing otherwise.
[[nodiscard]] std::optional<Shard> ParseShard(const std::string& text);
// Whether path falls in the shard: a hash of the path's text, so a file's
// shard depends on nothing else and every machine agrees.
[[nodiscard]] bool InShard(const std::string& path, const Shard& shard);

// The files named, and under the folders named (recursively) the files that
// start with "MZ"; sorted, each once. A named path that is no folder is kept
// as it is (FirstMissingPath finds one that does not exist).
[[nodiscard]] std::vector<std::string> DiscoverFiles(const std::vector<std::string>& paths);

struct BatchLine {
  std::string text;     // the record as one line of JSON, without the line end
  bool failed = false;  // the outcome is "damaged" or "truncated"
};

// The record of one file, analysed by core (closed again afterwards).
[[nodiscard]] BatchLine BatchRecord(TQUIVACORE& core, const std::string& path,
                                    const std::optional<std::string>& compiler);

struct BatchOptions {
  std::vector<std::string> paths;
  unsigned jobs = 0;  // 0: the number of processors
  std::string out;    // the JSON Lines file, appended to; empty: the records stream
  Shard shard;        // the whole list by default
  std::optional<std::string> compiler;
};

// Told after each file, on whichever worker finished it (one at a time).
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  virtual void FileDone(std::size_t done, std::size_t total, std::size_t failures) = 0;
};

enum class BatchEnd {
  Done,                // every file got its record
  CannotCreateOutput,  // out cannot be opened; nothing was run
  CannotWrite,         // writing a record failed; the run stopped there
};

struct BatchResult {
  BatchEnd end = BatchEnd::Done;
  std::string message;  // why it did not end Done
};

// The first of paths that names nothing on disk: a slip of the command line,
// not a file of the corpus, so the caller runs nothing.
[[nodiscard]] std::optional<std::string> FirstMissingPath(const std::vector<std::string>& paths);

// The whole run. Records go to options.out when it is set (skipping the files
// already recorded there), else to records.
[[nodiscard]] BatchResult RunBatch(const BatchOptions& options, std::ostream& records,
                                   BatchObserver* observer);

}  // namespace quiva
