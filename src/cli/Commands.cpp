// The rows of quiva-cli's command table. A new command is one row here and a
// handler beside its kind (cli/AnalysisCommands.h, cli/CliForms.h, ...).
#include <stdexcept>

#include "cli/AnalysisCommands.h"
#include "cli/Cli.h"
#include "cli/CliBatch.h"
#include "cli/CliDisasm.h"
#include "cli/CliExport.h"
#include "cli/CliFlow.h"
#include "cli/CliForms.h"
#include "cli/CliSignatures.h"
#include "cli/CliSymbols.h"
#include "cli/CommandTable.h"

namespace quiva::cli {

namespace {

// Shared by every row that studies one executable. Each of those rows reads it back as
// Text("FILE"): the name here, not the shown word, is the key a handler must use.
const ArgSpec kFile{ArgKind::Positional, "FILE", "FILE", "the executable to study", true};
// Optional -o shared by the idc and export rows. The recover and signatures rows declare their own
// -o, with a different shown word, and make it required.
const ArgSpec kOutput{ArgKind::Option, "-o", "OUT", "the file to write; stdout without it"};

// Serves the dfm, events and recover rows. Lookup throws std::logic_error for a name a row does
// not declare, so NAMES is read only for dfm, and -o and --force only for recover. For events, an
// empty list, an empty path and false go in their place.
int RunFormsRow(const CommandContext& c, const char* command) {
  // Only the arguments the command's row declares.
  const bool dfm = command == std::string_view("dfm");
  // Comparing against a string_view compares the text. A bare == between two C strings would
  // compare pointers.
  const bool recover = command == std::string_view("recover");
  // The braced argument fills the request's fields in this order: command name, FILE, names,
  // output folder, force, compiler.
  return RunFormsCommand(
      {command, c.args.Text("FILE"), dfm ? c.args.List("NAMES") : std::vector<std::string>(),
       recover ? c.args.Text("-o") : std::string(), recover && c.args.Flag("--force"), c.compiler},
      c.core, c.out, c.err);
}

// Static for the program's life, so the span Commands() returns does not dangle. Designated
// initializers must follow Command's member order. A member a row skips keeps its default: no
// check, --compiler looked at, no log on failure, and no handler64, so that row refuses a 64-bit
// program. Of these rows, info, classes, names, json, decl, idc, export and list set one.
const std::vector<Command> kCommands = {
    {.name = "info",
     .args = {kFile},
     .help = "the analysis log: file, compiler, section, object, form and type counts",
     .example = "quiva-cli info Project1.exe",
     .run = Run::OnAnalysis,
     .handler = RunInfo,
     .logOnFailure = true,
     .handler64 = RunInfo64},
    {.name = "classes",
     .args = {kFile},
     .help = "every class found: class reference and name",
     .example = "quiva-cli classes Project1.exe",
     .run = Run::OnAnalysis,
     .handler = RunClasses,
     .handler64 = RunClasses64},
    {.name = "forms",
     .args = {kFile},
     .help = "every form: class reference and Unit.TClass",
     .example = "quiva-cli forms Project1.exe",
     .run = Run::OnAnalysis,
     .handler = RunForms},
    {.name = "types",
     .args = {kFile},
     .help = "every type-information record: reference, kind and name",
     .example = "quiva-cli types Project1.exe",
     .run = Run::OnAnalysis,
     .handler = RunTypes},
    {.name = "names",
     .args = {kFile},
     .help = "the name table right after the analysis: address and name",
     .example = "quiva-cli names Project1.exe",
     .run = Run::OnAnalysis,
     .handler = RunNames,
     .handler64 = RunNames64},
    {.name = "json",
     .args = {kFile},
     .help = "everything the other commands print about FILE, as one JSON document",
     .example = "quiva-cli json Project1.exe > Project1.json",
     .run = Run::OnAnalysis,
     .handler = RunJson,
     .handler64 = RunJson64},
    {.name = "decl",
     .args = {kFile,
              {ArgKind::Positionals, "ITEMS", "CLASS",
               "a class name, hex class reference or VMT address"},
              {ArgKind::Flag, "--all", "", "every class"}},
     .help = "the declaration of each class named, or of every class",
     .example = "quiva-cli decl Project1.exe TForm1 0x45A1B4",
     .run = Run::OnAnalysis,
     .handler = RunDecl,
     .check = [](const CommandValues& a) { return CheckNamesOrAll(a, "decl"); },
     .handler64 = RunDecl64},
    {.name = "typeinfo",
     .args = {kFile,
              {ArgKind::Positionals, "ITEMS", "TYPE",
               "a type name, hex reference or record address"},
              {ArgKind::Flag, "--all", "", "every type-information record"}},
     .help = "the printout of each type named, or of every type",
     .example = "quiva-cli typeinfo Project1.exe TAlign",
     .run = Run::OnAnalysis,
     .handler = RunTypeInfo,
     .check = [](const CommandValues& a) { return CheckNamesOrAll(a, "typeinfo"); }},
    {.name = "methods",
     .args = {kFile,
              {ArgKind::Positionals, "ITEMS", "CLASS",
               "a class or record name, hex class reference or VMT address; none: every\n"
               "class and record"}},
     .help = "every method with code that the extended type information of a Delphi 2010\n"
             "or later program declares, classes' and records': address and declaration",
     .example = "quiva-cli methods Setup.exe TObject",
     .run = Run::OnAnalysis,
     .handler = RunMethods},
    {.name = "idc",
     .args = {kFile, kOutput},
     .help = "the IDC script for IDA (CR LF line ends)",
     .example = "quiva-cli idc Project1.exe -o Project1.idc",
     .run = Run::OnAnalysis,
     .handler = RunIdc,
     .handler64 = RunIdc64},
    {.name = "export",
     .args = {kFile, {ArgKind::Option, "--format", "F", kExportFormats, true}, kOutput},
     .help = "the names for another tool: idapython (IDA 7.4 to 9.x), ghidra (Ghidra 10\n"
             "and 11), x64dbg (its database) or map (a MAP file)",
     .example = "quiva-cli export Project1.exe --format ghidra -o Project1.py",
     .run = Run::OnAnalysis,
     .handler =
         [](const CommandContext& c) {
           // A lambda that captures nothing converts to the plain function pointer that handler
           // holds. --format is required in this row, and the row's check also vets it through
           // ExportFormatError.
           return RunExport(c.core, c.args.Text("--format"), c.args.Text("-o"), c.out, c.err);
         },
     .check = [](const CommandValues& a) { return ExportFormatError(a.Text("--format")); },
     .handler64 = RunExport64},
    {.name = "list",
     .args = {kFile,
              {ArgKind::Positional, "ADDR", "ADDR", "a name or a hex address", true},
              {ArgKind::Flag, "--raw", "", "without the Delphi annotation"},
              {ArgKind::Flag, "--names", "", "each line followed by the names it refers to"},
              {ArgKind::Flag, "--flow", "",
               "the whole routine by its control flow, in address order"}},
     .help = "the routine at ADDR, annotated unless --raw. ADDR is a hex address or a\n"
             "name: the name table's, an export's, an import's with or without its DLL,\n"
             "a class's; in any case when that names one address",
     .example = "quiva-cli list Project1.exe start --names",
     .run = Run::OnAnalysis,
     .handler =
         [](const CommandContext& c) {
           // The three flags go into RunList's options by designated initializer. The row declares
           // all three, so none of these lookups names an argument the row lacks.
           return RunList(c.core, c.args.Text("ADDR"),
                          {.raw = c.args.Flag("--raw"),
                           .names = c.args.Flag("--names"),
                           .flow = c.args.Flag("--flow")},
                          c.out, c.err);
         },
     .handler64 = RunList64},
    {.name = "xrefs",
     .args = {kFile, {ArgKind::Positional, "ADDR", "ADDR", "a name or a hex address", true}},
     .help = "every reference to ADDR (a class: its VMT and class reference): the\n"
             "instruction's address, call, jump, read, write or address, and its routine",
     .example = "quiva-cli xrefs Project1.exe TForm1",
     .run = Run::OnAnalysis,
     .handler =
         [](const CommandContext& c) {
           // Only ADDR is passed. The row runs OnAnalysis, so the open flow has already run on
           // FILE before this handler.
           return RunXrefs(c.core, c.args.Text("ADDR"), c.out, c.err);
         }},
    {.name = "strings",
     .args = {kFile},
     .help = "every text constant: address, encoding (long, unicode, short, ansi, wide,\n"
             "wide-z, resource), count of references (- for a resource string), text",
     .example = "quiva-cli strings Project1.exe",
     .run = Run::OnAnalysis,
     .handler = [](const CommandContext& c) { return RunStrings(c.core, c.out); }},
    {.name = "search",
     .args = {kFile,
              {ArgKind::Positional, "TEXT", "TEXT", "the text to look for", true},
              {ArgKind::Flag, "--exact", "", "the whole name, not a part of it"}},
     .help = "the classes of the hierarchy whose name holds TEXT, in any case",
     .example = "quiva-cli search Project1.exe form",
     .run = Run::OnAnalysis,
     .handler = RunSearch},
    {.name = "batch",
     .args = {{ArgKind::Positionals, "PATH", "PATH", "files and folders", true},
              {ArgKind::Count, "--jobs", "N", "analyses at once (default: the processors)"},
              {ArgKind::Option, "--out", "FILE.jsonl",
               "the JSON Lines file, resumed when it exists"},
              {ArgKind::Option, "--shard", "K/N", "this machine's share of the files"}},
     .help = "every PE file under PATH, one JSON line each: path, size, sha256, outcome\n"
             "(analysed, not_delphi, packed, damaged, truncated, unsupported), compiler,\n"
             "message and the json report",
     .example = "quiva-cli batch --jobs 2 --out corpus.jsonl samples/",
     .run = Run::Alone,
     .handler = RunBatchCommand,
     .check = CheckBatchCommand},
    {.name = "dfm",
     .args = {kFile, {ArgKind::Positionals, "NAMES", "NAME", "a resource or class name"}},
     .help = "the text of every form resource, or of those named; any PE file",
     .example = "quiva-cli dfm Project1.exe TForm1",
     .run = Run::Alone,
     .handler = [](const CommandContext& c) { return RunFormsRow(c, "dfm"); }},
    {.name = "events",
     .args = {kFile},
     .help = "every event binding: handler address, form class, Component.Event, handler",
     .example = "quiva-cli events Project1.exe",
     .run = Run::Alone,
     .handler = [](const CommandContext& c) { return RunFormsRow(c, "events"); }},
    {.name = "recover",
     .args = {kFile,
              {ArgKind::Option, "-o", "DIR", "the folder to write into", true},
              {ArgKind::Flag, "--force", "", "overwrite files that exist"}},
     .help = "a project: per form Unit.dfm and Unit.pas (C++Builder: Unit.h), and\n"
             "Project.dpr creating the forms the start-up code creates",
     .example = "quiva-cli recover Project1.exe -o recovered",
     .run = Run::Alone,
     .handler = [](const CommandContext& c) { return RunFormsRow(c, "recover"); }},
    {.name = "imports",
     .args = {kFile},
     .help = "every imported function: slot address, DLL and name or #ordinal, delay-load\n"
             "imports marked (delay-load); any PE file",
     .example = "quiva-cli imports Project1.exe",
     .run = Run::OnImage,
     .handler =
         [](const CommandContext& c) {
           // Run::OnImage does nothing before the handler, so the handler is given the FILE path
           // to open the image itself. The core is closed again after it returns.
           return RunImports(c.core, c.args.Text("FILE"), c.out, c.err);
         }},
    {.name = "exports",
     .args = {kFile},
     .help = "every export: address and name or #ordinal (a forwarder: its target); any PE file",
     .example = "quiva-cli exports Project1.dll",
     .run = Run::OnImage,
     .handler =
         [](const CommandContext& c) {
           // As for imports, the handler gets the path rather than an analysed core, since no
           // analysis runs for this row and any PE file is accepted.
           return RunExports(c.core, c.args.Text("FILE"), c.out, c.err);
         }},
    {.name = "signatures",
     .args = {{ArgKind::Positional, "ACTION", "make", "what to do: make", true},
              {ArgKind::Positionals, "PACKAGES", "PACKAGE",
               "a Delphi or C++Builder package (a 32-bit .bpl), by its path", true},
              {ArgKind::Option, "-o", "FILE.qsig", "the signature file to write", true}},
     .help = "a signature file of the packages' exported routines and classes, for\n"
             "--signatures: names in Delphi's form, masked leading bytes, length, checksum\n"
             "and callees of each routine, the VMT slots of each class",
     .example = "quiva-cli signatures make rtl120.bpl vcl120.bpl -o delphi2009.qsig",
     .run = Run::Alone,
     .handler = RunSignaturesMake,
     .check = CheckSignaturesCommand,
     .usesCompiler = false},
    {.name = "decode",
     .args = {{ArgKind::Positionals, "HEX", "HEX", "hex digits, blanks allowed", true}},
     .help = "the decoder over the given bytes, from offset 0 (no FILE)",
     .example = "quiva-cli decode 55 8BEC 33C0",
     .run = Run::Alone,
     .handler = [](const CommandContext& c) { return RunDecode(c.args.List("HEX"), c.out, c.err); },
     .usesCompiler = false},
};

// Shared by the four getters. The maps' std::less<> comparator lets find take the string_view
// directly, without building a std::string key for each lookup.
template <typename Map>
const auto& Lookup(const Map& map, std::string_view name) {
  const auto found = map.find(name);
  // The getters are const, so they cannot fall back on the inserting operator[]. A name that was
  // never written throws std::logic_error naming it, which makes a table fault fail loudly instead
  // of reading a default.
  if (found == map.end()) throw std::logic_error("no argument " + std::string(name));
  // A reference into the map. It stays valid as long as the CommandValues lives, because std::map
  // keeps element references valid across later inserts through the slot methods.
  return found->second;
}

}  // namespace

// The vector converts to a span over its own storage.
std::span<const Command> Commands() { return kCommands; }

// The four maps are separate, so a name is found only through the getter of the kind whose slot
// the value was written to.
const std::string& CommandValues::Text(std::string_view name) const { return Lookup(texts_, name); }
const std::vector<std::string>& CommandValues::List(std::string_view name) const {
  return Lookup(lists_, name);
}
bool CommandValues::Flag(std::string_view name) const { return Lookup(flags_, name); }
// Flag and Count return by value; Text and List hand out references into their maps.
unsigned CommandValues::Count(std::string_view name) const { return Lookup(counts_, name); }

}  // namespace quiva::cli
