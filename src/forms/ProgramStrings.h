// Every text constant of a program: those its code points at (long,
// Unicode, short, zero-terminated and wide strings, by the reference index
// of code discovery) and the strings of its string-table resources
// (resourcestring and the run-time library's messages).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/AnalysisViews.h"
#include "symbols/StringConstant.h"

namespace quiva {

struct ProgramString {
  std::uint32_t address = 0;  // the characters (a short string: its length byte; a resource
                              // string: its length word)
  // The constant's kind; nullopt for a resource string.
  std::optional<StringKind> kind;
  std::string text;              // UTF-8, whole up to kMaxProgramStringChars
  bool cut = false;              // longer than text
  std::uint32_t references = 0;  // instructions that name its address; 0 for a resource string
  std::uint32_t resourceId = 0;  // a resource string's identifier
};

inline constexpr std::size_t kMaxProgramStringChars = 4096;

// "long", "unicode", "short", "ansi", "wide", "wide-z" or "resource".
[[nodiscard]] std::string_view ProgramStringEncoding(const ProgramString& s);

// The strings in address order; runs code discovery (AnalysisViews::Code) on
// first need. A constant inside discovered code is never one. A damaged
// resource directory gives the strings read before the damage.
[[nodiscard]] std::vector<ProgramString> FindProgramStrings(AnalysisViews& views);

}  // namespace quiva
