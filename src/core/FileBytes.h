// The whole studied file as bytes, read once before any parsing starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quiva {

// Reads the file at path in one sized read. EFOpenError, with the system's
// reason, when it cannot be opened or a read fails; a path that names no
// regular file (a directory, a pipe) reads as whatever its stream yields.
[[nodiscard]] std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

}  // namespace quiva
