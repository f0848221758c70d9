// Proven method names of extended type information.
#include "analysis/RttiNames.h"

namespace quiva {

RttiNames::RttiNames(const ExtendedRtti& rtti) {
  std::size_t methods = 0;
  for (const ClassRtti& c : rtti.classes) methods += c.methods.size();
  names_.reserve(methods);
  order_.reserve(methods);
  std::string name;
  for (const ClassRtti& c : rtti.classes) {
    for (const RttiMethod& m : c.methods) {
      if (m.status != RttiCode::Proven || m.name.empty()) continue;
      name.assign(c.name).append(1, '.').append(m.name);
      const auto [at, added] = names_.try_emplace(m.code, name);
      if (added) {
        order_.push_back(m.code);
      } else if (at->second != name) {
        at->second.clear();
      }
    }
  }
  std::erase_if(order_, [this](std::uint32_t code) { return names_[code].empty(); });
}

void RttiNames::Drop(std::uint32_t code) {
  if (names_.erase(code) != 0) std::erase(order_, code);
}

const std::string* RttiNames::At(std::uint32_t code) const {
  const auto found = names_.find(code);
  return found == names_.end() || found->second.empty() ? nullptr : &found->second;
}

}  // namespace quiva
