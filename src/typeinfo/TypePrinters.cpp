// Type declaration printers. The read order follows the line order, so that a
// read error leaves exactly the lines that could be printed before it.
#include "typeinfo/TypePrinters.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "core/ByteCursor.h"
#include "typeinfo/ExtendedTypePrinters.h"
#include "typeinfo/MethodType.h"
#include "typeinfo/TypeKinds.h"

namespace quiva {

namespace {

// Delphi 2 has no reference cells: a link there is the linked record's own
// address. From Delphi 3 on links are references of the same form as the
// record's own.
bool LinksRecords(const IAnalyzerCore& core) { return core.GetVmtLayout() == VmtLayout::Delphi2; }

// The name of a linked type: at link + 5 behind a reference, at link + 1 in
// a record.
std::string LinkedName(const IAnalyzerCore& core, std::uint32_t link) {
  // In Delphi 2 a link is the record's own address (kind byte at +0, name at +1). Later, a link is
  // a reference, whose cell adds four bytes before the kind byte.
  return core.ReadShortString(link + (LinksRecords(core) ? 1 : 5));
}

// The link by which other records point at the record of ref.
std::uint32_t LinkOf(const IAnalyzerCore& core, std::uint32_t ref) {
  // Used to recognise a record that links to itself. In Delphi 2 that link is ref + 4, where the
  // kind byte starts.
  return LinksRecords(core) ? ref + 4 : ref;
}

std::string MethodKindText(std::uint8_t kind) {
  // A kind byte past the table prints "unknown" rather than indexing out of range.
  if (kind >= MethodKindNames.size()) return "unknown";
  std::string text(MethodKindNames[kind]);
  // The table's name is lower-cased for the declaration, e.g. "ClassFunction" becomes
  // "classfunction".
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Later rules win: "const" over "var", both over the in-register flags 8 and
// 16, which print no keyword; other bit patterns keep their raw "{$x}" form.
std::string ParameterKeyword(std::uint8_t flags) {
  // Starts from the raw form, so flags 0x04 alone give "{$4}". Flags 0x09 end as "var", 0x03 as
  // "const", 0x18 as "".
  std::string keyword = fmt::format("{{${:X}}}", flags);
  if (flags == 0) keyword.clear();
  if ((flags & 0x08) != 0) keyword.clear();
  if ((flags & 0x10) != 0) keyword.clear();
  if ((flags & 0x01) != 0) keyword = "var";
  if ((flags & 0x02) != 0) keyword = "const";
  return keyword;
}

}  // namespace

void PrintOrdinalType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  // The two dwords at data + 1 and data + 5 are printed as the range bounds, in hex.
  const std::uint32_t data = TypeDataOf(core, ref);
  const std::uint32_t low = core.ReadDword(data + 1);
  const std::uint32_t high = core.ReadDword(data + 5);
  out.Add(fmt::format("${:X}..${:X}", low, high), 0);
}

std::uint32_t EnumNameCount(const IAnalyzerCore& core, std::uint32_t data) {
  std::uint32_t low = core.ReadDword(data + 1);
  std::uint32_t high = core.ReadDword(data + 5);
  // A reversed range is read as 0..1, so two names are walked.
  if (low > high) {
    low = 0;
    high = 1;
  }
  // high - low + 1 reaches 2^32 for the full range; widen before adding.
  const std::uint64_t declared = std::uint64_t{high} - low + 1;
  // The count is capped at kMaxEnumNames, so a damaged range cannot drive the name loop through
  // the whole image.
  return static_cast<std::uint32_t>(declared < kMaxEnumNames ? declared : kMaxEnumNames);
}

void PrintEnumType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  out.Add(fmt::format("{} = (", TypeNameOf(core, ref)), 0);
  const std::uint32_t data = TypeDataOf(core, ref);
  // The dword at data + 9 names the base type. When it links elsewhere, the names are not repeated
  // here and only "see:" is printed.
  const std::uint32_t base = core.ReadDword(data + 9);
  // The names start at data + 13; unitAt follows them and ends on the unit name behind the last
  // one.
  std::uint32_t unitAt = data + 13;
  if (base != LinkOf(core, ref)) {
    out.Add("see: " + LinkedName(core, base), 0);
  } else {
    const std::uint32_t count = EnumNameCount(core, data);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::string name = core.ReadShortString(unitAt);
      // Steps by the length of the text read plus its length byte, e.g. "clRed" moves on 6 bytes.
      unitAt += 1 + static_cast<std::uint32_t>(name.size());
      out.Add("  " + name + (i + 1 < count ? "," : ""), 0);
    }
  }
  out.Add(");", 0);
  const std::string unit = core.ReadShortString(unitAt);
  // The unit line appears only when the bytes read form a valid identifier, so a "see:" record
  // without one prints none.
  if (core.IsValidIdentifier(unit)) {
    out.Add("", 0);
    out.Add("// Unit: " + unit, 0);
  }
}

void PrintFloatType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  const std::uint32_t data = TypeDataOf(core, ref);
  // Unlike the other printers, the header shows the type data's address, not ref.
  out.Add(fmt::format("// ${:X}:", data), 0);
  const std::uint8_t floatType = core.ReadByte(data);
  // Float-type bytes past the five known names print "Unknown".
  const std::string_view floatName =
      floatType < FloatTypeNames.size() ? FloatTypeNames[floatType] : "Unknown";
  out.Add(fmt::format("{} = type {};", TypeNameOf(core, ref), floatName), 0);
}

void PrintSetType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}:", ref), 0);
  const std::string name = TypeNameOf(core, ref);
  // The element's link is the dword at data + 1.
  const std::uint32_t element = core.ReadDword(TypeDataOf(core, ref) + 1);
  out.Add(fmt::format("{} = set of {};", name, LinkedName(core, element)), 0);
}

void PrintClassType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  const std::string name = TypeNameOf(core, ref);
  const std::uint32_t data = TypeDataOf(core, ref);
  // The unit name at data + 10 qualifies the class name, e.g. "Forms.TForm". The next line shows
  // where that name lies.
  out.Add(core.ReadShortString(data + 10) + "." + name, 0);
  out.Add(fmt::format("@: ${:X}", data + 10), 0);
  // The dword at data is the VMT, the one at data + 4 the parent's link. Zero means no parent
  // line.
  out.Add(fmt::format("VMT: ${:X}", core.ReadDword(data)), 0);
  const std::uint32_t parent = core.ReadDword(data + 4);
  if (parent != 0) out.Add("Parent: " + LinkedName(core, parent), 0);
}

void PrintMethodType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  // The reader is used in the same order as the lines are added, so a read error keeps the
  // parameters already printed.
  MethodTypeReader reader(core, ref);
  const std::uint8_t kind = reader.Kind();
  out.Add(fmt::format("{} = {} (", TypeNameOf(core, ref), MethodKindText(kind)), 0);
  const std::uint8_t count = reader.ParameterCount();
  for (unsigned i = 1; i <= count; ++i) {
    const MethodParameter p = reader.NextParameter();
    const std::string keyword = ParameterKeyword(p.flags);
    std::string line = keyword.empty() ? fmt::format("  {}: {}", p.name, p.typeName)
                                       : fmt::format("  {} {}: {}", keyword, p.name, p.typeName);
    // Every parameter but the last ends with ";", as the source separates them.
    if (i < count) line += ";";
    out.Add(std::move(line), 0);
  }
  // Only method kind 1 has a result type name behind the parameters.
  if (kind == 1) {
    out.Add("): " + reader.ResultType() + ";", 0);
  } else {
    out.Add(");", 0);
  }
}

void PrintArrayType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  const std::uint32_t data = TypeDataOf(core, ref);
  // A static array's size and element count come before the element type;
  // they are no addresses in practice, and are passed over.
  for (std::uint32_t i = 0; i < kArrayElementSearch; ++i) {
    const std::uint32_t value = core.ReadDword(data + 4 * i);
    if (core.IsInCodeSection(value)) {
      out.Add("array of " + LinkedName(core, value), 0);
      // When no dword qualifies, nothing follows the header line.
      return;
    }
  }
}

void PrintRecordType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  const std::uint32_t data = TypeDataOf(core, ref);
  // The header shows data + 4, where the field count lies; the record size is the dword at data.
  out.Add(fmt::format("// ${:X}", data + 4), 0);
  out.Add("// Please note that not all fields", 0);
  out.Add("// are listed here", 0);
  out.Add(fmt::format("{} = record // size=${:X}", TypeNameOf(core, ref), core.ReadDword(data)), 0);
  const std::uint32_t declared = core.ReadDword(data + 4);
  // The count is capped at kMaxRecordFields against a damaged count.
  const std::uint32_t count = declared < kMaxRecordFields ? declared : kMaxRecordFields;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries are 8 bytes from data + 8: the field type's link, then its offset. For example,
    // entry 2 lies at data + 24.
    const std::uint32_t entry = data + 8 + 8 * i;
    const std::uint32_t fieldType = core.ReadDword(entry);
    const std::uint32_t offset = core.ReadDword(entry + 4);
    out.Add(fmt::format("  field: {}; // ofs=${:X}", LinkedName(core, fieldType), offset), 0);
  }
  out.Add("end;", 0);
}

void PrintInterfaceType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  const std::uint32_t data = TypeDataOf(core, ref);
  const std::uint32_t parent = core.ReadDword(data);
  if (parent != 0) out.Add("PARENT=" + LinkedName(core, parent), 0);
  // The GUID is printed only when bit 0 of the flags byte at data + 4 is set; otherwise output
  // ends after the parent.
  if ((core.ReadByte(data + 4) & 0x01) == 0) return;
  std::array<std::uint8_t, 16> guid{};
  core.ReadBlock(data + 5, static_cast<std::uint32_t>(guid.size()), guid.data());
  ByteCursor fields(guid);
  // The first three GUID fields are decoded as ByteCursor reads integers. The last eight bytes
  // print in stored order, giving the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
  const std::uint32_t data1 = fields.U32();
  const std::uint16_t data2 = fields.U16();
  const std::uint16_t data3 = fields.U16();
  out.Add(fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}",
                      data1, data2, data3, guid[8], guid[9], guid[10], guid[11], guid[12], guid[13],
                      guid[14], guid[15]),
          0);
}

void PrintPlainType(const IAnalyzerCore& /*core*/, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
}

void PrintClassRefType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  const std::uint32_t instance = core.ReadDword(TypeDataOf(core, ref));
  // A zero link prints the class of TObject.
  const std::string target = instance != 0 ? LinkedName(core, instance) : "TObject";
  out.Add(fmt::format("{} = class of {};", TypeNameOf(core, ref), target), 0);
}

void PrintPointerType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  const std::uint32_t target = core.ReadDword(TypeDataOf(core, ref));
  // A zero target prints the untyped Pointer.
  if (target == 0) {
    out.Add(fmt::format("{} = Pointer;", TypeNameOf(core, ref)), 0);
  } else {
    out.Add(fmt::format("{} = ^{};", TypeNameOf(core, ref), LinkedName(core, target)), 0);
  }
}

void PrintProcedureType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out) {
  out.Add(fmt::format("// ${:X}", ref), 0);
  const std::string name = TypeNameOf(core, ref);
  // The type data points at the signature: flags (255: no signature follows),
  // calling convention, result type (0 for a procedure), parameter count, then
  // per parameter its flags, its type, its name and its attribute data.
  const std::uint32_t signature = core.ReadDword(TypeDataOf(core, ref));
  // With no signature, or flags 255, only "= procedure;" is printed, whatever the result would
  // have been.
  if (signature == 0 || core.ReadByte(signature) == 0xFF) {
    out.Add(name + " = procedure;", 0);
    return;
  }
  // A nonzero result link makes it a function; the same link names the result on the closing line.
  const std::uint32_t result = core.ReadDword(signature + 2);
  out.Add(fmt::format("{} = {} (", name, result != 0 ? "function" : "procedure"), 0);
  // The count is one byte, so the loop is bounded by 255 whatever the image says.
  const std::uint8_t count = core.ReadByte(signature + 6);
  std::uint32_t at = signature + 7;
  for (unsigned i = 1; i <= count; ++i) {
    const std::uint8_t flags = core.ReadByte(at);
    const std::uint32_t type = core.ReadDword(at + 1);
    const std::string paramName = core.ReadShortString(at + 5);
    // Skips the flags byte, the type dword, the length byte and the name. For example, "Sender"
    // moves at by 12 before the attribute data.
    at += 6 + static_cast<std::uint32_t>(paramName.size());
    // The attribute data: a 16-bit length that counts itself.
    const std::uint16_t attributes = core.ReadWord(at);
    // A length below 2 still advances 2, past the length word itself, so the walk always moves on.
    at += attributes < 2 ? 2 : attributes;
    // A zero type link prints as Pointer.
    const std::string typeName = type != 0 ? LinkedName(core, type) : "Pointer";
    const std::string keyword = ParameterKeyword(flags);
    std::string line = keyword.empty() ? fmt::format("  {}: {}", paramName, typeName)
                                       : fmt::format("  {} {}: {}", keyword, paramName, typeName);
    if (i < count) line += ";";
    out.Add(std::move(line), 0);
  }
  // The calling convention, behind the declaration as the source writes it;
  // register, the default, says nothing.
  static constexpr std::array<std::string_view, 5> kConventions = {"", " cdecl;", " pascal;",
                                                                   " stdcall;", " safecall;"};
  // Read only after the parameters, keeping reads in line order. Convention bytes past the table
  // print no directive.
  const std::uint8_t convention = core.ReadByte(signature + 1);
  const std::string_view directive =
      convention < kConventions.size() ? kConventions[convention] : std::string_view();
  if (result != 0) {
    out.Add("): " + LinkedName(core, result) + ";" + std::string(directive), 0);
  } else {
    out.Add(");" + std::string(directive), 0);
  }
}

bool PrintTypeInfo(const IAnalyzerCore& core, std::uint32_t ref, TextList& out,
                   std::uint8_t highestKind, const FieldAtOffset& fieldAt) {
  const std::uint8_t kind = TypeKindOf(core, ref);
  // Kinds above what the program's version or any version knows print nothing, yet count as
  // handled (true).
  if (kind > highestKind || kind > kHighestTypeKind) return true;
  // The kinds whose type data Delphi 2010 extended print from all of it
  // where the program is of such a version.
  if (highestKind > kHighestClassicTypeKind) {
    switch (static_cast<TypeKind>(kind)) {
      case TypeKind::Class:
        PrintExtendedClassType(core, ref, out, fieldAt);
        return true;
      case TypeKind::Method:
        PrintExtendedMethodType(core, ref, out);
        return true;
      case TypeKind::Interface:
        PrintExtendedInterfaceType(core, ref, out);
        return true;
      case TypeKind::DynArray:
        PrintExtendedDynArrayType(core, ref, out);
        return true;
      default:
        break;
    }
  }
  switch (static_cast<TypeKind>(kind)) {
    // Kind 0 is the only case that reports false. Every other kind up to 22 has a case below, so
    // the switch needs no default.
    case TypeKind::Unknown:
      return false;
    case TypeKind::Integer:
    case TypeKind::Char:
    case TypeKind::WChar:
      PrintOrdinalType(core, ref, out);
      break;
    case TypeKind::Enumeration:
      PrintEnumType(core, ref, out);
      break;
    case TypeKind::Float:
      PrintFloatType(core, ref, out);
      break;
    case TypeKind::Set:
      PrintSetType(core, ref, out);
      break;
    case TypeKind::Class:
      PrintClassType(core, ref, out);
      break;
    case TypeKind::Method:
      PrintMethodType(core, ref, out);
      break;
    case TypeKind::Array:
      PrintArrayType(core, ref, out);
      break;
    case TypeKind::Record:
    // Managed records (kind 22) share the classic record layout's printer.
    case TypeKind::MRecord:
      PrintRecordType(core, ref, out);
      break;
    case TypeKind::ClassRef:
      PrintClassRefType(core, ref, out);
      break;
    case TypeKind::Pointer:
      PrintPointerType(core, ref, out);
      break;
    case TypeKind::Procedure:
      PrintProcedureType(core, ref, out);
      break;
    case TypeKind::Interface:
      PrintInterfaceType(core, ref, out);
      break;
    case TypeKind::String:
    case TypeKind::LString:
    case TypeKind::WString:
    case TypeKind::Variant:
    case TypeKind::Int64:
    case TypeKind::DynArray:
    case TypeKind::UString:
      // These kinds print only their "// $ref" line.
      PrintPlainType(core, ref, out);
      break;
  }
  return true;
}

}  // namespace quiva
