// The cursor every reader of the image reads through: numbers, pointers of
// either width, strings, and what happens where the bytes run out; and the
// image's rules for which bytes a section and an address have.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "core/ByteCursor.h"
#include "core/PeImage.h"

namespace quiva::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteCursor, ReadsLittleEndianNumbersInOrder) {
  const Bytes bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xEF,
                       0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
  ByteCursor c(bytes);
  EXPECT_EQ(c.U8(), 0x01);
  EXPECT_EQ(c.U16(), 0x1234);
  EXPECT_EQ(c.U32(), 0x12345678u);
  EXPECT_EQ(c.U64(), 0x0123456789ABCDEFull);
  EXPECT_TRUE(c.Ok());
  EXPECT_EQ(c.Left(), 0u);
}

TEST(ByteCursor, APointerIsAsWideAsTheImageSaysAndZeroExtendedAtFour) {
  const Bytes bytes = {0x78, 0x56, 0x34, 0x92, 0x11, 0x22, 0x33, 0x44, 0xAA};
  ByteCursor narrow(bytes);
  EXPECT_EQ(narrow.Pointer(), 0x92345678u);
  EXPECT_EQ(narrow.Position(), 4u);
  ByteCursor wide(bytes, PointerWidth::Bits64);
  EXPECT_EQ(wide.PointerSize(), 8u);
  EXPECT_EQ(wide.Pointer(), 0x4433221192345678ull);
  EXPECT_EQ(wide.Position(), 8u);
  // One byte left: a wide pointer runs out where a byte would not.
  EXPECT_EQ(wide.Pointer(), 0u);
  EXPECT_FALSE(wide.Ok());
}

// Each case reads from a short buffer and runs out at the last read.
TEST(ByteCursor, RunningOutFailsThatReadAndEveryLaterOne) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::function<void(ByteCursor&)> read;
    PointerWidth width = PointerWidth::Bits32;
  };
  const Case cases[] = {
      {"byte of nothing", {}, [](ByteCursor& c) { EXPECT_EQ(c.U8(), 0); }},
      {"word cut in half", {1}, [](ByteCursor& c) { EXPECT_EQ(c.U16(), 0); }},
      {"dword of three bytes", {1, 2, 3}, [](ByteCursor& c) { EXPECT_EQ(c.U32(), 0u); }},
      {"qword of seven bytes", Bytes(7, 1), [](ByteCursor& c) { EXPECT_EQ(c.U64(), 0u); }},
      {"8-byte pointer of seven bytes", Bytes(7, 1),
       [](ByteCursor& c) { EXPECT_EQ(c.Pointer(), 0u); }, PointerWidth::Bits64},
      {"seek past the end", Bytes(4, 1), [](ByteCursor& c) { c.Seek(5); }},
      {"skip past the end", Bytes(4, 1), [](ByteCursor& c) { c.Skip(5); }},
      {"block longer than the rest", Bytes(4, 1),
       [](ByteCursor& c) { EXPECT_TRUE(c.Bytes(5).empty()); }},
  };
  for (const Case& k : cases) {
    ByteCursor c(k.bytes, k.width);
    k.read(c);
    EXPECT_FALSE(c.Ok()) << k.what;
    EXPECT_FALSE(c.Has(0)) << k.what;
    const std::size_t at = c.Position();
    EXPECT_EQ(at, 0u) << k.what;
    // Sticky: what would fit now fails too, and the position stays.
    EXPECT_EQ(c.U8(), 0) << k.what;
    EXPECT_EQ(c.ShortString(), "") << k.what;
    EXPECT_EQ(c.Position(), at) << k.what;
  }
}

TEST(ByteCursor, AFailedReadLeavesThePositionWhereItWas) {
  const Bytes bytes = {1, 2, 3};
  ByteCursor c(bytes);
  EXPECT_EQ(c.U16(), 0x0201);
  EXPECT_EQ(c.U32(), 0u);
  EXPECT_EQ(c.Position(), 2u);
  // Seek cannot mend it either.
  c.Seek(0);
  EXPECT_EQ(c.U8(), 0);
}

TEST(ByteCursor, ExactlyTheBytesLeftCanBeRead) {
  const Bytes bytes = {1, 2, 3, 4};
  ByteCursor c(bytes);
  EXPECT_TRUE(c.Has(4));
  EXPECT_FALSE(c.Has(5));
  EXPECT_EQ(c.Peek(4).size(), 4u);
  EXPECT_TRUE(c.Peek(5).empty());
  EXPECT_TRUE(c.Ok());  // a peek never fails the cursor
  EXPECT_EQ(c.U32(), 0x04030201u);
  EXPECT_TRUE(c.Has(0));
  c.Seek(4);  // the end itself is a position
  EXPECT_TRUE(c.Ok());
  // A huge count cannot wrap the bound.
  EXPECT_FALSE(c.Has(static_cast<std::size_t>(-1)));
  c.Seek(1);
  c.Skip(static_cast<std::size_t>(-1));
  EXPECT_FALSE(c.Ok());
}

TEST(ByteCursor, StringsTheirLengthsAndTheirCutEnds) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::function<std::string(ByteCursor&)> read;
    std::string text;
    bool ok;
    std::size_t position;
  };
  const auto shortString = [](ByteCursor& c) { return c.ShortString(); };
  const auto prefixed = [](std::size_t n) {
    return [n](ByteCursor& c) { return c.LengthPrefixed(n); };
  };
  const auto zero = [](std::size_t max) {
    return [max](ByteCursor& c) { return c.ZeroTerminated(max); };
  };
  const Case cases[] = {
      {"short string", {3, 'a', 'b', 'c', 'd'}, shortString, "abc", true, 4},
      {"empty short string", {0, 'a'}, shortString, "", true, 1},
      {"NULs from the first NUL on",
       {4, 'a', 0, 'b', 'c'},
       shortString,
       std::string("a\0\0\0", 4),
       true,
       5},
      {"short string cut by the end", {5, 'a', 'b'}, shortString, "", false, 1},
      {"no length byte", {}, shortString, "", false, 0},
      {"16-bit length", {2, 0, 'h', 'i'}, prefixed(2), "hi", true, 4},
      {"32-bit length", {1, 0, 0, 0, 'x'}, prefixed(4), "x", true, 5},
      {"32-bit length past the end", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, prefixed(4), "", false, 4},
      {"length cut in half", {2}, prefixed(2), "", false, 0},
      {"zero-terminated", {'a', 'b', 0, 'c'}, zero(8), "ab", true, 3},
      {"zero-terminated at its longest", {'a', 'b', 0}, zero(2), "ab", true, 3},
      {"zero-terminated too long", {'a', 'b', 'c', 0}, zero(2), "", false, 0},
      {"zero-terminated without its NUL", {'a', 'b'}, zero(8), "", false, 0},
  };
  for (const Case& k : cases) {
    ByteCursor c(k.bytes);
    EXPECT_EQ(k.read(c), k.text) << k.what;
    EXPECT_EQ(c.Ok(), k.ok) << k.what;
    EXPECT_EQ(c.Position(), k.position) << k.what;
  }
}

// Which bytes a section and an address have, as the image decides.
TEST(SectionExtent, ASectionHoldsWhatBothItsSizesAndTheFileReach) {
  ImageBuilder b;
  b.AddBytes(ByteVector(0x300, 0x11));
  b.CodeSection().VirtualSize = 0x100;  // less than its raw data
  SectionSpec data{.name = "DATA", .data = ByteVector(0x200, 0xAB)};
  data.VirtualSize = 0x800;  // more than its raw data
  const std::size_t dataNumber = b.AddSection(data);
  SectionSpec none{.name = "NONE", .data = ByteVector(0x200, 0xCD)};
  none.VirtualSize = 0;  // holds no address
  const std::size_t noneNumber = b.AddSection(none);
  PeImage loaded(b.Bytes());
  loaded.ReadHeaders();
  const auto& sections = loaded.Sections();
  EXPECT_EQ(loaded.SectionBytes(sections[0]).size(), 0x100u);
  EXPECT_EQ(loaded.SectionBytes(sections[dataNumber - 1]).size(), 0x200u);
  EXPECT_EQ(loaded.SectionBytes(sections[dataNumber - 1])[0], 0xAB);
  EXPECT_TRUE(loaded.SectionBytes(sections[noneNumber - 1]).empty());

  // The scans walk the code section by its raw size, detection by its
  // virtual size.
  const AddressRange raw = loaded.CodeRange(CodeExtent::RawSize);
  const AddressRange virt = loaded.CodeRange(CodeExtent::VirtualSize);
  EXPECT_EQ(raw.start, b.CodeStart());
  EXPECT_EQ(virt.start, b.CodeStart());
  EXPECT_EQ(raw.end - raw.start, sections[0].SizeOfRawData);
  EXPECT_EQ(virt.end - virt.start, 0x100);
}

TEST(SectionExtent, AnAddressReadsToTheEndOfTheFileAndOutsideEverySectionFromItsStart) {
  ImageBuilder b;
  b.AddBytes({0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x90});
  b.CodeSection().VirtualSize = 0x10000;
  PeImage image(b.Bytes());
  image.ReadHeaders();
  const std::size_t fileSize = image.Bytes().size();
  const std::uint32_t raw = image.CodeSection().PointerToRawData;

  ByteCursor at = image.CursorAt(b.CodeStart());
  EXPECT_EQ(at.Left(), fileSize - raw);
  EXPECT_EQ(at.U32(), 0x12345678u);
  EXPECT_EQ(image.ReadPointer(b.CodeStart()), 0x12345678u);

  // Beyond the raw data, inside the virtual size: the file offset goes on,
  // past the end of the file the cursor has run out.
  ByteCursor beyond = image.CursorAt(b.CodeStart() + static_cast<std::uint32_t>(fileSize));
  EXPECT_FALSE(beyond.Has(1));
  EXPECT_EQ(beyond.Left(), 0u);

  // An address in no section reads the file's first bytes.
  ByteCursor nowhere = image.CursorAt(0x10);
  EXPECT_EQ(nowhere.U16(), image.Bytes()[0] | (image.Bytes()[1] << 8));
}

TEST(SectionExtent, TheImageGivesItsPointerWidthToItsCursors) {
  struct Case {
    const char* what;
    bool pe32Plus;
    PointerWidth width;
    std::uint64_t pointer;
  };
  const Case cases[] = {
      {"PE32", false, PointerWidth::Bits32, 0x12345678u},
      {"PE32+", true, PointerWidth::Bits64, 0x90ABCDEF12345678ull},
  };
  for (const Case& c : cases) {
    ImageBuilder b;
    b.AddBytes({0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x90, 0, 0, 0, 0});
    if (c.pe32Plus) b.SetPe32Plus();
    PeImage image(b.Bytes());
    image.ReadHeaders();
    EXPECT_EQ(image.Width(), c.width) << c.what;
    EXPECT_EQ(image.CursorAt(b.CodeStart()).Width(), c.width) << c.what;
    EXPECT_EQ(image.ReadPointer(b.CodeStart()), c.pointer) << c.what;
  }
}

}  // namespace
}  // namespace quiva::testing
