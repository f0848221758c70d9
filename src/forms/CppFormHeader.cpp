// The header follows the layout of the IDE's own form headers, so that it
// reads as one to someone who knows them.
#include "forms/CppFormHeader.h"

#include <fmt/format.h>

#include "core/TextList.h"
#include "forms/HandlerSignatures.h"
#include "forms/ProjectNames.h"

namespace quiva {

namespace {

// A separator line placed between the header's sections.
constexpr const char* kRule =
    "//---------------------------------------------------------------------------";

// The three base units come first, dotted or plain. Each unit of form.uses follows, unless a
// listed unit already matches it ignoring case, so repeats in uses are dropped too. Example: uses
// {"forms", "StdCtrls"}, undotted, gives Classes, Controls, Forms, StdCtrls.
std::vector<std::string> Includes(const RecoveredForm& form, bool dotted) {
  std::vector<std::string> units =
      dotted ? std::vector<std::string>{"System.Classes", "Vcl.Controls", "Vcl.Forms"}
             : std::vector<std::string>{"Classes", "Controls", "Forms"};
  for (const std::string& u : form.uses) {
    bool present = false;
    for (const std::string& have : units)
      present = present || CompareTextIgnoringCase(have, u) == 0;
    if (!present) units.push_back(u);
  }
  return units;
}

}  // namespace

std::vector<std::string> CppFormHeaderLines(const RecoveredForm& form,
                                            const RecoveredProgram& program) {
  // Example: "Unit1" gives the guard "Unit1H", and "Main.Form" gives "Main_FormH".
  std::string guard = form.unitName + "H";
  for (char& c : guard) {
    if (c == '.') c = '_';
  }
  std::vector<std::string> lines = {kRule, fmt::format("#ifndef {}", guard),
                                    fmt::format("#define {}", guard), kRule};
  for (const std::string& unit : Includes(form, program.dottedUnitNames)) {
    lines.push_back(fmt::format("#include <{}.hpp>", unit));
  }
  lines.push_back(kRule);
  // A zero classRef writes no address comment.
  if (form.classRef != 0) {
    lines.push_back(fmt::format("// class addr = {:X}, vmt addr = {:X}", form.classRef, form.vmt));
  }
  lines.push_back(fmt::format("class {} : public {}", form.className, form.parentName));
  lines.push_back("{");
  lines.push_back("__published:  // IDE-managed Components");
  for (const RecoveredField& f : form.fields) {
    std::string line = fmt::format("  {} *{};", f.typeName, f.name);
    // The offset comment appears only when the field's offset is known, in hex.
    if (f.offset) line += fmt::format("  // offset {:X}", *f.offset);
    lines.push_back(std::move(line));
  }
  // This is the predicate handed to CppHandlerDeclaration: true for TObject and for any name in
  // program.classNames.
  const auto isClass = [&program](const std::string& name) {
    return name == "TObject" || program.classNames.contains(name);
  };
  for (const RecoveredMethod& m : form.methods) {
    std::string line =
        "  " + CppHandlerDeclaration(m.name, m.signature, isClass, program.unicode) + ";";
    // A zero address means none is known; otherwise it is written as eight hex digits.
    if (m.address != 0) line += fmt::format("  // at {:08X}", m.address);
    // The declaration is still written without a known signature, and the line is flagged.
    if (!m.signature) line += "  // parameters not known";
    lines.push_back(std::move(line));
  }
  // The private and public sections stay empty. They are followed by the constructor, the extern
  // form variable and the end of the include guard.
  lines.insert(
      lines.end(),
      {"private:  // User declarations", "public:  // User declarations",
       fmt::format("  __fastcall {}(TComponent* Owner);", form.className), "};", kRule,
       fmt::format("extern PACKAGE {} *{};", form.className, form.variable), kRule, "#endif"});
  return lines;
}

}  // namespace quiva
