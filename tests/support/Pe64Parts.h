// The parts of a 64-bit Delphi program, written into an ImageBuilder made a
// PE32+ image: VMTs with 8-byte slots (the self-pointer 200 bytes in front of
// the VMT, or 176 as the first 64-bit compilers wrote them), the exception
// directory, and the compiler's version line. Addresses are whole 64-bit
// ones: the builder's 32-bit address under the image base's high half.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageBuilder.h"

namespace quiva::testing {

// A published method: its name and code.
struct Method64Spec {
  std::string name{};
  std::uint64_t code = 0;
  // Written instead of the entry's size (2 + 8 + 1 + the name's length).
  std::optional<std::uint16_t> size{};
};

// A published field: offset, index into the class's field class table, name.
struct Field64Spec {
  std::uint32_t offset = 0;
  std::uint16_t typeIndex = 0;
  std::string name{};
};

struct Class64Spec {
  std::string name{};
  std::uint64_t parent = 0;  // the parent's reference; 0 for none
  std::uint32_t instanceSize = 16;
  std::vector<std::uint64_t> virtualMethods{};  // from the VMT on
  std::int32_t selfPointer = -200;              // or -176
  // Written instead of the self-pointer's high half (the VMT's own).
  std::optional<std::uint32_t> selfPointerHigh{};
  // The method table, written behind the name when there are methods.
  std::vector<Method64Spec> methods{};
  // The field table and its class table (class references), written behind
  // the name when there are fields.
  std::vector<Field64Spec> fields{};
  std::vector<std::uint64_t> fieldClasses{};
};

struct Class64Handle {
  std::uint64_t reference = 0;  // the self-pointer's cell
  std::uint64_t vmt = 0;
  Va parentSlot = 0;  // the builder's address of the parent slot
};

// One exception-directory entry as the file holds it: RVAs.
struct RuntimeFunctionSpec {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t unwind = 0;
};

class Pe64Parts {
 public:
  // Makes the builder's image a PE32+ one based at imageBaseHigh:ImageBase().
  Pe64Parts(ImageBuilder& builder, std::uint32_t imageBaseHigh);

  [[nodiscard]] std::uint64_t Whole(Va va) const { return (std::uint64_t{high_} << 32) | va; }
  [[nodiscard]] std::uint32_t Rva(Va va) const { return va - b_.ImageBase(); }

  // The slots in front of the VMT, the virtual methods, then the name.
  Class64Handle AddClass(const Class64Spec& spec);
  void SetParent(const Class64Handle& child, std::uint64_t parentReference);
  // Code, 16-aligned as the 64-bit compiler aligns routines; its whole address.
  std::uint64_t AddCode(const ByteVector& bytes);
  // The entries written into the current section, entered as data directory 3.
  void AddExceptionDirectory(const std::vector<RuntimeFunctionSpec>& entries);
  // "Embarcadero Delphi for Win64 compiler version 35.0 (28.0.1.2)" between NULs.
  void AddCompilerLine(const std::string& version);

 private:
  ImageBuilder& b_;
  std::uint32_t high_;
};

}  // namespace quiva::testing
