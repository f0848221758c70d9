// quiva-make-sample: writes the bundled sample executable. Run it through the
// quiva-sample target to regenerate samples/quiva-sample.exe on purpose.
#include <cstdio>
#include <exception>
#include <fstream>

#include "SampleImage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.exe\n", argv[0]);
    return 2;
  }
  try {
    const quiva::testing::SampleImage sample = quiva::testing::BuildSampleImage();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sample.bytes.data()),
              static_cast<std::streamsize>(sample.bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
