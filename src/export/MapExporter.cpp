// The MAP file: the classic segment table, the "Publics by Name" and
// "Publics by Value" lists and the entry-point line that debuggers and
// disassemblers import, each address as the section's number (1 for the
// first entry of the section table) and the offset into it. A symbol that
// lies in no section cannot be stated and is left out, and so is an entry
// point in no section and a function without a name.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "export/HostExporters.h"
#include "export/HostNames.h"

namespace quiva {

namespace {

struct Public {
  std::size_t section;  // 1-based
  std::uint32_t offset;
  std::string name;
};

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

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

  // The loader's choice: the first section whose range holds the address.
  const auto place = [&](std::uint64_t address) -> std::optional<Public> {
    // A 32-bit program's addresses wrap at 4 GB; a 64-bit one's RVAs are
    // 32-bit, and an address further from the base lies in no section.
    const std::uint64_t distance = address - facts.imageBase;
    if (facts.sixtyFourBit && (address < facts.imageBase || distance > 0xFFFFFFFFu))
      return std::nullopt;
    const auto rva = static_cast<std::uint32_t>(distance);
    for (std::size_t k = 0; k < facts.sections.size(); ++k) {
      const ExportSection& s = facts.sections[k];
      if (rva >= s.rva && rva - s.rva < s.size) return Public{k + 1, rva - s.rva, {}};
    }
    return std::nullopt;
  };
  std::vector<Public> publics;
  for (std::size_t i = 0; i < facts.symbols.size(); ++i) {
    if (facts.symbols[i].kind == ExportSymbolKind::Start) continue;  // a MAP file names
    if (std::optional<Public> p = place(facts.symbols[i].address)) {
      p->name = names[i];
      publics.push_back(std::move(*p));
    }
  }
  const auto byValue = [](const Public& a, const Public& b) {
    return a.section != b.section ? a.section < b.section : a.offset < b.offset;
  };
  // Names compare without regard to ASCII case; the host names are unique
  // in that sense, so no two compare equal.
  std::vector<Public> byName = publics;
  std::stable_sort(byName.begin(), byName.end(), [](const Public& a, const Public& b) {
    return AsciiLower(a.name) < AsciiLower(b.name);
  });
  out += "\r\n\r\n  Address         Publics by Name\r\n\r\n";
  for (const Public& p : byName) {
    out += fmt::format(" {:04X}:{:08X}       {}\r\n", p.section, p.offset, p.name);
  }
  std::stable_sort(publics.begin(), publics.end(), byValue);
  out += "\r\n\r\n  Address         Publics by Value\r\n\r\n";
  for (const Public& p : publics) {
    out += fmt::format(" {:04X}:{:08X}       {}\r\n", p.section, p.offset, p.name);
  }
  out += "\r\n";
  if (facts.entryPoint) {
    if (const std::optional<Public> entry = place(*facts.entryPoint)) {
      out += fmt::format("\r\nProgram entry point at {:04X}:{:08X}\r\n\r\n", entry->section,
                         entry->offset);
    }
  }
  return out;
}

}  // namespace quiva
