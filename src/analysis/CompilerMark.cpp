// Finding the compiler's version line in the sections' bytes.
#include "analysis/CompilerMark.h"

#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

namespace quiva {

namespace {

// The 64-bit compiler names its own platform in the same line.
constexpr std::string_view kMarkPrefix32 = "Embarcadero Delphi for Win32 compiler version ";
constexpr std::string_view kMarkPrefix64 = "Embarcadero Delphi for Win64 compiler version ";
// A linker writes one line; a few copies are looked at, so that a file full
// of the text cannot make the search long.
constexpr int kMaxMarks = 8;
// "35.0 (28.0.48361.3236)" is 22 characters; a longer tail is no mark.
constexpr std::size_t kMaxTail = 48;

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The mark whose prefix ends at tail, or nullopt when the text behind it is
// not "NN.N (build)" ended by a NUL.
std::optional<CompilerMark> MarkAt(std::span<const std::uint8_t> tail) {
  std::size_t i = 0;
  int major = 0;
  while (i < tail.size() && i < 3 && IsDigit(tail[i])) major = major * 10 + (tail[i++] - '0');
  if (i == 0 || i == 3 || i >= tail.size() || tail[i] != '.') return std::nullopt;
  std::size_t end = i + 1;
  while (end < tail.size() && IsDigit(tail[end])) ++end;
  if (end == i + 1) return std::nullopt;
  CompilerMark mark{major, std::string(tail.begin(), tail.begin() + static_cast<long>(end))};
  if (end + 1 >= tail.size() || tail[end] != ' ' || tail[end + 1] != '(') return std::nullopt;
  for (std::size_t k = end + 2; k < tail.size() && k < kMaxTail; ++k) {
    if (tail[k] == ')') {
      if (k + 1 < tail.size() && tail[k + 1] == 0) return mark;
      return std::nullopt;
    }
    if (!IsDigit(tail[k]) && tail[k] != '.') return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CompilerMark> FindCompilerMark(const PeImage& image) {
  const std::string_view prefix = image.IsPe32Plus() ? kMarkPrefix64 : kMarkPrefix32;
  std::optional<CompilerMark> found;
  int seen = 0;
  for (const SectionHeader& section : image.Sections()) {
    const std::span<const std::uint8_t> bytes = image.SectionBytes(section);
    std::size_t from = 0;
    while (from < bytes.size() && seen < kMaxMarks) {
      const void* at =
          ::memmem(bytes.data() + from, bytes.size() - from, prefix.data(), prefix.size());
      if (at == nullptr) break;
      const auto offset =
          static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes.data());
      from = offset + 1;
      // Inside a longer text (a message that quotes the line) it is no mark.
      if (offset > 0 && bytes[offset - 1] != 0) continue;
      const std::optional<CompilerMark> mark = MarkAt(bytes.subspan(offset + prefix.size()));
      if (!mark) continue;
      ++seen;
      if (found && found->version != mark->version) return std::nullopt;
      found = mark;
    }
  }
  return found;
}

std::optional<std::string> ReleaseOfCompilerMark(const CompilerMark& mark) {
  static constexpr std::array<std::pair<int, std::string_view>, 5> kReleases = {{
      {33, "Delphi 10.3 Rio"},
      {34, "Delphi 10.4 Sydney"},
      {35, "Delphi 11 Alexandria"},
      {36, "Delphi 12 Athens"},
      {37, "Delphi 13"},
  }};
  const std::string source = " (compiler version " + mark.version + ")";
  for (const auto& [major, release] : kReleases) {
    if (major == mark.major) return std::string(release) + source;
  }
  if (mark.major > kReleases.back().first) {
    return std::string(kReleases.back().second) + " or later" + source;
  }
  return std::nullopt;
}

}  // namespace quiva
