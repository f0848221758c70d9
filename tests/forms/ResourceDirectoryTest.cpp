// The resource directory reader and the form catalog over built images,
// and their answers to a damaged directory.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "FormStreamBuilder.h"
#include "ImageBuilder.h"
#include "core/PeImage.h"
#include "forms/FormResources.h"
#include "forms/ResourceDirectory.h"

namespace quiva::testing {
namespace {

// Builds the stream of one object with a single "Left" property, which gives a form resource small
// enough to tell apart by size in the listings below.
ByteVector SmallForm(const char* cls, const char* name) {
  return FormStreamBuilder().Object(cls, name).Prop("Left").Int8(8).End().End().Bytes();
}

// Each test gets a fresh builder, so patches made by one damage case never reach the next one.
struct Fixture {
  ImageBuilder b;
  // Index of the resource section that AddResources returned; SectionOffset needs it to find where
  // the directory root starts in the file.
  std::size_t section = 0;
  Fixture() {
    b.AddBytes({0xC3});
    // One named type ("MYDATA") and two ID types (10 and 3) sit under the root. Type 3 has one
    // name in two languages, 0x409 and 0x407, which Describe prints as 1033 and 1031.
    section = b.AddResources({
        {.type = std::uint16_t{10},
         .name = std::string("TFORM1"),
         .data = SmallForm("TForm1", "Form1")},
        {.type = std::uint16_t{10}, .name = std::uint16_t{7}, .data = {1, 2, 3}},
        {.type = std::uint16_t{3}, .name = std::uint16_t{1}, .language = 0x409, .data = {9}},
        {.type = std::uint16_t{3}, .name = std::uint16_t{1}, .language = 0x407, .data = {8, 8}},
        {.type = std::string("MYDATA"), .name = std::string("ABOUT"), .data = {'T', 'P', 'F', '0'}},
        {.type = std::uint16_t{10},
         .name = std::string("TABOUT"),
         .data = SmallForm("TAbout", "About")},
    });
  }
  // File offset of the directory root, taken from the section's VA, so PatchFile lands on
  // directory bytes rather than on an RVA.
  [[nodiscard]] std::uint32_t SectionOffset() const { return b.FileOffsetOf(b.SectionVa(section)); }
};

// The image's headers are read here, because ReadResources and ReadForms both need the section
// table and data directories.
PeImage Load(const ImageBuilder& b) {
  PeImage image(b.Bytes());
  image.ReadHeaders();
  return image;
}

// Flattens the table to "type/name/language:size " per entry with the error text at the end, so
// one string comparison checks both the entries that were kept and the message.
std::string Describe(const ResourceTable& table) {
  std::string out;
  for (const ResourceEntry& e : table.entries) {
    out += e.type.Text() + "/" + e.name.Text() + "/" + std::to_string(e.language) + ":" +
           std::to_string(e.size) + " ";
  }
  return out + table.error;
}

TEST(ResourceDirectory, ListsTypesNamesLanguagesAndData) {
  Fixture f;
  const PeImage image = Load(f.b);
  const ResourceTable table = ReadResources(image);
  EXPECT_EQ(Describe(table),
            "MYDATA/ABOUT/0:4 10/TFORM1/0:26 10/TABOUT/0:26 10/7/0:3 3/1/1033:1 3/1/1031:2 ");
  // Entry 4 is type 3, name 1, language 1033, whose data is the single byte 9.
  EXPECT_EQ(ResourceData(image, table.entries[4]).front(), 9);

  const FormCatalog catalog = ReadForms(image);
  ASSERT_EQ(catalog.forms.size(), 2u) << "only RT_RCDATA entries that hold a form stream";
  EXPECT_EQ(catalog.forms[0].resourceName, "TFORM1");
  EXPECT_EQ(catalog.forms[1].form.root.className, "TAbout");
  std::vector<std::string> missing;
  // Names match without regard to case ("tabout" finds TABOUT). The chosen forms follow the
  // catalog's order, not the request's, so TFORM1 comes first. Names that match nothing are
  // collected in missing.
  const auto chosen = SelectForms(catalog, {"tabout", "TForm1", "TNone"}, missing);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0]->resourceName, "TFORM1");
  EXPECT_EQ(missing, std::vector<std::string>{"TNone"});
}

TEST(ResourceDirectory, ImageWithoutResourcesHasNone) {
  ImageBuilder b;
  b.AddBytes({0xC3});
  const ResourceTable table = ReadResources(Load(b));
  EXPECT_TRUE(table.entries.empty());
  EXPECT_EQ(table.error, "");
}

TEST(ResourceDirectory, DamageKeepsTheEntriesBeforeItAndSaysWhere) {
  const struct {
    const char* what;
    std::function<void(Fixture&)> damage;
    std::string expected;
  } cases[] = {
      {"root count past the directory",
       [](Fixture& f) {
         // In the PE resource directory the two bytes at offset 14 count the ID entries; 0x7FFF of
         // them plus the one named entry gives the 32768 in the message.
         f.b.PatchFile(f.SectionOffset() + 14, {0xFF, 0x7F});
       },
       "Resource directory at offset 0x0: 32768 entries run past the directory"},
      {"name string past the directory",
       [](Fixture& f) {
         // Offset 16 is the first root entry, the named MYDATA type. A name field with its high
         // bit set points to a string at 0xFF00, so only that type is dropped and the other types
         // are still listed.
         f.b.PatchFile(f.SectionOffset() + 16, {0x00, 0xFF, 0x00, 0x80});
       },
       "10/TFORM1/0:26 10/TABOUT/0:26 10/7/0:3 3/1/1033:1 3/1/1031:2 "
       "Resource name at offset 0xFF00 runs past the directory"},
      {"subdirectory past the directory",
       [](Fixture& f) {
         // Offset 20 is the first entry's data field; its high bit marks a subdirectory, here
         // placed at 0xF000, well beyond the directory.
         f.b.PatchFile(f.SectionOffset() + 16 + 4, {0x00, 0xF0, 0x00, 0x80});
       },
       "10/TFORM1/0:26 10/TABOUT/0:26 10/7/0:3 3/1/1033:1 3/1/1031:2 "
       "Resource directory at offset 0xF000 runs past the directory"},
      {"data at the type level",
       [](Fixture& f) {
         // A data field without the high bit points to a data entry, which the reader refuses at
         // the type level; 0x10 in the message is the entry's offset.
         f.b.PatchFile(f.SectionOffset() + 16 + 4, {0x00, 0x00, 0x00, 0x00});
       },
       "10/TFORM1/0:26 10/TABOUT/0:26 10/7/0:3 3/1/1033:1 3/1/1031:2 "
       "Resource entry at offset 0x10 leads to data at level 1"},
      {"directory in no section", [](Fixture& f) { f.b.SetDataDirectory(2, 0x900000, 0x100); },
       "Resource directory at RVA 0x900000 lies in no section"},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.damage(f);
    EXPECT_EQ(Describe(ReadResources(Load(f.b))), c.expected) << c.what;
  }
}

TEST(ResourceDirectory, DataOutsideItsSectionIsAnErrorOfThatForm) {
  Fixture f;
  const PeImage clean = Load(f.b);
  const ResourceTable table = ReadResources(clean);
  // The data entry of TFORM1 is the first one; point its RVA far away.
  std::uint32_t dataEntry = 0;
  const ByteVector bytes = f.b.Bytes();
  // Walks aligned 32-bit little-endian words from the directory start to find the data entry whose
  // first field equals TFORM1's data RVA; the size field follows 4 bytes after it.
  for (std::uint32_t at = f.SectionOffset(); at + 8 < bytes.size(); at += 4) {
    const std::uint32_t rva = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                              (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    if (rva == table.entries[1].dataRva) {
      dataEntry = at;
      break;
    }
  }
  // Zero means the word was never found, and patching then would hit the wrong bytes.
  ASSERT_NE(dataEntry, 0u);
  f.b.PatchFile(dataEntry + 4, {0x00, 0x00, 0x01, 0x00});  // size 0x10000
  const FormCatalog catalog = ReadForms(Load(f.b));
  // The form is still listed: the bad size becomes that form's own error, while the other form
  // reads with none.
  ASSERT_EQ(catalog.forms.size(), 2u);
  EXPECT_EQ(catalog.forms[0].form.error, "Resource TFORM1 data at RVA 0x" +
                                             fmt::format("{:X}", table.entries[1].dataRva) +
                                             " (0x10000 bytes) runs past its section");
  EXPECT_EQ(catalog.forms[1].form.error, "");
}

}  // namespace
}  // namespace quiva::testing
