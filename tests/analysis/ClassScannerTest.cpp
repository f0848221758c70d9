// The walk for classes and type-information records, the form test, the
// slot queries and the parent-chain walks.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CoreFixture.h"
#include "export/IdcExporter.h"

namespace quiva::testing {
namespace {

class Scanner : public ::testing::TestWithParam<VmtLayout> {};

TEST_P(Scanner, FindsClassesAndFormsInEveryLayout) {
  ImageBuilder b(GetParam());
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto tform = b.AddClass({.name = "TForm", .parent = tobject.ref, .unit = "Forms"});
  const auto form1 = b.AddClass({.name = "TForm1", .parent = tform.ref, .unit = "Unit1"});
  // Same text but for case: only the first (lower address) stays in the form list.
  b.AddClass({.name = "TFORM1", .parent = tform.ref, .unit = "UNIT1"});
  b.AddClass({.name = "TOpenDialogForm", .parent = tform.ref, .unit = "Dialogs"});
  b.AddClass({.name = "TDlgForm", .parent = tform.ref, .unit = "dialogs"});
  b.AddClass({.name = "TNoInfo", .parent = tform.ref});
  b.AddClass({.name = "Bad-Name", .parent = tobject.ref, .unit = "Unit1"});
  // A VMT behind the bytes FF 24 is taken for the table of an indirect jump.
  const auto guarded = b.AddClass({.name = "TGuarded", .parent = tobject.ref, .unit = "Unit2"});
  b.PatchVa(guarded.ref - 3, {0xFF, 0x24});
  OpenedImage img(b);

  std::vector<int> progress;
  img->SetProgressCallback([&](int p) { progress.push_back(p); });
  img->ScanClasses();
  const std::vector<std::string> expected = {"TObject",         "TForm",    "TForm1", "TFORM1",
                                             "TOpenDialogForm", "TDlgForm", "TNoInfo"};
  EXPECT_EQ(Texts(img->GetClassList()), expected);
  EXPECT_EQ(Texts(img->GetFormList()),
            (std::vector<std::string>{"dialogs.TDlgForm", "Unit1.TForm1"}));
  EXPECT_EQ((*img->GetFormList())[1].value, form1.ref);
  ASSERT_EQ(progress.size(), img->GetClassList()->Count());
  const TextList& classes = *img->GetClassList();
  const double span = img->Image()->CodeSection().SizeOfRawData;
  EXPECT_EQ(progress.front(),
            static_cast<int>(std::nearbyint(100.0 * (classes[0].value - b.CodeStart()) / span)));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  // A second scan appends the classes again; the form list drops repeats.
  img->ScanClasses();
  EXPECT_EQ(img->GetClassList()->Count(), 2 * expected.size());
  EXPECT_EQ(img->GetFormList()->Count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Scanner,
                         ::testing::Values(VmtLayout::Delphi2, VmtLayout::Delphi2To3,
                                           VmtLayout::Delphi4To2007, VmtLayout::Delphi2009));

TEST(Scanner, WrongLayoutFindsNothing) {
  ImageBuilder b(VmtLayout::Delphi2009);
  const auto tobject = b.AddClass({.name = "TObject"});
  b.AddClass({.name = "TFoo", .parent = tobject.ref});
  OpenedImage img(b, false);
  img->SetCompilerVersion("Delphi 3");
  img->ScanClasses();
  EXPECT_EQ(img->GetClassList()->Count(), 0u);
}

// XE2 and later write the VCL's unit names with their prefix: the dialog
// forms of Vcl.Dialogs are the VCL's own, as those of Dialogs are before.
TEST(Scanner, DottedVclDialogsUnitHoldsNoForms) {
  ImageBuilder b(VmtLayout::Delphi2009);
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto tform = b.AddClass({.name = "TForm", .parent = tobject.ref, .unit = "Vcl.Forms"});
  b.AddClass({.name = "TInputQueryForm", .parent = tform.ref, .unit = "Vcl.Dialogs"});
  b.AddClass({.name = "TMessageForm", .parent = tform.ref, .unit = "Dialogs"});
  // Only the exact names: a unit of the program's own stays listed.
  b.AddClass({.name = "TAskForm", .parent = tform.ref, .unit = "Vcl.DialogsEx"});
  b.AddClass({.name = "TLowerForm", .parent = tform.ref, .unit = "vcl.dialogs"});
  b.AddClass({.name = "TMainForm", .parent = tform.ref, .unit = "Main"});
  OpenedImage img(b);
  img->ScanClasses();
  EXPECT_EQ(Texts(img->GetFormList()),
            (std::vector<std::string>{"Main.TMainForm", "vcl.dialogs.TLowerForm",
                                      "Vcl.DialogsEx.TAskForm"}));
}

// Delphi 2 VMTs have no self-pointer: the scan knows them by their name, a
// plausible size and a parent chain that reaches TObject, and nothing else.
TEST(Scanner, Delphi2ClassesByStructure) {
  ImageBuilder b(VmtLayout::Delphi2);
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto tform = b.AddClass({.name = "TForm", .parent = tobject.ref, .unit = "Forms"});
  const auto form1 = b.AddClass({.name = "TForm1", .parent = tform.ref, .unit = "Unit1"});
  // Hostile: a loop, a name that is no identifier, a parent outside every
  // section, an instance size no class has.
  const auto loop = b.AddClass({.name = "TLoop", .parent = tobject.ref});
  b.PokeDword(loop.vmt + SlotsOf(b.Layout()).parent, loop.vmt);
  b.AddClass({.name = "Bad-Name", .parent = tobject.ref});
  b.AddClass({.name = "TStray", .rawSlots = {{SlotsOf(b.Layout()).parent, 0x7FFF0000}}});
  b.AddClass({.name = "THuge", .parent = tobject.ref, .instanceSize = 0x7FFFFFFF});
  OpenedImage img(b);
  img->ScanClasses();
  EXPECT_EQ(Texts(img->GetClassList()), (std::vector<std::string>{"TObject", "TForm", "TForm1"}));
  EXPECT_EQ(Texts(img->GetFormList()), (std::vector<std::string>{"Unit1.TForm1"}));
  // The parent slot holds the parent's VMT; the queries answer in class references.
  EXPECT_EQ(img->GetParentOf(form1.ref), tform.ref);
  EXPECT_EQ(img->GetParentOf(tobject.ref), 0u);
  EXPECT_TRUE(img->DescendsFromTObject(form1.ref));
  EXPECT_FALSE(img->DescendsFromTObject(loop.ref));
  EXPECT_EQ(img->GetClassNameOf(tform.ref), "TForm");
  EXPECT_EQ(img->GetUnitNameOf(img->GetTypeInfoOf(form1.ref)), "Unit1");

  // Under the Delphi 3 layout, which looks for self-pointers, nothing is found.
  OpenedImage asDelphi3(b, false);
  asDelphi3->SetCompilerVersion("Delphi 3");
  asDelphi3->ScanClasses();
  EXPECT_EQ(asDelphi3->GetClassList()->Count(), 0u);
}

// Delphi 2009 and later name generic classes and nested ones with type
// arguments and dots; anything else that is no identifier stays noise.
TEST(ClassNames, GenericAndNestedNamesOfDelphi2009AndLater) {
  std::string nested16 = "B";
  std::string nested17 = "B";
  for (int i = 0; i < 16; ++i) nested16 = "A<" + nested16 + ">";
  nested17 = "A<" + nested16 + ">";
  const std::vector<std::string> accepted = {
      "TList<System.string>",
      "TFormStyleHook.TMainMenuBarStyleHook",
      "TDictionary<System.string,System.Integer>",
      "TDictionary<System.string,System.Generics.Collections.TList<System.Integer>>.TKeyCollection",
      "TEnumerator<System.Generics.Collections.TPair<System.Pointer,System.Rtti.TRttiObject>>",
      "TList<System.Rtti.TMethodImplementation.TParamLoc>.TEnumerator",
      "A<B>.C<D,E<F>>.G",
      "_T1<_x9>",
      nested16,
  };
  const std::vector<std::string> rejected = {
      "",      "TList<",  "TList<>",  "TList<A,>", "<A>",   "A..B",  ".A",      "A.",
      "A<B>C", "A<B><C>", "A<B",      "A>B",       "A,B",   "A B",   "A<B, C>", "1A.B",
      "A.1B",  "A<1B>",   "Bad-Name", "A<B>>",     "A<.B>", "A<B.>", nested17,
  };
  for (const std::string& name : accepted) {
    EXPECT_TRUE(IsQualifiedTypeName(name)) << name;
    EXPECT_TRUE(IsValidClassName(name, quiva::VmtLayout::Delphi2009)) << name;
    EXPECT_FALSE(IsValidClassName(name, quiva::VmtLayout::Delphi4To2007)) << name;
  }
  for (const std::string& name : rejected) {
    EXPECT_FALSE(IsQualifiedTypeName(name)) << name;
  }
  // The identifiers of every version stay classes under every layout.
  for (const char* name : {"TForm1", "_x", "9Lives"}) {
    EXPECT_TRUE(IsValidClassName(name, quiva::VmtLayout::Delphi2009)) << name;
    EXPECT_TRUE(IsValidClassName(name, quiva::VmtLayout::Delphi3)) << name;
  }
}

TEST(Scanner, GenericAndNestedClassesOfDelphi2009AndLater) {
  for (const VmtLayout layout : {VmtLayout::Delphi2009, VmtLayout::Delphi4To2007}) {
    ImageBuilder b(layout);
    const auto tobject = b.AddClass({.name = "TObject"});
    const auto hook = b.AddClass({.name = "TFormStyleHook", .parent = tobject.ref});
    b.AddClass({.name = "TFormStyleHook.TMainMenuBarStyleHook", .parent = hook.ref});
    b.AddClass({.name = "TList<System.string>", .parent = tobject.ref});
    b.AddClass({.name = "TDictionary<System.string,System.Integer>", .parent = tobject.ref});
    b.AddClass({.name = "TList<>", .parent = tobject.ref});
    OpenedImage img(b);
    img->ScanClasses();
    const std::vector<std::string> plain = {"TObject", "TFormStyleHook"};
    const std::vector<std::string> all = {
        "TObject", "TFormStyleHook", "TFormStyleHook.TMainMenuBarStyleHook", "TList<System.string>",
        "TDictionary<System.string,System.Integer>"};
    EXPECT_EQ(Texts(img->GetClassList()), layout == VmtLayout::Delphi2009 ? all : plain);
  }
}

// Delphi 2 writes no reference cell in front of a type-information record:
// the scan for cells finds none of them. They are reached from the classes:
// a class record links its parent's and the types of its properties, an
// enumeration its base, a set its element.
TEST(Scanner, Delphi2TypeInfosFromTheClasses) {
  ImageBuilder b(VmtLayout::Delphi2);
  const Va align = b.AddEnum("TAlign", {"alNone", "alTop"}, "Controls");
  const Va style = b.AddEnum("TFontStyle", {"fsBold", "fsItalic"}, "Graphics");
  const Va styles = b.AddSet("TFontStyles", style);
  const Va notify = b.AddMethodType(
      {.name = "TNotifyEvent", .params = {{.flags = 0, .name = "Sender", .type = "TObject"}}});
  b.AddOrdinal(TypeKind::Integer, "TUnlinked", 0, 9);
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto form =
      b.AddClass({.name = "TForm",
                  .parent = tobject.ref,
                  .unit = "Forms",
                  .properties = {{"Align", align}, {"FontStyles", styles}, {"OnClick", notify}}});
  const auto form1 = b.AddClass({.name = "TForm1", .parent = form.ref, .unit = "Unit1"});
  OpenedImage img(b);
  img->ScanClasses();
  const TextList* types = img->ScanTypeInfos();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(Texts(types), (std::vector<std::string>{"TAlign", "TFontStyle", "TFontStyles",
                                                    "TNotifyEvent", "TObject", "TForm", "TForm1"}));
  std::vector<Va> refs;
  for (const TextListEntry& t : *types) refs.push_back(t.value);
  EXPECT_EQ(refs, (std::vector<Va>{align, style, styles, notify, tobject.typeInfo, form.typeInfo,
                                   form1.typeInfo}));
  // The printouts follow Delphi 2's links, which point at records.
  EXPECT_EQ(Texts(img->GetTypeInfoText(styles)).back(), "TFontStyles = set of TFontStyle;");
  EXPECT_EQ(Texts(img->GetTypeInfoText(form1.typeInfo)).back(), "Parent: TForm");
  EXPECT_EQ(Texts(img->GetTypeInfoText(align))[1], "TAlign = (");
  // The scripts name the records themselves: there is no cell in front.
  const std::string script = BuildIdcScript(img.core());
  EXPECT_NE(script.find(fmt::format("MakeNameEx(0x{:X}, \"TAlign\", 0);", align + 4)),
            std::string::npos);
}

TEST(Scanner, TypeInfosOfValidKindsOnly) {
  ImageBuilder b;
  const Va i = b.AddOrdinal(TypeKind::Integer, "Integer", -2147483647 - 1, 2147483647);
  b.AddTypeInfo(0, "KindZero", {});
  b.AddTypeInfo(19, "KindNineteen", {});
  const Va u = b.AddPlainType(TypeKind::UString, "UnicodeString");
  OpenedImage img(b);
  const TextList* types = img->ScanTypeInfos();
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(Texts(types), (std::vector<std::string>{"Integer", "UnicodeString"}));
  EXPECT_EQ((*types)[0].value, i);
  EXPECT_EQ((*types)[1].value, u);

  ImageBuilder none;
  none.AddBytes({1, 2, 3, 4});
  OpenedImage empty(none);
  EXPECT_EQ(empty->ScanTypeInfos(), nullptr);
  EXPECT_NE(empty->GetTypeInfoList(), nullptr);
  EXPECT_EQ(empty->GetTypeInfoList()->Count(), 0u);
}

TEST(Scanner, LaterTypeKindsOnlyForLaterVersions) {
  ImageBuilder b;
  b.AddOrdinal(TypeKind::Integer, "Integer", 0, 9);
  for (std::uint8_t kind = 19; kind <= 23; ++kind) {
    b.AddTypeInfo(kind, "TKind" + std::to_string(kind), {0, 0, 0, 0});
  }
  OpenedImage img(b);
  EXPECT_EQ(Texts(img->ScanTypeInfos()), (std::vector<std::string>{"Integer"}));
  img->SetCompilerVersion("Delphi 2010 or later");
  EXPECT_EQ(Texts(img->ScanTypeInfos()),
            (std::vector<std::string>{"Integer", "TKind19", "TKind20", "TKind21", "TKind22"}));
}

// From Delphi 2010 on, extended entries follow the classic ones of the field
// and method tables; they are never read as classic entries.
TEST(Scanner, ExtendedDataAfterTheClassicTablesIsNotRead) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  // What would read as one more classic entry of either table.
  const ByteVector extended = {1, 0, 0x10, 0, 0, 0, 0, 0, 4, 'B', 'o', 'g', 'y', 0, 0, 0};
  const auto foo = b.AddClass({.name = "TFoo",
                               .parent = tobject.ref,
                               .fields = {{"Obj", 4, tobject.ref}},
                               .methods = {{"Run", 0x401000}},
                               .extendedFieldData = extended,
                               .extendedMethodData = extended});
  OpenedImage img(b);
  img->SetCompilerVersion("Delphi XE2 or later");
  EXPECT_EQ(Texts(img->GetPublishedFields(foo.ref)), (std::vector<std::string>{"Obj: TObject"}));
  EXPECT_EQ(Texts(img->GetPublishedMethods(foo.ref)), (std::vector<std::string>{"Run"}));
}

TEST(Scanner, SlotQueries) {
  ImageBuilder b(VmtLayout::Delphi4To2007);
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto comp = b.AddClass({.name = "TComponent",
                                .parent = tobject.ref,
                                .unit = "Classes",
                                .dynamics = {{1, 0x401234}},
                                .propCount = 3});
  OpenedImage img(b);
  EXPECT_EQ(img->GetClassNameOf(comp.ref), "TComponent");
  EXPECT_EQ(img->GetClassNameOf(0), "");
  EXPECT_EQ(img->GetParentOf(comp.ref), tobject.ref);
  EXPECT_EQ(img->GetParentOf(tobject.ref), 0u);
  EXPECT_EQ(img->GetTypeInfoOf(comp.ref), comp.typeInfo + 4);
  EXPECT_EQ(img->GetUnitNameOf(comp.typeInfo + 4), "Classes");
  EXPECT_EQ(img->GetPropCountOf(comp.typeInfo + 4), 3);
  EXPECT_EQ(img->GetUnitNameOf(0), "");
  EXPECT_EQ(img->GetDynamicTableOf(comp.ref), comp.dynamicTable);
}

TEST(Scanner, ValidIdentifiers) {
  TQUIVACORE core;
  EXPECT_TRUE(core.IsValidIdentifier(""));
  EXPECT_TRUE(core.IsValidIdentifier("_9Lives"));
  EXPECT_TRUE(core.IsValidIdentifier("1abc"));
  EXPECT_FALSE(core.IsValidIdentifier("a.b"));
  EXPECT_FALSE(core.IsValidIdentifier("a b"));
  EXPECT_FALSE(core.IsValidIdentifier("\xC4pfel"));
  // Only length mod 256 characters are looked at.
  EXPECT_TRUE(core.IsValidIdentifier(std::string(256, '.')));
}

TEST(Scanner, ParentWalksAreBounded) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  std::vector<ClassHandle> chain{tobject};
  for (int i = 0; i < 500; ++i) {
    chain.push_back(b.AddClass({.name = "T" + std::to_string(i), .parent = chain.back().ref}));
  }
  // A class that is its own parent, and one whose parent lies outside the code.
  auto loop = b.AddClass({.name = "TLoop"});
  b.PokeDword(loop.vmt + SlotsOf(b.Layout()).parent, loop.ref);
  auto stray = b.AddClass({.name = "TStray", .parent = 0x00010000});
  OpenedImage img(b);

  EXPECT_TRUE(img->DescendsFromTObject(chain[499].ref));   // 499 parent links
  EXPECT_FALSE(img->DescendsFromTObject(chain[500].ref));  // a 500th link
  EXPECT_TRUE(img->InheritsFromName(chain[3].ref, "t1"));
  EXPECT_FALSE(img->InheritsFromName(chain[3].ref, "T3"));  // its own name is not compared
  EXPECT_FALSE(img->InheritsFromName(loop.ref, "TForm"));
  EXPECT_FALSE(img->DescendsFromTObject(loop.ref));
  EXPECT_FALSE(img->InheritsFromName(stray.ref, "TForm"));
  EXPECT_FALSE(img->DescendsFromTObject(stray.ref));
}

}  // namespace
}  // namespace quiva::testing
