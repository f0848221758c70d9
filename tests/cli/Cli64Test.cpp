// quiva-cli on 64-bit programs: info, classes, names, decl and list read
// them through their own analysis; the other commands refuse them as before.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "ImageBuilder.h"
#include "Pe64Parts.h"

namespace quiva::testing {
namespace {

// Formats an address as the CLI prints it: 16 hex digits when wide and 8 otherwise. The tests pass
// wide for builds whose high argument is nonzero.
std::string Hex(std::uint64_t va, bool wide) {
  return wide ? fmt::format("{:016X}", va) : fmt::format("{:08X}", va);
}

// Gives the little-endian bytes of v, as the rel32 and disp32 fields below take them. For example,
// 0x12345678 gives 78 56 34 12.
ByteVector Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// A small 64-bit Delphi program: TObject, TForm1 with one virtual method of
// its own, a routine that calls it and an import, and the exception
// directory entry of that routine.
struct Program {
  ImageBuilder b;
  Class64Handle tobject, form;
  // Whole 64-bit addresses that Build fills in: the virtual method, the routine, the import slot,
  // the click handler and the lea stub.
  std::uint64_t paint = 0, routine = 0, slot = 0, click = 0, load = 0;
};

// high is handed to Pe64Parts. The tests run it as 1 and 0 and expect 16-digit addresses only for
// 1; with 1, the x64dbg export takes va - 0x100400000 as the module-relative address.
void Build(Program& p, std::uint32_t high) {
  Pe64Parts parts(p.b, high);
  const ImportHandle imports =
      p.b.AddImports({{.dll = "kernel32.dll", .functions = {{.name = "ExitProcess"}}}});
  // The import's address slot as a whole 64-bit address, which is the value the listings and
  // exports show.
  p.slot = parts.Whole(imports.addressSlots[0][0]);
  p.paint = parts.AddCode({0x90, 0xC3});
  // call paint; call [ExitProcess]; ret; nop; ret
  p.routine = parts.AddCode({0xE8, 0, 0, 0, 0, 0xFF, 0x15, 0, 0, 0, 0, 0xC3, 0x90, 0xC3});
  // The builder pokes and sets the entry point by Va, so the routine's address is cast to that
  // type. The displacements below are still worked out from the whole 64-bit addresses.
  const auto low = static_cast<Va>(p.routine);
  // The call's rel32 counts from the end of its 5 bytes: paint - (routine + 5).
  p.b.Poke(low + 1, Le32(static_cast<std::uint32_t>(p.paint - (p.routine + 5))));
  // The RIP-relative disp32 of the call through the slot counts from the end of that instruction:
  // it starts at routine + 5 and ends at routine + 11.
  p.b.Poke(low + 7, Le32(static_cast<std::uint32_t>(p.slot - (p.routine + 11))));
  p.b.SetEntryPoint(low);
  // TObject is added first, so its reference exists when TForm1 names it as parent.
  p.tobject = parts.AddClass({.name = "TObject", .instanceSize = 16});
  p.click = parts.AddCode({0xC3});
  // TForm1 gets one virtual method (paint), one published method (OkClick) and a field Owner at
  // 0x3E8 typed TObject through fieldClasses. All three show in decl and in the JSON report.
  p.form = parts.AddClass({.name = "TForm1",
                           .parent = p.tobject.reference,
                           .instanceSize = 0x3F0,
                           .virtualMethods = {p.paint},
                           .methods = {{"OkClick", p.click}},
                           .fields = {{0x3E8, 0, "Owner"}},
                           .fieldClasses = {p.tobject.reference}});
  // lea rcx, [TForm1's VMT]
  p.load = parts.AddCode({0x48, 0x8D, 0x0D, 0, 0, 0, 0, 0xC3});
  // The lea's disp32 starts at load + 3 and counts from the end of the 7-byte instruction at load
  // + 7.
  p.b.Poke(static_cast<Va>(p.load) + 3,
           Le32(static_cast<std::uint32_t>(p.form.vmt - (p.load + 7))));
  // One directory entry covers all 14 bytes of the routine, past its first ret at +11, so list
  // runs through +13.
  parts.AddExceptionDirectory({{parts.Rva(low), parts.Rva(low) + 14, 0}});
  // The version line makes info and json show "Delphi 12 Athens (64-bit) (compiler version 36.0)".
  parts.AddCompilerLine("36.0");
}

TEST(Cli64, ClassesNamesDeclAndListAtTheImagesWidth) {
  // The same commands are run once with high 1 and once with 0, so both 16-digit and 8-digit
  // addresses are checked.
  for (const std::uint32_t high : {1u, 0u}) {
    SCOPED_TRACE(high);
    const bool wide = high != 0;
    Program p;
    Build(p, high);
    const TempFile file = p.b.WriteTemp();

    const CliRun info = RunCli({"info", file.Path()});
    EXPECT_EQ(info.status, 0) << info.err;
    // Functions found counts the one routine, and Objects found counts the two classes.
    EXPECT_EQ(info.out, "Opened: " + file.Path() +
                            "\nCompiler: Delphi 12 Athens (64-bit) (compiler version 36.0)\n"
                            "Sections count: 0x1\nFunctions found: 0x1\nObjects found: 0x2\n");

    const CliRun classes = RunCli({"classes", file.Path()});
    EXPECT_EQ(classes.status, 0) << classes.err;
    EXPECT_EQ(classes.out, Hex(p.tobject.reference, wide) + " TObject\n" +
                               Hex(p.form.reference, wide) + " TForm1\n");

    // A virtual method with no name of its own is named after its class and its address.
    const std::string paintName = fmt::format("TForm1.VirtMethod_{:X}", p.paint);
    const CliRun names = RunCli({"names", file.Path()});
    EXPECT_EQ(names.status, 0) << names.err;
    EXPECT_EQ(names.out, Hex(p.routine, wide) + " start\n" + Hex(p.click, wide) +
                             " TForm1.OkClick\n" + Hex(p.paint, wide) + " " + paintName + "\n");

    // The lower-case name still finds TForm1, because the lookup ignores case.
    const CliRun decl = RunCli({"decl", file.Path(), "tform1"});
    EXPECT_EQ(decl.status, 0) << decl.err;
    EXPECT_EQ(decl.out, fmt::format("{{ class addr = {:X} }}\n{{ vmt addr = {:X} }}\n"
                                    "TForm1 = class(TObject)\n"
                                    "  Owner: TObject; {{ID:3E8}}\n"
                                    "  procedure OkClick; {{@{:X}}}\n"
                                    "  procedure method_{:X}; virtual;\n"
                                    "  {{ instance size = $3F0 }}\nend;\n\n",
                                    p.form.reference, p.form.vmt, p.click, p.paint));
    // The VMT address finds the class too; a name that is none fails.
    EXPECT_EQ(RunCli({"decl", file.Path(), fmt::format("{:X}", p.form.vmt)}).out, decl.out);
    // An unknown class name exits with status 1 and writes the message to stderr.
    const CliRun missing = RunCli({"decl", file.Path(), "TNone"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "quiva-cli: Class not found: TNone\n");

    // The routine runs to the end its exception-directory entry gives, past
    // its first return; calls are named.
    const CliRun list = RunCli({"list", file.Path(), "start"});
    EXPECT_EQ(list.status, 0) << list.err;
    // The call target and the slot appear after $ at the image's width.
    const std::string target =
        wide ? fmt::format("${:016X}", p.paint) : fmt::format("${:08X}", p.paint);
    const std::string slot =
        wide ? fmt::format("${:016X}", p.slot) : fmt::format("${:08X}", p.slot);
    EXPECT_EQ(list.out, "start:\n" + Hex(p.routine, wide) + " call    " + target + "  ; " +
                            paintName + "\n" + Hex(p.routine + 5, wide) + " call    qword ptr [" +
                            slot + "]  ; ExitProcess\n" + Hex(p.routine + 11, wide) + " ret\n" +
                            Hex(p.routine + 12, wide) + " nop\n" + Hex(p.routine + 13, wide) +
                            " ret\n");
    // Code the directory does not cover ends at its first return.
    const CliRun raw = RunCli({"list", file.Path(), paintName, "--raw"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, Hex(p.paint, wide) + " nop\n" + Hex(p.paint + 1, wide) + " ret\n");

    // A RIP-relative operand that is a class's VMT is named by the class.
    const CliRun load = RunCli({"list", file.Path(), fmt::format("{:X}", p.load)});
    EXPECT_EQ(load.out, Hex(p.load, wide) + " lea     rcx, [$" + Hex(p.form.vmt, wide) +
                            "]  ; TForm1\n" + Hex(p.load + 7, wide) + " ret\n");

    // imports prints each function's slot beside its DLL and name.
    const CliRun imports = RunCli({"imports", file.Path()});
    EXPECT_EQ(imports.out, Hex(p.slot, wide) + " kernel32.dll ExitProcess\n");
  }
}

// The 64-bit debugger's database: module-relative addresses, each function
// of the exception directory to its last byte.
TEST(Cli64, X64dbgDatabase) {
  // Built with high 1, matching the 0x100400000 subtracted by rva below.
  Program p;
  Build(p, 1);
  const TempFile file = p.b.WriteTemp();
  const std::string module = std::filesystem::path(file.Path()).filename().string();
  const CliRun run = RunCli({"export", file.Path(), "--format", "x64dbg"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Module-relative address, as x64dbg takes it.
  const auto rva = [&](std::uint64_t va) { return va - 0x100400000u; };
  const auto label = [&](std::uint64_t va, const std::string& text) {
    return fmt::format(
        R"(    {{"module": "{}", "address": "0x{:X}", "manual": true, "text": "{}"}})", module,
        rva(va), text);
  };
  // Class labels come first, then the names the names command gives, then the import. The
  // routine's function ends at rva + 13, its last byte. Click and paint, which have no directory
  // entry, are given with end equal to start.
  EXPECT_EQ(run.out,
            "{\n  \"labels\": [\n" + label(p.tobject.reference, "TObject") + ",\n" +
                label(p.form.reference, "TForm1") + ",\n" + label(p.routine, "start") + ",\n" +
                label(p.click, "TForm1.OkClick") + ",\n" +
                label(p.paint, fmt::format("TForm1.VirtMethod_{:X}", p.paint)) + ",\n" +
                label(p.slot, "ExitProcess") + "\n  ],\n  \"comments\": [],\n  \"functions\": [\n" +
                fmt::format(
                    R"(    {{"module": "{}", "start": "0x{:X}", "end": "0x{:X}", "manual": true}})",
                    module, rva(p.routine), rva(p.routine) + 13) +
                ",\n" +
                fmt::format(
                    R"(    {{"module": "{}", "start": "0x{:X}", "end": "0x{:X}", "manual": true}})",
                    module, rva(p.click), rva(p.click)) +
                ",\n" +
                fmt::format(
                    R"(    {{"module": "{}", "start": "0x{:X}", "end": "0x{:X}", "manual": true}})",
                    module, rva(p.paint), rva(p.paint)) +
                "\n  ]\n}\n");
}

// The IDC script and the other hosts' exports carry the whole addresses;
// -o writes the same text to a file.
TEST(Cli64, IdcAndOtherExports) {
  Program p;
  Build(p, 1);
  const TempFile file = p.b.WriteTemp();
  // IDC lines give full 16-digit addresses and end with \r\n.
  const CliRun idc = RunCli({"idc", file.Path()});
  EXPECT_EQ(idc.status, 0) << idc.err;
  EXPECT_NE(
      idc.out.find(fmt::format("MakeNameEx(0x{:016X}, \"TForm1\", 0);\r\n", p.form.reference)),
      std::string::npos)
      << idc.out;
  EXPECT_NE(idc.out.find(fmt::format("MakeNameEx(0x{:016X}, \"ExitProcess\", 0);\r\n", p.slot)),
            std::string::npos);
  const TempFile written(file.Path() + ".idc");
  EXPECT_EQ(RunCli({"idc", file.Path(), "-o", written.Path()}).status, 0);
  // The file is read back in binary mode, so the \r\n line ends compare byte for byte with stdout.
  std::ifstream in(written.Path(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), idc.out);
  const std::string click = fmt::format("0x{:016X}", p.click);
  // idapython and ghidra carry the 16-digit address with a u-prefixed name, while the map line
  // carries the padded name ending in \r\n.
  for (const auto& [format, text] :
       {std::pair{"idapython", "(" + click + ", u\"TForm1.OkClick\", u\"\")"},
        std::pair{"ghidra", "(" + click + ", u\"TForm1.OkClick\", u\"\")"},
        std::pair{"map", std::string("       TForm1.OkClick\r\n")}}) {
    SCOPED_TRACE(format);
    const CliRun run = RunCli({"export", file.Path(), "--format", format});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(text), std::string::npos) << run.out;
  }
}

// The JSON report: the 32-bit report's keys where the fact is the same, the
// VMT, parent and instance size beside them, whole addresses either side of
// 4 GB.
TEST(Cli64, JsonReport) {
  for (const std::uint32_t high : {1u, 0u}) {
    SCOPED_TRACE(high);
    Program p;
    Build(p, high);
    const TempFile file = p.b.WriteTemp();
    const CliRun run = RunCli({"json", file.Path()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The report is parsed and compared as a whole, so key order in the text does not matter.
    const nlohmann::json report = nlohmann::json::parse(run.out);
    const std::string paintName = fmt::format("TForm1.VirtMethod_{:X}", p.paint);
    // Each class carries vmt, parent and instance_size, and TObject's parent is null. Only TForm1
    // has a declaration: the decl lines without the closing blank line. A routine's end is routine
    // + 14, one past its last byte, unlike the x64dbg end of +13.
    const nlohmann::json expected = {
        {"file", file.Path()},
        {"compiler", "Delphi 12 Athens (64-bit) (compiler version 36.0)"},
        {"platform", "Win64"},
        {"log",
         {"Opened: " + file.Path(), "Compiler: Delphi 12 Athens (64-bit) (compiler version 36.0)",
          "Sections count: 0x1", "Functions found: 0x1", "Objects found: 0x2"}},
        {"classes",
         {{{"address", p.tobject.reference},
           {"name", "TObject"},
           {"vmt", p.tobject.vmt},
           {"parent", nullptr},
           {"instance_size", 16},
           {"published_fields", nlohmann::json::array()},
           {"published_methods", nlohmann::json::array()},
           {"virtual_methods", nlohmann::json::array()}},
          {{"address", p.form.reference},
           {"name", "TForm1"},
           {"vmt", p.form.vmt},
           {"parent", p.tobject.reference},
           {"instance_size", 0x3F0},
           {"declaration",
            {fmt::format("{{ class addr = {:X} }}", p.form.reference),
             fmt::format("{{ vmt addr = {:X} }}", p.form.vmt), "TForm1 = class(TObject)",
             "  Owner: TObject; {ID:3E8}", fmt::format("  procedure OkClick; {{@{:X}}}", p.click),
             fmt::format("  procedure method_{:X}; virtual;", p.paint),
             "  { instance size = $3F0 }", "end;"}},
           {"published_fields", {{{"offset", 0x3E8}, {"text", "Owner: TObject"}}}},
           {"published_methods", {{{"address", p.click}, {"text", "OkClick"}}}},
           {"virtual_methods", {p.paint}}}}},
        {"names",
         {{{"address", p.routine}, {"name", "start"}},
          {{"address", p.click}, {"name", "TForm1.OkClick"}},
          {{"address", p.paint}, {"name", paintName}}}},
        {"routines", {{{"address", p.routine}, {"end", p.routine + 14}, {"name", "start"}}}},
        {"imports", {{{"slot", p.slot}, {"dll", "kernel32.dll"}, {"name", "ExitProcess"}}}},
        {"exports", nlohmann::json::array()}};
    // dump(2) prints the report indented when the comparison fails.
    EXPECT_EQ(report, expected) << report.dump(2);
  }
}

// Names with bytes no host takes and an import slot outside every section:
// each output is written, the report is valid JSON with the file's text.
TEST(Cli64, HostileNamesAndImportSlot) {
  ImageBuilder b;
  Pe64Parts parts(b, 1);
  // The import name holds a quote, a newline and byte 0xFF.
  const ImportHandle imports =
      b.AddImports({{.dll = "kernel32.dll", .functions = {{.name = "Exit\"\nProcess\xFF"}}}});
  b.Poke(imports.directory + 16, {0x00, 0x00, 0xFF, 0x7F});  // FirstThunk: in no section
  const std::uint64_t code = parts.AddCode({0xC3});
  b.SetEntryPoint(static_cast<Va>(code));
  const std::uint64_t method = parts.AddCode({0xC3});
  const Class64Handle tobject = parts.AddClass({.name = "TObject"});
  // The class and method names hold bytes above 0x7F, a newline and a quote.
  parts.AddClass(
      {.name = "TForm1\x81", .parent = tobject.reference, .methods = {{"Line\n\xFF\"x", method}}});
  const TempFile file = b.WriteTemp();
  const CliRun json = RunCli({"json", file.Path()});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  // Each byte above 0x7F comes out as the UTF-8 of the code point with the same value: 0x81
  // becomes C2 81 and 0xFF becomes C3 BF.
  EXPECT_EQ(report["classes"][1]["name"], "TForm1\xC2\x81");
  EXPECT_EQ(report["classes"][1]["published_methods"][0]["text"], "Line\n\xC3\xBF\"x");
  EXPECT_EQ(report["imports"][0]["name"], "Exit\"\nProcess\xC3\xBF");
  // With its slot in no section, the import is left out of every export, so "Process" appears
  // nowhere in them.
  for (const char* format : {"idapython", "ghidra", "x64dbg", "map"}) {
    const CliRun run = RunCli({"export", file.Path(), "--format", format});
    EXPECT_EQ(run.status, 0) << format << run.err;
    EXPECT_EQ(run.out.find("Process"), std::string::npos) << format;
  }
  const CliRun idc = RunCli({"idc", file.Path()});
  EXPECT_EQ(idc.status, 0) << idc.err;
  // The IDC name joins class and method, keeps the raw bytes, and escapes only the newline and the
  // quote.
  EXPECT_NE(idc.out.find("\"TForm1\x81.Line\\n\xFF\\\"x\""), std::string::npos) << idc.out;
}

// list --flow: the exception directory's function that holds the address,
// from its start, as far as its control flow reaches.
TEST(Cli64, ListByFlow) {
  Program p;
  Build(p, 1);
  const TempFile file = p.b.WriteTemp();
  const auto hex = [](std::uint64_t va) { return fmt::format("{:016X}", va); };
  // The listing stops at the ret at routine + 11. The nop and ret after it lie in the directory's
  // range, but no path reaches them.
  const std::string expected = "start:\n" + hex(p.routine) + " call    $" + hex(p.paint) + "  ; " +
                               fmt::format("TForm1.VirtMethod_{:X}", p.paint) + "\n" +
                               hex(p.routine + 5) + " call    qword ptr [$" + hex(p.slot) +
                               "]  ; ExitProcess\n" + hex(p.routine + 11) + " ret\n";
  // Both the name and an address inside the function start the listing at the function's start.
  for (const std::string& at : {std::string("start"), fmt::format("{:X}", p.routine + 5)}) {
    SCOPED_TRACE(at);
    const CliRun run = RunCli({"list", file.Path(), at, "--flow"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
  // paint has no directory entry, so --flow finds no routine and exits with status 1.
  const CliRun outside = RunCli({"list", file.Path(), fmt::format("{:X}", p.paint), "--flow"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.err, "quiva-cli: no routine found at $" + hex(p.paint) + "\n");

  // Jumps are followed within the function; bytes no path reaches are not listed.
  ImageBuilder b;
  // high 0 here, so the listing below prints 8-digit addresses.
  Pe64Parts parts(b, 0);
  // jz +3; ret; int3; int3; jmp +1; int3; ret
  const std::uint64_t code = parts.AddCode({0x74, 0x03, 0xC3, 0xCC, 0xCC, 0xEB, 0x01, 0xCC, 0xC3});
  b.SetEntryPoint(static_cast<Va>(code));
  const std::uint32_t rva = parts.Rva(static_cast<Va>(code));
  // One directory entry covers all 9 bytes.
  parts.AddExceptionDirectory({{rva, rva + 9, 0}});
  parts.AddCompilerLine("36.0");
  const TempFile jumps = b.WriteTemp();
  const CliRun run = RunCli({"list", jumps.Path(), "start", "--flow"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, fmt::format("start:\n{:08X} jz      ${:08X}\n{:08X} ret\n"
                                 "{:08X} jmp     ${:08X}\n{:08X} ret\n",
                                 code, code + 5, code + 2, code + 5, code + 8, code + 8));
}

TEST(Cli64, RefusalsAndDamage) {
  Program p;
  Build(p, 1);
  const TempFile file = p.b.WriteTemp();
  // Commands that do not read 64-bit programs yet say so.
  const CliRun forms = RunCli({"forms", file.Path()});
  EXPECT_EQ(forms.status, 1);
  EXPECT_EQ(forms.err, "quiva-cli: \"" + file.Path() +
                           "\" is a 64-bit program; only 32-bit programs are studied\n");
  // Signatures name the routines of 32-bit programs: said, and the names stay the file's.
  const CliRun signed64 = RunCli({"--signatures", "rtl.qsig", "names", file.Path()});
  // The flag only draws a warning, so the run still succeeds.
  EXPECT_EQ(signed64.status, 0);
  EXPECT_EQ(signed64.err,
            "quiva-cli: warning: signatures name the routines of 32-bit programs only; "
            "--signatures is ignored\n");
  EXPECT_EQ(signed64.out, RunCli({"names", file.Path()}).out);
  // An address beyond every section is refused, and the message shows it in its full 16-digit
  // form.
  const CliRun nowhere = RunCli({"list", file.Path(), "0x7FFF00000000"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err, "quiva-cli: address $00007FFF00000000 is in no section\n");

  // No Delphi class and no compiler line: not Delphi, after the log.
  ImageBuilder plain;
  // This build has code only, with no class and no compiler line.
  Pe64Parts parts(plain, 1);
  parts.AddCode({0xC3});
  const TempFile other = plain.WriteTemp();
  const std::string notDelphi = "quiva-cli: \"" + other.Path() +
                                "\" is not a Delphi program (it is a 64-bit program in which no "
                                "Delphi class and no compiler version was found)\n";
  // classes prints nothing to stdout and fails.
  const CliRun classes = RunCli({"classes", other.Path()});
  EXPECT_EQ(classes.status, 1);
  EXPECT_EQ(classes.out, "");
  EXPECT_EQ(classes.err, notDelphi);
  // info still prints its log to stdout before failing with the same message.
  const CliRun info = RunCli({"info", other.Path()});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.out, "Opened: " + other.Path() +
                          "\nCompiler: unknown\nSections count: 0x1\nFunctions found: 0x0\n"
                          "Objects found: 0x0\n");
  EXPECT_EQ(info.err, notDelphi);

  // A file that ends inside its 64-bit optional header is truncated.
  ImageBuilder cut;
  Pe64Parts cutParts(cut, 1);
  cutParts.AddCode({0xC3});
  // The 24 bytes are the PE signature and the file header, so the file ends 100 bytes into the
  // optional header. The message's 0xFC equals kNtHeadersOffset + 124, which puts that offset at
  // 0x80.
  cut.Truncate(ImageBuilder::kNtHeadersOffset + 24 + 100);
  const TempFile truncated = cut.WriteTemp();
  const CliRun info2 = RunCli({"info", truncated.Path()});
  EXPECT_EQ(info2.status, 1);
  // Only the start of the message is fixed here.
  EXPECT_TRUE(info2.err.starts_with("quiva-cli: \"" + truncated.Path() +
                                    "\" is truncated: it ends at 0xFC, but its headers run to"))
      << info2.err;
}

// An optional header declared shorter than a PE32+ one: the section table
// lies where the short size puts it, over the directory table (the builder
// moves it there), and the classes are still read.
TEST(Cli64, ShortOptionalHeader) {
  Program p;
  Build(p, 1);
  // Declares an optional header smaller than a PE32+ one; the builder writes the section table
  // where this size points.
  p.b.Headers().SizeOfOptionalHeader = 0x60;
  const TempFile file = p.b.WriteTemp();
  // Each command must still succeed with some output. list needs a name to start from, hence
  // start.
  for (const char* command : {"info", "classes", "names", "list"}) {
    std::vector<std::string> args = {command, file.Path()};
    if (command == std::string_view("list")) args.emplace_back("start");
    const CliRun run = RunCli(args);
    SCOPED_TRACE(command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out, "");
  }
}

// The 64-bit runtime DLLs of Debian's MinGW-w64 GCC: no Delphi program.
TEST(Cli64, MinGwRuntimeDllsAreNotDelphi) {
  const std::filesystem::path folder = "/usr/lib/gcc/x86_64-w64-mingw32";
  std::vector<std::string> dlls;
  std::error_code error;
  // The error_code overload does not throw when the folder is absent; the loop then simply sees no
  // entries.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.path().extension() == ".dll") dlls.push_back(entry.path().string());
  }
  // With no DLL found, the test is skipped rather than passing on an empty list.
  if (dlls.empty()) {
    GTEST_SKIP() << "no DLL under " << folder
                 << " (package gcc-mingw-w64-x86-64-win32-runtime; scripts/install-deps.sh)";
  }
  // Every DLL must be refused by classes as not a Delphi program.
  for (const std::string& dll : dlls) {
    const CliRun classes = RunCli({"classes", dll});
    EXPECT_EQ(classes.status, 1) << dll;
    EXPECT_NE(classes.err.find("is not a Delphi program"), std::string::npos) << classes.err;
  }
}

}  // namespace
}  // namespace quiva::testing
