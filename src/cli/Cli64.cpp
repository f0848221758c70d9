// info, classes, names, decl and list of a 64-bit program.
#include "cli/Cli64.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "analysis/Declaration64.h"
#include "analysis/Members64.h"
#include "analysis/OpenChecks.h"
#include "analysis/Program64Exports.h"
#include "cli/Cli.h"
#include "cli/CliExport.h"
#include "cli/CliText.h"
#include "cli/CommandTable.h"
#include "core/AddressText.h"
#include "core/Ansi.h"
#include "core/FileBytes.h"
#include "core/IntegerReading.h"
#include "disasm/DisAsm.h"
#include "export/ExportFacts.h"
#include "export/HostExporters.h"
#include "export/IdcExporter.h"
#include "report/JsonReport.h"
#include "symbols/ImportDirectory.h"

namespace quiva::cli {

namespace {

// A routine without exception-directory entry ends at its first return; a
// run of bytes that never returns stops here.
constexpr std::size_t kMaxListedInstructions = 4096;

// Names match in any ASCII case, as the go-to of the 32-bit commands matches.
bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string Address(const Program64& p, std::uint64_t va) { return AddressText(p.Image(), va); }

// A hex address as typed: 1 to 16 digits, "0x" or "$" in front allowed.
std::optional<std::uint64_t> ParseHex64(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  } else if (text.starts_with("$")) {
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  return value;
}

// A class by exact name, else by name in any case, else by hex reference or
// VMT address.
const Class64* FindClass(const Program64& p, const std::string& typed) {
  const std::string name = Utf8ToAnsi(typed).value_or(typed);
  const std::vector<Class64>& classes = p.Classes().classes;
  for (const Class64& c : classes) {
    if (c.name == name) return &c;
  }
  for (const Class64& c : classes) {
    if (SameText(c.name, name)) return &c;
  }
  if (const std::optional<std::uint64_t> va = ParseHex64(typed)) {
    for (const Class64& c : classes) {
      if (c.reference == *va || c.vmt == *va) return &c;
    }
  }
  return nullptr;
}

// The names of imported functions by their slots' whole addresses.
std::vector<Name64> ImportNames(const PeImage& image) {
  std::vector<Name64> names;
  for (const ImportedFunction& f : ReadImports(image).functions) {
    if (f.byOrdinal) continue;
    names.push_back({WholeAddress(image, f.slot), f.name});
  }
  std::sort(names.begin(), names.end(),
            [](const Name64& a, const Name64& b) { return a.address < b.address; });
  return names;
}

const std::string* ImportAt(const std::vector<Name64>& imports, std::uint64_t va) {
  const auto found =
      std::lower_bound(imports.begin(), imports.end(), va,
                       [](const Name64& n, std::uint64_t a) { return n.address < a; });
  return found != imports.end() && found->address == va ? &found->name : nullptr;
}

// What ADDR names: a name of the analysis, a class (its VMT), a hex address.
std::optional<std::uint64_t> ResolveAddress(const Program64& p, const std::string& typed) {
  const std::string name = Utf8ToAnsi(typed).value_or(typed);
  for (const Name64& n : p.Names()) {
    if (SameText(n.name, name)) return n.address;
  }
  for (const Class64& c : p.Classes().classes) {
    if (SameText(c.name, name)) return c.vmt;
  }
  return ParseHex64(typed);
}

// Whether the DOS header leads to NT headers whose optional header has the
// PE32+ magic; the headers lie within the file's first 64 KB and 26 bytes.
bool SaysPe32Plus(const std::string& path) {
  constexpr std::size_t kHead = 0x10000 + 26;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> head(kHead);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(kHead));
  head.resize(static_cast<std::size_t>(in.gcount()));
  ByteCursor dos(head);
  if (dos.U16() != 0x5A4D) return false;  // "MZ"
  dos.Seek(60);
  const std::uint32_t lfanew = dos.U32();
  ByteCursor nt(head);
  nt.Seek(lfanew);
  if (nt.U32() != 0x00004550) return false;  // "PE\0\0"
  nt.Skip(20);
  return nt.Ok() && nt.U16() == PeImage::kPe32PlusMagic;
}

// The instructions of a function that its control flow reaches from its
// start, in address order: jumps within its bytes are followed, a return or
// an unconditional jump ends a path. Bounded by the function's bytes and by
// kMaxListedInstructions; an instruction that cannot be decoded ends its
// path, and the error follows the listing.
template <typename Decode>
int ListFlow64(const Command64Context& c, std::size_t size, const Decode& decode) {
  std::map<std::size_t, std::string> lines;
  std::vector<std::size_t> work = {0};
  std::string error;
  while (!work.empty() && lines.size() < kMaxListedInstructions) {
    std::size_t position = work.back();
    work.pop_back();
    while (position < size && !lines.contains(position) && lines.size() < kMaxListedInstructions) {
      const auto next = [&]() -> std::optional<decltype(decode(position))> {
        try {
          return decode(position);
        } catch (const std::exception& e) {
          if (error.empty()) error = e.what();
          return std::nullopt;
        }
      }();
      if (!next) break;
      lines.emplace(position, next->line);
      const RelativeOperand& relative = next->relative;
      // The target's distance from the start; a jump out of the function is a tail call.
      const std::uint64_t start = next->address - position;
      if (relative.present() && relative.kind == 'j' && relative.target >= start &&
          relative.target - start < size) {
        work.push_back(static_cast<std::size_t>(relative.target - start));
      }
      if (next->mnemonic == "jmp" || next->mnemonic.starts_with("ret")) break;
      position += next->length;
    }
  }
  for (const auto& [position, line] : lines) c.out << ShownImageText(line) << '\n';
  if (!error.empty()) {
    ReportError(c.out, c.err, error);
    return kAnalysisError;
  }
  return kSuccess;
}

}  // namespace

std::unique_ptr<Program64> OpenSixtyFourBit(const std::string& path) {
  try {
    // The optional header's magic decides from the file's first bytes, so
    // that a 32-bit program is not read twice.
    if (!SaysPe32Plus(path)) return nullptr;
    auto image = std::make_unique<PeImage>(ReadWholeFile(path));
    image->ReadHeaders();
    if (!image->IsPe32Plus() || TruncationOf(*image, path)) return nullptr;
    return std::make_unique<Program64>(std::move(image));
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string NotDelphi64Message(const std::string& path) {
  return "\"" + path +
         "\" is not a Delphi program (it is a 64-bit program in which no Delphi class and "
         "no compiler version was found)";
}

int RunInfo64(const Command64Context& c) {
  for (const std::string& line : c.program.Log(c.args.Text("FILE"))) {
    c.out << ShownText(line) << '\n';
  }
  return kSuccess;
}

int RunClasses64(const Command64Context& c) {
  for (const Class64& k : c.program.Classes().classes) {
    c.out << Address(c.program, k.reference) << ' ' << ShownImageText(k.name) << '\n';
  }
  return kSuccess;
}

int RunNames64(const Command64Context& c) {
  for (const Name64& n : c.program.Names()) {
    c.out << Address(c.program, n.address) << ' ' << ShownImageText(n.name) << '\n';
  }
  return kSuccess;
}

int RunDecl64(const Command64Context& c) {
  const Program64& p = c.program;
  std::vector<const Class64*> wanted;
  bool ok = true;
  if (c.args.Flag("--all")) {
    for (const Class64& k : p.Classes().classes) wanted.push_back(&k);
  } else {
    for (const std::string& typed : c.args.List("ITEMS")) {
      if (const Class64* k = FindClass(p, typed)) {
        wanted.push_back(k);
      } else {
        ReportError(c.out, c.err, "Class not found: " + typed);
        ok = false;
      }
    }
  }
  for (const Class64* k : wanted) {
    const std::vector<std::string> lines = ClassDeclaration64(p, *k);
    if (lines.empty()) continue;
    for (const std::string& line : lines) c.out << ShownImageText(line) << '\n';
    c.out << '\n';
  }
  return ok ? kSuccess : kAnalysisError;
}

int RunList64(const Command64Context& c) {
  const Program64& p = c.program;
  const PeImage& image = p.Image();
  const bool flow = c.args.Flag("--flow");
  const std::string& typed = c.args.Text("ADDR");
  std::optional<std::uint64_t> va = ResolveAddress(p, typed);
  if (!va) {
    c.err << "quiva-cli: not a name or a hex address: " << ShownText(typed) << "\n";
    return kUsageError;
  }
  std::optional<std::uint32_t> rva = p.RvaOf(*va);
  if (!rva) {
    c.err << "quiva-cli: address $" << Address(p, *va) << " is in no section\n";
    return kAnalysisError;
  }
  // A function of the exception directory is listed to its end; other code
  // to its first return. By its flow, the function that holds the address
  // is listed from its start.
  const FunctionBounds* bounds = FunctionAt(p.Functions().functions, *rva);
  if (flow) {
    if (bounds == nullptr) {
      c.err << "quiva-cli: no routine found at $" << Address(p, *va) << "\n";
      return kAnalysisError;
    }
    rva = bounds->start;
    va = image.ImageBase64() + bounds->start;
  }
  const std::span<const std::uint8_t> bytes =
      image.BytesAtRva(*rva, bounds != nullptr ? bounds->end - *rva : PeImage::kAllBytes);
  const bool annotate = !c.args.Flag("--raw");
  const std::vector<Name64> imports = annotate ? ImportNames(image) : std::vector<Name64>();
  const auto nameOf = [&](std::uint64_t target) -> const std::string* {
    if (const std::string* name = p.NameAt(target)) return name;
    if (const std::string* name = ImportAt(imports, target)) return name;
    // A class's VMT or reference, or a cell that holds one.
    if (const Class64* k = p.ClassAt(target)) return &k->name;
    if (const std::optional<std::uint32_t> cell = p.RvaOf(target)) {
      ByteCursor at = image.CursorAtRva(*cell, 8);
      const std::uint64_t value = at.U64();
      if (const Class64* k = at.Ok() ? p.ClassAt(value) : nullptr) return &k->name;
    }
    return nullptr;
  };

  TDisAsm decoder(MachineMode::Long64);
  std::vector<std::string> beside;
  decoder.OnAddress = [&](std::uintptr_t, std::size_t, std::uint64_t value, std::string&) {
    if (const std::string* name = nameOf(value)) beside.push_back(*name);
  };
  struct Instruction {
    std::uint32_t length = 0;
    std::string line;
    std::string mnemonic;
    RelativeOperand relative;
    std::uint64_t address = 0;
  };
  // One instruction at a position of bytes, its line named; throws what the
  // decoder throws.
  const auto decode = [&](std::size_t position) {
    Instruction i;
    std::string text;
    beside.clear();
    decoder.Disassemble(bytes, position, *va + position, i.length, text, &i.relative);
    i.mnemonic = text.substr(0, text.find(' '));
    // A relative operand shows its target, at the image's width.
    const RelativeOperand& relative = i.relative;
    if (relative.present() && relative.textPosition + relative.textLength <= text.size()) {
      text.replace(relative.textPosition, relative.textLength, "$" + Address(p, relative.target));
      if (const std::string* name = nameOf(relative.target)) beside.push_back(*name);
    }
    i.address = *va + position;
    i.line = Address(p, i.address) + ' ' + text;
    if (annotate && !beside.empty()) {
      i.line += "  ;";
      for (const std::string& name : beside) i.line += ' ' + name;
    }
    return i;
  };

  if (const std::string* name = annotate ? p.NameAt(*va) : nullptr) {
    c.out << ShownImageText(*name) << ":\n";
  }
  if (flow) return ListFlow64(c, bytes.size(), decode);
  std::size_t position = 0;
  for (std::size_t count = 0; position < bytes.size() && count < kMaxListedInstructions; ++count) {
    Instruction i;
    try {
      i = decode(position);
    } catch (const std::exception& e) {
      ReportError(c.out, c.err, e.what());
      return kAnalysisError;
    }
    c.out << ShownImageText(i.line) << '\n';
    position += i.length;
    const std::uint8_t opcode = bytes[position - i.length];
    if (bounds == nullptr && (i.mnemonic.starts_with("ret") || opcode == 0xC3)) break;
  }
  return kSuccess;
}

namespace {

// The text to -o, or to stdout without it.
int Emit(const Command64Context& c, const std::string& text) {
  const std::string& output = c.args.Text("-o");
  if (output.empty()) {
    c.out << text;
    return kSuccess;
  }
  std::ofstream file(output, std::ios::binary);
  file << text;
  file.close();
  if (!file) {
    ReportError(c.out, c.err, "cannot write \"" + output + "\"");
    return kAnalysisError;
  }
  return kSuccess;
}

ExportFacts FactsOf(const Command64Context& c) {
  return ExportFactsOf(c.program, std::filesystem::path(c.args.Text("FILE")).filename().string());
}

}  // namespace

int RunExport64(const Command64Context& c) {
  const std::string& format = c.args.Text("--format");
  const std::optional<HostFormat> host = ParseHostFormat(format);
  if (!host) {
    c.err << "quiva-cli: " << *ExportFormatError(format) << "\n";
    return kUsageError;
  }
  return Emit(c, BuildHostExport(FactsOf(c), *host));
}

int RunIdc64(const Command64Context& c) { return Emit(c, BuildIdcScript(FactsOf(c))); }

int RunJson64(const Command64Context& c) {
  c.out << BuildJsonReport64(c.program, c.args.Text("FILE")).dump(2) << '\n';
  return kSuccess;
}

}  // namespace quiva::cli
