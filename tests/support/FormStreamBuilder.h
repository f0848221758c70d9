// FormStreamBuilder: states a binary form stream byte by byte in the words
// of its grammar, so that a test reads like the stream it builds:
//   FormStreamBuilder().Object("TForm1", "Form1").Prop("Left").Int8(8).End().End()
// Nothing is checked: damaged streams are stated with the same calls and Raw.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quiva::testing {

class FormStreamBuilder {
 public:
  // Starts with the "TPF0" signature unless told not to.
  explicit FormStreamBuilder(bool signature = true);

  // A component header: the flags byte (0xF0 | flags) when flags is not 0,
  // then the child position as the smallest integer value when flags has 2.
  FormStreamBuilder& Object(std::string_view className, std::string_view name,
                            std::uint8_t flags = 0, std::int32_t childPos = 0);
  FormStreamBuilder& Prop(std::string_view name) { return Short(name); }
  // The zero byte that ends properties, children, lists and collections.
  FormStreamBuilder& End() { return Byte(0); }

  FormStreamBuilder& Null() { return Byte(0); }
  FormStreamBuilder& List() { return Byte(1); }
  FormStreamBuilder& Int8(std::int8_t v);
  FormStreamBuilder& Int16(std::int16_t v);
  FormStreamBuilder& Int32(std::int32_t v);
  FormStreamBuilder& Int64(std::int64_t v);
  // The integer in the smallest of Int8, Int16, Int32, Int64.
  FormStreamBuilder& Int(std::int64_t v);
  FormStreamBuilder& Extended(std::initializer_list<std::uint8_t> tenBytes);
  FormStreamBuilder& Str(std::string_view bytes);
  FormStreamBuilder& Ident(std::string_view name);
  FormStreamBuilder& False() { return Byte(8); }
  FormStreamBuilder& True() { return Byte(9); }
  FormStreamBuilder& Binary(const std::vector<std::uint8_t>& bytes);
  FormStreamBuilder& Set(std::initializer_list<std::string_view> names);
  FormStreamBuilder& LStr(std::string_view bytes);
  FormStreamBuilder& Nil() { return Byte(13); }
  FormStreamBuilder& Collection() { return Byte(14); }
  FormStreamBuilder& Single(float v);
  FormStreamBuilder& Currency(std::int64_t tenThousandths);
  FormStreamBuilder& Date(double v);
  FormStreamBuilder& WStr(std::u16string_view units);
  FormStreamBuilder& Utf8(std::string_view bytes);
  FormStreamBuilder& Double(double v);

  FormStreamBuilder& Byte(std::uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  FormStreamBuilder& Raw(const std::vector<std::uint8_t>& bytes);
  // A length byte and the bytes.
  FormStreamBuilder& Short(std::string_view text);
  FormStreamBuilder& Le(std::uint64_t v, int size);

  [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace quiva::testing
