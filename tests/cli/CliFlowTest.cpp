// quiva-cli's commands over code discovery on built images: list --flow,
// xrefs, strings and the routines of json.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "FlowAsm.h"
#include "FlowProgram.h"
#include "NamesProgram.h"

namespace quiva::testing {
namespace {

TEST(CliFlow, ListFlowShowsTheWholeRoutineAndListStaysAsItWas) {
  const FlowProgram fp;
  const Va f = fp.a.At("f");
  const CliRun plain = RunCli({"list", fp.file.Path(), "RunFlow", "--raw", "--names"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Without --flow: up to the first return, and the code read as text.
  EXPECT_NE(plain.out.find(fmt::format("push    ${:08X}  ; \"PQRXYZ", fp.a.At("text"))),
            std::string::npos)
      << plain.out;
  // The address labelled "after" must not start any line: the plain listing stops before it.
  EXPECT_EQ(plain.out.find(fmt::format("{:08X} ", fp.a.At("after"))), std::string::npos);

  const CliRun flow = RunCli({"list", fp.file.Path(), "RunFlow", "--raw", "--names", "--flow"});
  ASSERT_EQ(flow.status, 0) << flow.err;
  // The short jmp sits at handler+5, after the 5-byte jmp, and ends at handler+7; its displacement
  // is finally-(handler+7), printed negated as -$XX, with the arrow giving the target.
  const std::string expectedTail = fmt::format(
      "{:08X} jmp     ${:08X}\n"
      "{:08X} jmp     -${:02X}  ; -> {:08X}\n"
      "{:08X} ret\n",
      fp.a.At("handler"), fp.a.At("text"), fp.a.At("handler") + 5,
      fp.a.At("handler") + 7 - fp.a.At("finally"), fp.a.At("finally"), fp.a.At("after"));
  // Checked first so that substr below cannot be handed a start beyond the output.
  ASSERT_GE(flow.out.size(), expectedTail.size());
  EXPECT_EQ(flow.out.substr(flow.out.size() - expectedTail.size()), expectedTail) << flow.out;
  EXPECT_EQ(flow.out.find("\"PQRXYZ"), std::string::npos) << "code is never text";
  // The bytes that the plain listing showed as text appear here as the push at f.
  EXPECT_NE(flow.out.find(fmt::format("{:08X} push    ${:08X}\n", f, fp.a.At("text"))),
            std::string::npos);
}

TEST(CliFlow, XrefsOfARoutineAndOfAnImport) {
  const FlowProgram fp;
  const Va f = fp.a.At("f");
  const CliRun text = RunCli({"xrefs", fp.file.Path(), fmt::format("{:X}", fp.a.At("text"))});
  ASSERT_EQ(text.status, 0) << text.err;
  // Both references to text: f pushes its address, and handler jumps to it; each line ends with
  // the start and name of the routine holding it.
  EXPECT_EQ(text.out, fmt::format("{:08X} address {:08X} RunFlow\n{:08X} jump {:08X} RunFlow\n", f,
                                  f, fp.a.At("handler"), f));
  // An import slot: the thunk that jumps through it, and the calls of the thunk.
  const CliRun slot =
      RunCli({"xrefs", fp.file.Path(), fmt::format("{:X}", fp.p.imports.addressSlots[0][0])});
  ASSERT_EQ(slot.status, 0) << slot.err;
  // The thunk jumps through the slot and takes the import's name; the routine calls the thunk and
  // is listed under the name Names.
  EXPECT_EQ(slot.out, fmt::format("{:08X} jump {:08X} kernel32.GetModuleHandleA\n"
                                  "{:08X} call {:08X} Names\n",
                                  fp.p.thunk, fp.p.thunk, fp.p.routine, fp.p.routine));
  const CliRun none = RunCli({"xrefs", fp.file.Path(), "NoSuchName"});
  // A name that resolves to no address is a usage error, status 2.
  EXPECT_EQ(none.status, 2);
}

TEST(CliFlow, StringsWithTheirEncodingAndReferences) {
  const FlowProgram fp;
  const CliRun r = RunCli({"strings", fp.file.Path()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each line is address, encoding, number of referencing instructions and the quoted text;
  // Caption is UTF-16, Hello single-byte, each named once.
  EXPECT_EQ(r.out, fmt::format("{:08X} unicode 1 \"Caption\"\n{:08X} ansi 1 \"Hello\"\n",
                               fp.p.caption, fp.p.message));
}

// Resource strings count the instructions that name their records
// {module cell, identifier}: the cell most records share is the module's; a
// pair with another cell, or a record no code names, counts nothing.
TEST(CliFlow, ResourceStringsCountTheirRecordsReferences) {
  NamesProgram p;
  const Va module = p.b.AddBytes({0, 0, 0, 0});
  const Va decoyCell = p.b.AddBytes({0, 0, 0, 0});
  // Each record is 8 bytes, the cell's address then the identifier, both little-endian; three
  // records share module, so module is the cell most records share.
  const auto record = [&](Va cell, std::uint32_t id) {
    ByteVector bytes = Le32Of(cell);
    for (const std::uint8_t b : Le32Of(id)) bytes.push_back(b);
    return p.b.AddBytes(bytes);
  };
  const Va one = record(module, 1);
  const Va two = record(module, 2);
  const Va decoy = record(decoyCell, 3);
  record(module, 3);  // named by no code
  // Rounds Here up to 4: at 0x401006, (4-2)%4 = 2 gives 0x401008; an aligned Here gets (4-0)%4 = 0
  // and stays. The assertion below checks that AddCode put the code there.
  const Va entry = p.b.Here() + (4 - p.b.Here() % 4) % 4;
  ByteVector code;
  for (const Va named : {one, one, two, decoy}) {
    // Each mov eax, imm32 is 5 bytes, so the loads sit at entry, entry+5, entry+10 and entry+15.
    const ByteVector load = OpWith({0xB8}, named);  // mov eax, named
    code.insert(code.end(), load.begin(), load.end());
  }
  code.push_back(0xC3);
  ASSERT_EQ(p.b.AddCode(code), entry);
  p.b.SetEntryPoint(entry);
  // One string-table block: identifiers 0 to 15, three of them used.
  ByteVector table;
  // Each of the 16 entries is a 16-bit length and then that many UTF-16LE characters; an unused
  // identifier is a zero length alone.
  for (std::uint32_t id = 0; id < 16; ++id) {
    const std::u16string text = id == 1 ? u"One" : id == 2 ? u"Two" : id == 3 ? u"Three" : u"";
    table.push_back(static_cast<std::uint8_t>(text.size()));
    table.push_back(0);
    for (const char16_t c : text) {
      table.push_back(static_cast<std::uint8_t>(c));
      table.push_back(static_cast<std::uint8_t>(c >> 8));
    }
  }
  // Resource type 6 is a string table; block 1 holds identifiers 0 to 15.
  p.b.AddResources({{.type = std::uint16_t{6}, .name = std::uint16_t{1}, .data = table}});
  const TempFile file = p.b.WriteTemp();

  const CliRun r = RunCli({"strings", file.Path()});
  ASSERT_EQ(r.status, 0) << r.err;
  // One is named twice and Two once; Three's module-cell record is named by no code, and the only
  // named pair with identifier 3 uses the decoy cell, so it shows "-".
  EXPECT_NE(r.out.find(" resource 2 \"One\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" resource 1 \"Two\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" resource - \"Three\"\n"), std::string::npos) << r.out;
  const CliRun refs = RunCli({"xrefs", file.Path(), fmt::format("{:X}", one)});
  ASSERT_EQ(refs.status, 0) << refs.err;
  // Both loads of record one fall in the routine at entry, named start, 5 bytes apart.
  EXPECT_EQ(refs.out, fmt::format("{:08X} address {:08X} start\n{:08X} address {:08X} start\n",
                                  entry, entry, entry + 5, entry));
}

TEST(CliFlow, JsonGainsTheRoutines) {
  const FlowProgram fp;
  const CliRun r = RunCli({"json", fp.file.Path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json report = nlohmann::json::parse(r.out);
  // Points into report, which outlives both loops.
  const nlohmann::json* found = nullptr;
  for (const nlohmann::json& routine : report.at("routines")) {
    if (routine.at("address") == fp.a.At("f")) found = &routine;
  }
  ASSERT_NE(found, nullptr) << report.at("routines").dump();
  EXPECT_EQ(found->at("end"), fp.a.At("end"));
  EXPECT_EQ(found->at("name"), "RunFlow");
  // Nothing calls RunFlow, so its callers are an empty array, not absent.
  EXPECT_EQ(found->at("callers"), nlohmann::json::array());
  bool textCalled = false;
  for (const nlohmann::json& routine : report.at("routines")) {
    if (routine.at("address") == fp.a.At("text")) {
      // text is reached only through handler's jump, and no name is known for it, so name is null.
      textCalled = routine.at("name").is_null() &&
                   routine.at("callers") == nlohmann::json::array({fp.a.At("handler")});
    }
  }
  EXPECT_TRUE(textCalled) << report.at("routines").dump();
}

// A method of TForm1 that keeps Self in ESI: its own published field and an
// inherited one are named; an offset that is no field's, and any access
// after ESI is overwritten, stay numbers.
TEST(CliFlow, ListFlowNamesTheFieldsReachedThroughSelf) {
  NamesProgram p;
  // Rounds the assembler's origin up to a multiple of 4: (Here+3) & ~3.
  FlowAsm a((p.b.Here() + 3) & ~3u);
  a.Label("click").Raw({0x8B, 0xF0});                 // mov esi, eax
  a.Raw({0x8B, 0x86, 0x7C, 0x03, 0x00, 0x00});        // mov eax, [esi+$037C]
  a.Raw({0x8B, 0x96, 0x00, 0x02, 0x00, 0x00});        // mov edx, [esi+$0200]
  a.Raw({0x8B, 0x8E, 0x80, 0x03, 0x00, 0x00});        // mov ecx, [esi+$0380]
  a.Raw({0x33, 0xF6});                                // xor esi, esi
  a.Raw({0x8B, 0x86, 0x7C, 0x03, 0x00, 0x00}).Ret();  // mov eax, [esi+$037C]
  // FlowAsm computed its labels from that origin, so the code must land exactly there.
  ASSERT_EQ(p.b.AddCode(a.Finish()), a.At("click"));
  // TBaseForm has a field at 0x200 and TForm1 has one at 0x37C; 0x380 belongs to neither class.
  const Va base = p.b.AddClass({.name = "TBaseForm",
                                .parent = p.form,
                                .unit = "Unit0",
                                .fields = {{.name = "pnlBase", .offset = 0x200, .type = p.form}},
                                .instanceSize = 0x400})
                      .ref;
  p.b.AddClass({.name = "TForm1",
                .parent = base,
                .unit = "Unit1",
                .fields = {{.name = "pumLanguages", .offset = 0x37C, .type = p.form}},
                .methods = {{.name = "Button1Click", .code = a.At("click")}},
                .instanceSize = 0x400});
  const TempFile file = p.b.WriteTemp();
  const CliRun r = RunCli({"list", file.Path(), "TForm1.Button1Click", "--flow", "--names"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Va click = a.At("click");
  // mov esi, eax and xor esi, esi are 2 bytes each and every [esi+disp32] load is 6, giving
  // click+2, +8, +14, +20, +22 and +28.
  EXPECT_EQ(r.out, fmt::format("TForm1.Button1Click:\n"
                               "{:08X} mov     esi, eax\n"
                               "{:08X} mov     eax, [esi+$037C]  ; TForm1.pumLanguages\n"
                               "{:08X} mov     edx, [esi+$0200]  ; TBaseForm.pnlBase\n"
                               "{:08X} mov     ecx, [esi+$0380]\n"
                               "{:08X} xor     esi, esi\n"
                               "{:08X} mov     eax, [esi+$037C]\n"
                               "{:08X} ret\n",
                               click, click + 2, click + 8, click + 14, click + 20, click + 22,
                               click + 28));
  // list without --flow names no fields.
  const CliRun plain = RunCli({"list", file.Path(), "TForm1.Button1Click", "--names"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("pumLanguages"), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace quiva::testing
