// fuzz_image: the input is a whole file, run through the open flow and every
// printer, the exporter and the listing (see FuzzPipeline.h).
#include <cstddef>
#include <cstdint>

#include "FuzzPipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quiva::fuzz::RunPipeline(quiva::fuzz::WriteInputFile(data, size));
  return 0;
}
