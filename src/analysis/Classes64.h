// The classes of a 64-bit Delphi program, found by their VMTs. The slots in
// front of a 64-bit VMT are 8 bytes wide, and TObject has three virtual
// methods more after Destroy than the first 64-bit compilers gave it, so the
// self-pointer lies 200 bytes in front of the VMT, or 176 in programs of
// those compilers. Both are tried; the one under which more VMTs agree with
// their parents is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PeImage.h"
#include "core/VmtLayout.h"

namespace quiva {

// Where the slots in front of a 64-bit VMT lie: from the self-pointer on,
// each slot of VmtSlot up to Parent 8 bytes after the one before.
struct Vmt64Layout {
  std::int32_t selfPointer = -200;

  [[nodiscard]] constexpr std::int32_t operator[](VmtSlot slot) const {
    return selfPointer + 8 * static_cast<std::int32_t>(slot);
  }
  friend constexpr bool operator==(const Vmt64Layout&, const Vmt64Layout&) = default;
};

// Delphi XE5 and later (three virtual methods after Destroy), and XE2 to XE4.
inline constexpr Vmt64Layout kVmt64Layout{-200};
inline constexpr Vmt64Layout kVmt64LayoutXE2{-176};

struct Class64 {
  // The self-pointer's cell: what parent slots and class cells hold.
  std::uint64_t reference = 0;
  std::uint64_t vmt = 0;
  std::string name;          // image bytes
  std::uint64_t parent = 0;  // the parent's reference; 0 for none
  std::uint32_t instanceSize = 0;

  friend bool operator==(const Class64&, const Class64&) = default;
};

struct ClassScan64 {
  Vmt64Layout layout = kVmt64Layout;
  // Every VMT whose parents lead to a root, by the address of its reference.
  std::vector<Class64> classes;
  // What was left out and why, for the log.
  std::vector<std::string> notes;

  // The class at a reference, or nullptr.
  [[nodiscard]] const Class64* Find(std::uint64_t reference) const;
  // Whether a class named TObject without parent is the parent of another:
  // the evidence that Delphi wrote the program.
  [[nodiscard]] bool HasTObjectFamily() const;
};

// Scans every section's 8-byte-aligned words for self-pointers. Empty for a
// 32-bit image. Every read is bounded by the section it lies in.
[[nodiscard]] ClassScan64 ScanClasses64(const PeImage& image);

}  // namespace quiva
