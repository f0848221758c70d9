// Class descriptors (VMTs) and type-information records found in the image:
// the reads of one class's slots through the layout in force, and the walks
// of a section for both kinds of record. They work on an image and an offset
// table alone, so that tests reach them without a core.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/ImportedClasses.h"
#include "core/PeImage.h"
#include "core/VmtLayout.h"

namespace quiva {

// True when every character is 0-9, A-Z, a-z or _; only the first (length
// mod 256) characters count, and the empty text passes.
bool IsValidIdentifier(std::string_view text);

// True for the names that Delphi 2009 and later give generic and nested
// classes: dotted parts, each an identifier (a letter or _ first) with an
// optional list of type arguments in angle brackets, each argument such a
// name again, separated by commas without blanks:
//   TFormStyleHook.TMainMenuBarStyleHook
//   TList<System.string>
//   TDictionary<System.string,System.Generics.Collections.TList<System.Integer>>.TKeyCollection
// Nothing else: no empty part or argument list, no blank, nothing behind a
// closing bracket but ".", "," or another one, and at most kMaxTypeArgumentDepth
// lists inside one another.
inline constexpr int kMaxTypeArgumentDepth = 16;
bool IsQualifiedTypeName(std::string_view text);

// The class-name test of the scan: an identifier as IsValidIdentifier has
// it, and under the Delphi 2009 layout (the versions with generics) also a
// generic or nested class name as IsQualifiedTypeName has it.
bool IsValidClassName(std::string_view text, VmtLayout layout);

// The reads that take a class reference, through the layout in force. Reads fail
// with EReadError as the image's do.
class ClassReader {
 public:
  static constexpr int kMaxParentSteps = 500;

  // imports, when given, are the package import slots of a program built with
  // runtime packages: a parent slot that points at one reaches TObject
  // through the package, and the import names the parent.
  ClassReader(const PeImage& image, const VmtOffsets& vmt, const ImportedClasses* imports = nullptr)
      : image_(image), vmt_(vmt), imports_(imports) {}

  [[nodiscard]] const PeImage& Image() const { return image_; }
  [[nodiscard]] const VmtOffsets& Vmt() const { return vmt_; }

  // The image's reads at an address (PeImage::CursorAt).
  [[nodiscard]] std::uint32_t Dword(std::uint32_t va) const { return image_.ReadDword(va); }
  [[nodiscard]] std::uint16_t Word(std::uint32_t va) const { return image_.ReadWord(va); }
  [[nodiscard]] std::uint8_t Byte(std::uint32_t va) const { return image_.ReadByte(va); }
  [[nodiscard]] std::string ShortString(std::uint32_t va) const {
    return image_.ReadShortString(va);
  }

  // The VMT address: read from the self-pointer slot, or, where the layout
  // has none, the class reference's fixed distance in front of it.
  [[nodiscard]] std::uint32_t VmtOf(std::uint32_t classRef) const;
  [[nodiscard]] std::uint32_t SlotOf(std::uint32_t classRef, VmtSlot slot) const {
    return Dword(VmtOf(classRef) + static_cast<std::uint32_t>(vmt_[slot]));
  }
  // An imported class gives the name its import states ("" for an import
  // that names no class) and has no parent here: the package holds the rest
  // of its chain.
  [[nodiscard]] std::string ClassNameOf(std::uint32_t classRef) const;
  [[nodiscard]] std::uint32_t ParentOf(std::uint32_t classRef) const;
  // The package import whose slot classRef is, or nullptr.
  [[nodiscard]] const ImportedClass* ImportedAt(std::uint32_t classRef) const {
    return imports_ != nullptr ? imports_->At(classRef) : nullptr;
  }
  [[nodiscard]] std::uint32_t TypeInfoOf(std::uint32_t classRef) const {
    return SlotOf(classRef, VmtSlot::TypeInfo);
  }
  [[nodiscard]] std::uint32_t DynamicTableOf(std::uint32_t classRef) const {
    return SlotOf(classRef, VmtSlot::DynamicTable);
  }
  // The unit name and property count of a class type-information record.
  [[nodiscard]] std::string UnitNameOf(std::uint32_t record) const;
  [[nodiscard]] std::uint16_t PropCountOf(std::uint32_t record) const;

  // Parent walks, bounded by kMaxParentSteps and by a parent that HoldsClassAt
  // does not vouch for. A walk that meets an imported class ends there: it
  // reaches TObject when the import names a class, and inherits from the name
  // when that class bears it (its own ancestors live in the package).
  [[nodiscard]] bool DescendsFromTObject(std::uint32_t classRef) const;
  [[nodiscard]] bool InheritsFromName(std::uint32_t classRef, const std::string& name) const;

  // True for a class reference in the code section, and for one elsewhere in
  // the image whose self-pointer holds its VMT (never under Delphi 2's layout,
  // which has none): where a parent chain may go on.
  [[nodiscard]] bool HoldsClassAt(std::uint32_t classRef) const;

  // The Delphi 2 test of a candidate class reference, which no self-pointer
  // confirms: a class name that is a non-empty identifier, a plausible
  // instance size, and a parent chain that reaches TObject.
  [[nodiscard]] bool LooksLikeDelphi2Class(std::uint32_t classRef) const;

 private:
  const PeImage& image_;
  const VmtOffsets& vmt_;
  const ImportedClasses* imports_;
};

// The code section's start and the end of its raw data, as the scans walk it
// (PeImage::CodeRange, by raw size).
using ScanRange = AddressRange;
[[nodiscard]] ScanRange CodeScanRange(const PeImage& image);

// Walks the range in 4-byte steps for class references in the layout in
// force and calls found(classRef, name) for each, in increasing address.
void ScanClassesIn(const ClassReader& reader, ScanRange range,
                   const std::function<void(std::uint32_t, const std::string&)>& found);

// Walks the range for type-information references whose kind lies in
// 1..maxKind; calls found(ref, name) for each.
void ScanTypeInfosIn(const ClassReader& reader, ScanRange range, std::uint8_t maxKind,
                     const std::function<void(std::uint32_t, const std::string&)>& found);

// Delphi 2 writes no reference cell in front of a type-information record
// (the cells came with the packages of Delphi 3), so the walk above finds
// none of its records. They are reached from the classes instead: each
// class's type-information slot leads to its class record, which links its
// parent's record and the type of each published property; an enumeration
// links its base type and a set its element type. Every record reached lies
// in the code section, has a kind in 1..maxKind and a non-empty identifier
// for a name. Calls found(record - 4, name) for each, in increasing address:
// the address where a later version would keep its reference, so that every
// reader of a reference reads the record. No record is visited twice.
void FindDelphi2TypeInfos(const ClassReader& reader, std::span<const std::uint32_t> classes,
                          std::uint8_t maxKind,
                          const std::function<void(std::uint32_t, const std::string&)>& found);

}  // namespace quiva
