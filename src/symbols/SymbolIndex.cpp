// Building and asking the symbol index.
#include "symbols/SymbolIndex.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "symbols/ImportThunks.h"

namespace quiva {

void SymbolIndex::Add(std::uint32_t va, SymbolKind kind, const std::string& name) {
  // Empty names are never stored. try_emplace keeps the first symbol for an address and the first
  // address for a name, so a later Add with either key already present changes nothing there.
  if (name.empty()) return;
  byAddress_.try_emplace(va, Symbol{kind, name});
  byName_.try_emplace(name, va);
}

void SymbolIndex::AddImageNames(const PeImage& image, const ImportDirectory& imports,
                                const ExportDirectory& exports) {
  // Exports are added first, so at an address that is also a thunk or a class they keep the name.
  // Forwarded exports have no code here and are skipped; an unnamed export becomes "#17".
  for (const ExportedFunction& e : exports.functions) {
    if (e.forwarder.empty()) {
      Add(e.address, SymbolKind::Export, e.name.empty() ? fmt::format("#{}", e.ordinal) : e.name);
    }
  }
  // A slot read from several descriptors keeps the qualified name of its first function.
  std::unordered_map<std::uint32_t, std::string> slotNames;
  std::unordered_set<std::uint32_t> slots;
  for (const ImportedFunction& f : imports.functions) {
    slotNames.try_emplace(f.slot, QualifiedImportName(f));
    slots.insert(f.slot);
  }
  for (const ImportThunk& t : FindImportThunks(image, slots)) {
    // at() finds every slot, since FindImportThunks returns only slots drawn from this same list.
    Add(t.address, SymbolKind::ImportThunk, slotNames.at(t.slot));
  }
  for (const ImportedFunction& f : imports.functions) {
    Add(f.slot, SymbolKind::ImportSlot, slotNames.at(f.slot));
    if (f.byOrdinal || f.name.empty()) continue;
    // Maps a bare function name to each distinct qualified name it is imported under, e.g.
    // "GetModuleHandleA" to {"kernel32.GetModuleHandleA"}; ordinal imports have no bare name and
    // are left out.
    std::vector<std::string>& full = importsByFunction_[f.name];
    const std::string& name = slotNames.at(f.slot);
    if (std::find(full.begin(), full.end(), name) == full.end()) full.push_back(name);
  }
}

void SymbolIndex::AddClass(const PeImage& image, std::uint32_t classRef, const std::string& name) {
  // classRef is a VA; the pointer stored there is taken as the VMT address and cut to 32 bits.
  ByteCursor slot = image.CursorAtRva(classRef - image.ImageBase());
  const auto vmt = static_cast<std::uint32_t>(slot.Pointer());
  // A slot that holds 0 (Delphi 2 keeps no self-pointer there) names nothing.
  if (!slot.Ok() || vmt == 0 || !image.IsInSection(classRef)) return;
  // Both the VMT and the class reference get the name, so either address resolves to the class.
  Add(vmt, SymbolKind::Class, name);
  Add(classRef, SymbolKind::Class, name);
}

std::optional<Symbol> SymbolIndex::At(std::uint32_t va) const {
  // A name from the core's table takes precedence over the index's own; an empty string means the
  // core has none.
  if (nameAt_) {
    if (std::string name = nameAt_(va); !name.empty()) {
      return Symbol{SymbolKind::NameTable, std::move(name)};
    }
  }
  const auto it = byAddress_.find(va);
  if (it == byAddress_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> SymbolIndex::Find(const std::string& name) const {
  if (const auto va = FindInNameTable(name)) return va;
  return FindOwn(name);
}

std::optional<std::uint32_t> SymbolIndex::FindInNameTable(const std::string& name) const {
  if (name.empty() || !findName_) return std::nullopt;
  // The core's lookup reports "not found" as 0, so a name at address 0 can never be found in its
  // table.
  if (const std::uint32_t va = findName_(name); va != 0) return va;
  return std::nullopt;
}

std::optional<std::uint32_t> SymbolIndex::FindOwn(const std::string& name) const {
  if (name.empty()) return std::nullopt;
  const auto it = byName_.find(name);
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

void SymbolIndex::ForEachName(
    const std::function<void(const std::string& name, std::uint32_t va)>& visit) const {
  if (names_) {
    // The table pointer may be null. Its entries are visited before the index's own names, and a
    // name held in both is visited twice.
    if (const TextList* table = names_()) {
      for (const TextListEntry& e : *table) visit(e.text, e.value);
    }
  }
  for (const auto& [name, va] : byName_) visit(name, va);
}

std::vector<std::string> SymbolIndex::ImportsNamed(const std::string& function,
                                                   bool ignoreCase) const {
  if (!ignoreCase) {
    const auto it = importsByFunction_.find(function);
    return it == importsByFunction_.end() ? std::vector<std::string>() : it->second;
  }
  std::vector<std::string> found;
  // Without exact matching every key is compared; the lists are joined in the map's iteration
  // order.
  for (const auto& [name, full] : importsByFunction_) {
    if (CompareTextIgnoringCase(name, function) == 0)
      found.insert(found.end(), full.begin(), full.end());
  }
  return found;
}

SymbolIndex BuildSymbolIndex(IAnalyzerCore& core, const PeImage& image) {
  // The callbacks hold core by reference, so the index must not be used after core is gone.
  SymbolIndex index([&core](std::uint32_t va) { return core.GetNameAt(va); },
                    [&core](const std::string& name) { return core.FindName(name); },
                    [&core] { return core.GetNameTable(); });
  // Delay-load imports are called through their address table like the others.
  ImportDirectory imports = ReadImports(image);
  // Delay-load functions go after the regular ones, so a slot both directories share keeps the
  // regular import's name.
  for (ImportedFunction& f : ReadDelayImports(image).functions) {
    imports.functions.push_back(std::move(f));
  }
  index.AddImageNames(image, imports, ReadExports(image));
  // The class list may be null; each entry's value is a class reference VA.
  if (const TextList* classes = core.GetClassList()) {
    for (const TextListEntry& c : *classes) index.AddClass(image, c.value, c.text);
  }
  return index;
}

}  // namespace quiva
