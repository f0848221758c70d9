// The command line's two disassembly commands.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/QuivaCore.h"

namespace quiva::cli {

struct ListOptions {
  bool raw = false;    // without the Delphi annotation
  bool names = false;  // each line followed by the names it refers to
  bool flow = false;   // the whole routine by its extent (code discovery)
};

// list ADDR: the routine at a name from the name table, else at a hex address;
// with names, each line followed by the names it refers to; with flow, the
// whole discovered routine that starts at (else holds) the address.
int RunList(TQUIVACORE& core, const std::string& address, const ListOptions& options,
            std::ostream& out, std::ostream& err);

// The address a list-like command's ADDR names, as list reads it; nullopt
// after the message went to err, with status set to the exit status.
[[nodiscard]] std::optional<std::uint32_t> ResolveListAddress(TQUIVACORE& core,
                                                              const std::string& address,
                                                              std::ostream& err, int& status);

// decode HEX...: the plain decoder over the given bytes from offset 0.
int RunDecode(const std::vector<std::string>& hex, std::ostream& out, std::ostream& err);

}  // namespace quiva::cli
