// The Delphi fingerprints, version detection from TControl's VMT, and the
// layout that a version text selects.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "analysis/CompilerDetection.h"

namespace quiva::testing {
namespace {

TEST(IsDelphiFile, BooleanProbeAtOffsetOneOrFive) {
  for (const std::uint32_t padding : {0u, 4u}) {
    ImageBuilder b;
    ByteVector bytes(padding + 1, 0x01);
    for (const char c : std::string("\x07"
                                    "Boolean"))
      bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.resize(64, 0x90);
    b.AddBytes(bytes);
    OpenedImage img(b);
    EXPECT_TRUE(img->IsDelphiFile()) << "offset " << padding + 1;
  }
}

TEST(IsDelphiFile, Patterns) {
  struct Case {
    ByteVector bytes;
    bool delphi;
  };
  const Case cases[] = {
      {{0x90, 0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0x90}, true},  // push ebp; mov ebp, esp; add esp
      {{0xC3, 0xE9, 0x11, 0x22, 0x33, 0xFF, 0x8D, 0x40}, true},
      {{0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90}, false},
  };
  for (const Case& c : cases) {
    ImageBuilder b;
    ByteVector bytes = c.bytes;
    bytes.resize(64, 0x90);
    b.AddBytes(bytes);
    b.CodeSection().VirtualSize = 64;
    OpenedImage img(b);
    EXPECT_EQ(img->IsDelphiFile(), c.delphi);
  }
}

TEST(FindPattern, BoundsWildcardsAndCase) {
  ImageBuilder b;
  const Va at = b.AddBytes({0x00, 0x0A, 0xFF, 0x12, 0x34, 0x56, 0x00, 0x00});
  OpenedImage img(b);
  EXPECT_EQ(img->FindPattern(at, at + 64, "0AFF"), at + 1);
  EXPECT_EQ(img->FindPattern(at, at + 64, "0A::12"), at + 1);
  EXPECT_EQ(img->FindPattern(at, at + 64, "0aFF"), 0u);  // lower case never matches
  EXPECT_EQ(img->FindPattern(at, at + 64, "0:FF"), 0u);  // a single colon never matches
  EXPECT_EQ(img->FindPattern(at, at + 64, "0AF"), 0u);   // odd length
  // The last candidate is end - n - 1, n counting characters: "3456" at
  // at + 4 needs end >= at + 4 + 5.
  EXPECT_EQ(img->FindPattern(at, at + 8, "3456"), 0u);
  EXPECT_EQ(img->FindPattern(at, at + 9, "3456"), at + 4);
  EXPECT_EQ(img->FindPattern(at, at + 4, "0AFF"), 0u);  // end - n - 1 <= start
}

TEST(FindPattern, ReadErrorEndsTheSearchWithNoMatch) {
  ImageBuilder b;
  b.AddBytes({0x11, 0x22});
  b.CodeSection().VirtualSize = 0x100000;
  OpenedImage img(b);
  EXPECT_EQ(img->FindPattern(b.CodeStart(), b.CodeStart() + 0x100000, "ABCD"), 0u);
}

struct DetectionCase {
  VmtLayout layout;
  std::uint32_t instanceSize;
  std::uint32_t at84;
  const char* expected;
};

TEST(DetectCompilerVersion, FromTControlsVmt) {
  const DetectionCase cases[] = {
      {VmtLayout::Delphi2To3, 0, 0, "Delphi 2"},
      {VmtLayout::Delphi2To3, 0, 0x746E4907, "Delphi 3"},
      {VmtLayout::Delphi4To2007, 276, 0, "Delphi 4"},
      {VmtLayout::Delphi4To2007, 288, 0, "Delphi 5"},
      {VmtLayout::Delphi4To2007, 296, 0, "Delphi 6"},
      {VmtLayout::Delphi4To2007, 348, 0x00100000, "Delphi 7"},
      {VmtLayout::Delphi4To2007, 348, 0, "Delphi 6"},
      {VmtLayout::Delphi4To2007, 352, 0x40100000, "Delphi 7"},
      {VmtLayout::Delphi4To2007, 352, 0x12345678, "Delphi 6"},
      {VmtLayout::Delphi4To2007, 356, 0, "Delphi 7 - 2005"},
      {VmtLayout::Delphi4To2007, 400, 0, "Delphi 2007"},
      {VmtLayout::Delphi2009, 420, 0, "Delphi 2009"},
      // Sizes the fingerprint does not know: the family, named no closer
      // than the file shows.
      {VmtLayout::Delphi4To2007, 123, 0, "Delphi 4 - 2007"},
      {VmtLayout::Delphi4To2007, 300, 0, "Delphi 6 - 7"},
      {VmtLayout::Delphi2009, 421, 0, "Delphi 2009 or later"},
  };
  for (const DetectionCase& c : cases) {
    ImageBuilder b(c.layout);
    b.SetHeaderMethod(b.CodeStart());
    b.AddTControlFingerprint(c.instanceSize, c.at84);
    OpenedImage img(b, false);
    EXPECT_EQ(img->DetectCompilerVersion(), c.expected)
        << c.instanceSize << " " << std::hex << c.at84;
  }
}

TEST(DetectCompilerVersion, NoTControlIsUnknown) {
  ImageBuilder b;
  b.AddClass({.name = "TObject", .unit = "System"});
  b.AddClass({.name = "TControlX", .unit = "Controls"});
  OpenedImage img(b, false);
  EXPECT_EQ(img->DetectCompilerVersion(), "unknown");
}

// A console program or a DLL: TObject and a few RTL classes, no TControl.
ImageBuilder ConsoleProgram(VmtLayout layout) {
  ImageBuilder b(layout);
  b.SetHeaderMethod(b.CodeStart());
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto exception =
      b.AddClass({.name = "Exception", .parent = tobject.ref, .unit = "SysUtils"});
  b.AddClass({.name = "EAbort", .parent = exception.ref, .unit = "SysUtils"});
  b.AddClass({.name = "TList", .parent = tobject.ref, .unit = "Classes"});
  return b;
}

TEST(DetectCompilerVersion, FamilyFromTObjectAndItsDescendants) {
  struct Case {
    VmtLayout layout;
    const char* expected;
  };
  const Case cases[] = {
      {VmtLayout::Delphi2, "Delphi 2"},
      {VmtLayout::Delphi2To3, "Delphi 3"},
      {VmtLayout::Delphi4To2007, "Delphi 4 - 2007"},
      {VmtLayout::Delphi2009, "Delphi 2009 or later"},
  };
  for (const Case& c : cases) {
    const ImageBuilder b = ConsoleProgram(c.layout);
    OpenedImage img(b, false);
    const std::string version = img->DetectCompilerVersion();
    EXPECT_EQ(version, c.expected);
    // The text selects the layout the classes are found with.
    img->SetCompilerVersion(version);
    img->ScanClasses();
    EXPECT_EQ(Texts(img->GetClassList()),
              (std::vector<std::string>{"TObject", "Exception", "EAbort", "TList"}))
        << version;
  }
}

TEST(DetectCompilerVersion, LaterVersionsOnlyAsFarAsTheFileShows) {
  // Dotted unit names of the run-time library: XE2 on.
  ImageBuilder dotted = ConsoleProgram(VmtLayout::Delphi2009);
  dotted.AddShortString("System.SysUtils");
  // A type kind that Delphi 2010 introduced (20, pointer).
  ImageBuilder kinds = ConsoleProgram(VmtLayout::Delphi2009);
  kinds.AddTypeInfo(20, "PInteger", {0, 0, 0, 0});
  OpenedImage xe2(dotted, false);
  EXPECT_EQ(xe2->DetectCompilerVersion(), "Delphi XE2 or later");
  OpenedImage d2010(kinds, false);
  EXPECT_EQ(d2010->DetectCompilerVersion(), "Delphi 2010 or later");
  for (const char* text : {"Delphi XE2 or later", "Delphi 2010 or later", "Delphi 12"}) {
    TQUIVACORE core;
    core.SetCompilerVersion("Delphi 3");
    EXPECT_EQ(core.SetCompilerVersion(text), text);
    EXPECT_EQ(core.Vmt()[VmtSlot::SelfPtr], -88) << text;
  }
}

TEST(DetectCompilerVersion, NoFamilyWithoutConsistentVmts) {
  // TObject alone: no descendant confirms the layout.
  ImageBuilder alone(VmtLayout::Delphi2009);
  alone.AddClass({.name = "TObject"});
  // Descendants whose parent slot names TObject, but TObject's own VMT is
  // damaged: its parent slot is not 0.
  ImageBuilder damaged(VmtLayout::Delphi4To2007);
  const int parentSlot = SlotsOf(VmtLayout::Delphi4To2007).parent;
  const auto root = damaged.AddClass({.name = "TObject", .rawSlots = {{parentSlot, 0x7FFF0000}}});
  damaged.AddClass({.name = "Exception", .parent = root.ref});
  // Delphi 2 without code behind TObject's method slots.
  ImageBuilder noCode(VmtLayout::Delphi2);
  const auto tobject = noCode.AddClass({.name = "TObject"});
  noCode.AddClass({.name = "Exception", .parent = tobject.ref});
  for (const ImageBuilder* b : {&alone, &damaged, &noCode}) {
    OpenedImage img(*b, false);
    EXPECT_EQ(img->DetectCompilerVersion(), "unknown");
  }
}

TEST(DetectPacker, SectionNamesOfPackers) {
  struct Case {
    const char* section;
    const char* packer;
  };
  const Case cases[] = {
      {"UPX0", "UPX"}, {".aspack", "ASPack"}, {"PEC2", "PECompact"}, {"DATA", ""}};
  for (const Case& c : cases) {
    ImageBuilder b;
    b.AddBytes({0x90});
    b.AddSection({.name = c.section, .data = ByteVector(16, 0)});
    PeImage image(b.Bytes());
    image.ReadHeaders();
    const auto packer = DetectPacker(image);
    EXPECT_EQ(packer ? packer->name : "", c.packer) << c.section;
  }
  ImageBuilder upx;
  upx.AddSection({.name = "UPX1"});
  PeImage image(upx.Bytes());
  image.ReadHeaders();
  EXPECT_EQ(DetectPacker(image)->advice, "upx -d");
}

TEST(SetCompilerVersion, TextsSelectLayouts) {
  struct Case {
    const char* text;
    const char* accepted;
    std::int32_t selfPtr;
  };
  // Each case starts from the Delphi 2009 layout (-88), so an unchanged table shows.
  const Case cases[] = {
      {"Delphi 2", "Delphi 2", -52},
      {"Delphi 5", "Delphi 5", -76},
      {"Delphi 7 - 2005", "Delphi 7 - 2005", -76},
      {"Delphi 2007", "Delphi 2007", -76},
      {"Delphi 2009", "Delphi 2009", -88},
      {"Borland Delphi 2.0", "Borland Delphi 2.0", -52},
      {"Borland Delphi 3.0", "Borland Delphi 3.0", -64},
      {"Borland Delphi 4.0 - 5.0", "Borland Delphi 4.0 - 5.0", -76},
      {"Borland Delphi 6.0 - 7.0 and higher", "Borland Delphi 6.0 - 7.0 and higher", -76},
      {"Borland Delphi 2009", "Borland Delphi 2009", -88},
      {"Delphi 8", "", -88},
      {"", "", -88},
      {"delphi 5", "", -88},
  };
  for (const Case& c : cases) {
    TQUIVACORE core;
    EXPECT_EQ(core.SetCompilerVersion(c.text), c.accepted) << c.text;
    EXPECT_EQ(core.Vmt()[VmtSlot::SelfPtr], c.selfPtr) << c.text;
  }
  // A text that selects nothing keeps the previous layout, also across files.
  TQUIVACORE core;
  core.SetCompilerVersion("Delphi 3");
  core.SetCompilerVersion("Delphi 8");
  EXPECT_EQ(core.Vmt()[VmtSlot::SelfPtr], -64);
  EXPECT_EQ(core.Vmt().At(11), -44);  // written once by the 2009 layout, kept since
}

}  // namespace
}  // namespace quiva::testing
