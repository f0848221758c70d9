// The integer reading of typed and displayed numbers.
#include "core/IntegerReading.h"

namespace quiva {

std::optional<std::int32_t> ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;

  std::uint64_t value = 0;
  if (hex) {
    const std::optional<std::uint32_t> digits = ReadHexDigits(text.substr(i));
    if (!digits) return std::nullopt;
    value = *digits;
  } else {
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // Past 31 bits nothing can bring the value back into range.
      if (value > 0x7FFFFFFFull) return std::nullopt;
    }
  }
  const auto bits = static_cast<std::uint32_t>(value);
  const std::uint32_t result = negative ? 0u - bits : bits;
  return static_cast<std::int32_t>(result);
}

std::optional<std::uint32_t> ReadHexDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Past 32 bits nothing can bring the value back into range.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace quiva
