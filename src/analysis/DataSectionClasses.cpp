// The walk of the data sections for class descriptors.
#include "analysis/DataSectionClasses.h"

#include "core/Errors.h"
#include "core/WordBlocks.h"

namespace quiva {

namespace {

// The largest instance any class has in practice; a word of data read as an
// instance size is often far larger.
constexpr std::uint32_t kMaxInstanceSize = 0x100000;

constexpr std::size_t kResourceDirectory = 2;

// Sections that cannot hold the classes: the code section (walked on its
// own) and the resources, often the largest part of a program.
bool MayHoldClasses(const PeImage& image, std::size_t index) {
  if (index == 0) return false;
  const SectionHeader& s = image.Sections()[index];
  const DataDirectory resources = image.Directory(kResourceDirectory);
  return !(resources.VirtualAddress != 0 && s.Holds(resources.VirtualAddress));
}

// Where sections overlap, an address belongs to the first that holds it, as
// the image's reads map it; a later one has nothing of its own there.
bool HeldEarlier(const PeImage& image, std::size_t index, std::uint32_t rva) {
  for (std::size_t k = 0; k < index; ++k) {
    if (image.Sections()[k].Holds(rva)) return true;
  }
  return false;
}

// TObject and the rest of the run-time library stay in the code section, so
// a parent chain that never reaches it, however well-formed, is data that
// happens to look like classes.
bool ParentsReachCode(const ClassReader& reader, std::uint32_t classRef) {
  for (int step = 0; step < ClassReader::kMaxParentSteps; ++step) {
    classRef = reader.ParentOf(classRef);
    if (classRef == 0) return false;
    // A C++Builder program built with packages takes its VCL from them.
    if (reader.ImportedAt(classRef) != nullptr) return true;
    if (!reader.HoldsClassAt(classRef)) return false;
    if (reader.Image().IsInCodeSection(classRef)) return true;
  }
  return false;
}

// The tests of a candidate class reference whose self-pointer is right.
bool LooksLikeClass(const ClassReader& reader, std::uint32_t classRef, std::string& name) {
  const PeImage& image = reader.Image();
  const VmtOffsets& vmt = reader.Vmt();
  const std::uint32_t v = reader.VmtOf(classRef);
  const std::uint32_t nameAt =
      reader.Dword(v + static_cast<std::uint32_t>(vmt[VmtSlot::ClassName]));
  if (!image.IsInSection(nameAt)) return false;
  name = image.ReadShortString(nameAt);
  if (name.empty() || !IsValidIdentifier(name)) return false;
  const std::uint32_t size =
      reader.Dword(v + static_cast<std::uint32_t>(vmt[VmtSlot::InstanceSize]));
  if (size < 4 || size > kMaxInstanceSize) return false;
  return ParentsReachCode(reader, classRef) && reader.DescendsFromTObject(classRef);
}

}  // namespace

void ScanDataSectionsForClasses(
    const ClassReader& reader, ScanRange codeRange,
    const std::function<void(std::uint32_t, const std::string&)>& found) {
  const VmtOffsets& vmt = reader.Vmt();
  if (!vmt.HasSelfPointer()) return;
  const PeImage& image = reader.Image();
  const std::int64_t selfPtr = vmt[VmtSlot::SelfPtr];
  for (std::size_t index = 0; index < image.Sections().size(); ++index) {
    if (!MayHoldClasses(image, index)) continue;
    const SectionHeader& s = image.Sections()[index];
    ByteCursor words(image.SectionBytes(s), image.Width());
    const std::uint64_t start = std::uint64_t{image.ImageBase()} + s.VirtualAddress;
    // The words at 4-aligned addresses, as the compiler aligns a VMT.
    words.Skip(static_cast<std::size_t>((4 - start % 4) % 4));
    std::size_t blockEnd = 0;  // where the words of the last block tested end
    while (words.Has(4)) {
      const std::size_t at = words.Position();
      const std::uint64_t p64 = start + at;
      if (p64 > 0xFFFFFFFF) break;
      // A block of words none of which is a self-pointer is passed over whole.
      if (at >= blockEnd && p64 + kBlockBytes - 4 <= 0xFFFFFFFF) {
        if (const std::span<const std::uint8_t> block = words.Peek(kBlockBytes); !block.empty()) {
          blockEnd = at + kBlockBytes;
          if (!AnyWordAtDistance(block.first<kBlockBytes>(), static_cast<std::uint32_t>(p64),
                                 static_cast<std::uint32_t>(-selfPtr))) {
            words.Skip(kBlockBytes);
            continue;
          }
        }
      }
      if (words.U32() != static_cast<std::int64_t>(p64) - selfPtr) continue;
      const auto p = static_cast<std::uint32_t>(p64);
      if (static_cast<std::int64_t>(p64) >= codeRange.start &&
          static_cast<std::int64_t>(p64) < codeRange.end) {
        continue;
      }
      if (HeldEarlier(image, index, s.VirtualAddress + static_cast<std::uint32_t>(at))) continue;
      std::string name;
      try {
        if (!LooksLikeClass(reader, p, name)) continue;
      } catch (const EReadError&) {
        continue;
      }
      found(p, name);
    }
  }
}

}  // namespace quiva
