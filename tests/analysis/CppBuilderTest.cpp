// C++Builder programs: the user's classes in a data section beside the
// run-time library's in the code section, and the compiler line that the C++
// startup code gives.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "FormStreamBuilder.h"
#include "ImageBuilder.h"
#include "analysis/CppBuilder.h"
#include "analysis/QuivaCore.h"
#include "cli/Cli.h"

namespace quiva::testing {
namespace {

// The first bytes of the C++ startup code: a jump over the text the debugger
// looks for, then a nop; a ret follows here.
ByteVector HookStub() {
  ByteVector bytes = CppStartupHookMark();
  bytes.push_back(0x90);
  bytes.push_back(0xC3);
  return bytes;
}

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun RunCli(const std::vector<std::string>& args) {
  TQUIVACORE core;
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::RunCli(args, core, out, err);
  return {status, out.str(), err.str()};
}

// The C++ startup code's marks, and near misses that no Delphi file may
// be taken for C++Builder by.
enum class Mark { None, EntryStub, StubAwayFromEntry, HookExport, OtherExport };

struct LineCase {
  VmtLayout layout;
  std::uint32_t controlSize;
  std::uint32_t at84;
  Mark mark;
  const char* expected;
  ::quiva::VmtLayout selected;
};

TEST(CppBuilderLine, FromTheStartupCodeAndTheDelphiEvidence) {
  using L = ::quiva::VmtLayout;
  const LineCase cases[] = {
      {VmtLayout::Delphi4To2007, 288, 0, Mark::EntryStub, "C++Builder 5", L::Delphi4To2007},
      {VmtLayout::Delphi4To2007, 276, 0, Mark::HookExport, "C++Builder 4", L::Delphi4To2007},
      {VmtLayout::Delphi4To2007, 352, 0x40100000, Mark::EntryStub, "C++Builder 6",
       L::Delphi4To2007},
      {VmtLayout::Delphi4To2007, 356, 0, Mark::HookExport, "C++Builder 6 - 2006", L::Delphi4To2007},
      {VmtLayout::Delphi4To2007, 400, 0, Mark::EntryStub, "C++Builder 2007", L::Delphi4To2007},
      // A TControl size the fingerprint does not know: the family's range.
      {VmtLayout::Delphi4To2007, 180, 0, Mark::EntryStub, "C++Builder 3 - 2007", L::Delphi4To2007},
      {VmtLayout::Delphi2To3, 0, 0x746E4907, Mark::EntryStub, "C++Builder 3", L::Delphi3},
      {VmtLayout::Delphi2009, 420, 0, Mark::EntryStub, "C++Builder 2009", L::Delphi2009},
      {VmtLayout::Delphi2009, 421, 0, Mark::HookExport, "C++Builder 2009 or later", L::Delphi2009},
      // No C++Builder line has Delphi 2's layout: the line stays.
      {VmtLayout::Delphi2To3, 0, 0, Mark::EntryStub, "Delphi 2", L::Delphi2},
      // Delphi programs: no mark, the text elsewhere, another export.
      {VmtLayout::Delphi4To2007, 288, 0, Mark::None, "Delphi 5", L::Delphi4To2007},
      {VmtLayout::Delphi4To2007, 288, 0, Mark::StubAwayFromEntry, "Delphi 5", L::Delphi4To2007},
      {VmtLayout::Delphi4To2007, 288, 0, Mark::OtherExport, "Delphi 5", L::Delphi4To2007},
      {VmtLayout::Delphi2009, 421, 0, Mark::None, "Delphi 2009 or later", L::Delphi2009},
  };
  for (const LineCase& c : cases) {
    ImageBuilder b(c.layout);
    b.SetHeaderMethod(b.CodeStart());
    const Va ret = b.AddCode({0xC3});
    const Va stub = b.AddCode(HookStub());
    b.SetEntryPoint(c.mark == Mark::EntryStub ? stub : ret);
    if (c.mark == Mark::HookExport || c.mark == Mark::OtherExport) {
      b.AddExports("project1.exe", 1,
                   {{.name = "Run", .address = ret},
                    {.name = c.mark == Mark::HookExport ? "___CPPdebugHook" : "___CPPdebugHookX",
                     .address = ret}});
    }
    b.AddTControlFingerprint(c.controlSize, c.at84);
    OpenedImage img(b, false);
    const std::string line = img->DetectCompilerVersion();
    EXPECT_EQ(line, c.expected) << c.controlSize << " mark " << static_cast<int>(c.mark);
    // The line selects the layout of the library it names.
    EXPECT_EQ(img->SetCompilerVersion(line), line);
    EXPECT_EQ(img->Vmt().Layout(), c.selected) << line;
  }
}

TEST(CppBuilderLine, LinesWithoutACounterpartStay) {
  for (const char* line : {"unknown", "Delphi 2", "Borland Delphi 2.0", ""}) {
    EXPECT_EQ(CppBuilderLineFor(line), line);
  }
}

// A C++Builder program as its linker lays it out: the library's classes and
// the startup code in ".text", the user's classes (forms among them), their
// type information and hostile look-alikes in ".data", the form resource last.
struct CppBuilderProgram {
  ImageBuilder b{VmtLayout::Delphi4To2007};
  ClassHandle tobject, tform, form1, form2;
  Va create = 0, click = 0;

  CppBuilderProgram() {
    b.CodeSection().name = ".text";
    b.SetHeaderMethod(b.CodeStart());
    b.SetEntryPoint(b.AddCode(HookStub()));
    create = b.AddCode({0xC3});
    click = b.AddCode({0xC3});
    tobject = b.AddClass({.name = "TObject", .unit = "System"});
    tform = b.AddClass({.name = "TForm", .parent = tobject.ref, .unit = "Forms"});
    const std::size_t data = b.AddSection({.name = ".data"});
    b.WriteInto(data);
    b.AddBytes(ByteVector(12, 0x11));
    form1 = b.AddClass({.name = "TForm1",
                        .parent = tform.ref,
                        .unit = "Unit1",
                        .methods = {{"FormCreate", create}},
                        .virtuals = {create, click}});
    // Its parent in the data section too.
    form2 = b.AddClass({.name = "TForm2",
                        .parent = form1.ref,
                        .unit = "Unit2",
                        .methods = {{"Button1Click", click}}});
    b.AddClass({.name = "TWorker", .parent = tobject.ref, .instanceSize = 12});
    // Hostile: a chain that loops, a name that is no identifier, a parent
    // outside every section, a size no instance has, and a chain wholly in
    // data that ends in a root of its own.
    const int parentSlot = SlotsOf(b.Layout()).parent;
    const auto loop = b.AddClass({.name = "TLoop", .parent = tobject.ref});
    b.PokeDword(loop.vmt + static_cast<std::uint32_t>(parentSlot), loop.ref);
    b.AddClass({.name = "Bad-Name", .parent = tobject.ref, .unit = "Unit1"});
    b.AddClass({.name = "TStray", .rawSlots = {{parentSlot, 0x7FFF0000}}});
    b.AddClass({.name = "THuge", .parent = tobject.ref, .instanceSize = 0x7FFFFFFF});
    const auto root = b.AddClass({.name = "TObject"});
    b.AddClass({.name = "TOrphan", .parent = root.ref});
    b.WriteInto(1);
    b.AddResources({{.type = std::uint16_t{10},
                     .name = std::string("TFORM2"),
                     .data = FormStreamBuilder()
                                 .Object("TForm2", "Form2")
                                 .Prop("OnCreate")
                                 .Ident("FormCreate")
                                 .Prop("OnClick")
                                 .Ident("Button1Click")
                                 .End()
                                 .End()
                                 .Bytes()}});
  }
};

TEST(CppBuilderProgram, ClassesInTheDataSectionFollowTheCodeSections) {
  CppBuilderProgram app;
  OpenedImage img(app.b, false);
  EXPECT_TRUE(img->IsDelphiFile());
  EXPECT_EQ(img->DetectCompilerVersion(), "C++Builder 3 - 2007");
  img->SetCompilerVersion("C++Builder 3 - 2007");
  std::vector<int> progress;
  img->SetProgressCallback([&](int p) { progress.push_back(p); });
  img->ScanClasses();
  EXPECT_EQ(Texts(img->GetClassList()),
            (std::vector<std::string>{"TObject", "TForm", "TForm1", "TForm2", "TWorker"}));
  EXPECT_EQ(Texts(img->GetFormList()), (std::vector<std::string>{"Unit1.TForm1", "Unit2.TForm2"}));
  EXPECT_EQ((*img->GetFormList())[0].value, app.form1.ref);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The class's readers work there as in the code section.
  EXPECT_EQ(img->GetParentOf(app.form2.ref), app.form1.ref);
  EXPECT_TRUE(img->DescendsFromTObject(app.form2.ref));
  EXPECT_TRUE(img->InheritsFromName(app.form2.ref, "TForm"));
  EXPECT_EQ(Texts(img->GetPublishedMethods(app.form1.ref)),
            (std::vector<std::string>{"FormCreate"}));
  // Its virtual methods are bounded by the data section that holds the VMT.
  const TextList* virtuals = img->GetVirtualMethods(app.form1.ref);
  ASSERT_NE(virtuals, nullptr);
  std::vector<std::uint32_t> codes;
  for (const TextListEntry& m : *virtuals) codes.push_back(m.value);
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{app.create, app.click}));
}

TEST(CppBuilderProgram, TheCommandLineFindsItsFormsAndEvents) {
  CppBuilderProgram app;
  const TempFile file = app.b.WriteTemp();
  const CliRun info = RunCli({"info", file.Path()});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Compiler: C++Builder 3 - 2007\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Objects found: 0x5\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Forms found: 0x2\n"), std::string::npos) << info.out;
  const CliRun forms = RunCli({"forms", file.Path()});
  EXPECT_EQ(forms.out, fmt::format("{:08X} Unit1.TForm1\n{:08X} Unit2.TForm2\n", app.form1.ref,
                                   app.form2.ref));
  // The handlers are found through the published methods of TForm2 and of
  // its parent, both in the data section.
  const CliRun events = RunCli({"events", file.Path()});
  EXPECT_EQ(events.status, 0) << events.err;
  EXPECT_EQ(events.out, fmt::format("{:08X} TForm2 Form2.OnCreate FormCreate\n"
                                    "{:08X} TForm2 Form2.OnClick Button1Click\n",
                                    app.create, app.click));
}

// Data that looks a little like VMTs, in a file with no Delphi code: words
// that point a fixed distance ahead, names, roots and loops, but no class of
// a run-time library in the code section.
TEST(CppBuilderProgram, LookAlikesInTheDataOfAnotherProgramAreNoClasses) {
  for (const VmtLayout layout :
       {VmtLayout::Delphi2To3, VmtLayout::Delphi4To2007, VmtLayout::Delphi2009}) {
    ImageBuilder b(layout);
    b.CodeSection().name = ".text";
    b.SetEntryPoint(b.AddCode(ByteVector(64, 0xCC)));
    const std::size_t data = b.AddSection({.name = ".data"});
    b.WriteInto(data);
    const auto root = b.AddClass({.name = "TObject", .unit = "System"});
    const auto child = b.AddClass({.name = "TChild", .parent = root.ref, .unit = "Unit1"});
    b.AddClass({.name = "TForm1", .parent = child.ref, .unit = "Unit1"});
    const auto loop = b.AddClass({.name = "TLoop", .parent = root.ref});
    b.PokeDword(loop.vmt + static_cast<std::uint32_t>(SlotsOf(layout).parent), loop.ref);
    b.AddClass({.name = "TStray", .rawSlots = {{SlotsOf(layout).parent, 0x7FFF0000}}});
    b.WriteInto(1);
    OpenedImage img(b, false);
    EXPECT_FALSE(img->IsDelphiFile());
    EXPECT_EQ(img->DetectCompilerVersion(), "unknown");
    // Even with the layout forced, as --compiler does.
    img->SetCompilerVersion(VersionText(layout));
    img->ScanClasses();
    EXPECT_EQ(img->GetClassList()->Count(), 0u) << VersionText(layout);
    EXPECT_EQ(img->GetFormList()->Count(), 0u);
  }
}

}  // namespace
}  // namespace quiva::testing
