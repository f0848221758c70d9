// The names that extended type information proves: Class.Method for every
// method whose code address the reading proved (analysis/ExtendedRttiReader.h),
// and Record.Method for every record method with code in a code section.
// An address that two methods claim with different names gets none: a wrong
// name is worse than none.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/ExtendedRtti.h"

namespace quiva {

class RttiNames {
 public:
  RttiNames() = default;
  explicit RttiNames(const ExtendedRtti& rtti);

  // The proven name of a code address, or nullptr.
  [[nodiscard]] const std::string* At(std::uint32_t code) const;
  // The named addresses in the order the classes and their methods give them.
  [[nodiscard]] const std::vector<std::uint32_t>& Order() const { return order_; }
  [[nodiscard]] bool Empty() const { return order_.empty(); }
  // Withdraws the name of an address that another name keeps (an export).
  void Drop(std::uint32_t code);

 private:
  std::unordered_map<std::uint32_t, std::string> names_;  // "" where names disagree
  std::vector<std::uint32_t> order_;
};

}  // namespace quiva
