// The command line's two disassembly commands.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"

namespace quiva::cli {

// list ADDR: the routine at a name from the name table, else at a hex address;
// with names, each line followed by the names it refers to.
int RunList(TQUIVACORE& core, const std::string& address, bool raw, bool names, std::ostream& out,
            std::ostream& err);

// decode HEX...: the plain decoder over the given bytes from offset 0.
int RunDecode(const std::vector<std::string>& hex, std::ostream& out, std::ostream& err);

}  // namespace quiva::cli
