// Escaping of control characters in text outputs.
#include "core/Escape.h"

#include <algorithm>

namespace quiva {

void AppendControlEscape(std::string& out, unsigned char b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  switch (b) {
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      out += "\\x";
      out += kDigits[b >> 4];
      out += kDigits[b & 0xF];
  }
}

std::string EscapeControls(std::string_view text) {
  // Nearly every text has none: it is returned without a second pass.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return IsControlByte(static_cast<unsigned char>(c)); })) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (IsControlByte(b)) {
      AppendControlEscape(out, b);
    } else {
      out += c;
    }
  }
  return out;
}

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (IsControlByte(b)) {
      AppendControlEscape(out, b);
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace quiva
