// Extended type information shown: the visibility sections of a class
// declaration, attributes with their arguments, the report's keys and the
// calls the host exports type. Files before 2010 keep their placeholders.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CoreFixture.h"
#include "analysis/RttiCalls.h"
#include "analysis/RttiClassText.h"
#include "report/JsonReport.h"
#include "symbols/GoToTarget.h"

namespace quiva::testing {
namespace {

RttiTypeRef Type(std::uint32_t record, const char* name) { return {record, record, name}; }

RttiParameter Param(const char* name, RttiTypeRef type, std::uint16_t location, bool hidden = false,
                    std::uint8_t flags = 0) {
  RttiParameter p;
  p.name = name;
  p.type = type;
  p.location = location;
  p.hidden = hidden;
  p.flags = flags;
  return p;
}

RttiMethod Method(const char* name, RttiVisibility visibility, std::vector<RttiParameter> params,
                  RttiTypeRef result = {}) {
  RttiMethod m;
  m.name = name;
  m.visibility = visibility;
  m.hasSelf = true;
  m.signature = RttiSignature{};
  m.signature->result = result;
  m.signature->parameters.push_back(Param("Self", {}, 0, true));
  for (RttiParameter& p : params) m.signature->parameters.push_back(std::move(p));
  return m;
}

// Kinds and ordinal types of the records the cases use.
constexpr std::uint32_t kInteger = 0x1000, kString = 0x2000, kBoolean = 0x3000, kInt64 = 0x4000,
                        kDouble = 0x5000, kRecord = 0x6000;

RttiTextSources Sources(const ExtendedRtti* all) {
  RttiTextSources s;
  s.all = all;
  s.kindOf = [](std::uint32_t record) -> std::uint8_t {
    switch (record) {
      case kInteger:
        return 1;
      case kBoolean:
        return 3;
      case kString:
        return 18;
      default:
        return 0;
    }
  };
  s.ordTypeOf = [](std::uint32_t record) -> std::uint8_t { return record == kBoolean ? 1 : 4; };
  // The constructor at 0x7000 starts with a jump to 0x7100.
  s.jumpTarget = [](std::uint32_t code) -> std::uint32_t { return code == 0x7000 ? 0x7100 : 0; };
  return s;
}

// An attribute class whose constructor takes (Integer, string, Boolean).
ExtendedRtti WithAttributeClass() {
  ExtendedRtti all;
  ClassRtti attr;
  attr.name = "TTagAttribute";
  RttiMethod create =
      Method("Create", RttiVisibility::Public,
             {Param("N", Type(kInteger, "Integer"), 1), Param("S", Type(kString, "string"), 2),
              Param("B", Type(kBoolean, "Boolean"), 8)});
  create.constructor = true;
  create.code = 0x7100;
  attr.methods.push_back(create);
  all.classes.push_back(attr);
  return all;
}

TEST(RttiAttributeText, ArgumentsWhereTheConstructorGivesTheirTypes) {
  const ExtendedRtti all = WithAttributeClass();
  const RttiTextSources sources = Sources(&all);
  const std::vector<std::uint8_t> good = {0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 'h', '\'', 1};
  struct Case {
    const char* what;
    std::uint32_t constructor;
    std::vector<std::uint8_t> arguments;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"through the jump its code starts with", 0x7000, good, "[TTagAttribute(-2, 'h''', True)]"},
      {"straight at the constructor", 0x7100, good, "[TTagAttribute(-2, 'h''', True)]"},
      {"bytes left over", 0x7100, {0, 0, 0, 0, 0, 0, 0, 9}, "[TTagAttribute]"},
      {"bytes missing", 0x7100, {1, 0, 0, 0, 5, 0, 'a'}, "[TTagAttribute]"},
      {"no constructor of the class there", 0x7200, good, "[TTagAttribute]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RttiAttribute a;
    a.type = Type(0x8000, "TTagAttribute");
    a.constructor = c.constructor;
    a.arguments = c.arguments;
    EXPECT_EQ(AttributeText(a, sources), c.text);
  }
}

// Sections in Delphi's order, fields before methods before properties,
// attributes above what they decorate, overloads marked, accessors named.
TEST(RttiSectionLines, ReadLikeDelphiSource) {
  const ExtendedRtti all = WithAttributeClass();
  ClassRtti c;
  c.name = "TFoo";
  c.damage = {"method table at 0x1 does not end where the next structure begins"};
  RttiField count;
  count.name = "FCount";
  count.offset = 0x10;
  count.type = Type(kInteger, "Integer");
  count.visibility = RttiVisibility::Private;
  RttiAttribute weak;
  weak.type = Type(0x8100, "WeakAttribute");
  count.attributes.push_back(weak);
  c.fields.push_back(count);
  RttiMethod load =
      Method("Load", RttiVisibility::Public, {Param("S", Type(kString, "string"), 1)});
  load.code = 0x401000;
  load.status = RttiCode::Proven;
  load.dispatch = RttiDispatch::Virtual;
  load.virtualIndex = 3;
  c.methods.push_back(load);
  RttiMethod load2 =
      Method("Load", RttiVisibility::Public, {Param("N", Type(kInteger, "Integer"), 1)});
  load2.abstract = true;
  load2.status = RttiCode::Abstract;
  load2.code = 0x402000;
  c.methods.push_back(load2);
  RttiMethod get = Method("GetCount", RttiVisibility::Protected, {}, Type(kInteger, "Integer"));
  get.code = 0x403000;
  get.status = RttiCode::Proven;
  c.methods.push_back(get);
  RttiProperty prop;
  prop.name = "Count";
  prop.type = Type(kInteger, "Integer");
  prop.getter = 0x403000;
  prop.setter = 0xFF000010;
  prop.visibility = RttiVisibility::Published;
  c.properties.push_back(prop);
  RttiProperty slot = prop;
  slot.name = "Loaded";
  slot.getter = 0xFE00000C;  // the VMT slot of Load
  slot.setter = 0xFF000020;  // a field the class does not describe
  c.properties.push_back(slot);

  const std::vector<std::string> expected = {
      "  { damaged: method table at 0x1 does not end where the next structure begins }",
      "private",
      "  [WeakAttribute]",
      "  FCount: Integer; { offset $10 }",
      "protected",
      "  function GetCount: Integer; {@403000}",
      "public",
      "  procedure Load(S: string); overload; virtual; {@401000}",
      "  procedure Load(N: Integer); overload; abstract;",
      "published",
      "  property Count: Integer read GetCount write FCount;",
      "  property Loaded: Integer read Load write {field +$20};",
  };
  EXPECT_EQ(RttiSectionLines(c, Sources(&all)), expected);
}

// The calls the exports type: locations as stored, values by kind.
TEST(RttiMethodCall, ValuesByKindAndHiddenResult) {
  const auto factsOf = [](std::uint32_t record) {
    switch (record) {
      case kInteger:
        return RttiTypeFacts{1, 0};
      case kString:
        return RttiTypeFacts{18, 0};
      case kInt64:
        return RttiTypeFacts{16, 0};
      case kDouble:
        return RttiTypeFacts{4, 1};
      default:
        return RttiTypeFacts{14, 0};  // a record by value
    }
  };
  RttiMethod m =
      Method("Put", RttiVisibility::Public,
             {Param("I", Type(kInteger, "Integer"), 1),
              Param("V", Type(kRecord, "TPoint"), 2, false, 0x01),
              Param("Big", Type(kInt64, "Int64"), 8), Param("D", Type(kDouble, "Double"), 16),
              Param("Result", Type(kString, "string"), 24, true, 0x40)},
             Type(kString, "string"));
  const std::optional<MethodCall> call = RttiMethodCall(m, "TFoo", false, factsOf);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->declaration,
            "function TFoo.Put(I: Integer; var V: TPoint; Big: Int64; D: Double): string;");
  std::vector<CallValue> values;
  for (const CallParameter& p : call->parameters) values.push_back(p.value);
  EXPECT_EQ(values,
            (std::vector<CallValue>{CallValue::Pointer, CallValue::Int, CallValue::Pointer,
                                    CallValue::Int64, CallValue::Double, CallValue::Pointer}));
  EXPECT_EQ(call->result, CallValue::None);  // returned through the hidden parameter
}

// Little-endian bytes of a hand-made table.
struct Bytes {
  ByteVector v;
  Bytes& U8(std::uint8_t x) {
    v.push_back(x);
    return *this;
  }
  Bytes& U16(std::uint16_t x) {
    return U8(static_cast<std::uint8_t>(x)).U8(static_cast<std::uint8_t>(x >> 8));
  }
  Bytes& U32(std::uint32_t x) {
    return U16(static_cast<std::uint16_t>(x)).U16(static_cast<std::uint16_t>(x >> 16));
  }
  Bytes& Str(std::string_view s) {
    U8(static_cast<std::uint8_t>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
};

// TFoo(TObject) of a Delphi 11 program: a private Integer field FCount at 4
// and a public virtual function GetCount(Self): Integer in slot 0.
struct RttiProgram {
  ImageBuilder b{VmtLayout::Delphi2009};
  Va code = 0;
  ClassHandle foo;
  RttiProgram() {
    b.SetEntryPoint(b.AddCode({0xC3}));
    code = b.AddCode({0x8B, 0x40, 0x04, 0xC3});
    const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", 0, 100);
    const ClassHandle tobject = b.AddClass({.name = "TObject"});
    Bytes entry;
    entry.U32(code).Str("GetCount").U8(3).U8(0).U32(integer).U16(0).U8(1);
    entry.U8(0).U32(0).U16(0).Str("Self").U16(2);  // Self, in EAX
    entry.U16(2);                                  // the method's attributes: none
    Bytes withLength;
    withLength.U16(static_cast<std::uint16_t>(2 + entry.v.size()));
    withLength.v.insert(withLength.v.end(), entry.v.begin(), entry.v.end());
    const Va at = b.AddBytes(withLength.v);
    Bytes fields;
    fields.U16(1).U8(0).U32(integer).U32(4).Str("FCount").U16(2);
    Bytes methods;
    methods.U16(1).U32(at).U16(2 | (1 << 3) | (2 << 5)).U16(0).U16(1);
    foo = b.AddClass({.name = "TFoo",
                      .parent = tobject.ref,
                      .virtuals = {code},
                      .keepEmptyTables = true,
                      .extendedFieldData = fields.v,
                      .extendedMethodData = methods.v});
    // The builder aligns what follows each table; the compiler's tables end
    // where the next one the VMT points to begins. Two slots mark the ends.
    const VmtSlots s = SlotsOf(VmtLayout::Delphi2009);
    b.PokeDword(foo.vmt + static_cast<Va>(s.autoTable),
                foo.fieldTable + 6 + static_cast<Va>(fields.v.size()));
    b.PokeDword(foo.vmt + static_cast<Va>(s.dynamicTable),
                foo.methodTable + 2 + static_cast<Va>(methods.v.size()));
  }
};

std::vector<std::string> DeclarationOf(TQUIVACORE& core, Va classRef) {
  const TextList* lines = nullptr;
  const TextList* methods = nullptr;
  EXPECT_TRUE(core.GetClassDeclaration(classRef, lines, methods));
  return Texts(lines);
}

// A Delphi 11 class ends in its sections; the same bytes read as Delphi 2009
// keep the placeholders, and the report adds its keys only for the former.
TEST(RttiDeclaration, SectionsReplaceThePlaceholdersFrom2010Only) {
  RttiProgram p;
  struct Case {
    bool later;
    std::vector<std::string> tail;  // the lines after the virtual method
  };
  const std::vector<Case> cases = {
      {true,
       {"private", "  FCount: Integer; { offset $4 }", "public",
        fmt::format("  function GetCount: Integer; virtual; {{@{:X}}}", p.code), "end;"}},
      {false,
       {"private", "  { Private declarations }", "public", "  { Public declarations }", "end;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later ? "Delphi 11" : "Delphi 2009");
    OpenedImage image(p.b, !c.later);
    if (c.later) image->SetCompilerVersion("Embarcadero Delphi 2010 - 12");
    image->ScanClasses();
    if (c.later) {
      const ClassRtti* rtti = image->Rtti().Find(p.foo.ref);
      ASSERT_NE(rtti, nullptr);
      ASSERT_TRUE(rtti->damage.empty()) << rtti->damage.front();
    }
    const std::vector<std::string> lines = DeclarationOf(image.core(), p.foo.ref);
    ASSERT_GE(lines.size(), c.tail.size() + 1);
    EXPECT_EQ(lines[3], fmt::format("  procedure method_{:X}; virtual;", p.code));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), c.tail);
    // The window's list of methods offers the proven one by its declaration.
    {
      const TextList* lines2 = nullptr;
      const TextList* methods = nullptr;
      ASSERT_TRUE(image->GetClassDeclaration(p.foo.ref, lines2, methods));
      const std::vector<std::string> captions = Texts(methods);
      ASSERT_FALSE(captions.empty());
      EXPECT_EQ(captions.back(), c.later ? "function GetCount: Integer; virtual;"
                                         : fmt::format("procedure method_{:X}; virtual", p.code));
      EXPECT_EQ(methods->At(methods->Count() - 1).value, p.code);
    }

    bool ok = true;
    const nlohmann::json report = BuildJsonReport(image.core(), {}, "", ok);
    const nlohmann::json* foo = nullptr;
    for (const auto& e : report["classes"])
      if (e["name"] == "TFoo") foo = &e;
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(report.contains("records"), c.later);
    EXPECT_EQ(foo->contains("rtti_methods"), c.later);
    if (!c.later) continue;
    EXPECT_EQ((*foo)["rtti_fields"],
              nlohmann::json::parse(
                  R"([{"name":"FCount","offset":4,"type":"Integer","visibility":"private"}])"));
    EXPECT_EQ((*foo)["rtti_methods"],
              nlohmann::json::parse(fmt::format(
                  R"([{{"name":"GetCount","address":{},"visibility":"public","kind":"virtual",)"
                  R"("declaration":"function GetCount: Integer; virtual;"}}])",
                  p.code)));
    EXPECT_EQ((*foo)["rtti_properties"], nlohmann::json::array());
    // The names grid lists the name table, and go-to reads it first.
    EXPECT_EQ(image->GetNameAt(p.code), "TFoo.GetCount");
    const GoToTarget target = ResolveGoTo(image->Symbols(), std::string("TFoo.GetCount"), {});
    EXPECT_EQ(target.kind, GoToTarget::Kind::Name);
    EXPECT_EQ(target.address, p.code);
    // The exports type it: Self in EAX, the result in EAX.
    const auto calls = image->ProvenCalls();
    ASSERT_TRUE(calls.contains(p.code));
    EXPECT_EQ(calls.at(p.code).declaration, "function TFoo.GetCount: Integer; virtual;");
    EXPECT_EQ(calls.at(p.code).result, CallValue::Int);
  }
}

}  // namespace
}  // namespace quiva::testing
