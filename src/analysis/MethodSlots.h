// The code addresses in a class's virtual method slots and in its dynamic
// method table, checked as every member table is (analysis/TableDamage.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/ClassScanner.h"
#include "analysis/TableDamage.h"

namespace quiva {

struct DynamicSlot {
  std::uint16_t index = 0;  // the dynamic index or message number
  std::uint32_t code = 0;
};

// The virtual method pointers at the VMT, in slot order, up to the lowest of
// the table pointers behind the class reference that lies at or above the
// VMT. nullopt for none (that pointer is the VMT itself) and for a damaged
// table: one that runs past the section holding the VMT (also when no
// pointer bounds it) or holds an address outside the image, which is
// reported to damage.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> VirtualSlots(const ClassReader& reader,
                                                                     std::uint32_t classRef,
                                                                     TableDamageLog* damage);

// The entries of the class's dynamic-method table: a 16-bit count n, n
// indices, then n code addresses. nullopt for no table (slot 0) and for a
// damaged one, which is reported to damage.
[[nodiscard]] std::optional<std::vector<DynamicSlot>> DynamicSlots(const ClassReader& reader,
                                                                   std::uint32_t classRef,
                                                                   TableDamageLog* damage);

}  // namespace quiva
