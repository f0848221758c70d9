// ImageBuilder: states a small 32-bit PE image the way the Delphi compiler
// lays one out, so that each test builds its fixture in a few lines and knows
// every address in it.
//
// The image has DOS and NT headers, a section table and a code section
// (section 1, "CODE", at RVA 0x1000) into which classes (VMT, class name,
// field, method and dynamic tables, class type information), type-information
// records of every kind, raw data and code are appended in call order. Every
// Add... returns the virtual address of what it wrote; items start 4-aligned,
// as the compiler aligns the records the scanner steps over in 4-byte steps.
//
// Damaged images are stated on top of a sound one: header overrides (bogus
// e_lfanew, section counts that disagree with the table, a moved section
// table), section overrides (overlaps, odd sizes), extra sections, and edits
// applied in order after layout (patch at a file offset or a VA, truncate).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "typeinfo/TypeKinds.h"

namespace quiva::testing {

using Va = std::uint32_t;
using ByteVector = std::vector<std::uint8_t>;

// The arrangements of the slots in front of a VMT. Delphi 2 has no
// self-pointer (its class reference is the empty word where later versions
// keep one) and its parent slot holds the parent's VMT.
enum class VmtLayout { Delphi2, Delphi2To3, Delphi4To2007, Delphi2009 };

// Offsets from the VMT address V of the slots the builder fills.
struct VmtSlots {
  int selfPtr;
  int intfTable;
  int autoTable;
  int initTable;
  int typeInfo;
  int fieldTable;
  int methodTable;
  int dynamicTable;
  int className;
  int instanceSize;
  int parent;
  // Slots from here to V - 4 hold method pointers (SafeCallException and on;
  // with the Delphi 2009 layout also the three slots in front of it).
  int firstMethod;
};
[[nodiscard]] VmtSlots SlotsOf(VmtLayout layout);

// A version text that selects the layout through SetCompilerVersion.
[[nodiscard]] std::string VersionText(VmtLayout layout);

// The first bytes of C++Builder's startup code: a jump over the text the
// debugger looks for, and that text. Callers append what follows the jump.
[[nodiscard]] ByteVector CppStartupHookMark();

struct FieldSpec {
  std::string name{};
  std::uint32_t offset = 0;
  Va type = 0;  // class reference of the field's class; entered in the field class table
};

struct MethodSpec {
  std::string name{};
  Va code = 0;
  std::uint16_t entrySize = 0;  // 0: the true size, 7 + name length
};

// A published property in the class's type information: its name and the
// link to its type's record (a type-info reference, as the compiler writes it).
struct PropertySpec {
  std::string name{};
  Va type = 0;
};

struct DynamicSpec {
  std::uint16_t index = 0;  // a message number or a negative dynamic index
  Va code = 0;
};

struct ClassSpec {
  std::string name{};
  Va parent = 0;  // class reference of the parent (written as its VMT for Delphi 2); 0 for the root
  std::optional<std::string> unit{};  // set: a class type-information record is written
  std::vector<FieldSpec> fields{};
  std::vector<MethodSpec> methods{};
  std::vector<Va> virtuals{};  // written at V, V + 4, ...
  std::vector<DynamicSpec> dynamics{};
  std::uint32_t instanceSize = 4;
  std::uint16_t propCount = 0;  // the record's count of all properties, inherited ones too
  std::vector<PropertySpec> properties{};  // the class's own, in its class record
  // Empty tables are normally left out (slot 0); this writes them with count 0.
  bool keepEmptyTables = false;
  // Written right behind the classic entries of the field and method tables,
  // as Delphi 2010 and later put their extended entries there.
  ByteVector extendedFieldData{};
  ByteVector extendedMethodData{};
  // Raw slot values (offset from V, value), written last over what was built.
  std::vector<std::pair<int, std::uint32_t>> rawSlots{};
};

// Where the parts of a class landed.
struct ClassHandle {
  Va ref = 0;       // the class reference: the self-pointer slot
  Va vmt = 0;       // V
  Va typeInfo = 0;  // type-info reference of the class record; 0 when none
  Va name = 0;      // the class-name string
  Va fieldTable = 0;
  Va fieldClassTable = 0;
  Va methodTable = 0;
  Va dynamicTable = 0;
};

struct EnumSpec {
  std::string name{};
  std::vector<std::string> values{};
  std::string unit{};
  std::optional<std::int32_t> low{};   // default 0
  std::optional<std::int32_t> high{};  // default: the last value's number
  Va base = 0;                         // 0: the record itself; else a subrange of base
};

struct ParamSpec {
  std::uint8_t flags = 0;  // 1 var, 2 const, 4 array of, 8 address, 16 reference, 32 out
  std::string name{};
  std::string type{};
};

struct MethodTypeSpec {
  std::string name{};
  std::uint8_t kind = 0;  // 0 procedure, 1 function, ...
  std::vector<ParamSpec> params{};
  std::string result{};  // written for kind 1 only
};

struct RecordFieldSpec {
  Va type = 0;  // type-info reference
  std::uint32_t offset = 0;
};

using Guid = std::array<std::uint8_t, 16>;
// "{00020400-0000-0000-C000-000000000046}" in the 16-byte layout of a GUID.
[[nodiscard]] Guid ParseGuid(std::string_view text);

struct InterfaceSpec {
  std::string name{};
  Va parent = 0;  // type-info reference; 0 for none
  std::uint8_t flags = 1;
  Guid guid{};
  std::string unit{};
};

// Header fields written instead of the computed ones.
struct HeaderOverrides {
  std::optional<std::int32_t> e_lfanew{};  // the NT headers stay at 0x80 regardless
  std::optional<std::uint16_t> NumberOfSections{};
  // Moves the section table, as the loader finds it at e_lfanew + 24 + this.
  std::optional<std::uint16_t> SizeOfOptionalHeader{};
  std::optional<std::uint32_t> AddressOfEntryPoint{};
};

struct SectionSpec {
  std::string name{};
  ByteVector data{};  // the raw bytes, written at PointerToRawData
  // Header values written instead of the computed ones. Data is written at
  // the PointerToRawData the header states, overridden or not.
  std::optional<std::uint32_t> VirtualSize{};
  std::optional<std::uint32_t> VirtualAddress{};
  std::optional<std::uint32_t> SizeOfRawData{};
  std::optional<std::uint32_t> PointerToRawData{};
  std::uint32_t Characteristics = 0xC0000040;  // initialised data, read, write
};

// One resource: a type and a name (each a number or a string), a language
// and the data. AddResources groups them into the three-level directory.
struct ResourceSpec {
  std::variant<std::uint16_t, std::string> type{std::uint16_t{10}};
  std::variant<std::uint16_t, std::string> name{std::uint16_t{1}};
  std::uint16_t language = 0;
  ByteVector data{};
};

// The resource section's contents for a section at rva: the directory
// (named entries first, then numbered, in the order given), the data entries,
// the name strings, then the data, each 4-aligned.
[[nodiscard]] ByteVector ResourceSectionBytes(const std::vector<ResourceSpec>& resources,
                                              std::uint32_t rva);

// One imported function: by name (with its hint) or by ordinal.
struct ImportEntrySpec {
  std::string name{};
  std::optional<std::uint16_t> ordinal{};
  std::uint16_t hint = 0;
};

// One import descriptor. Delphi writes one per unit, so a DLL may come often.
struct ImportSpec {
  std::string dll{};
  std::vector<ImportEntrySpec> functions{};
  // The address table holds made-up resolved addresses and the descriptor's
  // TimeDateStamp is -1, as a bound file has them.
  bool bound = false;
  // OriginalFirstThunk is 0: the address table is the only table, as some
  // older linkers write it.
  bool noLookupTable = false;
};

// Where the parts of an import directory landed.
struct ImportHandle {
  Va directory = 0;                             // the first descriptor
  std::vector<Va> lookupTables{};               // per descriptor; 0 without one
  std::vector<std::vector<Va>> addressSlots{};  // per descriptor, the address table's entries
  std::vector<Va> dllNames{};                   // per descriptor
  std::vector<std::vector<Va>> names{};  // per descriptor, each hint/name entry (0 by ordinal)
};

// One export: its code address, or a forwarder text (then the entry points
// at that text inside the directory). An empty name exports by ordinal only.
struct ExportEntrySpec {
  std::string name{};
  Va address = 0;
  std::string forwarder{};
};

struct ExportHandle {
  Va directory = 0;
  Va addressTable = 0;
  Va nameTable = 0;
  Va ordinalTable = 0;
  std::vector<Va> names{};  // each name's text, for the named entries in order
};

// A file removed again when the object goes.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile();
  TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class ImageBuilder {
 public:
  static constexpr Va kDefaultImageBase = 0x400000;
  static constexpr std::uint32_t kCodeRva = 0x1000;
  static constexpr std::uint32_t kNtHeadersOffset = 0x80;
  static constexpr std::uint32_t kFileAlignment = 0x200;
  static constexpr std::uint32_t kSectionAlignment = 0x1000;

  explicit ImageBuilder(VmtLayout layout = VmtLayout::Delphi2009, Va imageBase = kDefaultImageBase);

  [[nodiscard]] VmtLayout Layout() const { return layout_; }
  [[nodiscard]] Va ImageBase() const { return imageBase_; }
  [[nodiscard]] Va CodeStart() const { return imageBase_ + kCodeRva; }
  // The address the next item is written at, before alignment.
  [[nodiscard]] Va Here() const;

  // --- code section content ---

  // Raw bytes at the next address aligned to align (1 for none).
  Va AddBytes(const ByteVector& bytes, std::uint32_t align = 4);
  // A routine; 4-aligned like the compiler's.
  Va AddCode(const ByteVector& bytes) { return AddBytes(bytes, 4); }
  // A length-prefixed string, unaligned.
  Va AddShortString(std::string_view text);
  // Overwrites bytes already written to the section being written (for
  // forward links).
  void Poke(Va va, const ByteVector& bytes);
  void PokeDword(Va va, std::uint32_t value);

  // Written into every method slot in front of a VMT (SafeCallException and
  // on); 0 until set. Compiler detection reads one of these slots under the
  // Delphi 2009 layout, where 0 would be taken for Delphi 2 or 3.
  void SetHeaderMethod(Va code) { headerMethod_ = code; }

  ClassHandle AddClass(const ClassSpec& spec);
  [[nodiscard]] const ClassHandle* FindClass(Va ref) const;
  // TObject and TControl as compiler detection finds them: TControl's
  // instance size, the raw slot 84 bytes before its VMT (16 bytes of padding
  // keep that slot off TObject's name), and a class record of its own that
  // points at the VMT, so that nothing of it lies at VMT - 84. Returns TControl.
  ClassHandle AddTControlFingerprint(std::uint32_t instanceSize, std::uint32_t at84);

  // A type-information record: the cell holding ref + 4, the kind, the name,
  // then data as given. Returns the type-info reference. Delphi 2 has no
  // cells: its record comes alone, and the reference returned is the address
  // 4 bytes in front of it. Links between records (parents, base, element and
  // field types, property types) are given as references everywhere; for
  // Delphi 2 the builder writes them as the records' addresses.
  Va AddTypeInfo(std::uint8_t kind, std::string_view name, const ByteVector& data);
  // Integer, Char, WChar. ordType is the unread ordinal-type byte.
  Va AddOrdinal(TypeKind kind, std::string_view name, std::int32_t low, std::int32_t high,
                std::uint8_t ordType = 4);
  Va AddEnum(const EnumSpec& spec);
  Va AddEnum(std::string_view name, const std::vector<std::string>& values, std::string_view unit) {
    return AddEnum(
        EnumSpec{.name = std::string(name), .values = values, .unit = std::string(unit)});
  }
  Va AddFloat(std::string_view name, std::uint8_t floatType);
  Va AddSet(std::string_view name, Va element);
  Va AddMethodType(const MethodTypeSpec& spec);
  // Array data given as its 32-bit values (a static array: size, count, element).
  Va AddArray(std::string_view name, const std::vector<std::uint32_t>& values);
  Va AddStaticArray(std::string_view name, std::uint32_t size, std::uint32_t count, Va element) {
    return AddArray(name, {size, count, element});
  }
  Va AddRecord(std::string_view name, std::uint32_t size,
               const std::vector<RecordFieldSpec>& fields);
  Va AddInterface(const InterfaceSpec& spec);
  // String, LString, WString, Variant, Int64, DynArray, UString: data unread.
  Va AddPlainType(TypeKind kind, std::string_view name, const ByteVector& data = {});

  // --- the file's own directories (ImageBuilderDirectories.cpp) ---

  // An import directory written into the code section; data directory 1
  // points at it.
  ImportHandle AddImports(const std::vector<ImportSpec>& descriptors);
  // An export directory written into the code section, entry i having the
  // ordinal base + i; data directory 0 points at it.
  ExportHandle AddExports(std::string_view dll, std::uint32_t ordinalBase,
                          const std::vector<ExportEntrySpec>& entries);
  // Delphi long-string constants: the VA of the first character. A Unicode
  // one (Delphi 2009 on) has the code page and element size 2 in front.
  Va AddLongString(std::string_view text);
  Va AddUnicodeString(std::u16string_view text);
  // A delay-load import directory (data directory 13) written into the code
  // section: one 32-byte descriptor per DLL with its fields as RVAs (or, with
  // virtualAddresses, as virtual addresses, as the first delay-load helpers
  // wrote them), a name table, an address table whose entries hold the
  // address of a loading stub, and a module handle slot. The handle's
  // lookupTables are the name tables.
  ImportHandle AddDelayImports(const std::vector<ImportSpec>& descriptors,
                               bool virtualAddresses = false);
  // A data directory entry written instead of the computed one (0 for none).
  void SetDataDirectory(std::size_t index, std::uint32_t rva, std::uint32_t size);

  // Makes the image a 64-bit (PE32+) one: an x64 file header, the longer
  // optional header with the image base imageBaseHigh:ImageBase() and the
  // directory table at its end, and import tables of 64-bit entries. Set it
  // before AddImports; everything else is laid out as for a 32-bit image.
  void SetPe32Plus(std::uint32_t imageBaseHigh = 1) { pe32PlusHigh_ = imageBaseHigh; }
  [[nodiscard]] bool IsPe32Plus() const { return pe32PlusHigh_.has_value(); }

  // --- headers and sections ---

  void SetEntryPoint(Va va) { entryPoint_ = va; }
  HeaderOverrides& Headers() { return headers_; }
  // The Add... calls from here on write into section `number` (1, the code
  // section, at first), as C++Builder places its own classes among its data.
  // A later section's address is fixed where the layout puts it now, so the
  // code section's content comes first.
  void WriteInto(std::size_t number);
  // Section 1. Its data is what the Add... calls wrote; overrides apply.
  SectionSpec& CodeSection() { return sections_.front(); }
  // Appends a section; returns its number (2, 3, ...).
  std::size_t AddSection(SectionSpec spec);
  SectionSpec& Section(std::size_t number) { return sections_.at(number - 1); }
  // The virtual address a section's header states (after layout rules).
  [[nodiscard]] Va SectionVa(std::size_t number) const;
  // Where the laid-out file holds va, mapped through the sections as the
  // loader maps it; throws std::out_of_range when no section holds it.
  [[nodiscard]] std::uint32_t FileOffsetOf(Va va) const;

  // A resource section ".rsrc" with these resources, entered as data
  // directory 2; returns its section number. Its RVAs follow the layout.
  std::size_t AddResources(std::vector<ResourceSpec> resources);

  // --- edits applied in order to the laid-out file ---

  void PatchFile(std::uint32_t offset, const ByteVector& bytes);
  // Maps va through the sections as the loader does; throws std::out_of_range
  // when no section holds it.
  void PatchVa(Va va, const ByteVector& bytes);
  void PatchVaDword(Va va, std::uint32_t value);
  // Cuts the file to size bytes (or extends it with zeros).
  void Truncate(std::uint32_t size);

  // --- output ---

  [[nodiscard]] ByteVector Bytes() const;
  void WriteFile(const std::string& path) const;
  [[nodiscard]] TempFile WriteTemp() const;

 private:
  struct Header {
    std::uint32_t VirtualSize, VirtualAddress, SizeOfRawData, PointerToRawData;
  };
  struct PatchAtOffset {
    std::uint32_t offset;
    ByteVector bytes;
  };
  struct PatchAtVa {
    Va va;
    ByteVector bytes;
  };
  struct TruncateTo {
    std::uint32_t size;
  };
  using Edit = std::variant<PatchAtOffset, PatchAtVa, TruncateTo>;

  void Align(std::uint32_t align);
  // A link to the record of a type-info reference as the layout writes one.
  [[nodiscard]] Va Link(Va ref) const;
  void Put8(std::uint8_t v) { code().push_back(v); }
  void Put16(std::uint16_t v);
  void Put32(std::uint32_t v);
  void PutString(std::string_view text);
  // The section the Add... calls write into, and its first address.
  ByteVector& code() { return sections_.at(target_).data; }
  [[nodiscard]] const ByteVector& code() const { return sections_.at(target_).data; }
  [[nodiscard]] Va TargetStart() const;
  [[nodiscard]] std::vector<Header> LayOutSections(std::uint32_t firstRaw) const;
  [[nodiscard]] std::uint32_t SectionTableOffset() const;
  [[nodiscard]] std::uint32_t SizeOfHeaders() const;
  [[nodiscard]] std::uint32_t MapVa(const std::vector<Header>& layout, Va va) const;

  VmtLayout layout_;
  Va imageBase_;
  Va headerMethod_ = 0;
  std::optional<Va> entryPoint_;
  HeaderOverrides headers_;
  std::vector<SectionSpec> sections_;
  std::size_t target_ = 0;
  std::map<Va, ClassHandle> classes_;
  std::vector<Edit> edits_;
  std::optional<std::size_t> resourceSection_;
  std::vector<ResourceSpec> resources_;
  std::map<std::size_t, std::pair<std::uint32_t, std::uint32_t>> directories_;
  std::optional<std::uint32_t> pe32PlusHigh_;
  // Writes the name and address tables and the DLL names of an import or
  // delay-load directory whose descriptors (descriptorSize bytes each) start
  // at h.directory; returns, per descriptor, the RVAs of its name table, its
  // address table and its DLL name.
  std::vector<std::array<std::uint32_t, 3>> AddImportTables(
      const std::vector<ImportSpec>& descriptors, std::uint32_t descriptorSize, ImportHandle& h);
};

}  // namespace quiva::testing
