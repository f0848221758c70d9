// A set of 32-bit addresses in one open-addressed array: a pass that marks
// tens of thousands of addresses pays no allocation per address, as a node
// set would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quiva {

class AddressSet {
 public:
  // False when the address was in the set already.
  bool Insert(std::uint32_t address) {
    if (address == kEmpty) {
      if (hasEmptyKey_) return false;
      hasEmptyKey_ = true;
      return true;
    }
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    std::uint32_t& slot = slots_[IndexOf(address)];
    if (slot == address) return false;
    slot = address;
    ++count_;
    return true;
  }

  [[nodiscard]] bool Contains(std::uint32_t address) const {
    if (address == kEmpty) return hasEmptyKey_;
    if (slots_.empty()) return false;
    return slots_[IndexOf(address)] == address;
  }

 private:
  // The all-ones address is kept beside the array: it marks a free slot.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  // The address's slot, or the free slot where it would go (linear probing
  // over a power-of-two array that is never more than half full).
  [[nodiscard]] std::size_t IndexOf(std::uint32_t address) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = (address * std::uint64_t{0x9E3779B97F4A7C15}) >> 32 & mask;
    while (slots_[i] != kEmpty && slots_[i] != address) i = (i + 1) & mask;
    return i;
  }

  void Grow() {
    std::vector<std::uint32_t> old(slots_.empty() ? 32 : slots_.size() * 2, kEmpty);
    old.swap(slots_);
    for (const std::uint32_t address : old)
      if (address != kEmpty) slots_[IndexOf(address)] = address;
  }

  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
  bool hasEmptyKey_ = false;
};

}  // namespace quiva
