// The functions a PE file imports, read from its import directory: one
// descriptor per DLL (Delphi writes one per unit, so a DLL can come many
// times), each with a lookup table of names or ordinals and the address table
// whose slots the loader fills and the code calls through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PeImage.h"

namespace quiva {

struct ImportedFunction {
  std::uint32_t slot = 0;  // VA of the function's entry in the import address table
  std::string dll;         // the DLL name as the file writes it
  std::string name;        // empty when imported by ordinal
  std::uint16_t ordinal = 0;
  std::uint16_t hint = 0;
  bool byOrdinal = false;
  bool delayLoad = false;  // from the delay-load directory: loaded at the first call
};

struct ImportDirectory {
  std::vector<ImportedFunction> functions;  // in descriptor order, then table order
  // The first damage met, "" for none. Reading goes on past a damaged
  // descriptor or entry where the rest can still be found, so the functions
  // above are all that could be read.
  std::string error;
};

// Entries 1 and 13 of the data directory table.
inline constexpr std::size_t kImportDirectoryIndex = 1;
inline constexpr std::size_t kDelayImportDirectoryIndex = 13;
// Bounds a file cannot drive past: descriptors that share one long table
// would otherwise multiply it.
inline constexpr std::size_t kMaxImportedFunctions = 65536;
inline constexpr std::size_t kMaxImportNameLength = 1024;

// Reads the import directory of an image whose headers are read. Reads stay
// inside the file's bytes for each RVA (PeImage::BytesAtRva); an RVA in no
// section, a table or text that runs off its section, or more functions than
// kMaxImportedFunctions end that part with an error text. A file without an
// import directory gives an empty result.
// A PE32+ file's tables (64-bit entries) are read alike; its slot
// addresses are ImageBase() + RVA, the low 32 bits of the true ones.
[[nodiscard]] ImportDirectory ReadImports(const PeImage& image);

// The delay-load import directory (entry 13), read the same way: one
// descriptor per DLL with a name table and the address table the code calls
// through; every function has delayLoad set. Descriptors of the first
// delay-load helpers, which hold virtual addresses instead of RVAs, are read
// too. The errors name the "delay-load import" directory.
[[nodiscard]] ImportDirectory ReadDelayImports(const PeImage& image);

// "kernel32.GetModuleHandleA" or "comctl32.#17": the DLL name without its
// extension, a dot, the function.
[[nodiscard]] std::string QualifiedImportName(const ImportedFunction& function);

}  // namespace quiva
