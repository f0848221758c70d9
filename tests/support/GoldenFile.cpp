// Reading and rewriting golden files.
#include "GoldenFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quiva::testing {

GoldenFile ReadGoldenFile(const std::string& actual, const std::string& relativePath) {
  GoldenFile golden;
  // relativePath is joined to the build-time QUIVA_SOURCE_DIR with a slash.
  golden.path = std::string(QUIVA_SOURCE_DIR) + "/" + relativePath;
  if (const char* update = std::getenv("QUIVA_UPDATE_GOLDEN");
      update != nullptr && *update != '\0') {
    std::ofstream(golden.path, std::ios::binary | std::ios::trunc) << actual;
    golden.rewritten = true;
    return golden;
  }
  std::ifstream in(golden.path, std::ios::binary);
  // A missing or unreadable file returns with expected unset, which the macro reports as a
  // failure.
  if (!in) return golden;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  golden.expected = bytes.str();
  return golden;
}

}  // namespace quiva::testing
