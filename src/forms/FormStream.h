// The binary form stream that the Delphi compiler stores as a resource for
// each form, frame and data module: the records it decodes into, and the
// decoder. The records are plain values; FormText.h prints them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quiva {

// The value types of the stream, numbered as the stream numbers them.
enum class FormValueType : std::uint8_t {
  Null = 0,
  List = 1,
  Int8 = 2,
  Int16 = 3,
  Int32 = 4,
  Extended = 5,
  String = 6,
  Ident = 7,
  False = 8,
  True = 9,
  Binary = 10,
  Set = 11,
  LString = 12,
  Nil = 13,
  Collection = 14,
  Single = 15,
  Currency = 16,
  Date = 17,
  WString = 18,
  Int64 = 19,
  Utf8String = 20,
  Double = 21,
};
inline constexpr std::uint8_t kHighestFormValueType = 21;

// The high nibble F marks a flags byte in front of a component.
enum FormComponentFlag : std::uint8_t {
  kFormInherited = 1,
  kFormChildPos = 2,
  kFormInline = 4,
};

struct FormProperty;
struct FormValue;

struct FormCollectionItem {
  bool hasOrder = false;
  FormValueType orderType = FormValueType::Int8;
  std::int64_t order = 0;
  std::vector<FormProperty> properties;
};

struct FormValue {
  FormValueType type = FormValueType::Null;
  // Int8 to Int64; Currency in ten-thousandths.
  std::int64_t integer = 0;
  // Single, Date and Double; Extended converted (its bytes stay in extended).
  long double real = 0;
  std::array<std::uint8_t, 10> extended{};
  // String and LString as the stream's bytes (Windows-1252); Utf8String as
  // its UTF-8 bytes; Ident as its bytes.
  std::string text;
  std::u16string wide;                    // WString
  std::vector<std::uint8_t> bytes;        // Binary
  std::vector<std::string> set;           // Set, element names
  std::vector<FormValue> list;            // List
  std::vector<FormCollectionItem> items;  // Collection
};

struct FormProperty {
  std::string name;
  FormValue value;
};

struct FormComponent {
  std::uint8_t flags = 0;  // FormComponentFlag bits, 0 without a flags byte
  std::int64_t childPos = 0;
  std::string className;
  std::string name;
  std::vector<FormProperty> properties;
  std::vector<FormComponent> children;
  // False when the stream ended or broke before this component's closing byte.
  bool complete = false;
};

struct DecodedForm {
  FormComponent root;
  // Empty when the whole stream decoded; else what stopped it, with the
  // offset. The tree holds everything decoded before the damage.
  std::string error;
  // Bytes of the stream the root component used.
  std::size_t used = 0;
};

// Deeper nesting of components, lists and collections is damage: the IDE
// writes a few levels, and the decoder recurses once per level.
inline constexpr int kMaxFormNesting = 200;

// Decodes the stream that starts with "TPF0". Never throws for bad input:
// a stream without the signature, an unknown value type, a length past the
// end, or nesting beyond kMaxFormNesting ends the decoding with the error set.
[[nodiscard]] DecodedForm DecodeFormStream(std::span<const std::uint8_t> stream);

// True when the bytes start with the form signature "TPF0".
[[nodiscard]] bool IsFormStream(std::span<const std::uint8_t> bytes);

}  // namespace quiva
