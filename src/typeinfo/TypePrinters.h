// Printers that turn one run-time type information record into a few lines of
// Pascal-like text: a comment with an address and a declaration or summary.
// Each appends to a list the caller has emptied; lines carry the value 0.
//
// A link from one record to another (a parent, an element, a base type) is
// a type-info reference from Delphi 3 on, and the linked record's own address
// in Delphi 2, which has no reference cells; the core's layout tells which.
//
// Every read goes through the core's read operations. Nothing here checks that
// a link really points at a record: a wrong link prints whatever text the
// reads find there. A read error (EReadError) is not caught: printing stops,
// the lines appended so far stay in the list, and the error propagates.
#pragma once

#include <cstdint>

#include "analysis/AnalyzerCore.h"
#include "core/TextList.h"
#include "typeinfo/ExtendedTypePrinters.h"
#include "typeinfo/TypeKinds.h"

namespace quiva {

// Counts of enumeration names and record fields come straight from the image
// as 32-bit values. A damaged or misrecognised record could ask for billions
// of reads; past these bounds a printer carries on as if the list ended there.
// Where the list runs out of the sections every entry reads the file's first
// bytes without error, so a damaged record prints the full bound: a million
// lines took seconds and a hundred megabytes per printout. No compiled type
// comes near 4096 value names or finalized fields.
inline constexpr std::uint32_t kMaxEnumNames = 4096;
inline constexpr std::uint32_t kMaxRecordFields = 4096;

// How many value names an enumeration's record lists behind its data (at
// data + 13), at most kMaxEnumNames. A signed range such as -128..127
// compares the wrong way round as unsigned; the compiler's own tables then
// hold just two names.
[[nodiscard]] std::uint32_t EnumNameCount(const IAnalyzerCore& core, std::uint32_t data);
// How many 32-bit values of an array record are searched for the element type.
inline constexpr std::uint32_t kArrayElementSearch = 100;

// Integer, Char and WChar: the reference, then the range "$lo..$hi".
void PrintOrdinalType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Enumeration: the value names, or "see: " and the base type for a subrange,
// then the unit name when it is an identifier.
void PrintEnumType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Float: "Name = type Double;"; a float-type byte of 5 or more prints "Unknown".
void PrintFloatType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Set: "Name = set of Element;".
void PrintSetType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Class: "Unit.Name", the unit-name address, the VMT address and the parent.
void PrintClassType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Method: the method kind in lower case, one line per parameter, the result.
// A method-kind byte of 10 or more prints as "unknown".
void PrintMethodType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Array: "array of Element" when a code-section address is among the first
// kArrayElementSearch values of the type data; otherwise the comment only.
void PrintArrayType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Record: the size and the fields the runtime finalizes (names are not stored).
void PrintRecordType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Interface: the parent and the GUID, each when present.
void PrintInterfaceType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// String, LString, WString, Variant, Int64, DynArray, UString: the comment only.
void PrintPlainType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Class reference (Delphi 2010 on): "Name = class of Class;".
void PrintClassRefType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Pointer (Delphi 2010 on): "Name = ^Type;", or "Name = Pointer;" untyped.
void PrintPointerType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Procedure type (Delphi 2010 on): as a method type, from its signature where
// the record has one; "Name = procedure;" where it has none.
void PrintProcedureType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);

// Appends the printout of the record at ref for its kind. False only for kind
// 0 (the record has no layout and the caller reports none); a kind above
// highestKind appends nothing and returns true: the kinds of Delphi 2010 and
// later (up to 22; a managed record prints as a record) only for a program of
// such a version, where they exist. fieldAt names the fields that the
// properties of such a class read and write (ExtendedTypePrinters.h).
bool PrintTypeInfo(const IAnalyzerCore& core, std::uint32_t ref, TextList& out,
                   std::uint8_t highestKind = kHighestClassicTypeKind,
                   const FieldAtOffset& fieldAt = {});

}  // namespace quiva
