// Names in a recovered project: the program's unit names made into file
// names that cannot leave the chosen folder or upset a file system, and text
// written as a Pascal string literal.
#pragma once

#include <string>
#include <string_view>

namespace quiva {

// Letters, digits and underscores, not starting with a digit, 1 to 127 characters.
[[nodiscard]] bool IsPascalIdentifier(std::string_view text);

// The longest unit name kept: with ".pas" behind it, well inside every file
// system's limit for a name.
inline constexpr std::size_t kMaxUnitNameLength = 120;

// A unit name (UTF-8) as a dotted identifier ("Setup.NewDiskForm") that is a
// safe file name with ".pas" or ".dfm" behind it: a name that already is one
// stays as it is; otherwise each character that is no letter, digit or
// underscore becomes "_", parts left empty or of such underscores alone go
// (leading, trailing or doubled dots, "..", path separators), a part that
// starts with a digit gets "_" in front, and the name is cut to
// kMaxUnitNameLength. A first part that Windows reserves for a device (CON,
// PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, in any case; also with an
// extension behind it) gets "_" behind it. "" when nothing of the name is left.
[[nodiscard]] std::string SafeUnitName(std::string_view name);

// The text (UTF-8) as a Pascal string literal: printable ASCII inside quotes
// (a quote doubled), every other character as #N, N being its UTF-16 code
// unit(s) for a Unicode string and its Windows-1252 byte otherwise (#63, a
// question mark, for a character that code page lacks). '' for the empty text.
[[nodiscard]] std::string PascalStringLiteral(std::string_view utf8, bool unicode);

}  // namespace quiva
