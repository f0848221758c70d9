// Command-line parsing and the commands of quiva-cli.
#include "cli/Cli.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>

#include "analysis/QuivaCore.h"
#include "cli/CliBatch.h"
#include "cli/CliDisasm.h"
#include "cli/CliExport.h"
#include "cli/CliForms.h"
#include "cli/CliOpenFlow.h"
#include "cli/CliQuery.h"
#include "cli/CliSymbols.h"
#include "cli/CliText.h"
#include "cli/JsonReport.h"
#include "core/Ansi.h"
#include "export/IdcExporter.h"
#include "typeinfo/ObjectSearch.h"
#include "typeinfo/TypeKinds.h"

namespace quiva::cli {

namespace {

constexpr const char* kCommandHelp = R"(Commands (FILE is the executable to study):
  info FILE                 the analysis log: file, compiler, section, object, form and type counts
                              quiva-cli info Project1.exe
  classes FILE              every class found: class reference and name
                              quiva-cli classes Project1.exe
  forms FILE                every form: class reference and unit.class
  types FILE                every type-information record: reference, kind and name
  names FILE                the name table right after the analysis: address and name
  decl FILE CLASS...        the declaration of each class, by name or by hex class
  decl FILE --all           reference or VMT address
                              quiva-cli decl Project1.exe TForm1 0x45A1B4
  typeinfo FILE TYPE...     the printout of each type, by name or by hex reference
  typeinfo FILE --all       or record address
                              quiva-cli typeinfo Project1.exe TAlign
  idc FILE [-o OUT]         the IDC script for IDA, to OUT or to stdout
                              quiva-cli idc Project1.exe -o Project1.exe.idc
  export FILE --format F [-o OUT]
                            the names for another tool, F one of idapython, ghidra,
                            x64dbg or map, to OUT or to stdout
                              quiva-cli export Project1.exe --format ghidra -o Project1.py
  list FILE ADDR [--raw]    the routine at ADDR, annotated unless --raw: a hex address or
       [--names]            a name (the name table's, an export's, an import's with or
                            without its DLL, a class's; any case when that is unique);
                            with --names each line ends in the names it refers to
                              quiva-cli list Project1.exe start --names
  search FILE TEXT          the classes of the hierarchy whose name holds TEXT, in any case
  search FILE TEXT --exact    quiva-cli search Project1.exe form
  imports FILE              every imported function: slot address, DLL and name or #ordinal,
                            delay-load imports marked (delay-load); any PE file
  exports FILE              every export: address and name or #ordinal (a forwarder: its
                            target); any PE file
  decode HEX...             decode bytes from offset 0 (no FILE)
                              quiva-cli decode 55 8BEC 33C0
  json FILE                 everything above as one JSON document
  batch [--jobs N] [--out FILE.jsonl] [--shard K/N] PATH...
                            every PE file under PATH, one JSON line each: path, size,
                            sha256, outcome (analysed, not_delphi, packed, damaged,
                            truncated, unsupported), compiler, message and the json
                            report; --out resumes an interrupted run
                              quiva-cli batch --jobs 2 --out corpus.jsonl samples/
  dfm FILE [NAME...]        the text of every form resource, or of those named (any PE file)
                              quiva-cli dfm Project1.exe TForm1
  events FILE               every event binding: handler address, form class, Component.Event, handler
  recover FILE -o DIR       a project: per form Unit.dfm and Unit.pas (C++Builder: Unit.h),
                            and Project.dpr creating the forms the start-up code creates
                              quiva-cli recover Project1.exe -o recovered [--force]

When the compiler version cannot be detected, name it with --compiler TEXT, e.g.
  quiva-cli --compiler "Borland Delphi 2009" classes Project1.exe
(Delphi 2 to 12: "Delphi 2", "Delphi 3", "Delphi 7", "Delphi 2009", "Delphi XE2", ...)
Results go to stdout; errors and warnings to stderr, after "quiva-cli: ".
Exit status: 0 success, 1 an analysis error (also a packed, truncated, 64-bit or
non-Delphi file, and a damaged table of the file: each is reported once on stderr,
after the output), 2 a usage error. quiva-cli --version prints the version.)";

void PrintLine(std::ostream& out, std::string_view ansiText) {
  out << ShownImageText(ansiText) << '\n';
}

// The open flow's log lines hold the path and the version text as they were
// given, not image text: they are printed as they stand, controls escaped.
void PrintLog(std::ostream& out, const std::vector<std::string>& log) {
  for (const std::string& line : log) out << ShownText(line) << '\n';
}

// The member tables the analysis found damaged, each reported once on the
// error stream after everything printed; true when there was one.
bool ReportDamagedTables(const TQUIVACORE& core, std::ostream& out, std::ostream& err) {
  const TableDamageLog* damage = core.DamagedTables();
  if (damage == nullptr || damage->All().empty()) return false;
  out.flush();
  for (const TableDamage& d : damage->All()) err << "quiva-cli: " << d.Message() << "\n";
  return true;
}

void PrintVersionChoices(std::ostream& err) {
  for (const char* choice : kVersionChoices) err << "  \"" << choice << "\"\n";
}

void PrintEntries(std::ostream& out, const TextList* list) {
  if (list == nullptr) return;
  for (const TextListEntry& e : *list)
    out << fmt::format("{:08X} ", e.value) << ShownImageText(e.text) << '\n';
}

// What a typed argument of decl or typeinfo finds: the entry of that name,
// else of that hex reference, else the entry whose reference lies `offset`
// bytes from the typed address (the VMT or the type record that code uses).
std::optional<std::uint32_t> FindTarget(const TextList& list, const std::string& typed,
                                        std::int64_t offset) {
  if (const auto found = FindEntry(list, typed)) return found;
  const auto address = ParseHexAddress(typed);
  if (!address) return std::nullopt;
  const auto reference = static_cast<std::uint32_t>(*address + offset);
  for (const TextListEntry& e : list) {
    if (e.value == reference) return e.value;
  }
  return std::nullopt;
}

// Prints one declaration or printout per argument; false when any failed.
// produce prints one and returns the error's message when it fails.
template <typename Produce>
bool PrintEach(std::ostream& out, std::ostream& err, const TextList& list,
               const std::vector<std::string>& wanted, bool all, std::int64_t offset,
               const char* notFound, Produce produce) {
  bool ok = true;
  // What was typed, shown as typed when it names nothing, and what it found.
  std::vector<std::pair<std::string, std::optional<std::uint32_t>>> targets;
  if (all) {
    for (const TextListEntry& e : list) targets.emplace_back(std::string(), e.value);
  } else {
    for (const std::string& w : wanted) targets.emplace_back(w, FindTarget(list, w, offset));
  }
  for (const auto& [typed, address] : targets) {
    if (!address) {
      ReportError(out, err, notFound + typed);
      ok = false;
      continue;
    }
    if (const std::optional<std::string> error = produce(*address)) {
      std::string name;
      for (const TextListEntry& e : list) {
        if (e.value == *address) {
          name = AnsiToUtf8(e.text);
          break;
        }
      }
      ReportError(out, err, name + ": " + *error);
      ok = false;
    }
  }
  return ok;
}

// The first word where a command belongs, when it names none; the value of
// --compiler is no such word.
std::optional<std::string> UnknownCommand(CLI::App& app, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--compiler") {
      ++i;
      continue;
    }
    if (word.rfind('-', 0) == 0) continue;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
      if (sub->get_name() == word) return std::nullopt;
    }
    return word;
  }
  return std::nullopt;
}

struct Options {
  std::optional<std::string> compiler;
  std::string command;
  std::string file;
  std::vector<std::string> items;
  bool all = false;
  bool raw = false;
  bool force = false;
  bool names = false;
  std::string output;
  std::string address;
  std::string text;
  bool exact = false;
  std::string format;
  unsigned jobs = 0;
  std::string shard;
};

}  // namespace

int RunCommand(const Options& options, TQUIVACORE& core, std::ostream& out, std::ostream& err);

int RunCli(const std::vector<std::string>& args, TQUIVACORE& core, std::ostream& out,
           std::ostream& err) {
  Options options;
  CLI::App app{"quiva-cli: study 32-bit executables built with Delphi 2 to 2009", "quiva-cli"};
  app.footer(kCommandHelp);
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("--compiler", options.compiler, "the compiler version text to use");
  app.set_version_flag("--version", std::string("quiva-cli ") + QUIVA_VERSION,
                       "print the program's version and exit");

  auto fileCommand = [&](const char* name, const char* help) {
    CLI::App* sub = app.add_subcommand(name, help);
    sub->add_option("FILE", options.file, "the executable to study")->required();
    return sub;
  };
  fileCommand("info", "print the analysis log");
  fileCommand("classes", "list the classes");
  fileCommand("forms", "list the forms");
  fileCommand("types", "list the type-information records");
  fileCommand("names", "list the name table");
  fileCommand("json", "everything as one JSON document");
  for (const char* name : {"decl", "typeinfo"}) {
    CLI::App* sub = fileCommand(
        name, name == std::string("decl") ? "print class declarations" : "print type information");
    sub->add_option("ITEMS", options.items, "names or hex references");
    sub->add_flag("--all", options.all, "every entry of the list");
  }
  fileCommand("idc", "write the IDC script")->add_option("-o", options.output, "output file");
  CLI::App* exportCommand = fileCommand("export", "write names for another tool");
  exportCommand->add_option("--format", options.format, kExportFormats)->required();
  exportCommand->add_option("-o", options.output, "output file");
  CLI::App* list = fileCommand("list", "list the routine at an address");
  list->add_option("ADDR", options.address, "a name or a hex address")->required();
  list->add_flag("--raw", options.raw, "without the Delphi annotation");
  list->add_flag("--names", options.names, "each line followed by the names it refers to");
  CLI::App* search = fileCommand("search", "search the class hierarchy by name");
  search->add_option("TEXT", options.text, "the text to look for")->required();
  search->add_flag("--exact", options.exact, "the whole name, not a part of it");
  CLI::App* batch = app.add_subcommand("batch", "study every PE file under the paths");
  batch->add_option("PATH", options.items, "files and folders")->required();
  batch->add_option("--jobs", options.jobs, "analyses at once (default: the processors)");
  batch->add_option("--out", options.output, "the JSON Lines file, resumed when it exists");
  batch->add_option("--shard", options.shard, "K/N: this machine's share of the files");
  fileCommand("dfm", "print the form text of the form resources")
      ->add_option("NAMES", options.items, "resource or class names");
  fileCommand("events", "list the forms' event handlers");
  CLI::App* recover = fileCommand("recover", "write the forms as a project");
  recover->add_option("-o", options.output, "the folder to write into")->required();
  recover->add_flag("--force", options.force, "overwrite files that exist");
  fileCommand("imports", "list the imported functions (any PE file)");
  fileCommand("exports", "list the exported functions (any PE file)");
  app.add_subcommand("decode", "decode hex bytes")
      ->add_option("HEX", options.items, "hex digits, blanks allowed")
      ->required();

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kSuccess;
  } catch (const CLI::CallForVersion&) {
    out << "quiva-cli " << QUIVA_VERSION << '\n';
    return kSuccess;
  } catch (const CLI::ParseError& e) {
    if (const std::optional<std::string> unknown = UnknownCommand(app, args)) {
      err << "quiva-cli: '" << *unknown << "' is not a command; the commands are ";
      const char* separator = "";
      for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        err << separator << sub->get_name();
        separator = ", ";
      }
      err << "\nRun 'quiva-cli --help' for what each does.\n";
      return kUsageError;
    }
    err << "quiva-cli: " << e.what() << "\nRun 'quiva-cli --help' for the commands.\n";
    return kUsageError;
  }
  options.command = app.get_subcommands().front()->get_name();
  if ((options.command == "decl" || options.command == "typeinfo") &&
      options.all == !options.items.empty()) {
    err << "quiva-cli: " << options.command << " takes names or --all\n";
    return kUsageError;
  }
  // A text that selects no layout would leave the previous one in force
  // unseen. The core's own answer decides, and the flow sets it again.
  if (options.compiler && options.command != "decode" &&
      core.SetCompilerVersion(*options.compiler).empty()) {
    err << "quiva-cli: --compiler \"" << *options.compiler
        << "\" names no compiler version; use one of:\n";
    PrintVersionChoices(err);
    return kUsageError;
  }
  if (options.command == "batch") {
    return RunBatch({options.items, options.jobs, options.output, options.shard, options.compiler},
                    out, err);
  }
  if (options.command == "export" && !IsExportFormat(options.format, err)) return kUsageError;
  return RunCommand(options, core, out, err);
}

int RunCommand(const Options& options, TQUIVACORE& core, std::ostream& out, std::ostream& err) {
  if (options.command == "decode") return RunDecode(options.items, out, err);
  if (IsFormsCommand(options.command)) {
    return RunFormsCommand({options.command, options.file, options.items, options.output,
                            options.force, options.compiler},
                           core, out, err);
  }

  // The core outlives this call (it is the process's); leave it closed.
  struct Closer {
    IAnalyzerCore& core;
    ~Closer() { core.CloseFile(); }
  } closer{core};
  // The file's own directories need no analysis and no compiler version.
  if (options.command == "imports") return RunImports(core, options.file, out, err);
  if (options.command == "exports") return RunExports(core, options.file, out, err);

  OpenFlow flow;
  int status = kSuccess;
  try {
    const OpenOutcome opened = RunOpenFlow(core, options.file, options.compiler, flow, err);
    if (opened != OpenOutcome::Opened) {
      if (options.command == "info") PrintLog(out, flow.log);
      if (opened != OpenOutcome::NeedCompiler) {
        ReportError(out, err, OutcomeMessage(opened, flow, options.file));
        return kAnalysisError;
      }
      out.flush();
      err << "quiva-cli: the compiler version was not detected; name it with --compiler TEXT, "
             "one of:\n";
      PrintVersionChoices(err);
      return kUsageError;
    }
  } catch (const std::exception& e) {
    if (options.command == "info") PrintLog(out, flow.log);
    ReportError(out, err, e.what());
    return kAnalysisError;
  }

  try {
    const std::string& c = options.command;
    if (c == "info") {
      PrintLog(out, flow.log);
    } else if (c == "classes") {
      PrintEntries(out, core.GetClassList());
    } else if (c == "forms") {
      PrintEntries(out, core.GetFormList());
    } else if (c == "names") {
      PrintEntries(out, core.GetNameTable());
    } else if (c == "types") {
      for (const TextListEntry& e : *core.GetTypeInfoList()) {
        const std::uint8_t kind = TypeKindOf(core, e.value);
        const std::string_view kindName =
            kind <= kHighestTypeKind ? TypeKindNames[kind] : "Unknown";
        out << fmt::format("{:08X} {} ", e.value, kindName) << ShownImageText(e.text) << '\n';
      }
    } else if (c == "decl") {
      // The VMT address that code loads finds its class as well as the class
      // reference: the reference is the VMT plus the self-pointer's offset.
      const std::int64_t selfPointer = core.Vmt()[VmtSlot::SelfPtr];
      const bool ok =
          PrintEach(out, err, *core.GetClassList(), options.items, options.all, selfPointer,
                    "Class not found: ", [&](std::uint32_t ref) -> std::optional<std::string> {
                      try {
                        const TextList* lines = nullptr;
                        const TextList* methods = nullptr;
                        if (!core.GetClassDeclaration(ref, lines, methods)) return std::nullopt;
                        for (const TextListEntry& l : *lines) PrintLine(out, l.text);
                        out << '\n';
                        return std::nullopt;
                      } catch (const std::exception& e) {
                        for (const TextListEntry& l : *core.DeclarationLines())
                          PrintLine(out, l.text);
                        out << '\n';
                        return e.what();
                      }
                    });
      if (!ok) status = kAnalysisError;
    } else if (c == "typeinfo") {
      // The record's own address, which code passes, finds it as well as the
      // type-info reference 4 bytes in front of it.
      const bool ok =
          PrintEach(out, err, *core.GetTypeInfoList(), options.items, options.all, -4,
                    "Type not found: ", [&](std::uint32_t ref) -> std::optional<std::string> {
                      try {
                        if (const TextList* lines = core.GetTypeInfoText(ref)) {
                          for (const TextListEntry& l : *lines) PrintLine(out, l.text);
                        }
                        out << '\n';
                        return std::nullopt;
                      } catch (const std::exception& e) {
                        for (const TextListEntry& l : *core.TypeInfoTextLines())
                          PrintLine(out, l.text);
                        out << '\n';
                        return e.what();
                      }
                    });
      if (!ok) status = kAnalysisError;
    } else if (c == "idc") {
      if (options.output.empty()) {
        out << BuildIdcScript(core);
      } else {
        WriteIdcScript(core, options.output);
      }
    } else if (c == "search") {
      // Typed text is compared as the image holds it; without that form it names nothing.
      const std::optional<std::string> wanted = Utf8ToAnsi(options.text);
      const std::vector<TextListEntry> found =
          wanted ? SearchObjects(BuildClassTree(core).tree, *wanted, options.exact)
                 : std::vector<TextListEntry>();
      for (const TextListEntry& e : found) {
        out << fmt::format("{:08X} ", e.value) << ShownImageText(e.text) << '\n';
      }
    } else if (c == "export") {
      status = RunExport(core, options.format, options.output, out, err);
    } else if (c == "list") {
      status = RunList(core, options.address, options.raw, options.names, out, err);
    } else if (c == "json") {
      bool ok = true;
      out << BuildJsonReport(core, flow.log, flow.compiler, ok).dump(2) << '\n';
      if (!ok) status = kAnalysisError;
    }
  } catch (const std::exception& e) {
    ReportDamagedTables(core, out, err);
    ReportError(out, err, e.what());
    return kAnalysisError;
  }
  // A damaged table leaves the output short of what it would hold: the
  // command fails as an analysis error does.
  if (ReportDamagedTables(core, out, err)) status = kAnalysisError;
  return status;
}

}  // namespace quiva::cli
