// VMT offset layouts and the version texts that select them.
#include "core/VmtLayout.h"

#include <utility>

namespace quiva {

void VmtOffsets::Apply(VmtLayout layout) {
  // Each layout is a run of 4-byte steps: its first offset over entries 0 to
  // 10, and a second run over entries 14 to 21 (the 2009 layout runs on
  // through 11 to 13).
  auto run = [this](std::size_t from, std::size_t to, std::int32_t first) {
    for (std::size_t i = from; i <= to; ++i) {
      offsets_[i] = first + static_cast<std::int32_t>(4 * (i - from));
    }
  };
  switch (layout) {
    case VmtLayout::Delphi2To3:
      run(0, 10, -64);
      run(14, 21, -20);
      break;
    case VmtLayout::Delphi4To2007:
      run(0, 10, -76);
      run(14, 21, -32);
      break;
    case VmtLayout::Delphi2009:
      run(0, 21, -88);
      break;
  }
}

int CompilerNumberOf(const std::string& versionText) {
  static const std::pair<const char*, int> kTests[] = {
      {"Delphi 2", 2}, {"Delphi 3", 3}, {"Delphi 4", 4},       {"Delphi 5", 5},       {"Delphi 6", 6},
      {"Delphi 7", 7}, {"Delphi 8", 8}, {"Delphi 2007", 2007}, {"Delphi 2009", 2009},
  };
  int number = 0;
  for (const auto& [text, value] : kTests) {
    if (versionText.find(text) != std::string::npos) number = value;
  }
  return number;
}

}  // namespace quiva
