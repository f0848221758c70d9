// The Python symbol tables of the script exports.
#include "export/PythonTables.h"

#include <fmt/format.h>

#include "export/HostNames.h"

namespace quiva {

namespace {

// The table of the symbols of one kind; LABELS also holds the import slots.
void AppendTable(std::string& out, const char* title, ExportSymbolKind kind,
                 const ExportFacts& facts, const std::vector<std::string>& names) {
  out += fmt::format("\n{} = [\n", title);
  for (std::size_t i = 0; i < facts.symbols.size(); ++i) {
    const ExportSymbol& s = facts.symbols[i];
    // An Import symbol passes this filter only while the TypeInfo table is built, so import slots
    // land in LABELS beside the type information, in the symbols' order.
    const bool label = kind == ExportSymbolKind::TypeInfo && s.kind == ExportSymbolKind::Import;
    if (s.kind != kind && !label) continue;
    // names is indexed by position in facts.symbols, so it must match that vector's length and
    // order; each row is (address, name literal, comment literal).
    out += fmt::format("    ({}, {}, {}),\n", AddressLiteral(facts, s.address),
                       PythonLiteral(names[i]), PythonLiteral(HostComment(s, names[i])));
  }
  out += "]\n";
}

}  // namespace

void AppendPythonSymbolTables(std::string& out, const ExportFacts& facts,
                              const std::vector<std::string>& names) {
  // Each table is a full pass over the symbols; a Start symbol matches none of these kinds and
  // appears in none of them.
  AppendTable(out, "VMTS", ExportSymbolKind::Vmt, facts, names);
  AppendTable(out, "FUNCTIONS", ExportSymbolKind::Function, facts, names);
  AppendTable(out, "LABELS", ExportSymbolKind::TypeInfo, facts, names);
}

}  // namespace quiva

namespace quiva {

bool AppendPythonStarts(std::string& out, const ExportFacts& facts) {
  std::string table;
  for (const ExportSymbol& s : facts.symbols) {
    if (s.kind == ExportSymbolKind::Start)
      table += "    " + AddressLiteral(facts, s.address) + ",\n";
  }
  // With no Start symbol, out is left untouched and false returned, so no empty STARTS list is
  // written.
  if (table.empty()) return false;
  out += "\nSTARTS = [\n" + table + "]\n";
  return true;
}

}  // namespace quiva
