// The symbol tables the two Python script exports (IDAPython and Ghidra)
// share: one list of (address, name, comment) tuples per symbol kind, in the
// facts' order, with every text an escaped literal, so the scripts' bodies
// only loop over data and no name ever reaches code.
#pragma once

#include <string>
#include <vector>

#include "export/ExportFacts.h"

namespace quiva {

// Appends the tables VMTS, FUNCTIONS and LABELS (type information and
// import slots) to out. names holds the host's final name of each of
// facts.symbols, in the same order.
void AppendPythonSymbolTables(std::string& out, const ExportFacts& facts,
                              const std::vector<std::string>& names);

// Appends the table STARTS of the unnamed functions' addresses, when there
// are any; whether it did. Only 64-bit programs have them (their exception
// directory), so the scripts of 32-bit ones stay as they were.
bool AppendPythonStarts(std::string& out, const ExportFacts& facts);

}  // namespace quiva
