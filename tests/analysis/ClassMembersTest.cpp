// Published fields and methods, virtual and dynamic methods, the names they
// add, and the class declaration.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "core/Errors.h"

namespace quiva::testing {
namespace {

class Declaration : public ::testing::TestWithParam<VmtLayout> {};

TEST_P(Declaration, FormClassReadsAsPascal) {
  ImageBuilder b(GetParam());
  // Room for the methods' code addresses: a table entry outside the image
  // would make its table damaged.
  b.CodeSection().VirtualSize = 0x60000;
  const auto tobject = b.AddClass({.name = "TObject", .virtuals = {0x401A2C}});
  const auto button = b.AddClass({.name = "TButton", .parent = tobject.ref});
  const auto form1 = b.AddClass({.name = "TForm1",
                                 .parent = tobject.ref,
                                 .unit = "Unit1",
                                 .fields = {{"Button1", 0x2F8, button.ref}},
                                 .methods = {{"Button1Click", 0x45A5D4, 40}},
                                 .virtuals = {0x401A2C, 0x4021A8},
                                 .dynamics = {{0xB013, 0x402000}, {0xFFFF, 0x402010}}});
  OpenedImage img(b);
  const TextList* lines = nullptr;
  const TextList* methods = nullptr;
  ASSERT_TRUE(img->GetClassDeclaration(form1.ref, lines, methods));
  const std::vector<std::string> expected = {
      fmt::format("{{ class addr = {:X} }}", form1.ref),
      fmt::format("{{ vmt addr = {:X} }}", form1.vmt),
      "TForm1 = class(TObject)",
      "  Button1: TButton; {ID:2F8}",
      "  procedure Button1Click; {@45A5D4}",
      "  procedure method_401A2C; virtual;",
      "  procedure method_4021A8; virtual;",
      "  procedure method_402000; dynamic;",
      "  procedure method_402010; dynamic;",
      "private",
      "  { Private declarations }",
      "public",
      "  { Public declarations }",
      "end;",
  };
  EXPECT_EQ(Texts(lines), expected);
  EXPECT_EQ(Texts(methods),
            (std::vector<std::string>{"procedure Button1Click", "procedure method_401A2C; virtual",
                                      "procedure method_4021A8; virtual",
                                      "procedure method_402000; dynamic;",
                                      "procedure method_402010; dynamic;"}));
  EXPECT_EQ((*methods)[0].value, 0x45A5D4u);
  EXPECT_EQ(img->GetNameAt(0x45A5D4), "TForm1.Button1Click");
  EXPECT_EQ(img->GetNameAt(0x4021A8), "TForm1.VirtMethod_4021A8");
  EXPECT_EQ(img->GetNameAt(0x402000), "TForm1.DynMethod_402000");
  EXPECT_EQ(form1.vmt - form1.ref, static_cast<Va>(-SlotsOf(GetParam()).selfPtr));

  // The root class has no declaration.
  const std::size_t before = lines->Count();
  EXPECT_FALSE(img->GetClassDeclaration(tobject.ref, lines, methods));
  EXPECT_EQ(lines->Count(), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Declaration,
                         ::testing::Values(VmtLayout::Delphi2, VmtLayout::Delphi2To3,
                                           VmtLayout::Delphi4To2007, VmtLayout::Delphi2009));

TEST(Members, EmptyTablesAndNone) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto empty = b.AddClass({.name = "TEmpty", .parent = tobject.ref, .keepEmptyTables = true});
  OpenedImage img(b);
  ASSERT_NE(img->GetPublishedFields(empty.ref), nullptr);
  EXPECT_EQ(img->GetPublishedFields(empty.ref)->Count(), 0u);
  EXPECT_EQ(img->GetPublishedFields(tobject.ref), nullptr);
  EXPECT_EQ(img->GetPublishedMethods(tobject.ref), nullptr);
  EXPECT_EQ(img->GetDynamicMethods(tobject.ref), nullptr);
  // No virtual slots: the lowest table pointer at or above V is V itself.
  EXPECT_EQ(img->GetVirtualMethods(tobject.ref), nullptr);
}

TEST(Members, FieldTypeIndexOutOfRange) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto button = b.AddClass({.name = "TButton", .parent = tobject.ref});
  const auto form = b.AddClass(
      {.name = "TForm1", .parent = tobject.ref, .fields = {{"Button1", 0x10, button.ref}}});
  // The entry's type index (behind its 4-byte offset) now names entry 5 of 1.
  b.Poke(form.fieldTable + 6 + 4, {0x05, 0x00});
  OpenedImage img(b);
  EXPECT_EQ(ErrorOf([&] { (void)img->GetPublishedFields(form.ref); }),
            "List index out of bounds (5)");
  const TextList* lines = nullptr;
  const TextList* methods = nullptr;
  EXPECT_THROW(img->GetClassDeclaration(form.ref, lines, methods), EListError);
  EXPECT_EQ(img->DeclarationLines()->Count(), 3u);  // the head lines stay
}

// A virtual or dynamic method is named once, after the class that
// introduced its slot with that code: the inherited slot keeps its
// introducer's name in every class below it, an override is the overriding
// class's own, and a code address that unrelated classes hold (the
// abstract-method error routine) gets a name without a class.
struct NamingProgram {
  static constexpr Va kAbstractError = 0x401F00;
  ImageBuilder b;
  ClassHandle tobject, edit, form, form1, form2, other;
  NamingProgram() {
    b.CodeSection().VirtualSize = 0x2000;  // room for the code addresses below
    tobject = b.AddClass({.name = "TObject"});
    edit = b.AddClass({.name = "TCustomEdit",
                       .parent = tobject.ref,
                       .virtuals = {0x401F10, kAbstractError},
                       .dynamics = {{9, 0x401F80}}});
    form = b.AddClass({.name = "TForm",
                       .parent = tobject.ref,
                       .virtuals = {0x401F20},
                       .dynamics = {{5, 0x401F50}}});
    // Inherits slot 0, introduces slots 1 and 2; lists dynamic index 5 with
    // its parent's code again.
    form1 = b.AddClass({.name = "TForm1",
                        .parent = form.ref,
                        .virtuals = {0x401F20, 0x401F30, kAbstractError},
                        .dynamics = {{5, 0x401F50}, {6, 0x401F60}}});
    form2 = b.AddClass({.name = "TForm2", .parent = form.ref, .virtuals = {0x401F40}});
    other = b.AddClass({.name = "TOther", .parent = tobject.ref, .dynamics = {{9, 0x401F80}}});
  }
};

TEST(MethodNames, NamedOnceAfterTheClassThatIntroducedTheSlot) {
  NamingProgram p;
  OpenedImage img(p.b);
  img->ScanClasses();
  // In the order of the classes, each code address once per kind.
  const std::vector<std::string> expected = {
      "start",
      "TCustomEdit.VirtMethod_401F10",
      "VirtMethod_401F00",
      "DynMethod_401F80",
      "TForm.VirtMethod_401F20",
      "TForm.DynMethod_401F50",
      "TForm1.VirtMethod_401F30",
      "TForm1.DynMethod_401F60",
      "TForm2.VirtMethod_401F40",
  };
  EXPECT_EQ(Texts(img->GetNameTable()), expected);
  EXPECT_EQ(img->GetMethodOwner(p.form1.ref, MethodSlotKind::Virtual, 0x401F20), "TForm");
  EXPECT_EQ(
      img->GetMethodOwner(p.form1.ref, MethodSlotKind::Virtual, NamingProgram::kAbstractError), "");
  EXPECT_EQ(img->GetMethodOwner(p.form1.ref, MethodSlotKind::Dynamic, 0x401F50), "TForm");

  // Declarations and the script list the methods again but name none of
  // them again.
  const TextList* lines = nullptr;
  const TextList* methods = nullptr;
  ASSERT_TRUE(img->GetClassDeclaration(p.form1.ref, lines, methods));
  (void)img->GetVirtualMethods(p.form2.ref);
  EXPECT_EQ(Texts(img->GetNameTable()), expected);
}

// Without a class scan no program tells which classes share a code address:
// each class's own parent chain names its methods, still once each.
TEST(MethodNames, WithoutAScanTheParentChainDecides) {
  NamingProgram p;
  OpenedImage img(p.b);
  ASSERT_NE(img->GetVirtualMethods(p.form1.ref), nullptr);
  ASSERT_NE(img->GetVirtualMethods(p.form1.ref), nullptr);
  ASSERT_NE(img->GetDynamicMethods(p.form1.ref), nullptr);
  EXPECT_EQ(Texts(img->GetNameTable()),
            (std::vector<std::string>{"start", "TForm.VirtMethod_401F20",
                                      "TForm1.VirtMethod_401F30", "TForm1.VirtMethod_401F00",
                                      "TForm.DynMethod_401F50", "TForm1.DynMethod_401F60"}));
}

}  // namespace
}  // namespace quiva::testing
