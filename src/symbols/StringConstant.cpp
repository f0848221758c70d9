// Reading and quoting of text constants. A long-string constant is taken on
// the evidence of its header alone (the -1 reference count is what the
// compiler writes for constants); short and zero-terminated texts have no
// header, so they must look like text throughout.
#include "symbols/StringConstant.h"

#include <span>

#include "core/Ansi.h"
#include "core/Escape.h"
#include "core/LittleEndian.h"

namespace quiva {

namespace {

bool IsTextByte(std::uint8_t b) {
  return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n' || b >= 0xA0;
}

std::optional<StringConstant> ReadLong(const PeImage& image, std::uint32_t rva,
                                       std::size_t maxChars) {
  if (rva < 8) return std::nullopt;
  // A reference count of -1 (a constant), the length, the characters.
  ByteCursor front = image.CursorAtRva(rva - 8);
  const std::uint32_t references = front.U32();
  const std::uint32_t length = front.U32();
  if (!front.Has(1) || references != 0xFFFFFFFF) return std::nullopt;
  if (length == 0 || length > kMaxLongStringLength) return std::nullopt;
  // From Delphi 2009 on a code page and the element size come first; an
  // element size of 2 makes the characters UTF-16.
  std::uint32_t element = 1;
  if (rva >= 12) {
    ByteCursor header = image.CursorAtRva(rva - 12);
    if (header.Has(12)) {
      header.Skip(2);  // the code page
      if (header.U16() == 2) element = 2;
    }
  }
  const auto chars = front.Peek(front.Left());
  const std::uint64_t end = std::uint64_t{length} * element;
  if (chars.size() < end + element) return std::nullopt;
  for (std::uint32_t i = 0; i < element; ++i) {
    if (chars[end + i] != 0) return std::nullopt;
  }
  StringConstant c;
  const std::size_t taken = std::min<std::size_t>(length, maxChars);
  c.cut = taken < length;
  if (element == 2) {
    c.kind = StringKind::Unicode;
    c.text = Utf16ToUtf8(chars, taken);
  } else {
    c.kind = StringKind::Long;
    c.text = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(chars.data()), taken));
  }
  return c;
}

std::optional<StringConstant> ReadPlain(const PeImage& image, std::uint32_t rva,
                                        std::size_t maxChars) {
  const auto bytes = image.BytesAtRva(rva);
  if (bytes.empty()) return std::nullopt;
  const auto ansi = [](std::span<const std::uint8_t> b) {
    return AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  };
  if (IsTextByte(bytes[0])) {
    std::size_t n = 0;
    while (n < bytes.size() && n <= maxChars && IsTextByte(bytes[n])) ++n;
    const bool cut = n > maxChars;
    if (n < kMinPlainTextChars || (!cut && (n == bytes.size() || bytes[n] != 0))) {
      return std::nullopt;
    }
    const std::size_t taken = std::min(n, maxChars);
    return StringConstant{StringKind::ZeroTerminated, ansi(bytes.subspan(0, taken)), cut};
  }
  const std::size_t length = bytes[0];
  if (length < kMinPlainTextChars || bytes.size() < 1 + length) return std::nullopt;
  for (std::size_t i = 1; i <= length; ++i) {
    if (!IsTextByte(bytes[i])) return std::nullopt;
  }
  const std::size_t taken = std::min(length, maxChars);
  return StringConstant{StringKind::Short, ansi(bytes.subspan(1, taken)), taken < length};
}

bool IsTextUnit(std::uint32_t unit) {
  return (unit >= 0x20 && unit != 0x7F && (unit < 0x80 || unit >= 0xA0)) || unit == '\t' ||
         unit == '\r' || unit == '\n';
}

// A WideString constant: its length in bytes in front, the characters, a
// zero character. The length must end exactly at the zero, and every
// character must be text.
std::optional<StringConstant> ReadWideString(const PeImage& image, std::uint32_t rva,
                                             std::size_t maxChars) {
  if (rva < 4) return std::nullopt;
  ByteCursor front = image.CursorAtRva(rva - 4);
  const std::uint32_t bytes = front.U32();
  if (!front.Ok()) return std::nullopt;
  if (bytes == 0 || bytes % 2 != 0 || bytes / 2 > kMaxLongStringLength) return std::nullopt;
  const auto chars = front.Peek(front.Left());
  if (chars.size() < std::uint64_t{bytes} + 2 || chars[bytes] != 0 || chars[bytes + 1] != 0) {
    return std::nullopt;
  }
  const std::size_t units = bytes / 2;
  ByteCursor text(chars);
  for (std::size_t i = 0; i < units; ++i) {
    if (!IsTextUnit(text.U16())) return std::nullopt;
  }
  const std::size_t taken = std::min<std::size_t>(units, maxChars);
  return StringConstant{StringKind::Wide, Utf16ToUtf8(chars, taken), taken < units};
}

// A zero-terminated UTF-16 text without a header: Latin-1 text throughout,
// at an even address right behind a zero character (the end of the text or
// the padding in front). A number that happens to point into the middle of
// a text (an immediate such as $0065006C, the characters "le") is no
// reference to it.
std::optional<StringConstant> ReadWideZeroTerminated(const PeImage& image, std::uint32_t rva,
                                                     std::size_t maxChars) {
  if (rva % 2 != 0 || rva < 2) return std::nullopt;
  ByteCursor front = image.CursorAtRva(rva - 2, 2);
  if (front.U16() != 0 || !front.Ok()) return std::nullopt;
  const ByteCursor text = image.CursorAtRva(rva);
  const auto bytes = text.Peek(text.Left());
  std::size_t n = 0;
  const auto unit = [&text](std::size_t i) {
    ByteCursor at = text;
    at.Seek(2 * i);
    return std::uint32_t{at.U16()};
  };
  while (2 * n + 2 <= bytes.size() && n <= maxChars && unit(n) < kPlainWideTextLimit &&
         IsTextUnit(unit(n))) {
    ++n;
  }
  const bool cut = n > maxChars;
  if (n < kMinPlainTextChars) return std::nullopt;
  if (!cut && (2 * n + 2 > bytes.size() || unit(n) != 0)) return std::nullopt;
  const std::size_t taken = std::min(n, maxChars);
  return StringConstant{StringKind::WideZeroTerminated, Utf16ToUtf8(bytes, taken), cut};
}

}  // namespace

std::string Utf16ToUtf8(std::span<const std::uint8_t> bytes, std::size_t units) {
  std::string out;
  const auto unit = [&bytes](std::size_t i) { return std::uint32_t{LoadLe16(&bytes[2 * i])}; };
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendCodePoint(out, cp);
  }
  return out;
}

std::optional<StringConstant> ReadStringConstant(const PeImage& image, std::uint32_t va,
                                                 std::size_t maxChars) {
  if (!image.IsInSection(va)) return std::nullopt;
  const std::uint32_t rva = va - image.ImageBase();
  if (auto c = ReadLong(image, rva, maxChars)) return c;
  if (auto c = ReadPlain(image, rva, maxChars)) return c;
  // UTF-16 text is tried last: every text the readers above take stays as
  // they read it.
  if (auto c = ReadWideString(image, rva, maxChars)) return c;
  return ReadWideZeroTerminated(image, rva, maxChars);
}

std::string QuoteConstant(const StringConstant& constant, std::size_t maxChars) {
  // Cut at a character boundary: a UTF-8 lead byte starts each character.
  const std::string& t = constant.text;
  std::size_t chars = 0;
  std::size_t end = 0;
  for (; end < t.size(); ++end) {
    if ((static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) continue;
    if (chars == maxChars) break;
    ++chars;
  }
  std::string out = QuoteText(std::string_view(t).substr(0, end));
  if (constant.cut || end < t.size()) out += "...";
  return out;
}

}  // namespace quiva
