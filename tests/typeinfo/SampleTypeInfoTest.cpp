// Every type-information record of the bundled sample, printed, against a
// golden file. Set QUIVA_UPDATE_GOLDEN=1 to rewrite the file on purpose, then
// review its diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/QuivaCore.h"
#include "typeinfo/TypeKinds.h"

namespace quiva::testing {
namespace {

const std::string kSample = std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe";
const std::string kGolden =
    std::string(QUIVA_SOURCE_DIR) + "/tests/typeinfo/golden/sample-typeinfo.txt";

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
  const std::string actual = PrintEveryTypeInfo();
  if (const char* update = std::getenv("QUIVA_UPDATE_GOLDEN");
      update != nullptr && *update != '\0') {
    std::ofstream(kGolden, std::ios::binary | std::ios::trunc) << actual;
    GTEST_SKIP() << "rewrote " << kGolden;
  }
  std::ifstream file(kGolden, std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << kGolden;
  std::ostringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(actual, expected.str());
}

}  // namespace
}  // namespace quiva::testing
