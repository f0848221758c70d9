// The export directory reader on built images: names, ordinals only,
// forwarders and unused entries, and damaged directories.
#include <gtest/gtest.h>

#include "SymbolsTestSupport.h"

namespace quiva::testing {
namespace {

using Lines_ = std::vector<std::string>;

// Ordinal base 5 numbers the entries by position: First is 5, the nameless second entry 6, the
// empty third entry 7 and the forwarder 8. The empty entry yields no function, so three remain,
// and an entry without a name is listed as #6.
TEST(ExportDirectory, NamesOrdinalsOnlyAndForwarders) {
  ImageBuilder b;
  const Va first = b.AddCode({0xC3});
  const Va second = b.AddCode({0xC3});
  b.AddExports("Sample.dll", 5,
               {{.name = "First", .address = first},
                {.address = second},
                {},
                {.name = "Alloc", .forwarder = "NTDLL.RtlAllocateHeap"}});
  const ExportDirectory exports = ReadExports(Load(b));
  EXPECT_EQ(exports.error, "");
  EXPECT_EQ(exports.dll, "Sample.dll");
  // Asserted rather than expected, because functions[2] is indexed below.
  ASSERT_EQ(exports.functions.size(), 3u);
  // The forwarder's address is read back from the result rather than predicted, since only the
  // reader's output fixes it.
  EXPECT_EQ(
      Lines(exports),
      (Lines_{fmt::format("{:08X} First", first), fmt::format("{:08X} #6", second),
              fmt::format("{:08X} Alloc NTDLL.RtlAllocateHeap", exports.functions[2].address)}));
  EXPECT_EQ(exports.functions[2].ordinal, 8u);
}

// A 64-bit program's export directory has the 32-bit form: it is read alike.
TEST(ExportDirectory, Pe32PlusIsReadAlike) {
  // Base 0x40000000 with PE32+ set; the export tables keep their 32-bit form, so the same lines
  // come out.
  ImageBuilder b(VmtLayout::Delphi2009, 0x40000000);
  b.SetPe32Plus(1);
  const Va run = b.AddCode({0xC3});
  // One address exported twice, by name and by ordinal alone: with ordinal base 1 the second entry
  // lists as #2.
  b.AddExports("wide.dll", 1, {{.name = "Run", .address = run}, {.address = run}});
  const ExportDirectory exports = ReadExports(Load(b));
  EXPECT_EQ(exports.error, "");
  EXPECT_EQ(Lines(exports),
            (Lines_{fmt::format("{:08X} Run", run), fmt::format("{:08X} #2", run)}));
}

// Each case damages one field of the same sound image, then checks the error text and that the
// lines read before the damage match the sound ones.
TEST(ExportDirectory, HostileCountsAndTextsEndInTheirErrors) {
  // kCode is the first code byte, where One is exported; Two sits 4 bytes later.
  constexpr Va kCode = ImageBuilder::kDefaultImageBase + ImageBuilder::kCodeRva;
  constexpr Va kBase = ImageBuilder::kDefaultImageBase;
  const Lines_ sound = {fmt::format("{:08X} One", kCode), fmt::format("{:08X} Two", kCode + 4)};
  struct Case {
    const char* what;
    std::function<void(ImageBuilder&, const ExportHandle&, Va tail)> damage;
    // The error, from where the tables landed and where the section ends.
    std::function<std::string(const ExportHandle&, Va end)> error;
    std::size_t keptLines;  // how many of the sound lines come first, unchanged
  };
  // The sound image: two named exports at kCode and kCode + 4; the section
  // ends in "AB" without a NUL.
  const std::vector<Case> cases = {
      {"address table count past the end",
       [](ImageBuilder& b, const ExportHandle& h, Va) {
         // Offset 20 of the export directory is NumberOfFunctions. 0x10000000 is 268435456, far
         // past the section, so the error counts only the 4-byte entries that fit between the
         // table and the section end.
         b.PokeDword(h.directory + 20, 0x10000000);
       },
       [](const ExportHandle& h, Va end) {
         return fmt::format("export address table at RVA 0x{:X} holds {} of 268435456 entries",
                            h.addressTable - kBase, (end - h.addressTable) / 4);
       },
       1},
      {"name count past the end",
       [](ImageBuilder& b, const ExportHandle& h, Va) {
         // Offset 24 is NumberOfNames. Name entries take 4 bytes and ordinal entries 2, so the
         // error reports the smaller count that fits in both tables.
         b.PokeDword(h.directory + 24, 0x10000000);
       },
       [](const ExportHandle& h, Va end) {
         return fmt::format(
             "export name tables at RVA 0x{:X} and 0x{:X} hold {} of 268435456 "
             "entries",
             h.nameTable - kBase, h.ordinalTable - kBase,
             std::min((end - h.nameTable) / 4, (end - h.ordinalTable) / 2));
       },
       1},
      {"name runs off the section",
       [](ImageBuilder& b, const ExportHandle& h, Va tail) {
         // The second name pointer now leads to the closing "AB", which has no NUL before the
         // section ends. end - 2 in the error is that same tail, as an RVA.
         b.PokeDword(h.nameTable + 4, tail - kBase);
       },
       [](const ExportHandle&, Va end) {
         return fmt::format("export name at RVA 0x{:X} runs past the end of its section",
                            end - 2 - kBase);
       },
       1},
      {"name refers past the address table",
       [](ImageBuilder& b, const ExportHandle& h, Va) {
         // The second 16-bit ordinal entry becomes 9 (little-endian 09 00), an index past the two
         // address-table entries.
         b.Poke(h.ordinalTable + 2, {9, 0});
       },
       [](const ExportHandle&, Va) {
         return std::string("export name Two refers to entry 9 of 2");
       },
       1},
      {"directory in no section",
       [](ImageBuilder& b, const ExportHandle&, Va) { b.SetDataDirectory(0, 0x7FFF0000, 40); },
       [](const ExportHandle&, Va) {
         // Data directory 0 is the export directory. Placed outside every section, it lets nothing
         // be read, so no lines are kept.
         return std::string("export directory at RVA 0x7FFF0000 lies in no section of the file");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    b.AddCode({0xC3});
    b.AddCode({0xC3});
    const ExportHandle h = b.AddExports(
        "x.dll", 1, {{.name = "One", .address = kCode}, {.name = "Two", .address = kCode + 4}});
    // "AB" is placed as the section's last bytes, so tail + 2 is the section end that each error
    // builder receives.
    const Va tail = b.AddBytes({'A', 'B'}, 1);
    c.damage(b, h, tail);
    const ExportDirectory exports = ReadExports(Load(b));
    EXPECT_EQ(exports.error, c.error(h, tail + 2));
    const Lines_ lines = Lines(exports);
    // Asserted first so that slicing keptLines lines stays inside what was read.
    ASSERT_GE(lines.size(), c.keptLines);
    EXPECT_EQ(Lines_(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(c.keptLines)),
              Lines_(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(c.keptLines)));
  }
}

}  // namespace
}  // namespace quiva::testing
