// The extended type information target's program and seeds.
#include "RttiImage.h"

namespace quiva::fuzz {

namespace {

using testing::ByteVector;
using testing::ImageBuilder;
using testing::Va;

struct Prefix {
  ImageBuilder builder{testing::VmtLayout::Delphi2009};
  Va code = 0;
  Va integer = 0;
  testing::ClassHandle foo;
};

// Everything in front of the input's bytes, the same for every input.
void BuildPrefix(Prefix& p) {
  p.code = p.builder.AddCode({0xC3, 0xC3, 0xC3, 0xC3});
  p.integer = p.builder.AddOrdinal(TypeKind::Integer, "Integer", 0, 100);
  const auto tobject = p.builder.AddClass({.name = "TObject"});
  p.foo = p.builder.AddClass({.name = "TFoo",
                              .parent = tobject.ref,
                              .virtuals = {p.code, p.code + 1},
                              .dynamics = {{0xFFFE, p.code + 2}}});
}

void Put16(ByteVector& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(ByteVector& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutString(ByteVector& out, std::string_view s) {
  out.push_back(static_cast<std::uint8_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

RttiProgram BuildRttiProgram(std::span<const std::uint8_t> input) {
  Prefix p;
  BuildPrefix(p);
  RttiProgram program;
  program.classes[0] = p.foo.ref;
  if (input.size() < 6) {
    program.bytes = p.builder.Bytes();
    return program;
  }
  const Va base = p.builder.AddBytes(ByteVector(input.begin() + 6, input.end()));
  const auto slot = [&](int offset, std::size_t at) {
    const std::uint32_t value = input[at] | (std::uint32_t{input[at + 1]} << 8);
    p.builder.PokeDword(p.foo.vmt + static_cast<Va>(offset), base + value);
  };
  const testing::VmtSlots s = testing::SlotsOf(testing::VmtLayout::Delphi2009);
  slot(s.fieldTable, 0);
  slot(s.methodTable, 2);
  slot(s.className, 4);
  // The class name the builder wrote behind the two virtual slots no longer
  // bounds them: another table pointer marks their end.
  p.builder.PokeDword(p.foo.vmt + static_cast<Va>(s.autoTable), p.foo.vmt + 8);
  program.bytes = p.builder.Bytes();
  return program;
}

ByteVector RttiSeed(bool later) {
  Prefix p;
  BuildPrefix(p);
  const Va base = p.builder.AddBytes({});
  ByteVector t;
  // Field table: no classic field, one extended field with no attributes.
  Put16(t, 0);
  Put32(t, 0);
  Put16(t, 1);
  t.push_back(0);
  Put32(t, p.integer);
  Put32(t, 4);
  PutString(t, "FCount");
  Put16(t, 2);
  const auto methodTable = static_cast<std::uint32_t>(t.size());
  Put16(t, 0);
  Put16(t, 2);
  const std::size_t refs = t.size();
  t.resize(t.size() + 16);
  if (later) Put16(t, 2);
  const auto name = static_cast<std::uint32_t>(t.size());
  PutString(t, "TFoo");
  // A virtual method with a parameter and an attribute, then a static one.
  const auto first = static_cast<std::uint32_t>(t.size());
  ByteVector m;
  Put32(m, p.code);
  PutString(m, "DoIt");
  m.insert(m.end(), {3, 0});
  Put32(m, 0);
  Put16(m, 0);
  m.push_back(2);
  m.push_back(0);
  Put32(m, 0);
  Put16(m, 0);
  PutString(m, "Self");
  Put16(m, 2);
  m.push_back(2);
  Put32(m, p.integer);
  Put16(m, 0);
  PutString(m, "Value");
  Put16(m, 2);
  Put16(m, 2 + 4 + 4 + 2 + 1);  // one attribute with one argument byte
  Put32(m, p.integer);
  Put32(m, p.code + 3);
  Put16(m, 1);
  m.push_back(7);
  Put16(t, static_cast<std::uint32_t>(2 + m.size()));
  t.insert(t.end(), m.begin(), m.end());
  const auto second = static_cast<std::uint32_t>(t.size());
  Put16(t, 2 + 4 + 1 + 6);
  Put32(t, p.code + 3);
  PutString(t, "Helper");
  ByteVector r;
  Put32(r, base + first);
  Put16(r, 2 | (1 << 3) | (2 << 5));
  Put16(r, 0);
  Put32(r, base + second);
  Put16(r, 1 | (2 << 5));
  Put16(r, 0xFFF4);
  std::copy(r.begin(), r.end(), t.begin() + static_cast<std::ptrdiff_t>(refs));
  ByteVector input;
  Put16(input, 0);
  Put16(input, methodTable);
  Put16(input, name);
  input.insert(input.end(), t.begin(), t.end());
  return input;
}

}  // namespace quiva::fuzz
