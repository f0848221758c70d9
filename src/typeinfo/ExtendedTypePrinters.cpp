// The walks over the type data of Delphi 2010 and later. Every part that a
// count or a length byte places is read through one walker, which fails for
// good at the first step out of the code section; each printer looks at it
// before it prints what the walk found.
#include "typeinfo/ExtendedTypePrinters.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteCursor.h"
#include "typeinfo/ClassProperties.h"
#include "typeinfo/MethodType.h"
#include "typeinfo/TypeKinds.h"
#include "typeinfo/TypePrinters.h"

namespace quiva {

namespace {

// Reads packed type data front to back. A read that would leave the code
// section (or wrap around) fails, and so does every read after it: the
// values read then are 0 and the names empty.
class DataWalk {
 public:
  DataWalk(const IAnalyzerCore& core, std::uint32_t at) : core_(core), at_(at) {}

  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] std::uint32_t At() const { return at_; }

  std::uint8_t U8() { return Take(1) ? core_.ReadByte(at_ - 1) : 0; }
  std::uint16_t U16() { return Take(2) ? core_.ReadWord(at_ - 2) : 0; }
  std::uint32_t U32() { return Take(4) ? core_.ReadDword(at_ - 4) : 0; }
  void Skip(std::uint32_t count) { Take(count); }
  std::string Name() {
    const std::uint8_t length = U8();
    if (!Take(length)) return std::string();
    return core_.ReadShortString(at_ - length - 1);
  }
  // An attribute block: a 16-bit length that counts itself, then the
  // attributes, which are stepped over here.
  void Attributes() {
    const std::uint16_t length = U16();
    if (length < 2) ok_ = false;
    Take(length < 2 ? 0 : length - 2u);
  }
  void Fail() { ok_ = false; }

 private:
  bool Take(std::uint32_t count) {
    if (!ok_) return false;
    if (count == 0) return true;
    const std::uint32_t last = at_ + (count - 1);
    if (last < at_ || !InCode(at_) || !InCode(last)) {
      ok_ = false;
      return false;
    }
    at_ = last + 1;
    return true;
  }

  // The core's test leaves room for a 32-bit read; a byte may also be one
  // of the section's last three.
  [[nodiscard]] bool InCode(std::uint32_t va) const {
    return core_.IsInCodeSection(va) || (va >= 3 && core_.IsInCodeSection(va - 3));
  }

  const IAnalyzerCore& core_;
  std::uint32_t at_;
  bool ok_ = true;
};

void Damaged(TextList& out, std::string_view what) {
  out.Add(fmt::format("// damaged: {}", what), 0);
}

constexpr std::string_view kPastSection = "the type data runs out of the code section";

// The name of the type a link (a PPTypeInfo) names, or a comment with the
// link when it leads to no type record.
std::string LinkName(const IAnalyzerCore& core, std::uint32_t link) {
  const std::uint32_t ref = TypeRefOfLink(core, link);
  if (ref == 0) return fmt::format("{{type at ${:X}}}", link);
  return TypeNameOf(core, ref);
}

// The calling conventions by their byte; register, the default, says nothing.
std::optional<std::string_view> ConventionDirective(std::uint8_t convention) {
  static constexpr std::array<std::string_view, 5> kDirectives = {"", "cdecl", "pascal", "stdcall",
                                                                  "safecall"};
  if (convention >= kDirectives.size()) return std::nullopt;
  return kDirectives[convention];
}

std::string WithConvention(std::string line, std::string_view directive) {
  if (!directive.empty()) line += fmt::format(" {};", directive);
  return line;
}

// One parameter as a declaration writes it: "const A: Integer", "var B",
// "out C: string", "D: array of Byte".
std::string ParameterText(std::uint8_t flags, const std::string& name, const std::string& type) {
  std::string text;
  if ((flags & kParamOut) != 0) {
    text = "out ";
  } else if ((flags & kParamVar) != 0) {
    text = "var ";
  } else if ((flags & kParamConst) != 0) {
    text = "const ";
  }
  text += name;
  if (!type.empty()) text += ((flags & kParamArray) != 0 ? ": array of " : ": ") + type;
  return text;
}

std::string GuidText(const IAnalyzerCore& core, std::uint32_t at) {
  std::array<std::uint8_t, 16> guid{};
  core.ReadBlock(at, static_cast<std::uint32_t>(guid.size()), guid.data());
  ByteCursor fields(guid);
  const std::uint32_t data1 = fields.U32();
  const std::uint16_t data2 = fields.U16();
  const std::uint16_t data3 = fields.U16();
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}",
                     data1, data2, data3, guid[8], guid[9], guid[10], guid[11], guid[12], guid[13],
                     guid[14], guid[15]);
}

void UnitLines(const std::string& unit, TextList& out) {
  if (unit.empty()) return;
  out.Add("", 0);
  out.Add("// Unit: " + unit, 0);
}

// One method of an interface's table: its name, kind, calling convention,
// parameters (the first is the hidden Self), a function's result and the
// attribute blocks. Empty when the walk fails.
std::string InterfaceMethodLine(const IAnalyzerCore& core, DataWalk& walk) {
  const std::string name = walk.Name();
  const std::uint8_t kind = walk.U8();
  const std::uint8_t convention = walk.U8();
  const std::uint8_t count = walk.U8();
  std::vector<std::string> params;
  for (unsigned i = 0; i < count && walk.Ok(); ++i) {
    const std::uint8_t flags = walk.U8();
    const std::string paramName = walk.Name();
    const std::string typeName = walk.Name();
    walk.Skip(4);  // the parameter's type link; its name is the one above
    walk.Attributes();
    if (i > 0) params.push_back(ParameterText(flags, paramName, typeName));
  }
  std::string result;
  if (kind == 1) {
    result = walk.Name();
    const std::uint32_t resultLink = walk.U32();
    if (result.empty() && resultLink != 0) result = LinkName(core, resultLink);
  }
  walk.Attributes();
  const std::optional<std::string_view> directive = ConventionDirective(convention);
  if (!walk.Ok() || kind > 1 || !directive) {
    walk.Fail();
    return std::string();
  }
  std::string line = fmt::format("  {} {}", kind == 1 ? "function" : "procedure", name);
  if (!params.empty()) {
    line += "(";
    for (std::size_t i = 0; i < params.size(); ++i) line += (i > 0 ? "; " : "") + params[i];
    line += ")";
  }
  if (kind == 1) line += ": " + result;
  return WithConvention(line + ";", *directive);
}

// The tail behind a method type's classic parameters: a function's result
// link, the calling convention, one type link per parameter, in later
// versions a pointer to the procedure signature that follows the record, and
// the attribute block. The directive, or nullopt when the tail does not add
// up.
std::optional<std::string_view> MethodTail(const IAnalyzerCore& core, std::uint32_t at,
                                           bool function, std::uint8_t count,
                                           const std::string& resultName) {
  DataWalk walk(core, at);
  if (function) {
    const std::uint32_t ref = TypeRefOfLink(core, walk.U32());
    // The link names the type the classic part spells; a unit-qualified
    // spelling ends in the name.
    if (ref != 0) {
      const std::string linked = TypeNameOf(core, ref);
      if (resultName != linked && !resultName.ends_with("." + linked)) return std::nullopt;
    }
  }
  const std::optional<std::string_view> directive = ConventionDirective(walk.U8());
  walk.Skip(4u * count);
  if (!walk.Ok() || !directive) return std::nullopt;
  // A signature pointer names the address right behind its own attribute
  // block; without one, the attribute block comes at once.
  DataWalk withSignature = walk;
  const std::uint32_t signature = withSignature.U32();
  withSignature.Attributes();
  if (withSignature.Ok() && signature == withSignature.At()) return directive;
  walk.Attributes();
  if (!walk.Ok()) return std::nullopt;
  return directive;
}

// What names a property's accessors: the class, its VMT and the fields it
// and its ancestors declare.
struct AccessorContext {
  const IAnalyzerCore& core;
  const std::string& className;
  std::uint32_t vmt;
  const FieldAtOffset& fieldAt;
};

// A name qualified by the class itself loses the qualification.
std::string WithinClass(std::string name, const std::string& className) {
  if (name.starts_with(className + ".")) name.erase(0, className.size() + 1);
  return name;
}

// A property accessor: a field (top byte FF) by its name where one field is
// known at that offset, a virtual method by its VMT offset (FE) or a static
// method's code, named where the name table knows it.
std::string AccessorText(const AccessorContext& context, std::uint32_t value) {
  if ((value >> 24) == 0xFF) {
    const std::uint32_t offset = value & 0xFFFFFF;
    if (context.fieldAt) {
      // The source names an inherited field as plainly as its own.
      if (const std::optional<std::string> field = context.fieldAt(context.vmt, offset)) {
        return field->substr(field->rfind('.') + 1);
      }
    }
    return fmt::format("{{field +${:X}}}", offset);
  }
  if ((value >> 24) == 0xFE) return fmt::format("{{virtual +${:X}}}", value & 0xFFFF);
  std::string name = context.core.GetNameAt(value);
  if (name.empty()) return fmt::format("{{code at ${:X}}}", value);
  return WithinClass(std::move(name), context.className);
}

constexpr std::uint32_t kNoValue = 0x80000000;

// The name of an enumeration's value, looked up in its base type's names.
std::optional<std::string> EnumValueName(const IAnalyzerCore& core, std::uint32_t ref,
                                         std::uint32_t value) {
  std::uint32_t data = TypeDataOf(core, ref);
  const std::uint32_t base = TypeRefOfLink(core, core.ReadDword(data + 9));
  if (base != 0 && base != ref) {
    ref = base;
    data = TypeDataOf(core, ref);
    if (TypeRefOfLink(core, core.ReadDword(data + 9)) != ref) return std::nullopt;
  }
  const std::uint32_t index = value - core.ReadDword(data + 1);
  if (index >= EnumNameCount(core, data)) return std::nullopt;
  DataWalk walk(core, data + 13);
  for (std::uint32_t i = 0; i < index; ++i) walk.Name();
  std::string name = walk.Name();
  if (!walk.Ok()) return std::nullopt;
  return name;
}

// A default as the declaration writes it, for the ordinal and set
// properties that have one; the compiler writes 0 into the entries of the
// others.
std::optional<std::string> DefaultText(const IAnalyzerCore& core, std::uint32_t typeLink,
                                       std::uint32_t value) {
  const std::uint32_t ref = TypeRefOfLink(core, typeLink);
  if (ref == 0 || value == kNoValue) return std::nullopt;
  switch (static_cast<TypeKind>(TypeKindOf(core, ref))) {
    case TypeKind::Integer:
    case TypeKind::Char:
    case TypeKind::WChar:
      return std::to_string(static_cast<std::int32_t>(value));
    case TypeKind::Enumeration:
      return EnumValueName(core, ref, value).value_or(std::to_string(value));
    case TypeKind::Set: {
      const std::uint32_t element = TypeRefOfLink(core, core.ReadDword(TypeDataOf(core, ref) + 1));
      const bool named = element != 0 && TypeKindOf(core, element) ==
                                             static_cast<std::uint8_t>(TypeKind::Enumeration);
      std::string text = "[";
      for (std::uint32_t bit = 0; bit < 32; ++bit) {
        if ((value >> bit & 1) == 0) continue;
        if (text.size() > 1) text += ", ";
        const std::optional<std::string> name =
            named ? EnumValueName(core, element, bit) : std::nullopt;
        text += name.value_or(std::to_string(bit));
      }
      return text + "]";
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

void PrintExtendedInterfaceType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  const std::string name = TypeNameOf(core, ref);
  DataWalk walk(core, TypeDataOf(core, ref));
  const std::uint32_t parent = walk.U32();
  const std::uint8_t flags = walk.U8();
  const std::uint32_t guidAt = walk.At();
  walk.Skip(16);
  const std::string unit = walk.Name();
  if (!walk.Ok()) return Damaged(out, kPastSection);
  // Flag 1: a dispinterface, which declares no parent.
  std::string head = name + ((flags & 0x02) != 0 ? " = dispinterface" : " = interface");
  if (parent != 0 && (flags & 0x02) == 0) head += "(" + LinkName(core, parent) + ")";
  out.Add(head, 0);
  if ((flags & 0x01) != 0) out.Add(fmt::format("  ['{}']", GuidText(core, guidAt)), 0);
  const std::uint16_t count = walk.U16();
  // The signatures follow only for interfaces compiled with type information
  // for methods ({$M+}, IInvokable's descendants); $FFFF says they do not.
  const std::uint16_t described = walk.U16();
  if (!walk.Ok()) return Damaged(out, kPastSection);
  if (described == 0xFFFF) {
    if (count != 0) {
      out.Add(
          fmt::format("  {{ {} method{}, no signatures recorded }}", count, count == 1 ? "" : "s"),
          0);
    }
  } else if (described != count) {
    return Damaged(out, fmt::format("{} methods, {} signatures", count, described));
  } else {
    for (unsigned i = 0; i < count; ++i) {
      std::string line = InterfaceMethodLine(core, walk);
      if (!walk.Ok())
        return Damaged(out, fmt::format("method {} of {} does not add up", i + 1, count));
      out.Add(std::move(line), 0);
    }
  }
  walk.Attributes();
  if (!walk.Ok()) return Damaged(out, "the attribute block does not add up");
  out.Add("end;", 0);
  UnitLines(unit, out);
}

void PrintExtendedDynArrayType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  const std::string name = TypeNameOf(core, ref);
  DataWalk walk(core, TypeDataOf(core, ref));
  walk.Skip(4);  // element size
  const std::uint32_t managedElement = walk.U32();
  walk.Skip(4);  // variant type
  const std::uint32_t element2 = walk.U32();
  const std::string unit = walk.Name();
  // The element type itself, also when it is a dynamic array: the two links
  // before name it only where it needs finalizing.
  const std::uint32_t element = walk.U32();
  walk.Attributes();
  if (!walk.Ok()) return Damaged(out, kPastSection);
  const std::uint32_t link = element != 0 ? element : (element2 != 0 ? element2 : managedElement);
  if (link == 0) return Damaged(out, "no element type");
  out.Add(fmt::format("{} = array of {};", name, LinkName(core, link)), 0);
  UnitLines(unit, out);
}

void PrintExtendedMethodType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  MethodTypeReader reader(core, ref);
  const std::uint8_t kind = reader.Kind();
  // Method pointer types are procedures or functions; any other kind byte
  // prints as it always did.
  if (kind > 1) return PrintMethodType(core, ref, out);
  out.Add(fmt::format("// ${:X}", ref), 0);
  out.Add(fmt::format("{} = {} (", TypeNameOf(core, ref), kind == 1 ? "function" : "procedure"), 0);
  const std::uint8_t count = reader.ParameterCount();
  for (unsigned i = 1; i <= count; ++i) {
    const MethodParameter p = reader.NextParameter();
    std::string line = "  " + ParameterText(p.flags, p.name, p.typeName);
    if (i < count) line += ";";
    out.Add(std::move(line), 0);
  }
  const std::string result = kind == 1 ? reader.ResultType() : std::string();
  const std::uint32_t tail = reader.End(kind == 1);
  const std::optional<std::string_view> directive =
      MethodTail(core, tail, kind == 1, count, result);
  if (!directive) return Damaged(out, "the data behind the parameters does not add up");
  const std::string close = kind == 1 ? "): " + result + " of object;" : ") of object;";
  out.Add(WithConvention(close, *directive), 0);
}

void PrintExtendedClassType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out,
                            const FieldAtOffset& fieldAt) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  const std::string name = TypeNameOf(core, ref);
  DataWalk walk(core, TypeDataOf(core, ref));
  const std::uint32_t vmt = walk.U32();
  const std::uint32_t parent = walk.U32();
  walk.Skip(2);  // the property count with the ancestors'
  const std::string unit = walk.Name();
  const std::uint16_t count = walk.U16();
  if (!walk.Ok()) return Damaged(out, kPastSection);
  out.Add(fmt::format("{} = class{} // VMT ${:X}", name,
                      parent != 0 ? "(" + LinkName(core, parent) + ")" : std::string(), vmt),
          0);
  const AccessorContext accessors{core, name, vmt, fieldAt};
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t type = walk.U32();
    const std::uint32_t read = walk.U32();
    const std::uint32_t write = walk.U32();
    const std::uint32_t stored = walk.U32();
    const std::uint32_t index = walk.U32();
    const std::uint32_t defaultValue = walk.U32();
    walk.Skip(2);  // the name index
    const std::string propertyName = walk.Name();
    if (!walk.Ok()) {
      return Damaged(out,
                     fmt::format("property {} of {} runs out of the code section", i + 1, count));
    }
    std::string line = fmt::format("  property {}: {}", propertyName, LinkName(core, type));
    if (index != kNoValue) line += fmt::format(" index {}", static_cast<std::int32_t>(index));
    if (read != 0) line += " read " + AccessorText(accessors, read);
    if (write != 0) line += " write " + AccessorText(accessors, write);
    if (stored == 0) {
      line += " stored False";
    } else if (stored != 1) {
      line += " stored " + AccessorText(accessors, stored);
    }
    if (const std::optional<std::string> text = DefaultText(core, type, defaultValue)) {
      line += " default " + *text;
    }
    out.Add(line + ";", 0);
  }
  out.Add("end;", 0);
  UnitLines(unit, out);
}

}  // namespace quiva
