// What the tests of src/symbols share: a built image read as the core reads
// it, and the readers' results as the command line prints them.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "ImageBuilder.h"
#include "core/PeImage.h"
#include "symbols/ExportDirectory.h"
#include "symbols/ImportDirectory.h"

namespace quiva::testing {

inline PeImage Load(const ImageBuilder& b) {
  PeImage image(b.Bytes());
  image.ReadHeaders();
  return image;
}

inline std::vector<std::string> Lines(const ImportDirectory& imports) {
  std::vector<std::string> lines;
  for (const ImportedFunction& f : imports.functions) {
    lines.push_back(fmt::format("{:08X} {} {}", f.slot, f.dll,
                                f.byOrdinal ? fmt::format("#{}", f.ordinal) : f.name));
  }
  return lines;
}

inline std::vector<std::string> Lines(const ExportDirectory& exports) {
  std::vector<std::string> lines;
  for (const ExportedFunction& f : exports.functions) {
    std::string line = fmt::format("{:08X} {}", f.address,
                                   f.name.empty() ? fmt::format("#{}", f.ordinal) : f.name);
    if (!f.forwarder.empty()) line += fmt::format(" {}", f.forwarder);
    lines.push_back(line);
  }
  return lines;
}

inline ByteVector Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace quiva::testing
