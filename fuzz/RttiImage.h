// The program the extended type information target reads: TObject and TFoo,
// whose field table, method table and class name lie in the fuzzer's bytes.
// The input's first six bytes are three 16-bit offsets into the rest (field
// table, method table, class name); the rest lies at a fixed address, so that
// seeds can hold pointers into it.
#pragma once

#include <cstdint>
#include <span>

#include "ImageBuilder.h"

namespace quiva::fuzz {

struct RttiProgram {
  testing::ByteVector bytes;
  std::uint32_t classes[2] = {0, 0};
};

[[nodiscard]] RttiProgram BuildRttiProgram(std::span<const std::uint8_t> input);

// A sound input: one field, a virtual method with a signature and an
// attribute, a static one; with the virtual count of the later layout or not.
[[nodiscard]] testing::ByteVector RttiSeed(bool later);

}  // namespace quiva::fuzz
