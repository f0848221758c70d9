// The x64dbg database for the 32-bit debugger: the JSON it loads for a
// module, with labels, comments and functions at module-relative addresses
// written as hex strings. x64dbg keeps module names in lower case and a
// comment on one line of at most 512 bytes. A function ends where its
// listing ends (the debugger's end is the address of its last byte), cut
// short before the next function's start: the debugger refuses a function
// that overlaps another. One whose listing could not be made is stated by its
// start alone.
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "export/HostExporters.h"
#include "export/HostNames.h"

namespace quiva {

namespace {

constexpr std::size_t kMaxCommentBytes = 500;

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Line breaks become " | "; a longer text is cut before a character that
// would not fit whole.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      line += " | ";
    } else {
      line += c;
    }
  }
  if (line.size() > kMaxCommentBytes) {
    std::size_t cut = kMaxCommentBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  return line;
}

// The function's entry: from its start to its last byte.
template <typename Item>
void AppendFunction(std::string& functions, const Item& item, const ExportFacts& facts,
                    const std::string& module, const ExportSymbol& s, std::uint32_t rva,
                    const std::vector<std::uint64_t>& starts, std::uint64_t top) {
  std::uint64_t last = s.size > 0 ? s.address + (s.size - 1) : s.address;
  // A listing that ran to the top of memory.
  if (last < s.address || last > top) last = top;
  const auto next = std::upper_bound(starts.begin(), starts.end(), s.address);
  if (next != starts.end() && *next <= last) last = *next - 1;
  const auto end = static_cast<std::uint32_t>(last - facts.imageBase);
  item(functions,
       fmt::format(
           "{{\"module\": {}, \"start\": \"0x{:X}\", \"end\": \"0x{:X}\", \"manual\": true}}",
           module, rva, end));
}

}  // namespace

std::string BuildX64dbgDatabase(const ExportFacts& facts) {
  const std::vector<std::string> names = HostNames(facts, NameHost::X64dbg);
  const std::string module = JsonLiteral(LowerAscii(facts.moduleName));
  std::string labels;
  std::string comments;
  std::string functions;
  const auto item = [](std::string& list, const std::string& text) {
    list += list.empty() ? "\n" : ",\n";
    list += "    " + text;
  };
  const auto isFunction = [](const ExportSymbol& s) {
    return s.kind == ExportSymbolKind::Function || s.kind == ExportSymbolKind::Start;
  };
  std::vector<std::uint64_t> starts;
  for (const ExportSymbol& s : facts.symbols) {
    if (isFunction(s)) starts.push_back(s.address);
  }
  std::sort(starts.begin(), starts.end());
  // The top of the program's address space.
  const std::uint64_t top = facts.sixtyFourBit ? ~std::uint64_t{0} : 0xFFFFFFFFu;
  for (std::size_t i = 0; i < facts.symbols.size(); ++i) {
    const ExportSymbol& s = facts.symbols[i];
    // Module-relative addresses: a 64-bit module's RVAs are 32-bit too.
    const auto rva = static_cast<std::uint32_t>(s.address - facts.imageBase);
    if (s.kind == ExportSymbolKind::Start) {  // a function without a label
      AppendFunction(functions, item, facts, module, s, rva, starts, top);
      continue;
    }
    item(labels,
         fmt::format("{{\"module\": {}, \"address\": \"0x{:X}\", \"manual\": true, \"text\": {}}}",
                     module, rva, JsonLiteral(names[i])));
    const std::string comment = HostComment(s, names[i]);
    if (!comment.empty()) {
      item(
          comments,
          fmt::format("{{\"module\": {}, \"address\": \"0x{:X}\", \"manual\": true, \"text\": {}}}",
                      module, rva, JsonLiteral(OneLine(comment))));
    }
    if (s.kind == ExportSymbolKind::Function)
      AppendFunction(functions, item, facts, module, s, rva, starts, top);
  }
  const auto list = [](const std::string& items) {
    return "[" + items + (items.empty() ? "]" : "\n  ]");
  };
  return "{\n  \"labels\": " + list(labels) + ",\n  \"comments\": " + list(comments) +
         ",\n  \"functions\": " + list(functions) + "\n}\n";
}

}  // namespace quiva
