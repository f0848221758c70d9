// signatures make PACKAGE... -o FILE.qsig, and the --signatures files every
// command that names routines takes.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandTable.h"
#include "signatures/SignatureFile.h"

namespace quiva::cli {

// Makes the signatures of every package into one file. A package that
// cannot be read, or is none, is an analysis error and nothing is written;
// each package's count of routines and classes goes to out, what was passed
// over in it to err as warnings.
int RunSignaturesMake(const CommandContext& context);
[[nodiscard]] std::optional<std::string> CheckSignaturesCommand(const CommandValues& args);

// Reads the --signatures files; a file that cannot be read or is no
// signature file of this version raises its error (QuivaError).
[[nodiscard]] std::vector<SignatureFile> LoadSignatureFiles(const std::vector<std::string>& paths);

}  // namespace quiva::cli
