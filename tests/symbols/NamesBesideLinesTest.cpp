// Text constants, import thunks, the symbol index and the names beside a
// listing line, on built images.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <span>
#include <unordered_set>
#include <vector>

#include "NamesProgram.h"
#include "SymbolsTestSupport.h"
#include "core/LineView.h"
#include "disasm/RoutineListing.h"
#include "symbols/ImportThunks.h"
#include "symbols/LineNames.h"
#include "symbols/StringConstant.h"
#include "symbols/SymbolIndex.h"

namespace quiva::testing {
namespace {

std::string Quoted(const PeImage& image, Va va) {
  const auto c = ReadStringConstant(image, va);
  return c ? QuoteConstant(*c) : "(none)";
}

TEST(StringConstant, EachKindAndWhatIsNoText) {
  ImageBuilder b;
  const Va code = b.AddCode({0x55, 0x8B, 0xEC, 0xC3});
  const Va ansi = b.AddLongString("Inno Setup Compiler");
  const Va unicode = b.AddUnicodeString(u"Gr\u00FC\u00DFe \u20AC \U0001F600");
  const Va shortString = b.AddShortString("TForm1");
  const Va zero = b.AddBytes({'a', '"', 'b', '\r', '\n', 0}, 1);
  const Va oneChar = b.AddBytes({'x', 0}, 1);
  const Va longText = b.AddLongString(std::string(50, 'L'));
  // A -1 count and a length that runs past the section: no long string, and
  // the characters behind it do not end inside the section either.
  b.AddBytes(Le32(0xFFFFFFFF), 4);
  b.AddBytes(Le32(0x1000), 1);
  const Va runsOff = b.AddBytes({'Z', 'Z'}, 1);
  const PeImage image = Load(b);

  const std::vector<std::pair<Va, std::string>> cases = {
      {ansi, "\"Inno Setup Compiler\""},
      {unicode, "\"Gr\u00FC\u00DFe \u20AC \U0001F600\""},
      {shortString, "\"TForm1\""},
      {zero, "\"a\\\"b\\r\\n\""},
      {longText, "\"" + std::string(40, 'L') + "\"..."},
      {code, "(none)"},
      {oneChar, "(none)"},
      {runsOff, "(none)"},
      {0x7FFF0000, "(none)"},  // in no section: never the file's first bytes
  };
  for (const auto& [va, expected] : cases) {
    EXPECT_EQ(Quoted(image, va), expected) << std::hex << va;
  }
  EXPECT_EQ(ReadStringConstant(image, ansi)->kind, StringKind::Long);
  EXPECT_EQ(ReadStringConstant(image, unicode)->kind, StringKind::Unicode);
  EXPECT_EQ(ReadStringConstant(image, shortString)->kind, StringKind::Short);
  EXPECT_EQ(ReadStringConstant(image, zero)->kind, StringKind::ZeroTerminated);
}

// UTF-16 text without the long-string header: a WideString constant (its
// length in bytes in front) with any characters, and a zero-terminated text
// of Latin-1 characters only, as C++Builder writes L"...", where a text
// starts. What other readers
// take stays theirs; numbers that happen to end in a zero word are no text.
TEST(StringConstant, WideTextConstants) {
  ImageBuilder b;
  const auto utf16 = [](std::u16string_view text, bool terminated) {
    ByteVector bytes;
    for (const char16_t c : text) {
      bytes.push_back(static_cast<std::uint8_t>(c));
      bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
  };
  const auto wideString = [&](std::u16string_view text) {
    b.AddBytes(Le32(static_cast<std::uint32_t>(2 * text.size())), 4);
    return b.AddBytes(utf16(text, true), 1);
  };
  const Va wide = wideString(u"Setup \u00BB \u20AC\r\n");
  const Va cyrillic = wideString(u"\u041F\u0440\u0438\u0432\u0435\u0442");
  const Va plain = b.AddBytes(utf16(u"Hello \"you\"", true), 4);
  const Va cjk = b.AddBytes(utf16(u"\u4E2D\u6587", true), 4);        // no header: no text
  const Va numbers = b.AddBytes({0x34, 0x12, 0x78, 0x56, 0, 0}, 4);  // likewise
  const Va oneChar = b.AddBytes(utf16(u"A", true), 4);
  b.AddBytes(Le32(6), 4);
  const Va wrongLength = b.AddBytes(utf16(u"\u4E2D\u6587", true), 1);  // says 3 characters
  const Va longWide = wideString(std::u16string(70, u'W'));
  const PeImage image = Load(b);

  const std::vector<std::pair<Va, std::string>> cases = {
      {wide, "\"Setup \u00BB \u20AC\\r\\n\""},
      {cyrillic, "\"\u041F\u0440\u0438\u0432\u0435\u0442\""},
      {plain, "\"Hello \\\"you\\\"\""},
      {plain + 2, "(none)"},  // into the middle of a text
      {cjk, "(none)"},
      {numbers, "(none)"},
      {oneChar, "(none)"},
      {wrongLength, "(none)"},
      {longWide, "\"" + std::string(40, 'W') + "\"..."},
  };
  for (const auto& [va, expected] : cases) {
    EXPECT_EQ(Quoted(image, va), expected) << std::hex << va;
  }
  EXPECT_EQ(ReadStringConstant(image, wide)->kind, StringKind::Wide);
  EXPECT_EQ(ReadStringConstant(image, plain)->kind, StringKind::WideZeroTerminated);
  EXPECT_TRUE(ReadStringConstant(image, longWide)->cut);
}

// The listing of the code at `va`, as the core lists it: annotated, relative
// targets shown as addresses, spans beside each line.
LineBuffer Listing(std::span<const std::uint8_t> memory,
                   std::function<std::uint32_t(std::uint32_t)> fileOffsetOf, Va va,
                   std::map<Va, std::string> labels = {}) {
  LineBuffer view;
  const RoutineSource source{
      memory,
      std::move(fileOffsetOf),
      [&labels](std::uint32_t at) { return labels.count(at) ? labels.at(at) : std::string(); },
      [](const std::string&, std::uint32_t) {},
  };
  ListRoutineLines(source, va, true, view);
  return view;
}

TEST(LineNames, OperandFactsOfTheDecodersSpans) {
  using K = OperandKind;
  using Facts = std::vector<std::pair<K, std::uint32_t>>;
  struct Case {
    ByteVector code;  // at 00401000
    std::string text;
    Facts facts;
  };
  const std::vector<Case> cases = {
      {{0xE8, 0xFB, 0x0F, 0x00, 0x00}, "call    $00402000", {{K::Target, 0x402000}}},
      {{0x0F, 0x84, 0xFA, 0x0F, 0x00, 0x00}, "jz      $00402000", {{K::Target, 0x402000}}},
      {{0xFF, 0x25, 0x00, 0x20, 0x40, 0x00},
       "jmp     dword ptr [$00402000]",
       {{K::Memory, 0x402000}}},
      {{0xFF, 0x15, 0x00, 0x20, 0x40, 0x00},
       "call    dword ptr [$00402000]",
       {{K::Memory, 0x402000}}},
      {{0x64, 0xA1, 0x00, 0x00, 0x00, 0x00},
       "mov     eax, dword ptr fs:[$00000000]",
       {{K::Memory, 0}}},
      {{0xB8, 0x00, 0x30, 0x40, 0x00}, "mov     eax, $00403000", {{K::Immediate, 0x403000}}},
      {{0x8D, 0x05, 0x00, 0x30, 0x40, 0x00},
       "lea     eax, [$00403000]",
       {{K::Immediate, 0x403000}}},
      {{0xC7, 0x05, 0xF0, 0xA0, 0x49, 0x00, 0xAC, 0x58, 0x49, 0x00},
       "mov     dword ptr [$0049A0F0], $004958AC",
       {{K::Memory, 0x49A0F0}, {K::Immediate, 0x4958AC}}},
      {{0x33, 0xC0, 0x55, 0x68, 0x80, 0x10, 0x40, 0x00, 0x64, 0xFF, 0x30, 0x64, 0x89, 0x20},
       "{ set SEH HANDLER to $00401080 }",
       {{K::Immediate, 0x401080}}},
      {{0x81, 0xC0, 0x10, 0x00, 0x00, 0x00}, "add     eax, $00000010", {{K::Immediate, 0x10}}},
      // Numbers that are no addresses: beside a register, in a frame slot,
      // signed, short, or a jump the listing leaves relative.
      {{0x8B, 0x83, 0x00, 0xFF, 0xFF, 0xFF}, "mov     eax, [ebx+$FFFFFF00]", {}},
      {{0x8B, 0x04, 0x85, 0xF0, 0xA0, 0x49, 0x00}, "mov     eax, [$49A0F0+eax*4]", {}},
      {{0x8B, 0x85, 0x00, 0x00, 0x00, 0x10}, "mov     eax, [arg_$10000000]", {}},
      {{0x83, 0xC0, 0xF0}, "add     eax, -$10", {}},
      {{0x6A, 0x10}, "push    $10", {}},
      {{0x66, 0xB8, 0x34, 0x12}, "mov     ax, $1234", {}},
      {{0x74, 0x11}, "jz      +$11", {}},
  };
  for (const Case& c : cases) {
    ByteVector memory = c.code;
    memory.push_back(0xC3);
    memory.resize(memory.size() + 16, 0x90);  // room for the annotator's look-ahead
    const LineBuffer view = Listing(
        memory, [](std::uint32_t va) { return va - 0x401000; }, 0x401000);
    ASSERT_FALSE(view.Lines().empty());
    const std::string& line = view.Lines()[0];
    EXPECT_EQ(line, "00401000 " + c.text);
    Facts got;
    for (const OperandFact& f : OperandFactsOfLine(line, view.Spans()[0])) {
      got.emplace_back(f.kind, f.value);
    }
    EXPECT_EQ(got, c.facts) << c.text;
  }
}

TEST(LineNames, SpansThatDoNotFitTheLineAreNoFacts) {
  const std::string line = "00401000 mov     eax, $00403000";
  const TextSpan fits{SpanKind::Immediate, 22, 9, true, 0x403000};
  EXPECT_EQ(OperandFactsOfLine(line, std::vector<TextSpan>{fits}).size(), 1u);
  for (const TextSpan& bad : {TextSpan{SpanKind::Immediate, 23, 9, true, 0x403000},
                              TextSpan{SpanKind::Immediate, 0xFFFFFFF0u, 0x20, true, 1},
                              TextSpan{SpanKind::Immediate, 22, 9, false, 0}}) {
    EXPECT_TRUE(OperandFactsOfLine(line, std::vector<TextSpan>{bad}).empty()) << bad.start;
  }
}

// A program that calls an import through its thunk and loads text constants.
struct Program {
  ImageBuilder b;
  ImportHandle imports;
  Va thunk = 0, routine = 0, caption = 0, exported = 0;

  Program() {
    imports = b.AddImports({{.dll = "kernel32.dll", .functions = {{.name = "GetModuleHandleA"}}},
                            {.dll = "user32.dll", .functions = {{.ordinal = 12}}}});
    const Va slot = imports.addressSlots[0][0];
    ByteVector jump = {0xFF, 0x25};
    for (std::uint8_t byte : Le32(slot)) jump.push_back(byte);
    jump.insert(jump.end(), {0x8B, 0xC0});
    thunk = b.AddCode(jump);
    caption = b.AddUnicodeString(u"Caption");
    exported = b.AddCode({0xC3});
    b.AddExports("p.exe", 1, {{.name = "Exported", .address = exported}});
  }
};

TEST(SymbolIndex, ThunksSlotsExportsAndTheNameTableFirst) {
  Program p;
  const PeImage image = Load(p.b);
  const ImportDirectory imports = ReadImports(image);
  std::unordered_set<std::uint32_t> slots;
  for (const auto& f : imports.functions) slots.insert(f.slot);
  const auto thunks = FindImportThunks(image, slots);
  ASSERT_EQ(thunks.size(), 1u);
  EXPECT_EQ(thunks[0].address, p.thunk);
  EXPECT_EQ(thunks[0].slot, p.imports.addressSlots[0][0]);

  std::map<std::uint32_t, std::string> table = {{p.exported, "TForm1.Exported"}};
  SymbolIndex index(
      [&table](std::uint32_t va) { return table.count(va) ? table.at(va) : std::string(); },
      [](const std::string&) { return 0u; });
  index.AddImageNames(image, imports, ReadExports(image));
  const auto name = [&index](Va va) {
    const auto s = index.At(va);
    return s ? s->name : std::string("(none)");
  };
  EXPECT_EQ(name(p.thunk), "kernel32.GetModuleHandleA");
  EXPECT_EQ(index.At(p.thunk)->kind, SymbolKind::ImportThunk);
  EXPECT_EQ(name(p.imports.addressSlots[0][0]), "kernel32.GetModuleHandleA");
  EXPECT_EQ(name(p.imports.addressSlots[1][0]), "user32.#12");
  EXPECT_EQ(name(p.exported), "TForm1.Exported");  // the name table answers first
  table.clear();
  EXPECT_EQ(name(p.exported), "Exported");
  EXPECT_EQ(name(p.caption), "(none)");
  EXPECT_EQ(index.Find("kernel32.GetModuleHandleA"), p.thunk);
  EXPECT_EQ(index.Find("Exported"), p.exported);
  EXPECT_EQ(index.Find("nothing"), std::nullopt);
}

// Code loads a class from its class reference (mov eax, [ref]) and passes its
// VMT: both are named after the class. A slot that holds 0 names nothing.
TEST(SymbolIndex, AClassIsNamedAtItsReferenceAndItsVmt) {
  ImageBuilder b;
  const ClassHandle tobject = b.AddClass({.name = "TObject"});
  const ClassHandle wizard = b.AddClass({.name = "TInstallWizard", .parent = tobject.ref});
  const Va empty = b.AddBytes(Le32(0), 4);
  const PeImage image = Load(b);
  SymbolIndex index;
  index.AddClass(image, wizard.ref, "TInstallWizard");
  index.AddClass(image, empty, "TEmpty");
  ASSERT_TRUE(index.At(wizard.ref));
  EXPECT_EQ(index.At(wizard.ref)->name, "TInstallWizard");
  EXPECT_EQ(index.At(wizard.ref)->kind, SymbolKind::Class);
  ASSERT_TRUE(index.At(wizard.vmt));
  EXPECT_EQ(index.At(wizard.vmt)->name, "TInstallWizard");
  EXPECT_FALSE(index.At(0));
  EXPECT_FALSE(index.At(empty));
}

// fuzz_symbols found an import whose name holds a carriage return: the names
// beside a listing line broke the line in two. The name stays exact where
// names are data (the import list, the names of a line); where it goes
// beside a line, its control characters are escaped.
TEST(LineNames, AnImportNamedWithControlCharactersStaysOnItsLine) {
  ImageBuilder b;
  const ImportHandle imports =
      b.AddImports({{.dll = "kernel32.dll", .functions = {{.name = "Get\rModule\nHandle\x1B"}}}});
  const Va slot = imports.addressSlots[0][0];
  const Va routine = b.AddCode(OpWith({0xFF, 0x15}, slot));  // call [slot]
  b.AddCode({0xC3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
  const PeImage image = Load(b);
  const ImportDirectory read = ReadImports(image);
  ASSERT_EQ(read.functions.size(), 1u);
  EXPECT_EQ(read.functions[0].name, "Get\rModule\nHandle\x1B");
  SymbolIndex index;
  index.AddImageNames(image, read, ReadExports(image));

  const LineBuffer view = Listing(
      image.Bytes(),
      [&image](std::uint32_t va) { return image.RvaToFileOffset(va - image.ImageBase()); },
      routine);
  const auto names = NamesOfListing(index, image, view.Lines(), view.Spans());
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], std::vector<std::string>{"kernel32.Get\rModule\nHandle\x1B"});
  EXPECT_EQ(NamesNote(names[0]), "; kernel32.Get\\rModule\\nHandle\\x1B");
  const std::string line = LineWithNames(view.Lines()[0], names[0]);
  EXPECT_EQ(line, view.Lines()[0] + "  ; kernel32.Get\\rModule\\nHandle\\x1B");
  EXPECT_EQ(line.find_first_of("\r\n\x1B"), std::string::npos);
}

// The scan passes over 64-byte blocks that hold no FF 25. A thunk found at
// every offset of a block (also across into the next one), and a decoy
// whose operand starts a real thunk, are found as a byte-by-byte reading
// finds them.
TEST(ImportThunks, FoundAtEveryOffsetOfABlock) {
  const auto build = [](const std::function<ByteVector(std::uint32_t)>& codeAt) {
    ImageBuilder b;
    const auto imports = b.AddImports({{.dll = "kernel32.dll", .functions = {{.name = "A"}}}});
    const Va slot = imports.addressSlots[0][0];
    const Va at = b.AddCode(codeAt(slot));
    return std::make_tuple(Load(b), at, slot);
  };
  constexpr std::size_t kBlocks = 132;
  const auto [probe, codeVa, probeSlot] =
      build([](std::uint32_t) { return ByteVector(64 * kBlocks); });
  const std::uint32_t sectionStart = probe.CodeSection().VirtualAddress;
  const std::size_t offset = codeVa - probe.ImageBase() - sectionStart;

  std::vector<std::uint32_t> expected;
  const auto [image, va, slot] = build([&](std::uint32_t slot) {
    ByteVector code(64 * kBlocks, 0x90);
    const auto put = [&](std::size_t at, std::uint32_t operand) {
      code[at] = 0xFF;
      code[at + 1] = 0x25;
      const ByteVector word = Le32(operand);
      std::copy(word.begin(), word.end(), code.begin() + static_cast<std::ptrdiff_t>(at + 2));
    };
    // Every other whole block of the section inside the buffer holds one
    // thunk, at every offset in turn; the decoy comes after them.
    std::size_t k = offset / 64 + 1;
    for (std::size_t r = 0; r < 64; ++r, k += 2) {
      const std::size_t at = 64 * k + r - offset;
      put(at, slot);
      expected.push_back(static_cast<std::uint32_t>(codeVa + at));
    }
    const std::size_t decoy = 64 * k + 16 - offset;
    put(decoy + 2, slot);
    code[decoy] = 0xFF;
    code[decoy + 1] = 0x25;
    expected.push_back(static_cast<std::uint32_t>(codeVa + decoy + 2));
    return code;
  });
  ASSERT_EQ(va, codeVa);
  std::vector<std::uint32_t> found;
  for (const ImportThunk& t : FindImportThunks(image, {slot})) {
    found.push_back(t.address);
  }
  EXPECT_EQ(found, expected);
}

TEST(LineNames, NamesOfAListingAndTheLineWithThem) {
  Program p;
  const Va routine = p.b.Here() + (4 - p.b.Here() % 4) % 4;
  ByteVector code;
  const auto add = [&](ByteVector op, std::uint32_t operand) {
    for (std::uint8_t byte : Le32(operand)) op.push_back(byte);
    code.insert(code.end(), op.begin(), op.end());
  };
  add({0xE8}, p.thunk - (routine + 5));                  // call thunk
  add({0xFF, 0x25}, p.imports.addressSlots[0][0]);       // jmp [slot]
  add({0xBA}, p.caption);                                // mov edx, caption
  add({0xB8}, p.caption - 4);                            // mov eax, caption-4
  add({0xE8}, p.caption - (routine + code.size() + 5));  // a call to text names nothing
  code.push_back(0xC3);
  code.resize(code.size() + 16, 0x90);
  ASSERT_EQ(p.b.AddCode(code), routine);
  const PeImage image = Load(p.b);
  SymbolIndex index;
  index.AddImageNames(image, ReadImports(image), ReadExports(image));

  const LineBuffer view =
      Listing(image.Bytes(),
              [&image](std::uint32_t va) { return image.RvaToFileOffset(va - image.ImageBase()); },
              routine, {{routine, "start"}});
  const auto names = NamesOfListing(index, image, view.Lines(), view.Spans());
  using Names = std::vector<std::string>;
  EXPECT_EQ(names, (std::vector<Names>{{},
                                       {"kernel32.GetModuleHandleA"},
                                       {"kernel32.GetModuleHandleA"},
                                       {"\"Caption\""},
                                       {},
                                       {},
                                       {}}));
  ASSERT_EQ(view.Lines().size(), 7u);
  EXPECT_EQ(view.Lines()[0], "start:");
  EXPECT_EQ(LineWithNames(view.Lines()[3], names[3]), view.Lines()[3] + "  ; \"Caption\"");
  EXPECT_EQ(LineWithNames("x", Names{"a", "b"}), "x  ; a, b");
  EXPECT_EQ(LineWithNames("x", Names{}), "x");
  // Lines given without spans, as a view that keeps none hands them on, get no names.
  EXPECT_EQ(NamesOfListing(index, image, view.Lines(), {}), std::vector<Names>(7));
}

}  // namespace
}  // namespace quiva::testing
