// The committed sample must be exactly what its generator writes, so that the
// file never drifts from the source that documents it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "SampleImage.h"

namespace quiva::testing {
namespace {

TEST(SampleFile, RegeneratingGivesTheCommittedBytes) {
  const std::string path = std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << path;
  const ByteVector committed((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  const ByteVector generated = BuildSampleImage().bytes;

  const auto [mine, theirs] =
      std::mismatch(generated.begin(), generated.end(), committed.begin(), committed.end());
  EXPECT_TRUE(mine == generated.end() && theirs == committed.end())
      << "samples/quiva-sample.exe differs from its generator at file offset 0x" << std::hex
      << (mine - generated.begin()) << " (generated " << std::dec << generated.size()
      << " bytes, committed " << committed.size()
      << "); rebuild the quiva-sample target on purpose and review the change";
}

}  // namespace
}  // namespace quiva::testing
