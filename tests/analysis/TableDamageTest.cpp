// Member tables that fail their bounds (a table that runs past its section,
// one in no section, an entry outside the image): each is reported once
// however often it is asked for, read as none, and names nothing.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "CoreFixture.h"
#include "export/IdcExporter.h"

namespace quiva::testing {
namespace {

// Lies in no section of the images below: reads there take the file's first
// bytes, "MZP\0", so a table there declares 0x5A4D entries, each at 0x505A4D.
constexpr Va kNowhere = 0x10000000;

// Holds what one case builds: the class whose table is damaged, the single message the scan must
// report, and the lister that reads that table.
struct Damaged {
  Va classRef = 0;
  std::string message;
  // The lister that reads the damaged table, which must answer none.
  std::function<const TextList*(TQUIVACORE&, Va)> lister;
};

// A named case, plus the step that adds the damaged class under the given root in the given
// builder.
struct Case {
  const char* what;
  std::function<Damaged(ImageBuilder&, const ClassHandle& root)> build;
};

// These four adapters let a case name the lister of its table as a plain function.
const TextList* Fields(TQUIVACORE& core, Va ref) { return core.GetPublishedFields(ref); }
const TextList* Methods(TQUIVACORE& core, Va ref) { return core.GetPublishedMethods(ref); }
const TextList* Virtuals(TQUIVACORE& core, Va ref) { return core.GetVirtualMethods(ref); }
const TextList* Dynamics(TQUIVACORE& core, Va ref) { return core.GetDynamicMethods(ref); }

// Builds the expected report text. For example, a method table at 0x10000000 of a class at
// 0x401000 gives "Damaged method table at 0x10000000 (class at 0x401000): it lies in no section;
// not read".
std::string Message(const char* table, Va address, Va classRef, const std::string& reason) {
  return fmt::format("Damaged {} at 0x{:X} (class at 0x{:X}): {}; not read", table, address,
                     classRef, reason);
}

// The list is built once, on the first call, and shared by every layout the suite runs. Each
// lambda still writes into the builder it is handed.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a dynamic-method table in no section (one flipped byte of a real program)",
       [](ImageBuilder& b, const ClassHandle& root) {
         // The raw slot points the dynamic-method table at kNowhere instead of at a table the
         // builder writes.
         const auto c = b.AddClass({.name = "TFoo",
                                    .parent = root.ref,
                                    .rawSlots = {{SlotsOf(b.Layout()).dynamicTable, kNowhere}}});
         return Damaged{c.ref,
                        Message("dynamic-method table", kNowhere, c.ref, "it lies in no section"),
                        Dynamics};
       }},
      {"a method table in no section",
       [](ImageBuilder& b, const ClassHandle& root) {
         const auto c = b.AddClass({.name = "TFoo",
                                    .parent = root.ref,
                                    .rawSlots = {{SlotsOf(b.Layout()).methodTable, kNowhere}}});
         return Damaged{c.ref, Message("method table", kNowhere, c.ref, "it lies in no section"),
                        Methods};
       }},
      {"a method count past the section",
       [](ImageBuilder& b, const ClassHandle& root) {
         const auto c =
             b.AddClass({.name = "TFoo", .parent = root.ref, .methods = {{"Click", 0x401004}}});
         // Overwrites the table's two-byte count with 0xFFFF, far more entries than the one
         // written and than the section can hold.
         b.Poke(c.methodTable, {0xFF, 0xFF});
         return Damaged{c.ref,
                        Message("method table", c.methodTable, c.ref,
                                "its 0xFFFF entries run past its section"),
                        Methods};
       }},
      {"a method outside the image",
       [](ImageBuilder& b, const ClassHandle& root) {
         // One sound entry and one at kNowhere. The message blames the entry, and the final checks
         // show that the sound Click is not named either.
         const auto c = b.AddClass({.name = "TFoo",
                                    .parent = root.ref,
                                    .methods = {{"Click", 0x401004}, {"Odd", kNowhere}}});
         return Damaged{c.ref,
                        Message("method table", c.methodTable, c.ref,
                                "its entry 0x10000000 lies outside the image"),
                        Methods};
       }},
      {"a dynamic count past the section",
       [](ImageBuilder& b, const ClassHandle& root) {
         const auto c =
             b.AddClass({.name = "TFoo", .parent = root.ref, .dynamics = {{1, 0x401004}}});
         // These count bytes read little-endian as 0x5A4D, the same count a table at kNowhere
         // would declare.
         b.Poke(c.dynamicTable, {0x4D, 0x5A});
         return Damaged{c.ref,
                        Message("dynamic-method table", c.dynamicTable, c.ref,
                                "its 0x5A4D entries run past its section"),
                        Dynamics};
       }},
      {"a dynamic method outside the image",
       [](ImageBuilder& b, const ClassHandle& root) {
         const auto c =
             b.AddClass({.name = "TFoo", .parent = root.ref, .dynamics = {{1, kNowhere}}});
         return Damaged{c.ref,
                        Message("dynamic-method table", c.dynamicTable, c.ref,
                                "its entry 0x10000000 lies outside the image"),
                        Dynamics};
       }},
      {"a virtual method outside the image",
       [](ImageBuilder& b, const ClassHandle& root) {
         const auto c =
             b.AddClass({.name = "TFoo", .parent = root.ref, .virtuals = {0x401004, kNowhere}});
         // For virtual methods, the address in the message is the VMT itself.
         return Damaged{c.ref,
                        Message("virtual method table", c.vmt, c.ref,
                                "its entry 0x10000000 lies outside the image"),
                        Virtuals};
       }},
      {"virtual methods with no end in their section",
       [](ImageBuilder& b, const ClassHandle& root) {
         // The class name in front of the VMT and no table: nothing bounds
         // the slots (the Delphi 3 layout also looks at the two words from
         // the VMT on, here zeros).
         const Va name = b.AddShortString("TFoo");
         // The class is added right after the name string, so the name sits in front of its VMT.
         const auto c = b.AddClass({.name = "TFoo", .parent = root.ref});
         // Trailing zero bytes keep the two words read from the VMT on inside the section.
         b.AddBytes(ByteVector(8, 0));
         b.Poke(c.vmt, ByteVector(8, 0));
         // Points the class-name slot back at the string, so the scan still finds TFoo although
         // its other slots are zero.
         b.PokeDword(c.vmt + SlotsOf(b.Layout()).className, name);
         // The expected count is the number of 4-byte slots from the VMT to the top of the 32-bit
         // space. A VMT at 0x401000 would give (0xFFFFFFFF - 0x401000) / 4 = 0x3FEFFBFF.
         return Damaged{c.ref,
                        Message("virtual method table", c.vmt, c.ref,
                                fmt::format("its 0x{:X} entries run past its section",
                                            (0xFFFFFFFF - c.vmt) / 4)),
                        Virtuals};
       }},
      {"a field count past the section",
       [](ImageBuilder& b, const ClassHandle& root) {
         const auto c = b.AddClass(
             {.name = "TFoo", .parent = root.ref, .fields = {{"Button1", 0x10, root.ref}}});
         b.Poke(c.fieldTable, {0xFF, 0xFF});
         return Damaged{
             c.ref,
             Message("field table", c.fieldTable, c.ref, "its 0xFFFF entries run past its section"),
             Fields};
       }},
      {"a field class table in no section",
       [](ImageBuilder& b, const ClassHandle& root) {
         const auto c = b.AddClass(
             {.name = "TFoo", .parent = root.ref, .fields = {{"Button1", 0x10, root.ref}}});
         // The dword after the field table's two-byte count holds the field class table's address,
         // which is sent to kNowhere here.
         b.PokeDword(c.fieldTable + 2, kNowhere);
         return Damaged{
             c.ref, Message("field class table", kNowhere, c.ref, "it lies in no section"), Fields};
       }},
      {"a field class outside the image",
       [](ImageBuilder& b, const ClassHandle& root) {
         const auto c = b.AddClass(
             {.name = "TFoo", .parent = root.ref, .fields = {{"Button1", 0x10, root.ref}}});
         // Likewise, the first entry of the field class table, after its own two-byte count, is
         // sent outside the image.
         b.PokeDword(c.fieldClassTable + 2, kNowhere);
         return Damaged{c.ref,
                        Message("field class table", c.fieldClassTable, c.ref,
                                "its entry 0x10000000 lies outside the image"),
                        Fields};
       }},
  };
  return cases;
}

// Collects the report's texts in the order DamagedTables gives them.
std::vector<std::string> Messages(const TQUIVACORE& core) {
  std::vector<std::string> messages;
  for (const TableDamage& d : core.DamagedTables()->All()) messages.push_back(d.Message());
  return messages;
}

// Runs every case under each of the three VMT layouts; SlotsOf gives each layout's slot positions.
class DamagedTable : public ::testing::TestWithParam<VmtLayout> {};

TEST_P(DamagedTable, IsReportedOnceAndReadAsNone) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    ImageBuilder b(GetParam());
    const ClassHandle root = b.AddClass({.name = "TObject"});
    // Each case starts from a fresh builder, so no damage carries over from one case to the next.
    const Damaged damaged = c.build(b, root);
    OpenedImage img(b);
    img->ScanClasses();
    // The scan checks every table of every class it finds.
    EXPECT_EQ(Texts(img->GetClassList()), (std::vector<std::string>{"TObject", "TFoo"}));
    // Exactly one message appears, and it comes from the scan itself, before any lister has asked.
    EXPECT_EQ(Messages(img.core()), std::vector<std::string>{damaged.message});

    // The lister answers nullptr rather than a partial list.
    EXPECT_EQ(damaged.lister(img.core(), damaged.classRef), nullptr);
    const TextList* lines = nullptr;
    const TextList* methods = nullptr;
    // The declaration is still built for the damaged class.
    EXPECT_TRUE(img->GetClassDeclaration(damaged.classRef, lines, methods));
    (void)BuildIdcScript(img.core());
    // The lister, the declaration and a whole IDC export have each read the table again, yet the
    // report still holds the single message.
    EXPECT_EQ(Messages(img.core()), std::vector<std::string>{damaged.message});
    // Nothing of the table entered the name table.
    EXPECT_EQ(img->GetNameAt(kNowhere), "");
    // 0x505A4D is where each entry of a table at kNowhere would point.
    EXPECT_EQ(img->GetNameAt(0x505A4D), "");
    // A code address inside the section: the sound entries of a damaged
    // table are not read either.
    EXPECT_EQ(img->GetNameAt(0x401004), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DamagedTable,
                         ::testing::Values(VmtLayout::Delphi2To3, VmtLayout::Delphi4To2007,
                                           VmtLayout::Delphi2009));

// Sound tables at the very end of their section, and tables empty or absent,
// are no damage.
TEST(DamagedTable, SoundTablesAtTheSectionsEndAreRead) {
  ImageBuilder b;
  const ClassHandle root = b.AddClass({.name = "TObject"});
  // keepEmptyTables writes tables with zero entries instead of leaving them out, and these must
  // not count as damage.
  const ClassHandle empty =
      b.AddClass({.name = "TEmpty", .parent = root.ref, .keepEmptyTables = true});
  // TLast's single dynamic entry makes its table 2 + 2 + 4 bytes (a count, an index and an
  // address), and the section size set below ends exactly after it.
  const ClassHandle last = b.AddClass({.name = "TLast",
                                       .parent = root.ref,
                                       .fields = {{"Button1", 0x10, root.ref}},
                                       .methods = {{"Click", 0x401004}},
                                       .virtuals = {0x401004},
                                       .dynamics = {{7, 0x401008}}});
  // The dynamic table is the last thing written: the section ends with it.
  b.CodeSection().VirtualSize =
      static_cast<std::uint32_t>(last.dynamicTable + 2 + 2 + 4 - b.CodeStart());
  OpenedImage img(b);
  img->ScanClasses();
  // If the report is not empty, its first message is printed.
  EXPECT_TRUE(img->DamagedTables()->All().empty()) << Messages(img.core()).front();
  EXPECT_EQ(img->GetDynamicMethods(last.ref)->Count(), 1u);
  EXPECT_EQ(img->GetPublishedMethods(last.ref)->Count(), 1u);
  EXPECT_EQ(img->GetPublishedFields(last.ref)->Count(), 1u);
  // TEmpty's empty field table reads as a list of zero entries, not as none.
  EXPECT_EQ(img->GetPublishedFields(empty.ref)->Count(), 0u);
  // Listing the tables after the scan reports nothing new either.
  EXPECT_TRUE(img->DamagedTables()->All().empty());

  // One entry past the end.
  b.CodeSection().VirtualSize = *b.CodeSection().VirtualSize - 1;
  // A second image from the same builder, now with the section one byte short, so the last entry's
  // address overhangs the section's end.
  OpenedImage cut(b);
  cut->ScanClasses();
  // The count 0x1 is the table's own single entry. Only the dynamic table, the one at the end of
  // the section, is reported.
  EXPECT_EQ(Messages(cut.core()),
            std::vector<std::string>{Message("dynamic-method table", last.dynamicTable, last.ref,
                                             "its 0x1 entries run past its section")});
}

}  // namespace
}  // namespace quiva::testing
