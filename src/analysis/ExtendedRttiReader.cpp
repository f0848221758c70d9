// The walks of Delphi 2010+ extended type information.
#include "analysis/ExtendedRttiReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "analysis/MethodOwners.h"
#include "analysis/MethodSlots.h"
#include "analysis/TableDamage.h"
#include "core/Errors.h"

namespace quiva {

namespace {

constexpr std::uint32_t kCodeFlags = 0x00000020 | 0x20000000;  // contains code, executable

// A walk's failure: what went wrong, for the damage note.
struct Fault {
  std::string what;
};

// The lowest address above start that the VMT points to (its tables, its
// class name, its type information's cell, the VMT itself); 0 for none.
std::uint32_t NextStructure(const ClassReader& reader, std::uint32_t classRef,
                            std::uint32_t start) {
  const std::uint32_t vmt = reader.VmtOf(classRef);
  std::uint32_t next = 0;
  auto consider = [&](std::uint32_t va) {
    if (va > start && (next == 0 || va < next)) next = va;
  };
  for (const VmtSlot slot :
       {VmtSlot::IntfTable, VmtSlot::AutoTable, VmtSlot::InitTable, VmtSlot::FieldTable,
        VmtSlot::MethodTable, VmtSlot::DynamicTable, VmtSlot::ClassName}) {
    consider(reader.SlotOf(classRef, slot));
  }
  const std::uint32_t typeInfo = reader.TypeInfoOf(classRef);
  if (typeInfo != 0) consider(typeInfo - static_cast<std::uint32_t>(reader.Image().Width()));
  consider(vmt);
  return next;
}

class Walker {
 public:
  Walker(const ClassReader& reader, RttiLayout layout, MethodOwners* owners)
      : reader_(reader), layout_(layout), owners_(owners) {}

  ClassRtti ReadClass(std::uint32_t classRef);
  // The record at the reference (its cell); limit is the next reference (0: none).
  RecordRtti ReadRecord(std::uint32_t reference, std::uint32_t limit);
  void SetRemoved(std::uint32_t code) { removed_ = code; }
  void Prove(ClassRtti& rtti);
  // Marks the virtual and dynamic methods whose slot or index an ancestor has.
  void FindOverrides(ClassRtti& rtti);

 private:
  [[nodiscard]] const PeImage& Image() const { return reader_.Image(); }
  [[nodiscard]] std::uint32_t Vmt(std::uint32_t classRef) const { return reader_.VmtOf(classRef); }
  [[nodiscard]] bool InCode(std::uint32_t va) const;
  // A cursor over the bytes from va to where its section ends.
  [[nodiscard]] ByteCursor Room(std::uint32_t va) const { return TableRoom(Image(), va); }
  // Kept per cell: the reference stays valid while the walker lives.
  const RttiTypeRef& Type(std::uint64_t cell);
  // An attribute block at the cursor; false when it does not add up.
  bool Attributes(ByteCursor& at, std::vector<RttiAttribute>& out);
  // A method entry (Len, code, name, optional signature) at va.
  bool MethodEntry(std::uint32_t va, RttiMethod& method, std::uint32_t& length, Fault& fault);
  bool Fields(std::uint32_t classRef, ClassRtti& rtti, Fault& fault);
  bool Methods(std::uint32_t classRef, ClassRtti& rtti, Fault& fault);
  bool Properties(std::uint32_t classRef, ClassRtti& rtti, Fault& fault);
  bool RecordBody(std::uint32_t record, ByteCursor& at, RecordRtti& rtti, Fault& fault);

  const ClassReader& reader_;
  RttiLayout layout_;
  MethodOwners* owners_;
  std::uint32_t removed_ = 0;
  std::unordered_map<std::uint64_t, RttiTypeRef> types_;
};

std::string Hex(std::uint64_t va) { return fmt::format("0x{:X}", va); }

// A ShortString as the cursor reads it (NULs from the first NUL on), copied
// in one go: the names are most of what these walks read.
void ReadName(ByteCursor& at, std::string& out) {
  const std::uint8_t length = at.U8();
  const std::span<const std::uint8_t> bytes = at.Bytes(length);
  if (bytes.size() != length) {
    out.clear();
    return;
  }
  const void* nul = length == 0 ? nullptr : std::memchr(bytes.data(), 0, length);
  const std::size_t kept =
      nul == nullptr
          ? length
          : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes.data());
  out.assign(reinterpret_cast<const char*>(bytes.data()), kept);
  if (kept != length) out.resize(length, '\0');
}

bool Walker::InCode(std::uint32_t va) const {
  const PeImage& image = Image();
  if (va < image.ImageBase()) return false;
  const SectionHeader* section = image.FindSection(va - image.ImageBase());
  return section != nullptr && (section->Characteristics & kCodeFlags) != 0;
}

const RttiTypeRef& Walker::Type(std::uint64_t cell) {
  static const RttiTypeRef kNone;
  if (cell == 0 || cell > 0xFFFFFFFF) return kNone;
  const auto [found, added] = types_.try_emplace(cell);
  RttiTypeRef& ref = found->second;
  if (!added) return ref;
  ref.cell = static_cast<std::uint32_t>(cell);
  ByteCursor at = Room(ref.cell);
  const std::uint64_t record = at.Pointer();
  if (at.Ok() && record != 0 && record <= 0xFFFFFFFF) {
    ByteCursor name = Room(static_cast<std::uint32_t>(record));
    name.Skip(1);  // the kind
    ReadName(name, ref.name);
    if (name.Ok()) {
      ref.record = static_cast<std::uint32_t>(record);
    } else {
      ref.name.clear();
    }
  }
  return ref;
}

bool Walker::Attributes(ByteCursor& at, std::vector<RttiAttribute>& out) {
  const std::uint16_t length = at.U16();
  if (!at.Ok() || length < 2) return false;
  std::span<const std::uint8_t> block = at.Bytes(length - 2u);
  if (!at.Ok()) return false;
  ByteCursor entries(block, at.Width());
  while (entries.Left() > 0) {
    RttiAttribute attribute;
    attribute.type = Type(entries.Pointer());
    attribute.constructor = static_cast<std::uint32_t>(entries.Pointer());
    const std::uint16_t argLength = entries.U16();
    const std::span<const std::uint8_t> args = entries.Bytes(argLength);
    if (!entries.Ok()) return false;
    attribute.arguments.assign(args.begin(), args.end());
    out.push_back(std::move(attribute));
  }
  return true;
}

bool Walker::MethodEntry(std::uint32_t va, RttiMethod& method, std::uint32_t& length,
                         Fault& fault) {
  ByteCursor at = Room(va);
  length = at.U16();
  method.entry = va;
  method.code = static_cast<std::uint32_t>(at.Pointer());
  ReadName(at, method.name);
  if (!at.Ok()) {
    fault.what = fmt::format("method entry at {} runs past its section", Hex(va));
    return false;
  }
  if (length < at.Position() || length - at.Position() > at.Left()) {
    fault.what = fmt::format("method entry at {}: its length {} does not hold it", Hex(va), length);
    return false;
  }
  if (length == at.Position()) return true;
  ByteCursor tail(at.Bytes(length - at.Position()), at.Width());
  // Built where it is kept: a signature is a method's largest part.
  RttiSignature& signature = method.signature.emplace();
  signature.version = tail.U8();
  signature.convention = static_cast<RttiCallingConvention>(std::min<std::uint8_t>(tail.U8(), 4));
  signature.result = Type(tail.Pointer());
  signature.stackSize = tail.U16();
  const std::uint8_t count = tail.U8();
  signature.parameters.reserve(count);
  bool whole = true;
  for (std::uint32_t i = 0; i < count && whole; ++i) {
    RttiParameter& parameter = signature.parameters.emplace_back();
    parameter.flags = tail.U8();
    parameter.type = Type(tail.Pointer());
    parameter.location = tail.U16();
    ReadName(tail, parameter.name);
    whole = tail.Ok() && Attributes(tail, parameter.attributes);
  }
  if (!whole || !Attributes(tail, signature.attributes) || tail.Left() != 0) {
    method.signature.reset();
    fault.what = fmt::format("method entry at {}: its signature does not end with its length {}",
                             Hex(va), length);
    return false;
  }
  return true;
}

bool Walker::Fields(std::uint32_t classRef, ClassRtti& rtti, Fault& fault) {
  const std::uint32_t table = reader_.SlotOf(classRef, VmtSlot::FieldTable);
  if (table == 0) return true;
  ByteCursor at = Room(table);
  const std::uint16_t count = at.U16();
  at.Skip(at.PointerSize());
  for (std::uint32_t i = 0; i < count && at.Ok(); ++i) {
    at.Skip(6);
    at.Skip(at.U8());
  }
  const std::uint16_t extended = at.U16();
  // Flags, type, offset, name length and attribute length: no entry is smaller.
  rtti.fields.reserve(std::min<std::size_t>(extended, at.Left() / (8 + at.PointerSize())));
  for (std::uint32_t i = 0; i < extended && at.Ok(); ++i) {
    RttiField& field = rtti.fields.emplace_back();
    const std::uint8_t flags = at.U8();
    field.visibility = static_cast<RttiVisibility>(flags & 3);
    field.type = Type(at.Pointer());
    field.offset = at.U32();
    ReadName(at, field.name);
    if (!at.Ok() || !Attributes(at, field.attributes)) {
      fault.what = fmt::format(
          "field table at {}: entry {} runs past its section or its "
          "attributes do not add up",
          Hex(table), i);
      rtti.fields.pop_back();
      return false;
    }
  }
  const std::uint32_t next = NextStructure(reader_, classRef, table);
  if (!at.Ok() || (next != 0 && table + at.Position() != next)) {
    fault.what =
        fmt::format("field table at {} does not end where the next structure begins", Hex(table));
    rtti.fields.clear();
    return false;
  }
  return true;
}

bool Walker::Methods(std::uint32_t classRef, ClassRtti& rtti, Fault& fault) {
  const std::uint32_t table = reader_.SlotOf(classRef, VmtSlot::MethodTable);
  if (table == 0) return true;
  ByteCursor at = Room(table);
  const std::uint16_t count = at.U16();
  for (std::uint32_t i = 0; i < count && at.Ok(); ++i) {
    // The classic entries are stepped by their name, as the published reader does.
    at.Skip(2 + at.PointerSize());
    at.Skip(at.U8());
  }
  const std::uint16_t extended = at.U16();
  struct Ref {
    std::uint32_t entry;
    std::uint16_t flags;
    std::int16_t index;
  };
  std::vector<Ref> refs;
  refs.reserve(std::min<std::size_t>(extended, at.Left() / (at.PointerSize() + 4)));
  for (std::uint32_t i = 0; i < extended && at.Ok(); ++i) {
    const auto entry = static_cast<std::uint32_t>(at.Pointer());
    const std::uint16_t flags = at.U16();
    const auto index = static_cast<std::int16_t>(at.U16());
    refs.push_back({entry, flags, index});
  }
  if (layout_ == RttiLayout::Later) rtti.virtualCount = at.U16();
  const std::uint32_t next = NextStructure(reader_, classRef, table);
  if (!at.Ok() || (next != 0 && table + at.Position() != next)) {
    fault.what =
        fmt::format("method table at {} does not end where the next structure begins", Hex(table));
    rtti.virtualCount.reset();
    return false;
  }
  // Entries may lie anywhere, but never inside one another: checked once all
  // are read (sorted), and where one fails to read, against those before it.
  struct Extent {
    std::uint64_t start;
    std::uint64_t end;
  };
  std::vector<Extent> extents;
  extents.reserve(refs.size());
  const auto inside = [&](std::uint32_t at) {
    fault.what = fmt::format("method table at {}: the entry at {} lies inside another entry",
                             Hex(table), Hex(at));
    rtti.methods.clear();
    return false;
  };
  rtti.methods.reserve(refs.size());
  for (const Ref& ref : refs) {
    RttiMethod& method = rtti.methods.emplace_back();
    std::uint32_t length = 0;
    if (!MethodEntry(ref.entry, method, length, fault)) {
      rtti.methods.pop_back();
      for (const Extent& e : extents)
        if (ref.entry > e.start && ref.entry < e.end) return inside(ref.entry);
      return false;
    }
    extents.push_back({ref.entry, std::uint64_t{ref.entry} + length});
    method.flags = ref.flags;
    method.virtualIndex = ref.index;
    method.classMethod = (ref.flags & 1) != 0;
    method.hasSelf = (ref.flags & 2) != 0;
    method.constructor = (ref.flags & 4) != 0 && !method.classMethod;
    method.destructor = (ref.flags & 4) != 0 && method.classMethod;
    if (method.destructor) method.classMethod = false;
    method.dispatch = static_cast<RttiDispatch>((ref.flags >> 3) & 3);
    method.visibility = static_cast<RttiVisibility>((ref.flags >> 5) & 3);
    method.abstract = (ref.flags & 0x80) != 0;
    if (method.signature && !method.signature->parameters.empty()) {
      RttiParameter& first = method.signature->parameters.front();
      if (method.hasSelf || method.classMethod || method.constructor || method.destructor)
        first.hidden = true;
      for (RttiParameter& parameter : method.signature->parameters)
        if ((parameter.flags & 0x40) != 0) parameter.hidden = true;
    }
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < extents.size(); ++i) {
    const Extent& before = extents[i - 1];
    if (extents[i].start != before.start && extents[i].start < before.end)
      return inside(static_cast<std::uint32_t>(extents[i].start));
  }
  return true;
}

bool Walker::Properties(std::uint32_t classRef, ClassRtti& rtti, Fault& fault) {
  const std::uint32_t record = reader_.TypeInfoOf(classRef);
  if (record == 0) return true;
  ByteCursor at = Room(record);
  if (at.U8() != 7) return true;  // not a class record: nothing of ours to read
  at.Skip(at.U8());
  at.Skip(2 * at.PointerSize());  // class, parent's type
  at.Skip(2);                     // count of all properties
  at.Skip(at.U8());               // unit
  const std::uint16_t published = at.U16();
  for (std::uint32_t i = 0; i < published && at.Ok(); ++i) {
    at.Skip(4 * at.PointerSize() + 10);
    at.Skip(at.U8());
  }
  // Published properties' records lie inside the class record, in front of
  // this point; the others' follow the record.
  const std::uint64_t extendedPart = std::uint64_t{record} + at.Position();
  const std::uint16_t count = at.U16();
  std::uint32_t firstFollowing = 0;
  rtti.properties.reserve(std::min<std::size_t>(count, at.Left() / (3 + at.PointerSize())));
  for (std::uint32_t i = 0; i < count && at.Ok(); ++i) {
    RttiProperty& property = rtti.properties.emplace_back();
    const std::uint8_t flags = at.U8();
    property.visibility = static_cast<RttiVisibility>(flags & 3);
    property.record = static_cast<std::uint32_t>(at.Pointer());
    if (!at.Ok() || !Attributes(at, property.attributes)) {
      rtti.properties.pop_back();
      break;
    }
    if (property.record > extendedPart && (firstFollowing == 0 || property.record < firstFollowing))
      firstFollowing = property.record;
    ByteCursor info = Room(property.record);
    property.type = Type(info.Pointer());
    property.getter = static_cast<std::uint32_t>(info.Pointer());
    property.setter = static_cast<std::uint32_t>(info.Pointer());
    info.Skip(info.PointerSize() + 10);
    ReadName(info, property.name);
    if (!info.Ok()) {
      fault.what = fmt::format("property record at {} runs past its section", Hex(property.record));
      rtti.properties.pop_back();
      return false;
    }
  }
  bool whole = at.Ok() && rtti.properties.size() == count && Attributes(at, rtti.attributes);
  if (whole && layout_ == RttiLayout::Later) {
    const std::uint16_t arrays = at.U16();
    for (std::uint32_t i = 0; i < arrays && at.Ok(); ++i) {
      RttiArrayProperty property;
      property.isDefault = (at.U8() & 1) != 0;
      property.readIndex = at.U16();
      property.writeIndex = at.U16();
      ReadName(at, property.name);
      if (!at.Ok() || !Attributes(at, property.attributes)) break;
      rtti.arrayProperties.push_back(std::move(property));
    }
    whole = at.Ok() && rtti.arrayProperties.size() == arrays;
  }
  // The records of non-published properties follow the class record: the
  // first of them is where its walk must end.
  if (!whole || (firstFollowing != 0 && record + at.Position() != firstFollowing)) {
    fault.what = fmt::format(
        "class type information at {}: its extended part does not end where "
        "the next structure begins",
        Hex(record));
    rtti.properties.clear();
    rtti.arrayProperties.clear();
    rtti.attributes.clear();
    return false;
  }
  return true;
}

bool Walker::RecordBody(std::uint32_t record, ByteCursor& at, RecordRtti& rtti, Fault& fault) {
  const auto fail = [&](std::string what) {
    fault.what = fmt::format("record type information at {}: {}", Hex(record), what);
    return false;
  };
  at.Skip(4);  // the record's size
  const std::uint32_t managed = at.U32();
  // Each managed field: its type and its offset, both pointer-sized.
  if (!at.Ok() || managed > at.Left() / (2 * at.PointerSize()))
    return fail("its managed fields run past its section");
  at.Skip(std::size_t{managed} * 2 * at.PointerSize());
  const std::uint8_t operators = at.U8();
  at.Skip(std::size_t{operators} * at.PointerSize());
  const std::uint32_t fields = at.U32();
  // Type, offset, flags, name length and attribute length: no field is smaller.
  if (!at.Ok() || fields > at.Left() / (at.PointerSize() + 8))
    return fail("its field count runs past its section");
  rtti.fields.reserve(fields);
  for (std::uint32_t i = 0; i < fields; ++i) {
    RecordField& field = rtti.fields.emplace_back();
    field.type = Type(at.Pointer());
    field.offset = static_cast<std::int32_t>(at.U32());
    field.visibility = static_cast<RttiVisibility>(at.U8() & 3);
    ReadName(at, field.name);
    if (!at.Ok() || !Attributes(at, field.attributes)) {
      rtti.fields.pop_back();
      return fail(fmt::format("field {} runs past its section or its attributes do not add up", i));
    }
  }
  if (!Attributes(at, rtti.attributes)) return fail("its attributes do not add up");
  if (layout_ != RttiLayout::Later) return true;
  const std::uint16_t methods = at.U16();
  // Flags, code, name length, signature flags and attribute length.
  if (!at.Ok() || methods > at.Left() / (at.PointerSize() + 5))
    return fail("its method count runs past its section");
  rtti.methods.reserve(methods);
  for (std::uint32_t i = 0; i < methods; ++i) {
    RecordMethod& method = rtti.methods.emplace_back();
    const std::uint8_t flags = at.U8();
    method.kind = static_cast<RecordMethodKind>(flags & 3);
    method.visibility = static_cast<RttiVisibility>((flags >> 2) & 3);
    method.code = static_cast<std::uint32_t>(at.Pointer());
    ReadName(at, method.name);
    const std::uint8_t signatureFlags = at.U8();
    bool whole = at.Ok();
    if (whole && signatureFlags != 0xFF) {
      RttiSignature& signature = method.signature.emplace();
      signature.version = signatureFlags;
      signature.convention = static_cast<RttiCallingConvention>(std::min<std::uint8_t>(at.U8(), 4));
      signature.result = Type(at.Pointer());
      const std::uint8_t count = at.U8();
      signature.parameters.reserve(count);
      for (std::uint32_t j = 0; j < count && whole; ++j) {
        RttiParameter& parameter = signature.parameters.emplace_back();
        parameter.flags = at.U8();
        parameter.type = Type(at.Pointer());
        ReadName(at, parameter.name);
        parameter.hidden = (parameter.flags & 0x40) != 0;
        whole = at.Ok() && Attributes(at, parameter.attributes);
      }
    }
    if (!whole || !Attributes(at, method.attributes)) {
      rtti.methods.pop_back();
      return fail(
          fmt::format("method {} runs past its section or its attributes do not add up", i));
    }
  }
  return true;
}

RecordRtti Walker::ReadRecord(std::uint32_t reference, std::uint32_t limit) {
  RecordRtti rtti;
  rtti.typeInfo = reference;
  const std::uint32_t record = reference + static_cast<std::uint32_t>(Image().Width());
  ByteCursor at = Room(record);
  at.Skip(1);  // the kind
  ReadName(at, rtti.name);
  Fault fault;
  if (!at.Ok()) {
    rtti.damage.push_back(
        fmt::format("record type information at {} runs past its section", Hex(record)));
    return rtti;
  }
  if (!RecordBody(record, at, rtti, fault)) {
    rtti.damage.push_back(std::move(fault.what));
    return rtti;
  }
  // Past the next reference, the walk read another type's bytes as its own.
  // Short of it lies the compiler's filler to four bytes (zeros or no-op
  // instructions) or what is not type information.
  const std::uint64_t end = std::uint64_t{record} + at.Position();
  const bool ends = limit == 0 || end <= limit;
  if (!ends) {
    rtti.damage.push_back(fmt::format(
        "record type information at {} does not end where the next type begins", Hex(record)));
    rtti.fields.clear();
    rtti.methods.clear();
    rtti.attributes.clear();
  }
  return rtti;
}

ClassRtti Walker::ReadClass(std::uint32_t classRef) {
  ClassRtti rtti;
  rtti.classRef = classRef;
  rtti.name = reader_.ClassNameOf(classRef);
  Fault fault;
  if (!Fields(classRef, rtti, fault)) rtti.damage.push_back(fault.what);
  fault = {};
  if (!Methods(classRef, rtti, fault)) rtti.damage.push_back(fault.what);
  fault = {};
  if (!Properties(classRef, rtti, fault)) rtti.damage.push_back(fault.what);
  return rtti;
}

void Walker::Prove(ClassRtti& rtti) {
  const std::uint32_t vmt = Vmt(rtti.classRef);
  // Read once per class; with the owners' record, read once per file.
  std::optional<std::vector<std::uint32_t>> ownVirtuals;
  std::optional<std::vector<DynamicSlot>> ownDynamics;
  const std::vector<std::uint32_t>* virtuals = nullptr;
  const std::vector<DynamicSlot>* dynamics = nullptr;
  bool virtualsRead = false;
  bool dynamicsRead = false;
  for (RttiMethod& method : rtti.methods) {
    if (method.abstract) {
      method.status = RttiCode::Abstract;
      continue;
    }
    if (!InCode(method.code)) {
      method.status = method.code == removed_ ? RttiCode::Removed : RttiCode::Outside;
      continue;
    }
    method.status = RttiCode::Proven;
    if (method.dispatch == RttiDispatch::Virtual) {
      if (!virtualsRead) {
        if (owners_ != nullptr) {
          virtuals = &owners_->Virtuals(reader_, rtti.classRef, nullptr);
        } else if ((ownVirtuals = VirtualSlots(reader_, rtti.classRef, nullptr))) {
          virtuals = &*ownVirtuals;
        }
        virtualsRead = true;
      }
      const std::int32_t index = method.virtualIndex;
      std::uint64_t slot = 0;
      bool inRange = false;
      if (index < 0 && index >= -11 && reader_.Vmt().Layout() == VmtLayout::Delphi2009) {
        ByteCursor at = Room(vmt + static_cast<std::uint32_t>(index * 4));
        slot = at.Pointer();
        inRange = at.Ok();
      } else if (index >= 0 && virtuals != nullptr &&
                 static_cast<std::size_t>(index) < virtuals->size()) {
        slot = (*virtuals)[static_cast<std::size_t>(index)];
        inRange = true;
      }
      if (!inRange) {
        rtti.damage.push_back(fmt::format("method {} at {}: virtual index {} out of range",
                                          method.name, Hex(method.entry), index));
      }
      if (!inRange || slot != method.code) method.status = RttiCode::Mismatch;
    } else if (method.dispatch != RttiDispatch::Static) {
      if (!dynamicsRead) {
        if (owners_ != nullptr) {
          dynamics = &owners_->Dynamics(reader_, rtti.classRef, nullptr);
        } else if ((ownDynamics = DynamicSlots(reader_, rtti.classRef, nullptr))) {
          dynamics = &*ownDynamics;
        }
        dynamicsRead = true;
      }
      const auto index = static_cast<std::uint16_t>(method.virtualIndex);
      const bool found =
          dynamics && std::any_of(dynamics->begin(), dynamics->end(), [&](const DynamicSlot& s) {
            return s.index == index && s.code == method.code;
          });
      if (!found) method.status = RttiCode::Mismatch;
    }
  }
}

void Walker::FindOverrides(ClassRtti& rtti) {
  // The chain above the class as far as this file holds it: a parent in a
  // runtime package ends it, and nothing is claimed beyond.
  std::vector<std::uint32_t> ancestors;
  std::uint32_t parent = 0;
  try {
    parent = reader_.ParentOf(rtti.classRef);
    for (std::uint32_t at = parent;
         at != 0 && ancestors.size() < static_cast<std::size_t>(ClassReader::kMaxParentSteps) &&
         reader_.ImportedAt(at) == nullptr;
         at = reader_.ParentOf(at)) {
      ancestors.push_back(at);
    }
  } catch (const EReadError&) {
    // A damaged chain: the ancestors read so far still count.
  }
  if (parent == 0) return;  // TObject itself
  std::optional<std::vector<std::uint32_t>> ownVirtuals;
  const std::vector<std::uint32_t>* parentVirtuals = nullptr;
  bool virtualsRead = false;
  for (RttiMethod& method : rtti.methods) {
    if (method.dispatch == RttiDispatch::Virtual) {
      // TObject's own virtual methods (negative indices) are everyone's.
      if (method.virtualIndex < 0) {
        method.overrides = true;
        continue;
      }
      if (!virtualsRead && !ancestors.empty()) {
        if (owners_ != nullptr) {
          parentVirtuals = &owners_->Virtuals(reader_, ancestors.front(), nullptr);
        } else if ((ownVirtuals = VirtualSlots(reader_, ancestors.front(), nullptr))) {
          parentVirtuals = &*ownVirtuals;
        }
        virtualsRead = true;
      }
      method.overrides = parentVirtuals != nullptr &&
                         static_cast<std::size_t>(method.virtualIndex) < parentVirtuals->size();
    } else if (method.dispatch == RttiDispatch::Dynamic) {
      const auto index = static_cast<std::uint16_t>(method.virtualIndex);
      for (const std::uint32_t ancestor : ancestors) {
        std::optional<std::vector<DynamicSlot>> own;
        const std::vector<DynamicSlot>* slots = nullptr;
        if (owners_ != nullptr) {
          slots = &owners_->Dynamics(reader_, ancestor, nullptr);
        } else if ((own = DynamicSlots(reader_, ancestor, nullptr))) {
          slots = &*own;
        }
        if (slots != nullptr &&
            std::any_of(slots->begin(), slots->end(),
                        [&](const DynamicSlot& s) { return s.index == index; })) {
          method.overrides = true;
          break;
        }
      }
    }
  }
}

}  // namespace

RttiLayout DetectRttiLayout(const ClassReader& reader, std::span<const std::uint32_t> classes) {
  std::uint32_t votes[2] = {0, 0};  // Delphi2010, Later
  // A few hundred classes decide: the variant is the file's, not a class's.
  std::size_t asked = 0;
  for (const std::uint32_t classRef : classes) {
    if (asked >= 256) break;
    std::uint32_t table = 0;
    std::uint32_t next = 0;
    try {
      table = reader.SlotOf(classRef, VmtSlot::MethodTable);
      next = table != 0 ? NextStructure(reader, classRef, table) : 0;
    } catch (const EReadError&) {
      continue;
    }
    if (table == 0) continue;
    ++asked;
    ByteCursor at = TableRoom(reader.Image(), table);
    const std::uint16_t count = at.U16();
    for (std::uint32_t i = 0; i < count && at.Ok(); ++i) {
      at.Skip(2 + at.PointerSize());
      at.Skip(at.U8());
    }
    const std::uint16_t extended = at.U16();
    at.Skip(std::size_t{extended} * (at.PointerSize() + 4));
    if (!at.Ok()) continue;
    const std::uint64_t end = std::uint64_t{table} + at.Position();
    if (end == next) ++votes[0];
    if (end + 2 == next) ++votes[1];
  }
  if (votes[0] == 0 && votes[1] == 0) return RttiLayout::None;
  return votes[1] >= votes[0] ? RttiLayout::Later : RttiLayout::Delphi2010;
}

std::vector<RecordRtti> ReadRecordRtti(const ClassReader& reader,
                                       std::span<const std::uint32_t> references, RttiLayout layout,
                                       std::uint32_t removedCode) {
  std::vector<RecordRtti> records;
  if (layout == RttiLayout::None) return records;
  Walker walker(reader, layout, nullptr);
  const PeImage& image = reader.Image();
  const auto width = static_cast<std::uint32_t>(image.Width());
  for (std::size_t i = 0; i < references.size(); ++i) {
    const std::uint32_t reference = references[i];
    if (reference > 0xFFFFFFFF - width) continue;
    ByteCursor kind = TableRoom(image, reference + width);
    const std::uint8_t k = kind.U8();
    if (!kind.Ok() || (k != 14 && k != 22)) continue;
    const std::uint32_t limit = i + 1 < references.size() ? references[i + 1] : 0;
    RecordRtti record = walker.ReadRecord(reference, limit);
    // A damaged record's methods stay in the model, unproven: a name taken
    // from a walk that went wrong could be wrong.
    for (RecordMethod& m : record.methods) {
      if (!record.damage.empty()) continue;
      if (m.code != 0 && m.code == removedCode) {
        m.status = RttiCode::Removed;
      } else if (m.code >= image.ImageBase()) {
        const SectionHeader* section = image.FindSection(m.code - image.ImageBase());
        if (section != nullptr && (section->Characteristics & kCodeFlags) != 0)
          m.status = RttiCode::Proven;
      }
    }
    if (record.fields.empty() && record.methods.empty() && record.attributes.empty() &&
        record.damage.empty())
      continue;
    records.push_back(std::move(record));
  }
  return records;
}

ExtendedRtti ReadExtendedRtti(const ClassReader& reader, std::span<const std::uint32_t> classes,
                              RttiLayout layout, MethodOwners* slots) {
  ExtendedRtti result;
  result.layout = layout;
  if (layout == RttiLayout::None) return result;
  Walker walker(reader, layout, slots);
  result.classes.reserve(classes.size());
  for (const std::uint32_t classRef : classes) {
    // A class whose slots or name cannot be read at all is a note, not the
    // end of the others.
    try {
      result.classes.push_back(walker.ReadClass(classRef));
    } catch (const EReadError&) {
      ClassRtti unreadable;
      unreadable.classRef = classRef;
      unreadable.damage.push_back(
          fmt::format("class at {}: its tables cannot be read", Hex(classRef)));
      result.classes.push_back(std::move(unreadable));
    }
  }
  // The removed methods' shared address: the most frequent code address
  // outside the code sections (met at least twice).
  std::unordered_map<std::uint32_t, std::uint32_t> outside;
  const PeImage& image = reader.Image();
  for (const ClassRtti& c : result.classes) {
    for (const RttiMethod& m : c.methods) {
      if (m.code < image.ImageBase()) continue;
      const SectionHeader* section = image.FindSection(m.code - image.ImageBase());
      if (section != nullptr && (section->Characteristics & kCodeFlags) == 0) ++outside[m.code];
    }
  }
  std::uint32_t best = 0;
  for (const auto& [code, n] : outside)
    if (n >= 2 && (n > best || (n == best && code < result.removedCode))) {
      best = n;
      result.removedCode = code;
    }
  walker.SetRemoved(result.removedCode);
  for (ClassRtti& c : result.classes) {
    try {
      walker.Prove(c);
      walker.FindOverrides(c);
    } catch (const EReadError&) {
      // Nothing of a class whose slots cannot be read is proven.
      for (RttiMethod& m : c.methods)
        if (m.status == RttiCode::Proven) m.status = RttiCode::Mismatch;
      c.damage.push_back(fmt::format("class at {}: its slots cannot be read", Hex(c.classRef)));
    }
  }
  std::erase_if(result.classes, [](const ClassRtti& c) {
    return c.fields.empty() && c.methods.empty() && c.properties.empty() &&
           c.arrayProperties.empty() && c.attributes.empty() && c.damage.empty();
  });
  return result;
}

}  // namespace quiva
