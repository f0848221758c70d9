// The signed offsets of the slots in front of a VMT. Their positions moved
// between compiler versions; the core holds one table, set by the version.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quiva {

enum class VmtSlot : std::size_t {
  SelfPtr = 0,
  IntfTable = 1,
  AutoTable = 2,
  InitTable = 3,
  TypeInfo = 4,
  FieldTable = 5,
  MethodTable = 6,
  DynamicTable = 7,
  ClassName = 8,
  InstanceSize = 9,
  Parent = 10,
  SafeCallException = 14,
  AfterConstruction = 15,
  BeforeDestruction = 16,
  Dispatch = 17,
};

enum class VmtLayout { Delphi2To3, Delphi4To2007, Delphi2009 };

class VmtOffsets {
 public:
  VmtOffsets() { Apply(VmtLayout::Delphi2009); }

  // Writes a layout; entries 11 to 13 exist in the Delphi 2009 layout only and
  // keep their previous values under the others.
  void Apply(VmtLayout layout);
  [[nodiscard]] std::int32_t operator[](VmtSlot slot) const {
    return offsets_[static_cast<std::size_t>(slot)];
  }
  [[nodiscard]] std::int32_t At(std::size_t entry) const { return offsets_.at(entry); }

 private:
  std::array<std::int32_t, 22> offsets_{};
};

// The compiler number that a version text names by its substrings (2, 3, 4, 5,
// 6, 7, 8, 2007, 2009), the last recognised one winning; 0 for none.
int CompilerNumberOf(const std::string& versionText);

}  // namespace quiva
