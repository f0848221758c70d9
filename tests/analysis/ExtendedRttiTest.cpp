// Extended type information of Delphi 2010 and later: the walks of the field
// and method tables and of a class record's extended part, in both layouts,
// the proof of each code address, the names it gives, and hostile tables.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "CoreFixture.h"
#include "analysis/ExtendedRtti.h"
#include "analysis/ExtendedRttiReader.h"
#include "analysis/RttiDeclarations.h"
#include "core/ScriptNames.h"
#include "export/ExportFacts.h"
#include "export/HostNames.h"
#include "export/IdcExporter.h"

namespace quiva::testing {
namespace {

// Little-endian bytes of a hand-made table.
struct Blob {
  ByteVector bytes;
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void Str(std::string_view s) {
    U8(static_cast<std::uint8_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void NoAttributes() { U16(2); }
  [[nodiscard]] std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes.size()); }
};

struct Param {
  std::uint8_t flags;
  Va type;
  std::string name;
};

struct Entry {
  std::string name;
  Va code;
  std::uint16_t flags;
  std::int16_t index;
  Va result = 0;
  std::vector<Param> params{};
};

// What a case changes in the good tables.
struct Hostility {
  std::uint16_t methodCount = 0;     // not 0: the extended method count written instead
  std::uint16_t entryLength = 0;     // not 0: the first entry's Len written instead
  std::uint16_t fieldAdLength = 0;   // not 0: the field's attribute Len written instead
  std::int16_t firstIndex = 0x7FFF;  // not 0x7FFF: the first entry's virtual index instead
  bool intoAnother = false;          // the second entry pointer lands inside the first entry
  // Not a damage: TObject gets virtual slot 0 and dynamic index -2 of its
  // own, so that TFoo's DoIt and Handle override them.
  bool parentHasSlots = false;
};

constexpr std::uint16_t kSelf = 2;
constexpr std::uint16_t kVirtual = 1 << 3;
constexpr std::uint16_t kDynamic = 2 << 3;
constexpr std::uint16_t kPublic = 2 << 5;
constexpr std::uint16_t kAbstract = 0x80;

struct Program {
  ImageBuilder builder{VmtLayout::Delphi2009};
  Va a = 0, b = 0, c = 0, d = 0, abstractStub = 0, removed = 0;
  Va foo = 0;
};

// TFoo(TObject): virtual slots {a, b, abstractStub}, dynamic index -2 at c,
// one private Integer field, and extended methods DoIt (virtual 0), GetName
// (virtual 1, returns string), Handle (dynamic -2), Helper (class static, d),
// Gone and Lost (removed: the shared address in a data section) and Stub
// (abstract, virtual 2).
void Build(Program& p, bool later, const Hostility& h) {
  ImageBuilder& b = p.builder;
  const std::size_t data = b.AddSection(SectionSpec{.name = ".data", .data = ByteVector(64)});
  b.SetEntryPoint(b.AddCode({0xC3}));
  p.a = b.AddCode({0xC3});
  p.b = b.AddCode({0xC3});
  p.c = b.AddCode({0xC3});
  p.d = b.AddCode({0xC3});
  p.abstractStub = b.AddCode({0xC3});
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", 0, 100);
  const Va text = b.AddPlainType(TypeKind::UString, "string");
  const Va inherited = h.parentHasSlots ? b.AddCode({0xC3}) : 0;
  const auto tobject =
      h.parentHasSlots
          ? b.AddClass(
                {.name = "TObject", .virtuals = {inherited}, .dynamics = {{0xFFFE, inherited}}})
          : b.AddClass({.name = "TObject"});

  const std::vector<Entry> entries = {
      {"DoIt", p.a, kSelf | kVirtual | kPublic, 0, 0, {{0, 0, "Self"}, {2, integer, "Value"}}},
      {"GetName", p.b, kSelf | kVirtual | kPublic, 1, text, {{0, 0, "Self"}}},
      {"Handle", p.c, kSelf | kDynamic | kPublic, -2, 0, {{0, 0, "Self"}}},
      {"Helper", p.d, 1 | kPublic, -12, 0, {}},
      {"Gone", 0, kSelf | kPublic, -12, 0, {{0, 0, "Self"}}},
      {"Lost", 0, kSelf | kPublic, -12, 0, {{0, 0, "Self"}}},
      {"Stub", p.abstractStub, kSelf | kVirtual | kAbstract, 2, 0, {{0, 0, "Self"}}},
  };
  // The tables in the order the compiler writes them: field table, method
  // table, class name, then the method entries. Built twice: the first time
  // for the size, the second at its address.
  const auto tables = [&](Va base, Va removedCode) {
    Blob t;
    t.U16(0);  // classic fields
    t.U32(0);  // field class table
    t.U16(1);
    t.U8(0);  // private
    t.U32(integer);
    t.U32(4);
    t.Str("FCount");
    t.U16(h.fieldAdLength != 0 ? h.fieldAdLength : 2);
    const Va methodTable = base + t.Size();
    t.U16(0);  // classic methods
    t.U16(h.methodCount != 0 ? h.methodCount : static_cast<std::uint16_t>(entries.size()));
    const std::uint32_t refs = t.Size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      t.U32(0);
      t.U16(0);
      t.U16(0);
    }
    if (later) t.U16(3);  // virtual count
    const Va name = base + t.Size();
    t.Str("TFoo");
    std::vector<Va> at;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      at.push_back(base + t.Size());
      Blob m;
      m.U32(e.code != 0 ? e.code : removedCode);
      m.Str(e.name);
      m.U8(3);  // version
      m.U8(0);  // register
      m.U32(e.result);
      m.U16(0);
      m.U8(static_cast<std::uint8_t>(e.params.size()));
      for (const Param& param : e.params) {
        m.U8(param.flags);
        m.U32(param.type);
        m.U16(0);
        m.Str(param.name);
        m.NoAttributes();
      }
      m.NoAttributes();
      t.U16(i == 0 && h.entryLength != 0 ? h.entryLength
                                         : static_cast<std::uint16_t>(2 + m.Size()));
      t.bytes.insert(t.bytes.end(), m.bytes.begin(), m.bytes.end());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Blob r;
      r.U32(i == 1 && h.intoAnother ? at[0] + 2 : at[i]);
      r.U16(entries[i].flags);
      r.U16(static_cast<std::uint16_t>(i == 0 && h.firstIndex != 0x7FFF ? h.firstIndex
                                                                        : entries[i].index));
      std::copy(r.bytes.begin(), r.bytes.end(), t.bytes.begin() + refs + 8 * i);
    }
    return std::tuple{t.bytes, methodTable, name};
  };
  const Va base = b.AddBytes(ByteVector(std::get<0>(tables(0, 0)).size()));
  p.removed = b.SectionVa(data) + 16;
  const auto [bytes, methodTable, name] = tables(base, p.removed);
  b.Poke(base, bytes);
  const VmtSlots s = SlotsOf(VmtLayout::Delphi2009);
  const ClassHandle foo = b.AddClass(
      {.name = "TFoo",
       .parent = tobject.ref,
       .virtuals = {p.a, p.b, p.abstractStub},
       .dynamics = {{0xFFFE, p.c}},
       .rawSlots = {{s.fieldTable, base}, {s.methodTable, methodTable}, {s.className, name}}});
  p.foo = foo.ref;
  // The class name the builder wrote behind the virtual slots no longer
  // bounds them: another table pointer marks their end.
  b.PokeDword(foo.vmt + static_cast<Va>(s.autoTable), foo.vmt + 12);
  // The data section's address must not move with what was added after it.
  ASSERT_EQ(b.SectionVa(data) + 16, p.removed);
}

struct Opened {
  Program program;
  std::unique_ptr<OpenedImage> image;
};

std::unique_ptr<Opened> Open(bool later, const Hostility& h = {}) {
  auto o = std::make_unique<Opened>();
  Build(o->program, later, h);
  o->image = std::make_unique<OpenedImage>(o->program.builder, false);
  (*o->image)->SetCompilerVersion("Embarcadero Delphi 2010 - 12");
  (*o->image)->ScanClasses();
  return o;
}

// The reader alone, in the given layout: a damaged file may leave the
// layout undecided, and the notes are the reader's all the same.
ExtendedRtti ReadDirect(const Program& p, bool later) {
  PeImage image(p.builder.Bytes());
  image.ReadHeaders();
  const VmtOffsets vmt;
  const ClassReader reader(image, vmt);
  const std::uint32_t classes[] = {p.foo};
  return ReadExtendedRtti(reader, classes, later ? RttiLayout::Later : RttiLayout::Delphi2010);
}

class Layouts : public ::testing::TestWithParam<bool> {};

TEST_P(Layouts, ReadsProvesAndNamesEveryMethodOnce) {
  const auto o = Open(GetParam());
  const Program& p = o->program;
  TQUIVACORE& core = o->image->core();
  const ExtendedRtti& rtti = core.Rtti();
  EXPECT_EQ(rtti.layout, GetParam() ? RttiLayout::Later : RttiLayout::Delphi2010);
  EXPECT_EQ(rtti.removedCode, p.removed);
  const ClassRtti* foo = rtti.Find(p.foo);
  ASSERT_NE(foo, nullptr);
  EXPECT_TRUE(foo->damage.empty()) << foo->damage.front();
  ASSERT_EQ(foo->fields.size(), 1u);
  EXPECT_EQ(foo->fields[0].name, "FCount");
  EXPECT_EQ(foo->fields[0].type.name, "Integer");
  EXPECT_EQ(foo->fields[0].offset, 4u);
  EXPECT_EQ(foo->virtualCount, GetParam() ? std::optional<std::uint16_t>(3) : std::nullopt);

  struct Expected {
    const char* name;
    RttiCode status;
    const char* declaration;
  };
  const std::vector<Expected> expected = {
      {"DoIt", RttiCode::Proven, "procedure TFoo.DoIt(const Value: Integer); virtual;"},
      {"GetName", RttiCode::Proven, "function TFoo.GetName: string; virtual;"},
      {"Handle", RttiCode::Proven, "procedure TFoo.Handle; dynamic;"},
      {"Helper", RttiCode::Proven, "class procedure TFoo.Helper; static;"},
      {"Gone", RttiCode::Removed, "procedure TFoo.Gone;"},
      {"Lost", RttiCode::Removed, "procedure TFoo.Lost;"},
      {"Stub", RttiCode::Abstract, "procedure TFoo.Stub; virtual; abstract;"},
  };
  ASSERT_EQ(foo->methods.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(foo->methods[i].name, expected[i].name);
    EXPECT_EQ(foo->methods[i].status, expected[i].status);
    EXPECT_EQ(MethodDeclaration(foo->methods[i], "TFoo", false), expected[i].declaration);
  }
  // Proven names replace the automatic ones; nothing names the removed
  // methods' address or the abstract routine after a method.
  EXPECT_EQ(core.GetNameAt(p.a), "TFoo.DoIt");
  EXPECT_EQ(core.GetNameAt(p.b), "TFoo.GetName");
  EXPECT_EQ(core.GetNameAt(p.c), "TFoo.Handle");
  EXPECT_EQ(core.GetNameAt(p.d), "TFoo.Helper");
  EXPECT_EQ(core.GetNameAt(p.removed), "");
  EXPECT_EQ(core.GetNameAt(p.abstractStub),
            "TFoo.VirtMethod_" + fmt::format("{:X}", p.abstractStub));
  EXPECT_EQ(core.FindName("TFoo.VirtMethod_" + fmt::format("{:X}", p.a)), 0u);

  // The scripts state the same names, in their spelling.
  const std::string script = BuildIdcScript(core);
  for (const auto& [name, address] :
       {std::pair{"TFoo_DoIt", p.a}, std::pair{"TFoo_GetName", p.b}, std::pair{"TFoo_Handle", p.c},
        std::pair{"TFoo_Helper", p.d}}) {
    EXPECT_NE(script.find(fmt::format("0x{:X}, \"{}\"", address, name)), std::string::npos) << name;
  }
  EXPECT_EQ(script.find("TFoo_Gone"), std::string::npos);
  EXPECT_EQ(script.find("TFoo_Stub"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ExtendedRtti, Layouts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Later" : "Delphi2010"; });

// Each hostile table is damage with a note: nothing past the fault is read,
// no method of it named wrongly, and the run ends.
TEST(ExtendedRttiDamage, HostileTablesAreNotesNotData) {
  struct Case {
    const char* what;
    Hostility hostility;
    const char* note;  // a part of the damage note
    bool methodsRead;  // whether the method entries are kept
    bool fieldsRead;
  };
  const std::vector<Case> cases = {
      {"count past the section", {.methodCount = 0xFFFF}, "method table", false, true},
      {"Len that overruns", {.entryLength = 0xFFF0}, "does not hold it", false, true},
      {"Len short of the signature",
       {.entryLength = 20},
       "does not end with its length",
       false,
       true},
      {"attribute block that does not add up", {.fieldAdLength = 5}, "field table", true, false},
      {"virtual index out of range", {.firstIndex = 7}, "virtual index 7 out of range", true, true},
      {"entry inside another entry", {.intoAnother = true}, "inside another entry", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool later : {false, true}) {
      const auto o = Open(later, c.hostility);
      const Program& p = o->program;
      TQUIVACORE& core = o->image->core();
      const ExtendedRtti rtti = ReadDirect(p, later);
      const ClassRtti* foo = rtti.Find(p.foo);
      ASSERT_NE(foo, nullptr);
      ASSERT_FALSE(foo->damage.empty());
      EXPECT_NE(foo->damage.front().find(c.note), std::string::npos) << foo->damage.front();
      EXPECT_EQ(!foo->fields.empty(), c.fieldsRead);
      if (!c.methodsRead) {
        // Entries before the fault may stay, nothing after it.
        EXPECT_LT(foo->methods.size(), 2u);
        EXPECT_NE(core.GetNameAt(p.d), "TFoo.Helper");
      }
      // The first entry's index points at no slot or at the wrong one: its
      // address keeps the automatic name.
      if (c.hostility.firstIndex != 0x7FFF) {
        EXPECT_EQ(core.GetNameAt(p.a), "TFoo.VirtMethod_" + fmt::format("{:X}", p.a));
        EXPECT_EQ(core.GetNameAt(p.b), "TFoo.GetName");
      }
      EXPECT_EQ(core.GetNameAt(p.removed), "");
    }
  }
}

// A virtual entry whose slot holds another routine is not named after it.
TEST(ExtendedRttiProof, VirtualIndexOfAnotherSlotNamesNothing) {
  const auto o = Open(true, {.firstIndex = 1});  // DoIt claims GetName's slot
  const Program& p = o->program;
  TQUIVACORE& core = o->image->core();
  const ClassRtti* foo = core.Rtti().Find(p.foo);
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->methods[0].status, RttiCode::Mismatch);
  EXPECT_EQ(core.GetNameAt(p.a), "TFoo.VirtMethod_" + fmt::format("{:X}", p.a));
  EXPECT_EQ(core.GetNameAt(p.b), "TFoo.GetName");
}

// A virtual method whose slot the parent has, or a dynamic one whose index
// an ancestor's table holds, is declared `override`; one past the parent's
// slots stays `virtual`.
TEST(ExtendedRttiProof, SlotsTheParentHasAreOverrides) {
  const auto o = Open(true, {.parentHasSlots = true});
  const ClassRtti* foo = o->image->core().Rtti().Find(o->program.foo);
  ASSERT_NE(foo, nullptr);
  ASSERT_GE(foo->methods.size(), 3u);
  EXPECT_EQ(MethodDeclaration(foo->methods[0], "TFoo", false),
            "procedure TFoo.DoIt(const Value: Integer); override;");
  EXPECT_EQ(MethodDeclaration(foo->methods[1], "TFoo", false),
            "function TFoo.GetName: string; virtual;");
  EXPECT_EQ(MethodDeclaration(foo->methods[2], "TFoo", false), "procedure TFoo.Handle; override;");
  EXPECT_EQ(foo->methods[0].status, RttiCode::Proven);
}

// Files before 2010 are never read for it: the same bytes under Delphi 2009
// give no model and the automatic names.
TEST(ExtendedRttiVersions, Delphi2009ReadsNone) {
  Program p;
  Build(p, true, {});
  OpenedImage image(p.builder);
  image->ScanClasses();
  EXPECT_EQ(image->Rtti().layout, RttiLayout::None);
  EXPECT_TRUE(image->Rtti().classes.empty());
  EXPECT_EQ(image->GetNameAt(p.a), "TFoo.VirtMethod_" + fmt::format("{:X}", p.a));
}

// --- records (kind 14) ---

// What a record case changes in the good record.
struct RecordHostility {
  std::uint32_t fieldCount = 0;   // not 0: the field count written instead
  std::uint8_t fieldName = 0;     // not 0: the field name's length byte written instead
  std::uint16_t methodCount = 0;  // not 0: the method count written instead
};

struct RecordProgram {
  Program program;
  Va cell = 0;  // the record's type-information reference
  Va next = 0;  // the reference of the type that follows it
  Va move = 0, equal = 0, plain = 0;
};

// TPoint: fields X and Y (Integer, public), and in the later layout the
// methods Move(Delta: Integer), class operator &op_Equality(A, B: TPoint):
// Integer, Plain (no signature) and Gone (removed: the shared address).
// Behind it, padded to four bytes, the reference of another type.
void BuildRecord(RecordProgram& r, bool later, const RecordHostility& h,
                 std::string_view name = "TPoint") {
  Build(r.program, later, {});
  ImageBuilder& b = r.program.builder;
  r.move = b.AddCode({0xC3});
  r.equal = b.AddCode({0xC3});
  r.plain = b.AddCode({0xC3});
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", 0, 100);
  std::uint32_t nextOffset = 0;
  const auto blob = [&](Va cell) {
    Blob t;
    t.U32(cell + 4);
    t.U8(14);
    t.Str(name);
    t.U32(8);  // size
    t.U32(0);  // managed fields
    t.U8(0);   // operators
    t.U32(h.fieldCount != 0 ? h.fieldCount : 2);
    for (const char* field : {"X", "Y"}) {
      t.U32(integer);
      t.U32(field[0] == 'X' ? 0 : 4);
      t.U8(2);  // public
      if (h.fieldName != 0 && field[0] == 'Y') {
        t.U8(h.fieldName);
        t.bytes.push_back('Y');
      } else {
        t.Str(field);
      }
      t.NoAttributes();
    }
    t.NoAttributes();
    if (later) {
      t.U16(h.methodCount != 0 ? h.methodCount : 4);
      const auto method = [&](std::uint8_t flags, Va code, std::string_view name) {
        t.U8(flags);
        t.U32(code);
        t.Str(name);
      };
      method(2 << 2, r.move, "Move");  // public method
      t.U8(1);                         // signature: flags, register, procedure, one parameter
      t.U8(0);
      t.U32(0);
      t.U8(1);
      t.U8(0);
      t.U32(integer);
      t.Str("Delta");
      t.NoAttributes();
      t.NoAttributes();
      method(3 | 2 << 2, r.equal, "&op_Equality");  // public class operator
      t.U8(1);
      t.U8(0);
      t.U32(integer);
      t.U8(2);
      for (const char* parameter : {"A", "B"}) {
        t.U8(2);  // const
        t.U32(r.cell != 0 ? r.cell : cell);
        t.Str(parameter);
        t.NoAttributes();
      }
      t.NoAttributes();
      method(2 << 2, r.plain, "Plain");
      t.U8(0xFF);
      t.NoAttributes();
      method(2 << 2, r.program.removed, "Gone");
      t.U8(0xFF);
      t.NoAttributes();
    }
    while (t.Size() % 4 != 0) t.U8(0);
    nextOffset = t.Size();
    t.U32(cell + t.Size() + 4);  // the next type's reference, and its record
    t.U8(1);
    t.Str("TNext");
    t.U8(0);
    t.U32(0);
    t.U32(1);
    t.U32(0);
    return t;
  };
  const Blob sized = blob(0);
  r.cell = b.AddBytes(sized.bytes);
  const Blob placed = blob(r.cell);
  b.Poke(r.cell, placed.bytes);
  r.next = r.cell + nextOffset;
}

std::vector<RecordRtti> ReadRecordsDirect(const RecordProgram& r, bool later) {
  PeImage image(r.program.builder.Bytes());
  image.ReadHeaders();
  const VmtOffsets vmt;
  const ClassReader reader(image, vmt);
  const std::uint32_t references[] = {r.cell, r.next};
  return ReadRecordRtti(reader, references, later ? RttiLayout::Later : RttiLayout::Delphi2010,
                        r.program.removed);
}

TEST_P(Layouts, ReadsRecordFieldsAndMethodsAndNamesTheMethods) {
  const bool later = GetParam();
  RecordProgram r;
  BuildRecord(r, later, {});
  OpenedImage image(r.program.builder, false);
  image->SetCompilerVersion("Embarcadero Delphi 2010 - 12");
  image->ScanClasses();
  ASSERT_NE(image->ScanTypeInfos(), nullptr);
  const ExtendedRtti& rtti = image->Rtti();
  ASSERT_EQ(rtti.records.size(), 1u);
  const RecordRtti& point = rtti.records[0];
  EXPECT_EQ(point.typeInfo, r.cell);
  EXPECT_EQ(point.name, "TPoint");
  EXPECT_TRUE(point.damage.empty()) << point.damage.front();
  ASSERT_EQ(point.fields.size(), 2u);
  EXPECT_EQ(point.fields[1].name, "Y");
  EXPECT_EQ(point.fields[1].offset, 4);
  EXPECT_EQ(point.fields[1].type.name, "Integer");
  EXPECT_EQ(point.fields[1].visibility, RttiVisibility::Public);
  if (!later) {
    // Delphi 2010 and XE write no record methods: nothing names their code.
    EXPECT_TRUE(point.methods.empty());
    EXPECT_EQ(image->GetNameAt(r.move), "");
    return;
  }
  struct Expected {
    const char* declaration;
    RttiCode status;
  };
  const std::vector<Expected> expected = {
      {"procedure TPoint.Move(Delta: Integer);", RttiCode::Proven},
      {"class operator TPoint.&op_Equality(const A: TPoint; const B: TPoint): Integer;",
       RttiCode::Proven},
      {"procedure TPoint.Plain;", RttiCode::Proven},
      {"procedure TPoint.Gone;", RttiCode::Removed},
  };
  ASSERT_EQ(point.methods.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(RecordMethodDeclaration(point.methods[i], point.name, false),
              expected[i].declaration);
    EXPECT_EQ(point.methods[i].status, expected[i].status) << expected[i].declaration;
  }
  EXPECT_EQ(point.methods[1].kind, RecordMethodKind::Operator);
  EXPECT_EQ(image->GetNameAt(r.move), "TPoint.Move");
  EXPECT_EQ(image->GetNameAt(r.equal), "TPoint.&op_Equality");
  EXPECT_EQ(image->GetNameAt(r.plain), "TPoint.Plain");
  EXPECT_EQ(image->GetNameAt(r.program.removed), "");
  // Class methods keep their names.
  EXPECT_EQ(image->GetNameAt(r.program.a), "TFoo.DoIt");
}

// The name table keeps Delphi's spelling of a nested record's method and of
// an operator; every script and host export gets a name its host takes.
TEST(ExtendedRttiNames, RecordMethodsInTheScriptsByNamesTheHostsTake) {
  struct Case {
    const char* record;
    const char* script;  // the operator's name in every script
  };
  const std::vector<Case> cases = {
      {"TPoint", "TPoint__op_Equality"},
      {"TOuter.TInner", "TOuter_TInner__op_Equality"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    RecordProgram r;
    BuildRecord(r, true, {}, c.record);
    OpenedImage image(r.program.builder, false);
    image->SetCompilerVersion("Embarcadero Delphi 2010 - 12");
    image->ScanClasses();
    ASSERT_NE(image->ScanTypeInfos(), nullptr);
    EXPECT_EQ(image->GetNameAt(r.equal), std::string(c.record) + ".&op_Equality");
    EXPECT_EQ(image->GetNameAt(r.move), std::string(c.record) + ".Move");
    const std::string idc = BuildIdcScript(image.core());
    EXPECT_NE(idc.find(fmt::format("MakeNameEx(0x{:X}, \"{}\", 0);", r.equal, c.script)),
              std::string::npos);
    const ExportFacts facts = GatherExportFacts(image.core(), image->Image());
    for (const NameHost host : {NameHost::Ida, NameHost::Ghidra, NameHost::X64dbg, NameHost::Map}) {
      const std::vector<std::string> names = HostNames(facts, host);
      std::map<std::uint32_t, std::string> byAddress;
      for (std::size_t i = 0; i < names.size(); ++i)
        byAddress.emplace(facts.symbols[i].address, names[i]);
      EXPECT_EQ(byAddress[r.equal], c.script) << static_cast<int>(host);
      EXPECT_EQ(byAddress[r.move], ScriptNameOf(std::string(c.record) + "_Move"))
          << static_cast<int>(host);
    }
  }
}

// Each hostile record is a note: nothing of it past the fault, no name.
TEST(ExtendedRttiDamage, HostileRecordsAreNotesNotData) {
  struct Case {
    const char* what;
    RecordHostility hostility;
    bool later;
    const char* note;
  };
  const std::vector<Case> cases = {
      {"field count past the section", {.fieldCount = 0x10000000}, false, "field count"},
      {"field count past the section", {.fieldCount = 0x10000000}, true, "field count"},
      {"field name overrunning", {.fieldName = 200}, false, "field 1"},
      {"field name overrunning", {.fieldName = 200}, true, "field 1"},
      {"method count past the section", {.methodCount = 0xFFFF}, true, "method count"},
      {"method count past the next type", {.methodCount = 5}, true, "record type information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} ({})", c.what, c.later ? "later" : "2010"));
    RecordProgram r;
    BuildRecord(r, c.later, c.hostility);
    const std::vector<RecordRtti> records = ReadRecordsDirect(r, c.later);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_FALSE(records[0].damage.empty());
    EXPECT_NE(records[0].damage.front().find(c.note), std::string::npos)
        << records[0].damage.front();
    // What was read before the fault stays in the model, but no method of a
    // damaged record is proven, so none is named.
    for (const RecordMethod& m : records[0].methods) EXPECT_NE(m.status, RttiCode::Proven);
    OpenedImage image(r.program.builder, false);
    image->SetCompilerVersion("Embarcadero Delphi 2010 - 12");
    image->ScanClasses();
    (void)image->ScanTypeInfos();
    EXPECT_EQ(image->GetNameAt(r.move), "");
    EXPECT_EQ(image->GetNameAt(r.program.removed), "");
  }
}

}  // namespace
}  // namespace quiva::testing
