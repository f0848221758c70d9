// The one reading of a typed go-to text, which the window and quiva-cli's
// list share: the name table, a hexadecimal address, the symbol index's
// names, an import's function name alone and any case, each only when it
// names one address.
#include <gtest/gtest.h>

#include <map>

#include "SymbolsTestSupport.h"
#include "core/TextList.h"
#include "symbols/GoToTarget.h"
#include "symbols/SymbolIndex.h"

namespace quiva::testing {
namespace {

TEST(GoToTarget, EachReadingInItsOrder) {
  ImageBuilder b;
  const ImportHandle imports = b.AddImports({
      {.dll = "kernel32.dll", .functions = {{.name = "GetModuleHandleA"}, {.name = "Sleep"}}},
      {.dll = "user32.dll", .functions = {{.name = "MessageBoxA"}}},
      {.dll = "kernel32.dll", .functions = {{.name = "GetProcAddress"}}},
      {.dll = "winhttp.dll", .functions = {{.name = "Sleep"}}},
  });
  const Va add = b.AddCode({0xC3});
  const Va exported = b.AddCode({0xC3});
  b.AddExports("p.exe", 1,
               {{.name = "Add", .address = add},
                {.name = "Exported", .address = exported},
                {.name = "EXPORTED", .address = exported},
                {.name = "Twice", .address = add},
                {.name = "twice", .address = exported}});
  const PeImage image = Load(b);
  TextList table;
  table.Add("start", 0x401000);
  table.Add("TForm1.Button1Click", 0x401010);
  SymbolIndex index(
      [&table](std::uint32_t va) {
        for (const TextListEntry& e : table) {
          if (e.value == va) return e.text;
        }
        return std::string();
      },
      [&table](const std::string& name) {
        for (const TextListEntry& e : table) {
          if (e.text == name) return e.value;
        }
        return 0u;
      },
      [&table] { return &table; });
  index.AddImageNames(image, ReadImports(image), ReadExports(image));
  const std::uint32_t getModuleHandle = imports.addressSlots[0][0];
  const std::uint32_t getProcAddress = imports.addressSlots[2][0];

  using K = GoToTarget::Kind;
  struct Case {
    std::string typed;
    std::optional<std::uint32_t> typedAddress;  // the front end's reading of it as hex
    K kind;
    std::uint32_t address;
    std::vector<std::string> candidates;
  };
  const std::vector<Case> cases = {
      {"start", std::nullopt, K::Name, 0x401000, {}},
      {"TForm1.Button1Click", std::nullopt, K::Name, 0x401010, {}},
      {"401000", 0x401000, K::Address, 0x401000, {}},
      // Hexadecimal digits read as an address before the index's names.
      {"Add", 0xADD, K::Address, 0xADD, {}},
      {"Exported", std::nullopt, K::Name, exported, {}},
      {"kernel32.GetModuleHandleA", std::nullopt, K::Name, getModuleHandle, {}},
      {"GetModuleHandleA", std::nullopt, K::Name, getModuleHandle, {}},
      {"GetProcAddress", std::nullopt, K::Name, getProcAddress, {}},
      {"getprocaddress", std::nullopt, K::Name, getProcAddress, {}},
      {"KERNEL32.GETMODULEHANDLEA", std::nullopt, K::Name, getModuleHandle, {}},
      {"tform1.button1click", std::nullopt, K::Name, 0x401010, {}},
      // Two names that differ in case only but stand for one address.
      {"exported", std::nullopt, K::Name, exported, {}},
      {"Sleep", std::nullopt, K::Ambiguous, 0, {"kernel32.Sleep", "winhttp.Sleep"}},
      {"TWICE", std::nullopt, K::Ambiguous, 0, {"Twice", "twice"}},
      {"nothing", std::nullopt, K::Nothing, 0, {}},
      {"", std::nullopt, K::Nothing, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const GoToTarget target = ResolveGoTo(index, c.typed, c.typedAddress);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.address, c.address);
    EXPECT_EQ(target.candidates, c.candidates);
  }
  // A text the code page cannot hold names nothing; its hex reading still counts.
  EXPECT_EQ(ResolveGoTo(index, std::nullopt, std::nullopt).kind, K::Nothing);
  EXPECT_EQ(ResolveGoTo(index, std::nullopt, 0x401000).kind, K::Address);
}

}  // namespace
}  // namespace quiva::testing
