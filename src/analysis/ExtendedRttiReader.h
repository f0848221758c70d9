// Reads the extended type information of Delphi 2010 and later
// (analysis/ExtendedRtti.h) through the bounded cursor, pointers as wide as
// the image's.
//
// Every table is walked to its end, and that end must be where the next
// structure that the VMT or the type information points to begins: the
// class's tables lie one behind the other (field table, method table,
// dynamic table, class name), and a class record is followed by the records
// of its non-published properties. A walk that runs out, overruns an entry's
// own length or ends elsewhere is damage: a note in the class's damage list,
// and nothing of that table read past the fault.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/ClassScanner.h"
#include "analysis/ExtendedRtti.h"

namespace quiva {

class MethodOwners;

// Bounds: every count is 16-bit and every walk runs through a cursor that
// ends with the section holding the table, so a hostile count ends the walk
// as damage where the section ends; nothing is read twice but the types,
// which are kept per cell.

// Which layout makes the method tables of the classes end where the next
// structure begins; None when neither does for any class.
[[nodiscard]] RttiLayout DetectRttiLayout(const ClassReader& reader,
                                          std::span<const std::uint32_t> classes);

// The extended data of the classes, in the given layout (None: nothing is
// read). Each method's code address is checked: virtual entries against the
// class's VMT slot, dynamic and message ones against its dynamic table,
// static ones against the code sections. slots, when given, is where the
// classes' slots were read before (and are kept).
[[nodiscard]] ExtendedRtti ReadExtendedRtti(const ClassReader& reader,
                                            std::span<const std::uint32_t> classes,
                                            RttiLayout layout, MethodOwners* slots = nullptr);

// The fields, methods and attributes of the records (kind 14, and 22 from
// 10.4) among the type-information references, which the type scan gives in
// increasing address. A record's walk must end inside its section and never
// past the next reference (short of it: the filler to four bytes, or what
// is not type information). Delphi 2010 and XE
// write no record methods. A method's code is proven when it lies in a code
// section and its record is undamaged; removedCode is the shared address of the methods the linker
// left out. Records without data are left out.
[[nodiscard]] std::vector<RecordRtti> ReadRecordRtti(const ClassReader& reader,
                                                     std::span<const std::uint32_t> references,
                                                     RttiLayout layout, std::uint32_t removedCode);

}  // namespace quiva
