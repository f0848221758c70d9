// The seeds: the name table after the analysis holds the entry point
// ("start") and every published, virtual and dynamic method it named; the
// exception handler names a listing adds ("seh_handler_") mark code inside a
// routine and are left out.
#include "analysis/ProgramCode.h"

#include <algorithm>
#include <unordered_set>

#include "analysis/QuivaCore.h"
#include "flow/CodeDiscovery.h"
#include "symbols/ExportDirectory.h"
#include "symbols/ImportDirectory.h"
#include "symbols/StringConstant.h"
#include "symbols/SymbolIndex.h"

namespace quiva {

CodeMap DiscoverProgramCode(TQUIVACORE& core, const std::vector<std::uint32_t>& extraSeeds) {
  const PeImage* image = core.Image();
  // A PE32+ image gives an empty map, because this discovery works on 32-bit addresses.
  if (image == nullptr || image->IsPe32Plus()) return {};
  DiscoveryInput input;
  input.image = image;
  input.seeds.push_back(core.GetEntryPoint());
  if (const TextList* names = core.GetNameTable()) {
    for (const TextListEntry& entry : *names) {
      // rfind with position 0 is a prefix test, so only names that begin with "seh_handler_" are
      // skipped.
      if (entry.text.rfind("seh_handler_", 0) == 0) continue;
      input.seeds.push_back(entry.value);
    }
  }
  for (const ExportedFunction& f : ReadExports(*image).functions) {
    // A forwarded export has no code in this image, so only exports that are not forwarded seed
    // discovery.
    if (f.forwarder.empty()) input.seeds.push_back(f.address);
  }
  input.seeds.insert(input.seeds.end(), extraSeeds.begin(), extraSeeds.end());
  // Both the normal and the delay imports are checked. An import by ordinal has no name to test,
  // so it is skipped.
  for (const ImportDirectory& imports : {ReadImports(*image), ReadDelayImports(*image)}) {
    for (const ImportedFunction& f : imports.functions) {
      if (!f.byOrdinal && IsNoReturnImport(f.name)) input.noReturnSlots.insert(f.slot);
    }
  }
  const SymbolIndex& symbols = core.Symbols();
  // Type-information records: code loads a record's address (the cell's
  // address and 4) or the cell.
  std::unordered_set<std::uint32_t> typeInfo;
  if (const TextList* types = core.GetTypeInfoList()) {
    for (const TextListEntry& t : *types) {
      typeInfo.insert(t.value);
      typeInfo.insert(t.value + 4);
    }
  }
  // An address counts as data when it is a type-information record or cell, a class or import-slot
  // symbol, or the start of a long, Unicode or wide string constant. The lambda holds symbols and
  // typeInfo by reference, which is valid because DiscoverCode runs before they go out of scope.
  input.isData = [&symbols, &typeInfo, image](std::uint32_t va) {
    if (typeInfo.contains(va)) return true;
    if (const auto symbol = symbols.At(va)) {
      if (symbol->kind == SymbolKind::Class || symbol->kind == SymbolKind::ImportSlot) return true;
    }
    const auto constant = ReadStringConstant(*image, va, 1);
    return constant &&
           (constant->kind == StringKind::Long || constant->kind == StringKind::Unicode ||
            constant->kind == StringKind::Wide);
  };
  return DiscoverCode(input);
}

std::vector<CodeReference> ReferencesToNamed(AnalysisViews& analysis, std::uint32_t va) {
  const CodeMap& code = analysis.Code();
  std::vector<std::uint32_t> targets{va};
  for (const ClassEntry& c : analysis.Classes().Entries()) {
    // Matching either the reference or the VMT replaces va with both, so a class is found however
    // it was named.
    if (c.reference == va || c.vmt == va) {
      targets = {c.reference, c.vmt};
      break;
    }
  }
  const auto symbol = analysis.Symbols().At(va);
  if (symbol && symbol->kind == SymbolKind::ImportSlot) {
    for (const CodeReference& ref : code.ReferencesTo(va)) {
      // A jump from the first instruction of its routine marks a thunk through the slot, so calls
      // to that thunk count too.
      if (ref.kind == ReferenceKind::Jump && ref.from == ref.routine) targets.push_back(ref.from);
    }
  }
  // Deduplicating stops a target, such as va added again as a thunk, from being collected twice.
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  std::vector<CodeReference> refs;
  for (const std::uint32_t target : targets) {
    const auto to = code.ReferencesTo(target);
    refs.insert(refs.end(), to.begin(), to.end());
  }
  std::sort(refs.begin(), refs.end(), [](const CodeReference& a, const CodeReference& b) {
    return a.from != b.from ? a.from < b.from : a.to < b.to;
  });
  return refs;
}

}  // namespace quiva
