// The list type in which every result of the core travels: ordered entries of
// a text and an attached 32-bit value (an address, an offset or 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quiva {

struct TextListEntry {
  std::string text;  // the image's bytes, not yet converted for display
  std::uint32_t value = 0;
};

class TextList {
 public:
  // A sorted list keeps its entries ordered by text ignoring ASCII case and
  // drops an entry whose text equals a present one ignoring ASCII case.
  explicit TextList(bool sorted = false) : sorted_(sorted) {}

  void Add(std::string text, std::uint32_t value);
  void Clear() { entries_.clear(); }

  [[nodiscard]] std::size_t Count() const { return entries_.size(); }
  [[nodiscard]] bool Empty() const { return entries_.empty(); }
  [[nodiscard]] bool Sorted() const { return sorted_; }
  // Throws EListError for an index outside the list.
  [[nodiscard]] const TextListEntry& At(std::size_t index) const;
  const TextListEntry& operator[](std::size_t index) const { return entries_[index]; }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  bool sorted_;
  std::vector<TextListEntry> entries_;
};

// strcasecmp order: ASCII letters folded to lower case, other bytes compared by value.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quiva
