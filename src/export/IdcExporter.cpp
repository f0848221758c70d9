// The IDC script writer.
#include "export/IdcExporter.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "analysis/AnalyzerCore.h"
#include "core/Ansi.h"
#include "core/Errors.h"
#include "core/HexText.h"
#include "core/VmtLayout.h"
#include "export/CallPrototypes.h"
#include "export/ExportFacts.h"
#include "export/HostNames.h"
#include "export/ScriptSymbols.h"

namespace quiva {

namespace {

// The script's head: the VMT structure of the layout in force, laid at each
// class reference, one member per 4-byte slot from the class reference up to
// the VMT.
void AppendHead(std::string& out, std::span<const VmtHeaderMember> members,
                std::uint32_t memberSize) {
  for (const char* line : {"#include <idc.idc>", "static main()", "{", "auto id;", ""}) {
    out += line;
    out += "\r\n";
  }
  fmt::format_to(std::back_inserter(out), "id=AddStrucEx(-1, \"{}\", 0);\r\n\r\n", kVmtStructName);
  // A 64-bit program's members are quad words.
  const char* type = memberSize == 8 ? "FF_QWRD" : "FF_DWRD";
  std::size_t offset = 0;
  for (const VmtHeaderMember& member : members) {
    fmt::format_to(std::back_inserter(out), "AddStrucMember(id, {:<23} {:<3} {} | {}, -1, {});\r\n",
                   fmt::format("\"{}\",", member.name), fmt::format("{},", offset), type,
                   member.pointer ? "FF_0OFF" : "FF_DATA", memberSize);
    offset += memberSize;
  }
  out += "\r\n";
}

// The bytes an IDC literal escapes.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> needs{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) needs[byte] = true;
  needs['"'] = needs['\\'] = needs[0x7F] = true;
  return needs;
}();

// Whether any of eight bytes needs an escape: one below 0x20, a quote, a
// backslash or DEL (the usual tests for a zero or small byte in a word).
bool AnyNeedsEscape(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  return ((bytes - kOnes * 0x20) & ~bytes & kHighs) != 0 || hasZero(bytes ^ (kOnes * '"')) ||
         hasZero(bytes ^ (kOnes * '\\')) || hasZero(bytes ^ (kOnes * 0x7F));
}

// text as an IDC literal, at the end of out; runs of bytes that need no
// escape go in whole.
void AppendIdcStringLiteral(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Most text needs no escape: eight bytes at a time pass over it.
    while (i + 8 <= text.size()) {
      std::uint64_t eight = 0;
      std::memcpy(&eight, text.data() + i, 8);
      if (AnyNeedsEscape(eight)) break;
      i += 8;
    }
    if (i == text.size()) break;
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (!kNeedsEscape[byte]) continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        fmt::format_to(std::back_inserter(out), "\\x{:02X}", byte);
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

// The script's text, written in place piece by piece: a large program has
// tens of thousands of lines, and none of them is formatted or allocated on
// its own.
class Script {
 public:
  // Room for a large program's script at once: the pages are only touched as
  // the text grows, and it is never copied to a bigger buffer on the way.
  // digits: the fewest hex digits of an address (16 for an image with wide
  // addresses).
  explicit Script(unsigned digits) : digits_(digits) { text_.reserve(kInitialCapacity); }

  std::string& Text() { return text_; }
  void Line(std::string_view text) {
    text_ += text;
    text_ += "\r\n";
  }
  void Name(std::uint64_t address, std::string_view name) {
    text_ += "MakeNameEx(0x";
    AppendHex(text_, address, digits_);
    text_ += ", ";
    AppendIdcStringLiteral(text_, name);
    text_ += ", 0);\r\n";
  }
  void Struct(std::uint64_t address) {
    text_ += "MakeStructEx(0x";
    AppendHex(text_, address, digits_);
    text_ += ", -1, \"";
    text_ += kVmtStructName;
    text_ += "\");\r\n";
  }
  // The three lines that name a method start and make a function of it; a
  // function without a name gets the other two.
  void Function(std::uint64_t address, std::string_view name, bool named = true) {
    text_ += "MakeUnkn(0x";
    AppendHex(text_, address, digits_);
    text_ += ", 1);\r\n";
    if (named) Name(address, name);
    text_ += "MakeFunction(0x";
    AppendHex(text_, address, digits_);
    text_ += ", -1);\r\n";
  }
  // A proven method's declaration beside it and, where IDA can say it, its type.
  void Signature(std::uint64_t address, const MethodCall& call, std::string_view name) {
    text_ += "MakeComm(0x";
    AppendHex(text_, address, digits_);
    text_ += ", ";
    AppendIdcStringLiteral(text_, call.declaration);
    text_ += ");\r\n";
    if (const std::optional<std::string> prototype = IdaPrototype(call, name)) {
      text_ += "SetType(0x";
      AppendHex(text_, address, digits_);
      text_ += ", ";
      AppendIdcStringLiteral(text_, *prototype);
      text_ += ");\r\n";
    }
  }
  // Where a library name came from, beside it.
  void Origin(std::uint64_t address, std::string_view origin) {
    text_ += "MakeComm(0x";
    AppendHex(text_, address, digits_);
    text_ += ", ";
    AppendIdcStringLiteral(text_, "name from " + std::string(origin));
    text_ += ");\r\n";
  }
  std::string Take() { return std::move(text_); }

 private:
  static constexpr std::size_t kInitialCapacity = std::size_t{1} << 20;
  std::string text_;
  unsigned digits_;
};

}  // namespace

std::string IdcStringLiteral(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  AppendIdcStringLiteral(literal, text);
  return literal;
}

std::string BuildIdcScript(const IdcScriptInput& input) {
  Script script(input.wideAddresses ? 16 : 1);
  AppendHead(script.Text(), input.vmtMembers, input.memberSize);

  // A database takes one name for one address: a later address that would
  // get a name already given gets "_2", "_3", ..., as the host exports do.
  std::vector<std::string> names;
  names.reserve(input.symbols.size());
  for (const IdcSymbol& s : input.symbols) {
    if (s.kind != ExportSymbolKind::Start) names.push_back(s.name);
  }
  MakeNamesUnique(names);
  std::size_t next = 0;
  for (const IdcSymbol& s : input.symbols) {
    if (s.kind == ExportSymbolKind::Start) {
      script.Function(s.address, {}, false);
      continue;
    }
    const std::string& name = names[next++];
    switch (s.kind) {
      case ExportSymbolKind::Vmt:
        script.Name(s.address, name);
        script.Struct(s.address);
        break;
      case ExportSymbolKind::Function:
        script.Function(s.address, name);
        if (!s.origin.empty()) script.Origin(s.address, s.origin);
        if (s.call != nullptr) script.Signature(s.address, *s.call, name);
        break;
      case ExportSymbolKind::TypeInfo:
      case ExportSymbolKind::Import:
      case ExportSymbolKind::Start:
        script.Name(s.address, name);
        break;
    }
  }
  script.Line(std::string_view("}"));
  return script.Take();
}

std::string BuildIdcScript(IAnalyzerCore& core) {
  IdcScriptInput input;
  input.vmtMembers = VmtHeaderMembers(core.GetVmtLayout());
  std::vector<ScriptSymbol> symbols = GatherScriptSymbols(core);
  // Delphi 2010+ files prove their methods' signatures; earlier ones have none.
  std::unordered_map<std::uint32_t, MethodCall> calls;
  if (const auto* signatures = dynamic_cast<const MethodSignatures*>(&core))
    calls = signatures->ProvenCalls();
  input.symbols.reserve(symbols.size());
  for (ScriptSymbol& s : symbols) {
    const MethodCall* call = nullptr;
    if (s.kind == ExportSymbolKind::Function && !calls.empty()) {
      const auto found = calls.find(s.address);
      if (found != calls.end()) call = &found->second;
    }
    input.symbols.push_back({.address = s.address,
                             .kind = s.kind,
                             .name = std::move(s.name),
                             .origin = std::move(s.origin),
                             .call = call});
  }
  return BuildIdcScript(input);
}

std::string BuildIdcScript(const ExportFacts& facts) {
  IdcScriptInput input;
  const ExportVmtHeader header = VmtHeaderOf(facts);
  input.vmtMembers = header.members;
  input.memberSize = header.memberSize;
  input.wideAddresses = facts.wideAddresses;
  input.symbols.reserve(facts.symbols.size());
  for (const ExportSymbol& s : facts.symbols) {
    // The script holds the image's bytes; the facts' UTF-8 names convert
    // back exactly.
    input.symbols.push_back({.address = s.address,
                             .kind = s.kind,
                             .name = Utf8ToAnsi(s.name).value_or(s.name),
                             .origin = s.origin,
                             .call = s.call ? &*s.call : nullptr});
  }
  return BuildIdcScript(input);
}

void WriteIdcScript(IAnalyzerCore& core, const std::string& path) {
  // The script is built first, so a failing scan leaves no half-written file.
  const std::string script = BuildIdcScript(core);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw EFCreateError(path, std::strerror(errno));
  file.write(script.data(), static_cast<std::streamsize>(script.size()));
  file.close();
  if (!file) throw EFCreateError(path, std::strerror(errno));
}

}  // namespace quiva
