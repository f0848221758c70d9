// Damaged files that the fuzz targets (fuzz/) found, each stated as a valid
// image changed as little as possible. Every one used to run for seconds,
// minutes or for ever; each now ends at once with the outcome checked here,
// and quiva-cli reports what it recovered and the library's own message.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "CliRun.h"
#include "CoreFixture.h"
#include "cli/Cli.h"
#include "core/Errors.h"
#include "typeinfo/TypePrinters.h"

namespace quiva::testing {
namespace {

// Lies in no section of the images below: reads there take the file's first
// bytes, "MZP\0", and never fail.
constexpr Va kNowhere = 0x10000000;

// A code section that the address space cannot hold: every candidate of the
// Delphi check, the version detection and the scans lies in no section, where
// reads take the file's first bytes without end. The Delphi check searched
// four billion of them, the detection a billion.
TEST(HostileSections, CodeSectionOutsideTheAddressSpaceIsNotWalked) {
  struct Case {
    const char* what;
    Va imageBase;
    std::optional<std::uint16_t> sections;
    std::optional<std::uint32_t> virtualAddress;
    std::optional<std::uint32_t> virtualSize;
  };
  const std::vector<Case> cases = {
      {"no section at all, image base 0", 0, 0, {}, {}},
      {"a code section that starts at FFFFFFFF and wraps",
       ImageBuilder::kDefaultImageBase,
       {},
       0xFFFFFFFF,
       0xFFFFFFFF},
      {"a code section that starts below the image base and reaches far past it",
       ImageBuilder::kDefaultImageBase,
       {},
       0xFFFFF000,
       0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b(VmtLayout::Delphi2009, c.imageBase);
    b.AddBytes({0x90, 0x90, 0x90, 0xC3});
    b.Headers().NumberOfSections = c.sections;
    b.CodeSection().VirtualAddress = c.virtualAddress;
    b.CodeSection().VirtualSize = c.virtualSize;
    OpenedImage img(b);
    EXPECT_FALSE(img->IsDelphiFile());
    EXPECT_EQ(img->DetectCompilerVersion(), "unknown");
    img->ScanClasses();
    EXPECT_EQ(img->GetClassList()->Count(), 0u);
    EXPECT_EQ(img->ScanTypeInfos(), nullptr);
  }
}

// A class whose method and dynamic-method tables lie in no section: each
// entry reads the file's first bytes, so "MZ" declares 23117 entries, each at
// 0x505A4D, and every run of a lister (the scan, each declaration, each
// export) named them all again. Such a table is damaged: reported once, and
// not read.
TEST(HostileTables, TablesInNoSectionAreDamagedAndNotRead) {
  ImageBuilder b(VmtLayout::Delphi2009);
  const VmtSlots slots = SlotsOf(b.Layout());
  const ClassHandle tobject = b.AddClass({.name = "TObject"});
  const ClassHandle foo =
      b.AddClass({.name = "TFoo",
                  .parent = tobject.ref,
                  .rawSlots = {{slots.methodTable, kNowhere}, {slots.dynamicTable, kNowhere}}});
  OpenedImage img(b);
  img->ScanClasses();
  EXPECT_EQ(img->GetDynamicMethods(foo.ref), nullptr);
  EXPECT_EQ(img->GetPublishedMethods(foo.ref), nullptr);
  EXPECT_EQ(img->GetNameAt(0x00505A4D), "");
  ASSERT_EQ(img->DamagedTables()->All().size(), 2u);
  EXPECT_EQ(img->DamagedTables()->All()[1].Message(),
            fmt::format("Damaged dynamic-method table at 0x10000000 (class at 0x{:X}): it lies in "
                        "no section; not read",
                        foo.ref));
}

// A table whose count runs past the end of the file (the section's virtual
// size reaches beyond it) is damaged too: no read error, no entry read.
TEST(HostileTables, TableRunningOffTheEndOfTheFileIsDamaged) {
  ImageBuilder b(VmtLayout::Delphi2009);
  const ClassHandle tobject = b.AddClass({.name = "TObject"});
  const ClassHandle foo =
      b.AddClass({.name = "TFoo", .parent = tobject.ref, .methods = {{"Click", b.CodeStart()}}});
  // The method table is the last thing in the code section; the section's
  // virtual size reaches past the end of the file.
  b.Poke(foo.methodTable, {0xE8, 0x03});
  b.CodeSection().VirtualSize = 0x10000;
  OpenedImage img(b);
  EXPECT_EQ(img->GetPublishedMethods(foo.ref), nullptr);
  EXPECT_EQ(img->FindName("TFoo.Click"), 0u);
  ASSERT_EQ(img->DamagedTables()->All().size(), 1u);
  EXPECT_EQ(img->DamagedTables()->All()[0].reason, "its 0x3E8 entries run past its section");
}

// A record type at the end of the code section that declares 0xFFFFFFFF
// fields: behind the section every field reads the file's first bytes, so the
// printout ran to the printer's bound, then a million lines per printout.
TEST(HostileTypes, RecordRunningOutOfTheSectionsStopsAtTheFieldBound) {
  ImageBuilder b(VmtLayout::Delphi2009);
  const Va ref = b.AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Record), "THuge",
                               {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  OpenedImage img(b);
  const TextList* lines = img->GetTypeInfoText(ref);
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->Count(), 4 + kMaxRecordFields + 1);
  EXPECT_LE(kMaxRecordFields, 4096u);
  EXPECT_EQ((*lines)[3].text, "THuge = record // size=$10");
  EXPECT_EQ((*lines)[4 + kMaxRecordFields].text, "end;");
}

// quiva-cli on damaged files: what was printed before the error stays, the
// error is the library's message, and the status is 1. A damaged table is not
// read: the rest of the output is whole, and the table is reported once, on
// stderr after it.
TEST(HostileCli, ClassWithAFieldTableInNoSection) {
  ImageBuilder b(VmtLayout::Delphi2009);
  const VmtSlots slots = SlotsOf(b.Layout());
  const ClassHandle tobject = b.AddClass({.name = "TObject"});
  const ClassHandle foo = b.AddClass(
      {.name = "TFoo", .parent = tobject.ref, .rawSlots = {{slots.fieldTable, kNowhere}}});
  const TempFile file = b.WriteTemp();
  const std::string damage = fmt::format(
      "Damaged field table at 0x10000000 (class at 0x{:X}): it lies in no section; not read",
      foo.ref);

  const CliRun decl = RunCli({"--compiler", "Delphi 2009", "decl", file.Path(), "TFoo"});
  EXPECT_EQ(decl.status, 1);
  EXPECT_EQ(decl.out, fmt::format("{{ class addr = {:X} }}\n{{ vmt addr = {:X} }}\n"
                                  "TFoo = class(TObject)\nprivate\n  {{ Private declarations }}\n"
                                  "public\n  {{ Public declarations }}\nend;\n\n",
                                  foo.ref, foo.vmt));
  EXPECT_TRUE(decl.err.ends_with("quiva-cli: " + damage + "\n")) << decl.err;
  EXPECT_EQ(decl.err.find(damage), decl.err.rfind(damage)) << "reported once";

  // The analysis log holds it as one line, after the class scan's counts.
  const CliRun info = RunCli({"--compiler", "Delphi 2009", "info", file.Path()});
  EXPECT_EQ(info.status, 1);
  EXPECT_NE(info.out.find("Forms found: 0x0\n" + damage + "\n"), std::string::npos) << info.out;

  // The JSON report gives the class its error.
  const CliRun json = RunCli({"--compiler", "Delphi 2009", "json", file.Path()});
  EXPECT_EQ(json.status, 1);
  const nlohmann::json report = nlohmann::json::parse(json.out);
  ASSERT_EQ(report["classes"].size(), 2u);
  EXPECT_FALSE(report["classes"][0].contains("error"));
  EXPECT_EQ(report["classes"][1]["error"], damage);
  EXPECT_EQ(report["classes"][1]["published_fields"], nlohmann::json::array());
}

TEST(HostileCli, ScanRunningOffTheEndOfTheFile) {
  ImageBuilder b(VmtLayout::Delphi2009);
  b.AddClass({.name = "TObject"});
  b.CodeSection().SizeOfRawData = 0x10000;
  b.CodeSection().VirtualSize = 0x10000;
  const TempFile file = b.WriteTemp();
  const CliRun r = RunCli({"--compiler", "Delphi 2009", "info", file.Path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Opened: " + file.Path() + "\nCompiler: Delphi 2009\nSections count: 0x1\n");
  EXPECT_TRUE(r.err.ends_with("quiva-cli: Stream read error\n")) << r.err;
}

}  // namespace
}  // namespace quiva::testing
