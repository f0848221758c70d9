// The go-to reading of typed text.
#include "symbols/GoToTarget.h"

#include <algorithm>
#include <map>

#include "core/TextList.h"

namespace quiva {

namespace {

GoToTarget Named(std::uint32_t address) { return {GoToTarget::Kind::Name, address, {}}; }

// One address among the matches, or the matching names when there are several.
GoToTarget OneOf(const std::map<std::string, std::uint32_t>& matches) {
  // No match gives the default Nothing.
  if (matches.empty()) return {};
  const std::uint32_t first = matches.begin()->second;
  // Several names that all stand for the same address still count as one: they are not ambiguous.
  const bool one = std::all_of(matches.begin(), matches.end(),
                               [first](const auto& match) { return match.second == first; });
  if (one) return Named(first);
  GoToTarget target{GoToTarget::Kind::Ambiguous, 0, {}};
  for (const auto& [text, address] : matches) {
    // The map is sorted by name, so the names listed are the first ones in that order.
    if (target.candidates.size() == kMaxGoToCandidates) break;
    target.candidates.push_back(text);
  }
  return target;
}

}  // namespace

GoToTarget ResolveGoTo(const SymbolIndex& index, const std::optional<std::string>& name,
                       std::optional<std::uint32_t> typedAddress) {
  if (name) {
    // The name table is tried before the typed address, so a name that also reads as hexadecimal
    // goes to the name.
    if (const auto va = index.FindInNameTable(*name)) return Named(*va);
  }
  if (typedAddress) return {GoToTarget::Kind::Address, *typedAddress, {}};
  // An empty text, or one the code page cannot hold, names nothing.
  if (!name || name->empty()) return {};
  if (const auto va = index.FindOwn(*name)) return Named(*va);

  std::map<std::string, std::uint32_t> matches;
  for (const std::string& full : index.ImportsNamed(*name)) {
    if (const auto va = index.FindOwn(full)) matches.emplace(full, *va);
  }
  // Imports of several DLLs with different addresses give Ambiguous.
  if (!matches.empty()) return OneOf(matches);

  // The first entry of a name stands for it, as in the exact look-ups.
  index.ForEachName([&](const std::string& text, std::uint32_t va) {
    if (CompareTextIgnoringCase(text, *name) == 0) matches.emplace(text, va);
  });
  // Names in any case from the index and from the imports are gathered into one map before OneOf
  // decides.
  for (const std::string& full : index.ImportsNamed(*name, true)) {
    if (const auto va = index.FindOwn(full)) matches.emplace(full, *va);
  }
  if (!matches.empty()) return OneOf(matches);
  return {};
}

}  // namespace quiva
