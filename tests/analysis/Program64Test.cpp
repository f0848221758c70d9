// The analysis of 64-bit programs on built PE32+ images: the exception
// directory, the class scan under both VMT layouts, the compiler line and
// the names, and what damaged images do to them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ImageBuilder.h"
#include "Pe64Parts.h"
#include "analysis/Classes64.h"
#include "analysis/Members64.h"
#include "analysis/Program64.h"
#include "core/AddressText.h"
#include "core/ExceptionDirectory.h"

namespace quiva {

void PrintTo(const Name64& n, std::ostream* out) {
  *out << fmt::format("{:X} {}", n.address, n.name);
}

namespace testing {
namespace {

std::unique_ptr<PeImage> ImageOf(const ImageBuilder& b) {
  auto image = std::make_unique<PeImage>(b.Bytes());
  image->ReadHeaders();
  return image;
}

// TObject, TPersistent and TForm1, with code each virtual slot points at.
struct Family {
  Class64Handle tobject, persistent, form;
  std::uint64_t create = 0, destroy = 0, paint = 0;
};

Family AddFamily(ImageBuilder& b, Pe64Parts& p, std::int32_t selfPointer) {
  Family f;
  b.SetEntryPoint(b.AddCode({0xC3}));
  f.create = p.AddCode({0x48, 0x83, 0xEC, 0x28, 0x48, 0x83, 0xC4, 0x28, 0xC3});
  f.destroy = p.AddCode({0xC3});
  f.paint = p.AddCode({0x90, 0xC3});
  f.tobject = p.AddClass(
      {.name = "TObject", .instanceSize = 16, .virtualMethods = {}, .selfPointer = selfPointer});
  f.persistent = p.AddClass({.name = "TPersistent",
                             .parent = f.tobject.reference,
                             .instanceSize = 16,
                             .virtualMethods = {f.create, f.destroy},
                             .selfPointer = selfPointer});
  f.form = p.AddClass({.name = "TForm1",
                       .parent = f.persistent.reference,
                       .instanceSize = 0x418,
                       .virtualMethods = {f.create, f.paint, f.paint},
                       .selfPointer = selfPointer});
  return f;
}

TEST(Program64, BothVmtLayoutsAtEitherSideOfFourGigabytes) {
  struct Case {
    const char* what;
    std::int32_t selfPointer;
    std::uint32_t high;
    const char* compiler;
  };
  const Case cases[] = {
      {"today's layout above 4 GB", -200, 1, "Delphi XE2 or later (64-bit)"},
      {"today's layout below 4 GB", -200, 0, "Delphi XE2 or later (64-bit)"},
      {"XE2 to XE4 above 4 GB", -176, 1, "Delphi XE2 - XE4 (64-bit)"},
      {"XE2 to XE4 below 4 GB", -176, 0, "Delphi XE2 - XE4 (64-bit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    Pe64Parts p(b, c.high);
    const Family f = AddFamily(b, p, c.selfPointer);
    const Program64 program(ImageOf(b));
    EXPECT_TRUE(program.IsDelphi());
    EXPECT_EQ(program.Compiler(), c.compiler);
    EXPECT_EQ(program.Classes().layout.selfPointer, c.selfPointer);
    EXPECT_EQ(
        program.Classes().classes,
        (std::vector<Class64>{
            {f.tobject.reference, f.tobject.vmt, "TObject", 0, 16},
            {f.persistent.reference, f.persistent.vmt, "TPersistent", f.tobject.reference, 16},
            {f.form.reference, f.form.vmt, "TForm1", f.persistent.reference, 0x418},
        }));
    EXPECT_EQ(HasWideAddresses(program.Image()), c.high != 0);
    // Each virtual method is named by the class that brought it in.
    EXPECT_EQ(program.Names(),
              (std::vector<Name64>{
                  {program.EntryPoint(), "start"},
                  {f.create, "TPersistent.VirtMethod_" + fmt::format("{:X}", f.create)},
                  {f.destroy, "TPersistent.VirtMethod_" + fmt::format("{:X}", f.destroy)},
                  {f.paint, "TForm1.VirtMethod_" + fmt::format("{:X}", f.paint)},
              }));
  }
}

TEST(Program64, CompilerLineNamesReleaseAndPlatform) {
  ImageBuilder b;
  Pe64Parts p(b, 1);
  AddFamily(b, p, -200);
  p.AddCompilerLine("35.0");
  const Program64 program(ImageOf(b));
  EXPECT_EQ(program.Compiler(), "Delphi 11 Alexandria (64-bit) (compiler version 35.0)");

  // The 32-bit line proves nothing about a 64-bit program.
  ImageBuilder plain;
  Pe64Parts q(plain, 1);
  q.AddCode({0xC3});
  const std::string line = std::string(1, '\0') +
                           "Embarcadero Delphi for Win32 compiler version 35.0 (28.0.1.2)" +
                           std::string(1, '\0');
  plain.AddBytes(ByteVector(line.begin(), line.end()), 1);
  const Program64 none(ImageOf(plain));
  EXPECT_FALSE(none.IsDelphi());
  EXPECT_EQ(none.Compiler(), "unknown");
  EXPECT_TRUE(none.Names().empty());
}

TEST(Program64, TObjectAloneIsNoEvidence) {
  ImageBuilder b;
  Pe64Parts p(b, 1);
  p.AddClass({.name = "TObject"});
  const Program64 program(ImageOf(b));
  EXPECT_EQ(program.Classes().classes.size(), 1u);
  EXPECT_FALSE(program.IsDelphi());
}

// A loop of parents, a self-pointer whose high half is not the VMT's, and an
// instance size whose low half is no positive Integer: each class is left
// out (with its descendants), the others stay, and the scan ends.
TEST(Program64, DamagedVmtsAreLeftOut) {
  ImageBuilder b;
  Pe64Parts p(b, 0);
  const Family f = AddFamily(b, p, -200);
  const Class64Handle a = p.AddClass({.name = "TLoopA", .parent = 0});
  const Class64Handle c = p.AddClass({.name = "TLoopB", .parent = a.reference});
  p.SetParent(a, c.reference);
  const Class64Handle child = p.AddClass({.name = "TLoopChild", .parent = c.reference});
  p.AddClass({.name = "THigh", .parent = f.tobject.reference, .selfPointerHigh = 1});
  p.AddClass({.name = "TNegative", .parent = f.tobject.reference, .instanceSize = 0x80000000});
  const Class64Handle orphan = p.AddClass({.name = "TOrphan", .parent = child.reference});
  const Program64 program(ImageOf(b));
  std::vector<std::string> names;
  for (const Class64& k : program.Classes().classes) names.push_back(k.name);
  EXPECT_EQ(names, (std::vector<std::string>{"TObject", "TPersistent", "TForm1"}));
  EXPECT_EQ(
      program.Classes().notes,
      std::vector<std::string>{"The parents of the class at " + fmt::format("{:08X}", a.reference) +
                               " loop; the classes on the loop are left out"});
  EXPECT_EQ(program.Classes().Find(orphan.reference), nullptr);
}

// The method table proves a name for its code, the field table names the
// component classes; an entry that is shorter than what it holds, or whose
// code is in no section, ends the method table, and a type index beyond the
// class table gives no class.
TEST(Program64, PublishedMembersWithEightBytePointers) {
  ImageBuilder b;
  Pe64Parts p(b, 1);
  const Family f = AddFamily(b, p, -200);
  const std::uint64_t click = p.AddCode({0xC3});
  const std::uint64_t create = p.AddCode({0xC3});
  const Class64Handle button =
      p.AddClass({.name = "TButton", .parent = f.persistent.reference, .instanceSize = 0x60});
  const Class64Handle form2 = p.AddClass(
      {.name = "TForm2",
       .parent = f.form.reference,
       .instanceSize = 0x420,
       .methods = {{"Button1Click", click}, {"FormCreate", create}, {"Short", create, 5}},
       .fields = {{0x400, 0, "Button1"}, {0x408, 7, "Lost"}},
       .fieldClasses = {button.reference}});
  const std::unique_ptr<PeImage> image = ImageOf(b);
  const ClassScan64 scan = ScanClasses64(*image);
  const Class64* c = scan.Find(form2.reference);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(PublishedMethods64(*image, scan, *c),
            (std::vector<PublishedMethod64>{{"Button1Click", click}, {"FormCreate", create}}));
  EXPECT_EQ(
      PublishedFields64(*image, scan, *c),
      (std::vector<PublishedField64>{{"Button1", 0x400, button.reference}, {"Lost", 0x408, 0}}));
  // A method whose code is in no section ends the table.
  ImageBuilder other;
  Pe64Parts q(other, 1);
  const Family g = AddFamily(other, q, -200);
  const Class64Handle bad = q.AddClass({.name = "TBad",
                                        .parent = g.tobject.reference,
                                        .methods = {{"Gone", 0x7FFF00000000}, {"Kept", g.paint}}});
  const std::unique_ptr<PeImage> otherImage = ImageOf(other);
  const ClassScan64 otherScan = ScanClasses64(*otherImage);
  EXPECT_TRUE(PublishedMethods64(*otherImage, otherScan, *otherScan.Find(bad.reference)).empty());

  const Program64 program(ImageOf(b));
  ASSERT_NE(program.NameAt(click), nullptr);
  EXPECT_EQ(*program.NameAt(click), "TForm2.Button1Click");
  EXPECT_EQ(*program.NameAt(create), "TForm2.FormCreate");
  EXPECT_EQ(program.ClassAt(form2.vmt), program.Classes().Find(form2.reference));
  EXPECT_EQ(program.ClassAt(form2.reference)->name, "TForm2");
  EXPECT_EQ(program.ClassAt(form2.vmt + 8), nullptr);
}

TEST(Program64, ExceptionDirectoryKeepsTheEntriesInRange) {
  ImageBuilder b;
  Pe64Parts p(b, 1);
  const std::uint32_t first = p.Rva(b.AddCode({0x90, 0xC3}));
  const std::uint32_t second = p.Rva(b.AddCode({0xC3}));
  const std::uint32_t codeEnd = p.Rva(b.Here());
  p.AddExceptionDirectory({
      {second, second + 1, 0},
      {first, first + 2, 0},
      {first, first, 0},            // empty
      {second + 1, second, 0},      // ends before it starts
      {first, 0x00100000, 0},       // runs out of its section
      {0x00200000, 0x00200010, 0},  // in no section
  });
  const Program64 program(ImageOf(b));
  EXPECT_EQ(program.Functions().functions,
            (std::vector<FunctionBounds>{{first, first + 2}, {second, second + 1}}));
  EXPECT_EQ(program.Functions().skipped, 4u);
  EXPECT_EQ(program.Functions().missing, 0u);
  EXPECT_EQ(FunctionAt(program.Functions().functions, first + 1)->start, first);
  EXPECT_EQ(FunctionAt(program.Functions().functions, codeEnd), nullptr);
  const std::vector<std::string> log = program.Log("x.exe");
  EXPECT_NE(
      std::find(log.begin(), log.end(), "Exception directory: 0x4 entries out of range skipped"),
      log.end());

  // A directory larger than its section holds: the entries there are read.
  ImageBuilder cut;
  Pe64Parts q(cut, 1);
  const std::uint32_t only = q.Rva(cut.AddCode({0xC3}));
  q.AddExceptionDirectory({{only, only + 1, 0}});
  cut.SetDataDirectory(3, q.Rva(cut.Here()) - 12, 12 * 1000);
  const Program64 program2(ImageOf(cut));
  EXPECT_EQ(program2.Functions().functions, (std::vector<FunctionBounds>{{only, only + 1}}));
  EXPECT_GT(program2.Functions().missing, 900u);
}

// A 32-bit image has no such directory, and no 64-bit classes.
TEST(Program64, ThirtyTwoBitImagesHaveNeither) {
  ImageBuilder b;
  b.AddClass({.name = "TObject"});
  b.SetDataDirectory(3, 0x1000, 24);
  const std::unique_ptr<PeImage> image = ImageOf(b);
  EXPECT_TRUE(ReadExceptionDirectory(*image).functions.empty());
  EXPECT_TRUE(ScanClasses64(*image).classes.empty());
}

}  // namespace
}  // namespace testing
}  // namespace quiva
