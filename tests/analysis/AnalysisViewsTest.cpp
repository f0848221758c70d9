// The analysis's typed views: the class catalogue (the scan's classes as
// values, the published members read without entering a name in the name
// table) and the symbol index that follows the open file and its classes.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "analysis/AnalysisViews.h"
#include "symbols/SymbolIndex.h"

namespace quiva::testing {
namespace {

// Runs each test under all four VMT layouts listed at the instantiation below, so every slot
// offset the catalogue reads is checked per layout.
class Catalogue : public ::testing::TestWithParam<VmtLayout> {};

TEST_P(Catalogue, EntriesSayWhatEachClassIs) {
  ImageBuilder b(GetParam());
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto form1 = b.AddClass({.name = "TForm1", .parent = tobject.ref, .unit = "Unit1"});
  OpenedImage img(b);
  // The catalogue's entries checked below are the classes this scan found, in the builder's order;
  // the root's parent reads as 0 in every layout.
  img->ScanClasses();
  const std::vector<ClassEntry> expected = {
      {.reference = tobject.ref, .vmt = tobject.vmt, .name = "TObject", .parent = 0},
      {.reference = form1.ref, .vmt = form1.vmt, .name = "TForm1", .parent = tobject.ref},
  };
  EXPECT_EQ(img->Classes().Entries(), expected);
  EXPECT_EQ(img->Classes().Count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Catalogue,
                         ::testing::Values(VmtLayout::Delphi2, VmtLayout::Delphi2To3,
                                           VmtLayout::Delphi4To2007, VmtLayout::Delphi2009));

// The upper-case "TFORM1" is added before "TForm1", so a lookup that ignored case would return it
// first; an exact match therefore has to be tried before any case-insensitive one.
TEST(Catalogue, FindsByExactNameBeforeAnyCase) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto upper = b.AddClass({.name = "TFORM1", .parent = tobject.ref, .unit = "Unit1"});
  const auto exact = b.AddClass({.name = "TForm1", .parent = tobject.ref, .unit = "Unit1"});
  OpenedImage img(b);
  img->ScanClasses();
  const ClassCatalogue& classes = img->Classes();
  struct Case {
    std::string name;
    Va expected;
  };
  // "TForm1" and "TFORM1" each find their own class, "tobject" falls back to the match that
  // ignores case, and an unknown or empty name yields 0.
  for (const Case& c : {Case{"TForm1", exact.ref}, Case{"TFORM1", upper.ref},
                        Case{"tobject", tobject.ref}, Case{"TForm2", 0}, Case{"", 0}}) {
    EXPECT_EQ(classes.FindReference(c.name), c.expected) << c.name;
  }
}

// No ScanClasses here: published members are read straight from the class tables, and reading them
// enters no name in the name table.
TEST(Catalogue, MembersAreReadWithoutNamingThem) {
  ImageBuilder b;
  // Room for the methods' code addresses inside the image; an entry outside it would mark the
  // table as damaged.
  b.CodeSection().VirtualSize = 0x60000;
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto button = b.AddClass({.name = "TButton", .parent = tobject.ref});
  const auto base = b.AddClass(
      {.name = "TBaseForm", .parent = tobject.ref, .methods = {{"FormCreate", 0x45A000, 0}}});
  const auto form1 = b.AddClass({.name = "TForm1",
                                 .parent = base.ref,
                                 .fields = {{"Button1", 0x2F8, button.ref}},
                                 .methods = {{"Button1Click", 0x45A5D4, 0}}});
  OpenedImage img(b);
  const ClassCatalogue& classes = img->Classes();

  // Lists only TForm1's own table; TBaseForm's FormCreate is not among them, although
  // FindPublishedMethod below reaches it through the parent.
  const std::vector<PublishedMethod> methods = classes.PublishedMethods(form1.ref);
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(methods[0].name, "Button1Click");
  EXPECT_EQ(methods[0].address, 0x45A5D4u);
  const std::vector<PublishedField> fields = classes.PublishedFields(form1.ref);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "Button1");
  EXPECT_EQ(fields[0].offset, 0x2F8u);
  EXPECT_EQ(fields[0].classRef, button.ref);
  // An ancestor's method is found through the parent chain, in any case.
  EXPECT_EQ(classes.FindPublishedMethod(form1.ref, "formcreate"), 0x45A000u);
  EXPECT_EQ(classes.FindPublishedMethod(form1.ref, "Missing"), 0u);
  EXPECT_EQ(classes.VmtOf(form1.ref), form1.vmt);

  // Both addresses stay unnamed, whereas GetClassDeclaration names Button1Click
  // "TForm1.Button1Click".
  EXPECT_EQ(img->GetNameAt(0x45A5D4), "");
  EXPECT_EQ(img->GetNameAt(0x45A000), "");
}

// With no file open, every catalogue query answers empty or 0 rather than failing, and the core
// has no image.
TEST(Catalogue, EmptyWithoutAnOpenFile) {
  TQUIVACORE core;
  const ClassCatalogue& classes = core.Classes();
  EXPECT_TRUE(classes.Entries().empty());
  EXPECT_EQ(classes.Count(), 0u);
  EXPECT_EQ(classes.FindReference("TObject"), 0u);
  EXPECT_TRUE(classes.PublishedMethods(0x401000).empty());
  EXPECT_TRUE(classes.PublishedFields(0x401000).empty());
  EXPECT_EQ(classes.FindPublishedMethod(0x401000, "FormCreate"), 0u);
  EXPECT_EQ(core.Image(), nullptr);
  EXPECT_EQ(core.Symbols().Size(), 0u);
}

TEST(Symbols, FollowTheClassListAndTheOpenFile) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto form1 = b.AddClass({.name = "TForm1", .parent = tobject.ref, .unit = "Unit1"});
  OpenedImage img(b);
  // The index knows a class only after the scan has run.
  EXPECT_FALSE(img->Symbols().At(form1.vmt)) << "no class before the scan";
  img->ScanClasses();
  const std::optional<Symbol> named = img->Symbols().At(form1.vmt);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->kind, SymbolKind::Class);
  EXPECT_EQ(named->name, "TForm1");
  // Names added later are the name table's, which the index asks afresh.
  constexpr Va kLater = 0x401F00;
  ASSERT_FALSE(img->Symbols().At(kLater));
  img->AddName("Later", kLater);
  EXPECT_EQ(img->Symbols().At(kLater).value_or(Symbol{}).name, "Later");

  // Opening the same path again starts a fresh index, so the earlier scan's class no longer shows
  // until the file is scanned anew.
  img->OpenFile(img.Path());
  EXPECT_FALSE(img->Symbols().At(form1.vmt)) << "the index of the file opened anew";
  // After closing, the index holds nothing.
  img->CloseFile();
  EXPECT_EQ(img->Symbols().Size(), 0u);
}

}  // namespace
}  // namespace quiva::testing
