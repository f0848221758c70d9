// A recursive reader of the form text. Nesting follows the text, so it is
// bounded like the decoder's.
#include "forms/FormTextReader.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Ansi.h"
#include "forms/FormErrors.h"
#include "forms/FormStream.h"

namespace quiva {

namespace {

// Any byte from 0x80 up counts as a name character, so UTF-8 names are read as they stand.
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The Windows-1252 byte of a UTF-16 unit, or -1.
int AnsiByteOf(char16_t unit) {
  // Units below 0x80 and from A0 to FF are their own Windows-1252 byte. Only bytes 80 to 9F are
  // searched through AnsiCodePoint.
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int b = 0x80; b < 0xA0; ++b) {
    if (AnsiCodePoint(static_cast<unsigned char>(b)) == unit) return b;
  }
  return -1;
}

// Builds the 10-byte x87 extended layout: 8 little-endian mantissa bytes with an explicit integer
// bit, then a 15-bit exponent biased by 16383 with the sign in the top bit. Example: 1.0 gives
// frexp 0.5 and e = 1, so the mantissa is 8000000000000000 and the exponent is 3FFF.
std::array<std::uint8_t, 10> ToExtended(long double value) {
  std::array<std::uint8_t, 10> b{};
  const bool negative = std::signbit(value);
  value = std::fabs(value);
  std::uint64_t mantissa = 0;
  int biased = 0;
  if (std::isinf(value)) {
    mantissa = 0x8000000000000000ull;
    biased = 0x7FFF;
  } else if (std::isnan(value)) {
    mantissa = 0xC000000000000000ull;
    biased = 0x7FFF;
  } else if (value != 0) {
    int e = 0;
    const long double m = std::frexp(value, &e);  // value = m * 2^e, m in [0.5, 1)
    // Because m lies in [0.5, 1), m * 2^64 sets the top bit, which is the explicit integer bit,
    // and still fits in 64 bits.
    mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    biased = e - 1 + 16383;
    if (biased < 1) {  // a denormal: the exponent stays at its least
      mantissa = 1 - biased < 64 ? mantissa >> (1 - biased) : 0;
      biased = 0;
    }
  }
  for (int i = 0; i < 8; ++i)
    b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  b[8] = static_cast<std::uint8_t>(biased);
  b[9] = static_cast<std::uint8_t>((biased >> 8) | (negative ? 0x80 : 0));
  return b;
}

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  std::vector<std::uint8_t> Read() {
    Put({'T', 'P', 'F', '0'});
    Object(0);
    Blanks();
    if (pos_ != text_.size()) Fail("text after the last end");
    return out_;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EFormError(fmt::format("Form text: {} on line {}", what, line_));
  }
  // Counts newlines as it skips blanks, so line_ names the line for Fail.
  void Blanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++pos_;
    }
  }
  // Returns '\0' at the end of the text. Loops waiting for ')', ']', '>' or '}' then reach a
  // branch that fails instead of running on.
  char PeekChar() {
    Blanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Expect(char c) {
    if (PeekChar() != c) Fail(fmt::format("'{}' expected", c));
    ++pos_;
  }
  std::string Ident() {
    if (!IsIdentStart(PeekChar())) Fail("a name expected");
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (IsIdentChar(text_[pos_]) || text_[pos_] == '.')) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }
  // Matches only a whole word and consumes nothing. Example: "ending" does not match "end".
  bool PeekWord(std::string_view word) {
    PeekChar();
    if (text_.substr(pos_, word.size()) != word) return false;
    const std::size_t after = pos_ + word.size();
    return after >= text_.size() || !IsIdentChar(text_[after]);
  }

  void Put(std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) out_.push_back(b);
  }
  void PutN(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void PutShortString(const std::string& s) {
    if (s.size() > 255) Fail("a name longer than 255 bytes");
    out_.push_back(static_cast<std::uint8_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // Uses the smallest of the 1, 2, 4 or 8 byte forms whose signed range holds v, written
  // little-endian. Example: -200 is outside -128..127, so it is written as tag 3 followed by 38
  // FF.
  void PutInteger(std::int64_t v) {
    if (v >= -128 && v <= 127) {
      Put({2});
      PutN(static_cast<std::uint64_t>(v), 1);
    } else if (v >= -32768 && v <= 32767) {
      Put({3});
      PutN(static_cast<std::uint64_t>(v), 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      Put({4});
      PutN(static_cast<std::uint64_t>(v), 4);
    } else {
      Put({19});
      PutN(static_cast<std::uint64_t>(v), 8);
    }
  }

  void Deeper(int depth) const {
    if (depth > kMaxFormNesting) Fail("nesting too deep");
  }

  // The leading keyword is consumed by the first Ident. A single name is the class; with "name:
  // Class" the first name is the component name. The flags byte is written only when a flag is
  // set, and the child position follows it. Properties run until "end" or a child keyword, and a 0
  // byte ends them; children run until "end", and another 0 byte ends them.
  void Object(int depth) {
    Deeper(depth);
    std::uint8_t flags = 0;
    if (PeekWord("inherited")) {
      flags = kFormInherited;
    } else if (PeekWord("inline")) {
      flags = kFormInline;
    } else if (!PeekWord("object")) {
      Fail("object, inherited or inline expected");
    }
    Ident();
    std::string name;
    std::string className = Ident();
    if (PeekChar() == ':') {
      ++pos_;
      name = className;
      className = Ident();
    }
    std::int64_t childPos = 0;
    if (PeekChar() == '[') {
      ++pos_;
      childPos = Integer();
      Expect(']');
      flags |= kFormChildPos;
    }
    if (flags != 0) {
      out_.push_back(static_cast<std::uint8_t>(0xF0 | flags));
      if ((flags & kFormChildPos) != 0) PutInteger(childPos);
    }
    PutShortString(className);
    PutShortString(name);
    while (!PeekWord("end") && !PeekWord("object") && !PeekWord("inherited") &&
           !PeekWord("inline")) {
      Property(depth);
    }
    out_.push_back(0);
    while (!PeekWord("end")) Object(depth + 1);
    Ident();
    out_.push_back(0);
  }

  void Property(int depth) {
    PutShortString(Ident());
    Expect('=');
    Value(depth);
  }

  // A sign alone, or no digits, fails, because strtoll leaves end on the first character.
  std::int64_t Integer() {
    PeekChar();
    const std::size_t start = pos_;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    const std::string digits(text_.substr(start, pos_ - start));
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0') Fail("an integer expected");
    return v;
  }

  // A '.', 'E' or 'e', or a sign right after an exponent letter, makes the number a float. A
  // suffix s, c or d (in either case) sends even a plain integer down the float path; for example
  // "12c" is read by strtold and then rounded.
  void Number() {
    const std::size_t start = pos_;
    bool isFloat = false;
    if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (IsDigit(c)) {
        ++pos_;
      } else if (c == '.' || c == 'E' || c == 'e' ||
                 ((c == '-' || c == '+') && (text_[pos_ - 1] == 'E' || text_[pos_ - 1] == 'e'))) {
        isFloat = true;
        ++pos_;
      } else {
        break;
      }
    }
    const std::string number(text_.substr(start, pos_ - start));
    char suffix = pos_ < text_.size() ? text_[pos_] : '\0';
    if (suffix == 's' || suffix == 'c' || suffix == 'd' || suffix == 'S' || suffix == 'C' ||
        suffix == 'D') {
      ++pos_;
    } else {
      suffix = '\0';
    }
    char* end = nullptr;
    if (!isFloat && suffix == '\0') {
      errno = 0;
      const long long v = std::strtoll(number.c_str(), &end, 10);
      // Integers outside the 64-bit range are refused rather than clamped.
      if (*end != '\0' || errno == ERANGE) Fail("a bad integer");
      PutInteger(v);
      return;
    }
    const long double v = std::strtold(number.c_str(), &end);
    if (*end != '\0') Fail("a bad number");
    // OR-ing with 0x20 lowercases the suffix. No suffix gives ' ', which falls to the extended
    // default.
    switch (suffix | 0x20) {
      case 's': {
        const float f = static_cast<float>(v);
        std::uint32_t raw = 0;
        std::memcpy(&raw, &f, 4);
        Put({15});
        PutN(raw, 4);
        return;
      }
      case 'c':
        Put({16});
        PutN(static_cast<std::uint64_t>(std::llroundl(v)), 8);
        return;
      case 'd': {
        const double d = static_cast<double>(v);
        std::uint64_t raw = 0;
        std::memcpy(&raw, &d, 8);
        Put({17});
        PutN(raw, 8);
        return;
      }
      default: {
        Put({5});
        const auto b = ToExtended(v);
        out_.insert(out_.end(), b.begin(), b.end());
      }
    }
  }

  // 'text', #n and + continuations, as UTF-16 units. Pieces join when they
  // touch or when a "+" stands between them; strings apart are list items.
  std::u16string Text() {
    std::u16string units;
    PeekChar();
    for (;;) {
      const char c = pos_ < text_.size() ? text_[pos_] : '\0';
      if (c == '\'') {
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated string");
          if (text_[pos_] == '\'') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
              units += u'\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          units += static_cast<char16_t>(static_cast<unsigned char>(text_[pos_]));
          ++pos_;
        }
      } else if (c == '#') {
        ++pos_;
        const std::int64_t code = Integer();
        if (code < 0 || code > 0xFFFF) Fail("a character code out of range");
        units += static_cast<char16_t>(code);
      } else if (PeekChar() == '+') {
        ++pos_;
        PeekChar();
      } else {
        return units;
      }
    }
  }

  void Value(int depth) {
    Deeper(depth);
    const char c = PeekChar();
    if (c == '(') {
      ++pos_;
      Put({1});
      while (PeekChar() != ')') Value(depth + 1);
      ++pos_;
      Put({0});
    } else if (c == '[') {
      ++pos_;
      Put({11});
      // The comma between set members is optional, so "[a b]" reads the same as "[a, b]".
      while (PeekChar() != ']') {
        PutShortString(Ident());
        if (PeekChar() == ',') ++pos_;
      }
      ++pos_;
      Put({0});
    } else if (c == '<') {
      ++pos_;
      Put({14});
      while (PeekChar() != '>') {
        if (!PeekWord("item")) Fail("item expected");
        Ident();
        if (PeekChar() == '[') {
          ++pos_;
          PutInteger(Integer());
          Expect(']');
        }
        Put({1});
        while (!PeekWord("end")) Property(depth + 1);
        Ident();
        Put({0});
      }
      ++pos_;
      Put({0});
    } else if (c == '{') {
      ++pos_;
      std::vector<std::uint8_t> bytes;
      int high = -1;
      // Blanks and line breaks between digits are skipped by PeekChar, so the multi-line
      // hexadecimal layout reads back.
      while (PeekChar() != '}') {
        if (pos_ >= text_.size()) Fail("'}' expected");
        const char h = text_[pos_++];
        int digit = -1;
        if (IsDigit(h)) digit = h - '0';
        if (h >= 'A' && h <= 'F') digit = h - 'A' + 10;
        if (h >= 'a' && h <= 'f') digit = h - 'a' + 10;
        if (digit < 0) Fail("a hexadecimal digit expected");
        if (high < 0) {
          high = digit;
        } else {
          bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
          high = -1;
        }
      }
      ++pos_;
      if (high >= 0) Fail("an odd number of hexadecimal digits");
      Put({10});
      PutN(bytes.size(), 4);
      out_.insert(out_.end(), bytes.begin(), bytes.end());
    } else if (c == '\'' || c == '#') {
      // The string form depends on the units. If every unit has a Windows-1252 byte, up to 255
      // bytes use the short form with a one-byte length, and longer ones (300, say) use a 4-byte
      // length. If any unit has no such byte, the whole text is written as 2-byte UTF-16 units.
      const std::u16string units = Text();
      std::string ansi;
      bool fits = true;
      for (char16_t u : units) {
        const int b = AnsiByteOf(u);
        if (b < 0) {
          fits = false;
          break;
        }
        ansi += static_cast<char>(b);
      }
      if (!fits) {
        Put({18});
        PutN(units.size(), 4);
        for (char16_t u : units) PutN(u, 2);
      } else if (ansi.size() <= 255) {
        Put({6});
        PutShortString(ansi);
      } else {
        Put({12});
        PutN(ansi.size(), 4);
        out_.insert(out_.end(), ansi.begin(), ansi.end());
      }
    } else if (IsDigit(c) || c == '-' || c == '+') {
      Number();
    } else if (IsIdentStart(c)) {
      const std::string ident = Ident();
      // Only these exact spellings are keywords; "true" is written as an ordinary identifier.
      if (ident == "False") {
        Put({8});
      } else if (ident == "True") {
        Put({9});
      } else if (ident == "nil") {
        Put({13});
      } else if (ident == "Null") {
        Put({0});
      } else {
        Put({7});
        PutShortString(ident);
      }
    } else {
      Fail("a value expected");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> FormTextToStream(std::string_view text) {
  return TextReader(text).Read();
}

}  // namespace quiva
