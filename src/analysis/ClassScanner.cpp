// The walk of the code section for class descriptors and type-information
// records, and the small queries on a class reference.
#include <cmath>

#include <fmt/format.h>

#include "analysis/QuivaCore.h"
#include "core/Errors.h"

namespace quiva {

namespace {

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

constexpr std::uint16_t kIndirectJumpOpcode = 0x24FF;  // FF 24: jmp [table + reg*4]

}  // namespace

std::uint32_t TQUIVACORE::CodeStart() const {
  const PeImage& image = OpenImage();
  return image.ImageBase() + image.CodeSection().VirtualAddress;
}

std::string TQUIVACORE::GetClassNameOf(std::uint32_t classRef) const {
  if (classRef == 0) return std::string();
  return ReadShortString(ReadDword(ReadDword(classRef) + Slot(VmtSlot::ClassName)));
}

std::uint32_t TQUIVACORE::GetParentOf(std::uint32_t classRef) const {
  return ReadDword(ReadDword(classRef) + Slot(VmtSlot::Parent));
}

std::uint32_t TQUIVACORE::GetTypeInfoOf(std::uint32_t classRef) const {
  return ReadDword(ReadDword(classRef) + Slot(VmtSlot::TypeInfo));
}

std::uint32_t TQUIVACORE::GetDynamicTableOf(std::uint32_t classRef) const {
  return ReadDword(ReadDword(classRef) + Slot(VmtSlot::DynamicTable));
}

std::string TQUIVACORE::GetUnitNameOf(std::uint32_t record) const {
  if (record == 0 || ReadByte(record) != 7) return std::string();
  return ReadShortString(record + 12 + ReadByte(record + 1));
}

std::uint16_t TQUIVACORE::GetPropCountOf(std::uint32_t record) const {
  if (record == 0 || ReadByte(record) != 7) return 0;
  return ReadWord(record + 10 + ReadByte(record + 1));
}

bool TQUIVACORE::IsValidIdentifier(const std::string& text) const {
  const std::size_t n = text.size() % 256;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

bool TQUIVACORE::InheritsFromName(std::uint32_t classRef, const std::string& name) const {
  // A wrongly accepted candidate can have a parent chain that never reaches
  // TObject; the walk ends like DescendsFromTObject's does.
  const std::string target = AsciiUpper(name);
  std::string current;
  int steps = 1;
  while (current != "TOBJECT") {
    classRef = GetParentOf(classRef);
    if (!IsInCodeSection(classRef) || ++steps > kMaxParentSteps) return false;
    current = AsciiUpper(GetClassNameOf(classRef));
    if (current == target) return true;
  }
  return false;
}

bool TQUIVACORE::DescendsFromTObject(std::uint32_t classRef) const {
  int steps = 1;
  while (GetParentOf(classRef) != 0) {
    classRef = GetParentOf(classRef);
    if (!IsInCodeSection(classRef)) return false;
    if (++steps > kMaxParentSteps) return false;
  }
  return AsciiUpper(GetClassNameOf(classRef)) == "TOBJECT";
}

void TQUIVACORE::ScanClasses() {
  const PeImage& image = OpenImage();
  const std::uint32_t s = CodeStart();
  const std::int64_t e = std::int64_t{s} + image.CodeSection().SizeOfRawData;
  const std::int64_t selfPtr = Slot(VmtSlot::SelfPtr);
  for (std::int64_t p64 = s; p64 <= e - 8; p64 += 4) {
    const auto p = static_cast<std::uint32_t>(p64);
    // Addresses in no section would all read the file's first bytes; a raw
    // size that runs far past the sections ends the walk there.
    if (!image.IsInSection(p)) break;
    if (ReadDword(p) != p64 - selfPtr) continue;
    if (ReadWord(p - 3) == kIndirectJumpOpcode) continue;
    std::string name = ReadShortString(ReadDword(p + 32));
    if (!IsValidIdentifier(name)) continue;
    OpenLists().classes.Add(name, p);

    GetPublishedMethods(p);
    GetVirtualMethods(p);
    GetDynamicMethods(p);

    const std::string unit = GetUnitNameOf(GetTypeInfoOf(p));
    if (!unit.empty() && InheritsFromName(p, "tform") && unit != "Dialogs") {
      OpenLists().forms.Add(fmt::format("{}.{}", unit, name), p);
    }
    if (progress_) {
      // Ties to even, as the default floating-point rounding does.
      const double share = static_cast<double>(p - s) / static_cast<double>(e - s);
      progress_(static_cast<int>(std::nearbyint(100.0 * share)));
    }
  }
}

const TextList* TQUIVACORE::ScanTypeInfos() {
  const PeImage& image = OpenImage();
  OpenLists().typeInfos.Clear();
  const std::uint32_t s = CodeStart();
  const std::int64_t e = std::int64_t{s} + image.CodeSection().SizeOfRawData;
  for (std::int64_t p64 = s; p64 <= e - 8; p64 += 4) {
    const auto p = static_cast<std::uint32_t>(p64);
    if (!image.IsInSection(p)) break;
    const std::uint8_t kind = ReadByte(p + 4);
    if (p != 0 && ReadDword(p) == p + 4 && kind >= 1 && kind <= 18 &&
        ReadWord(p - 3) != kIndirectJumpOpcode) {
      OpenLists().typeInfos.Add(ReadShortString(p + 5), p);
    }
  }
  return OpenLists().typeInfos.Empty() ? nullptr : &OpenLists().typeInfos;
}

}  // namespace quiva
