// Conversions between Windows-1252 and UTF-8.
#include "core/Ansi.h"

#include <array>
#include <cstdint>

namespace quiva {

namespace {
// Code points of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<std::uint16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// U+FFFD, which WellFormedUtf8 writes for each byte that starts no well-formed sequence.
constexpr std::uint32_t kReplacement = 0xFFFD;

// The code point of the well-formed sequence at text[i], advancing i past
// it; nullopt, with i unchanged, when none starts there. Overlong forms,
// surrogates and values past U+10FFFF are not well-formed.
std::optional<std::uint32_t> DecodeUtf8(std::string_view text, std::size_t& i) {
  // char may be signed, so each byte is read as unsigned char before it is compared against 0x80
  // and above. Callers keep i below text.size().
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // The sequence's length, the lead byte's payload and the least code point
  // that needs that length.
  struct Form {
    std::size_t length;
    std::uint32_t payload;
    std::uint32_t lowest;
  };
  Form form{};
  // Leads 0xC0 and 0xC1, and every lead from 0xF5 up, fall to the else branch. They could only
  // start an overlong form or a value past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    form = {2, lead & 0x1Fu, 0x80};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    form = {3, lead & 0x0Fu, 0x800};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    form = {4, lead & 0x07u, 0x10000};
  } else {
    return std::nullopt;
  }
  const std::size_t length = form.length;
  std::uint32_t cp = form.payload;
  // i is below the size, so the subtraction cannot wrap. A sequence cut off by the end of the text
  // is rejected, e.g. a lone 0xC3 as the last byte.
  if (text.size() - i < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  // Checked after the value is assembled. For example, E0 80 80 gives 0, below 0x800, so it is
  // overlong; ED A0 80 gives 0xD800, a surrogate.
  if (cp < form.lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += length;
  return cp;
}

std::optional<char> AnsiByteOf(std::uint32_t cp) {
  // ASCII and 0xA0 to 0xFF keep their byte value, as in Latin-1. Any other code point gets a byte
  // only if the table holds it, and that byte is 0x80 plus its index.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t k = 0; k < kHighControls.size(); ++k) {
    if (kHighControls[k] == cp) return static_cast<char>(0x80 + k);
  }
  return std::nullopt;
}
}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char ch : ansi) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      // b - 0x80 runs from 0 to 31, the table's whole range.
      AppendCodePoint(out, kHighControls[b - 0x80]);
    } else {
      AppendCodePoint(out, b);
    }
  }
  return out;
}

std::optional<std::string> Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<std::uint32_t> cp = DecodeUtf8(utf8, i);
    if (!cp) return std::nullopt;
    const std::optional<char> b = AnsiByteOf(*cp);
    // There is no partial result: the first character without a byte voids the whole text.
    if (!b) return std::nullopt;
    out += *b;
  }
  return out;
}

std::string WellFormedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    // On failure only one byte is skipped, so each bad byte becomes its own U+FFFD. For example,
    // "A" followed by a trailing 0xC3 becomes "A" then EF BF BD.
    if (DecodeUtf8(text, i)) {
      out.append(text.substr(start, i - start));
    } else {
      AppendCodePoint(out, kReplacement);
      ++i;
    }
  }
  return out;
}

char16_t AnsiCodePoint(unsigned char b) {
  // The same per-byte mapping that AnsiToUtf8 applies.
  return b >= 0x80 && b < 0xA0 ? static_cast<char16_t>(kHighControls[b - 0x80]) : char16_t{b};
}

// The number of bytes follows the code point's range. For example, U+00E9 takes two bytes: 0xC0|3
// gives C3, and 0x80|0x29 gives A9.
void AppendCodePoint(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace quiva
