// The printouts of the type data that Delphi 2010 and later write: stated
// records in images of such a program, each kind in the variants the
// compiler writes, and damaged copies whose walks do not add up.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "ImageBuilder.h"
#include "RealExe.h"
#include "analysis/QuivaCore.h"

namespace quiva::testing {
namespace {

using Lines = std::vector<std::string>;

// Packed type data, written field by field.
struct Data {
  ByteVector bytes;
  // Every helper returns *this, so a record can be written as one chain of calls.
  Data& U8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Values are written little endian, low byte first: U16(0x1234) writes 0x34 then 0x12, and U32
  // is two such halves.
  Data& U16(std::uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Data& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Data& Name(std::string_view text) {
    // A short string: one length byte followed by the raw bytes, with no terminator.
    U8(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // An attribute block whose 16-bit length counts its own two bytes, so a length of 2 means no
  // attributes.
  Data& NoAttributes() { return U16(2); }
  Data& Guid(std::string_view text) {
    // ParseGuid turns the text into the record's bytes, which are appended as they are.
    const auto guid = ParseGuid(text);
    bytes.insert(bytes.end(), guid.begin(), guid.end());
    return *this;
  }
};

// The comment line that opens most printouts: "// $" and the record's address in upper-case hex.
std::string Head(Va ref) { return fmt::format("// ${:X}", ref); }

// The printout under a version text; nullopt-free: an empty list for none.
Lines Printout(const ImageBuilder& b, Va ref, const char* version = "Delphi XE2 or later") {
  const TempFile file = b.WriteTemp();
  TQUIVACORE core;
  core.OpenFile(file.Path());
  core.SetCompilerVersion(version);
  Lines lines;
  if (const TextList* text = core.GetTypeInfoText(ref)) {
    for (const auto& entry : *text) lines.push_back(entry.text);
  }
  return lines;
}

struct Case {
  const char* what;
  Va ref;
  Lines expected;
};

// Interfaces, dynamic arrays and method types of a 2010+ program, each
// printed as its declaration; the damaged ones print a note where the walk
// stops adding up.
TEST(ExtendedTypePrinters, DeclareEachKindAsTheSourceDoes) {
  ImageBuilder b;
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", -2147483647 - 1, 2147483647);
  const Va boolean = b.AddEnum("Boolean", {"False", "True"}, "System");
  // After the parent link, flags, GUID and unit come the method count (3) and a signature count of
  // 0xFFFF. The expected printout shows that value as "no signatures recorded".
  const Va base = b.AddTypeInfo(15, "IInterface",
                                Data{}
                                    .U32(0)
                                    .U8(1)
                                    .Guid("{00000000-0000-0000-C000-000000000046}")
                                    .Name("System")
                                    .U16(3)
                                    .U16(0xFFFF)
                                    .NoAttributes()
                                    .bytes);
  // One function with its signature: Self, then "const A: Integer".
  const Va invokable = b.AddTypeInfo(15, "ICalc",
                                     Data{}
                                         .U32(base)
                                         .U8(1)
                                         .Guid("{01234567-89AB-CDEF-0123-456789ABCDEF}")
                                         .Name("Calc")
                                         .U16(2)
                                         .U16(2)
                                         .Name("Add")
                                         .U8(1)
                                         .U8(3)
                                         .U8(2)
                                         .U8(0)
                                         .Name("Self")
                                         .Name("ICalc")
                                         .U32(0)
                                         .NoAttributes()
                                         .U8(2)
                                         .Name("A")
                                         .Name("Integer")
                                         .U32(integer)
                                         .NoAttributes()
                                         .Name("Integer")
                                         .U32(integer)
                                         .NoAttributes()
                                         .Name("Reset")
                                         .U8(0)
                                         .U8(0)
                                         .U8(1)
                                         .U8(0)
                                         .Name("Self")
                                         .Name("ICalc")
                                         .U32(0)
                                         .NoAttributes()
                                         .NoAttributes()
                                         .NoAttributes()
                                         .bytes);
  // The method count (2) and the signature count (1) disagree, so the printer stops after the
  // declaration line and prints both counts in its note.
  const Va miscounted = b.AddTypeInfo(15, "IOdd",
                                      Data{}
                                          .U32(0)
                                          .U8(0)
                                          .Guid("{00000000-0000-0000-0000-000000000000}")
                                          .Name("U")
                                          .U16(2)
                                          .U16(1)
                                          .NoAttributes()
                                          .bytes);
  // The attribute length 1 is less than the two bytes the length itself takes, so the block cannot
  // add up.
  const Va badAttributes = b.AddTypeInfo(15, "IBad",
                                         Data{}
                                             .U32(0)
                                             .U8(0)
                                             .Guid("{00000000-0000-0000-0000-000000000000}")
                                             .Name("U")
                                             .U16(0)
                                             .U16(0xFFFF)
                                             .U16(1)
                                             .bytes);
  // elSize, elType (none: no cleanup), varType, elType2, unit, element, attributes.
  const Va bytes = b.AddTypeInfo(
      17, "TBytes",
      Data{}.U32(4).U32(0).U32(3).U32(integer).Name("System").U32(integer).NoAttributes().bytes);
  // The element links to TBytes, so the element is printed by its type name and not expanded.
  const Va nested = b.AddTypeInfo(
      17, "TMatrix",
      Data{}.U32(4).U32(bytes).U32(0).U32(0).Name("Maths").U32(bytes).NoAttributes().bytes);
  // An element link of 0 is reported as damage, and nothing is printed after the comment line.
  const Va noElement = b.AddTypeInfo(
      17, "TNone", Data{}.U32(4).U32(0).U32(0).U32(0).Name("U").U32(0).NoAttributes().bytes);
  // Method types: the classic part, then the result link, the convention,
  // the parameter types, a signature pointer (later versions) and the
  // attribute block.
  const auto methodType = [&](std::string_view name, std::uint8_t kind, std::uint8_t convention,
                              bool signature, Va resultLink) {
    // Four bytes, read in order: kind (0 procedure, 1 function), one, zero, then the parameter's
    // name and type name.
    Data d;
    d.U8(kind).U8(1).U8(0).Name("Sender").Name("Integer");
    // Only functions carry a result type name and its link, here always named Boolean.
    if (kind == 1) d.Name("Boolean").U32(resultLink);
    d.U8(convention).U32(integer);
    // The record is added with no data, and its data is appended right behind it afterwards. The
    // data's own address is needed to build the signature pointer.
    const Va ref = b.AddTypeInfo(8, name, {});
    // tail is where the next byte of d will land: the data starts at ref + 6 + the name length (as
    // DataOf computes in the other printer tests), plus the bytes written so far.
    const Va tail = ref + 6 + static_cast<Va>(name.size()) + static_cast<Va>(d.bytes.size());
    // The pointer skips its own 4 bytes and the 2-byte attribute block, so it points just past
    // this record's data.
    if (signature) d.U32(tail + 4 + 2);
    d.NoAttributes();
    b.AddBytes(d.bytes, 1);
    return ref;
  };
  // TEvent uses the later layout, with a signature pointer. TQuery uses the 2010/XE layout,
  // without one, and convention 3, which prints stdcall.
  const Va event = methodType("TEvent", 0, 0, true, 0);
  const Va query = methodType("TQuery", 1, 3, false, boolean);
  // TWrong names its result Boolean but links it to Integer. TConv gives convention 9. The
  // expected printouts treat both as damage behind the parameters.
  const Va wrongResult = methodType("TWrong", 1, 0, true, integer);
  const Va badConvention = methodType("TConv", 0, 9, true, 0);

  const Case cases[] = {
      {"interface without method signatures",
       base,
       {Head(base), "IInterface = interface", "  ['{00000000-0000-0000-C000-000000000046}']",
        "  { 3 methods, no signatures recorded }", "end;", "", "// Unit: System"}},
      {"interface with its methods' signatures",
       invokable,
       {Head(invokable), "ICalc = interface(IInterface)",
        "  ['{01234567-89AB-CDEF-0123-456789ABCDEF}']",
        "  function Add(const A: Integer): Integer; stdcall;", "  procedure Reset;", "end;", "",
        "// Unit: Calc"}},
      {"signature count that differs from the method count",
       miscounted,
       {Head(miscounted), "IOdd = interface", "// damaged: 2 methods, 1 signatures"}},
      {"attribute block shorter than its own length",
       badAttributes,
       {Head(badAttributes), "IBad = interface",
        "// damaged: the attribute block does not add up"}},
      {"dynamic array", bytes, {Head(bytes), "TBytes = array of Integer;", "", "// Unit: System"}},
      {"dynamic array of dynamic arrays",
       nested,
       {Head(nested), "TMatrix = array of TBytes;", "", "// Unit: Maths"}},
      {"dynamic array without an element type",
       noElement,
       {Head(noElement), "// damaged: no element type"}},
      {"procedure of object, later layout",
       event,
       {Head(event), "TEvent = procedure (", "  Sender: Integer", ") of object;"}},
      {"stdcall function of object, 2010/XE layout",
       query,
       {Head(query), "TQuery = function (", "  Sender: Integer", "): Boolean of object; stdcall;"}},
      {"result link naming another type",
       wrongResult,
       {Head(wrongResult), "TWrong = function (", "  Sender: Integer",
        "// damaged: the data behind the parameters does not add up"}},
      {"calling convention out of range",
       badConvention,
       {Head(badConvention), "TConv = procedure (", "  Sender: Integer",
        "// damaged: the data behind the parameters does not add up"}},
  };
  // Each case opens its own core under the default version, "Delphi XE2 or later".
  for (const Case& c : cases) EXPECT_EQ(Printout(b, c.ref), c.expected) << c.what;
  // A program before 2010 prints these kinds as it always did.
  EXPECT_EQ(Printout(b, base, "Delphi 2009"),
            (Lines{Head(base), "{00000000-0000-0000-C000-000000000046}"}));
  EXPECT_EQ(Printout(b, bytes, "Delphi 2009"), (Lines{Head(bytes)}));
}

// Counts that run past the code section end the walk with a note.
TEST(ExtendedTypePrinters, CountsPastTheSectionAreDamage) {
  // Each record declares more entries than the data after it holds, so the walk would run past the
  // code section.
  struct Hostile {
    const char* what;
    std::uint8_t kind;
    ByteVector data;
    Lines tail;  // after the comment line
  };
  const Hostile hostile[] = {
      {"interface method count",
       15,
       Data{}
           .U32(0)
           .U8(0)
           .Guid("{00000000-0000-0000-0000-000000000000}")
           .Name("U")
           .U16(500)
           .U16(500)
           .Name("M")
           .bytes,
       {"IHostile = interface", "// damaged: method 1 of 500 does not add up"}},
      {"class property count",
       7,
       Data{}.U32(0x401000).U32(0).U16(9).Name("U").U16(0xFFFF).bytes,
       {"IHostile = class // VMT $401000",
        "// damaged: property 1 of 65535 runs out of the code section"}},
      {"dynamic array attribute length",
       17,
       Data{}.U32(4).U32(0).U32(0).U32(0).Name("U").U32(0).U16(0x7000).bytes,
       {"// damaged: the type data runs out of the code section"}},
  };
  for (const Hostile& h : hostile) {
    ImageBuilder b;
    // Every case uses the same name, IHostile, so the declaration lines in the tails are the same
    // across kinds.
    const Va ref = b.AddTypeInfo(h.kind, "IHostile", h.data);
    Lines expected{Head(ref)};
    expected.insert(expected.end(), h.tail.begin(), h.tail.end());
    EXPECT_EQ(Printout(b, ref), expected) << h.what;
  }
}

// A class record lists its published properties as declarations, with the
// accessors the entries give and the defaults of ordinal types.
TEST(ExtendedTypePrinters, ClassPropertiesWithAccessorsAndDefaults) {
  ImageBuilder b;
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", -2147483647 - 1, 2147483647);
  const Va align = b.AddEnum("TAlign", {"alNone", "alTop", "alClient"}, "Controls");
  const Va text = b.AddPlainType(TypeKind::UString, "string");
  // Entry fields, in order: the type link, read, write, stored, an index of 0x80000000 (which
  // prints no index), the default, a 16-bit zero, then the name.
  const auto entry = [](Data& d, Va type, std::uint32_t read, std::uint32_t write,
                        std::uint32_t stored, std::uint32_t defaultValue, std::string_view name) {
    d.U32(type)
        .U32(read)
        .U32(write)
        .U32(stored)
        .U32(0x80000000)
        .U32(defaultValue)
        .U16(0)
        .Name(name);
  };
  Data d;
  d.U32(0x401000).U32(0).U16(3).Name("Controls").U16(3);
  // Accessors by their top byte: 0xFF000010 prints "field +$10", 0xFE000040 prints "virtual +$40",
  // and a plain address such as 0x00401234 prints "code at $401234". A stored value of 1 prints
  // nothing, while 0 prints "stored False".
  entry(d, integer, 0xFF000010, 0x00401234, 1, 0, "Left");
  // Default 2 is printed as the enumeration's third name, alClient. The string property's default
  // is not printed at all.
  entry(d, align, 0xFF000014, 0xFE000040, 1, 2, "Align");
  entry(d, text, 0xFF000018, 0xFF000018, 0, 0, "Caption");
  const Va ref = b.AddTypeInfo(7, "TControl", d.bytes);
  EXPECT_EQ(
      Printout(b, ref),
      (Lines{Head(ref), "TControl = class // VMT $401000",
             "  property Left: Integer read {field +$10} write {code at $401234} default 0;",
             "  property Align: TAlign read {field +$14} write {virtual +$40} default alClient;",
             "  property Caption: string read {field +$18} write {field +$18} stored False;",
             "end;", "", "// Unit: Controls"}));
}

// A property that reads or writes a field names it where the class, or an
// ancestor, has one field at that offset: its published fields and those
// its extended type information lists, of any visibility. Where two fields
// share an offset, or none is there, the offset stays.
TEST(ExtendedTypePrinters, FieldAccessorsByTheirFieldsNames) {
  ImageBuilder b{VmtLayout::Delphi2009};
  // Deliberately left without a comment: the reason for the entry point is not shown.
  b.SetEntryPoint(b.AddCode({0xC3}));
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", 0, 100);
  const ClassHandle tobject = b.AddClass({.name = "TObject"});
  const ClassHandle base = b.AddClass({.name = "TBase",
                                       .parent = tobject.ref,
                                       .fields = {{"FOwner", 4, tobject.ref}},
                                       .instanceSize = 8});
  // TChild lists three private fields; FA and FB overlay each other at $C.
  Data fields;
  // The classic part (a 16-bit count of 0 and a 32-bit 0) comes first. The extended part, from the
  // count of 3 onwards, is passed to the builder by skipping those 6 bytes.
  fields.U16(0).U32(0).U16(3);
  for (const auto& [name, offset] :
       {std::pair<const char*, std::uint32_t>{"FCaption", 8}, {"FA", 0xC}, {"FB", 0xC}}) {
    // Per field: a flags byte, the type link, the offset, the name and an empty attribute block.
    fields.U8(0).U32(integer).U32(offset).Name(name).NoAttributes();
  }
  Data methods;
  methods.U16(0).U16(0).U16(0);
  const ClassHandle child =
      b.AddClass({.name = "TChild",
                  .parent = base.ref,
                  .instanceSize = 0x10,
                  .keepEmptyTables = true,
                  .extendedFieldData = {fields.bytes.begin() + 6, fields.bytes.end()},
                  .extendedMethodData = {methods.bytes.begin() + 2, methods.bytes.end()}});
  // The compiler's tables end where the next one the VMT points to begins.
  const VmtSlots s = SlotsOf(VmtLayout::Delphi2009);
  // Pointing the next slots at the ends of the two tables places the extended data appended to
  // each table inside that table's end.
  b.PokeDword(child.vmt + static_cast<Va>(s.autoTable),
              child.fieldTable + static_cast<Va>(fields.bytes.size()));
  b.PokeDword(child.vmt + static_cast<Va>(s.dynamicTable),
              child.methodTable + static_cast<Va>(methods.bytes.size()));
  Data d;
  // The class record lists four properties, each with stored 1 and both index and default set to
  // 0x80000000, so none prints a default. A write of 0 prints no write clause.
  d.U32(child.vmt).U32(0).U16(4).Name("Units").U16(4);
  const auto entry = [&d, integer](std::uint32_t read, std::uint32_t write, std::string_view name) {
    d.U32(integer).U32(read).U32(write).U32(1).U32(0x80000000).U32(0x80000000).U16(0).Name(name);
  };
  entry(0xFF000008, 0xFF000008, "Caption");
  // Offset 4 is FOwner, which TBase declares, so an ancestor's field is found too.
  entry(0xFF000004, 0, "Owner");
  // Offset $C holds both FA and FB, and +$10 equals the instance size, where no field lies. In
  // both cases the raw offset is printed.
  entry(0xFF00000C, 0, "Overlaid");
  entry(0xFF000010, 0, "Beyond");
  const Va ref = b.AddTypeInfo(7, "TChild", d.bytes);

  OpenedImage image(b, false);
  // The version is set before ScanClasses, which reads the extended field tables that resolve the
  // names.
  image->SetCompilerVersion("Embarcadero Delphi 2010 - 12");
  image->ScanClasses();
  const ClassRtti* rtti = image->Rtti().Find(child.ref);
  ASSERT_NE(rtti, nullptr);
  // The field and method tables must scan without damage. Otherwise the names below could not be
  // resolved.
  ASSERT_TRUE(rtti->damage.empty()) << rtti->damage.front();
  const TextList* text = image->GetTypeInfoText(ref);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Texts(text),
            (Lines{Head(ref), fmt::format("TChild = class // VMT ${:X}", child.vmt),
                   "  property Caption: Integer read FCaption write FCaption;",
                   "  property Owner: Integer read FOwner;",
                   "  property Overlaid: Integer read {field +$C};",
                   "  property Beyond: Integer read {field +$10};", "end;", "", "// Unit: Units"}));
}

// Inno Setup 6's setup programs (Delphi 10.3 and 11): every interface,
// dynamic array, method type and class record walks to its end, and the
// printouts name what the source declares.
TEST(ExtendedTypePrinters, RealProgramsWalkEveryRecordToItsEnd) {
  for (const char* version : {"6.2.0", "6.3.1"}) {
    std::string why;
    const auto path = RealPackageFile(version, "Setup.e32", &why);
    // The test is skipped, not failed, when the program file cannot be obtained. why carries the
    // reason.
    if (!path) GTEST_SKIP() << "Setup.e32 " << version << " cannot be had: " << why;
    TQUIVACORE core;
    core.OpenFile(*path);
    // The version is detected from the file itself, not stated.
    core.SetCompilerVersion(core.DetectCompilerVersion());
    core.ScanTypeInfos();
    std::map<std::string, Lines> printouts;
    for (const auto& type : *core.GetTypeInfoList()) {
      Lines lines;
      if (const TextList* text = core.GetTypeInfoText(type.value)) {
        for (const auto& entry : *text) {
          // No line of any printout may be a damage note.
          EXPECT_FALSE(entry.text.starts_with("// damaged")) << type.text << ": " << entry.text;
          lines.push_back(entry.text);
        }
      }
      // emplace keeps the first printout when two types share a name.
      printouts.emplace(type.text, std::move(lines));
    }
    // A missing type or line yields "(none)", so a failure shows readable text instead of indexing
    // out of range.
    const auto line = [&](const std::string& type, std::size_t i) {
      const Lines& lines = printouts[type];
      return i < lines.size() ? lines[i] : std::string("(none)");
    };
    EXPECT_EQ(line("IInterface", 1), "IInterface = interface") << version;
    EXPECT_EQ(line("IInterface", 2), "  ['{00000000-0000-0000-C000-000000000046}']") << version;
    EXPECT_EQ(line("TArray<System.Byte>", 1), "TArray<System.Byte> = array of Byte;") << version;
    EXPECT_EQ(line("TNotifyEvent", 3), ") of object;") << version;
    EXPECT_TRUE(line("TComponent", 1).starts_with("TComponent = class(TPersistent) // VMT $"))
        << version;
    // The core here never runs ScanClasses, and the expected Tag line keeps the raw offset +$C,
    // not a field name.
    EXPECT_EQ(line("TComponent", 3),
              "  property Tag: NativeInt read {field +$C} write {field +$C} default 0;")
        << version;
  }
}

}  // namespace
}  // namespace quiva::testing
