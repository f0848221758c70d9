// The form stream builder.
#include "FormStreamBuilder.h"

#include <cstring>

namespace quiva::testing {

FormStreamBuilder::FormStreamBuilder(bool signature) {
  // The signature goes first because every later call only appends; a builder made with false
  // starts empty, for streams that lack the signature.
  if (signature) bytes_ = {'T', 'P', 'F', '0'};
}

FormStreamBuilder& FormStreamBuilder::Le(std::uint64_t v, int size) {
  // Writes the low size bytes of v, least significant first, and drops the higher ones: Le(0x1234,
  // 2) appends 34 12, while Le(0x1234, 1) appends only 34.
  for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

FormStreamBuilder& FormStreamBuilder::Short(std::string_view text) {
  // The length is cut to one byte, so a 300-byte text writes length 44 followed by all 300 bytes;
  // nothing refuses it, which lets a test state such a stream.
  Byte(static_cast<std::uint8_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

FormStreamBuilder& FormStreamBuilder::Raw(const std::vector<std::uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

FormStreamBuilder& FormStreamBuilder::Object(std::string_view className, std::string_view name,
                                             std::uint8_t flags, std::int32_t childPos) {
  // Flags 0 writes no prefix byte at all; otherwise the flags are ORed into the high nibble, so
  // flags 2 gives 0xF2.
  if (flags != 0) {
    Byte(static_cast<std::uint8_t>(0xF0 | flags));
    // The child position goes through Int, so childPos 5 appears as tag 2 and 05, while 1000 takes
    // the Int16 form.
    if ((flags & 2) != 0) Int(childPos);
  }
  return Short(className).Short(name);
}

FormStreamBuilder& FormStreamBuilder::Int8(std::int8_t v) {
  // Each fixed-width integer is its tag byte followed by the value's two's-complement bytes,
  // little-endian; Int16(-2), for example, appends 03 FE FF.
  return Byte(2).Le(static_cast<std::uint8_t>(v), 1);
}
FormStreamBuilder& FormStreamBuilder::Int16(std::int16_t v) {
  return Byte(3).Le(static_cast<std::uint16_t>(v), 2);
}
FormStreamBuilder& FormStreamBuilder::Int32(std::int32_t v) {
  return Byte(4).Le(static_cast<std::uint32_t>(v), 4);
}
FormStreamBuilder& FormStreamBuilder::Int64(std::int64_t v) {
  return Byte(19).Le(static_cast<std::uint64_t>(v), 8);
}

FormStreamBuilder& FormStreamBuilder::Int(std::int64_t v) {
  // Picks the narrowest width whose signed range holds v: 127 is Int8, 128 is Int16, 40000 is
  // Int32 and 1 << 40 is Int64.
  if (v >= -128 && v <= 127) return Int8(static_cast<std::int8_t>(v));
  if (v >= -32768 && v <= 32767) return Int16(static_cast<std::int16_t>(v));
  if (v >= INT32_MIN && v <= INT32_MAX) return Int32(static_cast<std::int32_t>(v));
  return Int64(v);
}

FormStreamBuilder& FormStreamBuilder::Extended(std::initializer_list<std::uint8_t> tenBytes) {
  // The list is not counted against ten; whatever bytes are given follow tag 5 as they are.
  Byte(5);
  bytes_.insert(bytes_.end(), tenBytes.begin(), tenBytes.end());
  return *this;
}

FormStreamBuilder& FormStreamBuilder::Str(std::string_view bytes) { return Byte(6).Short(bytes); }
FormStreamBuilder& FormStreamBuilder::Ident(std::string_view name) { return Byte(7).Short(name); }

FormStreamBuilder& FormStreamBuilder::Binary(const std::vector<std::uint8_t>& bytes) {
  Byte(10).Le(bytes.size(), 4);
  return Raw(bytes);
}

FormStreamBuilder& FormStreamBuilder::Set(std::initializer_list<std::string_view> names) {
  // Each name is a Short string and the closing zero byte ends the list, so an empty set is just
  // 0B 00.
  Byte(11);
  for (std::string_view n : names) Short(n);
  return Byte(0);
}

FormStreamBuilder& FormStreamBuilder::LStr(std::string_view bytes) {
  // Unlike Str, the length takes four little-endian bytes, so texts longer than 255 bytes keep
  // their full length.
  Byte(12).Le(bytes.size(), 4);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

FormStreamBuilder& FormStreamBuilder::Single(float v) {
  std::uint32_t raw = 0;
  // memcpy copies the float's bit pattern without conversion, so 1.0f becomes 00 00 80 3F after
  // the tag.
  std::memcpy(&raw, &v, 4);
  return Byte(15).Le(raw, 4);
}

FormStreamBuilder& FormStreamBuilder::Currency(std::int64_t tenThousandths) {
  // The value is stored as given, in ten-thousandths: 1.5 is passed as 15000 and written as eight
  // little-endian bytes.
  return Byte(16).Le(static_cast<std::uint64_t>(tenThousandths), 8);
}

FormStreamBuilder& FormStreamBuilder::Date(double v) {
  std::uint64_t raw = 0;
  std::memcpy(&raw, &v, 8);
  return Byte(17).Le(raw, 8);
}

FormStreamBuilder& FormStreamBuilder::WStr(std::u16string_view units) {
  // The length counts UTF-16 units, not bytes, and each unit takes two little-endian bytes, so
  // u"ab" writes length 2 and then 61 00 62 00.
  Byte(18).Le(units.size(), 4);
  for (char16_t u : units) Le(u, 2);
  return *this;
}

FormStreamBuilder& FormStreamBuilder::Utf8(std::string_view bytes) {
  Byte(20).Le(bytes.size(), 4);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

FormStreamBuilder& FormStreamBuilder::Double(double v) {
  std::uint64_t raw = 0;
  std::memcpy(&raw, &v, 8);
  return Byte(21).Le(raw, 8);
}

}  // namespace quiva::testing
