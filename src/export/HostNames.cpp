// Host name rules and literal escaping for the host exports.
#include "export/HostNames.h"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/TextList.h"

namespace quiva {

namespace {

// Every byte that DecodeUtf8 rejects becomes this code point, and Keeps never keeps it, so such a
// byte ends up as '_' in any host name.
constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point as one to four UTF-8 bytes, for example U+00E9 as 0xC3 (0xC0 | 0xE9 >> 6)
// then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsIdentifierAscii(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '?' || c == '@' || c == '.';
}

// IDA and MAP keep only the ASCII identifier set; x64dbg also keeps U+00A1 and above; Ghidra keeps
// all printable ASCII except the space, and U+00A1 and above.
bool Keeps(char32_t c, NameHost host) {
  switch (host) {
    case NameHost::Ida:
    case NameHost::Map:
      return IsIdentifierAscii(c);
    case NameHost::X64dbg:
      return IsIdentifierAscii(c) || (c >= 0xA1 && c != kReplacement);
    case NameHost::Ghidra:
      return (c > 0x20 && c < 0x7F) || (c >= 0xA1 && c != kReplacement);
  }
  return false;
}

// Folds only A-Z, so the bytes of a non-ASCII letter pass through unchanged.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compared and hashed without regard to ASCII case, so that a set of
// them needs no lower-case copy of each.
struct CaselessHash {
  // Each byte is lowered before it is mixed in, so names that differ only in ASCII case hash
  // alike, as the caseless equality needs.
  std::size_t operator()(std::string_view text) const {
    std::uint64_t h = 0xCBF29CE484222325;  // FNV-1a
    for (const char c : text) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 0x100000001B3;
    return static_cast<std::size_t>(h);
  }
};
struct CaselessEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return CompareTextIgnoringCase(a, b) == 0;
  }
};

}  // namespace

// The lead byte sets the sequence length and the lowest value that length may encode. A bad
// sequence yields one U+FFFD and moves on by a single byte, so "\xC3(" gives U+FFFD and then '('.
std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
      lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
      lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
      lowest = 0x10000;
    }
    // A stray continuation byte as lead leaves length 0, and a sequence cut off at the end fails
    // the size test.
    bool valid = length != 0 && length <= utf8.size() - i;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (valid && (c < lowest || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) valid = false;
    if (!valid) {
      out += kReplacement;
      i += 1;
      continue;
    }
    out += c;
    i += length;
  }
  return out;
}

// Each character is tried on a copy, and the loop stops at the first one that would pass
// kMaxHostNameBytes, so the cut always falls on a character boundary.
std::string SanitizeName(std::string_view utf8, NameHost host) {
  std::string name;
  for (const char32_t c : DecodeUtf8(utf8)) {
    std::string next = name;
    AppendUtf8(next, Keeps(c, host) ? c : U'_');
    if (next.size() > kMaxHostNameBytes) break;
    name = std::move(next);
  }
  if (name.empty()) return "_";
  if (name.front() >= '0' && name.front() <= '9') {
    name.insert(name.begin(), '_');
    if (name.size() > kMaxHostNameBytes) name.pop_back();  // the cut name was all ASCII here
  }
  return name;
}

// The table's size is a power of two, at least 16 and at least twice the name count, so masking
// works as a modulus and a probe always reaches a free slot.
void MakeNamesUnique(std::vector<std::string>& names) {
  // The names taken so far, as indices into names (each name is final before
  // it goes in), open-addressed in an array at most half full: no node and no
  // copy per name.
  std::size_t size = 16;
  while (size < names.size() * 2) size *= 2;
  constexpr std::uint32_t kFree = 0xFFFFFFFF;
  std::vector<std::uint32_t> taken(size, kFree);
  // Linear probing; returns false when a caselessly equal name already holds a slot, otherwise
  // records this index.
  const auto take = [&](std::size_t index) {
    const std::string_view name = names[index];
    std::size_t i = CaselessHash{}(name) & (size - 1);
    for (; taken[i] != kFree; i = (i + 1) & (size - 1)) {
      if (CaselessEqual{}(names[taken[i]], name)) return false;
    }
    taken[i] = static_cast<std::uint32_t>(index);
    return true;
  };
  // Per base name, the suffix to try next: thousands of equal names (a file
  // can have them) stay linear.
  std::unordered_map<std::string, std::size_t, CaselessHash, CaselessEqual> nextSuffix;
  // For "Foo", "foo", "FOO": "foo" clashes and becomes "foo_2" with n now 3. "FOO" finds that same
  // caseless map entry and becomes "FOO_3".
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (take(index)) continue;
    std::string& name = names[index];
    // take reads names[index], so each candidate has to be stored back into name before it is
    // tested.
    std::string base = std::move(name);
    std::size_t& n = nextSuffix.try_emplace(base, 2).first->second;
    do {
      name = fmt::format("{}_{}", base, n++);
    } while (!take(index));
  }
}

// Start symbols stay out of MakeNamesUnique, so they neither get nor block a name. They are then
// put back in place as empty strings.
std::vector<std::string> HostNames(const ExportFacts& facts, NameHost host) {
  std::vector<std::string> names;
  names.reserve(facts.symbols.size());
  bool unnamed = false;
  for (const ExportSymbol& symbol : facts.symbols) {
    if (symbol.kind == ExportSymbolKind::Start) {
      unnamed = true;
      continue;
    }
    names.push_back(SanitizeName(symbol.name, host));
  }
  MakeNamesUnique(names);
  // With no Start symbols, names already line up with facts.symbols.
  if (!unnamed) return names;
  // The unnamed functions take no name, and none from the others.
  std::vector<std::string> all;
  all.reserve(facts.symbols.size());
  std::size_t next = 0;
  for (const ExportSymbol& symbol : facts.symbols) {
    all.push_back(symbol.kind == ExportSymbolKind::Start ? std::string()
                                                         : std::move(names[next++]));
  }
  return all;
}

std::string PythonLiteral(std::string_view utf8) {
  std::string out = "u\"";
  for (const char32_t c : DecodeUtf8(utf8)) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<std::uint32_t>(c));
    }
  }
  out += '"';
  return out;
}

// Only controls, DEL, quote and backslash are escaped. Other characters are re-encoded from the
// decoded code points, so invalid input bytes come out as the UTF-8 of U+FFFD.
std::string JsonLiteral(std::string_view utf8) {
  std::string out = "\"";
  for (const char32_t c : DecodeUtf8(utf8)) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
    } else {
      AppendUtf8(out, c);
    }
  }
  out += '"';
  return out;
}

}  // namespace quiva

namespace quiva {

// Parts are joined by '\n', with a separator only after earlier text. The file's name is added
// whenever sanitising or a suffix changed it.
std::string HostComment(const ExportSymbol& symbol, const std::string& hostName) {
  if (symbol.kind == ExportSymbolKind::Start) return {};
  std::string comment = symbol.declaration;
  if (!symbol.signature.empty()) {
    if (!comment.empty()) comment += '\n';
    comment += symbol.signature;
  }
  if (hostName != symbol.name) {
    if (!comment.empty()) comment += '\n';
    comment += "name in the file: " + symbol.name;
  }
  if (!symbol.origin.empty()) {
    if (!comment.empty()) comment += '\n';
    comment += "name from " + symbol.origin;
  }
  return comment;
}

}  // namespace quiva
