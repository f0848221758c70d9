// Every type-information record of the bundled sample, printed, against a
// golden file. Set QUIVA_UPDATE_GOLDEN=1 to rewrite the file on purpose, then
// review its diff.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "GoldenFile.h"
#include "analysis/QuivaCore.h"
#include "typeinfo/TypeKinds.h"

namespace quiva::testing {
namespace {

const std::string kSample = std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe";

std::string PrintEveryTypeInfo() {
  TQUIVACORE core;
  core.OpenFile(kSample);
  core.SetCompilerVersion("Delphi 2009");
  const TextList* types = core.ScanTypeInfos();
  std::ostringstream text;
  if (types == nullptr) return text.str();
  for (const TextListEntry& type : *types) {
    const std::uint8_t kind = TypeKindOf(core, type.value);
    text << "== " << type.text << " (" << (kind < TypeKindNames.size() ? TypeKindNames[kind] : "?")
         << ")\n";
    if (const TextList* lines = core.GetTypeInfoText(type.value)) {
      for (const TextListEntry& line : *lines) text << line.text << "\n";
    }
    text << "\n";
  }
  return text.str();
}

TEST(SampleTypeInfo, PrintoutMatchesTheGoldenFile) {
  QUIVA_EXPECT_GOLDEN_FILE(PrintEveryTypeInfo(), "tests/typeinfo/golden/sample-typeinfo.txt");
}

}  // namespace
}  // namespace quiva::testing
