// Referenced constants come from the reference index (the addresses code
// loads or reads); string tables from the resources (type 6: each block of
// 16 strings, each a length word and UTF-16 characters).
#include "forms/ProgramStrings.h"

#include <algorithm>
#include <map>

#include "core/ByteCursor.h"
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

// Links the resource strings to the records code names (see the header):
// counts holds, per address code names outside code, how many instructions
// name it.
void LinkResourceRecords(const PeImage& image, const std::map<std::uint32_t, std::uint32_t>& counts,
                         std::vector<ProgramString>& strings) {
  std::map<std::uint32_t, std::size_t> byId;  // resource identifier -> index in strings
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (!strings[i].kind) byId.try_emplace(strings[i].resourceId, i);
  }
  if (byId.empty()) return;
  struct Candidate {
    std::uint32_t address;
    std::uint32_t module;
    std::size_t string;
    std::uint32_t count;
  };
  std::vector<Candidate> candidates;
  std::map<std::uint32_t, std::size_t> perModule;
  for (const auto& [address, count] : counts) {
    if (address < image.ImageBase()) continue;
    ByteCursor at = image.CursorAtRva(address - image.ImageBase());
    const std::uint32_t module = at.U32();
    const std::uint32_t id = at.U32();
    if (!at.Ok() || !image.IsInSection(module)) continue;
    const auto found = byId.find(id);
    if (found == byId.end()) continue;
    candidates.push_back({address, module, found->second, count});
    ++perModule[module];
  }
  if (candidates.empty()) return;
  // The module's handle variable is the cell most records share; a pair that
  // only looks like a record points elsewhere.
  const auto shared =
      std::max_element(perModule.begin(), perModule.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const Candidate& c : candidates) {
    if (c.module != shared->first) continue;
    ProgramString& s = strings[c.string];
    if (s.record == 0) s.record = c.address;
    s.references += c.count;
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
  std::erase_if(counts, [&code](const auto& entry) { return code.IsCovered(entry.first); });
  for (const auto& [address, count] : counts) {
    const auto constant = ReadStringConstant(*image, address, kMaxProgramStringChars);
    if (!constant) continue;
    out.push_back({address, constant->kind, constant->text, constant->cut, count, 0, 0});
  }
  AddResourceStrings(*image, out);
  LinkResourceRecords(*image, counts, out);
  std::stable_sort(out.begin(), out.end(), [](const ProgramString& a, const ProgramString& b) {
    return a.address < b.address;
  });
  return out;
}

}  // namespace quiva
