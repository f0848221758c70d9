// Gathering of the host exports' facts.
#include "export/ExportFacts.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "analysis/AnalyzerCore.h"
#include "core/Ansi.h"
#include "core/HexText.h"
#include "core/PeImage.h"
#include "export/ScriptSymbols.h"

namespace quiva {

namespace {

// An absent list gives an empty string. Each entry is converted from ANSI to UTF-8, and entries
// are joined by '\n' with no trailing newline: entries "a" and "b" give "a\nb".
std::string JoinLines(const TextList* lines) {
  std::string text;
  if (lines == nullptr) return text;
  for (const TextListEntry& l : *lines) {
    if (!text.empty()) text += '\n';
    text += AnsiToUtf8(l.text);
  }
  return text;
}

// When the core reports failure, the declaration is empty. An exception becomes "! " and its
// message, so the error shows where the declaration would. The methods list the core hands back is
// not used here.
std::string Declaration(IAnalyzerCore& core, std::uint32_t classRef) {
  try {
    const TextList* lines = nullptr;
    const TextList* methods = nullptr;
    if (!core.GetClassDeclaration(classRef, lines, methods)) return {};
    return JoinLines(lines);
  } catch (const std::exception& e) {
    return std::string("! ") + e.what();
  }
}

// Both '/' and '\' count as separators. "C:\\dir\\app.exe" gives "app.exe", and a path with no
// separator comes back unchanged.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// IMAGE_SCN_CNT_CODE: the section holds executable code.
constexpr std::uint32_t kSectionHoldsCode = 0x20;

// The routine's extent; a listing that cannot even start gives none.
std::uint32_t MeasureFunction(IAnalyzerCore& core, std::uint32_t address) {
  // A listing that throws gives 0, which the symbol's size field reads as unknown.
  try {
    return core.GetRoutineExtent(address);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::vector<ExportSection> ExportSections(const PeImage& image) {
  std::vector<ExportSection> sections;
  bool first = true;
  for (const SectionHeader& s : image.Sections()) {
    std::string name(s.Name.data(), s.Name.size());
    // The header's name is a fixed-size field padded with NULs, so it is cut at the first NUL. A
    // name that fills every byte has no NUL and keeps its full length.
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    const bool holdsEntry = s.Holds(image.EntryPointRva());
    sections.push_back(
        {.name = AnsiToUtf8(name),
         .rva = s.VirtualAddress,
         .size = std::max(s.VirtualSize, s.SizeOfRawData),
         .code = first || (s.Characteristics & kSectionHoldsCode) != 0 || holdsEntry});
    first = false;
  }
  return sections;
}

// A 64-bit program takes VmtHeaderMembers64, shaped by cppAbiSlots, with 8-byte members. Any other
// program takes vmtLayout's members, 4 bytes each.
ExportVmtHeader VmtHeaderOf(const ExportFacts& facts) {
  if (facts.sixtyFourBit) return {VmtHeaderMembers64(facts.cppAbiSlots), 8};
  return {VmtHeaderMembers(facts.vmtLayout), 4};
}

// A width of 16 pads wide images to 16 hex digits. A width of 1 writes no leading zeros, so
// 0x401000 stays "0x401000" rather than "0x0000000000401000".
std::string AddressLiteral(const ExportFacts& facts, std::uint64_t address) {
  std::string text = "0x";
  AppendHex(text, address, facts.wideAddresses ? 16 : 1);
  return text;
}

ExportFacts GatherExportFacts(IAnalyzerCore& core, const PeImage* image) {
  ExportFacts facts;
  facts.moduleName = BaseName(core.GetFileName());
  facts.vmtLayout = core.GetVmtLayout();
  if (image != nullptr) {
    facts.imageBase = image->ImageBase();
    // The entry point is turned from an RVA into a virtual address: base 0x400000 plus RVA 0x1234
    // gives 0x401234.
    facts.entryPoint = image->ImageBase() + image->EntryPointRva();
    facts.sections = ExportSections(*image);
  }

  // The declaration follows the class's methods, as it did in the order the
  // core was always asked.
  std::vector<std::pair<std::uint32_t, std::string>> declarations;
  // The callback runs while the symbols are still being gathered, before facts.symbols exists.
  // Declarations are therefore parked here and attached afterwards.
  const std::vector<ScriptSymbol> symbols = GatherScriptSymbols(core, [&](std::uint32_t classRef) {
    declarations.emplace_back(classRef, Declaration(core, classRef));
  });
  // Maps each VMT address to its index in facts.symbols. emplace keeps the first index when an
  // address repeats.
  std::unordered_map<std::uint32_t, std::size_t> vmts;
  for (const ScriptSymbol& s : symbols) {
    if (s.kind == ExportSymbolKind::Vmt) vmts.emplace(s.address, facts.symbols.size());
    facts.symbols.push_back({.address = s.address,
                             .kind = s.kind,
                             .name = AnsiToUtf8(s.name),
                             .declaration = {},
                             .size = 0,
                             .origin = s.origin});
  }
  for (auto& [classRef, declaration] : declarations) {
    // at() throws when no Vmt symbol sits at a reported class reference. Every class the callback
    // reports must therefore also come back as a Vmt symbol at that address.
    facts.symbols[vmts.at(classRef)].declaration = std::move(declaration);
  }
  // The signatures the file proves (Delphi 2010+), on the functions they name.
  if (const auto* signatures = dynamic_cast<const MethodSignatures*>(&core)) {
    std::unordered_map<std::uint32_t, MethodCall> calls = signatures->ProvenCalls();
    for (ExportSymbol& s : facts.symbols) {
      if (s.kind != ExportSymbolKind::Function) continue;
      // The core's addresses are 32-bit ones.
      const auto found = calls.find(static_cast<std::uint32_t>(s.address));
      if (found == calls.end()) continue;
      s.signature = AnsiToUtf8(found->second.declaration);
      s.call = std::move(found->second);
    }
  }
  return facts;
}

// Only Function symbols are measured. Start symbols keep the extent the exception directory gave
// them.
void MeasureFunctions(IAnalyzerCore& core, ExportFacts& facts) {
  for (ExportSymbol& s : facts.symbols) {
    if (s.kind == ExportSymbolKind::Function)
      s.size = MeasureFunction(core, static_cast<std::uint32_t>(s.address));
  }
}

}  // namespace quiva

namespace quiva {

void AddNamedFunctions(ExportFacts& facts, const std::vector<NamedFunction>& functions) {
  // Maps each address to the first symbol listed there. try_emplace leaves an existing entry
  // untouched.
  std::unordered_map<std::uint64_t, std::size_t> index;
  for (std::size_t i = 0; i < facts.symbols.size(); ++i)
    index.try_emplace(facts.symbols[i].address, i);
  for (const NamedFunction& f : functions) {
    // A new address is indexed at the slot it is about to take. A later entry in functions with
    // the same address then renames that new symbol: two handlers at 0x401000 leave the second
    // name.
    const auto [it, added] = index.try_emplace(f.address, facts.symbols.size());
    if (added) {
      facts.symbols.push_back({.address = f.address,
                               .kind = ExportSymbolKind::Function,
                               .name = f.name,
                               .declaration = {},
                               .size = 0});
      continue;
    }
    ExportSymbol& s = facts.symbols[it->second];
    // VMT, TypeInfo, Import and Start symbols keep both their name and their kind.
    if (s.kind == ExportSymbolKind::Function) s.name = f.name;
  }
}

}  // namespace quiva
