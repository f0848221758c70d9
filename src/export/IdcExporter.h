// The IDC script that recreates, in an IDA database of the same file, the
// VMT structure, the names of classes, methods and types, and the function
// starts that the analysis found.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/MethodSignatures.h"
#include "core/VmtLayout.h"
#include "export/ExportFacts.h"

namespace quiva {

class IAnalyzerCore;

// One symbol of the script, its name in the image's code page.
struct IdcSymbol {
  std::uint64_t address = 0;
  ExportSymbolKind kind = ExportSymbolKind::Vmt;
  std::string name;  // not yet made unique; none for Start
  std::string origin{};
  const MethodCall* call = nullptr;  // a proven signature, or none
};

// What the script states: the VMT structure's members (each memberSize
// bytes) and the symbols in the script's order.
struct IdcScriptInput {
  std::span<const VmtHeaderMember> vmtMembers;
  std::uint32_t memberSize = 4;
  bool wideAddresses = false;  // addresses with 16 hex digits
  std::vector<IdcSymbol> symbols;
};

// text as an IDC string literal, the quotes included. Names come from the
// studied file, which may be hostile: a quote, a backslash or a line break in
// one must not end the literal or the line. The backslash and the quote get a
// backslash; bytes below 0x20 and 0x7F become \n, \r, \t or \x and two hex
// digits. Every other byte, 0x80 to 0xFF included, is written as it is.
std::string IdcStringLiteral(std::string_view text);

// The whole script, CR LF line ends, names as the image's bytes (escaped
// only where IdcStringLiteral must). The VMT structure is the one of the
// layout in force; every address is named once, each name given once (see
// export/ScriptSymbols.h and MakeNamesUnique). Runs the per-class method
// listers, which add the published methods' names to the name table again.
std::string BuildIdcScript(IAnalyzerCore& core);

// The script of the given symbols; every name is given once (MakeNamesUnique).
std::string BuildIdcScript(const IdcScriptInput& input);

// The script of a program's export facts (a 64-bit program's: IDA's 64-bit
// database reads the same IDC), names converted back to the image's bytes.
std::string BuildIdcScript(const ExportFacts& facts);

// Writes BuildIdcScript to path, replacing a file of that name. Throws
// EFCreateError when the file cannot be created or written.
void WriteIdcScript(IAnalyzerCore& core, const std::string& path);

}  // namespace quiva
