// Parsing of addresses and list lookups for the command line.
#include "cli/CliQuery.h"

#include "core/Ansi.h"
#include "core/IntegerReading.h"

namespace quiva::cli {

// rfind(x, 0) == 0 tests for a prefix. For "$401000", i is 1 and "401000" goes to ReadHexDigits,
// which alone decides what counts as a valid address.
std::optional<std::uint32_t> ParseHexAddress(const std::string& text) {
  std::size_t i = 0;
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    i = 2;
  } else if (text.rfind('$', 0) == 0) {
    i = 1;
  }
  return ReadHexDigits(std::string_view(text).substr(i));
}

std::optional<std::uint32_t> FindEntry(const TextList& list, const std::string& argument) {
  // Names are tried first, so a name made only of hex letters finds its entry even when the same
  // word would also read as an address. A text with no Windows-1252 form skips the name search.
  if (const std::optional<std::string> name = Utf8ToAnsi(argument)) {
    for (const TextListEntry& e : list) {
      if (e.text == *name) return e.value;
    }
  }
  // Only an address that is some entry's value matches; any other address gives nullopt.
  if (const auto address = ParseHexAddress(argument)) {
    for (const TextListEntry& e : list) {
      if (e.value == *address) return e.value;
    }
  }
  return std::nullopt;
}

}  // namespace quiva::cli
