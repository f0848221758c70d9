// The JSON report: the analysis's lists, declarations and printouts.
#include "report/JsonReport.h"

#include "analysis/QuivaCore.h"
#include "core/Ansi.h"
#include "report/ReportParts.h"
#include "typeinfo/TypeKinds.h"

namespace quiva {

namespace {

// JSON holds only UTF-8, and the library throws on anything else. Image texts
// pass AnsiToUtf8, which always gives UTF-8; every other text (the path, the
// log, a message) passes WellFormedUtf8, so no byte of a name or a path can
// break the report.
nlohmann::json OutsideLines(const std::vector<std::string>& lines) {
  nlohmann::json array = nlohmann::json::array();
  for (const std::string& line : lines) array.push_back(WellFormedUtf8(line));
  return array;
}

nlohmann::json Lines(const TextList* list) {
  nlohmann::json lines = nlohmann::json::array();
  if (list != nullptr) {
    for (const TextListEntry& e : *list) lines.push_back(AnsiToUtf8(e.text));
  }
  return lines;
}

// Each entry's value under `key` ("address", or "offset" for the fields of
// an instance) and its text.
nlohmann::json Entries(const TextList* list, const char* key = "address") {
  nlohmann::json entries = nlohmann::json::array();
  if (list != nullptr) {
    for (const TextListEntry& e : *list) {
      entries.push_back({{key, e.value}, {"text", AnsiToUtf8(e.text)}});
    }
  }
  return entries;
}

nlohmann::json Addresses(const TextList* list) {
  nlohmann::json addresses = nlohmann::json::array();
  if (list != nullptr) {
    for (const TextListEntry& e : *list) addresses.push_back(e.value);
  }
  return addresses;
}

}  // namespace

nlohmann::json BuildJsonReport(TQUIVACORE& core, const std::vector<std::string>& log,
                               const std::string& compiler, bool& ok) {
  nlohmann::json report;
  report["file"] = WellFormedUtf8(core.GetFileName());
  report["compiler"] = WellFormedUtf8(compiler);
  report["log"] = OutsideLines(log);
  // The name table as it stands after the open flow: printing declarations
  // below adds the members' names again.
  nlohmann::json names = nlohmann::json::array();
  for (const TextListEntry& e : *core.GetNameTable()) {
    names.push_back({{"address", e.value}, {"name", AnsiToUtf8(e.text)}});
  }
  report["forms"] = Entries(core.GetFormList());

  nlohmann::json classes = nlohmann::json::array();
  for (const TextListEntry& c : *core.GetClassList()) {
    nlohmann::json entry = {{"address", c.value}, {"name", AnsiToUtf8(c.text)}};
    try {
      const TextList* lines = nullptr;
      const TextList* methods = nullptr;
      if (core.GetClassDeclaration(c.value, lines, methods)) {
        entry["declaration"] = Lines(lines);
        entry["methods"] = Entries(methods);
      }
      entry["published_fields"] = Entries(core.GetPublishedFields(c.value), "offset");
      entry["published_methods"] = Entries(core.GetPublishedMethods(c.value));
      entry["virtual_methods"] = Addresses(core.GetVirtualMethods(c.value));
      entry["dynamic_methods"] = Addresses(core.GetDynamicMethods(c.value));
    } catch (const std::exception& e) {
      entry["declaration"] = Lines(core.DeclarationLines());
      entry["error"] = WellFormedUtf8(e.what());
      ok = false;
    }
    // A damaged member table of the class is its error too (not read, so the
    // lists above lack it).
    if (const TableDamageLog* damage = core.DamagedTables()) {
      for (const std::string& message : damage->MessagesOf(c.value)) {
        const std::string before =
            entry.contains("error") ? entry["error"].get<std::string>() + "; " : std::string();
        entry["error"] = before + message;
        ok = false;
      }
    }
    classes.push_back(std::move(entry));
  }
  report["classes"] = std::move(classes);

  nlohmann::json types = nlohmann::json::array();
  for (const TextListEntry& t : *core.GetTypeInfoList()) {
    nlohmann::json entry = {{"address", t.value}, {"name", AnsiToUtf8(t.text)}};
    try {
      const std::uint8_t kind = TypeKindOf(core, t.value);
      entry["kind"] = std::string(kind <= kHighestTypeKind ? TypeKindNames[kind] : "Unknown");
      entry["text"] = Lines(core.GetTypeInfoText(t.value));
    } catch (const std::exception& e) {
      entry["text"] = Lines(core.TypeInfoTextLines());
      entry["error"] = WellFormedUtf8(e.what());
      ok = false;
    }
    types.push_back(std::move(entry));
  }
  report["types"] = std::move(types);
  report["names"] = std::move(names);
  AddFormsToReport(core, report);
  AddSymbolsToReport(core, report);
  return report;
}

}  // namespace quiva
