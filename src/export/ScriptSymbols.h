// The symbols every script names, in the order the scripts state them: each
// class (its reference, then its published, virtual and dynamic methods) in
// the class list's order, then each type-information record (its reference
// cell; in Delphi 2, which has none, the record itself). An address is
// stated once, under the first name it gets in that order, so a database
// never renames it; an inherited virtual or dynamic method takes its owner's
// name (core/MethodNames.h), the same one the name table gives it. Where the
// analysis proves method names (core/ProvenMethodNames.h), a virtual or
// dynamic method takes its proven name instead, and the proven methods that
// no class's slots reach follow the classes. Library names that signatures
// gave (core/LibraryNames.h) come last, and a virtual or dynamic method takes
// one in place of its made-up name only where a VMT slot confirmed it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/ExportFacts.h"

namespace quiva {

class IAnalyzerCore;

struct ScriptSymbol {
  std::uint32_t address = 0;
  ExportSymbolKind kind = ExportSymbolKind::Vmt;
  std::string name;  // in the image's code page, as the IDC script writes it
  // Where a library name came from ("signatures of rtl120.bpl"); "" for the
  // file's own names.
  std::string origin{};
};

// Reads the class list and the type-info list as they stand and asks for
// each class's published, virtual and dynamic methods once, in that order;
// afterClass(classRef), when given, runs after each class's methods.
std::vector<ScriptSymbol> GatherScriptSymbols(
    IAnalyzerCore& core, const std::function<void(std::uint32_t)>& afterClass = {});

}  // namespace quiva
