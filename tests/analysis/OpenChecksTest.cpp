// The open checks that refuse a file before it is studied, with the words the
// window and quiva-cli both show: a file cut short (inside its headers or a
// section's data) and a 64-bit program.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ImageBuilder.h"
#include "analysis/OpenChecks.h"
#include "analysis/OpenFlow.h"
#include "analysis/QuivaCore.h"
#include "core/Errors.h"

namespace quiva::testing {
namespace {

// The check of the bytes as the core holds them after OpenFile, whose header
// reading may have failed.
std::optional<Refusal> Check(const ImageBuilder& b) {
  PeImage image(b.Bytes());
  try {
    image.ReadHeaders();
  } catch (const EReadError&) {
    // Judged by the check.
  }
  return CheckImage(image, "x.exe");
}

TEST(OpenChecks, TruncatedFilesAndWhere) {
  ImageBuilder sound;
  sound.AddCode(ByteVector(0x900, 0x90));
  const std::uint32_t size = static_cast<std::uint32_t>(sound.Bytes().size());
  // The code section's content; its raw data goes on to the file alignment.
  const std::uint32_t codeEnd = sound.FileOffsetOf(sound.CodeStart()) + 0x900;
  ASSERT_LT(codeEnd, size);
  const std::uint32_t tableEnd = ImageBuilder::kNtHeadersOffset + 24 + 224 + 40;

  struct Case {
    const char* what;
    std::uint32_t cut;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"whole", size, std::nullopt},
      {"without the last section's padding to the file alignment", codeEnd, std::nullopt},
      {"inside the code section's data", codeEnd - 1,
       fmt::format("\"x.exe\" is truncated: it ends at 0x{:X}, but section 1 (\"CODE\") runs to "
                   "0x{:X}",
                   codeEnd - 1, codeEnd)},
      {"early in the code section's data", 0x300,
       fmt::format("\"x.exe\" is truncated: it ends at 0x300, but section 1 (\"CODE\") runs to "
                   "0x{:X}",
                   codeEnd)},
      {"inside the section table", tableEnd - 1,
       fmt::format("\"x.exe\" is truncated: it ends at 0x{:X}, but its headers run to 0x{:X}",
                   tableEnd - 1, tableEnd)},
      {"inside the NT headers", 0x90,
       fmt::format("\"x.exe\" is truncated: it ends at 0x90, but its headers run to 0x{:X}",
                   ImageBuilder::kNtHeadersOffset + 248)},
      {"inside the DOS header", 40,
       "\"x.exe\" is truncated: it ends at 0x28, but its headers run to 0x40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b = sound;
    b.Truncate(c.cut);
    const std::optional<Refusal> refusal = Check(b);
    EXPECT_EQ(refusal ? std::optional<std::string>(refusal->message) : std::nullopt, c.refusal);
    if (refusal) {
      EXPECT_EQ(refusal->kind, RefusalKind::Truncated);
    }
  }
}

TEST(OpenChecks, WhatIsNoTruncation) {
  // A section whose data the file does not hold at all and a hostile size:
  // the loader's reading ends there, and so does the check.
  ImageBuilder huge;
  huge.AddCode({0xC3});
  huge.CodeSection().SizeOfRawData = 0xFFFFFFFF;
  huge.CodeSection().VirtualSize = 0xFFFFFFFF;
  const std::optional<Refusal> refusal = Check(huge);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->message.find("section 1 (\"CODE\") runs to 0x1000001FF"), std::string::npos)
      << refusal->message;
  // A raw size beyond the file with the content inside it: nothing is missing.
  huge.CodeSection().VirtualSize = 1;
  EXPECT_FALSE(Check(huge));

  // Without "MZ" a short file is no cut PE image: its reading fails on its own.
  ImageBuilder noMz;
  noMz.PatchFile(0, {'Z', 'M'});
  noMz.Truncate(0x90);
  EXPECT_FALSE(Check(noMz));
  // Nor is a DOS program whose e_lfanew points far beyond any header.
  ImageBuilder dos;
  dos.Headers().e_lfanew = 0x7FFFFFF0;
  EXPECT_FALSE(Check(dos));
  // A section without raw data needs none.
  ImageBuilder bss;
  bss.AddCode({0xC3});
  bss.AddSection({.name = "BSS", .VirtualSize = 0x1000, .SizeOfRawData = 0});
  EXPECT_FALSE(Check(bss));
}

TEST(OpenChecks, SixtyFourBitProgram) {
  ImageBuilder wide(VmtLayout::Delphi2009, 0x40000000);
  wide.SetPe32Plus(1);
  wide.AddCode({0xC3});
  const std::optional<Refusal> refusal = Check(wide);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, RefusalKind::SixtyFourBit);
  EXPECT_EQ(refusal->message, "\"x.exe\" is a 64-bit program; only 32-bit programs are studied");
  // Cut short, it is refused as truncated first.
  wide.Truncate(0x180);
  ASSERT_TRUE(Check(wide));
  EXPECT_EQ(Check(wide)->kind, RefusalKind::Truncated);
}

// The flow refuses through the same check, and a file cut inside its headers
// leaves its bytes in the core for the check to measure.
TEST(OpenChecks, TheFlowAndTheCoreRefuseTheSameFiles) {
  ImageBuilder b;
  b.AddCode(ByteVector(0x900, 0x90));
  b.Truncate(0x300);
  const TempFile cut = b.WriteTemp();
  TQUIVACORE core;
  struct Hooks final : OpenFlowHooks {
    bool ConfirmNonDelphi() override { return true; }
    std::optional<std::string> ChooseVersion() override { return std::nullopt; }
    void LogLine(const std::string&) override {}
    void EntryPointError(const QuivaError&) override {}
  } hooks;
  std::string message;
  try {
    (void)RunOpenFlow(core, cut.Path(), hooks, std::string("Delphi 7"));
  } catch (const QuivaError& e) {
    message = e.what();
  }
  EXPECT_EQ(message.rfind("\"" + cut.Path() + "\" is truncated: it ends at 0x300, ", 0), 0u)
      << message;
  EXPECT_EQ(core.GetFileName(), "");

  ImageBuilder headers;
  headers.Truncate(0x100);
  const TempFile cutHeaders = headers.WriteTemp();
  EXPECT_THROW(core.OpenFile(cutHeaders.Path()), EReadError);
  const std::optional<std::string> refusal = RefusalOf(core, cutHeaders.Path());
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal,
            fmt::format("\"{}\" is truncated: it ends at 0x100, but its headers run to "
                        "0x{:X}",
                        cutHeaders.Path(), ImageBuilder::kNtHeadersOffset + 24 + 224 + 40));
  core.CloseFile();
  EXPECT_FALSE(RefusalOf(core, "none"));
}

}  // namespace
}  // namespace quiva::testing
