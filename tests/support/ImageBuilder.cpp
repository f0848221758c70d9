// Lays out the images that ImageBuilder states. The headers follow what the
// Borland linker writes (DOS stub, 0x200 file alignment, the 1992 time stamp
// it always stamps), so that images look like the compiler's own output.
#include "ImageBuilder.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quiva::testing {

namespace {

constexpr std::uint32_t kNtHeadersSize = 248;
constexpr std::uint32_t kOptionalHeaderSize = 224;
constexpr std::uint32_t kOptionalHeaderSize64 = 240;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kDelphiTimeStamp = 0x2A425E19;
// The file must stay small; a header override that puts data gigabytes away
// is a mistake in the test, not a damaged image.
constexpr std::uint64_t kMaxFileSize = 64u << 20;

// Rounds up to a multiple of align: AlignUp(0x201, 0x200) is 0x400, and a value that is already
// aligned stays as it is; align must not be zero.
std::uint32_t AlignUp(std::uint32_t value, std::uint32_t align) {
  return (value + align - 1) / align * align;
}

void Write16(ByteVector& out, std::uint32_t at, std::uint16_t v) {
  // at() throws std::out_of_range when the field would fall past the buffer, so a bad override
  // offset fails loudly.
  out.at(at) = static_cast<std::uint8_t>(v);
  out.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void Write32(ByteVector& out, std::uint32_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The same little-endian order as Write32, returned as a new vector for Poke and PatchVa.
ByteVector Le32Bytes(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The first 0x40 bytes of the stub program the Borland linker puts behind the
// DOS header: print the notice and exit.
constexpr std::uint8_t kDosHeader[28] = {0x4D, 0x5A, 0x50, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00,
                                         0x0F, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x1A, 0x00};
constexpr std::uint8_t kDosStubCode[16] = {0xBA, 0x10, 0x00, 0x0E, 0x1F, 0xB4, 0x09, 0xCD,
                                           0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21, 0x90, 0x90};
constexpr std::string_view kDosStubText = "This program must be run under Win32\r\n$";

}  // namespace

// Each layout gives the header slot offsets, which are negative and counted from the VMT address;
// apart from VmtLayout::Delphi2, each later layout is the earlier one shifted by 12 bytes.
VmtSlots SlotsOf(VmtLayout layout) {
  switch (layout) {
    case VmtLayout::Delphi2:
      // The slots that Delphi 2 lacks name the empty word in front of InitTable.
      return {-52, -52, -52, -48, -44, -40, -36, -32, -28, -24, -20, -16};
    case VmtLayout::Delphi2To3:
      return {-64, -60, -56, -52, -48, -44, -40, -36, -32, -28, -24, -20};
    case VmtLayout::Delphi4To2007:
      return {-76, -72, -68, -64, -60, -56, -52, -48, -44, -40, -36, -32};
    case VmtLayout::Delphi2009:
      break;
  }
  // Reached for VmtLayout::Delphi2009 and for any value outside the enumerators.
  return {-88, -84, -80, -76, -72, -68, -64, -60, -56, -52, -48, -44};
}

ByteVector CppStartupHookMark() {
  // The two leading bytes come first, then the ten characters of the marker text with no
  // terminator, 12 bytes in all.
  ByteVector bytes = {0xEB, 0x10};
  for (const char c : std::string("fb:C++HOOK")) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

std::string VersionText(VmtLayout layout) {
  switch (layout) {
    case VmtLayout::Delphi2:
      return "Delphi 2";
    case VmtLayout::Delphi2To3:
      return "Delphi 3";
    case VmtLayout::Delphi4To2007:
      return "Delphi 7";
    case VmtLayout::Delphi2009:
      break;
  }
  // VmtLayout::Delphi2009 and any value outside the enumerators fall through to here.
  return "Delphi 2009";
}

Guid ParseGuid(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-') {
    throw std::invalid_argument("not a GUID: " + std::string(text));
  }
  std::string hex;
  // The 36 characters inside the braces lose their four dashes, which leaves 32 hex digits, two
  // per byte.
  for (char c : text.substr(1, 36)) {
    if (c != '-') hex += c;
  }
  std::array<std::uint8_t, 16> raw{};
  for (std::size_t i = 0; i < 16; ++i) {
    raw[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  }
  // The first three parts are stored little-endian, the last eight bytes in order.
  Guid g{};
  // For {00112233-4455-6677-8899-AABBCCDDEEFF}, raw is 00 11 22 33 44 55 66 77 88 ..., and g
  // becomes 33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (std::size_t i = 0; i < 16; ++i) g[i] = raw[order[i]];
  return g;
}

TempFile::~TempFile() {
  // The file is removed when the handle is destroyed; an empty path removes nothing, and a failed
  // remove goes unreported.
  if (!path_.empty()) std::remove(path_.c_str());
}

ImageBuilder::ImageBuilder(VmtLayout layout, Va imageBase)
    : layout_(layout), imageBase_(imageBase) {
  // Section 1 is always the CODE section: WriteInto(1) targets it, and Bytes counts its raw size
  // as SizeOfCode.
  sections_.push_back(SectionSpec{.name = "CODE", .Characteristics = 0x60000020});
}

// The address that the next appended byte will get in the current target section.
Va ImageBuilder::Here() const { return TargetStart() + static_cast<std::uint32_t>(code().size()); }

Va ImageBuilder::TargetStart() const {
  // Index 0 is CODE, whose start comes from CodeStart; every other target had its VirtualAddress
  // fixed by WriteInto, so dereferencing it is valid.
  if (target_ == 0) return CodeStart();
  return imageBase_ + *sections_.at(target_).VirtualAddress;
}

void ImageBuilder::WriteInto(std::size_t number) {
  // Section numbers count from 1, as AddSection returns them; number 0 wraps to the largest
  // size_t, and at() throws.
  SectionSpec& section = sections_.at(number - 1);
  if (number != 1 && !section.VirtualAddress) {
    // The address is frozen from the current layout, so bytes appended later to earlier sections
    // cannot shift this section and make the addresses that Here already returned stale.
    section.VirtualAddress = LayOutSections(0).at(number - 1).VirtualAddress;
  }
  target_ = number - 1;
}

void ImageBuilder::Align(std::uint32_t align) {
  while (code().size() % align != 0) code().push_back(0);
}

void ImageBuilder::Put16(std::uint16_t v) {
  // Little-endian: Put32(0x11223344) writes 44 33 22 11 through two Put16 calls.
  Put8(static_cast<std::uint8_t>(v));
  Put8(static_cast<std::uint8_t>(v >> 8));
}

void ImageBuilder::Put32(std::uint32_t v) {
  Put16(static_cast<std::uint16_t>(v));
  Put16(static_cast<std::uint16_t>(v >> 16));
}

void ImageBuilder::PutString(std::string_view text) {
  // The length must fit the single length byte, so longer text is refused rather than wrapped.
  if (text.size() > 255) throw std::invalid_argument("short string longer than 255 bytes");
  Put8(static_cast<std::uint8_t>(text.size()));
  code().insert(code().end(), text.begin(), text.end());
}

Va ImageBuilder::AddBytes(const ByteVector& bytes, std::uint32_t align) {
  // The address is taken after aligning, so it points at the first byte of bytes and not at any
  // padding.
  Align(std::max<std::uint32_t>(align, 1));
  const Va at = Here();
  code().insert(code().end(), bytes.begin(), bytes.end());
  return at;
}

Va ImageBuilder::AddShortString(std::string_view text) {
  // The returned address is that of the length byte, not of the first character.
  const Va at = Here();
  PutString(text);
  return at;
}

void ImageBuilder::Poke(Va va, const ByteVector& bytes) {
  const Va start = TargetStart();
  // Poke only overwrites bytes that are already written: va must lie between the target's start
  // and its current end, and bytes must end by that end. The checks are ordered so that no
  // subtraction wraps.
  if (va < start || va - start > code().size() || bytes.size() > code().size() - (va - start)) {
    throw std::out_of_range(fmt::format("Poke at {:X}: not written yet", va));
  }
  std::copy(bytes.begin(), bytes.end(), code().begin() + (va - start));
}

void ImageBuilder::PokeDword(Va va, std::uint32_t value) { Poke(va, Le32Bytes(value)); }

// Builds TObject, 16 bytes of 0x90, then TControl with TObject as parent and slot -84 set to at84,
// and finally a kind-7 type-info record whose data is TControl's VMT address.
ClassHandle ImageBuilder::AddTControlFingerprint(std::uint32_t instanceSize, std::uint32_t at84) {
  const ClassHandle tobject = AddClass({.name = "TObject"});
  AddBytes(ByteVector(16, 0x90));
  const ClassHandle control = AddClass({.name = "TControl",
                                        .parent = tobject.ref,
                                        .instanceSize = instanceSize,
                                        .rawSlots = {{-84, at84}}});
  const Va v = control.vmt;
  AddTypeInfo(7, "TControl",
              {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
  return control;
}

Va ImageBuilder::AddTypeInfo(std::uint8_t kind, std::string_view name, const ByteVector& data) {
  Align(4);
  // Delphi 2 writes the record alone; its reference is where later versions
  // keep the cell.
  const bool cell = layout_ != VmtLayout::Delphi2;
  // With a cell, the reference is a dword that holds ref + 4, the address of the record after it;
  // without one, the reference is placed 4 bytes before the record. Either way, ref + 4 reaches
  // the record.
  const Va ref = cell ? Here() : Here() - 4;
  if (cell) Put32(ref + 4);
  Put8(kind);
  PutString(name);
  code().insert(code().end(), data.begin(), data.end());
  return ref;
}

Va ImageBuilder::Link(Va ref) const {
  // Turns a reference into the value a pointer field stores: for VmtLayout::Delphi2 the record
  // itself at ref + 4, elsewhere the cell at ref. Zero stays zero, so an absent type remains nil.
  return layout_ == VmtLayout::Delphi2 && ref != 0 ? ref + 4 : ref;
}

Va ImageBuilder::AddOrdinal(TypeKind kind, std::string_view name, std::int32_t low,
                            std::int32_t high, std::uint8_t ordType) {
  // The one data byte is ordType; low and high follow as 32-bit two's-complement values.
  const Va ref = AddTypeInfo(static_cast<std::uint8_t>(kind), name, {ordType});
  Put32(static_cast<std::uint32_t>(low));
  Put32(static_cast<std::uint32_t>(high));
  return ref;
}

Va ImageBuilder::AddEnum(const EnumSpec& spec) {
  // last is the count minus 1 and serves as the default high; an empty values list gives -1.
  const auto last = static_cast<std::int32_t>(spec.values.size()) - 1;
  const Va ref = AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Enumeration), spec.name,
                             {spec.values.size() <= 256 ? std::uint8_t{1} : std::uint8_t{3}});
  Put32(static_cast<std::uint32_t>(spec.low.value_or(0)));
  Put32(static_cast<std::uint32_t>(spec.high.value_or(last)));
  // A zero base makes the enum its own base, and only then are its names written; a nonzero base
  // writes just the link and no names.
  Put32(Link(spec.base == 0 ? ref : spec.base));
  if (spec.base == 0) {
    for (const std::string& value : spec.values) PutString(value);
  }
  PutString(spec.unit);
  return ref;
}

Va ImageBuilder::AddFloat(std::string_view name, std::uint8_t floatType) {
  return AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Float), name, {floatType});
}

Va ImageBuilder::AddSet(std::string_view name, Va element) {
  const Va ref = AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Set), name, {1});
  Put32(Link(element));
  return ref;
}

Va ImageBuilder::AddMethodType(const MethodTypeSpec& spec) {
  // The parameter count is stored in one byte, so more than 255 would wrap; such a list is
  // refused.
  if (spec.params.size() > 255) throw std::invalid_argument("more than 255 parameters");
  const Va ref = AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Method), spec.name,
                             {spec.kind, static_cast<std::uint8_t>(spec.params.size())});
  for (const ParamSpec& p : spec.params) {
    Put8(p.flags);
    PutString(p.name);
    PutString(p.type);
  }
  // Only kind 1 carries a result type name after the parameters.
  if (spec.kind == 1) PutString(spec.result);
  return ref;
}

Va ImageBuilder::AddArray(std::string_view name, const std::vector<std::uint32_t>& values) {
  // No data bytes follow the name; each value is written as a raw dword and does not pass through
  // Link.
  const Va ref = AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Array), name, {});
  for (std::uint32_t v : values) Put32(v);
  return ref;
}

Va ImageBuilder::AddRecord(std::string_view name, std::uint32_t size,
                           const std::vector<RecordFieldSpec>& fields) {
  const Va ref = AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Record), name, {});
  Put32(size);
  Put32(static_cast<std::uint32_t>(fields.size()));
  for (const RecordFieldSpec& f : fields) {
    // Field types go through Link, so a type of 0 is stored as 0.
    Put32(Link(f.type));
    Put32(f.offset);
  }
  return ref;
}

Va ImageBuilder::AddInterface(const InterfaceSpec& spec) {
  const Va ref = AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Interface), spec.name, {});
  Put32(Link(spec.parent));
  Put8(spec.flags);
  // The GUID's 16 bytes are copied as stored, in the order that ParseGuid produces.
  code().insert(code().end(), spec.guid.begin(), spec.guid.end());
  PutString(spec.unit);
  Put16(0);  // no method information
  return ref;
}

Va ImageBuilder::AddPlainType(TypeKind kind, std::string_view name, const ByteVector& data) {
  return AddTypeInfo(static_cast<std::uint8_t>(kind), name, data);
}

ClassHandle ImageBuilder::AddClass(const ClassSpec& spec) {
  const VmtSlots slots = SlotsOf(layout_);
  ClassHandle h;

  Va vmtCell = 0;
  // Type info is written only when spec.unit is set; it comes before the VMT, so its VMT field at
  // vmtCell is filled at the end, once h.vmt is known.
  if (spec.unit) {
    // A parent's type info is found only if this builder's AddClass made that parent; any other
    // parent address gives a link of 0.
    const ClassHandle* parent = FindClass(spec.parent);
    h.typeInfo = AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Class), spec.name, {});
    vmtCell = Here();
    Put32(0);  // the VMT address, known below
    Put32(parent != nullptr ? Link(parent->typeInfo) : 0);
    // propCount is written as given, independent of how many properties are listed after it.
    Put16(spec.propCount);
    PutString(*spec.unit);
    // The class's own properties: type, read and write accessors, stored
    // (always), index, default, name index and name.
    Put16(static_cast<std::uint16_t>(spec.properties.size()));
    for (std::size_t i = 0; i < spec.properties.size(); ++i) {
      const PropertySpec& p = spec.properties[i];
      Put32(Link(p.type));
      Put32(0);           // read accessor
      Put32(0);           // write accessor
      Put32(1);           // stored: always
      Put32(0x80000000);  // no index
      Put32(0x80000000);  // no default
      // The name index is the property's position in the list: 0, 1, 2 and so on.
      Put16(static_cast<std::uint16_t>(i));
      PutString(p.name);
    }
  }

  // The slots in front of V, then the virtual method pointers, then the class
  // name: the name being the nearest table behind V is what bounds the count
  // of virtual methods.
  Align(4);
  // h.ref is where the slot block starts, and h.vmt lies -selfPtr bytes further on; the block is
  // zeroed here and filled by the slot writes below.
  h.ref = Here();
  h.vmt = h.ref + static_cast<std::uint32_t>(-slots.selfPtr);
  code().resize(code().size() + static_cast<std::size_t>(-slots.selfPtr), 0);
  // The virtual method pointers start at h.vmt, in the given order.
  for (Va v : spec.virtuals) Put32(v);
  h.name = AddShortString(spec.name);

  // keepEmptyTables writes a table with count 0; without it, an empty table is left out and its
  // slot stays 0.
  if (!spec.fields.empty() || spec.keepEmptyTables) {
    std::vector<Va> types;
    Align(4);
    h.fieldTable = Here();
    Put16(static_cast<std::uint16_t>(spec.fields.size()));
    // The pointer to the class table is reserved as 0 and poked once the table's address is known,
    // after the field entries.
    const Va classTableCell = Here();
    Put32(0);
    for (const FieldSpec& f : spec.fields) {
      // Each distinct field type appears once in the class table, and each field stores its type's
      // index there: types A, B, A give indexes 0, 1, 0 and a two-entry table.
      auto it = std::find(types.begin(), types.end(), f.type);
      if (it == types.end()) it = types.insert(types.end(), f.type);
      Put32(f.offset);
      Put16(static_cast<std::uint16_t>(it - types.begin()));
      PutString(f.name);
    }
    code().insert(code().end(), spec.extendedFieldData.begin(), spec.extendedFieldData.end());
    Align(4);
    h.fieldClassTable = Here();
    Put16(static_cast<std::uint16_t>(types.size()));
    for (Va t : types) Put32(t);
    PokeDword(classTableCell, h.fieldClassTable);
  }

  if (!spec.methods.empty() || spec.keepEmptyTables) {
    Align(4);
    h.methodTable = Here();
    Put16(static_cast<std::uint16_t>(spec.methods.size()));
    for (const MethodSpec& m : spec.methods) {
      // An entrySize of 0 means the natural size: 2 for the size word, 4 for the code, 1 for the
      // length byte, plus the name. "Click" thus gives 12.
      Put16(m.entrySize != 0 ? m.entrySize : static_cast<std::uint16_t>(7 + m.name.size()));
      Put32(m.code);
      PutString(m.name);
    }
    code().insert(code().end(), spec.extendedMethodData.begin(), spec.extendedMethodData.end());
  }

  if (!spec.dynamics.empty() || spec.keepEmptyTables) {
    Align(4);
    h.dynamicTable = Here();
    Put16(static_cast<std::uint16_t>(spec.dynamics.size()));
    // All the indexes come first, then all the code addresses in the same order.
    for (const DynamicSpec& d : spec.dynamics) Put16(d.index);
    for (const DynamicSpec& d : spec.dynamics) Put32(d.code);
  }

  // Slot offsets are negative, and adding them as unsigned wraps to below h.vmt: offset -44 writes
  // at h.vmt - 44.
  const auto slot = [&](int offset, std::uint32_t value) {
    PokeDword(h.vmt + static_cast<std::uint32_t>(offset), value);
  };
  const bool delphi2 = layout_ == VmtLayout::Delphi2;
  // The slots are written in this order, so where two slot names share an offset the later write
  // wins; rawSlots, written after all of them, override any slot.
  slot(slots.selfPtr, delphi2 ? 0 : h.vmt);
  // Holds ref + 4, which is the record itself in both layouts, or 0 when there is no type info.
  slot(slots.typeInfo, h.typeInfo != 0 ? h.typeInfo + 4 : 0);
  slot(slots.fieldTable, h.fieldTable);
  slot(slots.methodTable, h.methodTable);
  slot(slots.dynamicTable, h.dynamicTable);
  slot(slots.className, h.name);
  slot(slots.instanceSize, spec.instanceSize);
  // spec.parent is the parent's ref; VmtLayout::Delphi2 stores ref plus the block size, which is
  // the parent's h.vmt, while the other layouts store the ref as given.
  slot(slots.parent, delphi2 && spec.parent != 0
                         ? spec.parent + static_cast<std::uint32_t>(-slots.selfPtr)
                         : spec.parent);
  // Every slot from firstMethod up to -4 gets headerMethod_, in steps of 4 bytes.
  for (int offset = slots.firstMethod; offset < 0; offset += 4) slot(offset, headerMethod_);
  for (const auto& [offset, value] : spec.rawSlots) slot(offset, value);
  // The VMT field of the type info is filled only when type info was written.
  if (vmtCell != 0) PokeDword(vmtCell, h.vmt);

  // Classes are keyed by ref, the key that FindClass uses when a later class looks up its parent.
  classes_[h.ref] = h;
  return h;
}

const ClassHandle* ImageBuilder::FindClass(Va ref) const {
  const auto it = classes_.find(ref);
  return it == classes_.end() ? nullptr : &it->second;
}

std::size_t ImageBuilder::AddSection(SectionSpec spec) {
  sections_.push_back(std::move(spec));
  // Returns the section number counted from 1, the form that WriteInto, SectionVa and
  // resourceSection_ use.
  return sections_.size();
}

std::size_t ImageBuilder::AddResources(std::vector<ResourceSpec> resources) {
  resources_ = std::move(resources);
  // The size does not depend on the RVA; the bytes are made again at layout.
  resourceSection_ = AddSection(SectionSpec{
      .name = ".rsrc", .data = ResourceSectionBytes(resources_, 0), .Characteristics = 0x40000040});
  return *resourceSection_;
}

std::uint32_t ImageBuilder::SectionTableOffset() const {
  // The section table follows the 4-byte signature and the 20-byte file header at
  // kNtHeadersOffset, then the optional header, whose size headers_ may override to move the
  // table.
  return kNtHeadersOffset + 24 +
         headers_.SizeOfOptionalHeader.value_or(pe32PlusHigh_ ? kOptionalHeaderSize64
                                                              : kOptionalHeaderSize);
}

std::vector<ImageBuilder::Header> ImageBuilder::LayOutSections(std::uint32_t firstRaw) const {
  std::vector<Header> out;
  // Sections are placed one after another from kCodeRva, each at the next aligned address after
  // the previous one's end; an explicit VirtualAddress is kept and still moves the cursor.
  std::uint32_t nextVa = kCodeRva;
  std::uint32_t nextRaw = firstRaw;
  for (const SectionSpec& s : sections_) {
    const auto size = static_cast<std::uint32_t>(s.data.size());
    Header h{};
    h.VirtualSize = s.VirtualSize.value_or(size);
    h.VirtualAddress = s.VirtualAddress.value_or(nextVa);
    h.SizeOfRawData = s.SizeOfRawData.value_or(AlignUp(size, kFileAlignment));
    // An explicit pointer is used as given and does not advance the cursor; a section without data
    // and without a pointer keeps pointer 0 and takes no file space.
    if (s.PointerToRawData) {
      h.PointerToRawData = *s.PointerToRawData;
    } else if (size != 0) {
      h.PointerToRawData = nextRaw;
      nextRaw += AlignUp(size, kFileAlignment);
    }
    nextVa =
        AlignUp(h.VirtualAddress + std::max<std::uint32_t>(h.VirtualSize, 1), kSectionAlignment);
    out.push_back(h);
  }
  return out;
}

Va ImageBuilder::SectionVa(std::size_t number) const {
  // Laid out with raw pointers starting at 0, because virtual addresses do not depend on firstRaw.
  return imageBase_ + LayOutSections(0).at(number - 1).VirtualAddress;
}

void ImageBuilder::PatchFile(std::uint32_t offset, const ByteVector& bytes) {
  // Edits are recorded here and applied in call order only when Bytes builds the file, after all
  // section data is copied.
  edits_.emplace_back(PatchAtOffset{offset, bytes});
}

void ImageBuilder::PatchVa(Va va, const ByteVector& bytes) {
  edits_.emplace_back(PatchAtVa{va, bytes});
}

void ImageBuilder::PatchVaDword(Va va, std::uint32_t value) { PatchVa(va, Le32Bytes(value)); }

void ImageBuilder::Truncate(std::uint32_t size) { edits_.emplace_back(TruncateTo{size}); }

std::uint32_t ImageBuilder::SizeOfHeaders() const {
  // The headers end after the section table or after the fixed NT headers, whichever is later, so
  // a smaller optional-header override cannot shrink them.
  const std::uint64_t headersEnd = std::max<std::uint64_t>(
      std::uint64_t{SectionTableOffset()} + kSectionHeaderSize * sections_.size(),
      kNtHeadersOffset + kNtHeadersSize);
  if (headersEnd > kMaxFileSize) throw std::length_error("section table too far out");
  // Rounded up to the file alignment, which is where raw data may start.
  return AlignUp(static_cast<std::uint32_t>(headersEnd), kFileAlignment);
}

std::uint32_t ImageBuilder::MapVa(const std::vector<Header>& layout, Va va) const {
  const std::uint32_t rva = va - imageBase_;
  const auto holder = std::find_if(layout.begin(), layout.end(), [&](const Header& h) {
    // A va below imageBase_ would wrap rva, so it is ruled out first; a match uses VirtualSize, so
    // raw bytes past the virtual size do not map.
    return va >= imageBase_ && rva >= h.VirtualAddress && rva - h.VirtualAddress < h.VirtualSize;
  });
  if (holder == layout.end()) {
    throw std::out_of_range(fmt::format("{:X} lies in no section", va));
  }
  const std::uint64_t offset =
      std::uint64_t{holder->PointerToRawData} + (rva - holder->VirtualAddress);
  // The sum is taken in 64 bits, so a large PointerToRawData cannot wrap without notice.
  if (offset > 0xFFFFFFFF) throw std::out_of_range(fmt::format("{:X} maps past 4 GiB", va));
  return static_cast<std::uint32_t>(offset);
}

std::uint32_t ImageBuilder::FileOffsetOf(Va va) const {
  // Uses the same layout as Bytes, so the offsets agree with the written file.
  return MapVa(LayOutSections(SizeOfHeaders()), va);
}

ByteVector ImageBuilder::Bytes() const {
  const std::uint32_t tableAt = SectionTableOffset();
  const std::uint32_t sizeOfHeaders = SizeOfHeaders();
  const std::vector<Header> layout = LayOutSections(sizeOfHeaders);

  // The file ends at the furthest aligned end of any section that has data, and never before the
  // headers; sections without data add nothing, even with an explicit pointer.
  std::uint64_t fileSize = sizeOfHeaders;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].data.empty()) continue;
    fileSize = std::max<std::uint64_t>(
        fileSize,
        std::uint64_t{layout[i].PointerToRawData} +
            AlignUp(static_cast<std::uint32_t>(sections_[i].data.size()), kFileAlignment));
  }
  if (fileSize > kMaxFileSize) throw std::length_error("section data too far out");
  ByteVector out(static_cast<std::size_t>(fileSize), 0);

  std::copy(std::begin(kDosHeader), std::end(kDosHeader), out.begin());
  // Offset 60 holds e_lfanew; an override changes only this field, and the NT headers are still
  // written at kNtHeadersOffset.
  Write32(out, 60, static_cast<std::uint32_t>(headers_.e_lfanew.value_or(kNtHeadersOffset)));
  std::copy(std::begin(kDosStubCode), std::end(kDosStubCode), out.begin() + 0x40);
  std::copy(kDosStubText.begin(), kDosStubText.end(), out.begin() + 0x50);

  std::uint32_t sizeOfCode = 0;
  std::uint32_t sizeOfData = 0;
  std::uint32_t sizeOfImage = AlignUp(sizeOfHeaders, kSectionAlignment);
  for (std::size_t i = 0; i < layout.size(); ++i) {
    (i == 0 ? sizeOfCode : sizeOfData) += layout[i].SizeOfRawData;
    // SizeOfImage is the highest section end rounded to the section alignment, and at least the
    // aligned header size.
    sizeOfImage = std::max(
        sizeOfImage, AlignUp(layout[i].VirtualAddress + layout[i].VirtualSize, kSectionAlignment));
  }

  const std::uint32_t nt = kNtHeadersOffset;
  std::copy_n("PE\0\0", 4, out.begin() + nt);
  const std::uint32_t fh = nt + 4;
  Write16(out, fh + 0, 0x014C);  // i386
  // NumberOfSections may be overridden to differ from the table that is actually written.
  Write16(out, fh + 2,
          headers_.NumberOfSections.value_or(static_cast<std::uint16_t>(sections_.size())));
  Write32(out, fh + 4, kDelphiTimeStamp);
  Write16(out, fh + 16,
          headers_.SizeOfOptionalHeader.value_or(pe32PlusHigh_ ? kOptionalHeaderSize64
                                                               : kOptionalHeaderSize));
  Write16(out, fh + 18, 0x818E);  // executable, 32-bit, stripped, as the linker marks it
  const std::uint32_t oh = nt + 24;
  Write16(out, oh + 0, 0x010B);
  out[oh + 2] = 2;  // linker 2.25
  out[oh + 3] = 25;
  Write32(out, oh + 4, sizeOfCode);
  Write32(out, oh + 8, sizeOfData);
  Write32(
      out, oh + 16,
      headers_.AddressOfEntryPoint.value_or(entryPoint_ ? *entryPoint_ - imageBase_ : kCodeRva));
  // BaseOfCode is the first section's address; BaseOfData is the second's, or 0 when there is only
  // one section.
  Write32(out, oh + 20, layout[0].VirtualAddress);
  Write32(out, oh + 24, layout.size() > 1 ? layout[1].VirtualAddress : 0);
  Write32(out, oh + 28, imageBase_);
  Write32(out, oh + 32, kSectionAlignment);
  Write32(out, oh + 36, kFileAlignment);
  Write16(out, oh + 40, 4);  // operating system 4.0
  Write16(out, oh + 48, 4);  // subsystem 4.0
  Write32(out, oh + 56, sizeOfImage);
  Write32(out, oh + 60, sizeOfHeaders);
  Write16(out, oh + 68, 2);  // Windows GUI
  Write32(out, oh + 72, 0x100000);
  Write32(out, oh + 76, 0x4000);
  Write32(out, oh + 80, 0x100000);
  Write32(out, oh + 84, 0x1000);
  // Sixteen data directory entries follow, starting at optional-header offset 96.
  Write32(out, oh + 92, 16);
  // Directory 2, the resource directory, takes the laid-out .rsrc section's address and size.
  if (resourceSection_) {
    const Header& h = layout[*resourceSection_ - 1];
    Write32(out, oh + 96 + 8 * 2, h.VirtualAddress);
    Write32(out, oh + 96 + 8 * 2 + 4, h.VirtualSize);
  }
  // The explicit directories are written after the resource entry, so an index 2 here overrides
  // it.
  for (const auto& [index, entry] : directories_) {
    Write32(out, oh + 96 + 8 * static_cast<std::uint32_t>(index), entry.first);
    Write32(out, oh + 100 + 8 * static_cast<std::uint32_t>(index), entry.second);
  }
  if (pe32PlusHigh_) {
    // The same fields where PE32+ keeps them: a 64-bit image base (no
    // BaseOfData), 64-bit stack and heap sizes, the directory table 16 bytes on.
    Write16(out, fh + 0, 0x8664);
    Write16(out, fh + 18, 0x0022);  // executable, large address aware
    Write16(out, oh + 0, 0x020B);
    Write32(out, oh + 24, imageBase_);
    // imageBase_ and *pe32PlusHigh_ form the low and high halves of the 64-bit ImageBase at offset
    // 24.
    Write32(out, oh + 28, *pe32PlusHigh_);
    // Zeroing from offset 72 clears the 32-bit stack, heap and directory values, so none survive
    // at their old positions before the PE32+ ones are written.
    for (std::uint32_t at = 72; at < kOptionalHeaderSize64; at += 4) Write32(out, oh + at, 0);
    Write32(out, oh + 72, 0x100000);
    Write32(out, oh + 80, 0x4000);
    Write32(out, oh + 88, 0x100000);
    Write32(out, oh + 96, 0x1000);
    Write32(out, oh + 108, 16);
    if (resourceSection_) {
      const Header& h = layout[*resourceSection_ - 1];
      Write32(out, oh + 112 + 8 * 2, h.VirtualAddress);
      Write32(out, oh + 112 + 8 * 2 + 4, h.VirtualSize);
    }
    for (const auto& [index, entry] : directories_) {
      Write32(out, oh + 112 + 8 * static_cast<std::uint32_t>(index), entry.first);
      Write32(out, oh + 116 + 8 * static_cast<std::uint32_t>(index), entry.second);
    }
  }

  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const std::uint32_t at = tableAt + static_cast<std::uint32_t>(i) * kSectionHeaderSize;
    const std::string& name = sections_[i].name;
    // Names are cut to 8 bytes and padded with zeros, so an 8-byte name has no terminator.
    std::fill_n(out.begin() + at, 8, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), out.begin() + at);
    Write32(out, at + 8, layout[i].VirtualSize);
    Write32(out, at + 12, layout[i].VirtualAddress);
    Write32(out, at + 16, layout[i].SizeOfRawData);
    Write32(out, at + 20, layout[i].PointerToRawData);
    // The relocation and line-number fields are zeroed.
    std::fill_n(out.begin() + at + 24, 12, 0);
    Write32(out, at + 36, sections_[i].Characteristics);
  }
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    // Empty data copies nothing, so a section left at pointer 0 does not overwrite the DOS header.
    ByteVector data = sections_[i].data;
    // The resource section's RVAs are known only now that it is laid out.
    if (resourceSection_ && i + 1 == *resourceSection_) {
      data = ResourceSectionBytes(resources_, layout[i].VirtualAddress);
    }
    std::copy(data.begin(), data.end(), out.begin() + layout[i].PointerToRawData);
  }

  const auto patch = [&out](std::uint64_t offset, const ByteVector& bytes) {
    // A patch may grow the file with zero bytes up to kMaxFileSize, so a test can put bytes past
    // the last section.
    if (offset + bytes.size() > kMaxFileSize) throw std::length_error("patch too far out");
    if (offset + bytes.size() > out.size()) out.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  for (const Edit& edit : edits_) {
    if (const auto* p = std::get_if<PatchAtOffset>(&edit)) {
      patch(p->offset, p->bytes);
    } else if (const auto* v = std::get_if<PatchAtVa>(&edit)) {
      // Addresses are mapped with the final layout, so a va outside every section throws here and
      // not when the patch was recorded.
      patch(MapVa(layout, v->va), v->bytes);
    } else if (const auto* t = std::get_if<TruncateTo>(&edit)) {
      // A truncation may also lengthen the file with zeros, and later edits in the list still
      // apply to the resized file.
      out.resize(t->size, 0);
    }
  }
  return out;
}

void ImageBuilder::WriteFile(const std::string& path) const {
  const ByteVector bytes = Bytes();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked only after writing, so a failure to open and a failure to write
  // both throw.
  if (!file) throw std::runtime_error("cannot write " + path);
}

TempFile ImageBuilder::WriteTemp() const {
  // The process id and a counter shared across the process keep names apart between parallel test
  // processes and between repeated calls.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      fmt::format("quiva-image-{}-{}.exe", static_cast<long>(getpid()), counter++);
  // The TempFile exists before writing, so if WriteFile throws, unwinding destroys it and removes
  // any partial file.
  TempFile file(path.string());
  WriteFile(file.Path());
  return file;
}

}  // namespace quiva::testing
