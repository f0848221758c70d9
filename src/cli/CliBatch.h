// quiva-cli batch: the command line over the batch engine (batch/BatchRun.h).
// It checks the words, shows the progress on a terminal and words the end.
#pragma once

#include <optional>
#include <string>

#include "cli/CommandTable.h"

namespace quiva::cli {

// A --shard that is not K/N, or a PATH that names nothing.
[[nodiscard]] std::optional<std::string> CheckBatchCommand(const CommandValues& args);

// 0 when every file got its record, 1 when the records cannot be written.
int RunBatchCommand(const CommandContext& c);

}  // namespace quiva::cli
