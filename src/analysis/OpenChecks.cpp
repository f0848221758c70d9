// The checks of an opened file. The headers are located here from the file's
// own bytes rather than from what PeImage read, so a file whose headers
// could not be read is judged the same way as one whose headers could.
#include "analysis/OpenChecks.h"

#include <fmt/format.h>

#include <algorithm>

#include "analysis/QuivaCore.h"
#include "core/Ansi.h"
#include "core/ByteCursor.h"
#include "core/Escape.h"

namespace quiva {

namespace {

// e_lfanew beyond this is no header a linker wrote but a DOS program's data
// or noise; a file that ends before such an offset is not called truncated.
constexpr std::uint64_t kMaxHeaderOffset = 0x10000;
constexpr std::uint32_t kSignatureAndFileHeader = 24;

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

// Where the headers end as the loader reads them: the DOS header, the NT
// headers as PeImage reads them, and the section table; 0 when the bytes
// show no PE image to measure.
std::uint64_t HeadersEnd(std::span<const std::uint8_t> bytes) {
  ByteCursor dos(bytes);
  if (dos.U16() != 0x5A4D) return 0;  // "MZ"
  if (bytes.size() < PeImage::kDosHeaderSize) return PeImage::kDosHeaderSize;
  dos.Seek(60);
  const std::uint64_t lfanew = dos.U32();
  if (lfanew > kMaxHeaderOffset) return 0;
  std::uint64_t end = lfanew + PeImage::kNtHeadersSize;
  if (lfanew + kSignatureAndFileHeader > bytes.size()) return end;
  ByteCursor nt(bytes.subspan(static_cast<std::size_t>(lfanew)));
  if (nt.U32() != 0x00004550) return 0;  // "PE\0\0"
  nt.Skip(2);
  const std::uint64_t sections = nt.U16() % 256;
  nt.Skip(12);
  const std::uint64_t optionalHeaderSize = nt.U16();
  return std::max(end, lfanew + kSignatureAndFileHeader + optionalHeaderSize +
                           sections * PeImage::kSectionHeaderSize);
}

std::string SectionName(const SectionHeader& section) {
  const auto end = std::find(section.Name.begin(), section.Name.end(), '\0');
  return EscapeControls(AnsiToUtf8(
      std::string_view(section.Name.data(), static_cast<std::size_t>(end - section.Name.begin()))));
}

}  // namespace

std::optional<std::string> TruncationOf(const PeImage& image, std::string_view shownPath) {
  const std::uint64_t size = image.Bytes().size();
  const std::uint64_t headersEnd = HeadersEnd(image.Bytes());
  if (headersEnd > size) {
    return fmt::format("{} is truncated: it ends at 0x{:X}, but its headers run to 0x{:X}",
                       Quoted(shownPath), size, headersEnd);
  }
  // Sections are there only when the headers were read whole.
  const std::vector<SectionHeader>& sections = image.Sections();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const SectionHeader& s = sections[i];
    // The raw data is padded to the file alignment; the content is what the
    // virtual size says, when it is the smaller. A file may end inside the
    // padding of its last section (some tools leave it out), not before.
    const std::uint32_t content =
        s.VirtualSize != 0 ? std::min(s.VirtualSize, s.SizeOfRawData) : s.SizeOfRawData;
    if (content == 0) continue;
    const std::uint64_t end = std::uint64_t{s.PointerToRawData} + content;
    if (end > size) {
      return fmt::format(
          "{} is truncated: it ends at 0x{:X}, but section {} (\"{}\") runs to 0x{:X}",
          Quoted(shownPath), size, i + 1, SectionName(s), end);
    }
  }
  return std::nullopt;
}

std::optional<Refusal> CheckImage(const PeImage& image, std::string_view shownPath) {
  if (std::optional<std::string> truncated = TruncationOf(image, shownPath)) {
    return Refusal{RefusalKind::Truncated, std::move(*truncated)};
  }
  if (image.IsPe32Plus()) {
    return Refusal{RefusalKind::SixtyFourBit,
                   Quoted(shownPath) + " is a 64-bit program; only 32-bit programs are studied"};
  }
  return std::nullopt;
}

std::optional<Refusal> CheckOpenFile(IAnalyzerCore& core, std::string_view shownPath) {
  const TQUIVACORE* object = core.GetCoreObject();
  const PeImage* image = object != nullptr ? object->Image() : nullptr;
  if (image == nullptr) return std::nullopt;
  return CheckImage(*image, shownPath);
}

std::optional<std::string> RefusalOf(const PeImage& image, std::string_view shownPath) {
  std::optional<Refusal> refusal = CheckImage(image, shownPath);
  if (!refusal) return std::nullopt;
  return std::move(refusal->message);
}

std::optional<std::string> RefusalOf(IAnalyzerCore& core, std::string_view shownPath) {
  std::optional<Refusal> refusal = CheckOpenFile(core, shownPath);
  if (!refusal) return std::nullopt;
  return std::move(refusal->message);
}

}  // namespace quiva
