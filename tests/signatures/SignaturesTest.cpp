// Signatures from a built package, applied to a built program that links the
// same library at other addresses: the names in Delphi's form, the masks, the
// twins told apart by their callees, the check by VMT slots, and the hostile
// packages and signature files that must end in a clear message or no name.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "LibraryImages.h"
#include "core/PeImage.h"
#include "signatures/DelphiSymbols.h"
#include "signatures/LibraryNames.h"
#include "signatures/SignatureFile.h"
#include "signatures/SignatureMaker.h"
#include "signatures/SignatureMatcher.h"

namespace quiva::testing {
namespace {

// --- Names -----------------------------------------------------------------

struct SymbolCase {
  std::string symbol;
  std::string name;  // "" for none
};

TEST(DelphiSymbols, RoutinesInDelphisForm) {
  const std::vector<std::string> units = {"System", "System.SysUtils", "Vcl.Controls", "Classes"};
  const std::vector<SymbolCase> cases = {
      {"@System@@LStrAsg$qqrv", "System.@LStrAsg"},
      {"@System@Sysutils@Format$qqrx20System@UnicodeStringpx14System@TVarRecxi",
       "System.SysUtils.Format"},
      {"@Vcl@Controls@TControl@WndProc$qqrr24Winapi@Messages@TMessage",
       "Vcl.Controls.TControl.WndProc"},
      {"@Classes@TList@Add$qqrpv", "Classes.TList.Add"},
      // A unit the package does not list keeps the symbol's spelling.
      {"@Sysutils@IntToStr$qqri", "Sysutils.IntToStr"},
      {"@System@Generics@Collections@%TList__1$p17System@TMetaClass%@Add$qqrxp17System@TMetaClass",
       "System.Generics.Collections.TList<System.TMetaClass>.Add"},
      // Not routines, or not named for sure.
      {"@Classes@TList@", ""},
      {"@System@RandSeed", ""},
      {"@$xp$14Classes@TList", ""},
      {"@@Classes@Initialize", ""},
      {"@Classes@TList@$bctr$qqrv", ""},
      {"@Classes@TList@$bdtr$qqrv", ""},
      {"@System@Generics@Collections@%TList__1$i%@Add$qqri", ""},
      {"@System@@@X$qqrv", ""},
      {"@System@Foo-Bar$qqrv", ""},
      {"@System@Foo$", ""},
      {"GetPackageInfoTable", ""},
      {"@", ""},
  };
  for (const SymbolCase& c : cases) {
    EXPECT_EQ(DelphiRoutineName(c.symbol, units).value_or(""), c.name) << c.symbol;
  }
}

// --- The file --------------------------------------------------------------

SignatureFile SmallFile() {
  RoutineSignature r{.name = "System.@LStrAsg",
                     .length = 40,
                     .window = ByteVector(32, 0x90),
                     .mask = {{4, 4}, {36, 4}},
                     .checksum = 0x1122334455667788ull,
                     .callees = {"GetTickCount", ""}};
  std::fill_n(r.window.begin() + 4, 4, std::uint8_t{0});
  PackageSignatures p{.package = "rtltest.bpl", .version = "Delphi 2009", .routines = {r}};
  p.classes.push_back({.name = "Classes.TThing", .slotNames = {"Classes.TThing.Bar", ""}});
  return {.packages = {p}};
}

TEST(SignatureFile, WrittenAndReadBack) {
  const SignatureFile file = SmallFile();
  EXPECT_EQ(ReadSignatureFile(WriteSignatureFile(file), "x.qsig"), file);
}

TEST(SignatureFile, EveryTruncationIsRefused) {
  const ByteVector bytes = WriteSignatureFile(SmallFile());
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    const std::string error = ErrorOf([&] {
      (void)ReadSignatureFile(std::span<const std::uint8_t>(bytes).first(size), "cut.qsig");
    });
    EXPECT_NE(error.find("\"cut.qsig\" is no usable signature file"), std::string::npos)
        << size << ": " << error;
  }
}

struct DamageCase {
  std::string what;
  std::size_t at;
  ByteVector bytes;
  std::string message;
};

TEST(SignatureFile, DamageIsNamed) {
  const ByteVector sound = WriteSignatureFile(SmallFile());
  const std::vector<DamageCase> cases = {
      {"magic", 0, {'M', 'Z'}, "it does not start with \"QSIG\""},
      {"version",
       4,
       {2, 0},
       "\"f.qsig\" is a signature file of format version 2; this build reads version 1"},
      {"machine", 12, {0x34, 0x12}, "unknown machine 0x1234"},
      {"package count", 8, {0xFF, 0xFF, 0xFF, 0x7F}, "it claims 2147483647 packages"},
      // The first window byte under the mask (offset 4) set.
      {"kept masked byte", 0, {}, "keeps a masked byte"},
      {"trailer", sound.size() - 1, {'X'}, "its end mark is missing"},
  };
  for (const DamageCase& c : cases) {
    ByteVector bytes = sound;
    if (c.what == "kept masked byte") {
      // Header 12, machine 2, two texts, the name, length 4, window length 1.
      const std::size_t window = 12 + 2 + 2 + 11 + 2 + 11 + 2 + 15 + 4 + 4 + 1;
      bytes[window + 4] = 0x90;
    } else {
      std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
    }
    const std::string error = ErrorOf([&] { (void)ReadSignatureFile(bytes, "f.qsig"); });
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  ByteVector longer = sound;
  longer.push_back(0);
  EXPECT_NE(ErrorOf([&] { (void)ReadSignatureFile(longer, "f.qsig"); }).find("bytes follow"),
            std::string::npos);
}

// --- Making ------------------------------------------------------------------

const RoutineSignature* Find(const PackageSignatures& p, const std::string& name) {
  for (const RoutineSignature& r : p.routines) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

PackageSignatures Make(const ImageBuilder& b, PackageReport* report = nullptr) {
  PeImage image(b.Bytes());
  image.ReadHeaders();
  return MakePackageSignatures(image, "rtltest.bpl", report);
}

TEST(SignatureMaker, NamesMasksAndCallees) {
  const LibraryPackage package;
  const PackageSignatures p = Make(package.b);
  std::vector<std::string> names;
  for (const RoutineSignature& r : p.routines) names.push_back(r.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Classes.TList.Get", "Classes.TList.Put",
                                             "Classes.TRunner.Run", "Classes.TThing.Bar",
                                             "Classes.TThing.Foo", "System.@LStrAsg",
                                             "System.SysUtils.Format"}));
  // push ebx; mov ebx, eax; mov eax, [g1] (relocated); call thunk (relative); ...
  const RoutineSignature* asg = Find(p, "System.@LStrAsg");
  ASSERT_NE(asg, nullptr);
  EXPECT_EQ(asg->mask, (std::vector<MaskRun>{{4, 4}, {9, 4}}));
  EXPECT_EQ(asg->length, 20u);
  EXPECT_EQ(asg->callees, (std::vector<std::string>{"GetTickCount"}));
  const RoutineSignature* format = Find(p, "System.SysUtils.Format");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->mask, (std::vector<MaskRun>{{4, 4}, {9, 4}, {14, 4}}));
  EXPECT_EQ(format->callees, (std::vector<std::string>{"System.@LStrAsg"}));
  // The twins keep equal bytes and differ by what they call.
  const RoutineSignature* get = Find(p, "Classes.TList.Get");
  const RoutineSignature* put = Find(p, "Classes.TList.Put");
  ASSERT_TRUE(get != nullptr && put != nullptr);
  EXPECT_EQ(get->window, put->window);
  EXPECT_EQ(get->checksum, put->checksum);
  EXPECT_EQ(put->callees, (std::vector<std::string>{"System.SysUtils.Format"}));
  EXPECT_EQ(p.classes, (std::vector<ClassSlots>{{"Classes.TThing", {"Classes.TThing.Bar"}},
                                                {"Classes.TRunner", {"Classes.TRunner.Run"}}}));
}

TEST(SignatureMaker, HostilePackagesArePassedOverOrRefused) {
  // An export outside every section, and a second name on LStrAsg's address.
  LibraryPackage probe;
  const LibraryPackage package(
      {{.name = "@System@Lost$qqrv", .address = 0x6FFF0000},
       {.name = "@System@Alias$qqrv", .address = probe.code.at["LStrAsg"]}});
  PackageReport report;
  const PackageSignatures p = Make(package.b, &report);
  EXPECT_EQ(Find(p, "System.Lost"), nullptr);
  EXPECT_EQ(Find(p, "System.Alias"), nullptr);
  EXPECT_EQ(Find(p, "System.@LStrAsg"), nullptr) << "two names at one address name neither";
  EXPECT_NE(Find(p, "System.SysUtils.Format"), nullptr);
  EXPECT_FALSE(report.notes.empty());

  ImageBuilder nothing(VmtLayout::Delphi2009, 0x50000000);
  nothing.AddCode({0xC3});
  EXPECT_EQ(ErrorOf([&] { (void)Make(nothing); }),
            "\"rtltest.bpl\" exports nothing: it is no package");
  ImageBuilder wide(VmtLayout::Delphi2009, 0x50000000);
  wide.SetPe32Plus();
  wide.AddCode({0xC3});
  EXPECT_NE(ErrorOf([&] { (void)Make(wide); }).find("64-bit package"), std::string::npos);
}

// Discovery may give a routine code in front of its start (a handler it
// reaches): the mask covers the routine from its start only.
TEST(SignatureMaker, CodeInFrontOfTheStartIsNoPartOfTheMask) {
  ImageBuilder b(VmtLayout::Delphi2009, 0x50000000);
  const Va code = b.AddCode({0x90, 0x90, 0x40, 0xE8, 0, 0, 0, 0, 0x48, 0xC3});
  PeImage image(b.Bytes());
  image.ReadHeaders();
  Routine routine;
  routine.start = code + 2;
  routine.end = code + 10;
  routine.instructions = {code, code + 1, code + 2, code + 3, code + 8, code + 9};
  routine.runs = {{code, code + 10}};
  // The field relocated at code + 1 reaches 3 bytes into the routine; the
  // call's displacement takes the next four.
  EXPECT_EQ(RoutineMask(image, routine, {code + 1}), (std::vector<MaskRun>{{0, 6}}));
  EXPECT_EQ(RoutineMask(image, routine, {}), (std::vector<MaskRun>{{2, 4}}));
}

// --- Applying ----------------------------------------------------------------

struct Applied {
  LibraryNaming naming;
  std::map<std::uint32_t, std::string> names;  // the name table's first name per library address
  std::map<std::uint32_t, LibraryName> library;
};

Applied Apply(const LibraryProgram& program, const std::vector<SignatureFile>& files) {
  OpenedImage img(program.b);
  img->SetEntryPoint(program.entry);
  img->ScanClasses();
  Applied out;
  out.naming = ApplySignatures(img.core(), files);
  for (const auto& [name, va] : program.code.at) out.names[va] = img->GetNameAt(va);
  img->ForEachLibraryName([&](std::uint32_t va, const LibraryName& n) { out.library[va] = n; });
  return out;
}

SignatureFile PackageFile() {
  const LibraryPackage package;
  return {.packages = {Make(package.b)}};
}

TEST(ApplySignatures, NamesTheLinkedLibraryAndProvesBySlots) {
  const LibraryProgram program;
  const Applied a = Apply(program, {PackageFile()});
  const auto at = [&](const char* name) { return a.names.at(program.code.at.at(name)); };
  // Relocated operands differ and the thunk is another: named all the same.
  EXPECT_EQ(at("LStrAsg"), "System.@LStrAsg");
  EXPECT_EQ(at("Format"), "System.SysUtils.Format");
  // Equal bytes, told apart by their callees.
  EXPECT_EQ(at("Get"), "Classes.TList.Get");
  EXPECT_EQ(at("Put"), "Classes.TList.Put");
  // TRunner's slot 0 holds Run in the package too: the made-up name goes.
  EXPECT_EQ(at("Run"), "Classes.TRunner.Run");
  // TThing's slot 0 holds Foo's bytes where the package's TThing holds Bar:
  // the bytes' name is proven wrong and not given.
  EXPECT_EQ(at("Foo"), fmt::format("TThing.VirtMethod_{:06X}", program.code.at.at("Foo")));
  EXPECT_EQ(a.naming.contradicted, 1u);
  EXPECT_EQ(a.naming.slotChecked, 1u);
  EXPECT_EQ(a.naming.named, 5u);
  const LibraryName& run = a.library.at(program.code.at.at("Run"));
  EXPECT_TRUE(run.slotChecked);
  EXPECT_EQ(run.origin, "signatures of rtltest.bpl");
  EXPECT_FALSE(a.library.at(program.code.at.at("Get")).slotChecked);
}

TEST(ApplySignatures, FileNamesWin) {
  // The program exports Format under a name of its own.
  LibraryProgram program;
  program.b.AddExports("prog.exe", 1, {{.name = "MyFormat", .address = program.code.at["Format"]}});
  const Applied a = Apply(program, {PackageFile()});
  EXPECT_EQ(a.library.count(program.code.at["Format"]), 0u);
  EXPECT_EQ(a.names.at(program.code.at["LStrAsg"]), "System.@LStrAsg");
}

TEST(ApplySignatures, AFileClaimingEverythingNamesNothingAndStaysBounded) {
  SignatureFile file = PackageFile();
  PackageSignatures& p = file.packages.front();
  const RoutineSignature asg = *Find(p, "System.@LStrAsg");
  // Many names for LStrAsg's very bytes: no one of them is sure.
  for (int k = 0; k < 20000; ++k) {
    RoutineSignature copy = asg;
    copy.name = fmt::format("Fake.Routine{}", k);
    p.routines.push_back(std::move(copy));
  }
  // A signature that masks everything would claim any routine of its length.
  RoutineSignature blank{.name = "Fake.Blank",
                         .length = 20,
                         .window = ByteVector(20, 0),
                         .mask = {{0, 20}},
                         .checksum = SignatureChecksum({})};
  p.routines.push_back(blank);
  const LibraryProgram program;
  const Applied a = Apply(program, {ReadSignatureFile(WriteSignatureFile(file), "f.qsig")});
  EXPECT_EQ(a.names.at(program.code.at.at("LStrAsg")), "");
  EXPECT_EQ(a.naming.crowded, 1u);
  for (const auto& [va, name] : a.library)
    EXPECT_EQ(name.name.rfind("Fake.", 0), std::string::npos);
}

// Bytes alone pass for a routine whose equal-bytes twin the signatures lack;
// callees named otherwise than the signature's undo the match.
TEST(ApplySignatures, CalleesNamedOtherwiseUndoAMatchByBytes) {
  const LibraryProgram program;
  SignatureFile file = PackageFile();
  for (RoutineSignature& r : file.packages.front().routines) {
    if (r.name == "System.SysUtils.Format") r.callees = {"System.Other"};
  }
  const Applied a = Apply(program, {file});
  EXPECT_EQ(a.names.at(program.code.at.at("Format")), "");
  EXPECT_EQ(a.names.at(program.code.at.at("LStrAsg")), "System.@LStrAsg");
}

// Signatures made in memory are held to what the reader checks in a file.
TEST(ApplySignatures, MalformedSignaturesInMemoryArePassedOver) {
  const LibraryProgram program;
  RoutineSignature s = *Find(PackageFile().packages.front(), "System.@LStrAsg");
  RoutineSignature outside = s;
  outside.mask.push_back({18, 40});
  RoutineSignature shortWindow = s;
  shortWindow.window.resize(3);
  const Applied a =
      Apply(program, {{.packages = {{.package = "bad.bpl", .routines = {outside, shortWindow}}}}});
  EXPECT_EQ(a.naming.matched, 0u);
}

}  // namespace
}  // namespace quiva::testing
