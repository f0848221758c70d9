// The import directory reader on built images: Delphi's layout of several
// descriptors per DLL, ordinals, empty and missing lookup tables, bound
// tables, and damaged directories that end in an error text with what could
// be read kept.
#include <gtest/gtest.h>

#include "SymbolsTestSupport.h"

namespace quiva::testing {
namespace {

using Lines_ = std::vector<std::string>;

// Four descriptors, with kernel32.dll named twice as Delphi writes one per unit. Each is read in
// its own order, not merged, so Sleep follows user32's MessageBoxA. An import by ordinal alone
// lists as #17.
TEST(ImportDirectory, DescriptorsPerUnitNamesOrdinalsAndHints) {
  ImageBuilder b;
  const ImportHandle h = b.AddImports({
      {.dll = "kernel32.dll",
       .functions = {{.name = "GetModuleHandleA", .hint = 7}, {.name = "ExitProcess"}}},
      {.dll = "user32.dll", .functions = {{.name = "MessageBoxA"}}},
      {.dll = "kernel32.dll", .functions = {{.name = "Sleep"}}},
      {.dll = "comctl32.dll", .functions = {{.ordinal = 17}}},
  });
  const ImportDirectory imports = ReadImports(Load(b));
  EXPECT_EQ(imports.error, "");
  EXPECT_EQ(Lines(imports),
            (Lines_{
                fmt::format("{:08X} kernel32.dll GetModuleHandleA", h.addressSlots[0][0]),
                fmt::format("{:08X} kernel32.dll ExitProcess", h.addressSlots[0][1]),
                fmt::format("{:08X} user32.dll MessageBoxA", h.addressSlots[1][0]),
                fmt::format("{:08X} kernel32.dll Sleep", h.addressSlots[2][0]),
                fmt::format("{:08X} comctl32.dll #17", h.addressSlots[3][0]),
            }));
  // The hint given to GetModuleHandleA survives reading.
  EXPECT_EQ(imports.functions[0].hint, 7);
  // The qualified name drops the .dll suffix; an ordinal-only import is qualified as #17.
  EXPECT_EQ(QualifiedImportName(imports.functions[0]), "kernel32.GetModuleHandleA");
  EXPECT_EQ(QualifiedImportName(imports.functions[4]), "comctl32.#17");
}

// empty.dll gives no lines. old.dll has no lookup table and is read through its address table.
// bound.dll keeps a lookup table, so its names survive. gone.dll is bound with no lookup table and
// yields the error, yet last.dll after it is still read.
TEST(ImportDirectory, EmptyMissingAndBoundTables) {
  ImageBuilder b;
  const ImportHandle h = b.AddImports({
      {.dll = "empty.dll"},
      {.dll = "old.dll", .functions = {{.name = "ViaAddressTable"}}, .noLookupTable = true},
      {.dll = "bound.dll", .functions = {{.name = "Bound1"}, {.ordinal = 3}}, .bound = true},
      {.dll = "gone.dll", .functions = {{.name = "Lost"}}, .bound = true, .noLookupTable = true},
      {.dll = "last.dll", .functions = {{.name = "StillRead"}}},
  });
  const ImportDirectory imports = ReadImports(Load(b));
  EXPECT_EQ(Lines(imports), (Lines_{
                                fmt::format("{:08X} old.dll ViaAddressTable", h.addressSlots[1][0]),
                                fmt::format("{:08X} bound.dll Bound1", h.addressSlots[2][0]),
                                fmt::format("{:08X} bound.dll #3", h.addressSlots[2][1]),
                                fmt::format("{:08X} last.dll StillRead", h.addressSlots[4][0]),
                            }));
  // A bound table without a lookup table holds addresses only: its names are gone.
  const std::uint32_t descriptor = h.directory + 3 * 20 - b.ImageBase();
  EXPECT_EQ(imports.error, fmt::format("imports of gone.dll (descriptor at RVA 0x{:X}) have no "
                                       "lookup table",
                                       descriptor));
}

// A 64-bit program's tables have 64-bit entries with the ordinal flag in
// bit 63, and its directory table sits 16 bytes further on; its slots are
// ImageBase() (the low 32 bits of its base) + RVA.
TEST(ImportDirectory, Pe32PlusTables) {
  // A 0x40000000 base with PE32+: the loaded image reports 0x140000000 as its 64-bit base, and
  // ImageBase() gives that value's low 32 bits, 0x40000000.
  ImageBuilder b(VmtLayout::Delphi2009, 0x40000000);
  b.SetPe32Plus(1);
  const ImportHandle h = b.AddImports({
      {.dll = "KERNEL32.dll",
       .functions = {{.name = "GetModuleHandleW", .hint = 3}, {.ordinal = 9}}},
      {.dll = "USER32.dll", .functions = {{.name = "MessageBoxW"}}},
  });
  const PeImage image = Load(b);
  EXPECT_TRUE(image.IsPe32Plus());
  EXPECT_EQ(image.ImageBase64(), 0x140000000u);
  EXPECT_EQ(image.ImageBase(), 0x40000000u);
  const ImportDirectory imports = ReadImports(image);
  EXPECT_EQ(imports.error, "");
  EXPECT_EQ(Lines(imports),
            (Lines_{
                fmt::format("{:08X} KERNEL32.dll GetModuleHandleW", h.addressSlots[0][0]),
                fmt::format("{:08X} KERNEL32.dll #9", h.addressSlots[0][1]),
                fmt::format("{:08X} USER32.dll MessageBoxW", h.addressSlots[1][0]),
            }));
  // Slots of one DLL lie 8 bytes apart because each table entry is 64 bits wide.
  EXPECT_EQ(h.addressSlots[0][1] - h.addressSlots[0][0], 8u);
  EXPECT_EQ(imports.functions[0].hint, 3);
}

// The delay-load directory (entry 13): descriptors of 32 bytes with RVAs, or
// with virtual addresses as the first delay-load helpers wrote them, and
// damage named after that directory. The import directory does not hold them.
TEST(ImportDirectory, DelayLoadImports) {
  // Both forms of delay-load descriptor, RVAs and virtual addresses, must read to the same lines.
  for (const bool virtualAddresses : {false, true}) {
    SCOPED_TRACE(virtualAddresses ? "virtual addresses" : "RVAs");
    ImageBuilder b;
    b.AddImports({{.dll = "kernel32.dll", .functions = {{.name = "Sleep"}}}});
    const ImportHandle h = b.AddDelayImports(
        {{.dll = "winhttp.dll", .functions = {{.name = "WinHttpOpen"}, {.ordinal = 4}}},
         {.dll = "shell32.dll", .functions = {{.name = "ShellExecuteW"}}}},
        virtualAddresses);
    const PeImage image = Load(b);
    const ImportDirectory delayed = ReadDelayImports(image);
    EXPECT_EQ(delayed.error, "");
    EXPECT_EQ(Lines(delayed),
              (Lines_{
                  fmt::format("{:08X} winhttp.dll WinHttpOpen", h.addressSlots[0][0]),
                  fmt::format("{:08X} winhttp.dll #4", h.addressSlots[0][1]),
                  fmt::format("{:08X} shell32.dll ShellExecuteW", h.addressSlots[1][0]),
              }));
    // Every delay-load function carries the delayLoad flag. The ordinary reader sees only
    // kernel32's Sleep, unflagged, so neither directory leaks into the other.
    for (const ImportedFunction& f : delayed.functions) EXPECT_TRUE(f.delayLoad);
    const ImportDirectory imports = ReadImports(image);
    ASSERT_EQ(imports.functions.size(), 1u);
    EXPECT_FALSE(imports.functions[0].delayLoad);
  }

  // A fresh builder with delay-load imports only, damaged twice in turn.
  ImageBuilder b;
  const ImportHandle h =
      b.AddDelayImports({{.dll = "winhttp.dll", .functions = {{.name = "WinHttpOpen"}}}});
  const Va tail = b.AddBytes({'A', 'B'}, 1);
  // Offset 4 of a delay-load descriptor holds the DLL name's address. Pointing it at the closing
  // "AB" leaves a name with no NUL before the section ends.
  b.PokeDword(h.directory + 4, tail - b.ImageBase());
  EXPECT_EQ(ReadDelayImports(Load(b)).error,
            fmt::format("DLL name at RVA 0x{:X} (delay-load descriptor at RVA 0x{:X}) runs past "
                        "the end of its section",
                        tail - b.ImageBase(), h.directory - b.ImageBase()));
  // Directory entry 13 moved outside every section; the error now names that directory instead of
  // the earlier name damage.
  b.SetDataDirectory(13, 0x7FFF0000, 32);
  EXPECT_EQ(ReadDelayImports(Load(b)).error,
            "delay-load import directory at RVA 0x7FFF0000 lies in no section of the file");
}

// An image without an import directory gives an empty list and no error text: having no imports is
// not damage.
TEST(ImportDirectory, NoDirectoryIsNoImports) {
  ImageBuilder b;
  b.AddCode({0xC3});
  const ImportDirectory imports = ReadImports(Load(b));
  EXPECT_TRUE(imports.functions.empty());
  EXPECT_EQ(imports.error, "");
}

// Each case damages the sound image below as little as it can; the reader
// keeps what it could read and names the first damage.
struct HostileImports {
  // Label shown through SCOPED_TRACE when a case fails.
  const char* what;
  // Alters the built image, given its handle and the address of the trailing "AB".
  std::function<void(ImageBuilder&, const ImportHandle&, Va tail)> damage;
  // Number of functions the reader returns before it stops.
  std::size_t kept;
  // Expected error text, built from the handle and the tail's RVA.
  std::function<std::string(const ImportHandle&, std::uint32_t tailRva)> error;
};

// The sound image: a.dll with One and Two, b.dll with Three, then "AB" closing the section.
TEST(ImportDirectory, HostileDirectoriesEndInTheirErrors) {
  constexpr std::uint32_t kBase = ImageBuilder::kDefaultImageBase;
  const std::vector<HostileImports> cases = {
      {"DLL name runs off the section",
       [](ImageBuilder& b, const ImportHandle& h, Va tail) {
         // Offset 12 of the second 20-byte descriptor is its DLL name RVA. Both functions of a.dll
         // are read before reading fails there.
         b.PokeDword(h.directory + 20 + 12, tail - kBase);
       },
       2,
       [](const ImportHandle& h, std::uint32_t tail) {
         return fmt::format(
             "DLL name at RVA 0x{:X} (descriptor at RVA 0x{:X}) runs past the end "
             "of its section",
             tail, h.directory + 20 - kBase);
       }},
      {"function name runs off the section",
       [](ImageBuilder& b, const ImportHandle& h, Va tail) {
         // a.dll's second lookup entry now points two bytes before "AB": a 2-byte hint, then a
         // name with no NUL. The error reports that hint-and-name entry's RVA.
         b.PokeDword(h.lookupTables[0] + 4, tail - 2 - kBase);
       },
       2,
       [](const ImportHandle&, std::uint32_t tail) {
         return fmt::format("import name at RVA 0x{:X} (a.dll) runs past the end of its section",
                            tail - 2);
       }},
      {"lookup table without end",
       [](ImageBuilder& b, const ImportHandle& h, Va tail) {
         // Offset 0 of the second descriptor is its lookup table RVA. At "AB" the 2 bytes left
         // hold neither a full entry nor the zero that ends the table.
         b.PokeDword(h.directory + 20, tail - kBase);
       },
       2,
       [](const ImportHandle&, std::uint32_t tail) {
         return fmt::format(
             "import lookup table of b.dll at RVA 0x{:X} runs past the end of its "
             "section",
             tail);
       }},
      {"descriptor table without end",
       [](ImageBuilder& b, const ImportHandle&, Va tail) {
         // Directory entry 1 is moved to the tail. A 20-byte descriptor cannot fit in the 2 bytes
         // left, so nothing is read.
         b.SetDataDirectory(1, tail - kBase, 20);
       },
       0,
       [](const ImportHandle&, std::uint32_t tail) {
         return fmt::format("import descriptor at RVA 0x{:X} runs past the end of its section",
                            tail);
       }},
      {"directory in no section",
       [](ImageBuilder& b, const ImportHandle&, Va) { b.SetDataDirectory(1, 0x7FFF0000, 20); }, 0,
       [](const ImportHandle&, std::uint32_t) {
         return std::string("import directory at RVA 0x7FFF0000 lies in no section of the file");
       }},
  };
  for (const HostileImports& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    const ImportHandle h = b.AddImports({
        {.dll = "a.dll", .functions = {{.name = "One"}, {.name = "Two"}}},
        {.dll = "b.dll", .functions = {{.name = "Three"}}},
    });
    // The section's last bytes: "AB" with no NUL behind them inside the section.
    const Va tail = b.AddBytes({'A', 'B'}, 1);
    c.damage(b, h, tail);
    const ImportDirectory imports = ReadImports(Load(b));
    EXPECT_EQ(imports.functions.size(), c.kept);
    // tail - kBase turns the tail into the RVA form each error builder expects.
    EXPECT_EQ(imports.error, c.error(h, tail - kBase));
  }
}

// The first descriptor holds 4096 entries. If all 17 descriptors read that one table, the total
// would be 17 * 4096 = 69632, so reading stops at kMaxImportedFunctions and the error names 65536.
TEST(ImportDirectory, DescriptorsSharingOneTableStopAtTheBound) {
  ImageBuilder b;
  std::vector<ImportEntrySpec> many(4096, ImportEntrySpec{.name = "F"});
  std::vector<ImportSpec> descriptors(1, ImportSpec{.dll = "loop.dll", .functions = many});
  descriptors.resize(17, ImportSpec{.dll = "loop.dll", .functions = {{.name = "G"}}});
  const ImportHandle h = b.AddImports(descriptors);
  // Every later descriptor points at the first one's long lookup table.
  for (std::uint32_t d = 1; d < 17; ++d) {
    // Offset 0 of each 20-byte descriptor is its lookup table RVA.
    b.PokeDword(h.directory + 20 * d, h.lookupTables[0] - b.ImageBase());
  }
  const ImportDirectory imports = ReadImports(Load(b));
  EXPECT_EQ(imports.functions.size(), kMaxImportedFunctions);
  EXPECT_EQ(imports.error, "more than 65536 imported functions");
}

// The file is cut at every third offset from 0x700 up to its end. No cut may yield more than the
// two imports, and any cut that loses one must come with an error text.
TEST(ImportDirectory, TruncatedFileReadsOnlyWhatItHolds) {
  ImageBuilder b;
  b.AddCode(ByteVector(0x300, 0x90));
  b.AddImports({{.dll = "a.dll", .functions = {{.name = "One"}, {.name = "Two"}}}});
  const ByteVector whole = b.Bytes();
  for (std::uint32_t cut = 0x700; cut < whole.size(); cut += 3) {
    // Copies the whole builder, so each cut starts again from the full file.
    ImageBuilder t = b;
    t.Truncate(cut);
    const ImportDirectory imports = ReadImports(Load(t));
    EXPECT_LE(imports.functions.size(), 2u);
    if (imports.functions.size() < 2) {
      EXPECT_NE(imports.error, "") << cut;
    }
  }
}

}  // namespace
}  // namespace quiva::testing
