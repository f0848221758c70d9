// The golden listings of the template tables: every row, then the decode of
// bytes that reach it under a few ModRM bytes (and, for 64-bit code, REX
// prefixes), with the decode's spans. Generated from the tables, so that a
// change of any row shows up as a diff of the listing.
#pragma once

#include <string>

#include "disasm/MachineMode.h"

namespace quiva::testing {

// The listing of every row the decoder of `mode` reaches. Rows of 32-bit code
// are decoded at offset 0; rows of 64-bit code at an address above 4 GB, so
// that RIP-relative targets show all sixteen digits.
std::string TableListing(MachineMode mode);

}  // namespace quiva::testing
