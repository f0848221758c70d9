// Delphi calls an imported function through a thunk in its code section,
// `jmp dword ptr [slot]` (FF 25 and the slot's address), usually followed by
// `mov eax, eax` as padding. Finding them lets a call to a thunk carry the
// import's name.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/PeImage.h"

namespace quiva {

struct ImportThunk {
  std::uint32_t address = 0;  // VA of the FF 25
  std::uint32_t slot = 0;     // VA of the import address table entry it jumps through
};

// Every FF 25 in the code section's bytes (entry 1 of the section table, as
// far as the file holds it) whose operand is one of `slots`, in address
// order. The scan reads each byte once.
[[nodiscard]] std::vector<ImportThunk> FindImportThunks(
    const PeImage& image, const std::unordered_set<std::uint32_t>& slots);

}  // namespace quiva
