// The command line's two disassembly commands.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/AnalyzerCore.h"

namespace quiva::cli {

// list ADDR: the routine at a name from the name table, else at a hex address.
int RunList(IAnalyzerCore& core, const std::string& address, bool raw, std::ostream& out,
            std::ostream& err);

// decode HEX...: the plain decoder over the given bytes from offset 0.
int RunDecode(const std::vector<std::string>& hex, std::ostream& out, std::ostream& err);

}  // namespace quiva::cli
