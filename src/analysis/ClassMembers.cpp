// A class's published fields and methods, its virtual and dynamic methods,
// the names they receive, and the class declaration printed from them.
#include "analysis/ClassMembers.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "analysis/ExtendedRttiReader.h"
#include "analysis/QuivaCore.h"
#include "analysis/RttiClassText.h"
#include "core/Errors.h"
#include "core/MethodNames.h"
#include "symbols/ExportDirectory.h"

namespace quiva {

namespace {

void Report(TableDamageLog* damage, MemberTable table, std::uint32_t classRef,
            std::uint32_t address, std::string reason) {
  if (damage != nullptr) damage->Report({table, classRef, address, std::move(reason)});
}

// Walks count entries of 7 bytes and a name's length each (fields: offset,
// type index, name; methods: size, code address, name) from the cursor's
// position. Calls entry(cursor at the entry) for each; false when one runs
// past the room, or when the room ran out before the entries.
template <typename Entry>
bool WalkNamedEntries(ByteCursor room, std::uint32_t count, Entry entry) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!room.Has(7)) return false;
    ByteCursor nameLength = room;
    nameLength.Skip(6);
    const std::size_t size = 7 + std::size_t{nameLength.U8()};
    if (!room.Has(size)) return false;
    entry(room);
    room.Skip(size);
  }
  return room.Ok();
}

// The checks of a field table and of the field class table behind it. The
// class table is only checked where fields name it: with no field it is never
// read, and its entries only as far as fields use them (Delphi 2010 and later
// count more entries than the classic fields need).
bool CheckFields(const ClassReader& reader, std::uint32_t classRef, std::uint32_t table,
                 TableDamageLog* damage) {
  const PeImage& image = reader.Image();
  ByteCursor fields = TableRoom(image, table);
  if (fields.Left() == 0) {
    Report(damage, MemberTable::Field, classRef, table, NoSectionReason());
    return false;
  }
  // The count and the field class table, then the entries.
  const std::uint32_t count = fields.U16();
  const auto classTable = static_cast<std::uint32_t>(fields.Pointer());
  std::vector<std::uint16_t> indices;
  const bool whole = WalkNamedEntries(fields, count, [&](ByteCursor entry) {
    entry.Skip(4);
    indices.push_back(entry.U16());
  });
  if (!whole) {
    Report(damage, MemberTable::Field, classRef, table, PastSectionReason(count));
    return false;
  }
  if (count == 0) return true;

  ByteCursor types = TableRoom(image, classTable);
  if (types.Left() == 0) {
    Report(damage, MemberTable::FieldClass, classRef, classTable, NoSectionReason());
    return false;
  }
  // The count, then a pointer to each class.
  const std::uint32_t typeCount = types.U16();
  if (!types.Ok() || types.Left() / types.PointerSize() < typeCount) {
    Report(damage, MemberTable::FieldClass, classRef, classTable, PastSectionReason(typeCount));
    return false;
  }
  for (const std::uint16_t index : indices) {
    if (index >= typeCount) continue;  // the declaration's list-index error
    ByteCursor type = types;
    type.Skip(types.PointerSize() * index);
    const auto typeRef = static_cast<std::uint32_t>(type.Pointer());
    if (!image.IsInSection(typeRef)) {
      Report(damage, MemberTable::FieldClass, classRef, classTable, OutsideImageReason(typeRef));
      return false;
    }
  }
  return true;
}

// The check of a method table: its entries inside its section, and their
// code inside the image.
bool CheckMethods(const ClassReader& reader, std::uint32_t classRef, std::uint32_t table,
                  TableDamageLog* damage) {
  const PeImage& image = reader.Image();
  ByteCursor methods = TableRoom(image, table);
  if (methods.Left() == 0) {
    Report(damage, MemberTable::Method, classRef, table, NoSectionReason());
    return false;
  }
  const std::uint32_t count = methods.U16();
  std::optional<std::uint32_t> outside;
  const bool whole = WalkNamedEntries(methods, count, [&](ByteCursor entry) {
    entry.Skip(2);
    const auto code = static_cast<std::uint32_t>(entry.Pointer());
    if (!outside && !image.IsInSection(code)) outside = code;
  });
  if (!whole) {
    Report(damage, MemberTable::Method, classRef, table, PastSectionReason(count));
    return false;
  }
  if (outside) {
    Report(damage, MemberTable::Method, classRef, table, OutsideImageReason(*outside));
    return false;
  }
  return true;
}

// Names a virtual or dynamic method the first time its code is met: after
// its owner, the class that introduced its slot. Without a record of owners
// the listing class names it, each time.
void NameMethod(const ClassReader& reader, std::uint32_t classRef, MethodSlotKind kind,
                std::uint32_t code, const MemberReports& reports) {
  if (reports.names == nullptr) return;
  if (reports.owners == nullptr) {
    reports.names->Add(MethodTableName(kind, reader.ClassNameOf(classRef), code), code);
    return;
  }
  if (!reports.owners->FirstName(kind, code)) return;
  if (reports.proven != nullptr) {
    if (const std::string* proven = reports.proven->At(code)) {
      reports.names->Add(*proven, code);
      return;
    }
  }
  const std::uint32_t owner = reports.owners->OwnerOf(reader, classRef, kind, code, reports.damage);
  reports.names->Add(
      MethodTableName(kind, owner != 0 ? reader.ClassNameOf(owner) : std::string(), code), code);
}

}  // namespace

bool CheckFieldTables(const ClassReader& reader, std::uint32_t classRef, TableDamageLog* damage) {
  const std::uint32_t table = reader.SlotOf(classRef, VmtSlot::FieldTable);
  return table == 0 || CheckFields(reader, classRef, table, damage);
}

bool WalkClassicFields(const ClassReader& reader, std::uint32_t classRef, TableDamageLog* damage,
                       const std::function<void(const ClassicField&)>& visit) {
  const std::uint32_t table = reader.SlotOf(classRef, VmtSlot::FieldTable);
  if (table == 0 || !CheckFields(reader, classRef, table, damage)) return false;
  // Only the classic entries are read: from Delphi 2010 on, extended field
  // data follows them, with a count of its own.
  const std::uint16_t count = reader.Word(table);
  const std::uint32_t classTable = reader.Dword(table + 2);
  // A field's type is read when a field names it: reading every entry of the
  // class table up front cost a name per entry for every class. Without a
  // field the class table is not read at all.
  const std::uint16_t typeCount = count != 0 ? reader.Word(classTable) : 0;
  std::uint32_t entry = table + 6;
  ClassicField field;
  for (std::uint32_t i = 0; i < count; ++i) {
    field.offset = reader.Dword(entry);
    field.index = reader.Word(entry + 4);
    field.name = reader.ShortString(entry + 6);
    entry += 7 + static_cast<std::uint32_t>(field.name.size());
    field.classRef = std::nullopt;
    if (field.index < typeCount)
      field.classRef = reader.Dword(classTable + 2 + 4 * std::uint32_t{field.index});
    visit(field);
  }
  return true;
}

bool ReadPublishedFields(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                         TableDamageLog* damage) {
  out.Clear();
  return WalkClassicFields(reader, classRef, damage, [&](const ClassicField& f) {
    if (!f.classRef) throw EListError(f.index);
    out.Add(f.name + ": " + reader.ClassNameOf(*f.classRef), f.offset);
  });
}

bool ReadPublishedMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                          const MemberReports& reports) {
  const std::uint32_t table = reader.SlotOf(classRef, VmtSlot::MethodTable);
  if (table == 0 || !CheckMethods(reader, classRef, table, reports.damage)) return false;
  // As with fields, extended entries that follow the classic ones are never read.
  const std::uint16_t count = reader.Word(table);
  std::uint32_t entry = table + 2;
  const std::string className = reader.ClassNameOf(classRef);

  out.Clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    // The entry's own size field is not trusted; entries are stepped by name length.
    const std::uint32_t code = reader.Dword(entry + 2);
    const std::string name = reader.ShortString(entry + 6);
    entry += 7 + static_cast<std::uint32_t>(name.size());
    out.Add(name, code);
    if (reports.names != nullptr) reports.names->Add(className + "." + name, code);
  }
  return true;
}

bool ReadVirtualMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                        const MemberReports& reports) {
  out.Clear();
  const std::optional<std::vector<std::uint32_t>> codes =
      VirtualSlots(reader, classRef, reports.damage);
  if (!codes) return false;
  for (const std::uint32_t code : *codes) {
    out.Add(std::string(), code);
    NameMethod(reader, classRef, MethodSlotKind::Virtual, code, reports);
  }
  return true;
}

bool ReadDynamicMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                        const MemberReports& reports) {
  const std::optional<std::vector<DynamicSlot>> slots =
      DynamicSlots(reader, classRef, reports.damage);
  if (!slots) return false;
  out.Clear();
  for (const DynamicSlot& slot : *slots) {
    out.Add(std::string(), slot.code);
    NameMethod(reader, classRef, MethodSlotKind::Dynamic, slot.code, reports);
  }
  return true;
}

bool BuildClassDeclaration(const ClassReader& reader, std::uint32_t classRef,
                           DeclarationLists& lists, const MemberReports& reports) {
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

  if (ReadPublishedFields(reader, classRef, lists.publishedFields, reports.damage)) {
    for (const TextListEntry& f : lists.publishedFields) {
      out.Add(fmt::format("  {}; {{ID:{:X}}}", f.text, f.value), 0);
    }
  }
  if (ReadPublishedMethods(reader, classRef, lists.publishedMethods, reports)) {
    for (const TextListEntry& m : lists.publishedMethods) {
      out.Add(fmt::format("  procedure {}; {{@{:X}}}", m.text, m.value), 0);
      captions.Add(fmt::format("procedure {}", m.text), m.value);
    }
  }
  if (ReadVirtualMethods(reader, classRef, lists.virtualMethods, reports)) {
    for (const TextListEntry& m : lists.virtualMethods) {
      out.Add(fmt::format("  procedure method_{:X}; virtual;", m.value), 0);
      captions.Add(fmt::format("procedure method_{:X}; virtual", m.value), m.value);
    }
  }
  if (ReadDynamicMethods(reader, classRef, lists.dynamicMethods, reports)) {
    for (const TextListEntry& m : lists.dynamicMethods) {
      out.Add(fmt::format("  procedure method_{:X}; dynamic;", m.value), 0);
      captions.Add(fmt::format("procedure method_{:X}; dynamic;", m.value), m.value);
    }
  }
  // Delphi 2010 and later describe the rest of the class: its sections take
  // the place of the placeholders.
  const ClassRtti* rtti = reports.rtti != nullptr ? reports.rtti->Find(classRef) : nullptr;
  if (rtti != nullptr && ShowsRtti(*rtti)) {
    for (std::string& line :
         RttiSectionLines(*rtti, ImageRttiSources(reader.Image(), *reports.rtti)))
      out.Add(std::move(line), 0);
    out.Add("end;", 0);
    for (RttiMethodCaption& c : RttiMethodCaptions(*rtti)) captions.Add(std::move(c.text), c.code);
    return true;
  }
  for (const char* line :
       {"private", "  { Private declarations }", "public", "  { Public declarations }", "end;"}) {
    out.Add(line, 0);
  }
  return true;
}

// --- the core's operations, over the readers ---

MemberReports TQUIVACORE::Reports() {
  Lists& lists = OpenLists();
  lists.owners.UseLayout(vmt_.Layout());
  return {&lists.names, &lists.owners, &lists.damage, &lists.provenNames, &lists.rtti};
}

const TextList* TQUIVACORE::GetPublishedFields(std::uint32_t classRef) {
  Lists& lists = OpenLists();
  return ReadPublishedFields(Reader(), classRef, lists.publishedFields, &lists.damage)
             ? &lists.publishedFields
             : nullptr;
}

const TextList* TQUIVACORE::GetPublishedMethods(std::uint32_t classRef) {
  const MemberReports reports = Reports();
  Lists& lists = OpenLists();
  return ReadPublishedMethods(Reader(), classRef, lists.publishedMethods, reports)
             ? &lists.publishedMethods
             : nullptr;
}

const TextList* TQUIVACORE::GetVirtualMethods(std::uint32_t classRef) {
  const MemberReports reports = Reports();
  Lists& lists = OpenLists();
  return ReadVirtualMethods(Reader(), classRef, lists.virtualMethods, reports)
             ? &lists.virtualMethods
             : nullptr;
}

const TextList* TQUIVACORE::GetDynamicMethods(std::uint32_t classRef) {
  const MemberReports reports = Reports();
  Lists& lists = OpenLists();
  return ReadDynamicMethods(Reader(), classRef, lists.dynamicMethods, reports)
             ? &lists.dynamicMethods
             : nullptr;
}

bool TQUIVACORE::GetClassDeclaration(std::uint32_t classRef, const TextList*& lines,
                                     const TextList*& methods) {
  const MemberReports reports = Reports();
  Lists& lists = OpenLists();
  DeclarationLists out{lists.publishedFields, lists.publishedMethods, lists.virtualMethods,
                       lists.dynamicMethods,  lists.declarationLines, lists.declarationMethods};
  if (!BuildClassDeclaration(Reader(), classRef, out, reports)) return false;
  lines = &lists.declarationLines;
  methods = &lists.declarationMethods;
  return true;
}

std::string TQUIVACORE::GetMethodOwner(std::uint32_t classRef, MethodSlotKind kind,
                                       std::uint32_t code) {
  const MemberReports reports = Reports();
  const ClassReader reader = Reader();
  const std::uint32_t owner = reports.owners->OwnerOf(reader, classRef, kind, code, reports.damage);
  return owner != 0 ? reader.ClassNameOf(owner) : std::string();
}

void TQUIVACORE::NameScannedMembers(std::size_t first) {
  const MemberReports reports = Reports();
  const ClassReader reader = Reader();
  Lists& lists = OpenLists();
  std::vector<std::uint32_t> found;
  found.reserve(lists.classes.Count() - first);
  for (std::size_t i = first; i < lists.classes.Count(); ++i)
    found.push_back(lists.classes.At(i).value);
  // Every table is checked in the order of the classes, so that the damage
  // is reported in that order, before the owners are studied.
  for (const std::uint32_t cls : found) {
    const std::uint32_t methods = reader.SlotOf(cls, VmtSlot::MethodTable);
    if (methods != 0) (void)CheckMethods(reader, cls, methods, reports.damage);
    (void)reports.owners->Virtuals(reader, cls, reports.damage);
    (void)reports.owners->Dynamics(reader, cls, reports.damage);
    (void)CheckFieldTables(reader, cls, reports.damage);
  }
  reports.owners->Study(reader, found, reports.damage);
  ReadRttiOf(found, first == 0);
  for (const std::uint32_t cls : found) {
    GetPublishedMethods(cls);
    GetVirtualMethods(cls);
    GetDynamicMethods(cls);
  }
  NameStaticRttiMethods();
}

void TQUIVACORE::ReadRttiOf(std::span<const std::uint32_t> classes, bool fresh) {
  Lists& lists = OpenLists();
  if (fresh) lists.rtti = ExtendedRtti();
  // Only Delphi 2010 and later write it; earlier files are never read for it.
  if (compilerNumber_ < 2010 || vmt_.Layout() != VmtLayout::Delphi2009) return;
  const ClassReader reader = Reader();
  if (lists.rtti.layout == RttiLayout::None) lists.rtti.layout = DetectRttiLayout(reader, classes);
  ExtendedRtti found = ReadExtendedRtti(reader, classes, lists.rtti.layout, &lists.owners);
  if (lists.rtti.removedCode == 0) lists.rtti.removedCode = found.removedCode;
  for (ClassRtti& c : found.classes) lists.rtti.classes.push_back(std::move(c));
  lists.provenNames = RttiNames(lists.rtti);
}

void TQUIVACORE::ReadRecordRttiOf(const TextList& typeInfos) {
  Lists& lists = OpenLists();
  const bool had = !lists.rtti.records.empty();
  lists.rtti.records.clear();
  // The class scan decided the layout; without it, there is nothing to read.
  if (compilerNumber_ < 2010 || lists.rtti.layout == RttiLayout::None) return;
  std::vector<std::uint32_t> references;
  references.reserve(typeInfos.Count());
  for (const TextListEntry& e : typeInfos) references.push_back(e.value);
  std::sort(references.begin(), references.end());
  lists.rtti.records =
      ReadRecordRtti(Reader(), references, lists.rtti.layout, lists.rtti.removedCode);
  if (lists.rtti.records.empty() && !had) return;
  lists.provenNames = RttiNames(lists.rtti);
  NameStaticRttiMethods();
}

void TQUIVACORE::NameStaticRttiMethods() {
  Lists& lists = OpenLists();
  if (lists.provenNames.Empty()) return;
  // The file's own export names keep their addresses.
  std::unordered_set<std::uint32_t> exported;
  for (const ExportedFunction& f : ReadExports(OpenImage()).functions) exported.insert(f.address);
  for (const std::uint32_t code : exported) {
    // A virtual or dynamic method took its proven name with its slot already.
    const std::string* proven = lists.provenNames.At(code);
    if (proven != nullptr && lists.names.NameAt(code) != *proven) lists.provenNames.Drop(code);
  }
  for (const std::uint32_t code : lists.provenNames.Order()) {
    if (!lists.names.NameAt(code).empty()) continue;
    lists.names.Add(*lists.provenNames.At(code), code);
  }
}

const std::string* TQUIVACORE::ProvenMethodName(std::uint32_t code) const {
  return lists_ ? lists_->provenNames.At(code) : nullptr;
}

void TQUIVACORE::ForEachProvenMethod(
    const std::function<void(std::uint32_t, const std::string&)>& visit) const {
  if (!lists_) return;
  for (const std::uint32_t code : lists_->provenNames.Order())
    visit(code, *lists_->provenNames.At(code));
}

const ExtendedRtti& TQUIVACORE::Rtti() const {
  static const ExtendedRtti kNone;
  return lists_ ? lists_->rtti : kNone;
}

const TableDamageLog* TQUIVACORE::DamagedTables() const {
  return lists_ ? &lists_->damage : nullptr;
}

}  // namespace quiva
