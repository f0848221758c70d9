// The form text printer. Layout rules follow the IDE's text: two blanks per
// level, strings cut into pieces of at most 64 characters joined by " +",
// binary data as 64 hexadecimal digits per line, "end>" and ")" closing on
// the last item's line.
#include "forms/FormText.h"

#include <fmt/format.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Ansi.h"

namespace quiva {

namespace {

// Each string piece holds at most this many characters before the printer writes " +" and
// continues on a new line.
constexpr std::size_t kLineLength = 64;
// A binary value with at least this many bytes is printed one line per 32 bytes, which is 64
// hexadecimal digits; a shorter one stays on the property's line, as in "{0A0B}".
constexpr std::size_t kBytesPerLine = 32;

// Decodes one UTF-8 sequence at i; false (i unchanged) when it is no valid one.
bool NextUtf8(const std::string& s, std::size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra = 0;
  char32_t value = 0;
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    value = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    value = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    value = b0 & 0x07;
  } else {
    return false;
  }
  // At least `extra` bytes must follow the lead byte; the check is written as a subtraction so
  // that i + extra cannot run past the end.
  if (s.size() - i <= static_cast<std::size_t>(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3F);
  }
  // The least value each sequence length may encode; a smaller value, such as C0 80 giving 0, is
  // an overlong form and is refused.
  static constexpr char32_t kLowest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kLowest[extra] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
    return false;
  cp = value;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

// An all-ASCII string is valid UTF-8, so plain names pass through FormNameText unchanged.
bool IsUtf8(const std::string& s) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (!NextUtf8(s, i, cp)) return false;
  }
  return true;
}

class Printer {
 public:
  // Properties are written before children, and each nesting step indents two more blanks. A
  // component that broke off after its header is still printed, but without the closing "end".
  void Component(const FormComponent& c) {
    // A component whose header the stream broke off in was never read.
    if (c.className.empty() && !c.complete) return;
    Indent();
    if ((c.flags & kFormInherited) != 0) {
      out_ += "inherited ";
    } else if ((c.flags & kFormInline) != 0) {
      out_ += "inline ";
    } else {
      out_ += "object ";
    }
    if (!c.name.empty()) out_ += FormNameText(c.name) + ": ";
    out_ += FormNameText(c.className);
    // The child position is written only when its flag is set, so a position of 0 is still printed
    // as " [0]".
    if ((c.flags & kFormChildPos) != 0) out_ += fmt::format(" [{}]", c.childPos);
    out_ += '\n';
    ++level_;
    for (const FormProperty& p : c.properties) Property(p);
    for (const FormComponent& child : c.children) Component(child);
    --level_;
    if (c.complete) {
      Indent();
      out_ += "end\n";
    }
  }

  void Property(const FormProperty& p) {
    Indent();
    out_ += FormNameText(p.name) + " = ";
    Value(p.value);
    out_ += '\n';
  }

  void Value(const FormValue& v) {
    switch (v.type) {
      case FormValueType::Null:
        out_ += "Null";
        break;
      case FormValueType::False:
        out_ += "False";
        break;
      case FormValueType::True:
        out_ += "True";
        break;
      case FormValueType::Nil:
        out_ += "nil";
        break;
      case FormValueType::Ident:
        out_ += FormNameText(v.text);
        break;
      case FormValueType::Int8:
      case FormValueType::Int16:
      case FormValueType::Int32:
      case FormValueType::Int64:
        out_ += std::to_string(v.integer);
        break;
      case FormValueType::Currency:
        out_ += std::to_string(v.integer) + "c";
        break;
      case FormValueType::Extended:
      case FormValueType::Double:
        out_ += FormFloatText(v.real, v.type);
        break;
      case FormValueType::Single:
        out_ += FormFloatText(v.real, v.type) + "s";
        break;
      case FormValueType::Date:
        out_ += FormFloatText(v.real, v.type) + "d";
        break;
      case FormValueType::String:
      case FormValueType::LString:
      case FormValueType::WString:
      case FormValueType::Utf8String:
        Text(FormStringUnits(v));
        break;
      case FormValueType::Binary:
        Binary(v.bytes);
        break;
      case FormValueType::Set:
        out_ += '[';
        for (std::size_t i = 0; i < v.set.size(); ++i) {
          if (i > 0) out_ += ", ";
          out_ += FormNameText(v.set[i]);
        }
        out_ += ']';
        break;
      // Each item starts on its own line, one level deeper. The ')' follows the last item with no
      // line break, giving "item)"; an empty list prints "()".
      case FormValueType::List:
        out_ += '(';
        ++level_;
        for (const FormValue& item : v.list) {
          NewLine();
          Value(item);
        }
        --level_;
        out_ += ')';
        break;
      // Each item is written as "item [order]", then its properties two levels below the '<'
      // level, then "end" at the item's level. The '>' is appended straight after the last "end",
      // giving "end>".
      case FormValueType::Collection:
        out_ += '<';
        ++level_;
        for (const FormCollectionItem& item : v.items) {
          NewLine();
          out_ += "item";
          if (item.hasOrder) out_ += fmt::format(" [{}]", item.order);
          out_ += '\n';
          ++level_;
          for (const FormProperty& p : item.properties) Property(p);
          --level_;
          Indent();
          out_ += "end";
        }
        --level_;
        out_ += '>';
        break;
    }
  }

  // FormValueText starts at level 1, so the lines of a nested value are indented as they would be
  // under a property of the root.
  void SetLevel(int level) { level_ = level; }
  [[nodiscard]] const std::string& Out() const { return out_; }

 private:
  void Indent() { out_.append(2 * static_cast<std::size_t>(level_), ' '); }
  void NewLine() {
    out_ += '\n';
    Indent();
  }

  // Printable ASCII goes in quotes (a quote doubled); everything else as #n.
  void Text(const std::u16string& s) {
    if (s.empty()) {
      out_ += "''";
      return;
    }
    ++level_;
    if (s.size() > kLineLength) NewLine();
    std::size_t i = 0;
    std::size_t lineStart = 0;
    const auto literal = [](char16_t c) { return c >= u' ' && c < 0x7F; };
    while (i < s.size()) {
      bool lineBreak = false;
      if (literal(s[i])) {
        out_ += '\'';
        do {
          out_ += static_cast<char>(s[i]);
          if (s[i] == u'\'') out_ += '\'';
          ++i;
        } while (i < s.size() && literal(s[i]) && i - lineStart < kLineLength);
        out_ += '\'';
      } else {
        out_ += '#';
        out_ += std::to_string(static_cast<unsigned>(s[i]));
        ++i;
      }
      // The break is taken only when more units follow, so the last piece never ends in " +".
      if (i - lineStart >= kLineLength) lineBreak = true;
      if (lineBreak && i < s.size()) {
        out_ += " +";
        NewLine();
        lineStart = i;
      }
    }
    --level_;
  }

  void Binary(const std::vector<std::uint8_t>& bytes) {
    out_ += '{';
    ++level_;
    // Exactly 32 bytes already counts as multi-line: one line of 64 digits, with '}' directly
    // after it.
    const bool multiLine = bytes.size() >= kBytesPerLine;
    for (std::size_t i = 0; i < bytes.size(); i += kBytesPerLine) {
      if (multiLine) NewLine();
      static constexpr char kHex[] = "0123456789ABCDEF";
      for (std::size_t k = i; k < bytes.size() && k < i + kBytesPerLine; ++k) {
        out_ += kHex[bytes[k] >> 4];
        out_ += kHex[bytes[k] & 15];
      }
    }
    --level_;
    out_ += '}';
  }

  std::string out_;
  int level_ = 0;
};

// A trailing '\n' adds no empty last line, and empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Compares in T's own precision, so "1e-01" counts as exact for a single-precision 0.1 even though
// it is not exact in long double.
template <typename T>
bool ReadsBack(const char* text, long double value) {
  const long double back = std::strtold(text, nullptr);
  return static_cast<T>(back) == static_cast<T>(value);
}

}  // namespace

std::string FormNameText(const std::string& bytes) {
  // Bytes that are not valid UTF-8 are converted whole, not only the bytes that fail to decode.
  return IsUtf8(bytes) ? bytes : AnsiToUtf8(bytes);
}

// Invalid UTF-8 bytes in a Utf8String fall back one byte at a time to AnsiCodePoint, and the
// decoding then resumes at the next byte.
std::u16string FormStringUnits(const FormValue& value) {
  std::u16string units;
  if (value.type == FormValueType::WString) return value.wide;
  const std::string& s = value.text;
  units.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    if (value.type == FormValueType::Utf8String && NextUtf8(s, i, cp)) {
      // A code point above FFFF becomes a surrogate pair. Example: 1F600 minus 10000 is F600; F600
      // >> 10 is 3D, giving D83D, and F600 & 3FF is 200, giving DE00.
      if (cp >= 0x10000) {
        units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        units += static_cast<char16_t>(cp);
      }
      continue;
    }
    units += AnsiCodePoint(static_cast<unsigned char>(s[i]));
    ++i;
  }
  return units;
}

// For each digit count from 1 up to maxDigits, the value is printed in %e form and the loop stops
// at the first count that reads back equal. If no count reads back equal, the buffer keeps the
// maxDigits form.
std::string FormFloatText(long double value, FormValueType type) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // The sign of zero is kept, so a negative zero prints "-0".
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The fewest significant digits that read back to the same number.
  const int maxDigits = type == FormValueType::Single                                     ? 9
                        : type == FormValueType::Extended && LDBL_MANT_DIG > DBL_MANT_DIG ? 21
                                                                                          : 17;
  char buffer[64];
  for (int digits = 1; digits <= maxDigits; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*Le", digits - 1, value);
    const bool same = type == FormValueType::Single     ? ReadsBack<float>(buffer, value)
                      : type == FormValueType::Extended ? ReadsBack<long double>(buffer, value)
                                                        : ReadsBack<double>(buffer, value);
    if (same) break;
  }
  // buffer: [-]d[.ddd]e(+|-)xx
  std::string text(buffer);
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const std::size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Decimal exponents from -5 to 17 print in fixed form; any other exponent uses "E". Examples:
  // digits "15" with exponent 0 give "1.5"; digits "12" with exponent 3 give "1200"; digits "25"
  // with exponent -4 give "0.00025"; exponent 20 gives "1E20".
  if (exponent >= -5 && exponent < 18) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
      } else {
        out.append(digits, 0, whole);
        out += '.';
        out.append(digits, whole);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += fmt::format("E{}", exponent);
  }
  return out;
}

std::vector<std::string> FormTextLines(const FormComponent& root) {
  Printer printer;
  printer.Component(root);
  return SplitLines(printer.Out());
}

std::string FormValueText(const FormValue& value) {
  Printer printer;
  printer.SetLevel(1);
  printer.Value(value);
  return printer.Out();
}

}  // namespace quiva
