// Reading and quoting of text constants. A long-string constant is taken on
// the evidence of its header alone (the -1 reference count is what the
// compiler writes for constants); short and zero-terminated texts have no
// header, so they must look like text throughout.
#include "symbols/StringConstant.h"

#include <fmt/format.h>

#include <span>

#include "core/Ansi.h"
#include "core/LittleEndian.h"

namespace quiva {

namespace {

bool IsTextByte(std::uint8_t b) {
  return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n' || b >= 0xA0;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE code units to UTF-8; an unpaired surrogate becomes U+FFFD.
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
    AppendUtf8(out, cp);
  }
  return out;
}

std::optional<StringConstant> ReadLong(const PeImage& image, std::uint32_t rva,
                                       std::size_t maxChars) {
  if (rva < 8) return std::nullopt;
  const auto front = image.BytesAtRva(rva - 8);
  if (front.size() < 9 || LoadLe32(&front[0]) != 0xFFFFFFFF) return std::nullopt;
  const std::uint32_t length = LoadLe32(&front[4]);
  if (length == 0 || length > kMaxLongStringLength) return std::nullopt;
  // From Delphi 2009 on a code page and the element size come first; an
  // element size of 2 makes the characters UTF-16.
  std::uint32_t element = 1;
  if (rva >= 12) {
    const auto header = image.BytesAtRva(rva - 12);
    if (header.size() >= 12 && header[2] == 2 && header[3] == 0) element = 2;
  }
  const auto chars = front.subspan(8);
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

}  // namespace

std::optional<StringConstant> ReadStringConstant(const PeImage& image, std::uint32_t va,
                                                 std::size_t maxChars) {
  if (!image.IsInSection(va)) return std::nullopt;
  const std::uint32_t rva = va - image.ImageBase();
  if (auto c = ReadLong(image, rva, maxChars)) return c;
  return ReadPlain(image, rva, maxChars);
}

std::string QuoteConstant(const StringConstant& constant, std::size_t maxChars) {
  std::string out = "\"";
  std::size_t chars = 0;
  bool cut = constant.cut;
  const std::string& t = constant.text;
  for (std::size_t i = 0; i < t.size();) {
    if (chars == maxChars) {
      cut = true;
      break;
    }
    const auto c = static_cast<unsigned char>(t[i]);
    std::size_t width = 1;
    if (c >= 0xF0) {
      width = 4;
    } else if (c >= 0xE0) {
      width = 3;
    } else if (c >= 0xC0) {
      width = 2;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02X}", c);
    } else {
      out.append(t, i, width);
    }
    i += width;
    ++chars;
  }
  out += '"';
  if (cut) out += "...";
  return out;
}

}  // namespace quiva
