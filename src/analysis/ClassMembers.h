// A class's published fields and methods, its virtual and dynamic methods,
// and the class declaration printed from them, read through a ClassReader.
// Each reader refills its list and returns false for "none" (no table), with
// the list then untouched; the virtual-method reader always clears its list.
//
// Every table is checked before it is read: it must lie whole inside the
// section that holds its start, and every address in it must lie in the
// image. A table that fails is reported to the damage log (once) and read as
// none. With a name table given, every published method found is named in it
// (each time it is read), and every virtual and dynamic method once, after
// its owner (analysis/MethodOwners.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ClassScanner.h"
#include "analysis/MethodOwners.h"
#include "analysis/RttiNames.h"
#include "analysis/TableDamage.h"
#include "core/NameTable.h"
#include "core/TextList.h"

namespace quiva {

// Where the member readers report, each optional: the name table their
// methods enter, who names virtual and dynamic methods (and which have their
// name already), and the log of damaged tables.
struct MemberReports {
  NameTable* names = nullptr;
  MethodOwners* owners = nullptr;
  TableDamageLog* damage = nullptr;
  // Names that extended type information proves: a virtual or dynamic method
  // with one takes it instead of the automatic name.
  const RttiNames* proven = nullptr;
  // The file's extended type information: a class that has some is
  // declared with its visibility sections (analysis/RttiClassText.h).
  const ExtendedRtti* rtti = nullptr;
};

// One classic entry of a published-field table.
struct ClassicField {
  std::uint32_t offset = 0;
  std::uint16_t index = 0;  // into the field class table
  std::string name;         // image bytes
  // The class reference the field class table holds at index; nullopt when
  // index lies beyond that table.
  std::optional<std::uint32_t> classRef;
};

// Walks the classic entries of the class's field table in order, reading
// each entry just before it is visited; false (nothing visited) when the
// class has no table or CheckFieldTables refuses it. Extended field data
// that follows from Delphi 2010 on is not read.
bool WalkClassicFields(const ClassReader& reader, std::uint32_t classRef, TableDamageLog* damage,
                       const std::function<void(const ClassicField&)>& visit);

bool ReadPublishedFields(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                         TableDamageLog* damage);
bool ReadPublishedMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                          const MemberReports& reports);
bool ReadVirtualMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                        const MemberReports& reports);
bool ReadDynamicMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                        const MemberReports& reports);

// Checks the class's field table and the field class table behind it without
// reading the fields (a field's bad type index is the declaration's error,
// not the table's), and reports what fails; false when one fails.
bool CheckFieldTables(const ClassReader& reader, std::uint32_t classRef, TableDamageLog* damage);

// The lists a declaration fills: the four member lists and its own two.
struct DeclarationLists {
  TextList& publishedFields;
  TextList& publishedMethods;
  TextList& virtualMethods;
  TextList& dynamicMethods;
  TextList& lines;
  TextList& methods;
};

// False, with nothing touched, for a class without parent.
bool BuildClassDeclaration(const ClassReader& reader, std::uint32_t classRef,
                           DeclarationLists& lists, const MemberReports& reports);

}  // namespace quiva
