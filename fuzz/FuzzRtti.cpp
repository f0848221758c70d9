// fuzz_rtti: the readers of extended type information over hostile tables
// (see RttiImage.h): layout detection, both layouts' walks, the proof of each
// code address, the records' walks and the declarations printed from what
// was read.
#include <cstddef>
#include <cstdint>

#include "RttiImage.h"
#include "analysis/ExtendedRttiReader.h"
#include "analysis/RttiDeclarations.h"
#include "analysis/RttiNames.h"
#include "core/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quiva;
  fuzz::RttiProgram program = fuzz::BuildRttiProgram({data, size});
  PeImage image(std::move(program.bytes));
  image.ReadHeaders();
  const VmtOffsets vmt;
  const ClassReader reader(image, vmt);
  const std::span<const std::uint32_t> classes(program.classes, 1);
  (void)DetectRttiLayout(reader, classes);
  // The input's bytes from the field table on read as a record as well (its
  // reference in front of them, the method table's as the next one).
  std::uint32_t references[2] = {0, 0};
  try {
    references[0] = reader.SlotOf(classes[0], VmtSlot::FieldTable) - 4;
    references[1] = reader.SlotOf(classes[0], VmtSlot::MethodTable);
  } catch (const EReadError&) {
    references[0] = 0;
  }
  for (const RttiLayout layout : {RttiLayout::Delphi2010, RttiLayout::Later}) {
    ExtendedRtti rtti = ReadExtendedRtti(reader, classes, layout);
    if (references[0] != 0) rtti.records = ReadRecordRtti(reader, references, layout, 0);
    const RttiNames names(rtti);
    for (const ClassRtti& c : rtti.classes)
      for (const RttiMethod& m : c.methods) (void)MethodDeclaration(m, c.name, false);
    for (const RecordRtti& r : rtti.records)
      for (const RecordMethod& m : r.methods) (void)RecordMethodDeclaration(m, r.name, false);
  }
  return 0;
}
