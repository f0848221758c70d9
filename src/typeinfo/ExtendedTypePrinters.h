// Printers for the type data of Delphi 2010 and later, which adds to the
// classic records what a declaration needs: an interface's unit and the
// signatures of its methods, a dynamic array's element type, a method type's
// calling convention, and behind every kind an attribute block. Each prints
// the type as Delphi source declares it, after the same "// $ref" line as the
// classic printers.
//
// Each walk stays inside the code section, where the compiler puts type
// information, and checks that its counts and lengths add up; a record whose
// walk does not is printed up to that point and then as a "// damaged: ..."
// note, never with what lies past it. Read errors of the core propagate as in
// the classic printers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "analysis/AnalyzerCore.h"
#include "core/TextList.h"

namespace quiva {

// Interface: "IName = interface(IParent)", the GUID, the methods where the
// record holds their signatures (a count where it does not), "end;", the unit.
void PrintExtendedInterfaceType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Dynamic array: "Name = array of Element;" and the unit.
void PrintExtendedDynArrayType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// Method type: the classic lines, closed with "of object" and the calling
// convention the data behind the parameters names.
void PrintExtendedMethodType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out);
// The field that a class (by its VMT, as the class record holds it) or one of
// its ancestors declares at exactly an offset, qualified by the class that
// declares it ("TControl.FCaption"); nullopt where none, or more than one, is
// known there.
using FieldAtOffset =
    std::function<std::optional<std::string>(std::uint32_t vmt, std::uint32_t offset)>;

// Class: "Name = class(Parent)", its published properties with their types
// and accessors, "end;", the VMT and the unit. An accessor that is a field
// is named by fieldAt where it knows the field ("read FCaption", also when an
// ancestor declares it), and written "{field +$8}" otherwise.
void PrintExtendedClassType(const IAnalyzerCore& core, std::uint32_t ref, TextList& out,
                            const FieldAtOffset& fieldAt = {});

}  // namespace quiva
