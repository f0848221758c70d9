// quiva-fuzz-corpus: writes the seed corpus of the fuzz targets, made by the
// project's image builder, into a folder (generated at run time, never kept
// in the repository):
//   OUT/image       the bundled sample, the structured target's program in
//                   each VMT layout, and one small image per type kind
//   OUT/structured  the structured target's inputs: each layout unchanged,
//                   and each with one edit
//   OUT/decoder     the sample's code section behind each option byte (32- and
//                   64-bit code)
//   OUT/forms       form streams of every value type, flags and nesting
//                   (option byte 0), and a program with form resources (1)
//   OUT/symbols     programs with import directories (several descriptors
//                   per DLL, ordinals, bound, without a lookup table), export
//                   directories (names, ordinals only, forwarders), import
//                   thunks and text constants of each kind that code loads
//   OUT/rtti        extended type information of both layouts (RttiImage.h)
//   OUT/qsig        signature files: the one made from the test kit's package
//                   (LibraryImages.h), and one with a 64-bit package, classes
//                   and every optional part empty
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "FormStreamBuilder.h"
#include "ImageBuilder.h"
#include "LibraryImages.h"
#include "NamesProgram.h"
#include "Pe64Parts.h"
#include "RttiImage.h"
#include "SampleImage.h"
#include "StructuredImage.h"
#include "core/PeImage.h"
#include "signatures/SignatureFile.h"
#include "signatures/SignatureMaker.h"

namespace {

using quiva::TypeKind;
using quiva::testing::ByteVector;
using quiva::testing::ImageBuilder;
using quiva::testing::Va;
using quiva::testing::VmtLayout;

void Write(const std::filesystem::path& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A program with one type-information record of the given kind, a class
// using it where the kind is a class, and a routine at the entry point.
ByteVector OneTypeImage(std::uint8_t kind, VmtLayout layout) {
  ImageBuilder b(layout);
  const Va boolean = b.AddEnum("Boolean", {"False", "True"}, "System");
  switch (static_cast<TypeKind>(kind)) {
    case TypeKind::Integer:
    case TypeKind::Char:
    case TypeKind::WChar:
      b.AddOrdinal(static_cast<TypeKind>(kind), "TOrdinal", -5, 300);
      break;
    case TypeKind::Enumeration:
      b.AddEnum({.name = "TSub", .unit = "Unit1", .low = 0, .high = 1, .base = boolean});
      break;
    case TypeKind::Float:
      b.AddFloat("Extended", 2);
      break;
    case TypeKind::Set:
      b.AddSet("TBooleans", boolean);
      break;
    case TypeKind::Class: {
      const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
      b.AddClass({.name = "TThing", .parent = tobject.ref, .unit = "Unit1"});
      break;
    }
    case TypeKind::Method:
      b.AddMethodType({.name = "TEvent",
                       .kind = 1,
                       .params = {{.flags = 2, .name = "A", .type = "Integer"},
                                  {.flags = 32, .name = "B", .type = "string"}},
                       .result = "Boolean"});
      break;
    case TypeKind::Array:
      b.AddStaticArray("TPair", 2, 2, boolean);
      break;
    case TypeKind::Record:
      b.AddRecord("TRec", 8, {{boolean, 0}, {boolean, 4}});
      break;
    case TypeKind::Interface:
      b.AddInterface({.name = "IThing",
                      .guid = quiva::testing::ParseGuid("{00020400-0000-0000-C000-000000000046}"),
                      .unit = "Unit1"});
      break;
    default:
      b.AddPlainType(static_cast<TypeKind>(kind), "TPlain", ByteVector(12, 0));
      break;
  }
  b.SetEntryPoint(b.AddCode({0x55, 0x8B, 0xEC, 0x8B, 0x45, 0x08, 0x5D, 0xC3}));
  return b.Bytes();
}

// Form streams that together use every value type, each flag, child
// positions, nested components and collections.
std::vector<ByteVector> FormStreams() {
  using quiva::testing::FormStreamBuilder;
  std::vector<ByteVector> streams;
  FormStreamBuilder all;
  all.Object("TForm1", "Form1", 1)
      .Prop("A")
      .Null()
      .Prop("B")
      .Int8(-5)
      .Prop("C")
      .Int16(1000)
      .Prop("D")
      .Int32(100000)
      .Prop("E")
      .Extended({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})
      .Prop("F")
      .Str("Don't\r\n\xE9")
      .Prop("G")
      .Ident("alClient")
      .Prop("H")
      .False()
      .Prop("I")
      .True()
      .Prop("J")
      .Binary({1, 2, 3})
      .Prop("K")
      .Set({"akLeft", "akTop"})
      .Prop("L")
      .LStr(std::string(80, 'x'))
      .Prop("M")
      .Nil()
      .Prop("N")
      .Single(2.5f)
      .Prop("O")
      .Currency(15000)
      .Prop("P")
      .Date(40000.25)
      .Prop("Q")
      .WStr(u"\u4F60A")
      .Prop("R")
      .Int64(-9000000000)
      .Prop("S")
      .Utf8("\xC3\xA9")
      .Prop("T")
      .Double(0.1)
      .Prop("U")
      .List()
      .Str("a")
      .Int8(1)
      .End()
      .Prop("V")
      .Collection()
      .List()
      .Prop("Width")
      .Int8(50)
      .End()
      .Int8(3)
      .List()
      .End()
      .End()
      .Prop("OnClick")
      .Ident("FormClick")
      .End()
      .Object("TPanel", "Panel1", 2, 3)
      .End()
      .Object("TButton", "Button1")
      .Prop("Left")
      .Int8(8)
      .End()
      .End()
      .End()
      .Object("TFrame1", "Frame11", 4)
      .End()
      .End()
      .End();
  streams.push_back(all.Bytes());
  streams.push_back(FormStreamBuilder().Object("TForm2", "Form2").End().End().Bytes());
  return streams;
}

// A program whose entry routine calls an import through its thunk and one
// through its slot, and loads a text constant of each kind; imports and
// exports in every form the readers know.
ByteVector SymbolsImage(bool bound) {
  using quiva::testing::OpWith;
  ImageBuilder b;
  const auto imports = b.AddImports(
      {{.dll = "kernel32.dll",
        .functions = {{.name = "GetModuleHandleA", .hint = 3}},
        .bound = bound},
       {.dll = "user32.dll", .functions = {{.ordinal = 12}, {.name = "MessageBoxA"}}},
       {.dll = "kernel32.dll", .functions = {{.name = "ExitProcess"}}, .noLookupTable = true}});
  const Va thunk = b.AddCode(OpWith({0xFF, 0x25}, imports.addressSlots[0][0]));
  const Va constants[] = {b.AddLongString("Long text"), b.AddUnicodeString(u"Unicode text"),
                          b.AddShortString("Short text"), b.AddBytes({'Z', 'e', 'r', 'o', 0}, 1)};
  const Va routine = b.Here() + (4 - b.Here() % 4) % 4;
  ByteVector code = OpWith({0xE8}, thunk - (routine + 5));
  const ByteVector slotCall = OpWith({0xFF, 0x15}, imports.addressSlots[1][1]);
  code.insert(code.end(), slotCall.begin(), slotCall.end());
  for (const Va constant : constants) {
    const ByteVector load = OpWith({0xB8}, constant);
    code.insert(code.end(), load.begin(), load.end());
  }
  code.push_back(0xC3);
  b.AddCode(code);
  b.SetEntryPoint(routine);
  b.AddExports("symbols.dll", 5,
               {{.name = "Routine", .address = routine},
                {.address = thunk},
                {.name = "Forwarded", .forwarder = "NTDLL.RtlAllocateHeap"}});
  return b.Bytes();
}

// The signature files of OUT/qsig.
std::vector<ByteVector> SignatureSeeds() {
  const quiva::testing::LibraryPackage package;
  quiva::PeImage image(package.b.Bytes());
  image.ReadHeaders();
  quiva::SignatureFile made;
  made.packages.push_back(quiva::MakePackageSignatures(image, "rtltest.bpl"));
  quiva::SignatureFile small;
  quiva::PackageSignatures wide{.machine = quiva::kMachineAmd64,
                                .package = "rtl280.bpl",
                                .version = "Delphi 10.4",
                                .routines = {},
                                .classes = {}};
  wide.routines.push_back({.name = "System.@Halt0",
                           .length = 40,
                           .window = ByteVector(32, 0x90),
                           .mask = {{.offset = 1, .length = 4}, {.offset = 36, .length = 4}},
                           .checksum = 0x0123456789ABCDEF,
                           .callees = {"System.@LStrAsg", ""}});
  wide.routines.back().window[1] = wide.routines.back().window[2] = wide.routines.back().window[3] =
      wide.routines.back().window[4] = 0;
  wide.routines.push_back({.name = "System.Move", .length = 1, .window = {0xC3}});
  wide.classes.push_back({.name = "System.TObject", .slotNames = {"", "System.TObject.Destroy"}});
  small.packages.push_back(std::move(wide));
  small.packages.push_back({.machine = quiva::kMachineI386,
                            .package = "empty.bpl",
                            .version = "",
                            .routines = {},
                            .classes = {}});
  return {quiva::WriteSignatureFile(made), quiva::WriteSignatureFile(small),
          quiva::WriteSignatureFile({})};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    for (const char* sub : {"image", "structured", "decoder", "forms", "symbols", "rtti", "qsig"}) {
      std::filesystem::create_directories(root / sub);
    }
    const std::vector<ByteVector> signatures = SignatureSeeds();
    for (std::size_t i = 0; i < signatures.size(); ++i) {
      Write(root / "qsig" / ("signatures-" + std::to_string(i) + ".qsig"), signatures[i]);
    }
    Write(root / "rtti" / "delphi2010", quiva::fuzz::RttiSeed(false));
    Write(root / "rtti" / "later", quiva::fuzz::RttiSeed(true));
    const quiva::testing::SampleImage sample = quiva::testing::BuildSampleImage();
    Write(root / "image" / "sample.exe", sample.bytes);

    const VmtLayout layouts[] = {VmtLayout::Delphi2To3, VmtLayout::Delphi4To2007,
                                 VmtLayout::Delphi2009};
    for (std::uint8_t i = 0; i < 3; ++i) {
      Write(root / "image" / ("program-" + std::to_string(i) + ".exe"),
            quiva::fuzz::BuildProgram(layouts[i]).bytes);
      Write(root / "structured" / ("layout-" + std::to_string(i)), {i});
      // One edit of each operation on a VMT slot, so that every operation has a seed.
      for (std::uint8_t op = 0; op < 8; ++op) {
        Write(root / "structured" / ("layout-" + std::to_string(i) + "-op-" + std::to_string(op)),
              {i, op, static_cast<std::uint8_t>(40 + 7 * op), 0, 0x10, 0, 0, 0});
      }
    }
    // 64-bit programs of both VMT layouts, with their exception directory.
    for (const std::int32_t selfPointer : {-200, -176}) {
      ImageBuilder wide;
      quiva::testing::Pe64Parts parts(wide, 1);
      const std::uint64_t code = parts.AddCode({0x48, 0x83, 0xEC, 0x28, 0xC3});
      const auto root64 = parts.AddClass({.name = "TObject", .selfPointer = selfPointer});
      parts.AddClass({.name = "TForm1",
                      .parent = root64.reference,
                      .virtualMethods = {code},
                      .selfPointer = selfPointer});
      const std::uint32_t start = parts.Rva(static_cast<quiva::testing::Va>(code));
      parts.AddExceptionDirectory({{start, start + 5, 0}});
      Write(root / "image" / ("program64-" + std::to_string(-selfPointer) + ".exe"), wide.Bytes());
    }
    for (std::uint8_t kind = 1; kind <= 18; ++kind) {
      Write(root / "image" / ("kind-" + std::to_string(kind) + ".exe"),
            OneTypeImage(kind, layouts[kind % 3]));
    }

    const std::vector<ByteVector> streams = FormStreams();
    for (std::size_t i = 0; i < streams.size(); ++i) {
      ByteVector seed = {0};
      seed.insert(seed.end(), streams[i].begin(), streams[i].end());
      Write(root / "forms" / ("stream-" + std::to_string(i)), seed);
    }
    ImageBuilder withForms;
    withForms.AddBytes({0xC3});
    withForms.AddResources({{.name = std::string("TFORM1"), .data = streams[0]},
                            {.name = std::string("TFORM2"), .data = streams[1]},
                            {.type = std::uint16_t{3}, .name = std::uint16_t{1}, .data = {1}}});
    ByteVector image = {1};
    const ByteVector built = withForms.Bytes();
    image.insert(image.end(), built.begin(), built.end());
    Write(root / "forms" / "program-with-forms", image);

    Write(root / "symbols" / "imports-exports-texts", SymbolsImage(false));
    Write(root / "symbols" / "bound-imports", SymbolsImage(true));
    quiva::testing::NamesProgram names;
    names.b.SetEntryPoint(names.routine);
    Write(root / "symbols" / "names-program", names.b.Bytes());

    // The sample's code section: from the first section's raw data to its end.
    const ByteVector& bytes = sample.bytes;
    const std::uint32_t rawSize = bytes[0x178 + 16] | bytes[0x178 + 17] << 8 |
                                  bytes[0x178 + 18] << 16 | bytes[0x178 + 19] << 24;
    const std::uint32_t rawAt = bytes[0x178 + 20] | bytes[0x178 + 21] << 8 |
                                bytes[0x178 + 22] << 16 | bytes[0x178 + 23] << 24;
    for (std::uint8_t options = 0; options < 8; ++options) {
      ByteVector code = {options};
      code.insert(
          code.end(), bytes.begin() + rawAt,
          bytes.begin() + std::min<std::size_t>(bytes.size(), std::size_t{rawAt} + rawSize));
      Write(root / "decoder" / ("sample-code-" + std::to_string(options)), code);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
