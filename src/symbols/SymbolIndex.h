// The symbol index: one look-up from an address to its best name, over
// everything the file and the analysis name. It sits beside the core's name
// table and never changes it: the name table answers first (so its names win,
// also those added after the index was built), then exports, import thunks,
// import slots and the VMTs of the classes found.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/AnalyzerCore.h"
#include "core/PeImage.h"
#include "core/TextList.h"
#include "symbols/ExportDirectory.h"
#include "symbols/ImportDirectory.h"

namespace quiva {

enum class SymbolKind { NameTable, Export, ImportThunk, ImportSlot, Class };

struct Symbol {
  SymbolKind kind = SymbolKind::NameTable;
  std::string name;  // bytes as the image writes them (ANSI), like the name table's
};

class SymbolIndex {
 public:
  using NameLookup = std::function<std::string(std::uint32_t va)>;
  using AddressLookup = std::function<std::uint32_t(const std::string& name)>;
  using NameList = std::function<const TextList*()>;

  SymbolIndex() = default;
  // Over a name table reached through the look-ups (the core's GetNameAt,
  // FindName and GetNameTable), which the index asks afresh each time.
  SymbolIndex(NameLookup nameAt, AddressLookup findName, NameList names = {})
      : nameAt_(std::move(nameAt)), findName_(std::move(findName)), names_(std::move(names)) {}

  // Adds the file's own names: its imports (slots and the thunks that jump
  // through them; delay-load imports are given in the same directory) and
  // its exports. Damaged directories add what they hold.
  void AddImageNames(const PeImage& image, const ImportDirectory& imports,
                     const ExportDirectory& exports);
  // A class by its class reference: the VMT address that code loads gets
  // the class name, and so does the reference itself, the slot that code
  // loads the class from (mov eax, [ref]). A reference whose slot the file
  // does not hold is skipped; an address keeps the name it had.
  void AddClass(const PeImage& image, std::uint32_t classRef, const std::string& name);
  // One entry; an address keeps the first entry given for it.
  void Add(std::uint32_t va, SymbolKind kind, const std::string& name);

  // The best name of an address, or nullopt.
  [[nodiscard]] std::optional<Symbol> At(std::uint32_t va) const;
  // The address of a name: the name table's first, else the index's first
  // entry of that name (exact, case counts).
  [[nodiscard]] std::optional<std::uint32_t> Find(const std::string& name) const;
  // The two halves of Find: the name table alone, and the index's own names.
  [[nodiscard]] std::optional<std::uint32_t> FindInNameTable(const std::string& name) const;
  [[nodiscard]] std::optional<std::uint32_t> FindOwn(const std::string& name) const;
  // Every name with its address: the name table's entries in order, then the
  // index's own names (in no particular order).
  void ForEachName(
      const std::function<void(const std::string& name, std::uint32_t va)>& visit) const;
  // The full names ("kernel32.GetModuleHandleA") of the imports whose
  // function is named `function` (with ignoreCase, in any ASCII case), each once.
  [[nodiscard]] std::vector<std::string> ImportsNamed(const std::string& function,
                                                      bool ignoreCase = false) const;
  [[nodiscard]] std::size_t Size() const { return byAddress_.size(); }

 private:
  NameLookup nameAt_;
  AddressLookup findName_;
  NameList names_;
  std::unordered_map<std::uint32_t, Symbol> byAddress_;
  std::unordered_map<std::string, std::uint32_t> byName_;
  // Function name to full import names.
  std::unordered_map<std::string, std::vector<std::string>> importsByFunction_;
};

// The index of the file open in the core, after its analysis: the core's name
// table, the image's imports (delay-load ones too), thunks and exports, and
// the class list. The
// index asks the core's name table for as long as it lives, so it must not
// outlive the core.
[[nodiscard]] SymbolIndex BuildSymbolIndex(IAnalyzerCore& core, const PeImage& image);

}  // namespace quiva
