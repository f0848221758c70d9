// The JSON report: the analysis's lists, declarations and printouts.
#include "report/JsonReport.h"

#include <map>

#include "analysis/QuivaCore.h"
#include "analysis/RttiClassText.h"
#include "analysis/RttiDeclarations.h"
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

// Gives each text of the list, in its order, through AnsiToUtf8; a null list gives an empty array,
// so a class without a declaration still shows [] rather than null.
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
  // A null list gives an empty array here too, so every list member the report writes is an array
  // even when the core has nothing for it.
  if (list != nullptr) {
    for (const TextListEntry& e : *list) {
      entries.push_back({{key, e.value}, {"text", AnsiToUtf8(e.text)}});
    }
  }
  return entries;
}

// Keeps only the values and drops the texts, so the virtual and dynamic method lists come out as
// bare addresses.
nlohmann::json Addresses(const TextList* list) {
  nlohmann::json addresses = nlohmann::json::array();
  if (list != nullptr) {
    for (const TextListEntry& e : *list) addresses.push_back(e.value);
  }
  return addresses;
}

// Maps the dispatch kind to the report's "kind" text; the return after the switch gives "static"
// for any value outside the four cases.
const char* DispatchName(RttiDispatch dispatch) {
  switch (dispatch) {
    case RttiDispatch::Static:
      return "static";
    case RttiDispatch::Virtual:
      return "virtual";
    case RttiDispatch::Dynamic:
      return "dynamic";
    case RttiDispatch::Message:
      return "message";
  }
  return "static";
}

// The record counterpart of DispatchName: "method" is both the first case and the result for any
// value outside the four.
const char* RecordMethodKindName(RecordMethodKind kind) {
  switch (kind) {
    case RecordMethodKind::Method:
      return "method";
    case RecordMethodKind::ClassStatic:
      return "class static";
    case RecordMethodKind::Constructor:
      return "constructor";
    case RecordMethodKind::Operator:
      return "operator";
  }
  return "method";
}

// A reference with cell 0 or with an empty name prints as "?", so a field whose type cell is 0
// reads "type": "?" whatever name it holds.
std::string TypeText(const RttiTypeRef& type) {
  return AnsiToUtf8(type.cell == 0 || type.name.empty() ? std::string("?") : type.name);
}

// A code address only where the file proves it is the method's.
nlohmann::json ProvenAddress(RttiCode status, std::uint32_t code) {
  // Any status other than Proven gives null, so a reader sees no address rather than one the file
  // does not tie to the method.
  return status == RttiCode::Proven ? nlohmann::json(code) : nlohmann::json(nullptr);
}

// The extended members of a class (Delphi 2010 and later), beside its classic lists.
void AddClassRtti(const ClassRtti& rtti, nlohmann::json& entry) {
  // Counts every name first, so each method knows whether it shares its name: two methods named
  // Create give uses["Create"] == 2, and both get true as MethodDeclaration's third argument.
  std::map<std::string, int> uses;
  for (const RttiMethod& m : rtti.methods) ++uses[m.name];
  nlohmann::json methods = nlohmann::json::array();
  for (const RttiMethod& m : rtti.methods) {
    methods.push_back({{"name", AnsiToUtf8(m.name)},
                       {"address", ProvenAddress(m.status, m.code)},
                       {"visibility", VisibilityName(m.visibility)},
                       {"kind", DispatchName(m.dispatch)},
                       {"declaration", AnsiToUtf8(MethodDeclaration(m, {}, uses[m.name] > 1))}});
  }
  nlohmann::json fields = nlohmann::json::array();
  for (const RttiField& f : rtti.fields) {
    fields.push_back({{"name", AnsiToUtf8(f.name)},
                      {"offset", f.offset},
                      {"type", TypeText(f.type)},
                      {"visibility", VisibilityName(f.visibility)}});
  }
  nlohmann::json properties = nlohmann::json::array();
  for (const RttiProperty& p : rtti.properties) {
    properties.push_back({{"name", AnsiToUtf8(p.name)},
                          {"type", TypeText(p.type)},
                          {"visibility", VisibilityName(p.visibility)}});
  }
  // All three members are written even when empty, so any class with extended RTTI carries the
  // same three keys.
  entry["rtti_methods"] = std::move(methods);
  entry["rtti_fields"] = std::move(fields);
  entry["rtti_properties"] = std::move(properties);
}

nlohmann::json Records(const ExtendedRtti& rtti) {
  nlohmann::json records = nlohmann::json::array();
  for (const RecordRtti& r : rtti.records) {
    nlohmann::json fields = nlohmann::json::array();
    for (const RecordField& f : r.fields) {
      fields.push_back({{"name", AnsiToUtf8(f.name)},
                        {"offset", f.offset},
                        {"type", TypeText(f.type)},
                        {"visibility", VisibilityName(f.visibility)}});
    }
    nlohmann::json methods = nlohmann::json::array();
    for (const RecordMethod& m : r.methods) {
      // The declaration is the name followed by the signature text when a signature was read;
      // without one it is the bare name.
      std::string declaration = AnsiToUtf8(m.name);
      if (m.signature) declaration += AnsiToUtf8(SignatureText(*m.signature));
      methods.push_back({{"name", AnsiToUtf8(m.name)},
                         {"address", ProvenAddress(m.status, m.code)},
                         {"visibility", VisibilityName(m.visibility)},
                         {"kind", RecordMethodKindName(m.kind)},
                         {"declaration", declaration}});
    }
    nlohmann::json entry = {{"address", r.typeInfo},
                            {"name", AnsiToUtf8(r.name)},
                            {"fields", std::move(fields)},
                            {"methods", std::move(methods)}};
    // "damage" is present only when there is damage, and its lines pass WellFormedUtf8 like the
    // log's.
    if (!r.damage.empty()) entry["damage"] = OutsideLines(r.damage);
    records.push_back(std::move(entry));
  }
  return records;
}

}  // namespace

nlohmann::json BuildJsonReport(TQUIVACORE& core, const std::vector<std::string>& log,
                               const std::string& compiler, bool& ok) {
  nlohmann::json report;
  // The path and the compiler text come from outside the image, so they take WellFormedUtf8 rather
  // than AnsiToUtf8.
  report["file"] = WellFormedUtf8(core.GetFileName());
  report["compiler"] = WellFormedUtf8(compiler);
  report["log"] = OutsideLines(log);
  // The name table as it stands after the open flow: printing declarations
  // below adds the members' names again.
  nlohmann::json names = nlohmann::json::array();
  for (const TextListEntry& e : *core.GetNameTable()) {
    names.push_back({{"address", e.value}, {"name", AnsiToUtf8(e.text)}});
  }
  // Forms get only "address" and "text" here; AddFormsToReport, called at the end, reads each
  // entry's "text" and adds "form_text" and "events".
  report["forms"] = Entries(core.GetFormList());

  nlohmann::json classes = nlohmann::json::array();
  for (const TextListEntry& c : *core.GetClassList()) {
    nlohmann::json entry = {{"address", c.value}, {"name", AnsiToUtf8(c.text)}};
    // The try is per class, so a class whose printout throws keeps its address and name, and the
    // loop goes on to the next class.
    try {
      const TextList* lines = nullptr;
      const TextList* methods = nullptr;
      // "declaration" and "methods" appear only when GetClassDeclaration succeeds; the published,
      // virtual and dynamic lists below are read either way.
      if (core.GetClassDeclaration(c.value, lines, methods)) {
        entry["declaration"] = Lines(lines);
        entry["methods"] = Entries(methods);
      }
      entry["published_fields"] = Entries(core.GetPublishedFields(c.value), "offset");
      entry["published_methods"] = Entries(core.GetPublishedMethods(c.value));
      entry["virtual_methods"] = Addresses(core.GetVirtualMethods(c.value));
      entry["dynamic_methods"] = Addresses(core.GetDynamicMethods(c.value));
      // Extended members are added only for a class that the Rtti table finds by this address.
      if (const ClassRtti* rtti = core.Rtti().Find(c.value)) AddClassRtti(*rtti, entry);
    } catch (const std::exception& e) {
      // On a throw, DeclarationLines replaces the declaration and "error" takes the message;
      // members set before the throw stay, and ok is cleared for the whole report.
      entry["declaration"] = Lines(core.DeclarationLines());
      entry["error"] = WellFormedUtf8(e.what());
      ok = false;
    }
    // A damaged member table of the class is its error too (not read, so the
    // lists above lack it).
    if (const TableDamageLog* damage = core.DamagedTables()) {
      for (const std::string& message : damage->MessagesOf(c.value)) {
        // Messages chain with "; ": an exception text E followed by damage messages M1 and M2
        // gives "E; M1; M2".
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
      // The kind byte indexes TypeKindNames only when it is at most kHighestTypeKind; any larger
      // byte prints "Unknown".
      entry["kind"] = std::string(kind <= kHighestTypeKind ? TypeKindNames[kind] : "Unknown");
      entry["text"] = Lines(core.GetTypeInfoText(t.value));
    } catch (const std::exception& e) {
      // As with classes, a throw keeps the entry, with TypeInfoTextLines as its text and an
      // "error" member.
      entry["text"] = Lines(core.TypeInfoTextLines());
      entry["error"] = WellFormedUtf8(e.what());
      ok = false;
    }
    types.push_back(std::move(entry));
  }
  report["types"] = std::move(types);
  // Delphi 2010 and later describe records too; earlier reports stay as they were.
  if (core.Rtti().layout != RttiLayout::None) report["records"] = Records(core.Rtti());
  report["names"] = std::move(names);
  // These two run last because they add to the report built above: AddFormsToReport reads
  // report["forms"], and both return without change when the core has no image.
  AddFormsToReport(core, report);
  AddSymbolsToReport(core, report);
  return report;
}

}  // namespace quiva
