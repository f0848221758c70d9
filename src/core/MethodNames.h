// The automatic names of virtual and dynamic methods. A method is named once,
// after the class that introduced its slot with that code (its owner); a code
// address that unrelated classes hold in their slots has no owner and its
// name no class. The name table and the listing spell the names with a dot,
// the scripts with underscores:
//   name table   TFoo.VirtMethod_401A2C   VirtMethod_407940   TFoo.DynMethod_402000
//   scripts      TFoo_virtmeth_401A2C     virtmeth_407940     TFoo_dynmeth_402000
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/HexText.h"

namespace quiva {

enum class MethodSlotKind { Virtual, Dynamic };

// The name table's spelling; owner "" for a method without an owner.
inline std::string MethodTableName(MethodSlotKind kind, std::string_view owner,
                                   std::uint32_t code) {
  std::string name;
  name.reserve(owner.size() + 20);
  if (!owner.empty()) {
    name += owner;
    name += '.';
  }
  name += kind == MethodSlotKind::Virtual ? "VirtMethod_" : "DynMethod_";
  AppendHex(name, code);
  return name;
}

// The scripts' spelling; owner "" for a method without an owner.
inline std::string MethodScriptName(MethodSlotKind kind, std::string_view owner,
                                    std::uint32_t code) {
  std::string name;
  name.reserve(owner.size() + 20);
  if (!owner.empty()) {
    name += owner;
    name += '_';
  }
  name += kind == MethodSlotKind::Virtual ? "virtmeth_" : "dynmeth_";
  AppendHex(name, code);
  return name;
}

}  // namespace quiva
