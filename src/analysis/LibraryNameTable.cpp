// Library names in the open file's name table. A replacement rebuilds the
// table once, so that the address's first entry (which every look-up takes)
// holds the new name and the order of the others stays.
#include "analysis/QuivaCore.h"

namespace quiva {

void TQUIVACORE::AddLibraryNames(const std::map<std::uint32_t, LibraryName>& names,
                                 const std::unordered_set<std::uint32_t>& replace) {
  if (!lists_) return;
  Lists& lists = *lists_;
  bool replacing = false;
  for (const std::uint32_t va : replace) replacing = replacing || names.contains(va);
  if (replacing) {
    NameTable rebuilt;
    std::unordered_set<std::uint32_t> done;
    for (const TextListEntry& entry : lists.names.List()) {
      const auto named = names.find(entry.value);
      if (named != names.end() && replace.contains(entry.value) &&
          done.insert(entry.value).second) {
        rebuilt.Add(named->second.name, entry.value);
      } else {
        rebuilt.Add(entry.text, entry.value);
      }
    }
    lists.names = std::move(rebuilt);
  }
  for (const auto& [va, name] : names) {
    if (!replace.contains(va)) lists.names.Add(name.name, va);
    lists.libraryNames.insert_or_assign(va, name);
  }
}

const LibraryName* TQUIVACORE::LibraryNameAt(std::uint32_t code) const {
  if (!lists_) return nullptr;
  const auto found = lists_->libraryNames.find(code);
  return found != lists_->libraryNames.end() ? &found->second : nullptr;
}

void TQUIVACORE::ForEachLibraryName(
    const std::function<void(std::uint32_t, const LibraryName&)>& visit) const {
  if (!lists_) return;
  for (const auto& [va, name] : lists_->libraryNames) visit(va, name);
}

}  // namespace quiva
