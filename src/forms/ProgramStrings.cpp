// Referenced constants come from the reference index (the addresses code
// loads or reads); string tables from the resources (type 6: each block of
// 16 strings, each a length word and UTF-16 characters).
#include "forms/ProgramStrings.h"

#include <algorithm>
#include <map>

#include "core/Errors.h"
#include "core/LittleEndian.h"
#include "flow/CodeMap.h"
#include "forms/ResourceDirectory.h"

namespace quiva {

namespace {

constexpr std::uint16_t kRtString = 6;
constexpr std::uint32_t kStringsPerBlock = 16;

void AddResourceStrings(const PeImage& image, std::vector<ProgramString>& out) {
  const ResourceTable table = ReadResources(image);
  for (const ResourceEntry& entry : table.entries) {
    if (entry.type.named || entry.type.id != kRtString || entry.name.named || entry.name.id == 0) {
      continue;
    }
    std::span<const std::uint8_t> data;
    try {
      data = ResourceData(image, entry);
    } catch (const QuivaError&) {
      continue;  // a block the file does not hold
    }
    std::size_t at = 0;
    for (std::uint32_t k = 0; k < kStringsPerBlock && data.size() - at >= 2; ++k) {
      const std::size_t units = LoadLe16(&data[at]);
      if (units > (data.size() - at - 2) / 2) break;
      if (units > 0) {
        const std::size_t taken = std::min(units, kMaxProgramStringChars);
        ProgramString s;
        s.address = image.ImageBase() + entry.dataRva + static_cast<std::uint32_t>(at);
        s.text = Utf16ToUtf8(data.subspan(at + 2), taken);
        s.cut = taken < units;
        s.resourceId = (std::uint32_t{entry.name.id} - 1) * kStringsPerBlock + k;
        out.push_back(std::move(s));
      }
      at += 2 + 2 * units;
    }
  }
}

}  // namespace

std::string_view ProgramStringEncoding(const ProgramString& s) {
  if (!s.kind) return "resource";
  switch (*s.kind) {
    case StringKind::Long:
      return "long";
    case StringKind::Unicode:
      return "unicode";
    case StringKind::Short:
      return "short";
    case StringKind::ZeroTerminated:
      return "ansi";
    case StringKind::Wide:
      return "wide";
    case StringKind::WideZeroTerminated:
      return "wide-z";
  }
  return "?";
}

std::vector<ProgramString> FindProgramStrings(AnalysisViews& views) {
  std::vector<ProgramString> out;
  const PeImage* image = views.Image();
  if (image == nullptr) return out;
  const CodeMap& code = views.Code();
  std::map<std::uint32_t, std::uint32_t> counts;
  for (const CodeReference& ref : code.References()) {
    if (ref.kind == ReferenceKind::Address || ref.kind == ReferenceKind::Read) ++counts[ref.to];
  }
  for (const auto& [address, count] : counts) {
    if (code.IsCovered(address)) continue;
    const auto constant = ReadStringConstant(*image, address, kMaxProgramStringChars);
    if (!constant) continue;
    out.push_back({address, constant->kind, constant->text, constant->cut, count, 0});
  }
  AddResourceStrings(*image, out);
  std::stable_sort(out.begin(), out.end(), [](const ProgramString& a, const ProgramString& b) {
    return a.address < b.address;
  });
  return out;
}

}  // namespace quiva
