// The recovered project of a built program whose classes carry their
// published properties: handlers with the parameters of their events' method
// types, uses clauses from the units the classes name, the project file from
// the start-up code (with the cases it must not believe), dotted and hostile
// unit names, and a C++Builder program's headers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "FormStreamBuilder.h"
#include "ImageBuilder.h"
#include "analysis/QuivaCore.h"
#include "core/Errors.h"
#include "forms/FormProject.h"
#include "forms/FormResources.h"
#include "forms/HandlerSignatures.h"
#include "forms/ProjectNames.h"
#include "typeinfo/ClassProperties.h"
#include "typeinfo/TypeUnit.h"

namespace quiva::testing {
namespace {

// Little x86 routines written at a known address.
class Asm {
 public:
  // The base is the address the first byte will have once the bytes are placed in the image;
  // Here() and Call depend on it, so an Asm must be built at the address its code really ends up
  // at.
  explicit Asm(Va base) : base_(base) {}
  // The address of the next byte to be written: the base plus the number of bytes written so far.
  Va Here() const { return base_ + static_cast<Va>(bytes_.size()); }
  Asm& Bytes(const ByteVector& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // Writes the value little-endian, lowest byte first: 0x00401000 becomes 00 10 40 00.
  Asm& Dword(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // The application object: mov eax, [cell]; mov eax, [eax].
  Asm& LoadApplication(Va cell) { return Bytes({0xA1}).Dword(cell).Bytes({0x8B, 0x00}); }
  // Immediate and memory forms of the two argument registers: BA/B9 take a 32-bit value, 8B 15/8B
  // 0D read the 32-bit cell at an absolute address.
  Asm& MovEdxImm(std::uint32_t v) { return Bytes({0xBA}).Dword(v); }
  Asm& MovEdxMem(Va a) { return Bytes({0x8B, 0x15}).Dword(a); }
  Asm& MovEcxImm(std::uint32_t v) { return Bytes({0xB9}).Dword(v); }
  Asm& MovEcxMem(Va a) { return Bytes({0x8B, 0x0D}).Dword(a); }
  // A near call (E8) with a 32-bit displacement reckoned from Here(), so the target is only right
  // when the base matches where the bytes are placed.
  Asm& Call(Va target) { return Bytes({0xE8}).Dword(target - (Here() + 5)); }
  const ByteVector& Code() const { return bytes_; }

 private:
  Va base_;
  ByteVector bytes_;
};

// One form: its class name, the variable the form stream names, and the unit its class record
// gives.
struct FormDef {
  std::string className, variable, unit;
};

// A program with TForm, TButton and TPanel publishing the events of the VCL
// (OnClick and OnMouseDown from TControl, OnCreate and OnCloseQuery from
// TForm), TMouseButton in a unit of its own, and three forms: TMainForm
// (unit Main), TAboutForm (unit Setup.AboutForm) and TOptionsForm.
struct VclProgram {
  // The Delphi 2009 VMT layout; OpenedImage and the recovery read the classes this builder adds.
  ImageBuilder b{VmtLayout::Delphi2009};
  // Each of these is a one-byte ret routine, so every handler and start-up callee has its own
  // address for the expected output to name.
  Va create = 0, click = 0, mouseDown = 0, closeQuery = 0, unbound = 0;
  Va init = 0, setTitle = 0, createForm = 0, run = 0, classTest = 0;
  // appCell holds the address of the Application dword; the three form variables are zeroed dwords
  // whose addresses the start-up code hands over.
  Va appCell = 0, mainVar = 0, aboutVar = 0, optionsVar = 0;
  ClassHandle form, main, about, options;
  Va entry = 0;

  using Startup = std::function<void(Asm&, VclProgram&)>;
  // Bytes reserved for the entry routine before the start-up runs; a longer routine throws at the
  // length check below.
  static constexpr std::size_t kRoutineRoom = 512;

  explicit VclProgram(const Startup& startup, std::vector<FormDef> defs = {},
                      ByteVector entryHead = {}) {
    // With no forms given, the three usual ones are used: TMainForm in Main, TAboutForm in the
    // dotted unit Setup.AboutForm, TOptionsForm in Options.
    if (defs.empty()) {
      defs = {{"TMainForm", "MainForm", "Main"},
              {"TAboutForm", "AboutForm", "Setup.AboutForm"},
              {"TOptionsForm", "OptionsForm", "Options"}};
    }
    // The header method is set to the code start, where the next bytes added are placed.
    b.SetHeaderMethod(b.CodeStart());
    b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});
    // All ten routines are a lone ret, so the start-up's calls return at once and only their
    // addresses matter.
    for (Va* code : {&create, &click, &mouseDown, &closeQuery, &unbound, &init, &setTitle,
                     &createForm, &run, &classTest}) {
      *code = b.AddCode({0xC3});
    }
    // LoadApplication reads appCell to get the Application dword's address, then reads that dword,
    // the double load the start-up code is recognised by.
    appCell = b.AddBytes({0, 0, 0, 0});
    const Va application = b.AddBytes({0, 0, 0, 0});
    b.PokeDword(appCell, application);
    mainVar = b.AddBytes({0, 0, 0, 0});
    aboutVar = b.AddBytes({0, 0, 0, 0});
    optionsVar = b.AddBytes({0, 0, 0, 0});

    // Method types carry flagged parameters; flag 0 is a plain parameter and CanClose's flag 1
    // comes out as var in the headings.
    const Va notify =
        b.AddMethodType({.name = "TNotifyEvent", .params = {{0, "Sender", "TObject"}}});
    // TMouseButton lives in UITypes, which no class names, so UITypes reaches the uses clause only
    // through a handler's parameter type.
    b.AddEnum("TMouseButton", {"mbLeft", "mbRight", "mbMiddle"}, "UITypes");
    // The set's element is an enum named ":1" in Classes, and TShiftState is a set over it.
    const Va shiftElement = b.AddEnum(":1", {"ssShift", "ssAlt", "ssCtrl"}, "Classes");
    b.AddSet("TShiftState", shiftElement);
    const Va mouse = b.AddMethodType({.name = "TMouseEvent",
                                      .params = {{0, "Sender", "TObject"},
                                                 {0, "Button", "TMouseButton"},
                                                 {0, "Shift", "TShiftState"},
                                                 {0, "X", "Integer"},
                                                 {0, "Y", "Integer"}}});
    const Va closing =
        b.AddMethodType({.name = "TCloseQueryEvent",
                         .params = {{0, "Sender", "TObject"}, {1, "CanClose", "Boolean"}}});

    // The chain TObject, TComponent, TControl, TForm; the events come from TControl and TForm's
    // published properties, found through parent links.
    const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
    const auto component =
        b.AddClass({.name = "TComponent", .parent = tobject.ref, .unit = "Classes"});
    const auto control = b.AddClass({.name = "TControl",
                                     .parent = component.ref,
                                     .unit = "Controls",
                                     .instanceSize = 420,
                                     .properties = {{"OnClick", notify}, {"OnMouseDown", mouse}}});
    form = b.AddClass({.name = "TForm",
                       .parent = control.ref,
                       .unit = "Forms",
                       .properties = {{"OnCreate", notify}, {"OnCloseQuery", closing}}});
    // TButton and TPanel publish nothing themselves, so Button1Click and Panel1MouseDown get their
    // parameters only by searching up to TControl.
    const auto button = b.AddClass({.name = "TButton", .parent = control.ref, .unit = "StdCtrls"});
    const auto panel = b.AddClass({.name = "TPanel", .parent = control.ref, .unit = "ExtCtrls"});
    // At most three forms get a class; any further def would still get a form resource in the loop
    // below.
    std::vector<ClassHandle*> handles = {&main, &about, &options};
    for (std::size_t i = 0; i < defs.size() && i < handles.size(); ++i) {
      ClassSpec spec{.name = defs[i].className, .parent = form.ref, .unit = defs[i].unit};
      // Only the first form gets fields (at 0x2F8 and 0x2FC) and methods; Unbound is bound to no
      // event in the stream, so its parameters stay unknown.
      if (i == 0) {
        spec.fields = {{"Button1", 0x2F8, button.ref}, {"Panel1", 0x2FC, panel.ref}};
        spec.methods = {{"FormCreate", create},
                        {"Button1Click", click},
                        {"Panel1MouseDown", mouseDown},
                        {"FormCloseQuery", closeQuery},
                        {"Unbound", unbound}};
      }
      *handles[i] = b.AddClass(spec);
    }

    // The entry routine, written into room kept for it, as the start-up may
    // add the texts it uses behind it.
    entry = b.AddCode(ByteVector(kRoutineRoom, 0));
    // The code is based after entryHead, since the head is put in front of it, so Call
    // displacements stay right.
    Asm code(entry + static_cast<Va>(entryHead.size()));
    // The start-up may add strings through q.b; they land after the reserved room, which is why
    // the room is taken first.
    startup(code, *this);
    ByteVector routine = entryHead;
    routine.insert(routine.end(), code.Code().begin(), code.Code().end());
    // A closing ret ends the entry routine, even when the start-up wrote nothing.
    routine.push_back(0xC3);
    if (routine.size() > kRoutineRoom) throw std::length_error("entry routine too long");
    // Overwrites the reserved zeros in place, so nothing added by the start-up moves.
    b.Poke(entry, routine);
    b.SetEntryPoint(entry);

    // One form resource per def, resource type 10, named by the upper-cased class name, e.g.
    // TMAINFORM.
    std::vector<ResourceSpec> resources;
    for (std::size_t i = 0; i < defs.size(); ++i) {
      FormStreamBuilder s;
      s.Object(defs[i].className, defs[i].variable);
      // The first form binds OnCreate and OnCloseQuery itself and holds Button1 and Panel1, each
      // with one bound event; the final End closes the form.
      if (i == 0) {
        s.Prop("OnCreate").Ident("FormCreate").Prop("OnCloseQuery").Ident("FormCloseQuery").End();
        s.Object("TButton", "Button1").Prop("OnClick").Ident("Button1Click").End().End();
        s.Object("TPanel", "Panel1").Prop("OnMouseDown").Ident("Panel1MouseDown").End().End();
        s.End();
      } else {
        // The other forms have no properties or children and are closed with two End calls, as
        // each child object is.
        s.End().End();
      }
      std::string resource = defs[i].className;
      // The cast to unsigned char keeps toupper's argument in range for bytes above 127.
      for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      resources.push_back({.type = std::uint16_t{10}, .name = resource, .data = s.Bytes()});
    }
    b.AddResources(resources);
  }

  // The program's usual start-up: a class test with a form class that is no
  // CreateForm call, the title, then TMainForm and TAboutForm created (the
  // main form first, though not first in the alphabet); TOptionsForm not.
  static void Usual(Asm& a, VclProgram& p, Va title) {
    // The class test hands TOptionsForm in EDX to a routine that is not CreateForm, so it must not
    // make TOptionsForm appear created.
    a.LoadApplication(p.appCell).Call(p.init);
    a.MovEcxImm(0).LoadApplication(p.appCell).MovEdxMem(p.options.ref).Call(p.classTest);
    a.LoadApplication(p.appCell).MovEdxImm(title).Call(p.setTitle);
    // The main form's arguments are loaded from memory (the variable's contents, the class
    // reference cell), the about form's as immediates (the variable's address, the VMT); both
    // forms must be read as CreateForm arguments.
    a.MovEcxMem(p.mainVar).LoadApplication(p.appCell).MovEdxMem(p.main.ref).Call(p.createForm);
    a.MovEcxImm(p.aboutVar).LoadApplication(p.appCell).MovEdxImm(p.about.vmt).Call(p.createForm);
    a.LoadApplication(p.appCell).Call(p.run);
  }
};

// Files are kept in a std::map, so iterating them gives the names in byte order, which the
// name-list checks rely on.
struct Recovered {
  std::map<std::string, std::string> files;
  std::vector<std::string> notes;
};

// Classes are scanned before type information, then the project is built from the forms read out
// of the image's resources.
Recovered Recover(const ImageBuilder& b) {
  OpenedImage img(b);
  img->ScanClasses();
  img->ScanTypeInfos();
  const RecoveredProject project = BuildRecoveredProject(&img.core(), ReadForms(*img->Image()));
  Recovered r;
  for (const RecoveredFile& f : project.files) r.files[f.name] = f.content;
  r.notes = project.notes;
  return r;
}

// Every line, the last included, ends with CRLF, as the recovered files do.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The uses clause is the fixed list followed by the units of the field classes (StdCtrls,
// ExtCtrls) and of parameter types (UITypes) not already in it.
TEST(FormProject, HandlersTakeTheParametersOfTheirEventsAndUsesNamesTheClassesUnits) {
  VclProgram p([](Asm& a, VclProgram& q) { VclProgram::Usual(a, q, q.b.AddLongString("Ab")); });
  const Recovered r = Recover(p.b);
  ASSERT_TRUE(r.files.contains("Main.pas"));
  EXPECT_EQ(
      r.files.at("Main.pas"),
      Lines({"unit Main;",
             "",
             "interface",
             "",
             "uses",
             "  Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, Dialogs,",
             "  StdCtrls, ExtCtrls, UITypes;",
             "",
             "type",
             fmt::format("  {{ class addr = {:X} }}", p.main.ref),
             fmt::format("  {{ vmt addr = {:X} }}", p.main.vmt),
             "  TMainForm = class(TForm)",
             "    Button1: TButton; {ID:2F8}",
             "    Panel1: TPanel; {ID:2FC}",
             fmt::format("    procedure FormCreate(Sender: TObject); {{@{:X}}}", p.create),
             fmt::format("    procedure Button1Click(Sender: TObject); {{@{:X}}}", p.click),
             fmt::format("    procedure Panel1MouseDown(Sender: TObject; Button: TMouseButton; "
                         "Shift: TShiftState; X, Y: Integer); {{@{:X}}}",
                         p.mouseDown),
             fmt::format("    procedure FormCloseQuery(Sender: TObject; var CanClose: Boolean); "
                         "{{@{:X}}}",
                         p.closeQuery),
             fmt::format("    procedure Unbound; {{@{:X}}} {{ parameters not known }}", p.unbound),
             "  private",
             "    { Private declarations }",
             "  public",
             "    { Public declarations }",
             "  end;",
             "",
             "var",
             "  MainForm: TMainForm;",
             "",
             "implementation",
             "",
             "{$R *.dfm}",
             "",
             "procedure TMainForm.FormCreate(Sender: TObject);",
             "begin",
             fmt::format("  {{ address {:08X} }}", p.create),
             "end;",
             "",
             "procedure TMainForm.Button1Click(Sender: TObject);",
             "begin",
             fmt::format("  {{ address {:08X} }}", p.click),
             "end;",
             "",
             "procedure TMainForm.Panel1MouseDown(Sender: TObject; Button: TMouseButton; "
             "Shift: TShiftState; X, Y: Integer);",
             "begin",
             fmt::format("  {{ address {:08X} }}", p.mouseDown),
             "end;",
             "",
             "procedure TMainForm.FormCloseQuery(Sender: TObject; var CanClose: Boolean);",
             "begin",
             fmt::format("  {{ address {:08X} }}", p.closeQuery),
             "end;",
             "",
             "procedure TMainForm.Unbound;",
             "begin",
             fmt::format("  {{ address {:08X} }}", p.unbound),
             "end;",
             "",
             "end."}));
}

// The title's two bytes above 127 come out as #233#128 and its quote is doubled; CreateForm order
// follows the start-up code, and TOptionsForm, never created there, gets no call.
TEST(FormProject, TheProjectFileCreatesTheFormsTheStartupCodeCreates) {
  VclProgram p(
      [](Asm& a, VclProgram& q) { VclProgram::Usual(a, q, q.b.AddLongString("It's \xE9\x80")); });
  const Recovered r = Recover(p.b);
  EXPECT_EQ(
      r.files.at("Project.dpr"),
      Lines({"program Project;", "", "uses", "  Forms,", "  Main in 'Main.pas' {MainForm},",
             "  Setup.AboutForm in 'Setup.AboutForm.pas' {AboutForm},",
             "  Options in 'Options.pas' {OptionsForm};", "", "begin", "  Application.Initialize;",
             "  Application.Title := 'It''s '#233#128;",
             "  Application.CreateForm(TMainForm, MainForm);",
             "  Application.CreateForm(TAboutForm, AboutForm);", "  Application.Run;", "end."}));
  // The dotted unit name is kept whole in the file names and the unit heading.
  EXPECT_TRUE(r.files.contains("Setup.AboutForm.pas"));
  EXPECT_TRUE(r.files.at("Setup.AboutForm.pas").starts_with("unit Setup.AboutForm;\r\n"));
  EXPECT_TRUE(r.files.contains("Setup.AboutForm.dfm"));
  // A Delphi program yields no notes.
  EXPECT_TRUE(r.notes.empty());
}

// Each case leaves no CreateForm call that can be believed; the project then creates every form
// alphabetically behind a comment saying so.
TEST(FormProject, AStartupCodeThatNamesNoFormLeavesTheAlphabetSaidInAComment) {
  const std::string fallback =
      "  { The start-up code could not be read: every form is created here, in alphabetical "
      "order. }";
  const struct {
    const char* what;
    VclProgram::Startup startup;
    // An empty title means no title line is expected.
    std::string title;  // "" for no title line
    std::vector<std::string> created;
  } cases[] = {
      {"no call at all", [](Asm&, VclProgram&) {}, "", {}},
      {"a Unicode title",
       [](Asm& a, VclProgram& q) {
         // A UnicodeString title; its character above 255 is written as its code, #8364.
         VclProgram::Usual(a, q, q.b.AddUnicodeString(u"Setup \u20AC"));
       },
       "  Application.Title := 'Setup '#8364;",
       {"TMainForm", "TAboutForm"}},
      {"texts handed to two routines: no title",
       [](Asm& a, VclProgram& q) {
         // The same register is loaded with a text for two different routines, so neither is taken
         // to be the title, while MainForm is still created.
         a.LoadApplication(q.appCell).MovEdxImm(q.b.AddLongString("One")).Call(q.setTitle);
         a.LoadApplication(q.appCell).MovEdxImm(q.b.AddLongString("Two")).Call(q.init);
         a.MovEcxMem(q.mainVar).LoadApplication(q.appCell).MovEdxMem(q.main.ref).Call(q.createForm);
       },
       "",
       {"TMainForm"}},
      {"a class argument that a jump may bypass is not believed",
       [](Asm& a, VclProgram& q) {
         // mov edx, [TOptionsForm]; test al, al; jz L; mov edx, 5; L: call CreateForm
         a.MovEcxMem(q.optionsVar).LoadApplication(q.appCell).MovEdxMem(q.options.ref);
         // The jz skips exactly the five-byte mov edx, 5, so at the call EDX holds either the
         // class or 5 and the class is not believed.
         a.Bytes({0x84, 0xC0, 0x74, 0x05}).MovEdxImm(5).Call(q.createForm);
       },
       "",
       {}},
      {"a register the callee clobbers is not believed",
       [](Asm& a, VclProgram& q) {
         // The arguments are loaded, then init is called before CreateForm, so by CreateForm they
         // count as overwritten.
         a.MovEcxMem(q.mainVar).MovEdxMem(q.main.ref).Call(q.init);
         a.LoadApplication(q.appCell).Call(q.createForm);
       },
       "",
       {}},
  };
  for (const auto& c : cases) {
    VclProgram p(c.startup);
    const std::string dpr = Recover(p.b).files.at("Project.dpr");
    std::string expected;
    // A title line, when expected, comes right after Initialize and before the CreateForm lines.
    if (!c.title.empty()) expected += c.title + "\r\n";
    std::vector<std::string> created = c.created;
    // No believed calls: the fallback comment, then all three forms in alphabetical order.
    if (created.empty()) {
      expected += fallback + "\r\n";
      created = {"TAboutForm", "TMainForm", "TOptionsForm"};
    }
    for (const std::string& name : created) {
      // The variable is the class name without its leading T: TMainForm gives MainForm.
      expected += fmt::format("  Application.CreateForm({}, {});\r\n", name, name.substr(1));
    }
    // Only the part from Initialize to the end is compared, so the uses clause above it does not
    // matter here.
    const std::size_t from = dpr.find("  Application.Initialize;\r\n");
    ASSERT_NE(from, std::string::npos) << c.what;
    EXPECT_EQ(dpr.substr(from),
              "  Application.Initialize;\r\n" + expected + "  Application.Run;\r\nend.\r\n")
        << c.what;
  }
}

// The expectations: path separators, control and non-ASCII bytes become '_' (each of the two bytes
// of a UTF-8 letter gives one), stray dots are dropped, a leading digit gets '_' in front, and
// device names such as CON, Lpt9 and COM0 get '_' behind, even before a dot, while COM10 and
// Console stay.
TEST(FormProject, UnitNamesBecomeSafeFileNames) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {
      {"Setup.NewDiskForm", "Setup.NewDiskForm"},
      {"Main", "Main"},
      {"..\\..\\evil", "_evil"},
      {"a.\\.b", "a.b"},
      {"../etc/passwd", "_etc_passwd"},
      {"a/b\\c", "a_b_c"},
      {"Tab\tName", "Tab_Name"},
      {".hidden..unit.", "hidden.unit"},
      {"1st", "_1st"},
      {"CON", "CON_"},
      {"con.Forms", "con_.Forms"},
      {"Lpt9", "Lpt9_"},
      {"COM0", "COM0_"},
      {"COM10", "COM10"},
      {"Console", "Console"},
      {"\xC3\xA9t\xC3\xA9", "__t__"},
      {"...", ""},
      {"", ""},
      {"/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeUnitName(c.name), c.safe) << c.name;
  const std::string longName(300, 'x');
  // A 300-character name is cut to kMaxUnitNameLength.
  EXPECT_EQ(SafeUnitName(longName).size(), kMaxUnitNameLength);
  // Two hundred leading dots are dropped and only A is left.
  EXPECT_EQ(SafeUnitName(std::string(200, '.') + "A"), "A");
}

// The start-up is empty; the unit names try to leave the folder, name a device, and clash with
// each other ignoring case.
TEST(FormProject, HostileUnitNamesStayInsideTheFolder) {
  VclProgram p([](Asm&, VclProgram&) {}, {{"TMainForm", "MainForm", "..\\..\\Main"},
                                          {"TAboutForm", "AboutForm", "CON"},
                                          {"TOptionsForm", "OptionsForm", "con"}});
  const Recovered r = Recover(p.b);
  std::vector<std::string> names;
  for (const auto& [name, content] : r.files) names.push_back(name);
  // Byte order puts 'C' (0x43) before 'P' (0x50) before '_' (0x5F) before 'c' (0x63); "con"
  // clashes with CON_ and so gets a numbered name, con__3.
  EXPECT_EQ(names, (std::vector<std::string>{"CON_.dfm", "CON_.pas", "Project.dpr", "_Main.dfm",
                                             "_Main.pas", "con__3.dfm", "con__3.pas"}));
  // The unit heading uses the renamed name, so it matches its file.
  EXPECT_TRUE(r.files.at("con__3.pas").starts_with("unit con__3;\r\n"));
}

// Quotes are doubled, characters outside plain text become #codes; without unicode the ANSI code
// is used (é as #233, the euro sign as #128, an unmappable one as #63), with unicode the UTF-16
// units, so a character beyond 0xFFFF gives its two surrogates.
TEST(FormProject, TextsBecomePascalStringLiterals) {
  const struct {
    const char* utf8;
    bool unicode;
    const char* literal;
  } cases[] = {
      {"Setup", true, "'Setup'"},
      {"It's", false, "'It''s'"},
      {"", true, "''"},
      {"\xC3\xA9t\xC3\xA9", false, "#233't'#233"},
      {"\xE2\x82\xAC", false, "#128"},
      {"\xE2\x82\xAC", true, "#8364"},
      {"a\tb", true, "'a'#9'b'"},
      {"\xF0\x9F\x98\x80", true, "#55357#56832"},
      {"\xF0\x9F\x98\x80", false, "#63"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PascalStringLiteral(c.utf8, c.unicode), c.literal) << c.utf8;
  }
}

// Parameter flags as the headings show them: 1 var, 2 const, 0x20 out, 0x06 const open array; the
// leading 1 with a result type gives a function.
TEST(FormProject, SignaturesAsPascalAndAsCppBuilderDeclaresThem) {
  const MethodSignature keyPress{0, {{0, "Sender", "TObject"}, {1, "Key", "Char"}}, ""};
  const MethodSignature mixed{1,
                              {{0, "A", "Integer"},
                               {0, "B", "Integer"},
                               {2, "C", "Integer"},
                               {2, "D", "string"},
                               {0x20, "E", "TObject"},
                               {0x06, "F", "string"}},
                              "Boolean"};
  EXPECT_EQ(PascalHandlerHeading("FormKeyPress", keyPress),
            "procedure FormKeyPress(Sender: TObject; var Key: Char)");
  // Neighbouring parameters with the same flags and type share one declaration, as A, B: Integer.
  EXPECT_EQ(PascalHandlerHeading("T.X", mixed),
            "function T.X(A, B: Integer; const C: Integer; const D: string; out E: TObject; "
            "const F: array of string): Boolean");
  // An unknown signature gives a bare procedure heading.
  EXPECT_EQ(PascalHandlerHeading("Y", std::nullopt), "procedure Y");
  // Only types this predicate calls classes are declared as pointers in C++.
  const auto isClass = [](const std::string& name) { return name == "TObject"; };
  // The last argument picks the Unicode mapping: Char becomes System::WideChar there, char
  // otherwise.
  EXPECT_EQ(CppHandlerDeclaration("FormKeyPress", keyPress, isClass, true),
            "void __fastcall FormKeyPress(TObject *Sender, System::WideChar &Key)");
  EXPECT_EQ(CppHandlerDeclaration("FormKeyPress", keyPress, isClass, false),
            "void __fastcall FormKeyPress(TObject *Sender, char &Key)");
  // An out class becomes TObject *&, and an open array becomes a pointer plus its high index
  // F_High.
  EXPECT_EQ(CppHandlerDeclaration("X", mixed, isClass, true),
            "bool __fastcall X(int A, int B, const int C, const UnicodeString D, "
            "TObject *&E, UnicodeString const *F, const int F_High)");
}

TEST(FormProject, ACppBuilderProgramGetsHeadersInsteadOfPascalUnits) {
  // The C++ startup's jump over its debugger-hook mark at the entry point.
  ByteVector hook = CppStartupHookMark();
  // Six nops pad the head; the start-up code follows it at an offset the Asm was based on.
  hook.insert(hook.end(), {0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
  VclProgram p([](Asm& a, VclProgram& q) { VclProgram::Usual(a, q, q.b.AddLongString("T")); }, {},
               hook);
  const Recovered r = Recover(p.b);
  std::vector<std::string> names;
  for (const auto& [name, content] : r.files) names.push_back(name);
  // A C++Builder program gets headers and forms but no Project.dpr.
  EXPECT_EQ(names, (std::vector<std::string>{"Main.dfm", "Main.h", "Options.dfm", "Options.h",
                                             "Setup.AboutForm.dfm", "Setup.AboutForm.h"}));
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("C++Builder"), std::string::npos);
  const std::string& h = r.files.at("Main.h");
  for (const std::string& piece : {
           std::string("#ifndef MainH\r\n#define MainH\r\n"),
           std::string("#include <Classes.hpp>\r\n#include <Controls.hpp>\r\n#include "
                       "<Forms.hpp>\r\n#include <StdCtrls.hpp>\r\n#include <ExtCtrls.hpp>\r\n"
                       "#include <UITypes.hpp>\r\n"),
           std::string("class TMainForm : public TForm\r\n{\r\n__published:"),
           std::string("  TButton *Button1;  // offset 2F8\r\n"),
           fmt::format("  void __fastcall Panel1MouseDown(TObject *Sender, TMouseButton Button, "
                       "TShiftState Shift, int X, int Y);  // at {:08X}\r\n",
                       p.mouseDown),
           std::string("  void __fastcall FormCloseQuery(TObject *Sender, bool &CanClose);"),
           std::string("  __fastcall TMainForm(TComponent* Owner);\r\n};\r\n"),
           std::string("extern PACKAGE TMainForm *MainForm;\r\n"),
       }) {
    EXPECT_NE(h.find(piece), std::string::npos) << piece << "\n" << h;
  }
  // The dot in the unit name becomes an underscore in the include guard.
  EXPECT_NE(r.files.at("Setup.AboutForm.h").find("#ifndef Setup_AboutFormH"), std::string::npos);
}

TEST(FormProject, PropertySearchesEndOnLoopingAndRunawayRecords) {
  ImageBuilder b;
  const Va notify = b.AddMethodType({.name = "TNotifyEvent", .params = {{0, "Sender", "TObject"}}});
  const auto base = b.AddClass({.name = "TBase", .unit = "Base", .properties = {{"OnA", notify}}});
  const auto looping = b.AddClass(
      {.name = "TLoop", .parent = base.ref, .unit = "Loop", .properties = {{"OnB", notify}}});
  const auto runaway = b.AddClass({.name = "TRun", .unit = "Run", .properties = {{"OnC", notify}}});
  // TLoop's record names itself as its parent; TRun's claims 65535 properties.
  b.PokeDword(looping.typeInfo + 6 + 5 + 4, looping.typeInfo);
  b.Poke(runaway.typeInfo + 6 + 4 + 10 + 4, {0xFF, 0xFF});
  OpenedImage img(b);
  // The name is matched ignoring case: "ona" finds OnA.
  const auto found = FindPublishedProperty(img.core(), base.typeInfo, "ona");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "OnA");
  EXPECT_EQ(found->typeRef, notify);
  // A search that runs off the image may also end with a read error.
  const auto typeOf = [&img](Va classRecord, const char* name) -> std::optional<Va> {
    try {
      const auto p = FindPublishedProperty(img.core(), classRecord, name);
      return p ? std::optional<Va>(p->typeRef) : std::nullopt;
    } catch (const QuivaError&) {
      return std::nullopt;
    }
  };
  // TLoop's own OnB is found; OnA in TBase is not, since the parent link now points back at TLoop,
  // and the search must still end.
  EXPECT_EQ(typeOf(looping.typeInfo, "OnB"), notify);
  EXPECT_EQ(typeOf(looping.typeInfo, "OnA"), std::nullopt);
  // OnC sits before the bogus count runs out, so it is still found, while OnD is not.
  EXPECT_EQ(typeOf(runaway.typeInfo, "OnC"), notify);
  EXPECT_EQ(typeOf(runaway.typeInfo, "OnD"), std::nullopt);
  EXPECT_EQ(typeOf(notify, "OnA"), std::nullopt) << "no class record";
}

// A program built with runtime packages takes TForm and TButton from them:
// their units are the ones the imports name.
TEST(FormProject, ClassesFromRuntimePackagesNameTheirImportsUnits) {
  ImageBuilder b{VmtLayout::Delphi2009};
  const ImportHandle imports = b.AddImports(
      {{.dll = "vcl160.bpl",
        .functions = {{.name = "@Vcl@Forms@TForm@"}, {.name = "@Vcl@Stdctrls@TButton@"}}}});
  // The parent and the field's class are import slots, not class records in the image.
  const Va tform = imports.addressSlots[0][0];
  const Va tbutton = imports.addressSlots[0][1];
  b.AddClass({.name = "TForm1",
              .parent = tform,
              .unit = "Unit1",
              .fields = {{"Button1", 0x2F0, tbutton}},
              .instanceSize = 0x300});
  b.AddResources({{.type = std::uint16_t{10},
                   .name = std::string("TFORM1"),
                   .data = FormStreamBuilder().Object("TForm1", "Form1").End().End().Bytes()}});
  const std::string pas = Recover(b).files.at("Unit1.pas");
  // The unit comes from the import's name, spelled as the import spells it (Vcl.Stdctrls), and the
  // fixed uses list is the scoped one.
  EXPECT_NE(
      pas.find("uses\r\n  Winapi.Windows, Winapi.Messages, System.SysUtils, System.Variants,\r\n"
               "  System.Classes, Vcl.Graphics, Vcl.Controls, Vcl.Forms, Vcl.Dialogs,\r\n"
               "  Vcl.Stdctrls;\r\n"),
      std::string::npos)
      << pas;
  EXPECT_NE(pas.find("  TForm1 = class(TForm)\r\n    Button1: TButton; {ID:2F0}\r\n"),
            std::string::npos)
      << pas;
}

// Damage anywhere in the program (classes, type information, the entry
// routine, the form resources) never ends the recovery with an error, and
// never runs away: every walk of it is bounded.
TEST(FormProject, DamagedProgramsAreStillRecovered) {
  // One sound program, damaged 96 ways between offset 0x200 and its end.
  VclProgram p([](Asm& a, VclProgram& q) { VclProgram::Usual(a, q, q.b.AddLongString("T")); });
  const ByteVector sound = p.b.Bytes();
  const std::string path = ::testing::TempDir() + "quiva-damaged-project.exe";
  // TempFile removes the file when the test ends.
  const TempFile remove(path);
  constexpr std::size_t kCases = 96;
  for (std::size_t i = 0; i < kCases; ++i) {
    ByteVector bytes = sound;
    // Damage points are spread evenly: with 0x2000 bytes, case 48 lands at 0x200 + 48 * 0x1E00 /
    // 96 = 0x1100.
    const std::size_t at = 0x200 + i * (bytes.size() - 0x200) / kCases;
    // Every eighth case (7, 15, ... 95, twelve in all) truncates the file; the others flip 24
    // bytes with 0xA5.
    if (i % 8 == 7) {
      bytes.resize(at);  // cut short
    } else {
      for (std::size_t k = at; k < at + 24 && k < bytes.size(); ++k) bytes[k] ^= 0xA5;
    }
    // The core opens programs from a path, so each damaged copy is written to disk first.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    TQUIVACORE core;
    try {
      core.OpenFile(path);
      core.SetCompilerVersion(VersionText(VmtLayout::Delphi2009));
      core.ScanClasses();
      core.ScanTypeInfos();
    } catch (const QuivaError&) {
      // The scans keep what they found before the damage.
    }
    // If not even the image could be opened there is nothing to recover.
    if (core.Image() == nullptr) continue;
    EXPECT_NO_THROW({
      const RecoveredProject project = BuildRecoveredProject(&core, ReadForms(*core.Image()));
      for (const RecoveredFile& f : project.files) {
        // No recovered file name may carry a path separator, however the unit names were damaged.
        EXPECT_EQ(f.name.find('/'), std::string::npos);
        EXPECT_EQ(f.name.find('\\'), std::string::npos);
      }
    }) << "damage at "
       << at;
  }
}

// A set names its element's unit, an enum with a base names its own, a class names its unit, and a
// plain type names none.
TEST(FormProject, TypesNameTheirUnits) {
  ImageBuilder b;
  const Va element = b.AddEnum(":1", {"ssShift", "ssAlt"}, "System.Classes");
  const Va set = b.AddSet("TShiftState", element);
  const Va sub = b.AddEnum(EnumSpec{.name = "TSub", .values = {}, .unit = "Sub", .base = element});
  const auto cls = b.AddClass({.name = "TThing", .unit = "Things"});
  const Va plain = b.AddPlainType(TypeKind::UString, "string");
  OpenedImage img(b);
  EXPECT_EQ(UnitNameOfType(img.core(), element), "System.Classes");
  EXPECT_EQ(UnitNameOfType(img.core(), set), "System.Classes");
  EXPECT_EQ(UnitNameOfType(img.core(), sub), "Sub");
  EXPECT_EQ(UnitNameOfType(img.core(), cls.typeInfo), "Things");
  EXPECT_EQ(UnitNameOfType(img.core(), plain), "");
}

}  // namespace
}  // namespace quiva::testing
