// Proven method names of extended type information.
#include "analysis/RttiNames.h"

#include <unordered_set>

namespace quiva {

RttiNames::RttiNames(const ExtendedRtti& rtti) {
  std::size_t methods = 0;
  for (const ClassRtti& c : rtti.classes) methods += c.methods.size();
  for (const RecordRtti& r : rtti.records) methods += r.methods.size();
  names_.reserve(methods);
  order_.reserve(methods);
  std::string name;
  const auto add = [&](const std::string& owner, const std::string& method, std::uint32_t code) {
    name.assign(owner).append(1, '.').append(method);
    const auto [at, added] = names_.try_emplace(code, name);
    if (added) {
      order_.push_back(code);
    } else if (at->second != name) {
      at->second.clear();
    }
  };
  for (const ClassRtti& c : rtti.classes) {
    for (const RttiMethod& m : c.methods)
      if (m.status == RttiCode::Proven && !m.name.empty()) add(c.name, m.name, m.code);
  }
  // The records' methods after the classes', in the order of the type scan;
  // an address a class method claims stays the class's.
  const std::unordered_map<std::uint32_t, std::string>::size_type classNamed = names_.size();
  std::unordered_set<std::uint32_t> recordCodes;
  for (const RecordRtti& r : rtti.records) {
    for (const RecordMethod& m : r.methods) {
      if (m.status != RttiCode::Proven || m.name.empty()) continue;
      if (classNamed != 0 && names_.contains(m.code) && !recordCodes.contains(m.code)) continue;
      recordCodes.insert(m.code);
      add(r.name, m.name, m.code);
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
