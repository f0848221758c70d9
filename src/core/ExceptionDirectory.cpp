// Reading the exception directory's function entries.
#include "core/ExceptionDirectory.h"

#include <algorithm>

namespace quiva {

namespace {

constexpr std::size_t kExceptionDirectoryIndex = 3;
// BeginAddress, EndAddress and UnwindInfoAddress, each an RVA.
constexpr std::uint32_t kEntrySize = 12;

}  // namespace

ExceptionDirectory ReadExceptionDirectory(const PeImage& image) {
  ExceptionDirectory result;
  if (!image.IsPe32Plus()) return result;
  const DataDirectory directory = image.Directory(kExceptionDirectoryIndex);
  if (directory.VirtualAddress == 0 || directory.Size < kEntrySize) return result;
  const std::size_t declared = directory.Size / kEntrySize;
  ByteCursor entries = image.CursorAtRva(directory.VirtualAddress, directory.Size);
  const std::size_t held = entries.Size() / kEntrySize;
  result.missing = declared - std::min(declared, held);
  result.functions.reserve(std::min(declared, held));
  for (std::size_t i = 0; i < declared && i < held; ++i) {
    const std::uint32_t start = entries.U32();
    const std::uint32_t end = entries.U32();
    entries.Skip(4);
    const SectionHeader* section = image.FindSection(start);
    if (end <= start || section == nullptr || !section->Holds(end - 1)) {
      ++result.skipped;
      continue;
    }
    result.functions.push_back({start, end});
  }
  return result;
}

const FunctionBounds* FunctionAt(const std::vector<FunctionBounds>& functions, std::uint32_t rva) {
  auto after =
      std::upper_bound(functions.begin(), functions.end(), rva,
                       [](std::uint32_t r, const FunctionBounds& f) { return r < f.start; });
  if (after == functions.begin()) return nullptr;
  const FunctionBounds& candidate = *(after - 1);
  return rva < candidate.end ? &candidate : nullptr;
}

}  // namespace quiva
