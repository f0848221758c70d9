// The functions a PE file exports, read from its export directory: the
// address table indexed by ordinal, and the name table that points into it.
// An address inside the directory itself is a forwarder, the text of another
// DLL's export.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/PeImage.h"

namespace quiva {

struct ExportedFunction {
  std::uint32_t address = 0;  // VA of the code, or of the forwarder text
  std::uint32_t ordinal = 0;  // ordinal base + index in the address table
  std::string name;           // empty when exported by ordinal only
  std::string forwarder;      // "NTDLL.RtlAllocateHeap" for a forwarder, else empty
};

struct ExportDirectory {
  std::string dll;  // the name the directory gives itself
  // In ordinal order; an address-table entry with several names comes once
  // per name. Unused entries (address 0) are left out.
  std::vector<ExportedFunction> functions;
  std::string error;  // the first damage met, "" for none; see ImportDirectory
};

inline constexpr std::size_t kExportDirectoryIndex = 0;
inline constexpr std::size_t kMaxExportNameLength = 1024;

// Reads the export directory of an image whose headers are read. Counts are
// cut to the entries their section holds (with an error text), and every
// name and forwarder text must end inside its section. A file without an
// export directory gives an empty result. A PE32+ file's directory has the
// same form; its addresses are ImageBase() + RVA, the low 32 bits of the
// true ones.
[[nodiscard]] ExportDirectory ReadExports(const PeImage& image);

}  // namespace quiva
