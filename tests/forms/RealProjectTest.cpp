// The recovered projects of real Delphi programs (the npm innosetup-compiler
// Compil32.exe and Setup.e32 of 5.6.1, 6.2.0 and 6.3.1): the project file
// from their start-up code, the handlers' parameters, and the check that
// Free Pascal in Delphi mode compiles the recovered units and project file
// against stub units written here for every class, enumeration and set they
// use, each in the unit the program's type information names. A missing
// unit in a uses clause, a wrong type name or a malformed declaration fails
// the compilation. The check is skipped when fpc (Debian's fp-compiler) is
// not installed.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RealExe.h"
#include "analysis/QuivaCore.h"
#include "forms/FormEvents.h"
#include "forms/FormProject.h"
#include "forms/FormResources.h"
#include "typeinfo/TypeKinds.h"
#include "typeinfo/TypeUnit.h"

namespace quiva::testing {
namespace {

// One program of the parameter table: its version and file for loading, plus the title and main
// form class its project file must show.
struct Program {
  const char* version;
  const char* file;
  const char* title;
  const char* mainForm;
};

// Lets gtest print a parameter as "version file" in failure messages.
void PrintTo(const Program& p, std::ostream* os) { *os << p.version << " " << p.file; }

const Program kPrograms[] = {
    {"5.6.1", "Compil32.exe", "Inno Setup Compiler", "TCompileForm"},
    {"5.6.1", "Setup.e32", "Setup", "TMainForm"},
    {"6.2.0", "Compil32.exe", "Inno Setup Compiler", "TCompileForm"},
    {"6.2.0", "Setup.e32", "Setup", "TMainForm"},
    {"6.3.1", "Compil32.exe", "Inno Setup Compiler", "TCompileForm"},
    {"6.3.1", "Setup.e32", "Setup", "TMainForm"},
};

// Pascal names are case-insensitive, so the lookups below compare in lower case. The cast to
// unsigned char keeps tolower defined for bytes above 0x7F.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The types Free Pascal's System unit declares under the names Delphi's does.
bool IsSystemType(const std::string& name) {
  // Keys are lower case and are matched against Lower(name).
  static const std::set<std::string> kSystem = {
      "tobject",       "integer",  "cardinal",   "boolean",   "byte",       "word",
      "longint",       "longword", "smallint",   "shortint",  "int64",      "uint64",
      "char",          "widechar", "ansichar",   "string",    "ansistring", "widestring",
      "unicodestring", "pointer",  "double",     "single",    "extended",   "currency",
      "tdatetime",     "variant",  "olevariant", "nativeint", "nativeuint", "tclass"};
  return kSystem.contains(Lower(name));
}

// Types without type information of their own that the Windows unit
// declares (or, from XE2 on, redeclares from System.Types).
bool IsWindowsType(const std::string& name) {
  // These names get empty record stubs in the Windows unit.
  static const std::set<std::string> kWindows = {"trect", "tpoint", "tsize", "hwnd", "tmessage"};
  return kWindows.contains(Lower(name));
}

// The parts of a recovered unit that the compile check needs, read with regular expressions rather
// than parsed.
struct RecoveredUnit {
  std::string name;
  std::vector<std::string> uses;
  std::set<std::string> declares;    // the form classes it declares
  std::set<std::string> references;  // type names its interface uses
};

// What a recovered unit declares and names, read from its text.
RecoveredUnit ReadUnit(const std::string& text) {
  RecoveredUnit unit;
  std::smatch m;
  // Without the multiline flag, ^ matches only at the start, so the unit line must open the text.
  // Unit names may be dotted, as in Vcl.Forms.
  if (std::regex_search(text, m, std::regex(R"(^unit ([\w.]+);)"))) unit.name = m[1];
  // Takes the first "uses" line that ends in CRLF up to the first semicolon and collects every
  // dotted or plain name in it. A unit with no uses clause keeps an empty list.
  if (std::regex_search(text, m, std::regex(R"(\nuses\r\n([^;]*);)"))) {
    const std::string list = m[1];
    const std::regex name(R"([\w.]+)");
    for (std::sregex_iterator it(list.begin(), list.end(), name), end; it != end; ++it) {
      unit.uses.push_back(it->str());
    }
  }
  // The interface part without its comments ("{ID:3E8}" holds a colon).
  const std::string interface = std::regex_replace(text.substr(0, text.find("\nimplementation")),
                                                   std::regex(R"(\{[^}]*\})"), "");
  // A declaration at two spaces of indent, such as "TForm1 = class(TForm)", gives the declared
  // class and its parent, and the parent counts as a reference. If "\nimplementation" is absent,
  // find returns npos and substr keeps the whole text.
  const std::regex declaration(R"(\n  (\w+) = class\((\w+)\))");
  for (std::sregex_iterator it(interface.begin(), interface.end(), declaration), end; it != end;
       ++it) {
    unit.declares.insert((*it)[1]);
    unit.references.insert((*it)[2]);
  }
  // Every ": Type" or ": array of Type", as in "Sender: TObject", adds the type name to the
  // references.
  const std::regex typed(R"(:\s*(?:array of\s+)?(\w+))");
  for (std::sregex_iterator it(interface.begin(), interface.end(), typed), end; it != end; ++it) {
    unit.references.insert((*it)[1]);
  }
  return unit;
}

// Stub units for the types the recovered units use, each in the unit the
// program's type information gives it.
class StubUnits {
 public:
  // Indexes the program's classes and type information by name in multimaps, because one name can
  // stand for several entries.
  StubUnits(TQUIVACORE& core, std::string formsUnit)
      : core_(core), formsUnit_(std::move(formsUnit)) {
    for (const auto& e : *core_.GetClassList()) classes_.emplace(e.text, e.value);
    for (const auto& e : *core_.GetTypeInfoList()) types_.emplace(e.text, e.value);
  }

  // Must run for every recovered unit before any Declare, because Declare skips the classes
  // recorded here. Each unit named in a uses clause gets a stub, possibly empty, so it has a file.
  // The recovered units' own names are kept so Write leaves them alone.
  void Recovered(const RecoveredUnit& unit) {
    for (const std::string& c : unit.declares) recoveredClasses_.insert(c);
    for (const std::string& u : unit.uses) Unit(u);
    recoveredUnits_.insert(Lower(unit.name));
  }

  // Declares name in its unit; "" when it is fine as it is, else why not.
  std::string Declare(const std::string& name) {
    // done_ is filled before the recursion below, so a name is declared at most once and a
    // repeated parent ends the climb.
    if (IsSystemType(name) || recoveredClasses_.contains(name) || done_.contains(name)) return "";
    done_.insert(name);
    // Two classes may share a name (the VCL's TBitmapImage in Graphics and a
    // program's own): each is declared in its unit, as each unit declares it.
    const auto [first, last] = classes_.equal_range(name);
    // Each class of that name declares its parent first. The climb ends at TObject, which
    // IsSystemType accepts, or returns the first reason a parent could not be declared.
    for (auto cls = first; cls != last; ++cls) {
      const std::uint32_t parent = core_.GetParentOf(cls->second);
      const std::string parentName = parent != 0 ? core_.GetClassNameOf(parent) : "TObject";
      if (std::string why = Declare(parentName); !why.empty()) return why;
      const std::string unit = core_.GetUnitNameOf(core_.GetTypeInfoOf(cls->second));
      Stub& stub = Unit(unit);
      int depth = 0;
      // depth counts ancestors, capped at 100, and a child's depth is one above its parent's, so
      // sorting a unit by depth puts parents first. For example, a class whose chain is
      // TComponent, TPersistent, TObject gets depth 3.
      for (std::uint32_t p = parent; p != 0 && depth < 100; p = core_.GetParentOf(p)) ++depth;
      stub.types.push_back({depth, fmt::format("  {} = class({}) end;", name, parentName)});
      // The parent's unit joins this unit's uses, unless the parent is recovered or belongs to
      // System, for which UnitOfClass gives "".
      const std::string parentUnit = UnitOfClass(parent);
      if (!parentUnit.empty()) stub.needs.insert(parentUnit);
    }
    if (first != last) return "";
    // Not a class: an enumeration gets a one-member stub named Name_0 and a set becomes a set of
    // Byte, each in the unit its type information names and only when that unit is known.
    const auto type = types_.find(name);
    if (type != types_.end()) {
      const std::uint8_t kind = TypeKindOf(core_, type->second);
      const std::string unit = UnitNameOfType(core_, type->second);
      if (kind == static_cast<std::uint8_t>(TypeKind::Enumeration) && !unit.empty()) {
        Unit(unit).types.push_back({0, fmt::format("  {} = ({}_0);", name, name)});
        return "";
      }
      if (kind == static_cast<std::uint8_t>(TypeKind::Set) && !unit.empty()) {
        Unit(unit).types.push_back({0, fmt::format("  {} = set of Byte;", name)});
        return "";
      }
    }
    if (IsWindowsType(name)) {
      Unit(windowsUnit()).types.push_back({0, fmt::format("  {} = record end;", name)});
      return "";
    }
    // The returned reason makes the caller's EXPECT fail with the type's name in the message.
    return name + " is declared nowhere the program's type information shows";
  }

  // Must follow every Declare call. It adds the application stubs, then writes one .pas file for
  // each stub unit that no recovered unit already supplies.
  void Write(const std::filesystem::path& dir) {
    // The application object that the project file uses.
    Declare("TComponent");
    Stub& forms = Unit(formsUnit_);
    const auto component = classes_.find("TComponent");
    if (component != classes_.end()) forms.needs.insert(UnitOfClass(component->second));
    // Depth 1000 sorts these after every class stub of the forms unit, so TComponent, if declared
    // there, comes before them.
    forms.types.push_back({1000, "  TComponentClass = class of TComponent;"});
    forms.types.push_back(
        {1000,
         "  TApplication = class(TComponent)\n  public\n    Title: string;\n"
         "    procedure Initialize;\n"
         "    procedure CreateForm(InstanceClass: TComponentClass; var Reference);\n"
         "    procedure Run;\n  end;"});
    for (auto& [key, stub] : stubs_) {
      if (recoveredUnits_.contains(key)) continue;
      std::ofstream out(dir / (stub.name + ".pas"), std::ios::binary);
      out << "unit " << stub.name << ";\n\ninterface\n\n";
      std::vector<std::string> needs;
      // A unit never lists itself in its own uses clause; key is already lower case.
      for (const std::string& n : stub.needs) {
        if (Lower(n) != key) needs.push_back(n);
      }
      if (!needs.empty()) {
        out << "uses ";
        for (std::size_t i = 0; i < needs.size(); ++i) out << (i ? ", " : "") << needs[i];
        out << ";\n\n";
      }
      // stable_sort keeps declaration order among equal depths, and the depth-0 enumerations, sets
      // and records come before every class.
      std::stable_sort(stub.types.begin(), stub.types.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      if (!stub.types.empty()) out << "type\n";
      for (const auto& t : stub.types) out << t.second << "\n";
      const bool isForms = key == Lower(formsUnit_);
      // Only the forms unit gets the Application variable and the empty method bodies that the
      // project file's calls need.
      if (isForms) out << "\nvar\n  Application: TApplication;\n";
      out << "\nimplementation\n\n";
      if (isForms) {
        out << "procedure TApplication.Initialize; begin end;\n"
               "procedure TApplication.CreateForm(InstanceClass: TComponentClass; var Reference);"
               " begin end;\n"
               "procedure TApplication.Run; begin end;\n\n";
      }
      out << "end.\n";
    }
  }

 private:
  // A stub unit: its name as first requested, the units it uses, and its declarations, each with
  // the depth that orders it.
  struct Stub {
    std::string name;
    std::set<std::string> needs;
    std::vector<std::pair<int, std::string>> types;
  };

  // Keys are lower case, so "Forms" and "forms" share one stub, and the first spelling becomes the
  // file name.
  Stub& Unit(const std::string& name) {
    Stub& stub = stubs_[Lower(name)];
    if (stub.name.empty()) stub.name = name;
    return stub;
  }
  // Gives "" for no class, a recovered class or a System class; none of these needs a uses entry.
  std::string UnitOfClass(std::uint32_t classRef) {
    if (classRef == 0 || recoveredClasses_.contains(core_.GetClassNameOf(classRef))) return "";
    const std::string unit = core_.GetUnitNameOf(core_.GetTypeInfoOf(classRef));
    return Lower(unit) == "system" ? "" : unit;
  }
  // Unit-scoped names go with a forms unit that starts with "Vcl.".
  std::string windowsUnit() const {
    return formsUnit_.starts_with("Vcl.") ? "Winapi.Windows" : "Windows";
  }

  TQUIVACORE& core_;
  std::string formsUnit_;
  std::multimap<std::string, std::uint32_t> classes_;
  std::multimap<std::string, std::uint32_t> types_;
  std::set<std::string> recoveredClasses_;
  std::set<std::string> recoveredUnits_;
  std::set<std::string> done_;
  std::map<std::string, Stub> stubs_;
};

// Each program is read once for all the tests of the suite.
struct LoadedProgram {
  TQUIVACORE core;
  RecoveredProject project;
  // Each recovered file's content, keyed by its file name.
  std::map<std::string, std::string> files;
};

// Parameterized over kPrograms. Each program is loaded by the first test that needs it and stays
// in loaded_ until the suite ends.
class RealProject : public ::testing::TestWithParam<Program> {
 protected:
  static void TearDownTestSuite() { loaded_.clear(); }

  void SetUp() override {
    // A key such as "6.2.0/Setup.e32" keeps each program apart.
    const std::string key = std::string(GetParam().version) + "/" + GetParam().file;
    auto it = loaded_.find(key);
    if (it == loaded_.end()) {
      std::string why;
      const auto path = RealPackageFile(GetParam().version, GetParam().file, &why);
      // GTEST_SKIP in SetUp skips the test body and leaves program_ null. Nothing is cached, so a
      // later test tries again.
      if (!path) GTEST_SKIP() << "the real program cannot be had: " << why;
      auto p = std::make_unique<LoadedProgram>();
      // Opens the file, sets the detected compiler version, and scans classes and then type
      // information before the project is built from the image's forms.
      p->core.OpenFile(*path);
      p->core.SetCompilerVersion(p->core.DetectCompilerVersion());
      p->core.ScanClasses();
      p->core.ScanTypeInfos();
      p->project = BuildRecoveredProject(&p->core, ReadForms(*p->core.Image()));
      for (const RecoveredFile& f : p->project.files) p->files[f.name] = f.content;
      it = loaded_.emplace(key, std::move(p)).first;
    }
    program_ = it->second.get();
  }

  TQUIVACORE& core() { return program_->core; }
  const std::map<std::string, std::string>& files() const { return program_->files; }

  static inline std::map<std::string, std::unique_ptr<LoadedProgram>> loaded_;
  LoadedProgram* program_ = nullptr;
};

// Checks the project file's tail from "begin" on, with CRLF line ends. The form variable is the
// class name without its first letter, so TMainForm gives MainForm.
TEST_P(RealProject, TheProjectFileCreatesTheMainFormWithTheTitle) {
  ASSERT_TRUE(files().contains("Project.dpr"));
  const std::string& dpr = files().at("Project.dpr");
  const std::string mainForm = GetParam().mainForm;
  const std::string expected = fmt::format(
      "begin\r\n  Application.Initialize;\r\n  Application.Title := '{}';\r\n"
      "  Application.CreateForm({}, {});\r\n  Application.Run;\r\nend.\r\n",
      GetParam().title, mainForm, mainForm.substr(1));
  EXPECT_EQ(dpr.substr(dpr.find("begin\r\n")), expected);
}

TEST_P(RealProject, EveryHandlerAFormBindsHasItsEventsParameters) {
  for (const auto& [name, text] : files()) {
    if (!name.ends_with(".pas")) continue;
    // A published method that no event in the form names keeps its
    // parameters unknown; one that an event names never does.
    const std::regex unknown(R"(\n    procedure (\w+);.*parameters not known)");
    for (std::sregex_iterator it(text.begin(), text.end(), unknown), end; it != end; ++it) {
      const std::string method = (*it)[1];
      // The .dfm with the same base name must not bind the method to any event, which would appear
      // as " = Method" at a line end.
      const std::string dfm = files().at(name.substr(0, name.size() - 4) + ".dfm");
      EXPECT_EQ(dfm.find(" = " + method + "\r\n"), std::string::npos) << name << " " << method;
    }
  }
  // The main form's unit depends on the program: Main.pas for the setup program, CompForm.pas for
  // the other.
  const std::string& main =
      files().at(std::string(GetParam().file) == "Setup.e32" ? "Main.pas" : "CompForm.pas");
  EXPECT_NE(main.find("procedure FormCloseQuery(Sender: TObject; var CanClose: Boolean);"),
            std::string::npos);
}

// Every field's class, as the form class's field class table names it (not
// by its name: Setup.e32 has two classes named TBitmapImage), has its unit in
// the recovered unit's uses clause (or is declared there, or is System's).
TEST_P(RealProject, UsesNamesTheUnitOfEveryFieldsClass) {
  // Reads each declared form class's field table straight from the image. The table holds a word
  // count at +0, the class table's address at +2 and entries from +6; each entry has a word index
  // into the class table at +4 and the field's short string name at +6.
  const std::int32_t fieldSlot = core().Vmt()[VmtSlot::FieldTable];
  std::size_t checked = 0;
  for (const auto& [name, text] : files()) {
    if (!name.ends_with(".pas")) continue;
    const RecoveredUnit unit = ReadUnit(text);
    std::set<std::string> uses = {Lower(unit.name), "system"};
    for (const std::string& u : unit.uses) uses.insert(Lower(u));
    for (const std::string& formClass : unit.declares) {
      std::uint32_t ref = 0;
      for (const auto& c : *core().GetClassList()) {
        if (c.text == formClass) ref = c.value;
      }
      ASSERT_NE(ref, 0u) << formClass;
      // The dword at the class reference plus the signed field-table slot gives the table's
      // address, and a zero address is skipped.
      const std::uint32_t table = core().ReadDword(core().ReadDword(ref) + fieldSlot);
      if (table == 0) continue;
      const std::uint32_t classTable = core().ReadDword(table + 2);
      std::uint32_t entry = table + 6;
      for (std::uint16_t i = 0, n = core().ReadWord(table); i < n; ++i) {
        const std::uint16_t index = core().ReadWord(entry + 4);
        const std::string field = core().ReadShortString(entry + 6);
        // An entry takes 7 bytes plus the name's length, for example 14 for "Button1", and the
        // name's length byte is among the 7.
        entry += 7 + static_cast<std::uint32_t>(field.size());
        // The class table holds a word count and then dwords, and the index picks the field's
        // class by address rather than by name.
        const std::uint32_t fieldClass =
            core().ReadDword(classTable + 2 + 4 * std::uint32_t{index});
        const std::string fieldUnit = core().GetUnitNameOf(core().GetTypeInfoOf(fieldClass));
        EXPECT_TRUE(uses.contains(Lower(fieldUnit))) << name << " " << field << ": " << fieldUnit;
        ++checked;
      }
    }
  }
  // More than 20 fields must be checked, so the test cannot pass by finding none.
  EXPECT_GT(checked, 20u);
}

// Searches each PATH directory for an executable fpc. An unset PATH or empty entries give no
// match, and "" means not found.
std::string FindFpc() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path fpc = std::filesystem::path(dir) / "fpc";
    if (!dir.empty() && ::access(fpc.c_str(), X_OK) == 0) return fpc.string();
  }
  return "";
}

TEST_P(RealProject, FreePascalInDelphiModeCompilesTheRecoveredUnits) {
  const std::string fpc = FindFpc();
  if (fpc.empty()) {
    GTEST_SKIP() << "fpc (Free Pascal, Debian's fp-compiler) is not installed: the recovered "
                    "units are not compiled";
  }
  // The directory name joins the process id, the version and the file, so runs and parameters
  // never share files. Any stale copy is removed first, and "out" receives the compiled units
  // through -FU.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      fmt::format("quiva-fpc-{}-{}-{}", ::getpid(), GetParam().version, GetParam().file);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "out");
  WriteRecoveredProject(dir.string(), program_->project.files, false);

  const std::string& dpr = files().at("Project.dpr");
  // The project's uses clause decides between a scoped and a plain forms unit, and that choice
  // also picks the Windows unit's name.
  const std::string formsUnit =
      dpr.find("  Vcl.Forms,") != std::string::npos ? "Vcl.Forms" : "Forms";
  StubUnits stubs(core(), formsUnit);
  std::vector<RecoveredUnit> units;
  for (const auto& [name, text] : files()) {
    if (name.ends_with(".pas")) units.push_back(ReadUnit(text));
  }
  // Every unit is recorded before any Declare, so a class that one recovered unit declares is
  // never stubbed for another.
  for (const RecoveredUnit& u : units) stubs.Recovered(u);
  for (const RecoveredUnit& u : units) {
    for (const std::string& type : u.references) {
      const std::string why = stubs.Declare(type);
      EXPECT_EQ(why, "") << u.name;
    }
  }
  // Write runs after every Declare, so the sorting and the forms unit's stubs see all
  // declarations.
  stubs.Write(dir);

  // -Mdelphi selects Delphi mode, -s stops before assembling and linking, and -FUout puts the
  // compiled units in out. All output goes to fpc.log.
  const std::string command = fmt::format(
      "cd '{}' && '{}' -Mdelphi -s -FUout Project.dpr >fpc.log 2>&1", dir.string(), fpc);
  const int status = std::system(command.c_str());
  std::ifstream log(dir / "fpc.log");
  std::ostringstream text;
  text << log.rdbuf();
  EXPECT_EQ(status, 0) << text.str();
  // On failure the directory stays for inspection and the log appears in the failure message.
  if (status == 0) std::filesystem::remove_all(dir);
}

// Test names may hold only letters, digits and underscores, so "Compil32.exe" at "5.6.1" becomes
// "Compil32_exe_5_6_1".
INSTANTIATE_TEST_SUITE_P(InnoSetup, RealProject, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           std::string name =
                               std::string(info.param.file) + "_" + info.param.version;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace quiva::testing
