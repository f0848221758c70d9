// The commands that read a 64-bit (PE32+) program, through its own analysis
// (analysis/Program64.h): info, classes, names, decl and list. Other
// commands refuse such a program as before.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "analysis/Program64.h"

namespace quiva::cli {

class CommandValues;

struct Command64Context {
  const CommandValues& args;
  const Program64& program;
  std::ostream& out;
  std::ostream& err;
};

// The analysis of path when it is a whole 64-bit program; nullptr when it
// is not, or when it cannot be read or is truncated (the 32-bit flow then
// says why, as it always has).
[[nodiscard]] std::unique_ptr<Program64> OpenSixtyFourBit(const std::string& path);

// The error for a 64-bit program in which no Delphi class was found.
[[nodiscard]] std::string NotDelphi64Message(const std::string& path);

int RunInfo64(const Command64Context& c);
int RunClasses64(const Command64Context& c);
int RunNames64(const Command64Context& c);
int RunDecl64(const Command64Context& c);
int RunList64(const Command64Context& c);
// export --format x64dbg: the 64-bit debugger's database (a .dd64 file), its
// addresses module-relative as in the 32-bit one; the script and MAP formats
// refuse a 64-bit program.
int RunExport64(const Command64Context& c);

}  // namespace quiva::cli
