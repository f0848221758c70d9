// The names and literals of the host exports. Each host gets one rule that
// turns a name into one it accepts, and every text that lands in a script or
// a database passes one escaping function, so no name from the studied file
// can break a script or inject code into it.
//
// The rules, on the name's characters (UTF-8; a byte that is not valid UTF-8
// counts as one character U+FFFD):
//   IDA and MAP: letters A-Z a-z, digits and _ $ ? @ . stay; every other
//                character becomes one '_'.
//   x64dbg:      as IDA, and characters from U+00A1 on also stay (it keeps
//                labels as UTF-8; its expression operators and blanks go).
//   Ghidra:      every character stays except blanks, controls (below U+0021,
//                U+007F to U+00A0) and U+FFFD, which become '_'.
// Then, for every host: an empty name becomes "_", a name that starts with a
// digit gets a leading '_', and a name is cut to kMaxHostNameBytes at a
// character boundary. A name already given to an earlier symbol (compared
// without regard to ASCII case) gets the first free suffix "_2", "_3", ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportFacts.h"

namespace quiva {

enum class NameHost { Ida, Ghidra, X64dbg, Map };

// x64dbg keeps at most 256 bytes of a label; a suffix must still fit.
inline constexpr std::size_t kMaxHostNameBytes = 240;

// One name under the host's rule, before it is made unique.
[[nodiscard]] std::string SanitizeName(std::string_view utf8, NameHost host);

// Gives each name that an earlier one already has (compared without regard
// to ASCII case) the first free suffix "_2", "_3", ...: the first keeps it.
// The IDC script, which writes the image's own bytes, uses it as it is.
void MakeNamesUnique(std::vector<std::string>& names);

// The final name of each of facts.symbols, in the same order: sanitised and
// unique; "" for an unnamed function (ExportSymbolKind::Start).
[[nodiscard]] std::vector<std::string> HostNames(const ExportFacts& facts, NameHost host);

// A Python string literal u"..." of pure ASCII that Python 3 and Jython 2.7
// both read back as exactly the given text.
[[nodiscard]] std::string PythonLiteral(std::string_view utf8);

// A JSON string "..." that parses back to the given text; valid UTF-8 for any bytes.
[[nodiscard]] std::string JsonLiteral(std::string_view utf8);

// The code points of a UTF-8 text; each invalid byte gives one U+FFFD.
[[nodiscard]] std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace quiva

namespace quiva {

// The comment a host export puts at a symbol: the class declaration of a VMT
// or the proven signature of a function, then, when the host's name differs from the file's, that
// name. Empty when there is neither, and for an unnamed function.
[[nodiscard]] std::string HostComment(const ExportSymbol& symbol, const std::string& hostName);

}  // namespace quiva
