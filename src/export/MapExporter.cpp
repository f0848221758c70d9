// The MAP file: the classic segment table and the "Publics by Value" list
// that debuggers and disassemblers import, each address as the section's
// number (1 for the first entry of the section table) and the offset into it.
// A symbol that lies in no section cannot be stated and is left out.
#include <fmt/format.h>

#include <algorithm>

#include "export/HostExporters.h"
#include "export/HostNames.h"

namespace quiva {

namespace {

struct Public {
  std::size_t section;  // 1-based
  std::uint32_t offset;
  std::string name;
};

}  // namespace

std::string BuildMapFile(const ExportFacts& facts) {
  const std::vector<std::string> names = HostNames(facts, NameHost::Map);
  std::string out;
  out += fmt::format(" {}\r\n\r\n", SanitizeName(facts.moduleName, NameHost::Map));
  out += " Start         Length     Name                   Class\r\n";
  for (std::size_t i = 0; i < facts.sections.size(); ++i) {
    const ExportSection& s = facts.sections[i];
    out += fmt::format(" {:04X}:00000000 {:08X}H {:<22} {}\r\n", i + 1, s.size,
                       SanitizeName(s.name, NameHost::Map), s.code ? "CODE" : "DATA");
  }

  std::vector<Public> publics;
  for (std::size_t i = 0; i < facts.symbols.size(); ++i) {
    const std::uint32_t rva = facts.symbols[i].address - facts.imageBase;
    // The loader's choice: the first section whose range holds the address.
    for (std::size_t k = 0; k < facts.sections.size(); ++k) {
      const ExportSection& s = facts.sections[k];
      if (rva >= s.rva && rva - s.rva < s.size) {
        publics.push_back({k + 1, rva - s.rva, names[i]});
        break;
      }
    }
  }
  std::stable_sort(publics.begin(), publics.end(), [](const Public& a, const Public& b) {
    return a.section != b.section ? a.section < b.section : a.offset < b.offset;
  });
  out += "\r\n\r\n  Address         Publics by Value\r\n\r\n";
  for (const Public& p : publics) {
    out += fmt::format(" {:04X}:{:08X}       {}\r\n", p.section, p.offset, p.name);
  }
  out += "\r\n";
  return out;
}

}  // namespace quiva
