// The file image, its headers and section table, the address conversions and
// the bounded reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "CoreFixture.h"
#include "core/Errors.h"
#include "core/LittleEndian.h"
#include "core/NameTable.h"
#include "core/WordWalk.h"

namespace quiva::testing {
namespace {

TEST(OpenFile, MissingFileNamesThePathAndTheReason) {
  TQUIVACORE core;
  const std::string message = ErrorOf([&] { core.OpenFile("/nonexistent/x.exe"); });
  EXPECT_EQ(message, "Cannot open file \"/nonexistent/x.exe\". No such file or directory");
  EXPECT_EQ(core.GetFileName(), "");
}

TEST(OpenFile, DamagedHeadersGiveTheReadError) {
  struct Case {
    const char* what;
    void (*damage)(ImageBuilder&);
  };
  const Case cases[] = {
      {"shorter than the DOS header", [](ImageBuilder& b) { b.Truncate(40); }},
      {"e_lfanew beyond the end", [](ImageBuilder& b) { b.Headers().e_lfanew = 0x7FFFFFF0; }},
      {"negative e_lfanew", [](ImageBuilder& b) { b.Headers().e_lfanew = -8; }},
      {"section table cut off", [](ImageBuilder& b) { b.Truncate(0x80 + 248 + 20); }},
      {"more section headers than the file holds",
       [](ImageBuilder& b) { b.Headers().NumberOfSections = 200; }},
  };
  for (const Case& c : cases) {
    ImageBuilder b;
    c.damage(b);
    const TempFile file = b.WriteTemp();
    TQUIVACORE core;
    EXPECT_EQ(ErrorOf([&] { core.OpenFile(file.Path()); }), "Stream read error") << c.what;
    // What was set up before the failure stays until the caller closes.
    EXPECT_EQ(core.GetFileName(), file.Path()) << c.what;
    core.CloseFile();
    EXPECT_EQ(core.GetFileName(), "");
    EXPECT_EQ(core.GetClassList(), nullptr);
  }
}

TEST(OpenFile, NameTableStartsWithTheEntryPointOnly) {
  ImageBuilder b;
  const Va entry = b.AddCode({0x55, 0xC3});
  b.SetEntryPoint(entry);
  OpenedImage img(b);
  ASSERT_NE(img->GetNameTable(), nullptr);
  ASSERT_EQ(img->GetNameTable()->Count(), 1u);
  EXPECT_EQ((*img->GetNameTable())[0].text, "start");
  EXPECT_EQ((*img->GetNameTable())[0].value, entry);
  EXPECT_EQ(img->GetEntryPoint(), entry);

  // A second file starts from an empty table again.
  img->CloseFile();
  img->OpenFile(img.Path());
  EXPECT_EQ(img->GetNameTable()->Count(), 1u);
}

TEST(AddressSpace, SectionLookupFollowsTableOrder) {
  ImageBuilder b;
  b.CodeSection().VirtualSize = 0x1000;
  SectionSpec second{.name = "DATA", .data = ByteVector(0x200, 0xAB)};
  second.VirtualAddress = 0x2000;
  second.VirtualSize = 0x800;
  const auto secondNumber = b.AddSection(second);
  // A third section that overlaps the second: the lower-numbered entry wins.
  SectionSpec third{.name = "OVER", .data = ByteVector(0x200, 0xCD)};
  third.VirtualAddress = 0x2400;
  third.VirtualSize = 0x1000;
  b.AddSection(third);
  OpenedImage img(b);
  const auto& sections = img->Image()->Sections();
  ASSERT_EQ(sections.size(), 3u);
  const std::uint32_t raw2 = sections[secondNumber - 1].PointerToRawData;
  const std::uint32_t raw3 = sections[2].PointerToRawData;

  EXPECT_EQ(img->RvaToFileOffset(0x2010), raw2 + 0x10);
  EXPECT_EQ(img->RvaToFileOffset(0x2400), raw2 + 0x400);  // overlap: section 2 wins
  EXPECT_EQ(img->RvaToFileOffset(0x2800), raw3 + 0x400);  // end of 2 belongs to 3
  EXPECT_EQ(img->RvaToFileOffset(0x3400), 0u);            // end of 3: no section
  EXPECT_EQ(img->RvaToFileOffset(0x10000), 0u);

  EXPECT_TRUE(img->IsInSection(0x402010));
  EXPECT_FALSE(img->IsInSection(0x403400));
  // Below the image base the subtraction would wrap into a section.
  EXPECT_FALSE(img->IsInSection(0x401000 - 0x400000 - 0x1000 + 0x2010 - 0x400000));

  const Va code = b.CodeStart();
  EXPECT_TRUE(img->IsInCodeSection(code));
  EXPECT_TRUE(img->IsInCodeSection(code + 0x1000 - 4));
  EXPECT_FALSE(img->IsInCodeSection(code + 0x1000 - 3));
  EXPECT_FALSE(img->IsInCodeSection(code - 1));

  EXPECT_EQ(img->MemoryToFileOffset(img->RvaToMemory(0x2010)), raw2 + 0x10);
  EXPECT_EQ(img->GetMemoryDelta(), img->RvaToMemory(0) - 0x400000);
}

// Reads take the first section holding an address, whatever was read before
// (lookups remember where the last read went): every dword over overlapping
// sections, a gap and a section whose file offsets wrap past 4 GiB, read
// upwards and downwards, is the file's dword at that offset or the error.
TEST(AddressSpace, ReadsAgreeWithTheSectionTableInAnyOrder) {
  ImageBuilder b;
  b.CodeSection().VirtualSize = 0x1000;
  ByteVector counting(0x200);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 7);
  SectionSpec second{.name = "DATA", .data = counting};
  second.VirtualAddress = 0x2000;
  second.VirtualSize = 0x800;
  b.AddSection(second);
  SectionSpec third{.name = "OVER", .data = counting};
  third.VirtualAddress = 0x2400;
  third.VirtualSize = 0x1000;
  b.AddSection(third);
  SectionSpec wrapping{.name = "WRAP"};
  wrapping.VirtualAddress = 0x4000;
  wrapping.VirtualSize = 0x200;
  wrapping.SizeOfRawData = 0;
  wrapping.PointerToRawData = 0xFFFFFF80;
  b.AddSection(wrapping);
  OpenedImage img(b);
  const PeImage& image = *img->Image();
  const std::span<const std::uint8_t> file = image.Bytes();

  const auto expected = [&](std::uint32_t rva) -> std::optional<std::uint32_t> {
    std::uint32_t offset = 0;
    for (const SectionHeader& s : image.Sections()) {
      if (rva >= s.VirtualAddress && rva - s.VirtualAddress < s.VirtualSize) {
        offset = rva - s.VirtualAddress + s.PointerToRawData;  // wraps as the reader does
        break;
      }
    }
    if (std::uint64_t{offset} + 4 > file.size()) return std::nullopt;
    return LoadLe32(file.data() + offset);
  };
  std::vector<std::uint32_t> rvas;
  for (std::uint32_t rva = 0x1FF0; rva < 0x4210; rva += 3) rvas.push_back(rva);
  for (const bool upwards : {true, false}) {
    if (!upwards) std::reverse(rvas.begin(), rvas.end());
    for (const std::uint32_t rva : rvas) {
      const std::uint32_t va = image.ImageBase() + rva;
      const std::optional<std::uint32_t> want = expected(rva);
      if (want) {
        EXPECT_EQ(image.ReadDword(va), *want) << std::hex << rva;
      } else {
        EXPECT_THROW((void)image.ReadDword(va), EReadError) << std::hex << rva;
      }
      EXPECT_EQ(image.IsInSection(va), image.FindSection(rva) != nullptr) << std::hex << rva;
    }
  }
  // Past the wrap the offsets start again at the file's first bytes.
  EXPECT_EQ(image.ReadDword(image.ImageBase() + 0x4080) & 0xFFFF, 0x5A4Du);
}

// A walk with a distance visits every word that holds its own address +
// the distance, at any place in a block and at the run's edges, and no other
// word of a block it tested; one without a distance visits every word.
TEST(AddressSpace, WordWalksVisitEveryWordAtTheDistance) {
  constexpr std::uint32_t kDistance = 0x4C;
  ImageBuilder b;
  ByteVector words(4 * 200);
  const Va start = b.CodeStart();
  std::vector<Va> marked;
  for (std::uint32_t k = 0; k < 200; ++k) {
    // Runs of marked words, lone ones at every place of a block, and the last word.
    const bool mark = k % 17 == 0 || (k >= 40 && k < 56) || k % 16 == k / 16 % 16 || k == 199;
    const std::uint32_t value = mark ? start + 4 * k + kDistance : start + 4 * k + kDistance + 4;
    std::memcpy(words.data() + 4 * k, &value, 4);
    if (mark) marked.push_back(start + 4 * k);
  }
  b.AddCode(words);
  b.CodeSection().VirtualSize = static_cast<std::uint32_t>(words.size());
  OpenedImage img(b);
  const PeImage& image = *img->Image();
  const std::int64_t last = std::int64_t{start} + 4 * 199;

  std::vector<Va> visited;
  WalkWords(image, start, last, kDistance, 4, [&](const WordStep& step) {
    if (step.Dword() == step.Va() + kDistance) visited.push_back(step.Va());
    return true;
  });
  EXPECT_EQ(visited, marked);
  std::size_t every = 0;
  WalkWords(image, start, last, std::nullopt, 4, [&](const WordStep&) {
    ++every;
    return true;
  });
  EXPECT_EQ(every, 200u);
  // A visit that says stop ends the walk there.
  std::vector<Va> first;
  WalkWords(image, start, last, kDistance, 4, [&](const WordStep& step) {
    if (step.Dword() == step.Va() + kDistance) first.push_back(step.Va());
    return first.size() < 3;
  });
  EXPECT_EQ(first, std::vector<Va>(marked.begin(), marked.begin() + 3));
}

TEST(AddressSpace, AddressInNoSectionReadsTheFileStart) {
  ImageBuilder b;
  OpenedImage img(b);
  EXPECT_EQ(img->ReadWord(0x12345678), 0x5A4D);  // "MZ"
  EXPECT_EQ(img->ReadByte(0x100), 'M');
}

TEST(AddressSpace, SectionCountIsSixteenBitsButLoopsUseItsLowByte) {
  ImageBuilder b;
  SectionSpec second{.name = "DATA", .data = ByteVector(0x200, 0x11)};
  b.AddSection(second);
  b.Headers().NumberOfSections = 258;
  OpenedImage img(b);
  EXPECT_EQ(img->GetSectionCount(), 258u);
  EXPECT_EQ(img->Image()->Sections().size(), 2u);
  EXPECT_EQ(img->ReadByte(b.SectionVa(2)), 0x11);
}

TEST(AddressSpace, EverySectionTheFileDeclaresIsKept) {
  ImageBuilder b;
  for (int i = 0; i < 13; ++i) {
    b.AddSection(SectionSpec{.name = "S" + std::to_string(i),
                             .data = ByteVector(0x200, static_cast<std::uint8_t>(0x20 + i))});
  }
  OpenedImage img(b);
  EXPECT_EQ(img->GetSectionCount(), 14u);
  EXPECT_EQ(img->ReadByte(b.SectionVa(14)), 0x20 + 12);
}

TEST(Reads, ShortStrings) {
  ImageBuilder b;
  const Va empty = b.AddShortString("");
  const Va plain = b.AddShortString("TForm1");
  const Va withNul = b.AddBytes({5, 'a', 'b', 0, 'c', 'd'}, 1);
  const Va high = b.AddBytes({2, 0xE9, 0x80}, 1);
  OpenedImage img(b);
  EXPECT_EQ(img->ReadShortString(empty), "");
  EXPECT_EQ(img->ReadShortString(plain), "TForm1");
  EXPECT_EQ(img->ReadShortString(withNul), std::string("ab\0\0\0", 5));
  EXPECT_EQ(img->ReadShortString(high), "\xE9\x80");  // bytes kept as they are
}

TEST(Reads, EndOfTheFileImage) {
  ImageBuilder b;
  b.AddBytes({1, 2, 3, 4});
  b.CodeSection().VirtualSize = 0x10000;
  const auto size = static_cast<std::uint32_t>(b.Bytes().size());
  b.PatchFile(size - 4, {200});
  OpenedImage img(b);
  const std::uint32_t raw = img->Image()->CodeSection().PointerToRawData;
  const Va lastByte = b.CodeStart() + (size - 1 - raw);
  EXPECT_EQ(ErrorOf([&] { (void)img->ReadByte(lastByte); }), "Stream read error");
  EXPECT_EQ(ErrorOf([&] { (void)img->ReadWord(lastByte - 1); }), "Stream read error");
  EXPECT_NO_THROW((void)img->ReadDword(lastByte - 3));
  EXPECT_EQ(ErrorOf([&] { (void)img->ReadDword(lastByte - 2); }), "Stream read error");
  char buffer[8];
  EXPECT_EQ(ErrorOf([&] { img->ReadBlock(lastByte, 2, buffer); }), "Stream read error");
  EXPECT_EQ(ErrorOf([&] { img->ReadBlock(lastByte, 0xFFFFFFFF, buffer); }), "Stream read error");
  // A length byte that promises more than the file holds.
  EXPECT_EQ(ErrorOf([&] { (void)img->ReadShortString(lastByte - 3); }), "Stream read error");
}

TEST(Reads, BytesAtAnRvaStopAtTheSectionItsRawDataTheFileAndTheCount) {
  ImageBuilder b;
  b.AddBytes(ByteVector(0x180, 0x11));
  b.CodeSection().VirtualSize = 0x100;  // less than its raw data
  // Less raw data than virtual size, and another section's bytes right behind
  // it in the file: those are never this section's.
  SectionSpec data{.name = "DATA", .data = ByteVector(0x200, 0xAB)};
  data.VirtualSize = 0x800;
  const std::size_t dataNumber = b.AddSection(data);
  b.AddSection(SectionSpec{.name = "LAST", .data = ByteVector(0x200, 0xCD)});
  const std::size_t size = b.Bytes().size();
  b.Truncate(static_cast<std::uint32_t>(size - 0x100));  // the last section is cut short
  OpenedImage img(b);
  const PeImage& image = *img->Image();
  const std::uint32_t dataRva = b.SectionVa(dataNumber) - b.ImageBase();
  const std::uint32_t lastRva = b.SectionVa(dataNumber + 1) - b.ImageBase();
  const std::uint32_t firstRva = image.Sections()[0].VirtualAddress;
  struct Case {
    const char* what;
    std::uint32_t rva, count;
    std::size_t size;
  };
  const Case cases[] = {
      {"cut at the virtual size", firstRva + 0x10, PeImage::kAllBytes, 0xF0},
      {"cut at the raw data", dataRva + 0x10, PeImage::kAllBytes, 0x1F0},
      {"cut at the count", dataRva + 0x10, 4, 4},
      {"beyond the raw data", dataRva + 0x200, PeImage::kAllBytes, 0},
      {"cut at the end of the file", lastRva, PeImage::kAllBytes, 0x100},
      {"the headers below every section", 0x40, PeImage::kAllBytes,
       std::min<std::size_t>(firstRva, image.Bytes().size()) - 0x40},
      {"in no section", lastRva + 0x10000, PeImage::kAllBytes, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image.BytesAtRva(c.rva, c.count).size(), c.size) << c.what;
  }
  EXPECT_EQ(image.BytesAtRva(dataRva)[0], 0xAB);
  EXPECT_EQ(image.BytesAtRva(lastRva)[0], 0xCD);
  EXPECT_EQ(image.BytesAtRva(0x40).data(), image.Bytes().data() + 0x40);
}

TEST(Reads, NoFileOpen) {
  TQUIVACORE core;
  EXPECT_EQ(ErrorOf([&] { (void)core.ReadDword(0x401000); }), "Stream read error");
  EXPECT_EQ(ErrorOf([&] { core.ScanClasses(); }), "Stream read error");
  EXPECT_EQ(core.GetNameAt(0x401000), "");
  EXPECT_EQ(core.FindName("start"), 0u);
  EXPECT_FALSE(core.IsInSection(0x401000));
}

TEST(NameTable, FirstMatchLookups) {
  ImageBuilder b;
  OpenedImage img(b);
  img->AddName("Alpha", 0x1000);
  img->AddName("alpha", 0x2000);
  img->AddName("Beta", 0x1000);
  img->AddName("Alpha", 0x3000);
  EXPECT_EQ(img->FindName("Alpha"), 0x1000u);
  EXPECT_EQ(img->FindName("alpha"), 0x2000u);
  EXPECT_EQ(img->FindName("ALPHA"), 0u);
  EXPECT_EQ(img->FindName(""), 0u);
  EXPECT_EQ(img->GetNameAt(0x1000), "Alpha");
  EXPECT_EQ(img->GetNameAt(0x4000), "");
  EXPECT_EQ(img->GetNameTable()->Count(), 5u);  // duplicates stay
}

// Tens of thousands of names, each address and name twice: the first pair
// still answers after the indexes have grown many times.
TEST(NameTable, FirstMatchSurvivesGrowth) {
  NameTable names;
  constexpr std::uint32_t kCount = 20000;
  for (std::uint32_t round = 0; round < 2; ++round) {
    for (std::uint32_t i = 0; i < kCount; ++i) {
      names.Add("n" + std::to_string(i), 0x400000 + 4 * i + round);
      names.Add("m" + std::to_string(i) + "_" + std::to_string(round), 0x400000 + 4 * i);
    }
  }
  for (const std::uint32_t i : {0u, 1u, 63u, 64u, 4097u, kCount - 1}) {
    EXPECT_EQ(names.Find("n" + std::to_string(i)), 0x400000 + 4 * i) << i;
    EXPECT_EQ(names.NameAt(0x400000 + 4 * i), "n" + std::to_string(i)) << i;
    EXPECT_EQ(names.NameAt(0x400000 + 4 * i + 1), "n" + std::to_string(i)) << i;
    EXPECT_EQ(names.Find("m" + std::to_string(i) + "_1"), 0x400000 + 4 * i) << i;
  }
  EXPECT_EQ(names.NameAt(0x400000 + 4 * kCount), "");
  EXPECT_EQ(names.Find("n"), 0u);
  EXPECT_EQ(names.List().Count(), 4 * kCount);
}

}  // namespace
}  // namespace quiva::testing
