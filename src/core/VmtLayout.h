// The signed offsets of the slots in front of a VMT. Their positions moved
// between compiler versions; the core holds one table, set by the version.
#pragma once

#include <array>
#include <cstdint>
#include <span>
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

// Delphi 2 has no self-pointer and stores its parent's VMT itself; Delphi 3
// added both, Delphi 4 the slots of SafeCallException and on, Delphi 2009
// three more virtual methods of TObject.
enum class VmtLayout { Delphi2, Delphi3, Delphi4To2007, Delphi2009 };

class VmtOffsets {
 public:
  VmtOffsets() { Apply(VmtLayout::Delphi2009); }

  // Writes a layout; entries 11 to 13 exist in the Delphi 2009 layout only and
  // keep their previous values under the others.
  void Apply(VmtLayout layout);
  [[nodiscard]] VmtLayout Layout() const { return layout_; }
  [[nodiscard]] std::int32_t operator[](VmtSlot slot) const {
    return offsets_[static_cast<std::size_t>(slot)];
  }
  [[nodiscard]] std::int32_t At(std::size_t entry) const { return offsets_.at(entry); }

  // Delphi 2's VMTs carry no self-pointer: its "self-pointer" entry names the
  // empty word in front of the first slot, where later layouts keep it, so
  // that a class reference is VMT + that offset in every layout.
  [[nodiscard]] bool HasSelfPointer() const { return layout_ != VmtLayout::Delphi2; }
  // Delphi 2's parent slot holds the parent's VMT, later ones its class reference.
  [[nodiscard]] bool ParentIsVmt() const { return layout_ == VmtLayout::Delphi2; }
  // How many words behind the class reference still belong to the slots in
  // front of the VMT or its first methods, where the end of the virtual
  // method pointers is looked for.
  [[nodiscard]] std::uint32_t BoundWords() const { return layout_ == VmtLayout::Delphi2 ? 12 : 17; }

 private:
  std::array<std::int32_t, 22> offsets_{};
  VmtLayout layout_ = VmtLayout::Delphi2009;
};

// One 4-byte member of the VMT header as the exports declare it: the words
// from a class reference up to its VMT, named as the compiler's System unit
// names their slots. Every member is an offset to other data except the
// instance size and Delphi 2's empty word.
struct VmtHeaderMember {
  const char* name;
  bool pointer;
};

// The header members of a layout, in order from offset 0 in steps of 4: each
// layout's own slots and no others (Delphi 2: 13 members, Delphi 3: 16,
// Delphi 4 to 2007: 19, Delphi 2009 and later: 22, so 88 bytes with Equals at
// offset 44).
[[nodiscard]] std::span<const VmtHeaderMember> VmtHeaderMembers(VmtLayout layout);

// The members of a 64-bit VMT header, each 8 bytes wide: Delphi 2009's, then
// the three virtual methods after Destroy that every 64-bit compiler but the
// first ones (XE2 to XE4) adds (25 members, 200 bytes; else 22, 176 bytes).
[[nodiscard]] std::span<const VmtHeaderMember> VmtHeaderMembers64(bool cppAbiSlots);

// The name of that structure in the IDC script and in every other export.
inline constexpr const char* kVmtStructName = "quivatobj";

// The compiler number that a version text names by its substrings (2, 3, 4, 5,
// 6, 7, 8, 2007 (also for 2005 and 2006), 2009, and 2010 for the Delphi 2009
// layout's later versions), the last recognised one winning, C++Builder texts
// after Delphi ones; 0 for none.
int CompilerNumberOf(const std::string& versionText);

// The layout a compiler number selects; false for none (0, 8).
bool LayoutOfCompiler(int number, VmtLayout& layout);

}  // namespace quiva
