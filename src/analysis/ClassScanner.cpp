// The walk of the code section for class descriptors and type-information
// records, and the small queries on a class reference.
#include "analysis/ClassScanner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "analysis/DataSectionClasses.h"
#include "analysis/QuivaCore.h"
#include "analysis/TableDamage.h"
#include "core/Errors.h"
#include "core/WordWalk.h"
#include "typeinfo/TypeKinds.h"

namespace quiva {

namespace {

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

constexpr std::uint16_t kIndirectJumpOpcode = 0x24FF;  // FF 24: jmp [table + reg*4]

// No Delphi 2 class has an instance this large; a word of code or text read
// as an instance size mostly is.
constexpr std::uint32_t kMaxDelphi2InstanceSize = 0x100000;

}  // namespace

bool IsValidIdentifier(std::string_view text) {
  const std::size_t n = text.size() % 256;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsQualifiedTypeName(std::string_view text) {
  const auto identifierStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  const auto identifierPart = [&](char c) { return identifierStart(c) || (c >= '0' && c <= '9'); };
  int depth = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  // Each round reads one identifier and what may follow it.
  for (;;) {
    if (i == n || !identifierStart(text[i])) return false;
    while (i < n && identifierPart(text[i])) ++i;
    if (i == n) return depth == 0;
    char c = text[i++];
    // Closing brackets: one or more, then the end, a dot or a comma.
    while (c == '>') {
      if (depth == 0) return false;
      --depth;
      if (i == n) return depth == 0;
      c = text[i++];
      if (c != '>' && c != '.' && c != ',') return false;
    }
    if (c == '<') {
      if (++depth > kMaxTypeArgumentDepth) return false;
    } else if (c == ',') {
      if (depth == 0) return false;
    } else if (c != '.') {
      return false;
    }
  }
}

bool IsValidClassName(std::string_view text, VmtLayout layout) {
  if (IsValidIdentifier(text)) return true;
  return layout == VmtLayout::Delphi2009 && IsQualifiedTypeName(text);
}

std::uint32_t ClassReader::VmtOf(std::uint32_t classRef) const {
  if (vmt_.HasSelfPointer()) return Dword(classRef);
  return classRef - static_cast<std::uint32_t>(vmt_[VmtSlot::SelfPtr]);
}

std::string ClassReader::ClassNameOf(std::uint32_t classRef) const {
  if (classRef == 0) return std::string();
  if (const ImportedClass* imported = ImportedAt(classRef)) return imported->name;
  return ShortString(SlotOf(classRef, VmtSlot::ClassName));
}

std::uint32_t ClassReader::ParentOf(std::uint32_t classRef) const {
  if (ImportedAt(classRef) != nullptr) return 0;
  const std::uint32_t parent = SlotOf(classRef, VmtSlot::Parent);
  if (!vmt_.ParentIsVmt() || parent == 0) return parent;
  return parent + static_cast<std::uint32_t>(vmt_[VmtSlot::SelfPtr]);
}

std::string ClassReader::UnitNameOf(std::uint32_t record) const {
  if (record == 0 || Byte(record) != 7) return std::string();
  return ShortString(record + 12 + Byte(record + 1));
}

std::uint16_t ClassReader::PropCountOf(std::uint32_t record) const {
  if (record == 0 || Byte(record) != 7) return 0;
  return Word(record + 10 + Byte(record + 1));
}

bool ClassReader::DescendsFromTObject(std::uint32_t classRef) const {
  int steps = 1;
  if (const ImportedClass* imported = ImportedAt(classRef)) return !imported->name.empty();
  while (ParentOf(classRef) != 0) {
    classRef = ParentOf(classRef);
    if (const ImportedClass* imported = ImportedAt(classRef)) return !imported->name.empty();
    if (!HoldsClassAt(classRef)) return false;
    if (++steps > kMaxParentSteps) return false;
  }
  return AsciiUpper(ClassNameOf(classRef)) == "TOBJECT";
}

bool ClassReader::InheritsFromName(std::uint32_t classRef, const std::string& name) const {
  // A wrongly accepted candidate can have a parent chain that never reaches
  // TObject; the walk ends like DescendsFromTObject's does.
  const std::string target = AsciiUpper(name);
  std::string current;
  int steps = 1;
  while (current != "TOBJECT") {
    classRef = ParentOf(classRef);
    if (const ImportedClass* imported = ImportedAt(classRef)) {
      return !imported->name.empty() && AsciiUpper(imported->name) == target;
    }
    if (!HoldsClassAt(classRef) || ++steps > kMaxParentSteps) return false;
    current = AsciiUpper(ClassNameOf(classRef));
    if (current == target) return true;
  }
  return false;
}

bool ClassReader::HoldsClassAt(std::uint32_t classRef) const {
  if (image_.IsInCodeSection(classRef)) return true;
  // Elsewhere only a self-pointer vouches for a class: C++Builder keeps the
  // classes it compiles in a data section, beside data of every other kind.
  if (!vmt_.HasSelfPointer() || !image_.IsInSection(classRef)) return false;
  ByteCursor word = image_.CursorAtRva(classRef - image_.ImageBase(), 4);
  const std::uint32_t vmt = word.U32();
  return word.Ok() && vmt == classRef - static_cast<std::uint32_t>(vmt_[VmtSlot::SelfPtr]);
}

bool ClassReader::LooksLikeDelphi2Class(std::uint32_t classRef) const {
  const std::uint32_t vmt = VmtOf(classRef);
  const std::uint32_t nameAt = Dword(vmt + static_cast<std::uint32_t>(vmt_[VmtSlot::ClassName]));
  if (!image_.IsInSection(nameAt)) return false;
  const std::string name = ShortString(nameAt);
  if (name.empty() || !IsValidIdentifier(name)) return false;
  const std::uint32_t size = Dword(vmt + static_cast<std::uint32_t>(vmt_[VmtSlot::InstanceSize]));
  if (size < 4 || size > kMaxDelphi2InstanceSize) return false;
  const std::uint32_t parent = Dword(vmt + static_cast<std::uint32_t>(vmt_[VmtSlot::Parent]));
  if (parent == 0) return name == "TObject";
  return image_.IsInCodeSection(parent) && DescendsFromTObject(classRef);
}

ScanRange CodeScanRange(const PeImage& image) { return image.CodeRange(CodeExtent::RawSize); }

namespace {

// Whether the length-prefixed text at the cursor is surely no class name
// (empty, or a character outside an identifier's, a NUL among them); false
// where the file ends inside it, and only the full read can tell.
bool SurelyNoClassName(ByteCursor text) {
  const std::uint8_t length = text.U8();
  const std::span<const std::uint8_t> characters = text.Bytes(length);
  if (!text.Ok()) return false;
  const std::string_view name(reinterpret_cast<const char*>(characters.data()), characters.size());
  return name.empty() || !IsValidIdentifier(name);
}

}  // namespace

void ScanClassesIn(const ClassReader& reader, ScanRange range,
                   const std::function<void(std::uint32_t, const std::string&)>& found) {
  const PeImage& image = reader.Image();
  const VmtOffsets& vmt = reader.Vmt();
  const std::int64_t selfPtr = vmt[VmtSlot::SelfPtr];
  const auto nameSlot = static_cast<std::uint32_t>(vmt[VmtSlot::ClassName] - selfPtr);
  // The candidate's tests past the self-pointer, in the order the walk has
  // always made them; reads that fail end the walk with the read error.
  const auto tryCandidate = [&](std::uint32_t p) {
    if (reader.Word(p - 3) == kIndirectJumpOpcode) return;
    std::string name = image.ReadShortString(image.ReadDword(p + nameSlot));
    if (!IsValidClassName(name, vmt.Layout())) return;
    found(p, name);
  };
  const std::int64_t last = range.end - 8;
  if (vmt.HasSelfPointer()) {
    // The self-pointer holds the VMT's address, computed without wrap-around.
    WalkWords(image, range.start, last, static_cast<std::uint32_t>(-selfPtr), 4,
              [&](const WordStep& step) {
                if (step.Dword() == std::int64_t{step.Va()} - selfPtr) tryCandidate(step.Va());
                return true;
              });
    return;
  }
  // Delphi 2 has no self-pointer to look for, and its full test reads several
  // slots of every word. That test's first steps, a class-name slot that
  // names an address in a section and there a non-empty identifier, are
  // taken first from the runs' bytes; they read what the full test would read
  // first, so the outcome is the same, and most words end at the sections'
  // outer bounds.
  std::uint64_t low = 0xFFFFFFFF;
  std::uint64_t high = 0;
  for (const SectionHeader& s : image.Sections()) {
    if (s.VirtualSize == 0) continue;
    low = std::min<std::uint64_t>(low, std::uint64_t{image.ImageBase()} + s.VirtualAddress);
    high = std::max<std::uint64_t>(
        high, std::uint64_t{image.ImageBase()} + s.VirtualAddress + s.VirtualSize);
  }
  WalkWords(image, range.start, last, std::nullopt, 0, [&](const WordStep& step) {
    const std::uint32_t p = step.Va();
    if (std::int64_t{p} - selfPtr > 0xFFFFFFFF) return true;
    const std::uint32_t nameAt = step.Dword(nameSlot);
    if (nameAt < low || nameAt >= high) return true;
    const PeImage::MappedRun name = image.MappedRunAt(nameAt);
    if (name.count == 0 || SurelyNoClassName(name.bytes)) return true;
    if (reader.LooksLikeDelphi2Class(p)) tryCandidate(p);
    return true;
  });
}

void ScanTypeInfosIn(const ClassReader& reader, ScanRange range, std::uint8_t maxKind,
                     const std::function<void(std::uint32_t, const std::string&)>& found) {
  const PeImage& image = reader.Image();
  const auto isKind = [maxKind](std::uint8_t kind) { return kind >= 1 && kind <= maxKind; };
  // A step reads the kind byte (as four bytes) behind the word, and reads it
  // first, as the scan always has: near the file's end it fails first.
  WalkWords(image, range.start, range.end - 8, 4u, 8, [&](const WordStep& step) {
    const std::uint32_t p = step.Va();
    // Where neither read can fail, the word, which rules out almost every
    // step, is looked at alone.
    if (step.Holds(8) && step.Dword() != p + 4) return true;
    const auto kind = static_cast<std::uint8_t>(step.Dword(4) & 0xFF);
    if (p != 0 && step.Dword() == p + 4 && isKind(kind) &&
        reader.Word(p - 3) != kIndirectJumpOpcode) {
      found(p, image.ReadShortString(p + 5));
    }
    return true;
  });
}

namespace {

// The links out of a Delphi 2 record (its kind byte first, its name behind)
// within the bytes of its section: a class's parent and property types, an
// enumeration's base, a set's element. What runs past the section is not
// followed.
void Delphi2Links(ByteCursor room, std::uint32_t record, std::vector<std::uint32_t>& links) {
  const auto kind = static_cast<TypeKind>(room.U8());
  room.Skip(room.U8());
  if (!room.Ok()) return;
  const std::size_t data = room.Position();
  // A field at an offset from the type data, read on its own.
  const auto pointerAt = [&](std::size_t at) -> std::optional<std::uint32_t> {
    ByteCursor field = room;
    field.Seek(data + at);
    const auto value = static_cast<std::uint32_t>(field.Pointer());
    return field.Ok() ? std::optional<std::uint32_t>(value) : std::nullopt;
  };
  switch (kind) {
    case TypeKind::Class: {
      // ClassType, ParentInfo, PropCount (all properties), UnitName, then the
      // class's own properties: a count and per property PropType, three
      // accessors, Index, Default, NameIndex and the name.
      if (const auto parent = pointerAt(4)) links.push_back(*parent);
      room.Seek(data + 10);
      room.Skip(room.U8());
      const std::uint16_t count = room.U16();
      for (std::uint16_t i = 0; i < count && room.Ok(); ++i) {
        if (!room.Has(27)) return;
        links.push_back(static_cast<std::uint32_t>(room.Pointer()));
        room.Skip(22);
        room.Skip(room.U8());
      }
      return;
    }
    case TypeKind::Enumeration:
      // OrdType, MinValue, MaxValue, BaseType: itself unless a subrange.
      if (const auto base = pointerAt(9); base && *base != record) links.push_back(*base);
      return;
    case TypeKind::Set:
      if (const auto element = pointerAt(1)) links.push_back(*element);
      return;
    default:
      return;
  }
}

}  // namespace

void FindDelphi2TypeInfos(const ClassReader& reader, std::span<const std::uint32_t> classes,
                          std::uint8_t maxKind,
                          const std::function<void(std::uint32_t, const std::string&)>& found) {
  const PeImage& image = reader.Image();
  std::vector<std::uint32_t> pending;
  for (const std::uint32_t cls : classes) pending.push_back(reader.TypeInfoOf(cls));
  std::set<std::uint32_t> seen;
  std::map<std::uint32_t, std::string> records;
  std::vector<std::uint32_t> links;
  while (!pending.empty()) {
    const std::uint32_t record = pending.back();
    pending.pop_back();
    if (record < 4 || !image.IsInCodeSection(record) || !seen.insert(record).second) continue;
    const ByteCursor room = TableRoom(image, record);
    ByteCursor head = room;
    const std::uint8_t kind = head.U8();
    head.Skip(head.U8());
    if (!head.Ok() || kind < 1 || kind > maxKind) continue;
    const std::string name = image.ReadShortString(record + 1);
    if (name.empty() || !IsValidIdentifier(name)) continue;
    records.emplace(record, name);
    links.clear();
    Delphi2Links(room, record, links);
    pending.insert(pending.end(), links.begin(), links.end());
  }
  for (const auto& [record, name] : records) found(record - 4, name);
}

// --- the core's operations, over the reader ---

std::uint32_t TQUIVACORE::CodeStart() const { return CodeScanRange(OpenImage()).start; }

std::string TQUIVACORE::GetClassNameOf(std::uint32_t classRef) const {
  if (classRef == 0) return std::string();
  return Reader().ClassNameOf(classRef);
}

std::uint32_t TQUIVACORE::GetParentOf(std::uint32_t classRef) const {
  return Reader().ParentOf(classRef);
}

std::uint32_t TQUIVACORE::GetTypeInfoOf(std::uint32_t classRef) const {
  return Reader().TypeInfoOf(classRef);
}

std::uint32_t TQUIVACORE::GetDynamicTableOf(std::uint32_t classRef) const {
  return Reader().DynamicTableOf(classRef);
}

std::string TQUIVACORE::GetUnitNameOf(std::uint32_t record) const {
  if (record == 0) return std::string();
  return Reader().UnitNameOf(record);
}

std::uint16_t TQUIVACORE::GetPropCountOf(std::uint32_t record) const {
  if (record == 0) return 0;
  return Reader().PropCountOf(record);
}

bool TQUIVACORE::IsValidIdentifier(const std::string& text) const {
  return quiva::IsValidIdentifier(text);
}

bool TQUIVACORE::InheritsFromName(std::uint32_t classRef, const std::string& name) const {
  return Reader().InheritsFromName(classRef, name);
}

bool TQUIVACORE::DescendsFromTObject(std::uint32_t classRef) const {
  return Reader().DescendsFromTObject(classRef);
}

bool TQUIVACORE::IsImportedClass(std::uint32_t classRef) const {
  return image_ && importedClasses_.At(classRef) != nullptr;
}

namespace {

// The VCL's own dialog forms (TInputQueryForm and the like) are no forms of
// the program. XE2 and later name the VCL's units with the "Vcl." prefix, so
// the dotted name counts too. The comparison stays exact: a file whose units
// carry no prefix lists the forms it listed before.
bool IsVclDialogsUnit(const std::string& unit) {
  return unit == "Dialogs" || unit == "Vcl.Dialogs";
}

}  // namespace

void TQUIVACORE::ScanClasses() {
  const ClassReader reader = Reader();
  const ScanRange range = CodeScanRange(reader.Image());
  Lists& lists = OpenLists();
  const std::size_t first = lists.classes.Count();
  const auto add = [&](std::uint32_t p, const std::string& name) {
    lists.classes.Add(name, p);

    const std::string unit = reader.UnitNameOf(reader.TypeInfoOf(p));
    if (!unit.empty() && reader.InheritsFromName(p, "tform") && !IsVclDialogsUnit(unit)) {
      lists.forms.Add(fmt::format("{}.{}", unit, name), p);
    }
    if (progress_) {
      // Ties to even, as the default floating-point rounding does. Classes
      // found past the code section come at the end of the walk.
      const double share =
          static_cast<double>(p - range.start) / static_cast<double>(range.end - range.start);
      const bool inCode = p >= range.start && p < range.end;
      progress_(inCode ? static_cast<int>(std::nearbyint(100.0 * share)) : 100);
    }
  };
  ScanClassesIn(reader, range, add);
  ScanDataSectionsForClasses(reader, range, add);
  // The members are named once every class is known: a virtual method takes
  // the name of the class that introduced its slot, which the whole program
  // decides. The names enter the table in the order the classes were found.
  NameScannedMembers(first);
}

const TextList* TQUIVACORE::ScanTypeInfos() {
  const ClassReader reader = Reader();
  Lists& lists = OpenLists();
  lists.typeInfos.Clear();
  const auto add = [&](std::uint32_t p, const std::string& name) { lists.typeInfos.Add(name, p); };
  if (vmt_.Layout() == VmtLayout::Delphi2) {
    // Its records are reached from the classes the class scan found.
    std::vector<std::uint32_t> classes;
    for (const TextListEntry& e : lists.classes) classes.push_back(e.value);
    FindDelphi2TypeInfos(reader, classes, MaxTypeKind(), add);
  } else {
    ScanTypeInfosIn(reader, CodeScanRange(reader.Image()), MaxTypeKind(), add);
  }
  ReadRecordRttiOf(lists.typeInfos);
  return lists.typeInfos.Empty() ? nullptr : &lists.typeInfos;
}

}  // namespace quiva
