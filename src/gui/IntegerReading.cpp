// The integer reading and the go-to dialog's address.
#include "gui/IntegerReading.h"

namespace quiva::gui {

namespace {

// The value of one hexadecimal digit in either case, 0 to 15, or -1 for any other character; both
// hexadecimal readers below rely on the -1 to reject the whole text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits up to the end; leading zeros do not count against the
// eight digits a 32-bit value has room for.
std::optional<std::uint32_t> HexDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  int significant = 0;
  for (const char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    // Zeros before the first nonzero digit are not counted, so "000000001" has one significant
    // digit. A ninth significant digit fails before the multiplication, so value * 16 never leaves
    // 32 bits: "FFFFFFFF" reads, "100000000" does not.
    if (value != 0 || d != 0) ++significant;
    if (significant > 8) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

std::optional<std::uint32_t> DecimalDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The check after each digit keeps the 64-bit sum below 10 * 2^31, so it cannot overflow:
    // "2147483647" reads, "2147483648" fails on its last digit.
    if (value > 0x7FFFFFFF) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::int32_t> ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // Only one sign is taken; a second one is left in rest, where no reader accepts it.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::string_view rest = text.substr(i);
  std::optional<std::uint32_t> magnitude;
  // "0x" is tested before the one-character prefixes; a lone "0x" or "$" leaves no digits and
  // fails in HexDigits.
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    magnitude = HexDigits(rest.substr(2));
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    magnitude = HexDigits(rest.substr(1));
  } else {
    magnitude = DecimalDigits(rest);
  }
  if (!magnitude) return std::nullopt;
  // Two's complement wrap, as a 32-bit register holds it.
  const std::uint32_t value = negative ? 0u - *magnitude : *magnitude;
  // For example, "-1" gives 0xFFFFFFFF and reads as -1; "$80000000" and "-$80000000" both read as
  // -2147483648.
  return static_cast<std::int32_t>(value);
}

std::optional<std::uint32_t> ReadHexAddress(std::string_view text) {
  // Unlike HexDigits, leading zeros count here, so "000000001" fails; eight digits at most also
  // keep the value within 32 bits.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

}  // namespace quiva::gui
