// The first section of a real PE file, read through the library's own image:
// the same headers, section table and bounds the analysis uses. Shared by the
// real-code test and the decoding benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/FileBytes.h"
#include "core/PeImage.h"

namespace quiva::testing {

struct CodeSection {
  std::vector<std::uint8_t> file;
  std::size_t offset = 0;
  std::size_t size = 0;

  [[nodiscard]] std::span<const std::uint8_t> bytes() const {
    return std::span<const std::uint8_t>(file).subspan(offset, size);
  }
};

inline std::optional<CodeSection> LoadFirstSection(const std::string& path, std::string* why) {
  try {
    PeImage image(ReadWholeFile(path));
    image.ReadHeaders();
    if (image.Sections().empty()) {
      *why = "no section table";
      return std::nullopt;
    }
    const SectionHeader& code = image.CodeSection();
    const std::span<const std::uint8_t> file = image.Bytes();
    if (code.PointerToRawData > file.size() ||
        file.size() - code.PointerToRawData < code.SizeOfRawData) {
      *why = "first section lies outside the file";
      return std::nullopt;
    }
    return CodeSection{std::vector<std::uint8_t>(file.begin(), file.end()), code.PointerToRawData,
                       code.SizeOfRawData};
  } catch (const QuivaError& e) {
    *why = e.what();
    return std::nullopt;
  }
}

}  // namespace quiva::testing
