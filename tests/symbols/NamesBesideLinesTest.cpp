// Text constants, import thunks, the symbol index and the names beside a
// listing line, on built images.
#include <gtest/gtest.h>

#include "SymbolsTestSupport.h"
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

TEST(LineNames, OperandFactsOfTheListingText) {
  using K = OperandKind;
  const std::vector<std::pair<std::string, std::vector<std::pair<K, std::uint32_t>>>> cases = {
      {"call    $00401000", {{K::Target, 0x401000}}},
      {"jz      $00401000", {{K::Target, 0x401000}}},
      {"jmp     dword ptr [$00402000]", {{K::Memory, 0x402000}}},
      {"mov     eax, $00403000", {{K::Immediate, 0x403000}}},
      {"lea     eax, [$00403000]", {{K::Immediate, 0x403000}}},
      {"mov     dword ptr [$0049A0F0], $004958AC",
       {{K::Memory, 0x49A0F0}, {K::Immediate, 0x4958AC}}},
      {"{ set SEH HANDLER to $00401080 }", {{K::Immediate, 0x401080}}},
      {"mov     eax, [ebx+$FFFFFF00]", {}},
      {"mov     eax, [$49A0F0+eax*4]", {}},
      {"add     eax, +$00000010", {}},
      {"push    $10", {}},
      {"jz      +$11", {}},
      {"mov     eax, $123456789", {}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<std::pair<K, std::uint32_t>> got;
    for (const OperandFact& f : OperandFactsOfText(text)) got.emplace_back(f.kind, f.value);
    EXPECT_EQ(got, expected) << text;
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

TEST(LineNames, NamesOfAListingAndTheLineWithThem) {
  Program p;
  const PeImage image = Load(p.b);
  SymbolIndex index;
  index.AddImageNames(image, ReadImports(image), ReadExports(image));
  const std::vector<std::string> lines = {
      "start:",
      fmt::format("00401000 call    ${:08X}", p.thunk),
      fmt::format("00401005 jmp     dword ptr [${:08X}]", p.imports.addressSlots[0][0]),
      fmt::format("0040100B mov     edx, ${:08X}", p.caption),
      fmt::format("00401010 mov     eax, ${:08X}", p.caption - 4),
      fmt::format("00401015 call    ${:08X}", p.caption),  // a call to text names nothing
      "",
  };
  const auto names = NamesOfListing(index, image, lines);
  using Names = std::vector<std::string>;
  EXPECT_EQ(names, (std::vector<Names>{{},
                                       {"kernel32.GetModuleHandleA"},
                                       {"kernel32.GetModuleHandleA"},
                                       {"\"Caption\""},
                                       {},
                                       {},
                                       {}}));
  EXPECT_EQ(LineWithNames(lines[3], names[3]), lines[3] + "  ; \"Caption\"");
  EXPECT_EQ(LineWithNames("x", Names{"a", "b"}), "x  ; a, b");
  EXPECT_EQ(LineWithNames("x", Names{}), "x");
}

}  // namespace
}  // namespace quiva::testing
