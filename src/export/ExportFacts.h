// The facts every host export carries, gathered once from the core: the
// module's name, base and sections, and one symbol per address (class VMTs
// with their declarations, method starts, type-information records). Each
// host writer turns these into its own format; none of them asks the core.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/MethodSignatures.h"
#include "core/VmtLayout.h"

namespace quiva {

class IAnalyzerCore;
class PeImage;

// Import: an imported function's address slot, named by the import table.
// Start: a function whose start the exception directory gives and that has
// no name; it is made a function where a host can, and named nowhere.
enum class ExportSymbolKind { Vmt, Function, TypeInfo, Import, Start };

struct ExportSymbol {
  std::uint64_t address = 0;  // a virtual address at the file's preferred base
  ExportSymbolKind kind = ExportSymbolKind::Vmt;
  std::string name;         // UTF-8, before any host's rule is applied
  std::string declaration;  // Vmt only: the class declaration, lines joined by '\n'
  // Function only: the bytes the routine's listing covers from its start (the
  // core's GetRoutineExtent), 0 when unknown or not measured.
  std::uint32_t size = 0;  // Start too: its extent by the exception directory
  // Function only, where the file proves the method (Delphi 2010+): its
  // declaration (UTF-8) and how it is called.
  std::string signature{};
  std::optional<MethodCall> call{};
  // Function only: where a library name came from (export/ScriptSymbols.h);
  // "" for the file's own names.
  std::string origin{};
};

struct ExportSection {
  std::string name;  // UTF-8, without the padding NULs
  std::uint32_t rva = 0;
  std::uint32_t size = 0;  // the larger of the virtual and the raw size
  // The first section (where the compiler puts code and VMTs), one marked as
  // holding code, and the one that holds the entry point (Delphi's .itext).
  bool code = false;
};

struct ExportFacts {
  std::string moduleName;  // the studied file's name without its folder
  std::uint64_t imageBase = 0;
  std::vector<ExportSection> sections;
  std::optional<std::uint64_t> entryPoint;      // a virtual address; none without an image
  VmtLayout vmtLayout = VmtLayout::Delphi2009;  // whose VMT structure the exports declare
  // A 64-bit program: its VMT header has 8-byte members (VmtHeaderMembers64,
  // with the three slots after Destroy unless cppAbiSlots is false) in place
  // of vmtLayout's.
  bool sixtyFourBit = false;
  bool cppAbiSlots = true;
  // An image that reaches past 4 GB: the scripts write its addresses with 16
  // hex digits, as every listing of such an image does.
  bool wideAddresses = false;
  // The IDC script's symbols (export/ScriptSymbols.h), in its order, each
  // address once under the first name it gets there.
  std::vector<ExportSymbol> symbols;
};

// Reads the class list and the type-info list as they stand after the open
// flow and asks for each class's methods and declaration, in the IDC script's
// order (so the name table grows as it does for that script). A declaration
// that fails becomes the line "! " and the error; image is the open file's (its base, sections and
// entry point), and nullptr gives base 0, no sections and no entry point.
ExportFacts GatherExportFacts(IAnalyzerCore& core, const PeImage* image);

// The sections of an image as the exports state them.
[[nodiscard]] std::vector<ExportSection> ExportSections(const PeImage& image);

// The VMT structure the exports lay at each class reference: its members
// from offset 0 on, each memberSize bytes wide.
struct ExportVmtHeader {
  std::span<const VmtHeaderMember> members;
  std::uint32_t memberSize = 4;
};
[[nodiscard]] ExportVmtHeader VmtHeaderOf(const ExportFacts& facts);

// An address as the scripts write it: "0x" and upper-case hex, without
// leading zeros, or 16 digits for an image with wide addresses.
[[nodiscard]] std::string AddressLiteral(const ExportFacts& facts, std::uint64_t address);

}  // namespace quiva

namespace quiva {

// A function a caller knows by a name the core does not give: a form's event
// handler ("TForm1.Button1Click"), found by readers that sit above the export.
struct NamedFunction {
  std::uint32_t address = 0;
  std::string name;  // UTF-8
};

// Adds the functions to the facts, in order. An address that already carries
// that very name stays as it is (no symbol is listed twice); a method already
// there takes the new name, as the more telling one; an address without a
// symbol gets a new function. A VMT or type-information record keeps its
// name and kind: no sound file has a handler there.
void AddNamedFunctions(ExportFacts& facts, const std::vector<NamedFunction>& functions);

// Sets the size of every function from the extent of its listing. Listing
// every function takes a while, and only the x64dbg database states ends.
void MeasureFunctions(IAnalyzerCore& core, ExportFacts& facts);

}  // namespace quiva
