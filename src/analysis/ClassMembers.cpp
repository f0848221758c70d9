// A class's published fields and methods, its virtual and dynamic methods,
// the names they receive, and the class declaration printed from them.
#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "analysis/QuivaCore.h"
#include "core/Errors.h"

namespace quiva {

// An address in no section reads the file's first bytes and never fails, so a
// table pointer that leads out of every section (a damaged or misrecognised
// class) yields a full 16-bit count of entries, all read at offset 0, and
// every lister call adds that many names again. No table inside the file has
// more entries than the file has room for; one more is let through, so that a
// table whose count runs past the end of the file still fails with the read
// error at the same entry as without the bound.
std::uint32_t TQUIVACORE::EntriesThatFit(std::uint32_t count, std::uint32_t entrySize) const {
  const std::size_t room = OpenImage().Bytes().size() / entrySize + 1;
  return count < room ? count : static_cast<std::uint32_t>(room);
}

const TextList* TQUIVACORE::GetPublishedFields(std::uint32_t classRef) {
  const std::uint32_t table = ReadDword(ReadDword(classRef) + Slot(VmtSlot::FieldTable));
  if (table == 0) return nullptr;
  // Entries of at least 7 bytes (offset, index, length byte); class references of 4.
  const std::uint32_t count = EntriesThatFit(ReadWord(table), 7);
  const std::uint32_t classTable = ReadDword(table + 2);
  const std::uint32_t typeCount = EntriesThatFit(ReadWord(classTable), 4);
  std::vector<std::string> typeNames;
  typeNames.reserve(typeCount);
  for (std::uint32_t j = 0; j < typeCount; ++j) {
    typeNames.push_back(GetClassNameOf(ReadDword(classTable + 2 + 4 * j)));
  }

  TextList& fields = OpenLists().publishedFields;
  fields.Clear();
  std::uint32_t entry = table + 6;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = ReadDword(entry);
    const std::uint16_t index = ReadWord(entry + 4);
    const std::string name = ReadShortString(entry + 6);
    entry += 7 + static_cast<std::uint32_t>(name.size());
    if (index >= typeNames.size()) throw EListError(index);
    fields.Add(name + ": " + typeNames[index], offset);
  }
  return &fields;
}

const TextList* TQUIVACORE::GetPublishedMethods(std::uint32_t classRef) {
  const std::uint32_t table = ReadDword(ReadDword(classRef) + Slot(VmtSlot::MethodTable));
  if (table == 0) return nullptr;
  // Entries of at least 7 bytes: size, code address, length byte.
  const std::uint32_t count = EntriesThatFit(ReadWord(table), 7);
  std::uint32_t entry = table + 2;
  const std::string className = GetClassNameOf(classRef);

  TextList& methods = OpenLists().publishedMethods;
  methods.Clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    // The entry's own size field is not trusted; entries are stepped by name length.
    const std::uint32_t code = ReadDword(entry + 2);
    const std::string name = ReadShortString(entry + 6);
    entry += 7 + static_cast<std::uint32_t>(name.size());
    methods.Add(name, code);
    AddName(className + "." + name, code);
  }
  return &methods;
}

const TextList* TQUIVACORE::GetVirtualMethods(std::uint32_t classRef) {
  TextList& methods = OpenLists().virtualMethods;
  methods.Clear();
  const std::uint32_t vmt = classRef - static_cast<std::uint32_t>(Slot(VmtSlot::SelfPtr));
  // The lowest of the 17 table pointers that follow the self-pointer slot and
  // lie at or above the VMT marks where the virtual method pointers end.
  std::uint32_t bound = 0xFFFFFFFF;
  for (std::uint32_t k = 1; k <= 17; ++k) {
    const std::uint32_t value = ReadDword(classRef + 4 * k);
    if (value >= vmt) bound = std::min(bound, value);
  }
  if (bound == vmt) return nullptr;

  // No slot is read at or beyond the end of the code section, so a class
  // whose pointers all lie below its VMT cannot ask for a billion slots.
  std::uint64_t count = (bound - vmt) / 4;
  const std::uint64_t codeStart = CodeStart();
  const std::uint64_t codeEnd = codeStart + OpenImage().CodeSection().VirtualSize;
  if (vmt < codeStart || vmt >= codeEnd) {
    count = 0;
  } else {
    count = std::min<std::uint64_t>(count, (codeEnd - vmt) / 4);
  }

  const std::string className = GetClassNameOf(classRef);
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::uint32_t code = ReadDword(vmt + 4 * j);
    methods.Add(std::string(), code);
    AddName(fmt::format("{}.VirtMethod_{:X}", className, code), code);
  }
  return &methods;
}

const TextList* TQUIVACORE::GetDynamicMethods(std::uint32_t classRef) {
  const std::uint32_t table = GetDynamicTableOf(classRef);
  if (table == 0) return nullptr;
  // The code addresses lie behind all the indices, so the bound keeps the
  // declared count for where they start: 2 + 4 bytes per entry.
  const std::uint16_t declared = ReadWord(table);
  const std::uint32_t count = EntriesThatFit(declared, 6);
  std::uint32_t address = table + 2 + 2u * declared;
  const std::string className = GetClassNameOf(classRef);

  TextList& methods = OpenLists().dynamicMethods;
  methods.Clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t code = ReadDword(address);
    address += 4;
    methods.Add(std::string(), code);
    AddName(fmt::format("{}.DynMethod_{:X}", className, code), code);
  }
  return &methods;
}

bool TQUIVACORE::GetClassDeclaration(std::uint32_t classRef, const TextList*& lines,
                                     const TextList*& methods) {
  const std::uint32_t parentRef = GetParentOf(classRef);
  if (parentRef == 0) return false;
  const std::string parent = GetClassNameOf(parentRef);
  const std::string className = GetClassNameOf(classRef);

  TextList& out = OpenLists().declarationLines;
  TextList& captions = OpenLists().declarationMethods;
  out.Clear();
  out.Add(fmt::format("{{ class addr = {:X} }}", classRef), 0);
  // The VMT address never wraps here: it is printed as the sum it is.
  const std::int64_t vmt = std::int64_t{classRef} - Slot(VmtSlot::SelfPtr);
  out.Add(fmt::format("{{ vmt addr = {:X} }}", vmt), 0);
  out.Add(className + " = class(" + parent + ")", 0);
  captions.Clear();

  if (const TextList* fields = GetPublishedFields(classRef)) {
    for (const TextListEntry& f : *fields) {
      out.Add(fmt::format("  {}; {{ID:{:X}}}", f.text, f.value), 0);
    }
  }
  if (const TextList* published = GetPublishedMethods(classRef)) {
    for (const TextListEntry& m : *published) {
      out.Add(fmt::format("  procedure {}; {{@{:X}}}", m.text, m.value), 0);
      captions.Add(fmt::format("procedure {}", m.text), m.value);
    }
  }
  if (const TextList* virtuals = GetVirtualMethods(classRef)) {
    for (const TextListEntry& m : *virtuals) {
      out.Add(fmt::format("  procedure method_{:X}; virtual;", m.value), 0);
      captions.Add(fmt::format("procedure method_{:X}; virtual", m.value), m.value);
    }
  }
  if (const TextList* dynamics = GetDynamicMethods(classRef)) {
    for (const TextListEntry& m : *dynamics) {
      out.Add(fmt::format("  procedure method_{:X}; dynamic;", m.value), 0);
      captions.Add(fmt::format("procedure method_{:X}; dynamic;", m.value), m.value);
    }
  }
  for (const char* line :
       {"private", "  { Private declarations }", "public", "  { Public declarations }", "end;"}) {
    out.Add(line, 0);
  }
  lines = &out;
  methods = &captions;
  return true;
}

}  // namespace quiva
