// File names come from the image, which a hostile file controls; the rules
// here are the only way such a name reaches the file system.
#include "forms/ProjectNames.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <vector>

#include "core/Ansi.h"

namespace quiva {

namespace {

// Only ASCII letters, digits and underscore pass, so every byte of a multibyte UTF-8 character
// fails and SafeUnitName turns it into "_".
bool IsIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Every dot-separated part must be a Pascal identifier, so an empty part fails:
// "Setup.NewDiskForm" passes, while "a..b", ".a" and "a." do not.
bool IsDottedIdentifier(std::string_view text) {
  if (text.empty() || text.size() > kMaxUnitNameLength) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // When no dot is left, dot is npos and the huge count makes substr take the rest of the text.
    if (!IsPascalIdentifier(text.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsReservedDeviceName(std::string_view part) {
  std::string upper(part);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // COM or LPT followed by exactly one digit, so "COM10" is not reserved.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '0' && upper[3] <= '9';
}

// The code point at text[at], advancing at; a byte that starts no
// well-formed sequence stands for itself through Windows-1252.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t more = 0;
  char32_t cp = b;
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 start no sequence here, so they fall to the
  // Windows-1252 path below.
  if (b >= 0xC2 && b < 0xE0) {
    more = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b < 0xF0) {
    more = 2;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b < 0xF5) {
    more = 3;
    cp = b & 0x07;
  }
  if (b < 0x80) {
    ++at;
    return b;
  }
  // Fewer than more bytes follow the lead byte: a lone 0xC3 at the end of the text reads as one
  // Windows-1252 byte.
  if (more == 0 || text.size() - at <= more) {
    ++at;
    return AnsiCodePoint(b);
  }
  for (std::size_t i = 1; i <= more; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    // A byte other than 10xxxxxx ends the attempt; only the lead byte is consumed, so the
    // following byte is decoded afresh.
    if ((c & 0xC0) != 0x80) {
      ++at;
      return AnsiCodePoint(b);
    }
    // For "é" (C3 A9): cp starts as 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (c & 0x3F);
  }
  at += 1 + more;
  return cp;
}

}  // namespace

bool IsPascalIdentifier(std::string_view text) {
  if (text.empty() || text.size() > 127 || (text[0] >= '0' && text[0] <= '9')) return false;
  for (char c : text) {
    if (!IsIdentifierChar(c)) return false;
  }
  return true;
}

std::string SafeUnitName(std::string_view name) {
  std::vector<std::string> parts;
  if (IsDottedIdentifier(name)) {
    std::size_t start = 0;
    for (std::size_t dot = name.find('.');; dot = name.find('.', start)) {
      parts.emplace_back(name.substr(start, dot - start));
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  } else {
    std::string part;
    std::size_t length = 0;
    for (char c : name) {
      // length counts the characters emitted, including inserted underscores but not dots, and
      // stops the scan at the limit.
      if (length >= kMaxUnitNameLength) break;
      if (c == '.') {
        if (!part.empty()) parts.push_back(std::move(part));
        part.clear();
        continue;
      }
      // "1st form" becomes "_1st_form": the leading digit gets "_" in front and the space becomes
      // "_".
      if (part.empty() && c >= '0' && c <= '9') {
        part += '_';
        ++length;
      }
      part += IsIdentifierChar(c) ? c : '_';
      ++length;
    }
    if (!part.empty()) parts.push_back(std::move(part));
    // Parts made of replaced characters alone ("\\" in "..\\x") say nothing.
    std::erase_if(
        parts, [](const std::string& p) { return p.find_first_not_of('_') == std::string::npos; });
    if (parts.empty()) return std::string();
  }
  // This runs on both branches, so "nul.Main" becomes "nul_.Main".
  if (IsReservedDeviceName(parts.front())) parts.front() += '_';
  std::string safe;
  for (const std::string& p : parts) {
    if (!safe.empty()) safe += '.';
    safe += p;
  }
  // Joining adds dots, so the result can pass the limit; the cut may leave a trailing dot, which
  // the next loop drops.
  if (safe.size() > kMaxUnitNameLength) safe.resize(kMaxUnitNameLength);
  while (!safe.empty() && safe.back() == '.') safe.pop_back();
  return safe;
}

std::string PascalStringLiteral(std::string_view utf8, bool unicode) {
  std::string out;
  bool quoted = false;
  // Quotes are written only where printable and #N runs meet: "a\tb" gives 'a'#9'b'.
  const auto quote = [&](bool open) {
    if (quoted != open) out += '\'';
    quoted = open;
  };
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, at);
    if (cp >= 0x20 && cp < 0x7F) {
      quote(true);
      out += static_cast<char>(cp);
      if (cp == '\'') out += '\'';
      continue;
    }
    quote(false);
    if (unicode) {
      // A code point above U+FFFF becomes a surrogate pair: U+1F600 gives v = 0xF600 and
      // #55357#56832.
      if (cp >= 0x10000) {
        const char32_t v = cp - 0x10000;
        out += fmt::format("#{}#{}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
      } else {
        out += fmt::format("#{}", static_cast<std::uint32_t>(cp));
      }
    } else {
      std::string one;
      AppendCodePoint(one, cp);
      const std::optional<std::string> ansi = Utf8ToAnsi(one);
      // Only a conversion to exactly one byte is used; anything else becomes #63.
      if (ansi && ansi->size() == 1) {
        out += fmt::format("#{}", static_cast<unsigned char>((*ansi)[0]));
      } else {
        out += "#63";
      }
    }
  }
  quote(false);
  return out.empty() ? std::string("''") : out;
}

}  // namespace quiva
