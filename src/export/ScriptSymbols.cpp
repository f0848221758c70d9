// The scripts' symbols, gathered once from the core.
#include "export/ScriptSymbols.h"

#include "analysis/AnalyzerCore.h"
#include "core/AddressSet.h"
#include "core/LibraryNames.h"
#include "core/MethodNames.h"
#include "core/ProvenMethodNames.h"
#include "core/VmtLayout.h"

namespace quiva {

namespace {

std::vector<TextListEntry> Copy(const TextList* list) {
  std::vector<TextListEntry> entries;
  if (list != nullptr) entries.assign(list->begin(), list->end());
  return entries;
}

class SymbolList {
 public:
  explicit SymbolList(std::vector<ScriptSymbol>& symbols) : symbols_(symbols) {}

  // False, and nothing stated, for an address stated before.
  bool State(std::uint32_t address, ExportSymbolKind kind, std::string name,
             std::string origin = {}) {
    if (!stated_.Insert(address)) return false;
    symbols_.push_back({address, kind, std::move(name), std::move(origin)});
    return true;
  }
  [[nodiscard]] bool Stated(std::uint32_t address) const { return stated_.Contains(address); }

 private:
  std::vector<ScriptSymbol>& symbols_;
  AddressSet stated_;
};

}  // namespace

std::vector<ScriptSymbol> GatherScriptSymbols(
    IAnalyzerCore& core, const std::function<void(std::uint32_t)>& afterClass) {
  std::vector<ScriptSymbol> symbols;
  SymbolList list(symbols);
  // Names the file proves (Delphi 2010+) take the place of made-up ones.
  const auto* proven = dynamic_cast<const ProvenMethodNames*>(&core);
  const auto* library = dynamic_cast<const LibraryNames*>(&core);
  // Copied: the per-class calls below refill the core's lists.
  for (const TextListEntry& cls : Copy(core.GetClassList())) {
    const std::string& name = cls.text;
    list.State(cls.value, ExportSymbolKind::Vmt, name);
    for (const TextListEntry& m : Copy(core.GetPublishedMethods(cls.value))) {
      list.State(m.value, ExportSymbolKind::Function, name + "_" + m.text);
    }
    for (const MethodSlotKind kind : {MethodSlotKind::Virtual, MethodSlotKind::Dynamic}) {
      const TextList* methods = kind == MethodSlotKind::Virtual ? core.GetVirtualMethods(cls.value)
                                                                : core.GetDynamicMethods(cls.value);
      for (const TextListEntry& m : Copy(methods)) {
        if (list.Stated(m.value)) continue;
        if (const std::string* known =
                proven != nullptr ? proven->ProvenMethodName(m.value) : nullptr) {
          list.State(m.value, ExportSymbolKind::Function, ProvenScriptName(*known));
          continue;
        }
        if (const LibraryName* named =
                library != nullptr ? library->LibraryNameAt(m.value) : nullptr;
            named != nullptr && named->slotChecked) {
          list.State(m.value, ExportSymbolKind::Function, LibraryScriptName(named->name),
                     named->origin);
          continue;
        }
        list.State(m.value, ExportSymbolKind::Function,
                   MethodScriptName(kind, core.GetMethodOwner(cls.value, kind, m.value), m.value));
      }
    }
    if (afterClass) afterClass(cls.value);
  }
  // The proven methods that no slot reaches (static ones), after the classes.
  if (proven != nullptr) {
    proven->ForEachProvenMethod([&](std::uint32_t code, const std::string& name) {
      if (!list.Stated(code)) list.State(code, ExportSymbolKind::Function, ProvenScriptName(name));
    });
  }
  // The library's routines that signatures named, after the file's own names.
  if (library != nullptr) {
    library->ForEachLibraryName([&](std::uint32_t code, const LibraryName& named) {
      list.State(code, ExportSymbolKind::Function, LibraryScriptName(named.name), named.origin);
    });
  }
  // A type's name goes on its reference cell; Delphi 2 has none, and its
  // records (4 bytes behind the list's value) take the names themselves.
  const std::uint32_t recordOffset = core.GetVmtLayout() == VmtLayout::Delphi2 ? 4 : 0;
  for (const TextListEntry& t : Copy(core.GetTypeInfoList())) {
    list.State(t.value + recordOffset, ExportSymbolKind::TypeInfo, t.text);
  }
  return symbols;
}

}  // namespace quiva
