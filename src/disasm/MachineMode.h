// The kind of code a decoder reads, given once when the decoder is made: the
// processor decodes the same bytes differently in 32-bit and in 64-bit code,
// and nothing in the bytes themselves tells which.
#pragma once

#include <cstdint>

namespace quiva {

enum class MachineMode : std::uint8_t {
  Legacy32,  // 32-bit code: 32-bit operands and addresses, 66 and 67 make them 16-bit
  Long64,    // 64-bit code: REX prefixes, 64-bit addresses, RIP-relative memory operands
};

}  // namespace quiva
