// The history of visited addresses.
#include "gui/NavigationHistory.h"

namespace quiva::gui {

void NavigationHistory::Clear() {
  entries_.clear();
  index_ = 0;
}

void NavigationHistory::Push(std::uint32_t address) {
  entries_.push_back(address);
  index_ = static_cast<int>(entries_.size()) - 1;
}

std::optional<std::uint32_t> NavigationHistory::Back() {
  if (index_ == 0 || entries_.empty()) return std::nullopt;
  entries_.pop_back();
  --index_;
  return entries_[static_cast<std::size_t>(index_)];
}

}  // namespace quiva::gui
