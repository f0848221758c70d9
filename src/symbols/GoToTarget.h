// What a typed go-to text stands for: the one reading that the window's
// go-to and quiva-cli's list share, so a text names the same address in both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "symbols/SymbolIndex.h"

namespace quiva {

struct GoToTarget {
  enum class Kind {
    Name,       // the text names one address
    Address,    // the text reads as a hexadecimal address (the caller checks where it lies)
    Ambiguous,  // the text could name several addresses; candidates lists them
    Nothing,    // neither a name nor an address
  };
  Kind kind = Kind::Nothing;
  std::uint32_t address = 0;            // for Name and Address
  std::vector<std::string> candidates;  // for Ambiguous: names as the image holds them, sorted
};

// At most this many candidates are listed for an ambiguous text.
inline constexpr std::size_t kMaxGoToCandidates = 10;

// Reads a typed text, in this order:
//   1. a name of the name table, exactly as typed;
//   2. the front end's reading of the text as a hexadecimal address
//      (`typedAddress`, nullopt when it does not read as one);
//   3. a name of the symbol index exactly as typed: an export, an import
//      ("kernel32.GetModuleHandleA") or a class;
//   4. an import by its function name alone ("GetModuleHandleA"), when the
//      imports of only one DLL have it;
//   5. any of those names, or an import's function name alone, in any case
//      (ASCII letters), when every name that matches so stands for one
//      address.
// `name` is the text as the image would hold it (nullopt when the code page
// cannot hold it: it names nothing).
[[nodiscard]] GoToTarget ResolveGoTo(const SymbolIndex& index,
                                     const std::optional<std::string>& name,
                                     std::optional<std::uint32_t> typedAddress);

}  // namespace quiva
