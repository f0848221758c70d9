// Reading the studied file into memory.
#include "core/FileBytes.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Errors.h"

namespace quiva {

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw EFOpenError(path, std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  // Only a regular file has a size to trust: the position at the end of a
  // directory is no byte count.
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) {
      bytes.resize(static_cast<std::size_t>(size));
      file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
      // A file that shrank since its size was taken keeps what was read.
      bytes.resize(static_cast<std::size_t>(file.gcount()));
    }
  }
  // What is left: the whole stream when it has no size, or a file that grew.
  if (!file.bad()) {
    bytes.insert(bytes.end(), std::istreambuf_iterator<char>(file.rdbuf()),
                 std::istreambuf_iterator<char>());
  }
  if (file.bad()) throw EFOpenError(path, std::strerror(errno));
  return bytes;
}

}  // namespace quiva
