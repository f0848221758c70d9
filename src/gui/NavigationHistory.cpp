// The history of visited addresses.
#include "gui/NavigationHistory.h"

namespace quiva::gui {

void NavigationHistory::Clear() {
  entries_.clear();
  index_ = 0;
  forward_.clear();
}

void NavigationHistory::Push(std::uint32_t address) {
  forward_.clear();
  Append(address);
}

void NavigationHistory::Append(std::uint32_t address) {
  entries_.push_back(address);
  // The new entry is always the current one.
  index_ = static_cast<int>(entries_.size()) - 1;
}

std::optional<std::uint32_t> NavigationHistory::Back() {
  // Example: with entries {A, B, C} at index 2, Back moves C to the forward list and returns B.
  if (index_ == 0 || entries_.empty()) return std::nullopt;
  forward_.push_back(entries_.back());
  entries_.pop_back();
  --index_;
  return entries_[static_cast<std::size_t>(index_)];
}

std::optional<std::uint32_t> NavigationHistory::Forward() {
  if (forward_.empty()) return std::nullopt;
  const std::uint32_t address = forward_.back();
  forward_.pop_back();
  // Append, not Push, so the addresses still waiting stay for further Forward calls.
  Append(address);
  return address;
}

}  // namespace quiva::gui
