// The commands that read a 64-bit (PE32+) program, through its own analysis
// (analysis/Program64.h): info, classes, names, decl, list, json, idc and
// export. Other commands refuse such a program as before.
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
// list: the routine at ADDR, an exception-directory function to its end,
// other code to its first return; with --flow, the function that holds ADDR
// from its start, as far as its jumps reach.
int RunList64(const Command64Context& c);
// export: the host's script, database or MAP file with the program's whole
// addresses (the x64dbg database: the 64-bit debugger's, a .dd64 file, its
// addresses module-relative as in the 32-bit one).
int RunExport64(const Command64Context& c);
// idc: the IDC script for IDA's 64-bit database.
int RunIdc64(const Command64Context& c);
// json: the report of report/JsonReport.h's BuildJsonReport64.
int RunJson64(const Command64Context& c);

}  // namespace quiva::cli
