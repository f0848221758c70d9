// quiva-cli's imports, exports and list --names, and the JSON report's
// additions, on built images.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "CliRun.h"
#include "ImageBuilder.h"
#include "NamesProgram.h"
#include "analysis/QuivaCore.h"
#include "cli/Cli.h"

namespace quiva::testing {
namespace {

TEST(CliSymbols, ImportsAndExportsOfAnyPeFile) {
  // No Delphi fingerprint and no classes: these commands need no analysis.
  ImageBuilder b;
  const Va code = b.AddCode({0xC3});
  const ImportHandle h = b.AddImports(
      {{.dll = "kernel32.dll", .functions = {{.name = "ExitProcess"}, {.ordinal = 4}}}});
  // The second export has no name, so it is printed by its ordinal, #2, and the ordinal import is
  // printed as #4.
  b.AddExports("plain.dll", 1, {{.name = "Run", .address = code}, {.address = code}});
  const TempFile file = b.WriteTemp();

  const CliRun imports = RunCli({"imports", file.Path()});
  EXPECT_EQ(imports.status, 0) << imports.err;
  EXPECT_EQ(imports.out, fmt::format("{:08X} kernel32.dll ExitProcess\n{:08X} kernel32.dll #4\n",
                                     h.addressSlots[0][0], h.addressSlots[0][1]));
  // When the import table reads without damage, nothing is written to stderr.
  EXPECT_EQ(imports.err, "");
  const CliRun exports = RunCli({"exports", file.Path()});
  EXPECT_EQ(exports.status, 0) << exports.err;
  EXPECT_EQ(exports.out, fmt::format("{:08X} Run\n{:08X} #2\n", code, code));
}

// "Any PE file": a 64-bit program's imports, exports and form text are read
// as a 32-bit one's; its addresses take sixteen digits.
TEST(CliSymbols, SixtyFourBitProgramsAreRead) {
  // The wide lambda expects each address as 00000001 followed by the eight digits of the builder's
  // Va, so the 64-bit image's addresses lie above 4 GiB.
  ImageBuilder b(VmtLayout::Delphi2009, 0x40000000);
  b.SetPe32Plus(1);
  const Va code = b.AddCode({0xC3});
  const ImportHandle h = b.AddImports(
      {{.dll = "KERNEL32.dll", .functions = {{.name = "ExitProcess"}, {.ordinal = 4}}}});
  b.AddExports("wide.dll", 1, {{.name = "Run", .address = code}});
  b.AddResources({{.type = std::uint16_t{10},
                   .name = std::string("TFORM1"),
                   .data = {'T', 'P', 'F', '0', 6, 'T', 'F', 'o', 'r', 'm', '1', 5, 'F', 'o', 'r',
                            'm', '1', 0, 0}}});
  const TempFile file = b.WriteTemp();
  const auto wide = [](Va va) { return fmt::format("00000001{:08X}", va); };

  const CliRun imports = RunCli({"imports", file.Path()});
  EXPECT_EQ(imports.status, 0) << imports.err;
  EXPECT_EQ(imports.out, wide(h.addressSlots[0][0]) + " KERNEL32.dll ExitProcess\n" +
                             wide(h.addressSlots[0][1]) + " KERNEL32.dll #4\n");
  const CliRun exports = RunCli({"exports", file.Path()});
  EXPECT_EQ(exports.status, 0) << exports.err;
  EXPECT_EQ(exports.out, wide(code) + " Run\n");
  const CliRun dfm = RunCli({"dfm", file.Path()});
  EXPECT_EQ(dfm.status, 0) << dfm.err;
  // This minimal stream is printed as an empty Form1 object followed by the usual empty line.
  EXPECT_EQ(dfm.out, "object Form1: TForm1\nend\n\n");
  // The commands of the 32-bit analysis still refuse it.
  const CliRun classes = RunCli({"forms", file.Path()});
  EXPECT_EQ(classes.status, 1);
  EXPECT_EQ(classes.err, "quiva-cli: \"" + file.Path() +
                             "\" is a 64-bit program; only 32-bit programs are studied\n");
}

// Delay-load imports follow the others, marked; the JSON report marks them
// too, and a listing names their slots.
TEST(CliSymbols, DelayLoadImportsAreListedMarked) {
  NamesProgram p;
  const ImportHandle delayed =
      p.b.AddDelayImports({{.dll = "winhttp.dll", .functions = {{.name = "WinHttpOpen"}}}});
  // The caller calls through the delay-load slot; the code after it ends the routine.
  const Va caller = p.b.AddCode(OpWith({0xFF, 0x15}, delayed.addressSlots[0][0]));
  p.b.AddCode({0xC3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
  const TempFile file = p.b.WriteTemp();
  const CliRun imports = RunCli({"imports", file.Path()});
  EXPECT_EQ(imports.status, 0) << imports.err;
  // The delay-load row comes after all three ordinary imports and is marked "(delay-load)".
  EXPECT_EQ(imports.out,
            fmt::format("{:08X} kernel32.dll GetModuleHandleA\n{:08X} user32.dll MessageBoxW\n"
                        "{:08X} kernel32.dll #9\n{:08X} winhttp.dll WinHttpOpen (delay-load)\n",
                        p.imports.addressSlots[0][0], p.imports.addressSlots[1][0],
                        p.imports.addressSlots[2][0], delayed.addressSlots[0][0]));
  const CliRun listed = RunCli({"list", file.Path(), fmt::format("{:X}", caller), "--names"});
  // The listing names the slot by the DLL name without its extension, then the function.
  EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')),
            fmt::format("{:08X} call    dword ptr [${:08X}]  ; winhttp.WinHttpOpen", caller,
                        delayed.addressSlots[0][0]));
  const auto doc = nlohmann::json::parse(RunCli({"json", file.Path()}).out);
  ASSERT_EQ(doc["imports"].size(), 4u);
  EXPECT_EQ(doc["imports"][3], (nlohmann::json{{"slot", delayed.addressSlots[0][0]},
                                               {"dll", "winhttp.dll"},
                                               {"name", "WinHttpOpen"},
                                               {"delay_load", true}}));
  // Only delay-load entries carry the delay_load key; ordinary ones leave it out.
  EXPECT_FALSE(doc["imports"][0].contains("delay_load"));
}

// list reads its address as the window's go-to does: the name table, a hex
// address, exports, imports with or without their DLL, classes, any case
// when that names one address.
TEST(CliSymbols, ListTakesTheNamesTheWindowsGoToTakes) {
  // A second DLL also imports MessageBoxW, which makes that bare name ambiguous.
  NamesProgram p({{.dll = "other.dll", .functions = {{.name = "MessageBoxW"}}}});
  const Va exported = p.b.AddCode({0xC3});
  p.b.AddExports("names.exe", 1, {{.name = "ExportedRun", .address = exported}});
  const TempFile file = p.b.WriteTemp();
  const std::string thunkLine =
      fmt::format("{:08X} jmp     dword ptr [${:08X}]", p.thunk, p.imports.addressSlots[0][0]);
  struct Case {
    std::string typed;
    std::string firstLine;
  };
  // Names match in any case. An import name leads to its thunk, the jump through the slot, with or
  // without the "kernel32." prefix.
  const std::vector<Case> cases = {
      {"ExportedRun", fmt::format("{:08X} ret", exported)},
      {"exportedrun", fmt::format("{:08X} ret", exported)},
      {"kernel32.GetModuleHandleA", thunkLine},
      {"GetModuleHandleA", thunkLine},
      {"getmodulehandlea", thunkLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const CliRun r = RunCli({"list", file.Path(), c.typed, "--raw"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine);
  }
  // Two DLLs import MessageBoxW: the name alone is not enough.
  const CliRun several = RunCli({"list", file.Path(), "MessageBoxW"});
  EXPECT_EQ(several.status, 2);
  // An ambiguous name is a usage error, status 2, and each candidate is listed qualified by its
  // DLL.
  EXPECT_EQ(
      several.err,
      "quiva-cli: MessageBoxW names several addresses: other.MessageBoxW user32.MessageBoxW\n");
  const CliRun nothing = RunCli({"list", file.Path(), "NoSuchName"});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_EQ(nothing.err, "quiva-cli: not a name or a hex address: NoSuchName\n");
}

// --names names a class loaded from its class reference and wide text.
TEST(CliSymbols, NamesOfClassSlotsAndWideText) {
  NamesProgram p;
  const ClassHandle wizard = p.b.AddClass({.name = "TInstallWizard", .parent = 0});
  // The wide text is laid out as a 32-bit byte length, two per character, then the UTF-16
  // characters and a two-byte zero. "Setup »" has 7 units, so the length is 14. wide is the
  // address of the first character.
  const Va wide = [&] {
    const std::u16string text = u"Setup \u00BB";
    p.b.AddBytes(Le32Of(static_cast<std::uint32_t>(2 * text.size())), 4);
    ByteVector chars;
    for (const char16_t c : text) {
      // Low byte first: each char16_t is stored little-endian.
      chars.push_back(static_cast<std::uint8_t>(c));
      chars.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    chars.insert(chars.end(), {0, 0});
    return p.b.AddBytes(chars, 1);
  }();
  ByteVector code = OpWith({0xA1}, wizard.ref);  // mov eax, [ref]
  const ByteVector load = OpWith({0xBA}, wide);  // mov edx, wide
  code.insert(code.end(), load.begin(), load.end());
  code.insert(code.end(), {0xC3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
  const Va routine = p.b.AddCode(code);
  const TempFile file = p.b.WriteTemp();
  const CliRun r = RunCli({"list", file.Path(), fmt::format("{:X}", routine), "--names"});
  ASSERT_EQ(r.status, 0) << r.err;
  // mov eax from memory and mov edx with an immediate take five bytes each, so the lines fall at
  // routine, routine + 5 and routine + 10.
  EXPECT_EQ(r.out, fmt::format("{:08X} mov     eax, dword ptr [${:08X}]  ; TInstallWizard\n"
                               "{:08X} mov     edx, ${:08X}  ; \"Setup \u00BB\"\n"
                               "{:08X} ret\n",
                               routine, wizard.ref, routine + 5, wide, routine + 10));
}

TEST(CliSymbols, DamageAfterWhatWasReadAndFilesThatCannotBeRead) {
  ImageBuilder b;
  const ImportHandle h = b.AddImports({{.dll = "a.dll", .functions = {{.name = "One"}}},
                                       {.dll = "b.dll", .functions = {{.name = "Two"}}}});
  // The two bytes have no terminating zero, so a name read from here runs past the end of its
  // section.
  const Va tail = b.AddBytes({'A', 'B'}, 1);
  // Import descriptors are 20 bytes each, so h.directory + 20 is the second one, and +12 is its
  // Name RVA, now pointing at the unterminated bytes.
  b.PokeDword(h.directory + 20 + 12, tail - b.ImageBase());
  const TempFile file = b.WriteTemp();
  const CliRun r = RunCli({"imports", file.Path()});
  EXPECT_EQ(r.status, 1);
  // The first DLL's import is still printed before the error stops the listing, with status 1.
  EXPECT_EQ(r.out, fmt::format("{:08X} a.dll One\n", h.addressSlots[0][0]));
  EXPECT_EQ(r.err, fmt::format("quiva-cli: DLL name at RVA 0x{:X} (descriptor at RVA 0x{:X}) "
                               "runs past the end of its section\n",
                               tail - b.ImageBase(), h.directory + 20 - b.ImageBase()));

  // The message names the file once.
  const CliRun missing = RunCli({"exports", "/nonexistent/quiva.exe"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "quiva-cli: Cannot open file \"/nonexistent/quiva.exe\". No such file or directory\n");
}

TEST(CliSymbols, ListWithNamesAddsThemBehindTheSameLines) {
  NamesProgram p;
  const TempFile file = p.b.WriteTemp();
  const std::string address = fmt::format("{:X}", p.routine);
  const CliRun plain = RunCli({"list", file.Path(), address});
  const CliRun named = RunCli({"list", file.Path(), address, "--names"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(named.status, 0) << named.err;
  const Va a = p.routine;
  // The instructions take 5, 5, 6 and 5 bytes, which gives the offsets 5, 10, 16 and 21 used in
  // both listings.
  EXPECT_EQ(plain.out, fmt::format("{:08X} call    ${:08X}\n"
                                   "{:08X} mov     edx, ${:08X}\n"
                                   "{:08X} call    dword ptr [${:08X}]\n"
                                   "{:08X} push    ${:08X}\n"
                                   "{:08X} ret\n",
                                   a, p.thunk, a + 5, p.caption, a + 10,
                                   p.imports.addressSlots[1][0], a + 16, p.message, a + 21));
  // --names only appends "  ; name" to the same lines. The ret, which refers to nothing, stays as
  // it was.
  EXPECT_EQ(named.out, fmt::format("{:08X} call    ${:08X}  ; kernel32.GetModuleHandleA\n"
                                   "{:08X} mov     edx, ${:08X}  ; \"Caption\"\n"
                                   "{:08X} call    dword ptr [${:08X}]  ; user32.MessageBoxW\n"
                                   "{:08X} push    ${:08X}  ; \"Hello\"\n"
                                   "{:08X} ret\n",
                                   a, p.thunk, a + 5, p.caption, a + 10,
                                   p.imports.addressSlots[1][0], a + 16, p.message, a + 21));
}

TEST(CliSymbols, JsonCarriesImportsExportsAndTheEntryListingsNames) {
  NamesProgram p;
  // The entry point is moved to the routine, so entry_listing lists it.
  p.b.SetEntryPoint(p.routine);
  const TempFile file = p.b.WriteTemp();
  const CliRun r = RunCli({"json", file.Path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["imports"].size(), 3u);
  EXPECT_EQ(doc["imports"][0], (nlohmann::json{{"slot", p.imports.addressSlots[0][0]},
                                               {"dll", "kernel32.dll"},
                                               {"name", "GetModuleHandleA"}}));
  // The third import is by ordinal and carries an "ordinal" key in place of a name.
  EXPECT_EQ(doc["imports"][2]["ordinal"], 9);
  EXPECT_EQ(doc["exports"], nlohmann::json::array());
  EXPECT_FALSE(doc.contains("imports_error"));
  const auto& lines = doc["entry_listing"]["lines"];
  EXPECT_EQ(doc["entry_listing"]["address"], p.routine);
  // There are six lines: the "start:" label, which names nothing, and the routine's five
  // instructions.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], (nlohmann::json{{"text", "start:"}, {"names", nlohmann::json::array()}}));
  EXPECT_EQ(lines[1]["names"], nlohmann::json::array({"kernel32.GetModuleHandleA"}));
  EXPECT_EQ(lines[2]["names"], nlohmann::json::array({"\"Caption\""}));
}

}  // namespace
}  // namespace quiva::testing
