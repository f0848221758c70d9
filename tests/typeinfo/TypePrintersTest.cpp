// The type declaration printers, run through a real core over images stated
// with the image builder. Expected lines are written out in full: the exact
// text is the behaviour.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ImageBuilder.h"
#include "analysis/QuivaCore.h"
#include "core/Errors.h"
#include "typeinfo/TypePrinters.h"

namespace quiva::testing {
namespace {

using Lines = std::vector<std::string>;

// Upper-case hex with no prefix and no leading zeros, matching the printers' "$" numbers.
std::string Hex(std::uint32_t v) { return fmt::format("{:X}", v); }

// It also checks that every printed line carries a value of 0.
Lines LinesOf(const TextList& list) {
  Lines lines;
  for (const auto& entry : list) {
    EXPECT_EQ(entry.value, 0u) << entry.text;
    lines.push_back(entry.text);
  }
  return lines;
}

// An image opened by a fresh core.
class Opened {
 public:
  // file_ is declared first, so the file exists before the core opens it. Nothing is scanned: the
  // printers read the records directly.
  explicit Opened(const ImageBuilder& b) : file_(b.WriteTemp()) { core_.OpenFile(file_.Path()); }
  TQUIVACORE& core() { return core_; }

  // The printout through the core's operation; nullopt stands for none.
  std::optional<Lines> Text(Va ref) {
    const TextList* list = core_.GetTypeInfoText(ref);
    // nullopt keeps "no printout" apart from an empty printout, which the kind tests below tell
    // apart.
    if (list == nullptr) return std::nullopt;
    return LinesOf(*list);
  }

 private:
  TempFile file_;
  TQUIVACORE core_;
};

// The temporary Opened lives to the end of the full expression, so the lines are copied out before
// its file goes away.
std::optional<Lines> Printout(const ImageBuilder& b, Va ref) { return Opened(b).Text(ref); }

// The type-data address of a record named name: the data follows the name.
Va DataOf(Va ref, std::string_view name) { return ref + 6 + static_cast<Va>(name.size()); }

// Bounds are printed as unsigned 32-bit hex: -128 prints as $FFFFFF80 and 127 as $7F. No
// declaration line follows the comment line.
TEST(OrdinalPrinter, PrintsTheRangeUnsignedForEveryOrdinalKind) {
  struct Case {
    TypeKind kind;
    const char* name;
    std::int32_t low, high;
    const char* range;
  };
  const Case cases[] = {
      {TypeKind::Integer, "Integer", -2147483647 - 1, 2147483647, "$80000000..$7FFFFFFF"},
      {TypeKind::Integer, "ShortInt", -128, 127, "$FFFFFF80..$7F"},
      {TypeKind::Char, "AnsiChar", 0, 255, "$0..$FF"},
      {TypeKind::WChar, "WideChar", 0, 65535, "$0..$FFFF"},
      // An empty name puts the type data right behind the length byte.
      {TypeKind::Integer, "", -1, 0, "$FFFFFFFF..$0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuilder b;
    const Va ref = b.AddOrdinal(c.kind, c.name, c.low, c.high);
    EXPECT_EQ(Printout(b, ref), (Lines{"// $" + Hex(ref), c.range}));
  }
}

TEST(EnumPrinter, PrintsValueNamesAndTheUnit) {
  struct Case {
    const char* what;
    EnumSpec spec;
    Lines body;  // the lines between "Name = (" and ");"
    Lines tail;  // the lines after ");"
  };
  // Every value but the last ends in a comma. The blank line and the unit line appear when the
  // unit name is empty or a plain identifier, and are dropped for a dotted name or one with a
  // blank.
  const Case cases[] = {
      {"three values",
       {.name = "TAlign", .values = {"alNone", "alTop", "alClient"}, .unit = "Controls"},
       {"  alNone,", "  alTop,", "  alClient"},
       {"", "// Unit: Controls"}},
      {"one value has no comma",
       {.name = "TOne", .values = {"oOnly"}, .unit = "U"},
       {"  oOnly"},
       {"", "// Unit: U"}},
      // -128 > 127 compared as unsigned: the printer takes the range 0..1.
      {"lowest above highest as unsigned",
       {.name = "TSigned", .values = {"sMinus", "sPlus"}, .unit = "U", .low = -128, .high = 127},
       {"  sMinus,", "  sPlus"},
       {"", "// Unit: U"}},
      {"a range not starting at 0",
       {.name = "TMid", .values = {"m5", "m6"}, .unit = "U", .low = 5, .high = 6},
       {"  m5,", "  m6"},
       {"", "// Unit: U"}},
      {"empty unit name still prints the unit lines",
       {.name = "TNoUnit", .values = {"a", "b"}, .unit = ""},
       {"  a,", "  b"},
       {"", "// Unit: "}},
      {"dotted unit name is no identifier",
       {.name = "TDotted", .values = {"a"}, .unit = "Vcl.Forms"},
       {"  a"},
       {}},
      {"unit name with a blank is no identifier",
       {.name = "TBlank", .values = {"a"}, .unit = "My Unit"},
       {"  a"},
       {}},
      // Names are the image's bytes; nothing converts them on the way.
      {"names keep their bytes",
       {.name = "TCaf\xE9", .values = {"caf\xE9"}, .unit = "U"},
       {"  caf\xE9"},
       {"", "// Unit: U"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    const Va ref = b.AddEnum(c.spec);
    // Expected printout: the comment line, "Name = (", the body lines, ");", then the tail lines.
    Lines expected = {"// $" + Hex(ref), c.spec.name + " = ("};
    expected.insert(expected.end(), c.body.begin(), c.body.end());
    expected.push_back(");");
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Printout(b, ref), expected);
  }
}

// A record with a base link prints "see:" and the base's name instead of value names.
TEST(EnumPrinter, SubrangeNamesItsBaseAndReadsTheUnitRightAfterTheBase) {
  ImageBuilder b;
  const Va base = b.AddEnum("TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable"}, "Forms");
  const Va sub =
      b.AddEnum({.name = "TBorderStyle", .unit = "Forms", .low = 0, .high = 1, .base = base});
  EXPECT_EQ(Printout(b, sub), (Lines{"// $" + Hex(sub), "TBorderStyle = (", "see: TFormBorderStyle",
                                     ");", "", "// Unit: Forms"}));
}

TEST(FloatPrinter, NamesTheFloatTypeAndShowsTheTypeDataAddress) {
  // Float type bytes 0 to 4 have names. 5, 7 and 255 all print "Unknown".
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0, "Single"}, {1, "Double"},  {2, "Extended"}, {3, "Comp"},
      {4, "Curr"},   {5, "Unknown"}, {7, "Unknown"},  {255, "Unknown"}};
  for (const auto& [floatType, floatName] : cases) {
    SCOPED_TRACE(floatName);
    ImageBuilder b;
    const Va ref = b.AddFloat("TReal", floatType);
    // Here the comment line holds the address of the type data, DataOf(ref, "TReal"), which is ref
    // + 11, followed by a colon.
    EXPECT_EQ(Printout(b, ref), (Lines{"// $" + Hex(DataOf(ref, "TReal")) + ":",
                                       std::string("TReal = type ") + floatName + ";"}));
  }
}

TEST(SetPrinter, NamesTheElementType) {
  ImageBuilder b;
  const Va align = b.AddEnum("TAlign", {"alNone", "alTop"}, "Controls");
  const Va set = b.AddSet("TAlignSet", align);
  // The set's comment line shows the record's own address, again with a colon.
  EXPECT_EQ(Printout(b, set), (Lines{"// $" + Hex(set) + ":", "TAlignSet = set of TAlign;"}));
}

TEST(ClassPrinter, PrintsUnitVmtAndParentWhenThereIsOne) {
  ImageBuilder b;
  const ClassHandle root = b.AddClass({.name = "TPersistent", .unit = "Classes"});
  const ClassHandle child =
      b.AddClass({.name = "TComponent", .parent = root.ref, .unit = "Classes", .propCount = 2});
  Opened image(b);
  // Following the layout the Data helper in the extended tests writes, the VMT link, the parent
  // link and a 16-bit count (4 + 4 + 2 bytes) precede the unit name. The "@:" line shows that
  // name's address.
  const Va rootUnit = DataOf(root.typeInfo, "TPersistent") + 10;
  EXPECT_EQ(image.Text(root.typeInfo),
            (Lines{"Classes.TPersistent", "@: $" + Hex(rootUnit), "VMT: $" + Hex(root.vmt)}));
  const Va childUnit = DataOf(child.typeInfo, "TComponent") + 10;
  // The classic class printer prints no comment line: it starts with unit.name. The "Parent:" line
  // appears only when there is a parent.
  EXPECT_EQ(image.Text(child.typeInfo), (Lines{"Classes.TComponent", "@: $" + Hex(childUnit),
                                               "VMT: $" + Hex(child.vmt), "Parent: TPersistent"}));
}

TEST(MethodPrinter, ParameterFlagsChooseTheKeyword) {
  // Later rules win: const over var, both over the flags 8 and 16, which
  // print nothing; other flags keep their raw form.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0x00, "  Value: Integer"},       {0x01, "  var Value: Integer"},
      {0x02, "  const Value: Integer"}, {0x03, "  const Value: Integer"},
      {0x04, "  {$4} Value: Integer"},  {0x20, "  {$20} Value: Integer"},
      {0x08, "  Value: Integer"},       {0x10, "  Value: Integer"},
      {0x09, "  var Value: Integer"},   {0x12, "  const Value: Integer"},
      {0x0C, "  Value: Integer"},       {0xE4, "  {$E4} Value: Integer"},
  };
  // Worked cases: 0x0C is 4|8, and 8 wins, so nothing prints. 0x12 is 2|16, so const prints. 0xE4
  // holds none of 1, 2, 8 or 16, so it stays raw as {$E4}.
  for (const auto& [flags, line] : cases) {
    SCOPED_TRACE(static_cast<int>(flags));
    ImageBuilder b;
    const Va ref = b.AddMethodType(
        {.name = "TProc", .params = {{.flags = flags, .name = "Value", .type = "Integer"}}});
    EXPECT_EQ(Printout(b, ref), (Lines{"// $" + Hex(ref), "TProc = procedure (", line, ");"}));
  }
}

TEST(MethodPrinter, PrintsKindParametersAndResult) {
  struct Case {
    const char* what;
    MethodTypeSpec spec;
    Lines expected;  // after the comment line
  };
  // Parameters are separated by ";" after all but the last. A function puts its result after the
  // closing bracket, as "): Type;".
  const Case cases[] = {
      {"procedure of two parameters",
       {.name = "TCloseQueryEvent",
        .params = {{.name = "Sender", .type = "TObject"},
                   {.flags = 1, .name = "CanClose", .type = "Boolean"}}},
       {"TCloseQueryEvent = procedure (", "  Sender: TObject;", "  var CanClose: Boolean", ");"}},
      {"procedure without parameters", {.name = "TProc"}, {"TProc = procedure (", ");"}},
      {"function without parameters: the result follows the count",
       {.name = "TFunc", .kind = 1, .result = "Integer"},
       {"TFunc = function (", "): Integer;"}},
      {"function with a parameter",
       {.name = "TGetText",
        .kind = 1,
        .params = {{.flags = 2, .name = "Index", .type = "Integer"}},
        .result = "string"},
       {"TGetText = function (", "  const Index: Integer", "): string;"}},
      {"kind names print in lower case",
       {.name = "TCF", .kind = 5, .params = {{.name = "A", .type = "B"}}},
       {"TCF = classfunction (", "  A: B", ");"}},
      {"last kind of the table", {.name = "TSF", .kind = 9}, {"TSF = safefunction (", ");"}},
      {"kind beyond the table", {.name = "TX", .kind = 10}, {"TX = unknown (", ");"}},
      {"highest kind byte", {.name = "TY", .kind = 255}, {"TY = unknown (", ");"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    const Va ref = b.AddMethodType(c.spec);
    Lines expected = {"// $" + Hex(ref)};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(Printout(b, ref), expected);
  }
}

TEST(ArrayPrinter, TakesTheFirstCodeSectionAddressAmongTheFirstHundredValues) {
  ImageBuilder b;
  const Va element = b.AddPlainType(TypeKind::UString, "UnicodeString");
  const Va staticArray = b.AddStaticArray("TNames", 16, 4, element);
  // Values below the image base are no addresses; the element type is the
  // 100th value in one record and the 101st in the other.
  std::vector<std::uint32_t> values(99, 0x10);
  values.push_back(element);
  const Va last = b.AddArray("TLast", values);
  // Inserting one value in front moves the element link from the 100th to the 101st value, beyond
  // the scan, so only the comment line is printed.
  values.insert(values.begin(), 0x10);
  const Va beyond = b.AddArray("TBeyond", values);
  Opened image(b);
  EXPECT_EQ(image.Text(staticArray), (Lines{"// $" + Hex(staticArray), "array of UnicodeString"}));
  EXPECT_EQ(image.Text(last), (Lines{"// $" + Hex(last), "array of UnicodeString"}));
  EXPECT_EQ(image.Text(beyond), (Lines{"// $" + Hex(beyond)}));
}

TEST(RecordPrinter, ListsTheFinalizedFields) {
  ImageBuilder b;
  const Va ustring = b.AddPlainType(TypeKind::UString, "UnicodeString");
  const Va intf = b.AddInterface({.name = "IInterface", .flags = 0});
  const Va rec = b.AddRecord("TSearchRec", 0x250, {{ustring, 0x14}, {intf, 0x24C}});
  const Va empty = b.AddRecord("TPoint", 8, {});
  Opened image(b);
  // The comment line shows the type data address plus 4. Every record prints the fixed two-line
  // note. Each listed field prints its type name and offset.
  EXPECT_EQ(
      image.Text(rec),
      (Lines{"// $" + Hex(DataOf(rec, "TSearchRec") + 4), "// Please note that not all fields",
             "// are listed here", "TSearchRec = record // size=$250",
             "  field: UnicodeString; // ofs=$14", "  field: IInterface; // ofs=$24C", "end;"}));
  EXPECT_EQ(image.Text(empty),
            (Lines{"// $" + Hex(DataOf(empty, "TPoint") + 4), "// Please note that not all fields",
                   "// are listed here", "TPoint = record // size=$8", "end;"}));
}

TEST(InterfacePrinter, PrintsParentAndGuidEachWhenPresent) {
  ImageBuilder b;
  const Va root = b.AddInterface({.name = "IInterface", .flags = 0});
  // Distinct bytes show the byte order of each part of the GUID.
  const Guid guid = ParseGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  const Va both = b.AddInterface({.name = "IBoth", .parent = root, .flags = 1, .guid = guid});
  const Va parentOnly =
      b.AddInterface({.name = "IParent", .parent = root, .flags = 2, .guid = guid});
  const Va guidOnly = b.AddInterface({.name = "IGuid", .flags = 3, .guid = guid});
  Opened image(b);
  // Flags 0 and no parent give only the comment line. Flags 1 print both PARENT and GUID, 2 prints
  // only PARENT, and 3 prints only the GUID, although IParent also holds a GUID.
  EXPECT_EQ(image.Text(root), (Lines{"// $" + Hex(root)}));
  EXPECT_EQ(image.Text(both), (Lines{"// $" + Hex(both), "PARENT=IInterface",
                                     "{01234567-89AB-CDEF-0123-456789ABCDEF}"}));
  EXPECT_EQ(image.Text(parentOnly), (Lines{"// $" + Hex(parentOnly), "PARENT=IInterface"}));
  EXPECT_EQ(image.Text(guidOnly),
            (Lines{"// $" + Hex(guidOnly), "{01234567-89AB-CDEF-0123-456789ABCDEF}"}));
}

TEST(TypeInfoText, PlainKindsPrintTheirReferenceOnly) {
  const TypeKind kinds[] = {TypeKind::String,  TypeKind::LString, TypeKind::WString,
                            TypeKind::Variant, TypeKind::Int64,   TypeKind::DynArray,
                            TypeKind::UString};
  ImageBuilder b;
  std::vector<Va> refs;
  // Extra data bytes do not matter: these kinds print only the comment line.
  for (TypeKind kind : kinds) refs.push_back(b.AddPlainType(kind, "TPlain", {0xFF, 0xFF}));
  Opened image(b);
  for (Va ref : refs) EXPECT_EQ(image.Text(ref), (Lines{"// $" + Hex(ref)}));
}

TEST(TypeInfoText, KindZeroIsNoneAndLaterKindsAreEmpty) {
  ImageBuilder b;
  const Va plain = b.AddPlainType(TypeKind::Variant, "Variant");
  const Va zero = b.AddTypeInfo(0, "TZero", {});
  const Va nineteen = b.AddTypeInfo(19, "TNineteen", {});
  const Va high = b.AddTypeInfo(255, "THigh", {});
  Opened image(b);
  // before points at the core's list, which the next call below reuses.
  const TextList* before = image.core().GetTypeInfoText(plain);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(before->Count(), 1u);
  EXPECT_EQ(image.Text(zero), std::nullopt);
  // The call that returned none still emptied the list of the previous call.
  EXPECT_EQ(before->Count(), 0u);
  // Under the default version, kinds 19 and 255 give an empty printout, not none.
  EXPECT_EQ(image.Text(nineteen), Lines{});
  EXPECT_EQ(image.Text(high), Lines{});
}

ByteVector Le32(std::uint32_t v) {
  // Little endian, low byte first, as the records store their links.
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

TEST(TypeInfoText, KindsOfDelphi2010AndLater) {
  ImageBuilder b;
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", 0, 9);
  const Va object = b.AddPlainType(TypeKind::Class, "TObject", ByteVector(16, 0));
  const Va classRef = b.AddTypeInfo(19, "TClass", Le32(object));
  const Va pointer = b.AddTypeInfo(20, "PInteger", Le32(integer));
  const Va untyped = b.AddTypeInfo(20, "PVoid", Le32(0));
  // A signature: flags, calling convention, result, count, then per parameter
  // flags, type, name and attribute data (a length that counts itself).
  ByteVector signature = {0, 1};
  for (std::uint8_t byte : Le32(integer)) signature.push_back(byte);
  signature.push_back(2);
  for (const auto& [flags, name] : {std::pair<std::uint8_t, std::string>{2, "A"}, {0, "Bee"}}) {
    signature.push_back(flags);
    for (std::uint8_t byte : Le32(integer)) signature.push_back(byte);
    signature.push_back(static_cast<std::uint8_t>(name.size()));
    signature.insert(signature.end(), name.begin(), name.end());
    signature.insert(signature.end(), {4, 0, 0xEE, 0xEE});  // attribute data of 4 bytes
  }
  // The signature is placed as raw bytes, and the procedure record below holds only a link to it.
  const Va sig = b.AddBytes(signature);
  const Va function = b.AddTypeInfo(21, "TIntFunc", Le32(sig));
  const Va noSig = b.AddTypeInfo(21, "TProc", Le32(0));
  const Va mrecord = b.AddTypeInfo(22, "TManaged", {8, 0, 0, 0, 0, 0, 0, 0});
  const Va beyond = b.AddTypeInfo(23, "TLater", {});
  Opened image(b);
  // The version is set after opening, before any printout. Under it kinds 19 to 22 are printed,
  // while 23 stays empty.
  image.core().SetCompilerVersion("Delphi XE2 or later");
  const auto head = [](Va ref) { return "// $" + Hex(ref); };
  EXPECT_EQ(image.Text(classRef), (Lines{head(classRef), "TClass = class of TObject;"}));
  EXPECT_EQ(image.Text(pointer), (Lines{head(pointer), "PInteger = ^Integer;"}));
  EXPECT_EQ(image.Text(untyped), (Lines{head(untyped), "PVoid = Pointer;"}));
  EXPECT_EQ(image.Text(function),
            (Lines{head(function), "TIntFunc = function (", "  const A: Integer;", "  Bee: Integer",
                   "): Integer; cdecl;"}));
  // A signature link of 0 prints the short form "procedure;" with no parameter list.
  EXPECT_EQ(image.Text(noSig), (Lines{head(noSig), "TProc = procedure;"}));
  // A kind-22 record prints like a classic record: the data address plus 4, the note, size $8 and
  // no fields.
  EXPECT_EQ(image.Text(mrecord), (Lines{"// $" + Hex(DataOf(mrecord, "TManaged") + 4),
                                        "// Please note that not all fields", "// are listed here",
                                        "TManaged = record // size=$8", "end;"}));
  EXPECT_EQ(image.Text(beyond), Lines{});
}

// Where a damaged record asks for more entries than any real type has, the
// printers stop at their bound. Addresses behind the code section lie in no
// section and read the file's first bytes, which these images zero, so every
// name read there is empty and every link 0. The lists are checked in place:
// a million lines are not worth copying.
TEST(PrinterBounds, EnumerationStopsAtTheNameBoundAsIfTheListEndedThere) {
  ImageBuilder b;
  // A high of -2 read as unsigned gives a value count far beyond any real type.
  const Va ref = b.AddEnum({.name = "THuge", .low = 0, .high = -2});
  // The file's first bytes are zeroed, so the reads beyond the code section find empty names.
  b.PatchFile(0, {0, 0, 0, 0});
  Opened image(b);
  const TextList* lines = image.core().GetTypeInfoText(ref);
  ASSERT_NE(lines, nullptr);
  // Comment line and "THuge = (", then kMaxEnumNames names, then ");", a blank line and the unit
  // line. The first name keeps its comma; the name at the bound has none, as a last name would.
  ASSERT_EQ(lines->Count(), 2 + kMaxEnumNames + 3);
  EXPECT_EQ((*lines)[2].text, "  ,");
  EXPECT_EQ((*lines)[1 + kMaxEnumNames].text, "  ");
  EXPECT_EQ((*lines)[2 + kMaxEnumNames].text, ");");
  EXPECT_EQ((*lines)[4 + kMaxEnumNames].text, "// Unit: ");
}

TEST(PrinterBounds, RecordStopsAtTheFieldBound) {
  ImageBuilder b;
  // Size 0x10 and a field count of 0xFFFFFFFF.
  const Va ref = b.AddTypeInfo(static_cast<std::uint8_t>(TypeKind::Record), "THuge",
                               {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  b.PatchFile(0, {0, 0, 0, 0});
  Opened image(b);
  const TextList* lines = image.core().GetTypeInfoText(ref);
  ASSERT_NE(lines, nullptr);
  // Four header lines, kMaxRecordFields fields and "end;". Every field is printed with an empty
  // type name and offset 0, since every link read there is 0.
  ASSERT_EQ(lines->Count(), 4 + kMaxRecordFields + 1);
  EXPECT_EQ((*lines)[4].text, "  field: ; // ofs=$0");
  EXPECT_EQ((*lines)[3 + kMaxRecordFields].text, "  field: ; // ofs=$0");
  EXPECT_EQ((*lines)[4 + kMaxRecordFields].text, "end;");
}

// A read past the end of the file stops the printout with the read error; the
// lines printed before it stay in the list.
TEST(PrinterReadErrors, StopWithTheLinesPrintedSoFar) {
  struct Case {
    const char* what;
    Va ref;
    Va cut;  // the file ends here
    Lines expected;
  };
  ImageBuilder b;
  std::vector<Case> cases;
  {
    const Va ref = b.AddEnum("TCut", {"cFirst", "cSecond"}, "U");
    // The cut falls at the second value name. 7 is cFirst's length byte plus its six letters.
    const Va second = DataOf(ref, "TCut") + 13 + 7;
    cases.push_back({"enumeration cut after its first name",
                     ref,
                     second,
                     {"// $" + Hex(ref), "TCut = (", "  cFirst,"}});
  }
  {
    const Va ref = b.AddMethodType(
        {.name = "TCutProc",
         .params = {{.name = "A", .type = "Integer"}, {.name = "B", .type = "Integer"}}});
    const Va secondParam = DataOf(ref, "TCutProc") + 2 + 1 + 2 + 8;
    cases.push_back({"method cut after its first parameter",
                     ref,
                     secondParam,
                     {"// $" + Hex(ref), "TCutProc = procedure (", "  A: Integer;"}});
  }
  {
    const Va ustring = b.AddPlainType(TypeKind::UString, "UnicodeString");
    const Va ref = b.AddRecord("TCutRec", 8, {{ustring, 0}, {ustring, 4}});
    const Va secondField = DataOf(ref, "TCutRec") + 8 + 8;
    cases.push_back({"record cut after its first field",
                     ref,
                     secondField,
                     {"// $" + Hex(DataOf(ref, "TCutRec") + 4),
                      "// Please note that not all fields", "// are listed here",
                      "TCutRec = record // size=$8", "  field: UnicodeString; // ofs=$0"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case truncates its own copy, so b stays whole for the next case.
    ImageBuilder cut = b;
    cut.Truncate(cut.FileOffsetOf(c.cut));
    Opened image(cut);
    TextList out;
    // PrintTypeInfo is called directly with a list the test owns, so the lines written before the
    // throw can be checked afterwards.
    EXPECT_THROW(PrintTypeInfo(image.core(), c.ref, out), EReadError);
    EXPECT_EQ(LinesOf(out), c.expected);
  }
}

}  // namespace
}  // namespace quiva::testing
