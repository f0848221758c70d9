// Golden files: a printer's or a listing's whole output kept in the source
// tree, so that any change shows as a diff. Run the tests with
// QUIVA_UPDATE_GOLDEN=1 to rewrite the files on purpose, then review the diff.
#pragma once

#include <optional>
#include <string>

namespace quiva::testing {

struct GoldenFile {
  std::string path;                     // the file's whole path
  bool rewritten = false;               // QUIVA_UPDATE_GOLDEN was set: actual was written
  std::optional<std::string> expected;  // the file's bytes; nullopt when it cannot be read
};

// The golden file at `relativePath` under the source tree, compared by the
// caller with `actual`; under QUIVA_UPDATE_GOLDEN (set and not empty) it is
// rewritten with `actual` instead.
[[nodiscard]] GoldenFile ReadGoldenFile(const std::string& actual, const std::string& relativePath);

}  // namespace quiva::testing

// In a GoogleTest body: actual against the golden file, or the file rewritten
// and the test skipped so that nobody mistakes the run for a check.
#define QUIVA_EXPECT_GOLDEN_FILE(actual, relativePath)                              \
  do {                                                                              \
    const std::string goldenActual_ = (actual);                                     \
    const ::quiva::testing::GoldenFile golden_ =                                    \
        ::quiva::testing::ReadGoldenFile(goldenActual_, (relativePath));            \
    if (golden_.rewritten) GTEST_SKIP() << "rewrote " << golden_.path;              \
    ASSERT_TRUE(golden_.expected.has_value()) << "cannot read " << golden_.path;    \
    EXPECT_EQ(goldenActual_, *golden_.expected) << "differs from " << golden_.path; \
  } while (false)
