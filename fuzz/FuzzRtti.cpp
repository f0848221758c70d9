// fuzz_rtti: the readers of extended type information over hostile tables
// (see RttiImage.h): layout detection, both layouts' walks, the proof of each
// code address and the declarations printed from what was read.
#include <cstddef>
#include <cstdint>

#include "RttiImage.h"
#include "analysis/ExtendedRttiReader.h"
#include "analysis/RttiDeclarations.h"
#include "analysis/RttiNames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quiva;
  fuzz::RttiProgram program = fuzz::BuildRttiProgram({data, size});
  PeImage image(std::move(program.bytes));
  image.ReadHeaders();
  const VmtOffsets vmt;
  const ClassReader reader(image, vmt);
  const std::span<const std::uint32_t> classes(program.classes, 1);
  (void)DetectRttiLayout(reader, classes);
  for (const RttiLayout layout : {RttiLayout::Delphi2010, RttiLayout::Later}) {
    const ExtendedRtti rtti = ReadExtendedRtti(reader, classes, layout);
    const RttiNames names(rtti);
    for (const ClassRtti& c : rtti.classes)
      for (const RttiMethod& m : c.methods) (void)MethodDeclaration(m, c.name, false);
  }
  return 0;
}
