// A class's published fields and methods, its virtual and dynamic methods,
// the names they receive, and the class declaration printed from them.
#include "analysis/ClassMembers.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "analysis/QuivaCore.h"
#include "core/Errors.h"
#include "core/HexText.h"

namespace quiva {

namespace {

void Name(NameTable* names, const std::string& name, std::uint32_t va) {
  if (names != nullptr) names->Add(name, va);
}

// "Class.KindMethod_" and the code address in hex: the name each virtual and
// dynamic method receives, made without a format pass (a large program has
// thousands, and the IDC export names them all once more).
std::string MethodName(const std::string& className, std::string_view kind, std::uint32_t code) {
  std::string name;
  name.reserve(className.size() + kind.size() + 8);
  name += className;
  name += kind;
  AppendHex(name, code);
  return name;
}

}  // namespace

bool ReadPublishedFields(const ClassReader& reader, std::uint32_t classRef, TextList& out) {
  const std::uint32_t table = reader.SlotOf(classRef, VmtSlot::FieldTable);
  if (table == 0) return false;
  // Entries of at least 7 bytes (offset, index, length byte); class references
  // of 4. Only the classic entries are read: from Delphi 2010 on, extended
  // field data follows them, with a count of its own.
  const std::uint32_t count = reader.EntriesThatFit(reader.Word(table), 7);
  const std::uint32_t classTable = reader.Dword(table + 2);
  // A field's type is read when a field names it: the class table's count is
  // not to be trusted (on later versions it may be far larger than what the
  // few classic fields use), and reading every entry up front cost a name per
  // entry for every class.
  const std::uint32_t typeCount = reader.EntriesThatFit(reader.Word(classTable), 4);

  out.Clear();
  std::uint32_t entry = table + 6;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = reader.Dword(entry);
    const std::uint16_t index = reader.Word(entry + 4);
    const std::string name = reader.ShortString(entry + 6);
    entry += 7 + static_cast<std::uint32_t>(name.size());
    if (index >= typeCount) throw EListError(index);
    const std::uint32_t typeRef = reader.Dword(classTable + 2 + 4 * std::uint32_t{index});
    out.Add(name + ": " + reader.ClassNameOf(typeRef), offset);
  }
  return true;
}

bool ReadPublishedMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                          NameTable* names) {
  const std::uint32_t table = reader.SlotOf(classRef, VmtSlot::MethodTable);
  if (table == 0) return false;
  // Entries of at least 7 bytes: size, code address, length byte. As with
  // fields, extended entries that follow the classic ones are never read.
  const std::uint32_t count = reader.EntriesThatFit(reader.Word(table), 7);
  std::uint32_t entry = table + 2;
  const std::string className = reader.ClassNameOf(classRef);

  out.Clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    // The entry's own size field is not trusted; entries are stepped by name length.
    const std::uint32_t code = reader.Dword(entry + 2);
    const std::string name = reader.ShortString(entry + 6);
    entry += 7 + static_cast<std::uint32_t>(name.size());
    out.Add(name, code);
    Name(names, className + "." + name, code);
  }
  return true;
}

bool ReadVirtualMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                        NameTable* names) {
  out.Clear();
  const VmtOffsets& vmtOffsets = reader.Vmt();
  const std::uint32_t vmt = classRef - static_cast<std::uint32_t>(vmtOffsets[VmtSlot::SelfPtr]);
  // The lowest of the table pointers that follow the self-pointer slot and
  // lie at or above the VMT marks where the virtual method pointers end.
  std::uint32_t bound = 0xFFFFFFFF;
  for (std::uint32_t k = 1; k <= vmtOffsets.BoundWords(); ++k) {
    const std::uint32_t value = reader.Dword(classRef + 4 * k);
    if (value >= vmt) bound = std::min(bound, value);
  }
  if (bound == vmt) return false;

  // No slot is read at or beyond the end of the section that holds the VMT
  // (the code section, or for C++Builder's own classes a data section), so a
  // class whose pointers all lie below its VMT cannot ask for a billion slots.
  const PeImage& image = reader.Image();
  std::uint64_t count = (bound - vmt) / 4;
  const SectionHeader* holder = &image.CodeSection();
  if (!image.IsInCodeSection(vmt) && reader.HoldsClassAt(classRef) && vmt >= image.ImageBase()) {
    if (const SectionHeader* section = image.FindSection(vmt - image.ImageBase())) {
      holder = section;
    }
  }
  const std::uint64_t codeStart = image.ImageBase() + holder->VirtualAddress;
  const std::uint64_t codeEnd = codeStart + holder->VirtualSize;
  if (vmt < codeStart || vmt >= codeEnd) {
    count = 0;
  } else {
    count = std::min<std::uint64_t>(count, (codeEnd - vmt) / 4);
  }

  const std::string className = reader.ClassNameOf(classRef);
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::uint32_t code = reader.Dword(vmt + 4 * j);
    out.Add(std::string(), code);
    if (names != nullptr) names->Add(MethodName(className, ".VirtMethod_", code), code);
  }
  return true;
}

bool ReadDynamicMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                        NameTable* names) {
  const std::uint32_t table = reader.DynamicTableOf(classRef);
  if (table == 0) return false;
  // The code addresses lie behind all the indices, so the bound keeps the
  // declared count for where they start: 2 + 4 bytes per entry.
  const std::uint16_t declared = reader.Word(table);
  const std::uint32_t count = reader.EntriesThatFit(declared, 6);
  std::uint32_t address = table + 2 + 2u * declared;
  const std::string className = reader.ClassNameOf(classRef);

  out.Clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t code = reader.Dword(address);
    address += 4;
    out.Add(std::string(), code);
    if (names != nullptr) names->Add(MethodName(className, ".DynMethod_", code), code);
  }
  return true;
}

bool BuildClassDeclaration(const ClassReader& reader, std::uint32_t classRef,
                           DeclarationLists& lists, NameTable* names) {
  const std::uint32_t parentRef = reader.ParentOf(classRef);
  if (parentRef == 0) return false;
  const std::string parent = reader.ClassNameOf(parentRef);
  const std::string className = reader.ClassNameOf(classRef);

  TextList& out = lists.lines;
  TextList& captions = lists.methods;
  out.Clear();
  out.Add(fmt::format("{{ class addr = {:X} }}", classRef), 0);
  // The VMT address never wraps here: it is printed as the sum it is.
  const std::int64_t vmt = std::int64_t{classRef} - reader.Vmt()[VmtSlot::SelfPtr];
  out.Add(fmt::format("{{ vmt addr = {:X} }}", vmt), 0);
  out.Add(className + " = class(" + parent + ")", 0);
  captions.Clear();

  if (ReadPublishedFields(reader, classRef, lists.publishedFields)) {
    for (const TextListEntry& f : lists.publishedFields) {
      out.Add(fmt::format("  {}; {{ID:{:X}}}", f.text, f.value), 0);
    }
  }
  if (ReadPublishedMethods(reader, classRef, lists.publishedMethods, names)) {
    for (const TextListEntry& m : lists.publishedMethods) {
      out.Add(fmt::format("  procedure {}; {{@{:X}}}", m.text, m.value), 0);
      captions.Add(fmt::format("procedure {}", m.text), m.value);
    }
  }
  if (ReadVirtualMethods(reader, classRef, lists.virtualMethods, names)) {
    for (const TextListEntry& m : lists.virtualMethods) {
      out.Add(fmt::format("  procedure method_{:X}; virtual;", m.value), 0);
      captions.Add(fmt::format("procedure method_{:X}; virtual", m.value), m.value);
    }
  }
  if (ReadDynamicMethods(reader, classRef, lists.dynamicMethods, names)) {
    for (const TextListEntry& m : lists.dynamicMethods) {
      out.Add(fmt::format("  procedure method_{:X}; dynamic;", m.value), 0);
      captions.Add(fmt::format("procedure method_{:X}; dynamic;", m.value), m.value);
    }
  }
  for (const char* line :
       {"private", "  { Private declarations }", "public", "  { Public declarations }", "end;"}) {
    out.Add(line, 0);
  }
  return true;
}

// --- the core's operations, over the readers ---

const TextList* TQUIVACORE::GetPublishedFields(std::uint32_t classRef) {
  TextList& out = OpenLists().publishedFields;
  return ReadPublishedFields(Reader(), classRef, out) ? &out : nullptr;
}

const TextList* TQUIVACORE::GetPublishedMethods(std::uint32_t classRef) {
  Lists& lists = OpenLists();
  return ReadPublishedMethods(Reader(), classRef, lists.publishedMethods, &lists.names)
             ? &lists.publishedMethods
             : nullptr;
}

const TextList* TQUIVACORE::GetVirtualMethods(std::uint32_t classRef) {
  Lists& lists = OpenLists();
  return ReadVirtualMethods(Reader(), classRef, lists.virtualMethods, &lists.names)
             ? &lists.virtualMethods
             : nullptr;
}

const TextList* TQUIVACORE::GetDynamicMethods(std::uint32_t classRef) {
  Lists& lists = OpenLists();
  return ReadDynamicMethods(Reader(), classRef, lists.dynamicMethods, &lists.names)
             ? &lists.dynamicMethods
             : nullptr;
}

bool TQUIVACORE::GetClassDeclaration(std::uint32_t classRef, const TextList*& lines,
                                     const TextList*& methods) {
  Lists& lists = OpenLists();
  DeclarationLists out{lists.publishedFields, lists.publishedMethods, lists.virtualMethods,
                       lists.dynamicMethods,  lists.declarationLines, lists.declarationMethods};
  if (!BuildClassDeclaration(Reader(), classRef, out, &lists.names)) return false;
  lines = &lists.declarationLines;
  methods = &lists.declarationMethods;
  return true;
}

}  // namespace quiva
