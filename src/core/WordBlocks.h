// Tests of a block of consecutive 32-bit words with no branch per word, for
// the walks that look at every word of a section: the compiler can make such
// a test on several words at once, so a block with nothing of interest costs
// a few instructions, and only the few blocks that pass are looked at word by
// word. The caller makes sure that the block's bytes exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/LittleEndian.h"

namespace quiva {

inline constexpr std::size_t kBlockWords = 16;
inline constexpr std::size_t kBlockBytes = 4 * kBlockWords;
using WordBlock = std::span<const std::uint8_t, kBlockBytes>;

// Whether any of the block's words holds a value in [low, low + span].
[[nodiscard, gnu::noinline]] inline bool AnyWordInRange(WordBlock block, std::uint32_t low,
                                                        std::uint32_t span) {
  unsigned hits = 0;
  for (std::size_t k = 0; k < kBlockWords; ++k) {
    hits |= static_cast<unsigned>(LoadLe32(block.data() + 4 * k) - low <= span);
  }
  return hits != 0;
}

// Whether any of the block's words, lying at the addresses va, va +
// 4, ..., holds its own address + distance (modulo 2^32): a self-pointer
// holds its address + the VMT's distance from it, the cell in front of a
// type-information record its address + 4.
[[nodiscard, gnu::noinline]] inline bool AnyWordAtDistance(WordBlock block, std::uint32_t va,
                                                           std::uint32_t distance) {
  // Word k minus 4k against one target, the form the compiler makes vector
  // code of.
  const std::uint32_t target = va + distance;
  unsigned hits = 0;
  for (std::uint32_t k = 0; k < kBlockWords; ++k) {
    hits |= static_cast<unsigned>(LoadLe32(block.data() + 4 * k) - 4 * k == target);
  }
  return hits != 0;
}

// Which of them do: bit k for word k. Slower than the test above; for the
// few blocks that pass it.
[[nodiscard]] inline unsigned WordsAtDistance(WordBlock block, std::uint32_t va,
                                              std::uint32_t distance) {
  unsigned hits = 0;
  for (std::uint32_t k = 0; k < kBlockWords; ++k) {
    hits |= static_cast<unsigned>(LoadLe32(block.data() + 4 * k) == va + 4 * k + distance) << k;
  }
  return hits;
}

}  // namespace quiva
