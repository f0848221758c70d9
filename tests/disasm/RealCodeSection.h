// The first section of a real PE file, found with just enough of the headers:
// e_lfanew, the file header's section count and optional-header size, and the
// first section header's raw data range. Shared by the real-code test and the
// decoding benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot open " + path;
    return std::nullopt;
  }
  CodeSection s;
  s.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t>& f = s.file;
  auto u16 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    if (at > f.size() || f.size() - at < 2) return std::nullopt;
    return static_cast<std::uint32_t>(f[at] | f[at + 1] << 8);
  };
  auto u32 = [&](std::size_t at) -> std::optional<std::uint32_t> {
    const auto lo = u16(at);
    const auto hi = u16(at + 2);
    if (!lo || !hi) return std::nullopt;
    return *lo | *hi << 16;
  };
  const auto lfanew = u32(0x3C);
  if (!lfanew || u32(*lfanew) != 0x00004550u) {
    *why = "no PE signature";
    return std::nullopt;
  }
  const auto sections = u16(*lfanew + 6);
  const auto optionalSize = u16(*lfanew + 20);
  if (!sections || *sections == 0 || !optionalSize) {
    *why = "no section table";
    return std::nullopt;
  }
  const std::size_t header = std::size_t{*lfanew} + 24 + *optionalSize;
  const auto rawSize = u32(header + 16);
  const auto rawPointer = u32(header + 20);
  if (!rawSize || !rawPointer || *rawPointer > f.size() || f.size() - *rawPointer < *rawSize) {
    *why = "first section lies outside the file";
    return std::nullopt;
  }
  s.offset = *rawPointer;
  s.size = *rawSize;
  return s;
}

}  // namespace quiva::testing
