// One pass over the reference index gives every routine's outgoing targets.
#include "signatures/RoutineFacts.h"

#include <algorithm>
#include <unordered_set>

#include "core/TextList.h"
#include "signatures/DelphiSymbols.h"
#include "symbols/ImportDirectory.h"
#include "symbols/ImportThunks.h"

namespace quiva {

std::optional<std::vector<std::uint8_t>> RoutineBytes(const PeImage& image,
                                                      const Routine& routine) {
  // An empty or inverted extent gives nullopt, and so does a start below the image base, whose RVA
  // would wrap.
  if (routine.end <= routine.start || routine.start < image.ImageBase()) return std::nullopt;
  const std::uint32_t length = routine.end - routine.start;
  const std::span<const std::uint8_t> bytes =
      image.BytesAtRva(routine.start - image.ImageBase(), length);
  // BytesAtRva returns fewer bytes when the extent runs past the file's data. A partial routine is
  // refused, not padded.
  if (bytes.size() < length) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> OutgoingTargets(const CodeMap& code) {
  // The index is ordered by target; the lists want the source's order.
  std::vector<const CodeReference*> refs;
  for (const CodeReference& ref : code.References()) {
    if (ref.kind == ReferenceKind::Call || ref.kind == ReferenceKind::Jump) refs.push_back(&ref);
  }
  // Sorting by source address, then by target, restores instruction order, so each list holds
  // targets by the first instruction that reaches them.
  std::sort(refs.begin(), refs.end(), [](const CodeReference* a, const CodeReference* b) {
    return a->from != b->from ? a->from < b->from : a->to < b->to;
  });
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> targets;
  for (const CodeReference* ref : refs) {
    const Routine* routine = code.RoutineAt(ref->routine);
    if (routine == nullptr) continue;
    // Targets inside the routine's own extent, such as its loops and local branches, are not
    // callees.
    if (ref->to >= routine->start && ref->to < routine->end) continue;
    std::vector<std::uint32_t>& list = targets[routine->start];
    // A linear search keeps each target once: calls to 0x402000 from 0x401010 and from 0x401030
    // leave one entry, placed by the first call.
    if (std::find(list.begin(), list.end(), ref->to) == list.end()) list.push_back(ref->to);
  }
  return targets;
}

}  // namespace quiva

namespace quiva {

std::unordered_map<std::uint32_t, std::string> ImportCalleeNames(const PeImage& image) {
  std::unordered_map<std::uint32_t, std::string> names;
  std::unordered_set<std::uint32_t> slots;
  for (const ImportedFunction& f : ReadImports(image).functions) {
    if (f.byOrdinal || f.name.empty()) continue;
    // A slot imported by ordinal or without a name gets no entry. A name that DelphiRoutineName
    // can read is rewritten to Delphi's form; otherwise it is kept as imported.
    names[f.slot] = DelphiRoutineName(f.name).value_or(f.name);
    slots.insert(f.slot);
  }
  for (const ImportThunk& thunk : FindImportThunks(image, slots)) {
    // A thunk takes the name of the slot it jumps through. try_emplace leaves any name already at
    // that address in place.
    names.try_emplace(thunk.address, names[thunk.slot]);
  }
  return names;
}

bool SameCallee(std::string_view a, std::string_view b) {
  return CompareTextIgnoringCase(a, b) == 0;
}

}  // namespace quiva
