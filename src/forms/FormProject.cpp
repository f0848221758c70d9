// The recovered project. Names that come from the file (unit, class and
// component names) become file names and identifiers only when they are
// plain identifiers; anything else falls back to a made-up name, so a hostile
// file cannot steer a path out of the chosen folder.
#include "forms/FormProject.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "analysis/QuivaCore.h"
#include "core/Errors.h"
#include "forms/FormEvents.h"
#include "forms/FormText.h"

namespace quiva {

namespace {

bool IsPlainIdentifier(const std::string& s) {
  if (s.empty() || s.size() > 63 || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

struct Unit {
  std::string unitName;
  std::string className;
  std::string variable;
};

// The class part of the unit: the declaration printer's lines without the
// virtual and dynamic slots (no source can declare them by address), or one
// made from the components when the class is not known.
std::vector<std::string> ClassDeclaration(
    IAnalyzerCore* core, std::uint32_t classRef, const FormResource& form, const Unit& unit,
    std::vector<std::pair<std::string, std::uint32_t>>& methods) {
  std::vector<std::string> lines;
  if (core != nullptr && classRef != 0) {
    try {
      const TextList* declaration = nullptr;
      const TextList* captions = nullptr;
      if (core->GetClassDeclaration(classRef, declaration, captions)) {
        for (const TextListEntry& l : *declaration) {
          if (l.text.ends_with("; virtual;") || l.text.ends_with("; dynamic;")) continue;
          lines.push_back("  " + FormNameText(l.text));
        }
        if (const TextList* published = core->GetPublishedMethods(classRef)) {
          for (const TextListEntry& m : *published)
            methods.emplace_back(FormNameText(m.text), m.value);
        }
        return lines;
      }
    } catch (const QuivaError&) {
      lines.clear();
      methods.clear();
    }
  }
  lines.push_back(fmt::format("  {} = class(TForm)", unit.className));
  // Fields: every named component below the root, once.
  std::set<std::string> seen;
  std::vector<const FormComponent*> pending;
  for (const FormComponent& c : form.form.root.children) pending.push_back(&c);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const FormComponent* c = pending[i];
    const std::string name = FormNameText(c->name);
    if (IsPlainIdentifier(name) && seen.insert(name).second) {
      lines.push_back(fmt::format("    {}: {};", name, FormNameText(c->className)));
    }
    if ((c->flags & kFormInline) == 0) {
      for (const FormComponent& child : c->children) pending.push_back(&child);
    }
  }
  std::set<std::string> handlers;
  for (const FormEvent& e : CollectFormEvents(form.form.root)) {
    if (e.ownerClass == e.formClass && IsPlainIdentifier(e.handler) &&
        handlers.insert(e.handler).second) {
      lines.push_back(fmt::format("    procedure {}(Sender: TObject);", e.handler));
      methods.emplace_back(e.handler, 0);
    }
  }
  for (const char* l : {"  private", "    { Private declarations }", "  public",
                        "    { Public declarations }", "  end;"}) {
    lines.push_back(l);
  }
  return lines;
}

}  // namespace

std::vector<RecoveredFile> BuildRecoveredProject(IAnalyzerCore* core, const FormCatalog& catalog) {
  std::vector<RecoveredFile> files;
  std::vector<Unit> units;
  std::set<std::string> usedUnits;
  std::size_t number = 0;
  for (const FormResource& form : catalog.forms) {
    ++number;
    Unit unit;
    unit.className = FormNameText(form.form.root.className);
    if (!IsPlainIdentifier(unit.className)) unit.className = fmt::format("TForm{}", number);
    std::uint32_t classRef = 0;
    if (core != nullptr) {
      try {
        classRef = FindClassByName(*core, unit.className);
        if (classRef != 0) unit.unitName = core->GetUnitNameOf(core->GetTypeInfoOf(classRef));
      } catch (const QuivaError&) {
        unit.unitName.clear();
      }
    }
    if (!IsPlainIdentifier(unit.unitName)) unit.unitName = fmt::format("Unit{}", number);
    // Two forms of one unit name (or a name that differs only in case) get numbered apart.
    std::string lower = unit.unitName;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "project" || !usedUnits.insert(lower).second) {
      unit.unitName += fmt::format("_{}", number);
      usedUnits.insert(lower + fmt::format("_{}", number));
    }
    unit.variable = FormNameText(form.form.root.name);
    if (!IsPlainIdentifier(unit.variable)) unit.variable = unit.className.substr(1);

    files.push_back({unit.unitName + ".dfm", Join(FormTextLines(form.form.root))});

    std::vector<std::pair<std::string, std::uint32_t>> methods;
    std::vector<std::string> pas = {
        fmt::format("unit {};", unit.unitName),
        "",
        "interface",
        "",
        "uses",
        "  Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, Dialogs;",
        "",
        "type"};
    for (std::string& l : ClassDeclaration(core, classRef, form, unit, methods))
      pas.push_back(std::move(l));
    pas.insert(pas.end(), {"", "var", fmt::format("  {}: {};", unit.variable, unit.className), "",
                           "implementation", "", "{$R *.dfm}", ""});
    for (const auto& [method, address] : methods) {
      if (!IsPlainIdentifier(method)) continue;
      pas.push_back(fmt::format("procedure {}.{};", unit.className, method));
      pas.push_back("begin");
      pas.push_back(fmt::format("  {{ address {:08X} }}", address));
      pas.push_back("end;");
      pas.push_back("");
    }
    pas.push_back("end.");
    files.push_back({unit.unitName + ".pas", Join(pas)});
    units.push_back(std::move(unit));
  }

  std::vector<std::string> dpr = {"program Project;", "", "uses", "  Forms"};
  for (const Unit& u : units) {
    dpr.back() += ",";
    dpr.push_back(fmt::format("  {} in '{}.pas' {{{}}}", u.unitName, u.unitName, u.variable));
  }
  dpr.back() += ";";
  dpr.insert(dpr.end(), {"", "begin", "  Application.Initialize;"});
  for (const Unit& u : units) {
    dpr.push_back(fmt::format("  Application.CreateForm({}, {});", u.className, u.variable));
  }
  dpr.insert(dpr.end(), {"  Application.Run;", "end."});
  files.push_back({"Project.dpr", Join(dpr)});
  return files;
}

bool AnyRecoveredFileExists(const std::string& directory, const std::vector<RecoveredFile>& files) {
  for (const RecoveredFile& f : files) {
    if (std::filesystem::exists(std::filesystem::path(directory) / f.name)) return true;
  }
  return false;
}

void WriteRecoveredProject(const std::string& directory, const std::vector<RecoveredFile>& files,
                           bool force) {
  namespace fs = std::filesystem;
  const fs::path dir(directory);
  for (const RecoveredFile& f : files) {
    const fs::path target = dir / f.name;
    if (!force && fs::exists(target)) {
      throw EFCreateError(target.string(), "The file exists.");
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw EFCreateError(directory, ec.message());
  for (const RecoveredFile& f : files) {
    const fs::path target = dir / f.name;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(f.content.data(), static_cast<std::streamsize>(f.content.size()));
    out.close();
    if (!out) throw EFCreateError(target.string(), "Write failed.");
  }
}

}  // namespace quiva
