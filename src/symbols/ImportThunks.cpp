// The thunk scan.
#include "symbols/ImportThunks.h"

namespace quiva {

std::vector<ImportThunk> FindImportThunks(const PeImage& image,
                                          const std::unordered_set<std::uint32_t>& slots) {
  std::vector<ImportThunk> thunks;
  if (slots.empty() || image.Sections().empty()) return thunks;
  const std::uint32_t start = image.CodeSection().VirtualAddress;
  const auto code = image.BytesAtRva(start);
  for (std::size_t i = 0; i + 6 <= code.size(); ++i) {
    if (code[i] != 0xFF || code[i + 1] != 0x25) continue;
    const std::uint32_t slot = static_cast<std::uint32_t>(code[i + 2]) |
                               (static_cast<std::uint32_t>(code[i + 3]) << 8) |
                               (static_cast<std::uint32_t>(code[i + 4]) << 16) |
                               (static_cast<std::uint32_t>(code[i + 5]) << 24);
    if (slots.count(slot) == 0) continue;
    thunks.push_back({image.ImageBase() + start + static_cast<std::uint32_t>(i), slot});
    i += 5;
  }
  return thunks;
}

}  // namespace quiva
