// The disassembly pane's history of visited addresses: a list with a current
// index. Entries are only appended at the end or removed from the end, and
// going back forgets the address that was left. Beside the list, the
// addresses gone back from wait on a forward list, nearest first, until a new
// navigation clears it; going forward appends the nearest again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quiva::gui {

class NavigationHistory {
 public:
  // Empty, with the index at 0 and nothing to go forward to: the start of
  // every open.
  void Clear();
  // Appends address and makes it the current entry; a new navigation, so the
  // forward list is emptied.
  void Push(std::uint32_t address);
  // Removes the current (last) entry, keeps it for Forward, and returns the
  // address now current; nullopt, changing nothing, at the first entry or
  // when empty.
  [[nodiscard]] std::optional<std::uint32_t> Back();
  // Appends the address last gone back from and returns it; nullopt,
  // changing nothing, when nothing waits.
  [[nodiscard]] std::optional<std::uint32_t> Forward();

  // The addresses Forward would give, the next one last.
  [[nodiscard]] const std::vector<std::uint32_t>& ForwardEntries() const { return forward_; }

  [[nodiscard]] const std::vector<std::uint32_t>& Entries() const { return entries_; }
  [[nodiscard]] int Index() const { return index_; }

 private:
  void Append(std::uint32_t address);

  std::vector<std::uint32_t> entries_;
  int index_ = 0;
  std::vector<std::uint32_t> forward_;
};

}  // namespace quiva::gui
