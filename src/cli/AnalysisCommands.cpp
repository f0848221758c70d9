// The commands over the analysis's lists, declarations and printouts.
#include "cli/AnalysisCommands.h"

#include <fmt/format.h>

#include <algorithm>

#include "analysis/ExtendedRtti.h"
#include "analysis/RttiDeclarations.h"
#include "cli/Cli.h"
#include "cli/CliQuery.h"
#include "cli/CliText.h"
#include "core/Ansi.h"
#include "export/IdcExporter.h"
#include "report/JsonReport.h"
#include "signatures/LibraryNames.h"
#include "typeinfo/ObjectSearch.h"
#include "typeinfo/TypeKinds.h"

namespace quiva::cli {

namespace {

void PrintLine(std::ostream& out, std::string_view ansiText) {
  out << ShownImageText(ansiText) << '\n';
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

}  // namespace

void PrintLog(std::ostream& out, const std::vector<std::string>& log) {
  for (const std::string& line : log) out << ShownText(line) << '\n';
}

int RunInfo(const CommandContext& c) {
  PrintLog(c.out, c.flow->log);
  if (c.naming != nullptr) c.out << LibraryNamingText(*c.naming) << '\n';
  return kSuccess;
}

int RunClasses(const CommandContext& c) {
  PrintEntries(c.out, c.core.GetClassList());
  return kSuccess;
}

int RunForms(const CommandContext& c) {
  PrintEntries(c.out, c.core.GetFormList());
  return kSuccess;
}

int RunNames(const CommandContext& c) {
  PrintEntries(c.out, c.core.GetNameTable());
  return kSuccess;
}

int RunTypes(const CommandContext& c) {
  for (const TextListEntry& e : *c.core.GetTypeInfoList()) {
    const std::uint8_t kind = TypeKindOf(c.core, e.value);
    const std::string_view kindName = kind <= kHighestTypeKind ? TypeKindNames[kind] : "Unknown";
    c.out << fmt::format("{:08X} {} ", e.value, kindName) << ShownImageText(e.text) << '\n';
  }
  return kSuccess;
}

int RunDecl(const CommandContext& c) {
  TQUIVACORE& core = c.core;
  std::ostream& out = c.out;
  // The VMT address that code loads finds its class as well as the class
  // reference: the reference is the VMT plus the self-pointer's offset.
  const std::int64_t selfPointer = core.Vmt()[VmtSlot::SelfPtr];
  const bool ok = PrintEach(
      out, c.err, *core.GetClassList(), c.args.List("ITEMS"), c.args.Flag("--all"), selfPointer,
      "Class not found: ", [&](std::uint32_t ref) -> std::optional<std::string> {
        try {
          const TextList* lines = nullptr;
          const TextList* methods = nullptr;
          if (!core.GetClassDeclaration(ref, lines, methods)) return std::nullopt;
          for (const TextListEntry& l : *lines) PrintLine(out, l.text);
          out << '\n';
          return std::nullopt;
        } catch (const std::exception& e) {
          for (const TextListEntry& l : *core.DeclarationLines()) PrintLine(out, l.text);
          out << '\n';
          return e.what();
        }
      });
  return ok ? kSuccess : kAnalysisError;
}

int RunMethods(const CommandContext& c) {
  const ExtendedRtti& rtti = c.core.Rtti();
  const TextList& classes = *c.core.GetClassList();
  // The classes asked for, in the order asked; none asked: every class.
  std::vector<const ClassRtti*> chosen;
  std::vector<const RecordRtti*> chosenRecords;
  bool ok = true;
  const std::int64_t selfPointer = c.core.Vmt()[VmtSlot::SelfPtr];
  for (const std::string& wanted : c.args.List("ITEMS")) {
    const std::optional<std::uint32_t> ref = FindTarget(classes, wanted, selfPointer);
    // A record is asked for by its name.
    const auto record = std::find_if(rtti.records.begin(), rtti.records.end(),
                                     [&](const RecordRtti& r) { return r.name == wanted; });
    if (!ref && record != rtti.records.end()) {
      chosenRecords.push_back(&*record);
      continue;
    }
    if (!ref) {
      ReportError(c.out, c.err, "Class not found: " + wanted);
      ok = false;
      continue;
    }
    if (const ClassRtti* found = rtti.Find(*ref)) chosen.push_back(found);
  }
  if (c.args.List("ITEMS").empty()) {
    for (const ClassRtti& cls : rtti.classes) chosen.push_back(&cls);
    for (const RecordRtti& record : rtti.records) chosenRecords.push_back(&record);
  }
  for (const ClassRtti* cls : chosen) {
    for (const RttiMethod& m : cls->methods) {
      if (m.status != RttiCode::Proven) continue;
      const bool overloaded =
          std::count_if(cls->methods.begin(), cls->methods.end(),
                        [&](const RttiMethod& other) { return other.name == m.name; }) > 1;
      c.out << fmt::format("{:08X} ", m.code)
            << ShownImageText(MethodDeclaration(m, cls->name, overloaded)) << '\n';
    }
  }
  for (const RecordRtti* record : chosenRecords) {
    for (const RecordMethod& m : record->methods) {
      if (m.status != RttiCode::Proven) continue;
      const bool overloaded =
          std::count_if(record->methods.begin(), record->methods.end(),
                        [&](const RecordMethod& other) { return other.name == m.name; }) > 1;
      c.out << fmt::format("{:08X} ", m.code)
            << ShownImageText(RecordMethodDeclaration(m, record->name, overloaded)) << '\n';
    }
  }
  return ok ? kSuccess : kAnalysisError;
}

int RunTypeInfo(const CommandContext& c) {
  TQUIVACORE& core = c.core;
  std::ostream& out = c.out;
  // The record's own address, which code passes, finds it as well as the
  // type-info reference 4 bytes in front of it.
  const bool ok =
      PrintEach(out, c.err, *core.GetTypeInfoList(), c.args.List("ITEMS"), c.args.Flag("--all"), -4,
                "Type not found: ", [&](std::uint32_t ref) -> std::optional<std::string> {
                  try {
                    if (const TextList* lines = core.GetTypeInfoText(ref)) {
                      for (const TextListEntry& l : *lines) PrintLine(out, l.text);
                    }
                    out << '\n';
                    return std::nullopt;
                  } catch (const std::exception& e) {
                    for (const TextListEntry& l : *core.TypeInfoTextLines()) PrintLine(out, l.text);
                    out << '\n';
                    return e.what();
                  }
                });
  return ok ? kSuccess : kAnalysisError;
}

int RunIdc(const CommandContext& c) {
  const std::string& output = c.args.Text("-o");
  if (output.empty()) {
    c.out << BuildIdcScript(c.core);
  } else {
    WriteIdcScript(c.core, output);
  }
  return kSuccess;
}

int RunSearch(const CommandContext& c) {
  // Typed text is compared as the image holds it; without that form it names nothing.
  const std::optional<std::string> wanted = Utf8ToAnsi(c.args.Text("TEXT"));
  const std::vector<TextListEntry> found =
      wanted ? SearchObjects(BuildClassTree(c.core).tree, *wanted, c.args.Flag("--exact"))
             : std::vector<TextListEntry>();
  for (const TextListEntry& e : found) {
    c.out << fmt::format("{:08X} ", e.value) << ShownImageText(e.text) << '\n';
  }
  return kSuccess;
}

int RunJson(const CommandContext& c) {
  bool ok = true;
  nlohmann::json report = BuildJsonReport(c.core, c.flow->log, c.flow->compiler, ok);
  AddRoutinesToReport(c.core, report);
  c.out << report.dump(2) << '\n';
  return ok ? kSuccess : kAnalysisError;
}

std::optional<std::string> CheckNamesOrAll(const CommandValues& args, const char* command) {
  if (args.Flag("--all") == args.List("ITEMS").empty()) return std::nullopt;
  return std::string(command) + " takes names or --all";
}

}  // namespace quiva::cli
