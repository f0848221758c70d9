// quiva-cli batch: every PE file under the given files and folders, one JSON
// Lines record each, several analyses at once, a deterministic share of the
// files for one machine of many, and a restart that skips what is recorded.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"

namespace quiva::cli {

struct BatchOptions {
  std::vector<std::string> paths;
  unsigned jobs = 0;  // 0: the number of processors
  std::string out;    // empty: stdout, and nothing is skipped
  std::string shard;  // "K/N" or empty for all files
  std::optional<std::string> compiler;
};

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
// as it is (RunBatch refuses one that does not exist).
[[nodiscard]] std::vector<std::string> DiscoverFiles(const std::vector<std::string>& paths);

struct BatchLine {
  std::string text;     // the record as one line of JSON, without the line end
  bool failed = false;  // the outcome is "damaged" or "truncated"
};

// The record of one file, analysed by core (closed again afterwards).
[[nodiscard]] BatchLine BatchRecord(TQUIVACORE& core, const std::string& path,
                                    const std::optional<std::string>& compiler);

// The whole run; a progress line goes to err when err is a terminal's stderr. Returns 0 when every
// file got its record, 1 when the output cannot be written, 2 for a bad shard
// or a PATH that does not exist.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quiva::cli
