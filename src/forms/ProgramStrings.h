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
  std::string text;  // UTF-8, whole up to kMaxProgramStringChars
  bool cut = false;  // longer than text
  // Instructions that name its address; for a resource string, those that
  // name its record, 0 when no record of it is known.
  std::uint32_t references = 0;
  std::uint32_t resourceId = 0;  // a resource string's identifier
  // A resource string: the record {module cell, identifier} that code hands
  // to LoadResString; 0 when none is known.
  std::uint32_t record = 0;
};

// Whether references counts what code names: always for a constant, for a
// resource string only when its record is known.
[[nodiscard]] inline bool ReferencesKnown(const ProgramString& s) {
  return s.kind.has_value() || s.record != 0;
}
// The address code names for the string: a constant's own, a resource
// string's record (or its own address where no record is known).
[[nodiscard]] inline std::uint32_t ReferencedAddress(const ProgramString& s) {
  return s.record != 0 ? s.record : s.address;
}

inline constexpr std::size_t kMaxProgramStringChars = 4096;

// "long", "unicode", "short", "ansi", "wide", "wide-z" or "resource".
[[nodiscard]] std::string_view ProgramStringEncoding(const ProgramString& s);

// The strings in address order; runs code discovery (AnalysisViews::Code) on
// first need. A constant inside discovered code is never one. A damaged
// resource directory gives the strings read before the damage. A resource
// string's record is an address code names, outside code, holding a cell of
// the image and an identifier of the string tables, where the cell is the
// one most such records share (the module's handle variable).
[[nodiscard]] std::vector<ProgramString> FindProgramStrings(AnalysisViews& views);

}  // namespace quiva
