// A class's published fields and methods, its virtual and dynamic methods,
// and the class declaration printed from them, read through a ClassReader.
// Each reader refills its list and returns false for "none" (no table), with
// the list then untouched; the virtual-method reader always clears its list.
// Every method found is also named in names, when one is given.
#pragma once

#include <cstdint>

#include "analysis/ClassScanner.h"
#include "core/NameTable.h"
#include "core/TextList.h"

namespace quiva {

bool ReadPublishedFields(const ClassReader& reader, std::uint32_t classRef, TextList& out);
bool ReadPublishedMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                          NameTable* names);
bool ReadVirtualMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                        NameTable* names);
bool ReadDynamicMethods(const ClassReader& reader, std::uint32_t classRef, TextList& out,
                        NameTable* names);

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
                           DeclarationLists& lists, NameTable* names);

}  // namespace quiva
