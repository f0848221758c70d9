// Writing the recovered project from its model (RecoveredForms.h): the
// Pascal units and the project file of a Delphi program, the headers of a
// C++Builder one, and the form texts of both.
#include "forms/FormProject.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/TextList.h"
#include "forms/CppFormHeader.h"
#include "forms/FormText.h"
#include "forms/HandlerSignatures.h"
#include "forms/ProjectNames.h"
#include "forms/RecoveredForms.h"

namespace quiva {

namespace {

// Wrap limit for a uses line, counting its leading spaces and the trailing comma or semicolon.
constexpr std::size_t kUsesLineWidth = 80;
constexpr const char* kUnknownParameters = "{ parameters not known }";

// Every line, the last one included, ends in CR LF; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// "uses" and the units, wrapped as the IDE wraps them, each unit once.
void AppendUses(std::vector<std::string>& lines, const std::vector<std::string>& units) {
  // Duplicates are found ignoring case, and the first spelling and position win: Forms, forms,
  // Dialogs gives Forms, Dialogs.
  std::vector<std::string> unique;
  for (const std::string& u : units) {
    const bool seen = std::any_of(unique.begin(), unique.end(), [&u](const std::string& have) {
      return CompareTextIgnoringCase(have, u) == 0;
    });
    if (!seen) unique.push_back(u);
  }
  lines.push_back("uses");
  std::string line = " ";
  for (std::size_t i = 0; i < unique.size(); ++i) {
    const std::string item = unique[i] + (i + 1 < unique.size() ? "," : ";");
    // A line that holds only its opening space takes the item whatever its length, so an over-long
    // unit name never leaves an empty line; otherwise, at 75 characters, adding " Dialogs;" makes
    // 75 + 1 + 8 = 84 > 80 and the line is flushed first.
    if (line.size() > 1 && line.size() + 1 + item.size() > kUsesLineWidth) {
      lines.push_back(line);
      line = " ";
    }
    line += " " + item;
  }
  lines.push_back(line);
}

std::string PascalUnit(const RecoveredForm& form, const RecoveredProgram& program) {
  std::vector<std::string> lines = {fmt::format("unit {};", form.unitName), "", "interface", ""};
  // Default units come first, so when the form's list repeats one, AppendUses keeps the default's
  // spelling and place.
  std::vector<std::string> uses = DefaultPascalUses(program.dottedUnitNames);
  uses.insert(uses.end(), form.uses.begin(), form.uses.end());
  AppendUses(lines, uses);
  lines.insert(lines.end(), {"", "type"});
  // The class and VMT address comments appear only for a form matched to a class, one with a
  // nonzero classRef.
  if (form.classRef != 0) {
    lines.push_back(fmt::format("  {{ class addr = {:X} }}", form.classRef));
    lines.push_back(fmt::format("  {{ vmt addr = {:X} }}", form.vmt));
  }
  lines.push_back(fmt::format("  {} = class({})", form.className, form.parentName));
  for (const RecoveredField& f : form.fields) {
    std::string line = fmt::format("    {}: {};", f.name, f.typeName);
    if (f.offset) line += fmt::format(" {{ID:{:X}}}", *f.offset);
    lines.push_back(std::move(line));
  }
  for (const RecoveredMethod& m : form.methods) {
    std::string line = "    " + PascalHandlerHeading(m.name, m.signature) + ";";
    if (m.address != 0) line += fmt::format(" {{@{:X}}}", m.address);
    if (!m.signature) line += std::string(" ") + kUnknownParameters;
    lines.push_back(std::move(line));
  }
  lines.insert(lines.end(), {"  private", "    { Private declarations }", "  public",
                             "    { Public declarations }", "  end;", "", "var",
                             fmt::format("  {}: {};", form.variable, form.className), "",
                             "implementation", "", "{$R *.dfm}", ""});
  // The implementation gives each method an empty body under its class-qualified heading and, when
  // the address is known, that address as a comment.
  for (const RecoveredMethod& m : form.methods) {
    lines.push_back(PascalHandlerHeading(form.className + "." + m.name, m.signature) + ";");
    lines.push_back("begin");
    if (m.address != 0) lines.push_back(fmt::format("  {{ address {:08X} }}", m.address));
    lines.push_back("end;");
    lines.push_back("");
  }
  lines.push_back("end.");
  return Join(lines);
}

std::string ProjectFile(const RecoveredProgram& program) {
  std::vector<std::string> lines = {"program Project;", "", "uses",
                                    program.dottedUnitNames ? "  Vcl.Forms" : "  Forms"};
  for (const RecoveredForm& f : program.forms) {
    // The comma goes onto the previous line as each unit is added, so the semicolon after the loop
    // closes whichever line is last; with no forms it closes Forms.
    lines.back() += ",";
    std::string designer = f.variable;
    // The designer brace names the variable, with the base class for data modules and frames, as
    // in Unit2 in 'Unit2.pas' {DataModule2: TDataModule}.
    if (f.kind == RecoveredKind::DataModule) designer += ": TDataModule";
    if (f.kind == RecoveredKind::Frame) designer += ": TFrame";
    lines.push_back(fmt::format("  {} in '{}.pas' {{{}}}", f.unitName, f.unitName, designer));
  }
  lines.back() += ";";
  lines.insert(lines.end(), {"", "begin", "  Application.Initialize;"});

  std::vector<const RecoveredForm*> created;
  // A start-up record that lists no created forms counts as unread and falls back to the
  // alphabetical list below.
  const bool fromStartup = program.startup && !program.startup->createdForms.empty();
  if (fromStartup) {
    if (program.startup->title) {
      lines.push_back(
          fmt::format("  Application.Title := {};",
                      PascalStringLiteral(*program.startup->title, program.startup->unicodeTitle)));
    }
    // Forms are created in the start-up code's order; a class reference that matches no recovered
    // form is dropped.
    for (std::uint32_t ref : program.startup->createdForms) {
      for (const RecoveredForm& f : program.forms) {
        if (f.classRef == ref) {
          created.push_back(&f);
          break;
        }
      }
    }
  } else {
    lines.push_back(
        "  { The start-up code could not be read: every form is created here, in alphabetical "
        "order. }");
    // Frames are never created here; the stable sort keeps resource order for class names that are
    // equal ignoring case.
    for (const RecoveredForm& f : program.forms) {
      if (f.kind != RecoveredKind::Frame) created.push_back(&f);
    }
    std::stable_sort(created.begin(), created.end(), [](const auto* a, const auto* b) {
      return CompareTextIgnoringCase(a->className, b->className) < 0;
    });
  }
  for (const RecoveredForm* f : created) {
    lines.push_back(fmt::format("  Application.CreateForm({}, {});", f->className, f->variable));
  }
  lines.insert(lines.end(), {"  Application.Run;", "end."});
  return Join(lines);
}

}  // namespace

RecoveredProject BuildRecoveredProject(AnalysisViews* analysis, const FormCatalog& catalog) {
  const RecoveredProgram program = ReadRecoveredProgram(analysis, catalog);
  RecoveredProject project;
  // Per form the .dfm comes first, then the header or the unit; only a Delphi program adds
  // Project.dpr, after all forms.
  for (const RecoveredForm& form : program.forms) {
    project.files.push_back(
        {form.unitName + ".dfm", Join(FormTextLines(form.resource->form.root))});
    if (program.cppBuilder) {
      project.files.push_back({form.unitName + ".h", Join(CppFormHeaderLines(form, program))});
    } else {
      project.files.push_back({form.unitName + ".pas", PascalUnit(form, program)});
    }
  }
  if (program.cppBuilder) {
    project.notes.push_back(
        "A C++Builder program: each form is written as its .dfm file and a C++ header (.h) "
        "with its class, with no Pascal unit and no project file.");
  } else {
    project.files.push_back({"Project.dpr", ProjectFile(program)});
  }
  return project;
}

bool AnyRecoveredFileExists(const std::string& directory, const std::vector<RecoveredFile>& files) {
  for (const RecoveredFile& f : files) {
    std::error_code ec;
    // An error while checking, such as a folder that cannot be read, counts as the file not
    // existing.
    if (std::filesystem::exists(std::filesystem::path(directory) / f.name, ec)) return true;
  }
  return false;
}

void WriteRecoveredProject(const std::string& directory, const std::vector<RecoveredFile>& files,
                           bool force) {
  namespace fs = std::filesystem;
  const fs::path dir(directory);
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    throw EFCreateError(directory, "It is a file, not a folder.");
  }
  // Every name is checked before the folder is created or any file written, so a collision leaves
  // the disk untouched.
  for (const RecoveredFile& f : files) {
    const fs::path target = dir / f.name;
    if (!force && fs::exists(target, ec)) throw ERecoveredFileExists(target.string());
  }
  // An existing folder is not an error here; only a failure to create one sets ec.
  fs::create_directories(dir, ec);
  if (ec) throw EFCreateError(directory, ec.message() + ".");
  for (const RecoveredFile& f : files) {
    const fs::path target = dir / f.name;
    // Binary mode writes the CR LF endings unchanged, and trunc replaces a file that force allowed
    // to remain. Closing before the check makes a failed flush count, though files written earlier
    // stay on disk.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(f.content.data(), static_cast<std::streamsize>(f.content.size()));
    out.close();
    if (!out) throw EFCreateError(target.string(), "Write failed.");
  }
}

}  // namespace quiva
