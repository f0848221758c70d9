// Look-ups over the routine list and the reference index.
#include "flow/CodeMap.h"

#include <algorithm>

namespace quiva {

// Gives each kind its lowercase label; any value outside the five listed kinds yields "?".
std::string_view ReferenceKindName(ReferenceKind kind) {
  switch (kind) {
    case ReferenceKind::Call:
      return "call";
    case ReferenceKind::Jump:
      return "jump";
    case ReferenceKind::Read:
      return "read";
    case ReferenceKind::Write:
      return "write";
    case ReferenceKind::Address:
      return "address";
  }
  return "?";
}

// Sorting here lets every look-up below use binary search. Routines are ordered by start for
// RoutineAt. References are ordered by target, so all references to one address lie next to each
// other for ReferencesInto. The covered_ list is built from every routine's runs.
CodeMap::CodeMap(std::vector<Routine> routines, std::vector<CodeReference> references,
                 DiscoveryLimitsHit limitsHit)
    : routines_(std::move(routines)), references_(std::move(references)), limitsHit_(limitsHit) {
  std::sort(routines_.begin(), routines_.end(),
            [](const Routine& a, const Routine& b) { return a.start < b.start; });
  std::sort(references_.begin(), references_.end(),
            [](const CodeReference& a, const CodeReference& b) {
              // Ties on the target are ordered by source, so ReferencesTo returns its span in
              // source order.
              return a.to != b.to ? a.to < b.to : a.from < b.from;
            });
  std::vector<CoveredRun> runs;
  for (std::uint32_t i = 0; i < routines_.size(); ++i) {
    for (const CodeRun& run : routines_[i].runs) runs.push_back({run.start, run.end, i});
  }
  std::sort(runs.begin(), runs.end(), [](const CoveredRun& a, const CoveredRun& b) {
    // At equal starts the lower routine index, which is the earlier start after the sort above,
    // goes first and keeps the shared bytes.
    return a.start != b.start ? a.start < b.start : a.routine < b.routine;
  });
  // Shared bytes go to the run that starts first: later runs are cut behind it.
  for (CoveredRun run : runs) {
    // Example: routine 0 covers [10,20) and routine 1 covers [15,30); the second run becomes
    // [20,30). A run wholly inside the previous one, such as [12,18), ends with start past end and
    // is dropped by the next line.
    if (!covered_.empty() && run.start < covered_.back().end) run.start = covered_.back().end;
    if (run.start < run.end) covered_.push_back(run);
  }
}

// lower_bound finds the first routine whose start is not below va; only an exact match counts.
const Routine* CodeMap::RoutineAt(std::uint32_t va) const {
  const auto found =
      std::lower_bound(routines_.begin(), routines_.end(), va,
                       [](const Routine& r, std::uint32_t v) { return r.start < v; });
  return found != routines_.end() && found->start == va ? &*found : nullptr;
}

const Routine* CodeMap::RoutineCovering(std::uint32_t va) const {
  // The exact start wins even where that routine's first bytes were given to an earlier routine in
  // covered_.
  if (const Routine* exact = RoutineAt(va)) return exact;
  // upper_bound finds the first run starting after va. The run before it is the last one starting
  // at or before va, and because the runs are disjoint it is the only one that can hold va.
  const auto after =
      std::upper_bound(covered_.begin(), covered_.end(), va,
                       [](std::uint32_t v, const CoveredRun& r) { return v < r.start; });
  if (after == covered_.begin()) return nullptr;
  const CoveredRun& run = *std::prev(after);
  return va < run.end ? &routines_[run.routine] : nullptr;
}

std::span<const CodeReference> CodeMap::ReferencesTo(std::uint32_t va) const {
  // At va 0xFFFFFFFF, va + 1 would wrap to 0, below first; last stays va instead, which gives an
  // empty span.
  return ReferencesInto(va, va + 1 == 0 ? va : va + 1);
}

std::span<const CodeReference> CodeMap::ReferencesInto(std::uint32_t first,
                                                       std::uint32_t last) const {
  const auto from =
      std::lower_bound(references_.begin(), references_.end(), first,
                       [](const CodeReference& r, std::uint32_t v) { return r.to < v; });
  // The search starts at from because references are sorted by target. If last is not above first,
  // the result is from itself and the span is empty.
  const auto to =
      std::lower_bound(from, references_.end(), last,
                       [](const CodeReference& r, std::uint32_t v) { return r.to < v; });
  return {from, to};
}

}  // namespace quiva
