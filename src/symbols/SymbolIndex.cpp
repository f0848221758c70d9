// Building and asking the symbol index.
#include "symbols/SymbolIndex.h"

#include <fmt/format.h>

#include <unordered_set>

#include "symbols/BoundedRead.h"
#include "symbols/ImportThunks.h"

namespace quiva {

void SymbolIndex::Add(std::uint32_t va, SymbolKind kind, const std::string& name) {
  if (name.empty()) return;
  byAddress_.try_emplace(va, Symbol{kind, name});
  byName_.try_emplace(name, va);
}

void SymbolIndex::AddImageNames(const PeImage& image, const ImportDirectory& imports,
                                const ExportDirectory& exports) {
  for (const ExportedFunction& e : exports.functions) {
    if (e.forwarder.empty()) {
      Add(e.address, SymbolKind::Export, e.name.empty() ? fmt::format("#{}", e.ordinal) : e.name);
    }
  }
  std::unordered_map<std::uint32_t, std::string> slotNames;
  std::unordered_set<std::uint32_t> slots;
  for (const ImportedFunction& f : imports.functions) {
    slotNames.try_emplace(f.slot, QualifiedImportName(f));
    slots.insert(f.slot);
  }
  for (const ImportThunk& t : FindImportThunks(image, slots)) {
    Add(t.address, SymbolKind::ImportThunk, slotNames.at(t.slot));
  }
  for (const ImportedFunction& f : imports.functions) {
    Add(f.slot, SymbolKind::ImportSlot, slotNames.at(f.slot));
  }
}

void SymbolIndex::AddClass(const PeImage& image, std::uint32_t classRef, const std::string& name) {
  const auto vmt = symbols::Dword(image, classRef - image.ImageBase());
  if (vmt && image.IsInSection(classRef)) Add(*vmt, SymbolKind::Class, name);
}

std::optional<Symbol> SymbolIndex::At(std::uint32_t va) const {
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
  if (name.empty()) return std::nullopt;
  if (findName_) {
    if (const std::uint32_t va = findName_(name); va != 0) return va;
  }
  const auto it = byName_.find(name);
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

SymbolIndex BuildSymbolIndex(IAnalyzerCore& core, const PeImage& image) {
  SymbolIndex index([&core](std::uint32_t va) { return core.GetNameAt(va); },
                    [&core](const std::string& name) { return core.FindName(name); });
  index.AddImageNames(image, ReadImports(image), ReadExports(image));
  if (const TextList* classes = core.GetClassList()) {
    for (const TextListEntry& c : *classes) index.AddClass(image, c.value, c.text);
  }
  return index;
}

}  // namespace quiva
