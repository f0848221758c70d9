// The exception directory of a 64-bit program (.pdata): one entry per
// function that the compiler gave unwind data, with its first byte and the
// byte after its last, which makes it the program's list of functions and
// their bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/PeImage.h"

namespace quiva {

// One function as the directory bounds it; RVAs, end exclusive.
struct FunctionBounds {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  friend bool operator==(const FunctionBounds&, const FunctionBounds&) = default;
};

struct ExceptionDirectory {
  // In the directory's order (the linker sorts it by start).
  std::vector<FunctionBounds> functions;
  // Entries left out: empty ones, and those whose start and last byte do not
  // lie in one section.
  std::size_t skipped = 0;
  // Entries the directory declares beyond the bytes its section holds.
  std::size_t missing = 0;
};

// The entries of data directory 3 of a PE32+ image: as many 12-byte entries
// as its size declares and its section holds. Empty for a 32-bit image, whose
// directory 3 (when there is one) has another form.
[[nodiscard]] ExceptionDirectory ReadExceptionDirectory(const PeImage& image);

// The function whose bounds hold rva, or nullptr. functions must be sorted by
// start (ReadExceptionDirectory's order when the file is sound).
[[nodiscard]] const FunctionBounds* FunctionAt(const std::vector<FunctionBounds>& functions,
                                               std::uint32_t rva);

}  // namespace quiva
