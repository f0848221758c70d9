// The Delphi fingerprints, version detection from TControl's VMT, and the
// layout that a version text selects.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "analysis/CompilerDetection.h"
#include "core/Errors.h"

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

// The search as the pattern language defines it, one read per compared byte:
// what the search must answer however it goes about it.
std::uint32_t PatternByReads(TQUIVACORE& core, std::uint32_t start, std::uint32_t end,
                             const std::string& pattern) {
  const auto n = static_cast<std::uint32_t>(pattern.size());
  if (n % 2 != 0 || std::int64_t{end} - n - 1 <= std::int64_t{start}) return 0;
  try {
    for (std::uint32_t p = start;; ++p) {
      if (!core.IsInSection(p)) return 0;
      bool matched = true;
      for (std::uint32_t k = 0; matched && k < n / 2; ++k) {
        const std::string pair = pattern.substr(2 * k, 2);
        if (pair != "::") matched = pair == fmt::format("{:02X}", core.ReadByte(p + k));
      }
      if (matched) return p;
      if (p == end - n - 1) return 0;
    }
  } catch (const QuivaError&) {
    return 0;
  }
}

TEST(FindPattern, AnswersAsOneReadPerByteAcrossSectionsAndAtTheEndOfTheFile) {
  // The code section's virtual size runs far past its raw data, so its later
  // addresses read the bytes that follow in the file; DATA's does too, into
  // OVER's raw data; OVER starts inside DATA's range, where DATA, the earlier
  // entry, keeps its addresses; the file ends inside OVER.
  ImageBuilder b;
  const Va first = b.AddBytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  b.CodeSection().VirtualSize = 0x1000;
  const std::size_t data =
      b.AddSection({.name = "DATA",
                    .data = {0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0xEE, 0xFF, 0x12},
                    .VirtualSize = 0x300});
  const Va second = b.SectionVa(data);
  const std::size_t over =
      b.AddSection({.name = "OVER", .data = ByteVector(0x200, 0x77), .VirtualSize = 0x100});
  b.Section(over).VirtualAddress = second - b.ImageBase() + 0x280;
  const Va overOwn = second + 0x300;  // OVER's first address of its own
  b.Truncate(b.FileOffsetOf(overOwn) + 0x10);
  OpenedImage img(b);
  const std::uint32_t end = second + 0x1000;
  const struct {
    std::uint32_t start;
    std::uint32_t end;
    const char* pattern;
  } cases[] = {
      {first, end, "112233"},               // in the code section
      {first + 1, end, "112233"},           // DATA's copy, read through the code section
      {first, end, "AABBCC"},               // read through the code section past its raw data
      {second + 1, end, "DD::2233EE"},      // wildcards
      {second + 1, end, "7777"},            // OVER's bytes, read through DATA
      {overOwn, end, "7777"},               // OVER's own addresses
      {overOwn, end, "7778"},               // runs into the end of the file: no match
      {overOwn + 0xD, end, "77"},           // a byte in the file's last three
      {first, end, "ABCDEF"},               // nowhere
      {second + 2, second + 9, "CC"},       // the range's own bound
      {second + 2, second + 10, "CC::::"},  // wildcards at the end of a short range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(img->FindPattern(c.start, c.end, c.pattern),
              PatternByReads(img.core(), c.start, c.end, c.pattern))
        << c.pattern << " from " << std::hex << c.start;
  }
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

ByteVector Words(std::initializer_list<std::uint32_t> words) {
  ByteVector bytes;
  for (const std::uint32_t w : words) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>(w >> shift));
  }
  return bytes;
}

// A library without VCL controls (no TControl to tell the version): TObject
// with one direct descendant, TPersistent, and the library's classes under
// it. With lookAlike, words elsewhere in the code that Delphi 2's TObject test
// takes for a TObject with two direct descendants: a word naming TObject's
// name, an instance size of 4, no parent, four addresses of code, and two
// records that name their "VMT" as parent 8 bytes behind a name.
ImageBuilder Library(VmtLayout layout, bool lookAlike) {
  ImageBuilder b(layout);
  const Va code = b.AddCode({0x55, 0x8B, 0xEC, 0x5D, 0xC3});
  b.SetHeaderMethod(code);
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto persistent =
      b.AddClass({.name = "TPersistent", .parent = tobject.ref, .unit = "Classes"});
  Va parent = persistent.ref;
  for (const char* name : {"TComponent", "TDataModule", "TSession", "TDatabase", "TQuery"}) {
    parent = b.AddClass({.name = name, .parent = parent, .unit = "Lib"}).ref;
  }
  if (lookAlike) {
    const Va root = b.AddBytes(Words({tobject.name, 4, 0, code, code, code, code}));
    for (const char* name : {"Reserved1", "Reserved2"}) {
      const Va text = b.AddShortString(name);
      b.AddBytes(Words({text, 16, root + 28}));
    }
  }
  b.AddExports("library.dll", 1, {{.name = "Run", .address = code}});
  // IMAGE_FILE_DLL beside the executable's marks in the file header.
  b.PatchFile(ImageBuilder::kNtHeadersOffset + 22, {0x8E, 0xA1});
  return b;
}

TEST(DetectCompilerVersion, LibraryLayoutFromItsClassesOverTheWholeFile) {
  // Delphi 2's test fits the TObject of every later layout as well (its
  // slots read the later layouts' own slots there), so the layout is the one
  // under which the file's classes reach TObject, not the first to fit
  // TObject nor the one whose TObject has the most direct descendants.
  struct Case {
    VmtLayout layout;
    bool lookAlike;
    const char* expected;
  };
  const Case cases[] = {
      {VmtLayout::Delphi2To3, false, "Delphi 3"},
      {VmtLayout::Delphi2To3, true, "Delphi 3"},
      {VmtLayout::Delphi2, false, "Delphi 2"},
      {VmtLayout::Delphi4To2007, true, "Delphi 4 - 2007"},
      {VmtLayout::Delphi2009, true, "Delphi 2009 or later"},
  };
  for (const Case& c : cases) {
    OpenedImage img(Library(c.layout, c.lookAlike), false);
    const std::string version = img->DetectCompilerVersion();
    EXPECT_EQ(version, c.expected) << "look-alike " << c.lookAlike;
    img->SetCompilerVersion(version);
    img->ScanClasses();
    const std::vector<std::string> expected = {
        "TObject", "TPersistent", "TComponent", "TDataModule", "TSession", "TDatabase", "TQuery"};
    EXPECT_EQ(Texts(img->GetClassList()), expected) << version;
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

// The linker's version line names the release from 10.3 on, where nothing
// else in the file contradicts it; managed records (kind 22) prove 10.4.
TEST(DetectCompilerVersion, ReleaseFromTheCompilersVersionLine) {
  using namespace std::string_literals;
  const auto mark = [](const std::string& version) {
    return "\0Embarcadero Delphi for Win32 compiler version "s + version + " (28.0.48361.3236)\0"s;
  };
  struct Case {
    const char* what;
    std::string rdata;   // the bytes of a data section
    bool managedRecord;  // a record of kind 22 in the code section
    const char* expected;
  };
  const Case cases[] = {
      {"10.3", mark("33.0"), false, "Delphi 10.3 Rio (compiler version 33.0)"},
      {"11", mark("35.0"), false, "Delphi 11 Alexandria (compiler version 35.0)"},
      {"12", mark("36.0"), true, "Delphi 12 Athens (compiler version 36.0)"},
      {"13", mark("37.0"), false, "Delphi 13 (compiler version 37.0)"},
      {"after the last release known", mark("38.0"), false,
       "Delphi 13 or later (compiler version 38.0)"},
      {"a version that writes no such line", mark("32.0"), false, "Delphi 2009 or later"},
      {"10.3 with a managed record: the line is wrong", mark("33.0"), true, "Delphi 10.4 or later"},
      {"managed records alone", "", true, "Delphi 10.4 or later"},
      {"two lines that disagree", mark("35.0") + mark("36.0"), false, "Delphi 2009 or later"},
      {"quoted inside a longer text", "x" + mark("35.0").substr(1), false, "Delphi 2009 or later"},
      {"no build number", "\0Embarcadero Delphi for Win32 compiler version 35.0\0"s, false,
       "Delphi 2009 or later"},
  };
  for (const Case& c : cases) {
    ImageBuilder b = ConsoleProgram(VmtLayout::Delphi2009);
    if (c.managedRecord) b.AddTypeInfo(22, "TManaged", {8, 0, 0, 0, 0, 0, 0, 0});
    if (!c.rdata.empty()) {
      b.AddSection({.name = ".rdata", .data = ByteVector(c.rdata.begin(), c.rdata.end())});
    }
    OpenedImage img(b, false);
    const std::string version = img->DetectCompilerVersion();
    EXPECT_EQ(version, c.expected) << c.what;
    // Every line selects the layout of Delphi 2009 and later.
    TQUIVACORE core;
    core.SetCompilerVersion("Delphi 3");
    EXPECT_EQ(core.SetCompilerVersion(version), version) << c.what;
    EXPECT_EQ(core.Vmt()[VmtSlot::SelfPtr], -88) << c.what;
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
