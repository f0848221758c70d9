// Who names each virtual and dynamic method. An inherited slot holds the
// same code in every class down the chain, so naming it after whichever
// class listed it first gave a method of TForm1 the name of an unrelated
// class. A method is named after the class that introduced its slot with
// that code: up the parent chain, the most ancestral class whose slot (the
// same virtual slot, or the same dynamic index) still holds that address. A
// code address whose slots have no such common class (the abstract-method
// error routine stands in hundreds of unrelated slots) has no owner. Each
// code address is named once per kind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "analysis/ClassScanner.h"
#include "analysis/MethodSlots.h"
#include "analysis/TableDamage.h"
#include "core/MethodNames.h"

namespace quiva {

class MethodOwners {
 public:
  // What was learnt holds for one layout: another one starts afresh.
  void UseLayout(VmtLayout layout);

  // Studies the slots of the classes (a scan's finds): afterwards each code
  // address in them has one owner for the whole program, or none.
  void Study(const ClassReader& reader, std::span<const std::uint32_t> classes,
             TableDamageLog* damage);

  // The class reference of the owner of code where classRef lists it, 0 for
  // none. Codes the study saw answer for the whole program; any other comes
  // from classRef's own chain (classRef itself when it holds no such slot).
  [[nodiscard]] std::uint32_t OwnerOf(const ClassReader& reader, std::uint32_t classRef,
                                      MethodSlotKind kind, std::uint32_t code,
                                      TableDamageLog* damage);

  // True the first time it is asked for the code and kind: the one time its
  // name enters the name table.
  bool FirstName(MethodSlotKind kind, std::uint32_t code);

  // A class's slots (MethodSlots.h), read once and kept; empty for none or a
  // damaged table, which is reported to damage when first read.
  const std::vector<std::uint32_t>& Virtuals(const ClassReader& reader, std::uint32_t classRef,
                                             TableDamageLog* damage);
  const std::vector<DynamicSlot>& Dynamics(const ClassReader& reader, std::uint32_t classRef,
                                           TableDamageLog* damage);

 private:
  // Per virtual slot of the class, the class that introduced it with its code.
  const std::vector<std::uint32_t>& Introducers(const ClassReader& reader, std::uint32_t classRef,
                                                TableDamageLog* damage);
  [[nodiscard]] std::uint32_t DynamicIntroducer(const ClassReader& reader, std::uint32_t classRef,
                                                DynamicSlot slot, TableDamageLog* damage);
  void Note(MethodSlotKind kind, std::uint32_t code, std::uint32_t owner);

  std::optional<VmtLayout> layout_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> virtuals_;
  std::unordered_map<std::uint32_t, std::vector<DynamicSlot>> dynamics_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> introducers_;
  // Per kind: code address to owner (0 for none), for the codes studied.
  std::unordered_map<std::uint32_t, std::uint32_t> owners_[2];
  std::unordered_set<std::uint32_t> named_[2];
};

}  // namespace quiva
