// The program that fuzz_structured_image mutates: a small Delphi-style
// executable stated with the test image builder in one of the three VMT
// layouts, with every type kind, a class tree from TObject to a form with
// fields, methods, virtual and dynamic methods, and routines with an
// exception-frame set-up. Beside its bytes it keeps the places that a
// mutation aims at (header fields, VMT slots, table counts, string lengths,
// links, type data, code), so that the fuzzer changes one record of a valid
// image at a time instead of failing at the headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageBuilder.h"

namespace quiva::fuzz {

// A field of the laid-out file: where it is and how wide (1, 2 or 4 bytes).
struct Landmark {
  std::uint32_t offset = 0;
  std::uint8_t width = 4;
  std::uint32_t va = 0;  // its virtual address; 0 for header fields
};

struct Program {
  testing::ByteVector bytes;
  std::vector<Landmark> landmarks;
};

[[nodiscard]] Program BuildProgram(testing::VmtLayout layout);

// The input of fuzz_structured_image: the first byte picks the layout (mod
// 3), then come edits of kEditSize bytes each, applied in order to a copy of
// that layout's program:
//   byte 0      operation (low 3 bits) and width (bits 3-4: 0 the field's own,
//               1, 2 or 4 bytes)
//   bytes 1-2   the landmark, an index taken modulo the count
//   bytes 3-6   the operand, little-endian
// Operations: 0 store the operand; 1 XOR it in; 2 add its low byte as a
// signed number; 3 store the address of landmark (operand mod count) plus
// the operand's top byte as a signed offset (a link elsewhere); 4 store one
// of a few boundary values; 5 store one byte at up to 255 bytes behind the
// field; 6 cut the file there (plus the operand's low byte); 7 store the
// field's own address (a self link).
inline constexpr std::size_t kEditSize = 7;

[[nodiscard]] testing::ByteVector ApplyEdits(const Program& program, const std::uint8_t* edits,
                                             std::size_t size);

}  // namespace quiva::fuzz
