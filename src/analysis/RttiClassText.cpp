// Extended type information printed as Delphi source declares it.
#include "analysis/RttiClassText.h"

#include <fmt/format.h>

#include <map>
#include <optional>

#include "analysis/RttiDeclarations.h"
#include "analysis/TableDamage.h"
#include "core/PeImage.h"

namespace quiva {

namespace {

// Type kinds whose attribute arguments can be read back.
enum : std::uint8_t {
  kKindInteger = 1,
  kKindChar = 2,
  kKindEnumeration = 3,
  kKindShortString = 5,
  kKindWChar = 9,
  kKindLString = 10,
  kKindWString = 11,
  kKindInt64 = 16,
  kKindUString = 18,
};

// Reads little-endian values from an attribute's stored arguments.
class ArgumentBytes {
 public:
  // Keeps a reference to the argument bytes, so it must not outlive the vector it was built on;
  // the reading position starts at the first byte.
  explicit ArgumentBytes(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::optional<std::uint64_t> Take(std::size_t size) {
    // Comparing the room left (size minus position) rather than position plus size keeps a huge
    // request from overflowing. The position never passes the end, so the subtraction cannot wrap.
    if (bytes_.size() - at_ < size) return std::nullopt;
    std::uint64_t value = 0;
    // The first byte is the lowest: bytes 0x34 0x12 with size 2 give 0x1234.
    for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += size;
    return value;
  }
  std::optional<std::string> Text(std::size_t size) {
    if (bytes_.size() - at_ < size) return std::nullopt;
    std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
    return text;
  }
  // True only when every stored byte was read; AttributeText rejects an attribute whose bytes were
  // not all used.
  [[nodiscard]] bool Done() const { return at_ == bytes_.size(); }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// One argument as source would write it; nothing for a type this does not read.
std::optional<std::string> ArgumentText(const RttiParameter& p, ArgumentBytes& bytes,
                                        const RttiTextSources& sources) {
  // Without a type record or a way to read its kind, the argument's size is unknown, so the whole
  // attribute falls back to its bare name.
  if (p.type.record == 0 || !sources.kindOf) return std::nullopt;
  const std::uint8_t kind = sources.kindOf(p.type.record);
  switch (kind) {
    case kKindInteger:
    case kKindChar:
    case kKindWChar:
    case kKindEnumeration: {
      if (!sources.ordTypeOf) return std::nullopt;
      // otSByte, otUByte, otSWord, otUWord, otSLong, otULong
      const std::uint8_t ord = sources.ordTypeOf(p.type.record);
      // ordTypeOf gives 0xFF when its read fails, which this rejects along with any other value
      // above 5.
      if (ord > 5) return std::nullopt;
      // ord / 2 maps 0..5 to 0,0,1,1,2,2, so the size is 1, 1, 2, 2, 4 or 4 bytes; for example ord
      // 4 takes 4 bytes.
      const std::size_t size = std::size_t{1} << (ord / 2);
      const std::optional<std::uint64_t> raw = bytes.Take(size);
      if (!raw) return std::nullopt;
      // Even ord values are the signed ones. Shifting the value to the top of 64 bits and back
      // sign-extends it: size 1 with raw 0xFF gives -1, while unsigned it stays 255.
      const bool isSigned = ord % 2 == 0;
      const std::int64_t value =
          isSigned ? static_cast<std::int64_t>(*raw << (64 - 8 * size)) >> (64 - 8 * size)
                   : static_cast<std::int64_t>(*raw);
      if (kind == kKindEnumeration) {
        // Only 0 and 1 of Boolean print as True and False; other enumerations, and other Boolean
        // values, print as a typecast such as TAlign(2).
        if (p.type.name == "Boolean" && (value == 0 || value == 1))
          return std::string(value != 0 ? "True" : "False");
        return fmt::format("{}({})", p.type.name, value);
      }
      // Char and WChar print as a character code, for example #65.
      if (kind != kKindInteger) return fmt::format("#{}", value);
      return fmt::format("{}", value);
    }
    case kKindInt64: {
      const std::optional<std::uint64_t> raw = bytes.Take(8);
      if (!raw) return std::nullopt;
      return fmt::format("{}", static_cast<std::int64_t>(*raw));
    }
    case kKindShortString:
    case kKindLString:
    case kKindWString:
    case kKindUString: {
      // A 16-bit length, then the text's UTF-8 bytes.
      const std::optional<std::uint64_t> length = bytes.Take(2);
      if (!length) return std::nullopt;
      std::optional<std::string> text = bytes.Text(static_cast<std::size_t>(*length));
      if (!text) return std::nullopt;
      std::string quoted = "'";
      for (const char c : *text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
      }
      return quoted + "'";
    }
    default:
      return std::nullopt;
  }
}

// The constructor of an attribute class that the attribute names: by its
// code, or by the target of the jump its code starts with.
const RttiMethod* AttributeConstructor(const RttiAttribute& attribute,
                                       const RttiTextSources& sources) {
  // Without the whole model or a constructor address there is nothing to match, and the attribute
  // prints as its bare name.
  if (sources.all == nullptr || attribute.constructor == 0) return nullptr;
  // A jump target of 0 means none was found; it cannot match, because methods whose code is 0 are
  // skipped.
  const std::uint32_t jump = sources.jumpTarget ? sources.jumpTarget(attribute.constructor) : 0;
  for (const ClassRtti& c : sources.all->classes) {
    // Classes are matched by name only, so the first class of that name with a matching
    // constructor wins.
    if (c.name != attribute.type.name) continue;
    for (const RttiMethod& m : c.methods) {
      if (!m.constructor || !m.signature || m.code == 0) continue;
      if (m.code == attribute.constructor || (jump != 0 && m.code == jump)) return &m;
    }
  }
  return nullptr;
}

std::string TypeName(const RttiTypeRef& type) {
  return type.cell == 0 || type.name.empty() ? std::string("?") : type.name;
}

void AddAttributes(std::vector<std::string>& out, const std::vector<RttiAttribute>& attributes,
                   const RttiTextSources& sources) {
  for (const RttiAttribute& a : attributes) out.push_back("  " + AttributeText(a, sources));
}

// A property's accessor: a field (offset behind 0xFF), a virtual method
// (VMT offset behind 0xFE) or a routine's address.
std::string Accessor(const ClassRtti& rtti, std::uint32_t value) {
  // The top byte marks the kind. For example, 0xFF000010 names the field at offset $10, or prints
  // {field +$10} when no field has that offset.
  if ((value >> 24) == 0xFF) {
    const std::uint32_t offset = value & 0x00FFFFFF;
    for (const RttiField& f : rtti.fields)
      if (f.offset == offset) return f.name;
    return fmt::format("{{field +${:X}}}", offset);
  }
  if ((value >> 24) == 0xFE) {
    // The low 16 bits are a signed VMT offset and slots are 4 bytes wide, so 0xFE00000C matches
    // the virtual method with index 3.
    const auto offset = static_cast<std::int16_t>(value & 0xFFFF);
    for (const RttiMethod& m : rtti.methods)
      if (m.dispatch == RttiDispatch::Virtual && m.virtualIndex * 4 == offset) return m.name;
    return fmt::format("{{virtual +${:X}}}", static_cast<std::uint16_t>(offset));
  }
  // Any other value is a code address; it is named only by a proven method, otherwise shown as
  // {@address}.
  for (const RttiMethod& m : rtti.methods)
    if (m.code == value && m.status == RttiCode::Proven) return m.name;
  return fmt::format("{{@{:X}}}", value);
}

std::string PropertyLine(const ClassRtti& rtti, const RttiProperty& p) {
  std::string line = "  property " + p.name + ": " + TypeName(p.type);
  // A getter or setter of 0 means there is none, so its clause is left out.
  if (p.getter != 0) line += " read " + Accessor(rtti, p.getter);
  if (p.setter != 0) line += " write " + Accessor(rtti, p.setter);
  return line + ";";
}

std::string ArrayPropertyLine(const ClassRtti& rtti, const RttiArrayProperty& p) {
  // The indexes point into this class's own method list; an index past its end counts as no
  // accessor.
  const auto method = [&](std::uint16_t index) -> const RttiMethod* {
    return index < rtti.methods.size() ? &rtti.methods[index] : nullptr;
  };
  const RttiMethod* read = method(p.readIndex);
  const RttiMethod* write = method(p.writeIndex);
  std::string indexes;
  std::string type = "?";
  // The getter is preferred. Only when it has no signature is the setter used to find the indexes
  // and the type.
  if (read != nullptr && read->signature) {
    // The getter's parameters are the indexes, its result the type.
    RttiSignature params = *read->signature;
    params.result = {};
    indexes = SignatureText(params);
    type = TypeName(read->signature->result);
  } else if (write != nullptr && write->signature) {
    // The setter's last parameter is the value.
    RttiSignature params = *write->signature;
    params.result = {};
    for (auto it = params.parameters.rbegin(); it != params.parameters.rend(); ++it) {
      if (it->hidden) continue;
      type = TypeName(it->type);
      // std::next(it).base() is the forward iterator to the same element. The loop breaks at once
      // because erasing invalidates the iterators.
      params.parameters.erase(std::next(it).base());
      break;
    }
    indexes = SignatureText(params);
  }
  // The first and last characters of the signature text are replaced by square brackets; text
  // shorter than two characters is kept as it is.
  if (indexes.size() >= 2) indexes = "[" + indexes.substr(1, indexes.size() - 2) + "]";
  std::string line = "  property " + p.name + indexes + ": " + type;
  // Accessors are named even when their signatures were unreadable.
  if (read != nullptr) line += " read " + read->name;
  if (write != nullptr) line += " write " + write->name;
  line += ";";
  if (p.isDefault) line += " default;";
  return line;
}

}  // namespace

RttiTextSources ImageRttiSources(const PeImage& image, const ExtendedRtti& all) {
  RttiTextSources sources;
  sources.all = &all;
  const PeImage* at = &image;
  sources.kindOf = [at](std::uint32_t record) {
    ByteCursor c = TableRoom(*at, record);
    // A failed read gives kind 0, which no case of ArgumentText accepts.
    const std::uint8_t kind = c.U8();
    return c.Ok() ? kind : std::uint8_t{0};
  };
  sources.ordTypeOf = [at](std::uint32_t record) {
    ByteCursor c = TableRoom(*at, record);
    // Skips the kind byte and the type's name to reach the byte after them.
    c.Skip(1);
    (void)c.ShortString();
    const std::uint8_t ord = c.U8();
    return c.Ok() ? ord : std::uint8_t{0xFF};
  };
  sources.jumpTarget = [at](std::uint32_t code) -> std::uint32_t {
    ByteCursor c = TableRoom(*at, code);
    const std::uint8_t op = c.U8();
    if (op == 0xE9) {  // jmp rel32
      const auto rel = static_cast<std::int32_t>(c.U32());
      // The target is relative to the end of the 5-byte instruction: code 0x401000 with rel 0x20
      // gives 0x401025. Unsigned addition also handles a negative rel.
      return c.Ok() ? code + 5 + static_cast<std::uint32_t>(rel) : 0;
    }
    if (op == 0xFF && c.U8() == 0x25) {  // jmp [address]
      // The instruction holds the address of a cell, and the target is the value read from that
      // cell.
      ByteCursor cell = TableRoom(*at, c.U32());
      const std::uint32_t target = cell.U32();
      return c.Ok() && cell.Ok() ? target : 0;
    }
    return 0;
  };
  return sources;
}

const char* VisibilityName(RttiVisibility visibility) {
  switch (visibility) {
    case RttiVisibility::Private:
      return "private";
    case RttiVisibility::Protected:
      return "protected";
    case RttiVisibility::Public:
      return "public";
    case RttiVisibility::Published:
      return "published";
  }
  // Reached only by a value outside the four enumerators.
  return "public";
}

bool ShowsRtti(const ClassRtti& rtti) {
  // Damage notes alone do not count as something to show.
  return !rtti.fields.empty() || !rtti.methods.empty() || !rtti.properties.empty() ||
         !rtti.arrayProperties.empty() || !rtti.attributes.empty();
}

std::string AttributeText(const RttiAttribute& attribute, const RttiTextSources& sources) {
  const std::string name = TypeName(attribute.type);
  const RttiMethod* constructor = AttributeConstructor(attribute, sources);
  // Arguments print only when every visible parameter was read and no byte was left over; any
  // failure gives the bare [Name].
  if (constructor == nullptr) return "[" + name + "]";
  ArgumentBytes bytes(attribute.arguments);
  std::vector<std::string> arguments;
  for (const RttiParameter& p : constructor->signature->parameters) {
    if (p.hidden) continue;
    std::optional<std::string> text = ArgumentText(p, bytes, sources);
    if (!text) return "[" + name + "]";
    arguments.push_back(std::move(*text));
  }
  if (!bytes.Done()) return "[" + name + "]";
  // An attribute whose constructor takes no visible arguments prints as [Name] rather than
  // [Name()].
  if (arguments.empty()) return "[" + name + "]";
  return fmt::format("[{}({})]", name, fmt::join(arguments, ", "));
}

std::vector<RttiMethodCaption> RttiMethodCaptions(const ClassRtti& rtti) {
  // Names counted twice or more are overloads, and each method of that name is declared with its
  // overload mark.
  std::map<std::string, int> uses;
  for (const RttiMethod& m : rtti.methods) ++uses[m.name];
  std::vector<RttiMethodCaption> captions;
  for (const RttiMethod& m : rtti.methods) {
    // Only proven methods get a caption, paired with their code address.
    if (m.status == RttiCode::Proven)
      captions.push_back({MethodDeclaration(m, {}, uses[m.name] > 1), m.code});
  }
  return captions;
}

std::vector<std::string> RttiSectionLines(const ClassRtti& rtti, const RttiTextSources& sources) {
  std::vector<std::string> out;
  // Damage notes and class attributes come first, ahead of every visibility section.
  for (const std::string& note : rtti.damage) out.push_back("  { damaged: " + note + " }");
  for (const RttiAttribute& a : rtti.attributes)
    out.push_back("  { class attribute " + AttributeText(a, sources) + " }");

  std::map<std::string, int> uses;
  for (const RttiMethod& m : rtti.methods) ++uses[m.name];

  // The sections go from private to published. Within each one come fields, then methods, then
  // properties, then array properties, each preceded by its attribute lines.
  for (const RttiVisibility visibility : {RttiVisibility::Private, RttiVisibility::Protected,
                                          RttiVisibility::Public, RttiVisibility::Published}) {
    std::vector<std::string> section;
    for (const RttiField& f : rtti.fields) {
      if (f.visibility != visibility) continue;
      AddAttributes(section, f.attributes, sources);
      section.push_back(
          fmt::format("  {}: {}; {{ offset ${:X} }}", f.name, TypeName(f.type), f.offset));
    }
    for (const RttiMethod& m : rtti.methods) {
      if (m.visibility != visibility) continue;
      if (m.signature) AddAttributes(section, m.signature->attributes, sources);
      std::string line = "  " + MethodDeclaration(m, {}, uses[m.name] > 1);
      // Only proven methods show their code address.
      if (m.status == RttiCode::Proven) line += fmt::format(" {{@{:X}}}", m.code);
      section.push_back(std::move(line));
    }
    for (const RttiProperty& p : rtti.properties) {
      if (p.visibility != visibility) continue;
      AddAttributes(section, p.attributes, sources);
      section.push_back(PropertyLine(rtti, p));
    }
    // Array properties carry no visibility of their own: they are public.
    if (visibility == RttiVisibility::Public) {
      for (const RttiArrayProperty& p : rtti.arrayProperties) {
        AddAttributes(section, p.attributes, sources);
        section.push_back(ArrayPropertyLine(rtti, p));
      }
    }
    // A visibility with no members gets no heading.
    if (section.empty()) continue;
    out.emplace_back(VisibilityName(visibility));
    out.insert(out.end(), section.begin(), section.end());
  }
  return out;
}

}  // namespace quiva
