// fuzz_structured_image: a valid program from the image builder, changed by
// the input's edits (StructuredImage.h), then run through the same pipeline
// as fuzz_image. The edits aim at the records the scanner and the printers
// follow, so the fuzzer spends its time behind the headers.
#include <array>
#include <cstddef>
#include <cstdint>

#include "FuzzPipeline.h"
#include "StructuredImage.h"

namespace {

const std::array<quiva::fuzz::Program, 3>& Programs() {
  static const std::array<quiva::fuzz::Program, 3> programs = {
      quiva::fuzz::BuildProgram(quiva::testing::VmtLayout::Delphi2To3),
      quiva::fuzz::BuildProgram(quiva::testing::VmtLayout::Delphi4To2007),
      quiva::fuzz::BuildProgram(quiva::testing::VmtLayout::Delphi2009)};
  return programs;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  (void)Programs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const quiva::fuzz::Program& program = Programs()[data[0] % 3];
  const quiva::testing::ByteVector bytes = quiva::fuzz::ApplyEdits(program, data + 1, size - 1);
  quiva::fuzz::RunPipeline(quiva::fuzz::WriteInputFile(bytes.data(), bytes.size()));
  return 0;
}
