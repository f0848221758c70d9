// quiva-cli's form commands on a built program with a form resource: the
// form text, the event handlers by the published-method tables (a frame's
// own, an ancestor's, and one that no table names), the recovered project
// and the JSON members.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "CliRun.h"
#include "FormStreamBuilder.h"
#include "ImageBuilder.h"
#include "analysis/QuivaCore.h"
#include "cli/Cli.h"

namespace quiva::testing {
namespace {

// FormApp builds a program in which TForm1 descends from TBaseForm, TForm, TControl and TObject,
// and which carries a TFORM1 form resource. The handler addresses kept in its fields are what the
// tests compare the command output against.
struct FormApp {
  ImageBuilder b;
  // Each handler gets its own one-byte body, so the four addresses differ and each must turn up in
  // its own row of the events output.
  Va create = 0, click = 0, frameClick = 0, baseShow = 0;
  ClassHandle form1;

  // cppBuilder: the entry point holds the C++ startup's debugger-hook mark.
  explicit FormApp(ByteVector stream = {}, VmtLayout layout = VmtLayout::Delphi2009,
                   bool cppBuilder = false)
      : b(layout) {
    b.SetHeaderMethod(b.CodeStart());
    b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});
    // The handlers are added after the bytes at the code start, so none of them shares an address
    // with it.
    create = b.AddCode({0xC3});
    click = b.AddCode({0xC3});
    frameClick = b.AddCode({0xC3});
    baseShow = b.AddCode({0xC3});
    // This one method type, a single Sender: TObject parameter, types every published event below;
    // recover prints it as "(Sender: TObject)".
    const Va notify =
        b.AddMethodType({.name = "TNotifyEvent", .params = {{0, "Sender", "TObject"}}});
    const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
    // OnClick is published on TControl only, so TButton and TFrame1 get it through their parent
    // and not from their own tables.
    const auto control = b.AddClass({.name = "TControl",
                                     .parent = tobject.ref,
                                     .unit = "Controls",
                                     .instanceSize = 420,
                                     .properties = {{"OnClick", notify}}});
    // OnCreate and OnShow are published on TForm, two levels above TForm1, so the property lookup
    // must climb the parent chain.
    const auto form = b.AddClass({.name = "TForm",
                                  .parent = control.ref,
                                  .unit = "Forms",
                                  .properties = {{"OnCreate", notify}, {"OnShow", notify}}});
    // BaseShow is only in TBaseForm's method table, so the form's "OnShow = BaseShow" must resolve
    // through an ancestor's table rather than TForm1's.
    const auto base = b.AddClass({.name = "TBaseForm",
                                  .parent = form.ref,
                                  .unit = "Base",
                                  .methods = {{"BaseShow", baseShow}}});
    // FrameButtonClick is only in TFrame1's table; the handler of FrameButton inside the inline
    // Frame11 must be found there, not in TForm1's.
    b.AddClass({.name = "TFrame1",
                .parent = control.ref,
                .unit = "Frame1",
                .methods = {{"FrameButtonClick", frameClick}}});
    const auto button = b.AddClass({.name = "TButton", .parent = control.ref, .unit = "StdCtrls"});
    // The Button1 field at 0x2F8 reappears in the recovered unit as "{ID:2F8}". No table names
    // "Missing", so Button2.OnClick gets address 0.
    form1 = b.AddClass({.name = "TForm1",
                        .parent = base.ref,
                        .unit = "Main",
                        .fields = {{"Button1", 0x2F8, button.ref}},
                        .methods = {{"FormCreate", create}, {"Button1Click", click}}});
    // With the mark at the entry point, recover writes a C++ header for each form in place of a
    // Pascal unit and a project file, as RecoverSaysWhenItWritesCppHeaders expects.
    if (cppBuilder) {
      ByteVector hook = CppStartupHookMark();
      hook.insert(hook.end(), {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3});
      b.SetEntryPoint(b.AddCode(hook));
    }
    // An empty argument selects the default stream, so callers pass {} when they only want another
    // layout.
    if (stream.empty()) stream = Stream();
    // Resource type 10 is RT_RCDATA, where the form stream is stored under the class name in
    // capitals.
    b.AddResources({{.type = std::uint16_t{10}, .name = std::string("TFORM1"), .data = stream}});
  }

  // Stream() gives the binary form that kFormText renders. Each Object is followed by two End
  // calls: the first closes its property list and the second closes its children. Form1's second
  // End comes last, after Frame11's. Frame11 alone takes the extra argument, and it alone prints
  // as "inline" in kFormText.
  static ByteVector Stream() {
    return FormStreamBuilder()
        .Object("TForm1", "Form1")
        .Prop("Caption")
        .Str("Main")
        .Prop("OnCreate")
        .Ident("FormCreate")
        .Prop("OnShow")
        .Ident("BaseShow")
        .End()
        .Object("TButton", "Button1")
        .Prop("OnClick")
        .Ident("Button1Click")
        .Prop("Align")
        .Ident("alTop")
        .End()
        .End()
        .Object("TButton", "Button2")
        .Prop("OnClick")
        .Ident("Missing")
        .End()
        .End()
        .Object("TFrame1", "Frame11", 4)
        .End()
        .Object("TButton", "FrameButton")
        .Prop("OnClick")
        .Ident("FrameButtonClick")
        .End()
        .End()
        .End()
        .End()
        .Bytes();
  }
};

// This is the exact text dfm must print for Stream(), indented two spaces per level. Recover
// writes the same lines with CRLF endings, and the JSON report splits it into its 17 lines.
const char* const kFormText =
    "object Form1: TForm1\n"
    "  Caption = 'Main'\n"
    "  OnCreate = FormCreate\n"
    "  OnShow = BaseShow\n"
    "  object Button1: TButton\n"
    "    OnClick = Button1Click\n"
    "    Align = alTop\n"
    "  end\n"
    "  object Button2: TButton\n"
    "    OnClick = Missing\n"
    "  end\n"
    "  inline Frame11: TFrame1\n"
    "    object FrameButton: TButton\n"
    "      OnClick = FrameButtonClick\n"
    "    end\n"
    "  end\n"
    "end\n";

TEST(CliForms, DfmPrintsEachFormThenAnEmptyLine) {
  FormApp app;
  const TempFile file = app.b.WriteTemp();
  // The second form name is given in lower case and must still select the TFORM1 resource, with
  // output identical to naming no form.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dfm", file.Path()}, {"dfm", file.Path(), "tform1"}}) {
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The extra "\n" is the empty line dfm writes after each form.
    EXPECT_EQ(r.out, std::string(kFormText) + "\n");
  }
  const CliRun missing = RunCli({"dfm", file.Path(), "TNone"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "quiva-cli: Form not found: TNone\n");
}

TEST(CliForms, DfmNeedsNoCompilerVersionAndShowsDamage) {
  // No classes at all, and a stream cut inside the button.
  ByteVector stream = FormApp::Stream();
  // The stream is cut to 60 bytes. What was read before the cut, Caption and OnCreate, is still
  // printed, and the reader then fails at offset 0x3C, which is 60, needing one byte with none
  // left.
  stream.resize(60);
  // A bare builder has no classes and no --compiler option is passed, so dfm must work without
  // knowing the compiler.
  ImageBuilder b;
  b.AddBytes({0xC3});
  b.AddResources({{.type = std::uint16_t{10}, .name = std::string("TFORM1"), .data = stream}});
  const TempFile file = b.WriteTemp();
  const CliRun r = RunCli({"dfm", file.Path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "object Form1: TForm1\n  Caption = 'Main'\n  OnCreate = FormCreate\n\n");
  EXPECT_EQ(r.err, "quiva-cli: TFORM1: Form stream: 0x1 bytes needed, 0x0 left at offset 0x3C\n");
}

// A file cut inside its resources: the one error is where it ends, not the
// damage that follows from it.
TEST(CliForms, DfmOfATruncatedFileSaysWhereItEnds) {
  ImageBuilder b;
  b.AddBytes({0xC3});
  const std::size_t resources = b.AddResources(
      {{.type = std::uint16_t{10}, .name = std::string("TFORM1"), .data = FormApp::Stream()}});
  // The file offset of the resource section's first byte is taken before the file is cut.
  const std::uint32_t start = b.FileOffsetOf(b.SectionVa(resources));
  PeImage image(b.Bytes());
  image.ReadHeaders();
  // Sections() counts from 0, so index 1 is what the message calls section 2; its virtual size
  // gives the end the section claims.
  const std::uint32_t whole = start + image.Sections().at(1).VirtualSize;
  // Only eight bytes of the resource section are left, so the single error is the file end at
  // start + 8, and stdout stays empty.
  b.Truncate(start + 8);
  const TempFile file = b.WriteTemp();
  const CliRun r = RunCli({"dfm", file.Path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, fmt::format("quiva-cli: \"{}\" is truncated: it ends at 0x{:X}, but section 2 "
                               "(\".rsrc\") runs to 0x{:X}\n",
                               file.Path(), start + 8, whole));
}

// A file without the Delphi fingerprints still has its form resources: the
// open flow stops before the analysis, and the events are listed without
// handler addresses.
TEST(CliForms, EventsOfAFileThatIsNoDelphiProgram) {
  ImageBuilder b;
  b.AddBytes({0xC3});
  b.AddResources(
      {{.type = std::uint16_t{10}, .name = std::string("TFORM1"), .data = FormApp::Stream()}});
  const TempFile file = b.WriteTemp();
  const CliRun r = RunCli({"events", file.Path()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the first row is checked. Its address is zero because no analysis ran; the status is
  // still 0, and the warnings go to stderr.
  EXPECT_TRUE(r.out.starts_with("00000000 TForm1 Form1.OnCreate FormCreate\n")) << r.out;
  EXPECT_NE(r.err.find("is not a Delphi program"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; handler addresses are not known\n"), std::string::npos) << r.err;
}

TEST(CliForms, EventsResolveThroughThePublishedMethodTables) {
  // Every layout, Delphi 2's too: its VMT is no self-pointer's value.
  for (const VmtLayout layout : {VmtLayout::Delphi2009, VmtLayout::Delphi4To2007,
                                 VmtLayout::Delphi2To3, VmtLayout::Delphi2}) {
    FormApp app({}, layout);
    const TempFile file = app.b.WriteTemp();
    // VersionText names the compiler for the layout, so the analysis reads the VMTs in that layout
    // and does not detect one.
    const CliRun r = RunCli({"--compiler", VersionText(layout), "events", file.Path()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The rows exercise the form's own table (FormCreate, Button1Click), an ancestor's (BaseShow),
    // a frame's (FrameButtonClick) and none (Missing, address 00000000).
    EXPECT_EQ(r.out, fmt::format("{:08X} TForm1 Form1.OnCreate FormCreate\n"
                                 "{:08X} TForm1 Form1.OnShow BaseShow\n"
                                 "{:08X} TForm1 Button1.OnClick Button1Click\n"
                                 "00000000 TForm1 Button2.OnClick Missing\n"
                                 "{:08X} TForm1 FrameButton.OnClick FrameButtonClick\n",
                                 app.create, app.baseShow, app.click, app.frameClick))
        << VersionText(layout);
  }
}

TEST(CliForms, RecoverWritesTheProjectInsideTheFolderAndNeverOverwrites) {
  FormApp app;
  const TempFile file = app.b.WriteTemp();
  // The process id keeps concurrent runs apart. Removing the folder first makes sure the first
  // recover meets no existing files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("quiva-recover-{}", ::getpid());
  std::filesystem::remove_all(dir);
  const CliRun r = RunCli({"recover", file.Path(), "-o", dir.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The written files are named one per line, and the output shows them in alphabetical order.
  EXPECT_EQ(r.out, "Main.dfm\nMain.pas\nProject.dpr\n");
  const auto read = [&](const char* name) { return ReadWrittenFile((dir / name).string()); };
  std::string dfm = kFormText;
  // Each LF becomes CRLF. The next search starts at at + 2, past the inserted "\r\n", otherwise it
  // would find the same '\n' again forever. For example, "end\n" with '\n' at 3 becomes "end\r\n",
  // with '\n' now at 4, and the search resumes at 5.
  for (std::size_t at = dfm.find('\n'); at != std::string::npos; at = dfm.find('\n', at + 2)) {
    dfm.replace(at, 1, "\r\n");
  }
  EXPECT_EQ(read("Main.dfm"), dfm);
  const std::string pas = read("Main.pas");
  // Only pieces of the unit are checked. The uses clause gains Base and StdCtrls, the units of
  // TBaseForm and TButton. The class names TBaseForm as parent, the field keeps its offset, and
  // each handler carries its address.
  for (const std::string& piece :
       {std::string("unit Main;\r\n"),
        std::string("uses\r\n  Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, "
                    "Dialogs,\r\n  Base, StdCtrls;\r\n"),
        std::string("  TForm1 = class(TBaseForm)\r\n"),
        std::string("    Button1: TButton; {ID:2F8}\r\n"),
        fmt::format("    procedure Button1Click(Sender: TObject); {{@{:X}}}\r\n", app.click),
        std::string("var\r\n  Form1: TForm1;\r\n"), std::string("{$R *.dfm}\r\n"),
        fmt::format("procedure TForm1.FormCreate(Sender: TObject);\r\nbegin\r\n  {{ address "
                    "{:08X} }}\r\nend;\r\n",
                    app.create),
        std::string("end.\r\n")}) {
    EXPECT_NE(pas.find(piece), std::string::npos) << piece << "\n" << pas;
  }
  EXPECT_EQ(pas.find("virtual;"), std::string::npos);
  // The project comment says the start-up code could not be read, so forms are created in
  // alphabetical order; here that is TForm1 alone.
  EXPECT_EQ(read("Project.dpr"),
            "program Project;\r\n\r\nuses\r\n  Forms,\r\n  Main in 'Main.pas' {Form1};\r\n\r\n"
            "begin\r\n  Application.Initialize;\r\n"
            "  { The start-up code could not be read: every form is created here, in alphabetical "
            "order. }\r\n"
            "  Application.CreateForm(TForm1, Form1);\r\n  Application.Run;\r\nend.\r\n");

  // A second run into the same folder stops at the first file, Main.dfm, with status 1. With
  // --force it succeeds, and without -o it is a usage error with status 2.
  const CliRun again = RunCli({"recover", file.Path(), "-o", dir.string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("Main.dfm\". The file exists. Use --force to overwrite."),
            std::string::npos)
      << again.err;
  EXPECT_EQ(RunCli({"recover", file.Path(), "-o", dir.string(), "--force"}).status, 0);
  EXPECT_EQ(RunCli({"recover", file.Path()}).status, 2) << "-o is required";
  std::filesystem::remove_all(dir);
}

TEST(CliForms, RecoverSaysWhenItWritesCppHeaders) {
  FormApp app({}, VmtLayout::Delphi2009, true);
  const TempFile file = app.b.WriteTemp();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / fmt::format("quiva-recover-cpp-{}", ::getpid());
  std::filesystem::remove_all(dir);
  const CliRun r = RunCli({"recover", file.Path(), "-o", dir.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Main.dfm\nMain.h\nA C++Builder program: each form is written as its .dfm file and "
            "a C++ header (.h) with its class, with no Pascal unit and no project file.\n");
  const std::string header = ReadWrittenFile((dir / "Main.h").string());
  // The header declares TForm1 with TBaseForm as parent and a __published section, and each
  // handler is a __fastcall method taking TObject *Sender.
  EXPECT_NE(header.find("class TForm1 : public TBaseForm\r\n{\r\n__published:"), std::string::npos)
      << header;
  EXPECT_NE(header.find("  void __fastcall Button1Click(TObject *Sender);"), std::string::npos)
      << header;
  std::filesystem::remove_all(dir);
}

// Files there is nothing to recover from are refused before anything is
// written, with one message each; a folder that is a file is no case for
// --force.
TEST(CliForms, RecoverRefusesWhatHoldsNoProjectAndWritesNothing) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / fmt::format("quiva-refuse-{}", ::getpid());
  // A fresh base folder is made; "out" inside it must never come to exist in the refused cases.
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  const std::string dir = (base / "out").string();

  ImageBuilder plain;  // no Delphi fingerprints, no forms
  plain.AddBytes({0xC3});
  ImageBuilder packed;
  packed.AddBytes({0xC3});
  // A section named UPX0 is enough for the UPX message. This file has no Delphi fingerprint
  // either, so the packing check comes before the Delphi check.
  packed.AddSection({.name = "UPX0", .data = ByteVector(16, 0)});
  FormApp withForms;
  ImageBuilder noForms = withForms.b;  // the Delphi program without its resource directory
  // Data directory 2 is the PE resource table. Zeroing its address and size hides the forms while
  // the classes stay readable.
  noForms.SetDataDirectory(2, 0, 0);
  const TempFile plainFile = plain.WriteTemp();
  const TempFile packedFile = packed.WriteTemp();
  const TempFile noFormsFile = noForms.WriteTemp();
  // Each case holds its file by reference. The extra options are placed before "recover" as global
  // options.
  const struct {
    const TempFile& file;
    std::vector<std::string> extra;
    std::string message;
  } cases[] = {
      {plainFile,
       {},
       "\"" + plainFile.Path() +
           "\" is not a Delphi program (it has no Delphi fingerprint and no compiler version was "
           "detected); --compiler TEXT forces a layout"},
      {plainFile,
       {"--compiler", "Borland Delphi 2009"},
       "\"" + plainFile.Path() + "\" holds no form resources: nothing to recover"},
      {packedFile, {}, "This file seems to be packed with UPX; unpack it first (upx -d)"},
      {noFormsFile,
       {},
       "\"" + noFormsFile.Path() + "\" holds no form resources: nothing to recover"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.extra;
    args.insert(args.end(), {"recover", c.file.Path(), "-o", dir});
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quiva-cli: " + c.message + "\n");
    // The folder is checked after every case, so a refusal may not even leave an empty folder
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir)) << c.message;
  }

  const TempFile program = withForms.b.WriteTemp();
  // A plain file now takes the folder's path. With or without --force the same refusal follows,
  // and the file keeps its content.
  std::ofstream(dir, std::ios::binary) << "a file";
  for (const bool force : {false, true}) {
    std::vector<std::string> args = {"recover", program.Path(), "-o", dir};
    if (force) args.push_back("--force");
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quiva-cli: Cannot create file \"" + dir + "\". It is a file, not a folder.\n");
  }
  EXPECT_EQ(ReadWrittenFile(dir), "a file");
  std::filesystem::remove_all(base);
}

TEST(CliForms, JsonGainsFormTextAndEvents) {
  FormApp app;
  const TempFile file = app.b.WriteTemp();
  const CliRun r = RunCli({"json", file.Path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  // There are two forms: TBaseForm first, and TForm1 second with its unit-qualified name as
  // "text".
  ASSERT_EQ(doc["forms"].size(), 2u);
  // TBaseForm has no form resource: its members are there, without content.
  EXPECT_EQ(doc["forms"][0]["form_text"], nullptr);
  EXPECT_EQ(doc["forms"][0]["events"], nlohmann::json::array());
  const auto& form = doc["forms"][1];
  EXPECT_EQ(form["text"], "Main.TForm1");
  EXPECT_EQ(form["form_text"][0], "object Form1: TForm1");
  // kFormText has 17 lines, and each is one array element without its newline.
  EXPECT_EQ(form["form_text"].size(), 17u);
  // Index 2 is the third event in stream order: OnCreate, OnShow, then Button1.OnClick, the same
  // order as the events command.
  EXPECT_EQ(form["events"][2]["component"], "Button1");
  EXPECT_EQ(form["events"][2]["event"], "OnClick");
  EXPECT_EQ(form["events"][2]["handler"], "Button1Click");
  EXPECT_EQ(form["events"][2]["address"], app.click);
}

}  // namespace
}  // namespace quiva::testing
