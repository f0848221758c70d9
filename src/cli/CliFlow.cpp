// xrefs and strings.
#include "cli/CliFlow.h"

#include <fmt/format.h>

#include <algorithm>

#include "cli/Cli.h"
#include "cli/CliDisasm.h"
#include "cli/CliText.h"
#include "core/Escape.h"
#include "flow/CodeMap.h"
#include "forms/ProgramStrings.h"
#include "symbols/SymbolIndex.h"

namespace quiva::cli {

namespace {

// The addresses that stand for what `va` names: a class is used through its
// class reference and its VMT; an import through its slot and the thunks
// that jump through it.
std::vector<std::uint32_t> ReferencedAddresses(TQUIVACORE& core, const CodeMap& code,
                                               std::uint32_t va) {
  std::vector<std::uint32_t> targets{va};
  for (const ClassEntry& c : core.Classes().Entries()) {
    if (c.reference == va || c.vmt == va) {
      targets = {c.reference, c.vmt};
      break;
    }
  }
  const auto symbol = core.Symbols().At(va);
  if (symbol && symbol->kind == SymbolKind::ImportSlot) {
    for (const CodeReference& ref : code.ReferencesTo(va)) {
      if (ref.kind == ReferenceKind::Jump && ref.from == ref.routine) targets.push_back(ref.from);
    }
  }
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  return targets;
}

}  // namespace

int RunXrefs(TQUIVACORE& core, const std::string& address, std::ostream& out, std::ostream& err) {
  int status = kSuccess;
  const std::optional<std::uint32_t> va = ResolveListAddress(core, address, err, status);
  if (!va) return status;
  const CodeMap& code = core.Code();
  std::vector<CodeReference> refs;
  for (const std::uint32_t target : ReferencedAddresses(core, code, *va)) {
    const auto to = code.ReferencesTo(target);
    refs.insert(refs.end(), to.begin(), to.end());
  }
  std::sort(refs.begin(), refs.end(), [](const CodeReference& a, const CodeReference& b) {
    return a.from != b.from ? a.from < b.from : a.to < b.to;
  });
  const SymbolIndex& symbols = core.Symbols();
  for (const CodeReference& ref : refs) {
    std::string line =
        fmt::format("{:08X} {} {:08X}", ref.from, ReferenceKindName(ref.kind), ref.routine);
    if (const auto symbol = symbols.At(ref.routine)) line += ' ' + ShownImageText(symbol->name);
    out << line << '\n';
  }
  return kSuccess;
}

int RunStrings(TQUIVACORE& core, std::ostream& out) {
  for (const ProgramString& s : FindProgramStrings(core)) {
    const std::string references = s.kind ? std::to_string(s.references) : std::string("-");
    out << fmt::format("{:08X} {} {} ", s.address, ProgramStringEncoding(s), references)
        << QuoteText(s.text) << (s.cut ? "..." : "") << '\n';
  }
  return kSuccess;
}

}  // namespace quiva::cli
