// The code of the running test or benchmark itself: the .text section of its
// own executable (/proc/self/exe), which the compiler built from this
// project's sources and its libraries. It is x86-64 code of a real
// compiler's making, read at run time and never committed, for the 64-bit
// decoder's cross-check against capstone and its benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quiva::testing {

struct HostCode {
  std::vector<std::uint8_t> file;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::uint64_t address = 0;  // of the section's first byte, as the file places it

  [[nodiscard]] std::span<const std::uint8_t> bytes() const {
    return std::span<const std::uint8_t>(file).subspan(offset, size);
  }
};

// The .text section of the running program when it is a 64-bit x86 ELF
// file; nullopt with the reason in *why otherwise. Every field read is
// checked against the file's size.
inline std::optional<HostCode> LoadHostCode(std::string* why) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  HostCode code;
  code.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t>& f = code.file;
  auto read = [&](std::size_t at, std::size_t size) -> std::optional<std::uint64_t> {
    if (at > f.size() || f.size() - at < size) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{f[at + i]} << (8 * i);
    return value;
  };
  // ELFCLASS64, little-endian, EM_X86_64.
  if (f.size() < 64 ||
      std::memcmp(f.data(),
                  "\x7F"
                  "ELF",
                  4) != 0 ||
      f[4] != 2 || f[5] != 1 || read(18, 2) != 62) {
    *why = "the running program is no 64-bit x86 ELF file";
    return std::nullopt;
  }
  const auto sections = read(40, 8);
  const auto entrySize = read(58, 2);
  const auto count = read(60, 2);
  const auto names = read(62, 2);
  if (!sections || !entrySize || !count || !names || *entrySize < 64) {
    *why = "no section table";
    return std::nullopt;
  }
  const auto header = [&](std::uint64_t index) { return *sections + index * *entrySize; };
  const auto namesOffset = read(header(*names) + 24, 8);
  for (std::uint64_t i = 0; i < *count && namesOffset; ++i) {
    const auto name = read(header(i), 4);
    const auto address = read(header(i) + 16, 8);
    const auto offset = read(header(i) + 24, 8);
    const auto size = read(header(i) + 32, 8);
    if (!name || !address || !offset || !size) break;
    const std::uint64_t at = *namesOffset + *name;
    if (at + 6 > f.size() || std::memcmp(f.data() + at, ".text", 6) != 0) continue;
    if (*offset > f.size() || f.size() - *offset < *size) break;
    code.offset = static_cast<std::size_t>(*offset);
    code.size = static_cast<std::size_t>(*size);
    code.address = *address;
    return code;
  }
  *why = "no .text section inside the file";
  return std::nullopt;
}

}  // namespace quiva::testing
