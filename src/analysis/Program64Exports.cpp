// Gathering of a 64-bit program's export facts.
#include "analysis/Program64Exports.h"

#include <unordered_set>
#include <utility>

#include "core/AddressText.h"
#include "core/Ansi.h"
#include "symbols/ImportDirectory.h"

namespace quiva {

ExportFacts ExportFactsOf(const Program64& program, const std::string& moduleName) {
  const PeImage& image = program.Image();
  ExportFacts facts;
  facts.moduleName = moduleName;
  facts.imageBase = image.ImageBase64();
  facts.entryPoint = program.EntryPoint();
  facts.sections = ExportSections(image);
  facts.sixtyFourBit = true;
  // This is true only for the kVmt64Layout layout, and not for kVmt64LayoutXE2.
  facts.cppAbiSlots = program.Classes().layout == kVmt64Layout;
  facts.wideAddresses = HasWideAddresses(image);

  std::unordered_set<std::uint64_t> stated;
  // The first statement of an address wins. The loop order below therefore sets precedence:
  // classes, then analysis names, then import slots, then unnamed exception-directory functions.
  const auto state = [&](std::uint64_t address, ExportSymbolKind kind, std::string name,
                         std::uint32_t size) {
    if (!stated.insert(address).second) return;
    ExportSymbol symbol;
    symbol.address = address;
    symbol.kind = kind;
    symbol.name = std::move(name);
    symbol.size = size;
    facts.symbols.push_back(std::move(symbol));
  };
  const std::vector<FunctionBounds>& functions = program.Functions().functions;
  // A function of the exception directory ends where its entry says.
  const auto sizeAt = [&](std::uint64_t address) -> std::uint32_t {
    const std::optional<std::uint32_t> rva = program.RvaOf(address);
    const FunctionBounds* bounds = rva ? FunctionAt(functions, *rva) : nullptr;
    return bounds != nullptr && bounds->start == *rva ? bounds->end - bounds->start : 0;
  };
  for (const Class64& k : program.Classes().classes) {
    state(k.reference, ExportSymbolKind::Vmt, AnsiToUtf8(k.name), 0);
  }
  for (const Name64& n : program.Names()) {
    state(n.address, ExportSymbolKind::Function, AnsiToUtf8(n.name), sizeAt(n.address));
  }
  for (const ImportedFunction& f : ReadImports(image).functions) {
    if (f.byOrdinal || f.name.empty()) continue;
    // The slot is widened to a whole address and kept only if a section holds it.
    const std::uint64_t slot = WholeAddress(image, f.slot);
    if (program.RvaOf(slot)) state(slot, ExportSymbolKind::Import, AnsiToUtf8(f.name), 0);
  }
  const std::uint64_t base = image.ImageBase64();
  for (const FunctionBounds& f : functions) {
    // f.start is an RVA, so the image base is added. An address already named keeps its name, with
    // the size sizeAt gave it.
    state(base + f.start, ExportSymbolKind::Start, {}, f.end - f.start);
  }
  return facts;
}

}  // namespace quiva
