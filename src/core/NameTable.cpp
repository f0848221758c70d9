// First-match lookups over the name table.
#include "core/NameTable.h"

namespace quiva {

void NameTable::Add(const std::string& name, std::uint32_t va) {
  firstByAddress_.try_emplace(va, list_.Count());
  firstByName_.try_emplace(name, va);
  list_.Add(name, va);
}

std::string NameTable::NameAt(std::uint32_t va) const {
  const auto it = firstByAddress_.find(va);
  return it == firstByAddress_.end() ? std::string() : list_[it->second].text;
}

std::uint32_t NameTable::Find(const std::string& name) const {
  if (name.empty()) return 0;
  const auto it = firstByName_.find(name);
  return it == firstByName_.end() ? 0 : it->second;
}

}  // namespace quiva
