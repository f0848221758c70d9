// The line the linker of Delphi 10.3 and later leaves in every program it
// writes, "Embarcadero Delphi for Win32 compiler version 35.0 (28.0.48361.3236)":
// the compiler's own version number, which names the release. A 64-bit
// program says "Win64" in its line.
#pragma once

#include <optional>
#include <string>

#include "core/PeImage.h"

namespace quiva {

struct CompilerMark {
  int major = 0;        // 33 for 10.3 Rio, ..., 37 for 13
  std::string version;  // as the line spells it, "35.0"
};

// The mark the file carries: a text of its own (a NUL in front and behind)
// with the version number and a parenthesised build number. nullopt when
// there is none, or when the file carries marks of different versions, which
// proves none of them.
[[nodiscard]] std::optional<CompilerMark> FindCompilerMark(const PeImage& image);

// The release a mark names, with where that came from: "Delphi 11 Alexandria
// (compiler version 35.0)"; a version after the last one known says "or
// later". nullopt for a version older than 10.3, which writes no such line.
[[nodiscard]] std::optional<std::string> ReleaseOfCompilerMark(const CompilerMark& mark);

}  // namespace quiva
