// The disassembly pane's history of visited addresses: a list with a current
// index. Entries are only appended at the end or removed from the end, and
// going back forgets the address that was left.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quiva::gui {

class NavigationHistory {
 public:
  // Empty, with the index at 0: the start of every open.
  void Clear();
  // Appends address and makes it the current entry.
  void Push(std::uint32_t address);
  // Removes the current (last) entry and returns the address now current;
  // nullopt, changing nothing, at the first entry or when empty.
  [[nodiscard]] std::optional<std::uint32_t> Back();

  [[nodiscard]] const std::vector<std::uint32_t>& Entries() const { return entries_; }
  [[nodiscard]] int Index() const { return index_; }

 private:
  std::vector<std::uint32_t> entries_;
  int index_ = 0;
};

}  // namespace quiva::gui
