// Helpers shared by the decoder tests: bytes written as hex text, and one call
// of the decoder over exactly those bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextSpan.h"
#include "disasm/DisAsm.h"

namespace quiva::testing {

// "8B 45 08" -> {0x8B, 0x45, 0x08}; blanks between bytes are optional.
inline std::vector<std::uint8_t> Bytes(std::string_view hex) {
  std::vector<std::uint8_t> out;
  auto nibble = [](char c) {
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    i += 2;
  }
  return out;
}

struct Decoded {
  std::string text;
  std::uint32_t length = 0;
  RelativeOperand relative;
  std::vector<TextSpan> spans;
};

inline Decoded Decode(TDisAsm& decoder, const std::vector<std::uint8_t>& bytes,
                      std::size_t code = 0) {
  Decoded d;
  decoder.Disassemble(bytes, code, d.length, d.text, &d.relative, &d.spans);
  return d;
}

// Spans as text, each as kind, its characters and its value:
// `mnemonic "mov", memory "[ebp+$08]"=8, register "ebp", immediate "+$08"=8`.
inline std::string SpansText(const std::string& text, const std::vector<TextSpan>& spans) {
  std::string out;
  for (const TextSpan& span : spans) {
    if (!out.empty()) out += ", ";
    out += SpanKindName(span.kind);
    out += " \"";
    out += span.start <= text.size() ? text.substr(span.start, span.length) : "?";
    out += '"';
    if (span.hasValue) out += "=" + std::to_string(span.value);
  }
  return out;
}

inline Decoded Decode(std::string_view hex) {
  TDisAsm decoder;
  return Decode(decoder, Bytes(hex));
}

}  // namespace quiva::testing
