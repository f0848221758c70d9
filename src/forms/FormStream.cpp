// The form stream decoder: the image's bounded cursor over the resource's
// bytes, with a check before each read that names what ran out and where,
// and one function per level of the grammar.
#include "forms/FormStream.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>

#include "core/ByteCursor.h"
#include "forms/FormErrors.h"

namespace quiva {

namespace {

// The four bytes every form stream opens with; IsFormStream and Signature compare against them.
constexpr std::array<std::uint8_t, 4> kSignature = {'T', 'P', 'F', '0'};

// The 80-bit extended format: 64-bit mantissa with explicit integer bit,
// 15-bit biased exponent, sign. Converted by value so that the result does not
// depend on how wide the host's long double is.
long double ExtendedToLongDouble(const std::array<std::uint8_t, 10>& b) {
  // Bytes 0 to 7 are the little-endian mantissa, and bytes 8 and 9 the exponent, with the sign in
  // the top bit.
  std::uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | b[static_cast<std::size_t>(i)];
  const int exponent = ((b[9] & 0x7F) << 8) | b[8];
  const bool negative = (b[9] & 0x80) != 0;
  long double value = 0;
  // The all-ones exponent is infinity when the fraction below the explicit integer bit is zero,
  // else NaN.
  if (exponent == 0x7FFF) {
    value = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
  } else {
    // One is mantissa 0x8000000000000000 (2^63) with exponent 16383, so ldexp gives 2^(63 - 63) =
    // 1.
    value = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -value : value;
}

// One pass over the stream with the cursor; each read is preceded by a Need check, so running out
// raises an EFormError that names the offset.
class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> bytes) : in_(bytes) {}

  void Component(FormComponent& c, int depth) {
    Deeper(depth);
    // A first byte with high nibble F is a flags byte whose low nibble holds the flags: 0xF2 means
    // a child position value follows, and that value must be one of the integer types.
    if ((Peek() & 0xF0) == 0xF0) {
      c.flags = Byte() & 0x0F;
      if ((c.flags & kFormChildPos) != 0) {
        const std::size_t at = in_.Position();
        FormValue v = Value(depth);
        if (!IsInteger(v.type))
          Fail(at, fmt::format("child position of value type {}", int(v.type)));
        c.childPos = v.integer;
      }
    }
    c.className = ShortString();
    c.name = ShortString();
    Properties(c.properties, depth);
    // A nonzero byte opens a child component one level deeper; the zero byte consumed after the
    // loop closes this component, and only then is it marked complete.
    while (Peek() != 0) {
      c.children.emplace_back();
      Component(c.children.back(), depth + 1);
    }
    Byte();
    c.complete = true;
  }

  [[nodiscard]] std::size_t Position() const { return in_.Position(); }

  void Signature() {
    const std::span<const std::uint8_t> head = in_.Peek(kSignature.size());
    if (head.empty() || std::memcmp(head.data(), kSignature.data(), kSignature.size()) != 0) {
      throw EFormError("Form stream: no TPF0 signature at offset 0x0");
    }
    in_.Skip(kSignature.size());
  }

 private:
  static bool IsInteger(FormValueType t) {
    return t == FormValueType::Int8 || t == FormValueType::Int16 || t == FormValueType::Int32 ||
           t == FormValueType::Int64;
  }

  [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
    throw EFormError(fmt::format("Form stream: {} at offset 0x{:X}", what, at));
  }
  void Deeper(int depth) const {
    // The root is depth 0, so depths 0 to kMaxFormNesting pass and one level more fails.
    if (depth > kMaxFormNesting) {
      Fail(in_.Position(), fmt::format("nesting deeper than {} levels", kMaxFormNesting));
    }
  }
  void Need(std::uint64_t count) const {
    // The count is compared as 64 bits before any narrowing to size_t, so a 32-bit length such as
    // 0xFFFFFFFF fails here instead of being truncated.
    if (count > in_.Left()) {
      Fail(in_.Position(), fmt::format("0x{:X} bytes needed, 0x{:X} left", count, in_.Left()));
    }
  }
  std::uint8_t Peek() const {
    Need(1);
    return in_.Peek(1)[0];
  }
  std::uint8_t Byte() {
    Need(1);
    return in_.U8();
  }
  std::uint64_t Unsigned(int size) {
    Need(static_cast<std::uint64_t>(size));
    switch (size) {
      case 1:
        return in_.U8();
      case 2:
        return in_.U16();
      case 4:
        return in_.U32();
      // Callers pass only 1, 2, 4 or 8, so the default reads 8 bytes.
      default:
        return in_.U64();
    }
  }
  std::string Chars(std::uint64_t count) {
    Need(count);
    const std::span<const std::uint8_t> chars = in_.Bytes(static_cast<std::size_t>(count));
    return std::string(reinterpret_cast<const char*>(chars.data()), chars.size());
  }
  // A length byte, then that many bytes, so at most 255.
  std::string ShortString() { return Chars(Byte()); }

  void Properties(std::vector<FormProperty>& properties, int depth) {
    // Properties run until a zero byte, which is consumed.
    while (Peek() != 0) {
      FormProperty p;
      p.name = ShortString();
      p.value = Value(depth);
      properties.push_back(std::move(p));
    }
    Byte();
  }

  FormValue Value(int depth) {
    Deeper(depth);
    // The type byte's offset is kept so that an error points at the value's start, not at where
    // the read stopped.
    const std::size_t at = in_.Position();
    const std::uint8_t type = Byte();
    // Every number from 0 to kHighestFormValueType is an enumerator, so after this check the
    // switch covers each type.
    if (type > kHighestFormValueType) Fail(at, fmt::format("unknown value type 0x{:02X}", type));
    FormValue v;
    v.type = static_cast<FormValueType>(type);
    switch (v.type) {
      case FormValueType::Null:
      case FormValueType::False:
      case FormValueType::True:
      case FormValueType::Nil:
        break;
      case FormValueType::List:
        while (Peek() != 0) v.list.push_back(Value(depth + 1));
        Byte();
        break;
      case FormValueType::Int8:
        // The casts sign-extend: Int8 byte 0xFF gives -1, and Int16 0x8000 gives -32768.
        v.integer = static_cast<std::int8_t>(Unsigned(1));
        break;
      case FormValueType::Int16:
        v.integer = static_cast<std::int16_t>(Unsigned(2));
        break;
      case FormValueType::Int32:
        v.integer = static_cast<std::int32_t>(Unsigned(4));
        break;
      case FormValueType::Int64:
      case FormValueType::Currency:
        // Currency keeps its raw 64-bit count of ten-thousandths; only the type tells it apart
        // from Int64.
        v.integer = static_cast<std::int64_t>(Unsigned(8));
        break;
      case FormValueType::Extended:
        Need(10);
        std::memcpy(v.extended.data(), in_.Bytes(10).data(), 10);
        v.real = ExtendedToLongDouble(v.extended);
        break;
      case FormValueType::Single: {
        const auto raw = static_cast<std::uint32_t>(Unsigned(4));
        float f = 0;
        std::memcpy(&f, &raw, 4);
        v.real = f;
        break;
      }
      case FormValueType::Date:
      // Date shares Double's eight-byte IEEE layout and is converted the same way.
      case FormValueType::Double: {
        const std::uint64_t raw = Unsigned(8);
        double d = 0;
        std::memcpy(&d, &raw, 8);
        v.real = d;
        break;
      }
      case FormValueType::String:
      case FormValueType::Ident:
        v.text = ShortString();
        break;
      case FormValueType::LString:
      case FormValueType::Utf8String:
        v.text = Chars(Unsigned(4));
        break;
      case FormValueType::WString: {
        const std::uint64_t count = Unsigned(4);
        // The whole string's 2 * count bytes are checked before resize, so a huge count fails
        // before anything is allocated; count is at most 2^32 - 1, so the product cannot overflow.
        Need(2 * count);
        v.wide.resize(static_cast<std::size_t>(count));
        for (char16_t& unit : v.wide) unit = static_cast<char16_t>(Unsigned(2));
        break;
      }
      case FormValueType::Binary: {
        const std::uint64_t count = Unsigned(4);
        Need(count);
        const std::span<const std::uint8_t> data = in_.Bytes(static_cast<std::size_t>(count));
        v.bytes.assign(data.begin(), data.end());
        break;
      }
      case FormValueType::Set:
        // Set element names run until an empty name, which ends the set and is consumed.
        for (std::string s = ShortString(); !s.empty(); s = ShortString())
          v.set.push_back(std::move(s));
        break;
      case FormValueType::Collection:
        while (Peek() != 0) {
          FormCollectionItem item;
          const std::uint8_t next = Peek();
          // A leading 2, 3 or 4 is an Int8, Int16 or Int32 value giving the item's order; any
          // other byte must be the item's list marker.
          if (next == 2 || next == 3 || next == 4) {
            const FormValue order = Value(depth + 1);
            item.hasOrder = true;
            item.orderType = order.type;
            item.order = order.integer;
          }
          const std::size_t listAt = in_.Position();
          // Each item opens like a list, with the list marker.
          if (Byte() != static_cast<std::uint8_t>(FormValueType::List)) {
            Fail(listAt, "collection item without its list marker");
          }
          Properties(item.properties, depth + 1);
          v.items.push_back(std::move(item));
        }
        // The zero byte ends the whole collection.
        Byte();
        break;
    }
    return v;
  }

  ByteCursor in_;
};

}  // namespace

bool IsFormStream(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kSignature.size() &&
         std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

// Only EFormError is caught; used is where the cursor stopped, so on success it counts from the
// signature through the root's closing byte and ignores any bytes after it.
DecodedForm DecodeFormStream(std::span<const std::uint8_t> stream) {
  DecodedForm form;
  Decoder decoder(stream);
  try {
    decoder.Signature();
    decoder.Component(form.root, 0);
  } catch (const EFormError& e) {
    form.error = e.what();
  }
  form.used = decoder.Position();
  return form;
}

}  // namespace quiva
