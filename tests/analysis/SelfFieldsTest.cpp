// The fields by name of a file's classes: each source names a field at an
// exact offset of the class that declares it, ancestors are asked in turn,
// and the index works each answer out once per file.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "ImageBuilder.h"
#include "analysis/ExtendedRtti.h"
#include "analysis/SelfFields.h"

namespace quiva::testing {
namespace {

struct FieldsProgram {
  // The classes below are written in the Delphi 2009 VMT layout, and the scan reads them that way.
  ImageBuilder b{VmtLayout::Delphi2009};
  // Class references, set by the constructor. The second TTwin's reference is not kept.
  Va base = 0, form1 = 0, twin = 0;

  FieldsProgram() {
    const ClassHandle tobject = b.AddClass({.name = "TObject", .unit = "System"});
    base = b.AddClass({.name = "TBaseForm",
                       .parent = tobject.ref,
                       .unit = "Unit0",
                       .fields = {{.name = "pnlBase", .offset = 0x200, .type = tobject.ref}},
                       .instanceSize = 0x400})
               .ref;
    form1 = b.AddClass({.name = "TForm1",
                        .parent = base,
                        .unit = "Unit1",
                        .fields = {{.name = "pumLanguages", .offset = 0x37C, .type = tobject.ref}},
                        .instanceSize = 0x400})
                .ref;
    // A second class of the same name in another unit.
    twin = b.AddClass({.name = "TTwin", .parent = tobject.ref, .unit = "UnitA"}).ref;
    // This class exists only so that two classes bear the name TTwin, which leaves ClassNamed with
    // no single answer.
    b.AddClass({.name = "TTwin", .parent = tobject.ref, .unit = "UnitB"});
  }
};

TEST(SelfFields, PublishedAndExtendedFieldsOfTheClassAndItsAncestors) {
  const FieldsProgram p;
  OpenedImage img(p.b);
  img->ScanClasses();
  const ClassCatalogue& classes = img->Classes();
  ExtendedRtti rtti;
  // Extended RTTI is given for TForm1 alone. FA and FB share offset 0x390, so that offset has no
  // single field.
  ClassRtti& form1 = rtti.classes.emplace_back();
  form1.classRef = p.form1;
  for (const auto& [name, offset] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"FA", 0x390}, {"FB", 0x390}, {"FCount", 0x394}}) {
    RttiField& field = form1.fields.emplace_back();
    field.name = name;
    field.offset = offset;
  }
  // One index asks both sources. The published tables supply pumLanguages and pnlBase, and the
  // extended list supplies FA, FB and FCount.
  FieldIndex index(classes, {PublishedFieldSource(classes), ExtendedFieldSource(rtti, classes)});
  struct Case {
    std::uint32_t classRef;
    std::uint32_t offset;
    std::optional<std::string> field;
  };
  for (const Case& c : std::vector<Case>{
           {p.form1, 0x37C, "TForm1.pumLanguages"},
           {p.form1, 0x200, "TBaseForm.pnlBase"},  // inherited
           {p.base, 0x37C, std::nullopt},          // a descendant's field is no ancestor's
           {p.form1, 0x394, "TForm1.FCount"},
           {p.form1, 0x390, std::nullopt},  // two fields overlay each other there
           {p.form1, 0x380, std::nullopt},
       }) {
    // Each case is asked twice, so the answer given after the first working-out must match the
    // first.
    for (int ask = 0; ask < 2; ++ask) {
      EXPECT_EQ(index.FieldOf(c.classRef, c.offset), c.field)
          << std::hex << c.classRef << "+" << c.offset << " ask " << ask;
    }
  }
  // ClassNamed returns a reference only for a name that exactly one class bears. A shared or
  // unknown name gives 0.
  EXPECT_EQ(index.ClassNamed("TForm1"), p.form1);
  EXPECT_EQ(index.ClassNamed("TTwin"), 0u) << "two classes bear it";
  EXPECT_EQ(index.ClassNamed("TNone"), 0u);
}

TEST(SelfFields, EachAnswerIsWorkedOutOncePerIndex) {
  const FieldsProgram p;
  OpenedImage img(p.b);
  img->ScanClasses();
  const ClassCatalogue& classes = img->Classes();
  std::vector<std::uint32_t> asked;
  const FieldSource published = PublishedFieldSource(classes);
  // The wrapping source records each class the index asks about, then answers as the published
  // source would.
  FieldIndex index(classes, {[&](std::uint32_t classRef, std::uint32_t offset) {
                     asked.push_back(classRef);
                     return published(classRef, offset);
                   }});
  for (int ask = 0; ask < 3; ++ask) {
    EXPECT_EQ(index.FieldOf(p.form1, 0x200), "TBaseForm.pnlBase");
  }
  // Three asks for form1+0x200 reach the source twice: first TForm1, which has no field there,
  // then its parent TBaseForm, which does. The second and third asks are answered without asking
  // again.
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{p.form1, p.base}));
}

}  // namespace
}  // namespace quiva::testing
