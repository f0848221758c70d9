// Parsing of addresses and list lookups for the command line.
#include "cli/CliQuery.h"

#include "core/Ansi.h"

namespace quiva::cli {

std::optional<std::uint32_t> ParseHexAddress(const std::string& text) {
  std::size_t i = 0;
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    i = 2;
  } else if (text.rfind('$', 0) == 0) {
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> FindEntry(const TextList& list, const std::string& argument) {
  if (const std::optional<std::string> name = Utf8ToAnsi(argument)) {
    for (const TextListEntry& e : list) {
      if (e.text == *name) return e.value;
    }
  }
  if (const auto address = ParseHexAddress(argument)) {
    for (const TextListEntry& e : list) {
      if (e.value == *address) return e.value;
    }
  }
  return std::nullopt;
}

}  // namespace quiva::cli
