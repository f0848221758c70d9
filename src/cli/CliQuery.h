// The command line's reading of what the user typed: addresses and the
// entries of a list they name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/TextList.h"

namespace quiva::cli {

// Hexadecimal digits behind an optional "0x", "0X" or "$"; nothing else,
// and at most 32 bits.
std::optional<std::uint32_t> ParseHexAddress(const std::string& text);

// The first entry whose text is exactly the argument as the image would hold
// it (typed UTF-8 converted to Windows-1252; a text without that form matches
// no entry), else the first entry whose value is the argument read as a
// hexadecimal address.
std::optional<std::uint32_t> FindEntry(const TextList& list, const std::string& argument);

}  // namespace quiva::cli
