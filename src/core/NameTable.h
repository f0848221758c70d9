// The address-to-name table of the whole system: (name, address) pairs in
// insertion order, duplicates allowed. Lookups take the first match; two
// indexes keep them constant-time, since large programs add tens of
// thousands of names and the listing asks for one per line.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/TextList.h"

namespace quiva {

class NameTable {
 public:
  void Add(const std::string& name, std::uint32_t va);
  // The earliest name added for the address, or the empty text.
  [[nodiscard]] std::string NameAt(std::uint32_t va) const;
  // The address of the earliest pair with exactly this name; 0 for none or "".
  [[nodiscard]] std::uint32_t Find(const std::string& name) const;
  [[nodiscard]] const TextList& List() const { return list_; }

 private:
  TextList list_;
  std::unordered_map<std::uint32_t, std::size_t> firstByAddress_;
  std::unordered_map<std::string, std::uint32_t> firstByName_;
};

}  // namespace quiva
