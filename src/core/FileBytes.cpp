// Reading the studied file into memory.
#include "core/FileBytes.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/Errors.h"

namespace quiva {

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  // Every way opening or reading can fail, a folder included (it opens, and
  // its first read fails), gives the file layer's message with the system's
  // reason; no wording of the stream library reaches the user.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) throw EFOpenError(path, std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  // Only a regular file has a size to trust; the reads below go on to the
  // end in any case, so a file that shrank or grew is read as it is.
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) bytes.reserve(static_cast<std::size_t>(size));
  }
  std::array<std::uint8_t, std::size_t{1} << 16> chunk{};
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < chunk.size()) break;
  }
  if (std::ferror(file.get()) != 0) throw EFOpenError(path, std::strerror(errno));
  return bytes;
}

}  // namespace quiva
