// xrefs and strings.
#include "cli/CliFlow.h"

#include <fmt/format.h>

#include "analysis/ProgramCode.h"
#include "cli/Cli.h"
#include "cli/CliDisasm.h"
#include "cli/CliText.h"
#include "core/Escape.h"
#include "flow/CodeMap.h"
#include "forms/ProgramStrings.h"
#include "symbols/SymbolIndex.h"

namespace quiva::cli {

// Resolves the argument exactly as list does: a name in the name table first, else a hex address.
// On failure the message has already gone to err and status holds the exit status to return. Each
// reference gives one line: the referencing address, the kind's name and the routine it lies in.
int RunXrefs(TQUIVACORE& core, const std::string& address, std::ostream& out, std::ostream& err) {
  int status = kSuccess;
  const std::optional<std::uint32_t> va = ResolveListAddress(core, address, err, status);
  if (!va) return status;
  const SymbolIndex& symbols = core.Symbols();
  for (const CodeReference& ref : ReferencesToNamed(core, *va)) {
    std::string line =
        fmt::format("{:08X} {} {:08X}", ref.from, ReferenceKindName(ref.kind), ref.routine);
    // The routine's name is added only when the symbol index has an entry at exactly the routine's
    // address; image text is converted from ANSI and its controls escaped.
    if (const auto symbol = symbols.At(ref.routine)) line += ' ' + ShownImageText(symbol->name);
    out << line << '\n';
  }
  return kSuccess;
}

int RunStrings(TQUIVACORE& core, std::ostream& out) {
  for (const ProgramString& s : FindProgramStrings(core)) {
    // A count that is not known prints as "-", so it never reads as a count of zero.
    const std::string references = ReferencesKnown(s) ? std::to_string(s.references) : "-";
    // A text that was cut short gets "..." after its closing quote.
    out << fmt::format("{:08X} {} {} ", s.address, ProgramStringEncoding(s), references)
        << QuoteText(s.text) << (s.cut ? "..." : "") << '\n';
  }
  return kSuccess;
}

}  // namespace quiva::cli
