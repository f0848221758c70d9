// The whole studied file as bytes, read once before any parsing starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quiva {

// Reads the whole file at path. EFOpenError, with the system's reason, when
// it cannot be opened or a read fails; a directory fails at its first read
// ("Is a directory"), a pipe reads as whatever it yields.
[[nodiscard]] std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

}  // namespace quiva
