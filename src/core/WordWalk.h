// The walk over every 4-byte step of a run of addresses, as the class and
// type scans and the version detection make it. The words come from the
// bytes that the cursor of the section's run holds, so that a step costs a
// load; blocks of words none of which can interest the caller are passed
// over whole.
// A step reads as ReadDword at its address would, with the same error: one
// loop serves the sound middle of a section and its damaged edges alike.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/ByteCursor.h"
#include "core/Errors.h"
#include "core/LittleEndian.h"
#include "core/PeImage.h"
#include "core/WordBlocks.h"

namespace quiva {

// One step of a walk: its address, and the bytes of the run of addresses
// from it on that map one to one through its section (PeImage::MappedRun),
// as the run's cursor hands them out: the file's bytes from the step's
// offset to the end of the file.
class WordStep {
 public:
  WordStep(const PeImage& image, std::uint32_t va, std::span<const std::uint8_t> bytes,
           std::uint32_t mapped)
      : image_(image), va_(va), bytes_(bytes), mapped_(mapped) {}

  [[nodiscard]] std::uint32_t Va() const { return va_; }
  // How many addresses from Va() on map through the run.
  [[nodiscard]] std::uint32_t Mapped() const { return mapped_; }
  // Whether the n bytes from Va() on map through the run and lie in the file:
  // reads there cannot fail, so their order cannot change an error.
  [[nodiscard]] bool Holds(std::uint32_t n) const { return n <= mapped_ && n <= bytes_.size(); }

  // ReadDword(Va() + offset): from the run's bytes where that address maps
  // through the run, else through the image; EReadError where the file ends.
  [[nodiscard]] std::uint32_t Dword(std::uint32_t offset = 0) const {
    if (offset >= mapped_) return image_.ReadDword(va_ + offset);
    if (bytes_.size() < 4 || bytes_.size() - 4 < offset) throw EReadError();
    return LoadLe32(bytes_.data() + offset);
  }

 private:
  const PeImage& image_;
  std::uint32_t va_;
  std::span<const std::uint8_t> bytes_;
  std::uint32_t mapped_;
};

// Calls visit(step) for start, start + 4, ... up to last (inclusive) in
// increasing order, until visit returns false. The walk ends at the first
// address in no section: every later one would read the file's first bytes,
// and a size that runs far past the sections would visit billions of them.
//
// With a distance, visit is told only of what a block test cannot rule out:
// of a block whose words and the `reach` bytes each of its steps reads lie in
// the run, only the words that hold their own address + distance (modulo
// 2^32) are visited. The caller's visit must find nothing in any other word,
// and since every read of the block lies in the file, none could fail.
template <class Visit>
void WalkWords(const PeImage& image, std::uint32_t start, std::int64_t last,
               std::optional<std::uint32_t> distance, std::size_t reach, Visit&& visit) {
  PeImage::MappedRun run;
  std::span<const std::uint8_t> runBytes;  // all the run's cursor holds
  std::uint32_t runStart = start;
  std::int64_t blockEnd = start;  // where the words of the last block tested end
  const std::size_t blockReach = kBlockBytes - 4 + reach;
  for (std::int64_t p64 = start; p64 <= last; p64 += 4) {
    const auto va = static_cast<std::uint32_t>(p64);
    if (va - runStart >= run.count) {
      run = image.MappedRunAt(va);
      runStart = va;
      if (run.count == 0) return;
      runBytes = run.bytes.Peek(run.bytes.Left());
    }
    const std::uint32_t into = va - runStart;
    const std::span<const std::uint8_t> here =
        into <= runBytes.size() ? runBytes.subspan(into) : std::span<const std::uint8_t>();
    if (distance && p64 >= blockEnd && p64 + std::int64_t{kBlockBytes} - 4 <= last &&
        into + blockReach <= run.count && here.size() >= blockReach) {
      // Only the block's words at the distance are visited: the caller's
      // visit finds nothing in the others, and no read of the block fails.
      blockEnd = p64 + std::int64_t{kBlockBytes};
      const WordBlock block = here.first<kBlockBytes>();
      unsigned marks = 0;
      if (AnyWordAtDistance(block, va, *distance)) marks = WordsAtDistance(block, va, *distance);
      for (; marks != 0; marks &= marks - 1) {
        const auto offset = 4 * static_cast<std::uint32_t>(std::countr_zero(marks));
        if (!visit(WordStep(image, va + offset, here.subspan(offset), run.count - into - offset))) {
          return;
        }
      }
      p64 = blockEnd - 4;
      continue;
    }
    if (!visit(WordStep(image, va, here, run.count - into))) return;
  }
}

}  // namespace quiva
