// The kinds of run-time type information record, the names the printers and
// the type tree show for them, and the three reads every consumer of a record
// starts with. A record is reached through its type-info reference r: a 4-byte
// cell at r, the kind byte at r + 4, the name at r + 5, the type data behind
// the name. The layout is the same for every compiler version.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/AnalyzerCore.h"

namespace quiva {

// Kind bytes 1 to 18 have a layout in every version; Delphi 2010 added 19 to
// 21 and 10.4 added 22. 0 and anything above 22 have none.
enum class TypeKind : std::uint8_t {
  Unknown = 0,
  Integer = 1,
  Char = 2,
  Enumeration = 3,
  Float = 4,
  String = 5,
  Set = 6,
  Class = 7,
  Method = 8,
  WChar = 9,
  LString = 10,
  WString = 11,
  Variant = 12,
  Array = 13,
  Record = 14,
  Interface = 15,
  Int64 = 16,
  DynArray = 17,
  UString = 18,
  ClassRef = 19,
  Pointer = 20,
  Procedure = 21,
  MRecord = 22,
};

// The kinds every version knows, and the highest any version has.
inline constexpr std::uint8_t kHighestClassicTypeKind = 18;
inline constexpr std::uint8_t kHighestTypeKind = 22;

// Indexed by the kind byte.
inline constexpr std::array<std::string_view, 23> TypeKindNames = {
    "Unknown", "Integer",  "Char",    "Enumeration", "Float",   "String",    "Set",    "Class",
    "Method",  "WChar",    "LString", "WString",     "Variant", "Array",     "Record", "Interface",
    "Int64",   "DynArray", "UString", "ClassRef",    "Pointer", "Procedure", "MRecord"};

// Indexed by the float-type byte of a Float record.
inline constexpr std::array<std::string_view, 5> FloatTypeNames = {"Single", "Double", "Extended",
                                                                   "Comp", "Curr"};

// Indexed by the method-kind byte of a Method record.
inline constexpr std::array<std::string_view, 10> MethodKindNames = {
    "Procedure",     "Function",         "Constructor",      "Destructor",    "ClassProcedure",
    "ClassFunction", "ClassConstructor", "OperatorOverload", "SafeProcedure", "SafeFunction"};

// The kind byte at ref + 4. Read errors of the core propagate.
[[nodiscard]] std::uint8_t TypeKindOf(const IAnalyzerCore& core, std::uint32_t ref);

// The short string at ref + 5, as image bytes.
[[nodiscard]] std::string TypeNameOf(const IAnalyzerCore& core, std::uint32_t ref);

// ref + 6 + the name's length byte: where the kind-specific data starts.
[[nodiscard]] std::uint32_t TypeDataOf(const IAnalyzerCore& core, std::uint32_t ref);

}  // namespace quiva
