// The command line's commands over the file's own names: imports, exports,
// and the names beside a listing.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"
#include "core/LineView.h"
#include "flow/CodeMap.h"

namespace quiva::cli {

// imports FILE / exports FILE: any PE32 file, no compiler version needed. The
// file is opened in the core (and left open: the caller closes it). What the
// directory yields is printed; damage in it follows on stderr with status 1.
int RunImports(TQUIVACORE& core, const std::string& file, std::ostream& out, std::ostream& err);
int RunExports(TQUIVACORE& core, const std::string& file, std::ostream& out, std::ostream& err);

// The lines of a listing (ANSI, as the core writes them) as UTF-8, each
// followed by the names of its spans from the symbol index of the file open
// in the core. With the routine (its whole listing, code discovery run), as
// NamesOfFlowListing names them: short jumps' targets, no text constant
// inside discovered code, and the fields reached through Self.
std::vector<std::string> ListingWithNames(TQUIVACORE& core, const LineBuffer& listing,
                                          const Routine* routine = nullptr);

}  // namespace quiva::cli
