// The owners of virtual and dynamic methods.
#include "analysis/MethodOwners.h"

#include <algorithm>

namespace quiva {

namespace {

std::size_t KindIndex(MethodSlotKind kind) { return kind == MethodSlotKind::Virtual ? 0 : 1; }

// The parent whose slots can be compared: one in this file that a parent
// chain may go on to (an imported class keeps its slots in its package), or 0.
std::uint32_t ComparableParent(const ClassReader& reader, std::uint32_t classRef) {
  const std::uint32_t parent = reader.ParentOf(classRef);
  if (parent == 0 || reader.ImportedAt(parent) != nullptr || !reader.HoldsClassAt(parent)) {
    return 0;
  }
  return parent;
}

}  // namespace

void MethodOwners::UseLayout(VmtLayout layout) {
  if (layout_ == layout) return;
  *this = MethodOwners();
  layout_ = layout;
}

const std::vector<std::uint32_t>& MethodOwners::Virtuals(const ClassReader& reader,
                                                         std::uint32_t classRef,
                                                         TableDamageLog* damage) {
  const auto found = virtuals_.find(classRef);
  if (found != virtuals_.end()) return found->second;
  std::vector<std::uint32_t> codes;
  if (auto slots = VirtualSlots(reader, classRef, damage)) codes = std::move(*slots);
  return virtuals_.emplace(classRef, std::move(codes)).first->second;
}

const std::vector<DynamicSlot>& MethodOwners::Dynamics(const ClassReader& reader,
                                                       std::uint32_t classRef,
                                                       TableDamageLog* damage) {
  const auto found = dynamics_.find(classRef);
  if (found != dynamics_.end()) return found->second;
  std::vector<DynamicSlot> slots;
  if (auto table = DynamicSlots(reader, classRef, damage)) slots = std::move(*table);
  return dynamics_.emplace(classRef, std::move(slots)).first->second;
}

const std::vector<std::uint32_t>& MethodOwners::Introducers(const ClassReader& reader,
                                                            std::uint32_t classRef,
                                                            TableDamageLog* damage) {
  if (const auto found = introducers_.find(classRef); found != introducers_.end()) {
    return found->second;
  }
  // The chain up to a class already studied (above) or to its end, walked
  // once and bounded like every parent walk; a chain that turns back on
  // itself ends where it would repeat.
  std::vector<std::uint32_t> chain{classRef};
  std::uint32_t above = 0;
  for (int step = 0; step < ClassReader::kMaxParentSteps; ++step) {
    const std::uint32_t parent = ComparableParent(reader, chain.back());
    if (parent == 0 || std::find(chain.begin(), chain.end(), parent) != chain.end()) break;
    if (introducers_.contains(parent)) {
      above = parent;
      break;
    }
    chain.push_back(parent);
  }
  // From the top down: a slot that holds the parent's code in the parent's
  // slot keeps the parent's introducer; any other slot is the class's own.
  for (std::size_t k = chain.size(); k-- > 0;) {
    const std::uint32_t cls = chain[k];
    const std::uint32_t parent = k + 1 < chain.size() ? chain[k + 1] : above;
    const std::vector<std::uint32_t>& codes = Virtuals(reader, cls, damage);
    std::vector<std::uint32_t> introducers(codes.size(), cls);
    if (parent != 0) {
      const std::vector<std::uint32_t>& parentCodes = Virtuals(reader, parent, damage);
      const std::vector<std::uint32_t>& parentIntroducers = introducers_.at(parent);
      const std::size_t shared = std::min(codes.size(), parentCodes.size());
      for (std::size_t j = 0; j < shared; ++j) {
        if (codes[j] == parentCodes[j]) introducers[j] = parentIntroducers[j];
      }
    }
    introducers_.insert_or_assign(cls, std::move(introducers));
  }
  return introducers_.at(classRef);
}

std::uint32_t MethodOwners::DynamicIntroducer(const ClassReader& reader, std::uint32_t classRef,
                                              DynamicSlot slot, TableDamageLog* damage) {
  // Dynamic tables hold only a class's own entries, so the walk looks past
  // ancestors that do not list the index, and stops at one that overrides it
  // with other code.
  std::uint32_t owner = classRef;
  std::uint32_t current = classRef;
  for (int step = 0; step < ClassReader::kMaxParentSteps; ++step) {
    current = ComparableParent(reader, current);
    if (current == 0) break;
    const std::vector<DynamicSlot>& slots = Dynamics(reader, current, damage);
    const auto same = std::find_if(slots.begin(), slots.end(),
                                   [&](const DynamicSlot& s) { return s.index == slot.index; });
    if (same == slots.end()) continue;
    if (same->code != slot.code) break;
    owner = current;
  }
  return owner;
}

void MethodOwners::Note(MethodSlotKind kind, std::uint32_t code, std::uint32_t owner) {
  const auto [it, added] = owners_[KindIndex(kind)].try_emplace(code, owner);
  if (!added && it->second != owner) it->second = 0;
}

void MethodOwners::Study(const ClassReader& reader, std::span<const std::uint32_t> classes,
                         TableDamageLog* damage) {
  for (const std::uint32_t cls : classes) {
    const std::vector<std::uint32_t>& introducers = Introducers(reader, cls, damage);
    const std::vector<std::uint32_t>& codes = Virtuals(reader, cls, damage);
    for (std::size_t j = 0; j < codes.size(); ++j) {
      Note(MethodSlotKind::Virtual, codes[j], introducers[j]);
    }
    for (const DynamicSlot& slot : Dynamics(reader, cls, damage)) {
      Note(MethodSlotKind::Dynamic, slot.code, DynamicIntroducer(reader, cls, slot, damage));
    }
  }
}

std::uint32_t MethodOwners::OwnerOf(const ClassReader& reader, std::uint32_t classRef,
                                    MethodSlotKind kind, std::uint32_t code,
                                    TableDamageLog* damage) {
  const auto& studied = owners_[KindIndex(kind)];
  if (const auto found = studied.find(code); found != studied.end()) return found->second;
  if (kind == MethodSlotKind::Virtual) {
    const std::vector<std::uint32_t>& codes = Virtuals(reader, classRef, damage);
    const auto slot = std::find(codes.begin(), codes.end(), code);
    if (slot == codes.end()) return classRef;
    return Introducers(reader, classRef, damage)[static_cast<std::size_t>(slot - codes.begin())];
  }
  const std::vector<DynamicSlot>& slots = Dynamics(reader, classRef, damage);
  const auto slot = std::find_if(slots.begin(), slots.end(),
                                 [&](const DynamicSlot& s) { return s.code == code; });
  if (slot == slots.end()) return classRef;
  return DynamicIntroducer(reader, classRef, *slot, damage);
}

bool MethodOwners::FirstName(MethodSlotKind kind, std::uint32_t code) {
  return named_[KindIndex(kind)].insert(code).second;
}

}  // namespace quiva
