// The thunk scan.
#include "symbols/ImportThunks.h"

#include "core/ByteCursor.h"

namespace quiva {

namespace {

constexpr std::size_t kBlock = 64;

// Whether an FF 25 starts anywhere in the kBlock bytes at `p` (reads one more).
bool HasJumpOpcode(const std::uint8_t* p) {
  unsigned hits = 0;
  for (std::size_t j = 0; j < kBlock; ++j) {
    hits |= static_cast<unsigned>(p[j] == 0xFF) & static_cast<unsigned>(p[j + 1] == 0x25);
  }
  return hits != 0;
}

}  // namespace

std::vector<ImportThunk> FindImportThunks(const PeImage& image,
                                          const std::unordered_set<std::uint32_t>& slots) {
  std::vector<ImportThunk> thunks;
  if (slots.empty() || image.Sections().empty()) return thunks;
  const std::uint32_t start = image.CodeSection().VirtualAddress;
  const ByteCursor section = image.CursorAtRva(start);
  // The opcode test looks at the bytes directly; each slot is read through the cursor.
  const std::span<const std::uint8_t> code = section.Peek(section.Left());
  for (std::size_t i = 0; i + 6 <= code.size(); ++i) {
    // Thunks are rare: a block with no FF 25 in it is passed over whole. The
    // test has no branch per byte, so the compiler can do it many bytes at once.
    if (i % kBlock == 0 && i + kBlock + 1 <= code.size() && !HasJumpOpcode(code.data() + i)) {
      i += kBlock - 1;
      continue;
    }
    if (code[i] != 0xFF || code[i + 1] != 0x25) continue;
    ByteCursor operand = section;
    operand.Seek(i + 2);
    const std::uint32_t slot = operand.U32();
    if (slots.count(slot) == 0) continue;
    thunks.push_back({image.ImageBase() + start + static_cast<std::uint32_t>(i), slot});
    i += 5;
  }
  return thunks;
}

}  // namespace quiva
