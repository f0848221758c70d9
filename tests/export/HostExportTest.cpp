// The host exports: the facts they share, each host's name rule, and each
// output read back the way its host reads it. The IDAPython and Ghidra
// scripts run under Python 3 (and the Ghidra script under Jython 2.7)
// against recording stand-ins of the hosts' APIs (tests/export/hosts).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "CoreFixture.h"
#include "FormStreamBuilder.h"
#include "Pe64Parts.h"
#include "analysis/Program64.h"
#include "analysis/Program64Exports.h"
#include "core/Ansi.h"
#include "export/ExportFacts.h"
#include "export/HostExporters.h"
#include "export/HostNames.h"
#include "export/IdcExporter.h"
#include "forms/FormEventNames.h"

namespace quiva::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Exit status 0 from the shell's command -v means the interpreter can be run; its output goes
// nowhere.
bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A class hierarchy whose published methods and types carry names no host
// takes as they are: quotes, backslashes, line breaks, non-ASCII bytes,
// blanks and characters a script or an expression would read as code.
struct HostileImage {
  // The builder that lays out the image; the handles and addresses below are what the tests look
  // up afterwards.
  ImageBuilder b;
  ClassHandle tobject, form1, other;
  Va integer = 0, zeichen = 0;
  std::vector<Va> code;  // the methods' starts, in the code section
  // Builds eight one-byte routines, each a single ret, so each routine's listing ends where it
  // starts. code[0] is the virtual both classes share, code[1] to code[6] are the published
  // methods, and code[7] is TForm1's dynamic method with index 5.
  HostileImage() {
    for (int i = 0; i < 8; ++i) code.push_back(b.AddCode({0xC3}));
    tobject = b.AddClass({.name = "TObject", .virtuals = {code[0]}});
    form1 = b.AddClass({.name = "TForm1",
                        .parent = tobject.ref,
                        .methods = {{"Button1Click", code[1]},
                                    {"Quote\"');import os;os.system('x')#", code[2]},
                                    {"Back\\slash\\u0041", code[3]},
                                    {"Line\nBreak\r\x01", code[4]},
                                    {"Umlaut\xE4\x81\xFF", code[5]},
                                    {"Blank <x>:y,z", code[6]}},
                        .virtuals = {code[0]},
                        .dynamics = {{5, code[7]}}});
    // Same name but for case, and a leading digit after the class prefix is cut.
    other = b.AddClass({.name = "Tform1", .parent = tobject.ref});
    // The ordinal types have ranges 0 to 9 and 0 to 255. zeichen's name starts with a digit and
    // holds a non-ASCII byte, a blank and quotes.
    integer = b.AddOrdinal(TypeKind::Integer, "Integer", 0, 9);
    zeichen = b.AddOrdinal(TypeKind::Char, "9Zeichen\xE4 \"x\"", 0, 255);
  }
};

struct Analysed {
  // Scans the classes and then the type infos before gathering the facts, so the facts hold the
  // VMTs, methods and types the scans found.
  explicit Analysed(const ImageBuilder& b) : img(b) {
    img->ScanClasses();
    img->ScanTypeInfos();
    facts = GatherExportFacts(img.core(), img->Image());
  }
  OpenedImage img;
  ExportFacts facts;
};

// --- the facts and the name rules ---

TEST(ExportFacts, FollowTheIdcScriptsOrderAndFirstName) {
  // The facts list each VMT followed by its methods, then the types. A virtual or dynamic method
  // with no name of its own gets its class, virtmeth or dynmeth, and its address in hex; non-ASCII
  // bytes reach the names as UTF-8.
  HostileImage h;
  Analysed a(h.b);
  std::vector<std::pair<std::uint32_t, std::string>> got;
  for (const ExportSymbol& s : a.facts.symbols) got.emplace_back(s.address, s.name);
  const std::vector<std::pair<std::uint32_t, std::string>> expected = {
      {h.tobject.ref, "TObject"},
      // Named once, after the class that introduced its slot.
      {h.code[0], fmt::format("TObject_virtmeth_{:X}", h.code[0])},
      {h.form1.ref, "TForm1"},
      {h.code[1], "TForm1_Button1Click"},
      {h.code[2], "TForm1_Quote\"');import os;os.system('x')#"},
      {h.code[3], "TForm1_Back\\slash\\u0041"},
      {h.code[4], "TForm1_Line\nBreak\r\x01"},
      {h.code[5], "TForm1_Umlaut" + AnsiToUtf8("\xE4\x81\xFF")},
      {h.code[6], "TForm1_Blank <x>:y,z"},
      {h.code[7], fmt::format("TForm1_dynmeth_{:X}", h.code[7])},
      {h.other.ref, "Tform1"},
      {h.integer, "Integer"},
      {h.zeichen, "9Zeichen" + AnsiToUtf8("\xE4") + " \"x\""},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(a.facts.imageBase, ImageBuilder::kDefaultImageBase);
  ASSERT_FALSE(a.facts.sections.empty());
  EXPECT_EQ(a.facts.sections[0].rva, ImageBuilder::kCodeRva);
  EXPECT_TRUE(a.facts.sections[0].code);
  EXPECT_EQ(a.facts.entryPoint, std::optional<std::uint32_t>(h.b.CodeStart()));
  EXPECT_EQ(a.facts.vmtLayout, quiva::VmtLayout::Delphi2009);
  // Index 2 is TForm1 because TObject and its single virtual come first.
  const ExportSymbol& form1 = a.facts.symbols[2];
  EXPECT_EQ(form1.kind, ExportSymbolKind::Vmt);
  EXPECT_NE(form1.declaration.find("TForm1 = class(TObject)"), std::string::npos)
      << form1.declaration;
  EXPECT_EQ(a.facts.symbols[1].kind, ExportSymbolKind::Function);
  // The last symbol is zeichen's type info.
  EXPECT_EQ(a.facts.symbols.back().kind, ExportSymbolKind::TypeInfo);
}

// IDA and the MAP file replace each quote, backslash, blank, punctuation such as <>:,+ and
// non-ASCII character with an underscore. Ghidra keeps all of those but replaces blanks. x64dbg
// keeps non-ASCII but otherwise follows IDA. Every host replaces control characters and an invalid
// byte, puts an underscore before a leading digit, and turns an empty name into "_".
TEST(HostNameRule, OneRulePerHost) {
  struct Case {
    std::string name;
    std::string ida, ghidra, x64dbg;  // the MAP rule is IDA's
  };
  const std::string ae = "\xC3\xA4";  // U+00E4 in UTF-8
  // A multi-byte character counts as one: the two bytes of U+00E4 give a single underscore under
  // IDA, and a leading U+00A0 gives one underscore in every host.
  const std::vector<Case> cases = {
      {"TForm1_Button1Click", "TForm1_Button1Click", "TForm1_Button1Click", "TForm1_Button1Click"},
      {"a\"b'c\\d", "a_b_c_d", "a\"b'c\\d", "a_b_c_d"},
      {"x\ny\r\tz", "x_y__z", "x_y__z", "x_y__z"},
      {"Umlaut" + ae, "Umlaut_", "Umlaut" + ae, "Umlaut" + ae},
      {"bad\xFF"
       "byte",
       "bad_byte", "bad_byte", "bad_byte"},
      {"a b<c>:d,e+f", "a_b_c__d_e_f", "a_b<c>:d,e+f", "a_b_c__d_e_f"},
      {"ok.$?@", "ok.$?@", "ok.$?@", "ok.$?@"},
      {"9lives", "_9lives", "_9lives", "_9lives"},
      {"", "_", "_", "_"},
      {"\xC2\xA0nbsp", "_nbsp", "_nbsp", "_nbsp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SanitizeName(c.name, NameHost::Ida), c.ida) << c.name;
    EXPECT_EQ(SanitizeName(c.name, NameHost::Map), c.ida) << c.name;
    EXPECT_EQ(SanitizeName(c.name, NameHost::Ghidra), c.ghidra) << c.name;
    EXPECT_EQ(SanitizeName(c.name, NameHost::X64dbg), c.x64dbg) << c.name;
  }
  // Long names are cut at a character boundary.
  const std::string longName = std::string(kMaxHostNameBytes - 1, 'a') + ae + "tail";
  EXPECT_EQ(SanitizeName(longName, NameHost::Ghidra), std::string(kMaxHostNameBytes - 1, 'a'));
  EXPECT_EQ(SanitizeName(longName, NameHost::Ida).size(), kMaxHostNameBytes);
}

// HostNames makes duplicates unique regardless of case, taking the first free suffix from _2 on.
// "a b" becomes a_b, so "a_b" takes a_b_2. "A_B" then clashes with both, so A_B_3. "a_b_2" is
// itself taken and becomes a_b_2_2. "a:b" becomes a_b, finds _2 and _3 taken, and takes a_b_4.
TEST(HostNameRule, DuplicatesGetTheFirstFreeSuffix) {
  ExportFacts facts;
  for (const char* name : {"a b", "a_b", "A_B", "a_b_2", "a:b", "TX"}) {
    facts.symbols.push_back(
        {.address = 0, .kind = ExportSymbolKind::Function, .name = name, .declaration = {}});
  }
  EXPECT_EQ(HostNames(facts, NameHost::Ida),
            (std::vector<std::string>{"a_b", "a_b_2", "A_B_3", "a_b_2_2", "a_b_4", "TX"}));
}

// --- the scripts, run against the stand-ins ---

struct Recorded {
  std::map<std::uint64_t, std::string> names;
  std::set<std::uint64_t> functions;
  std::map<std::uint64_t, std::string> comments;
  std::set<std::uint64_t> vmtsTyped;
  nlohmann::json structure;
};

// Runs a script through a stand-in runner; the JSON of its calls, or a
// message in error.
nlohmann::json RunScript(const std::string& interpreter, const std::string& runner,
                         const std::string& script, std::string& error) {
  // Named per process: CTest runs the interpreters' cases at the same time.
  const std::string stem =
      fmt::format("{}quiva-host-{}-{}", ::testing::TempDir(), interpreter, ::getpid());
  const TempFile scriptFile(stem + "-script.py");
  {
    // The stream closes at the end of the block, so the file is complete before the interpreter
    // reads it.
    std::ofstream out(scriptFile.Path(), std::ios::binary);
    out << script;
  }
  const TempFile calls(stem + "-calls.json");
  const TempFile log(stem + "-log.txt");
  const std::string command =
      fmt::format("{} '{}/tests/export/hosts/{}' '{}' '{}' >'{}' 2>&1", interpreter,
                  QUIVA_SOURCE_DIR, runner, scriptFile.Path(), calls.Path(), log.Path());
  // On a non-zero exit the log goes into error and a null JSON comes back, so callers assert that
  // error is empty before reading.
  if (std::system(command.c_str()) != 0) {
    error = "the script failed:\n" + ReadFile(log.Path());
    return {};
  }
  return nlohmann::json::parse(ReadFile(calls.Path()));
}

// Each recorded call is a JSON array whose first element names the API call and whose second is
// the address.
Recorded ReadIdaCalls(const nlohmann::json& calls) {
  Recorded r;
  for (const auto& c : calls) {
    const std::string op = c[0];
    if (op == "set_name") {
      r.names[c[1]] = c[2];
      EXPECT_EQ(c[3].get<int>() & 0x900, 0x900) << "SN_FORCE | SN_NOWARN";
    } else if (op == "add_func") {
      r.functions.insert(c[1].get<std::uint64_t>());
    } else if (op == "set_cmt") {
      r.comments[c[1]] = c[2];
    } else if (op == "apply_tinfo") {
      EXPECT_EQ(c[2], "quivatobj");
      r.vmtsTyped.insert(c[1].get<std::uint64_t>());
    } else if (op == "struct") {
      r.structure = c;
    }
    EXPECT_NE(op, "parse_error") << c.dump();
  }
  return r;
}

// label and rename both name an address, plate and eol both comment one, and data types a VMT.
Recorded ReadGhidraCalls(const nlohmann::json& calls) {
  Recorded r;
  for (const auto& c : calls) {
    const std::string op = c[0];
    if (op == "label" || op == "rename") {
      r.names[c[1]] = c[2];
    } else if (op == "function") {
      // A function without a name keeps the one Ghidra makes.
      if (!c[2].is_null()) r.names[c[1]] = c[2];
      r.functions.insert(c[1].get<std::uint64_t>());
    } else if (op == "plate" || op == "eol") {
      r.comments[c[1]] = c[2];
    } else if (op == "data") {
      EXPECT_EQ(c[2], "quivatobj");
      r.vmtsTyped.insert(c[1].get<std::uint64_t>());
    } else if (op == "struct") {
      r.structure = c;
    }
  }
  return r;
}

// What the analysis says each host should hold, under the host's names.
void ExpectMatchesFacts(const Recorded& r, const ExportFacts& facts, NameHost host) {
  // Builds the expected maps from the facts. Every symbol but a Start gets its host name,
  // Functions and Starts become functions, VMTs get the structure, and a comment is expected only
  // where HostComment gives one. Keys are addresses, so a later symbol at the same address
  // replaces an earlier one.
  const std::vector<std::string> names = HostNames(facts, host);
  std::map<std::uint64_t, std::string> expectedNames;
  std::set<std::uint64_t> expectedFunctions, expectedVmts;
  std::map<std::uint64_t, std::string> expectedComments;
  for (std::size_t i = 0; i < facts.symbols.size(); ++i) {
    const ExportSymbol& s = facts.symbols[i];
    if (s.kind != ExportSymbolKind::Start) expectedNames[s.address] = names[i];
    if (s.kind == ExportSymbolKind::Function || s.kind == ExportSymbolKind::Start)
      expectedFunctions.insert(s.address);
    if (s.kind == ExportSymbolKind::Vmt) expectedVmts.insert(s.address);
    if (const std::string c = HostComment(s, names[i]); !c.empty()) expectedComments[s.address] = c;
  }
  EXPECT_EQ(r.names, expectedNames);
  EXPECT_EQ(r.functions, expectedFunctions);
  EXPECT_EQ(r.vmtsTyped, expectedVmts);
  EXPECT_EQ(r.comments, expectedComments);
}

TEST(IdaPythonScript, RecreatesTheAnalysisInTheStandIn) {
  if (!HaveCommand("python3"))
    GTEST_SKIP() << "python3 is not installed; the IDAPython script is not run";
  HostileImage h;
  Analysed a(h.b);
  std::string error;
  const nlohmann::json calls =
      RunScript("python3", "ida/run_script.py", BuildIdaPythonScript(a.facts), error);
  ASSERT_EQ(error, "");
  const Recorded r = ReadIdaCalls(calls);
  ExpectMatchesFacts(r, a.facts, NameHost::Ida);
  // The Delphi 2009 layout's 22 members.
  ASSERT_EQ(r.structure[2].size(), 22u);
  // vmtInstanceSize, member 9 of 22, is typed unsigned int; the others checked are pointers.
  EXPECT_EQ(r.structure[2][9], (nlohmann::json{"vmtInstanceSize", "unsigned int"}));
  EXPECT_EQ(r.structure[2][11], (nlohmann::json{"vmtEquals", "void *"}));
  EXPECT_EQ(r.structure[2][17], (nlohmann::json{"vmtDispatch", "void *"}));
  // The hostile names and the original texts in the comments came through whole.
  EXPECT_EQ(r.names.at(h.code[2]), "TForm1_Quote____import_os_os.system__x___");
  // Tform1 differs from TForm1 only in case, so it takes the suffix _2.
  EXPECT_EQ(r.names.at(h.other.ref), "Tform1_2");
  EXPECT_EQ(r.comments.at(h.code[4]), "name in the file: TForm1_Line\nBreak\r\x01");
  // The leading digit gets an underscore before it, and the non-ASCII letter, the blank and each
  // quote become one underscore each.
  EXPECT_EQ(r.names.at(h.zeichen), "_9Zeichen___x_");
}

class GhidraScript : public ::testing::TestWithParam<std::string> {};

// Runs the same checks as the IDA test under Ghidra's name rule and records.
TEST_P(GhidraScript, RecreatesTheAnalysisInTheStandIn) {
  const std::string interpreter = GetParam();
  if (!HaveCommand(interpreter)) {
    GTEST_SKIP() << interpreter << " is not installed (scripts/install-deps.sh installs it); "
                 << "the Ghidra script is not run under it";
  }
  HostileImage h;
  Analysed a(h.b);
  std::string error;
  const nlohmann::json calls =
      RunScript(interpreter, "ghidra/run_script.py", BuildGhidraScript(a.facts), error);
  ASSERT_EQ(error, "");
  const Recorded r = ReadGhidraCalls(calls);
  ExpectMatchesFacts(r, a.facts, NameHost::Ghidra);
  ASSERT_EQ(r.structure[2].size(), 22u);
  // A structure record holds the structure's name at [1] and its members at [2], each as name,
  // type and size in bytes.
  EXPECT_EQ(r.structure[1], "quivatobj");
  // vmtDestroy is the last of the 22 members.
  EXPECT_EQ(r.structure[2][21], (nlohmann::json{"vmtDestroy", "pointer32", 4}));
  EXPECT_EQ(r.structure[2][9], (nlohmann::json{"vmtInstanceSize", "uint", 4}));
  EXPECT_EQ(r.structure[2][0], (nlohmann::json{"vmtSelfPtr", "pointer32", 4}));
  // Ghidra keeps quotes and semicolons; only the blank becomes an underscore.
  EXPECT_EQ(r.names.at(h.code[2]), "TForm1_Quote\"');import_os;os.system('x')#");
  // Of the three non-ASCII bytes, two reach Ghidra as two-byte UTF-8 letters and the middle one as
  // an underscore.
  EXPECT_EQ(r.names.at(h.code[5]), "TForm1_Umlaut\xC3\xA4_\xC3\xBF");
  // Only the blanks are replaced, and the leading digit gets an underscore before it.
  EXPECT_EQ(r.names.at(h.zeichen), "_9Zeichen\xC3\xA4_\"x\"");
}

INSTANTIATE_TEST_SUITE_P(Interpreters, GhidraScript, ::testing::Values("python3", "jython"));

// The scripts declare the structure of the layout in force, as the IDC
// script does: a Delphi 3 head is 64 bytes, a Delphi 2009 one 88.
TEST(HostScripts, DeclareTheStructureOfTheLayout) {
  // Each layout's head is 4 bytes per member: 52, 64, 76 and 88 bytes are 13, 16, 19 and 22
  // members.
  for (const auto& [layout, size] :
       {std::pair{quiva::VmtLayout::Delphi2, 52}, std::pair{quiva::VmtLayout::Delphi3, 64},
        std::pair{quiva::VmtLayout::Delphi4To2007, 76},
        std::pair{quiva::VmtLayout::Delphi2009, 88}}) {
    ExportFacts facts;
    facts.vmtLayout = layout;
    const std::string ida = BuildIdaPythonScript(facts);
    EXPECT_NE(ida.find(fmt::format("VMT_SIZE = {}\n", size)), std::string::npos) << size;
    std::string members;
    for (const VmtHeaderMember& m : VmtHeaderMembers(layout)) {
      // Rebuilds IDA's struct text in VmtHeaderMembers order, each member typed as a pointer or
      // unsigned int.
      members += fmt::format(" {} {};", m.pointer ? "void *" : "unsigned int", m.name);
    }
    EXPECT_NE(ida.find("struct quivatobj {" + members + " };"), std::string::npos) << size;
    const std::string ghidra = BuildGhidraScript(facts);
    const std::size_t fields = ghidra.find("VMT_FIELDS = [");
    ASSERT_NE(fields, std::string::npos);
    // The Ghidra table runs from VMT_FIELDS to the first ']', with one parenthesised tuple per
    // member, so the count of '(' times 4 must equal the head size.
    const std::string table = ghidra.substr(fields, ghidra.find(']', fields) - fields);
    EXPECT_EQ(static_cast<int>(std::count(table.begin(), table.end(), '(')) * 4, size);
  }
}

// --- the x64dbg database and the MAP file, read back ---

TEST(X64dbgDatabase, LabelsAndFunctionsAtModuleRelativeAddresses) {
  HostileImage h;
  Analysed a(h.b);
  const nlohmann::json db = nlohmann::json::parse(BuildX64dbgDatabase(a.facts));
  const std::vector<std::string> names = HostNames(a.facts, NameHost::X64dbg);
  std::map<std::string, std::string> labels, expectedLabels;
  std::set<std::string> functions, expectedFunctions;
  for (const auto& l : db["labels"]) {
    EXPECT_EQ(l["module"], a.facts.moduleName);  // the temporary file's name is lower case
    EXPECT_EQ(l["manual"], true);
    labels[l["address"]] = l["text"];
  }
  for (const auto& f : db["functions"]) {
    // Every method here is a single ret, so each function starts and ends at the same byte.
    EXPECT_EQ(f["start"], f["end"]);
    functions.insert(f["start"].get<std::string>());
  }
  for (std::size_t i = 0; i < a.facts.symbols.size(); ++i) {
    // The RVA is the address minus the image base, formatted as the database writes it.
    const std::string rva = fmt::format("0x{:X}", a.facts.symbols[i].address - a.facts.imageBase);
    expectedLabels[rva] = names[i];
    if (a.facts.symbols[i].kind == ExportSymbolKind::Function) expectedFunctions.insert(rva);
  }
  EXPECT_EQ(labels, expectedLabels);
  EXPECT_EQ(functions, expectedFunctions);
  EXPECT_EQ(labels.at(fmt::format("0x{:X}", h.code[2] - ImageBuilder::kDefaultImageBase)),
            "TForm1_Quote____import_os_os.system__x___");
  bool sawLineComment = false;
  for (const auto& c : db["comments"]) {
    const std::string text = c["text"];
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // A line break in a comment comes out as " | ", while the carriage return stays.
    if (text == "name in the file: TForm1_Line | Break\r\x01") sawLineComment = true;
  }
  EXPECT_TRUE(sawLineComment);
}

TEST(X64dbgDatabase, FunctionsEndWhereTheirListingEnds) {
  // A function ends at the last byte of its routine's listing.
  ImageBuilder b;
  // push ebp; mov ebp, esp; pop ebp; ret: five bytes.
  const Va framed = b.AddCode({0x55, 0x8B, 0xEC, 0x5D, 0xC3});
  // An exception-frame set-up is one listing line of 14 bytes; then ret.
  const Va guarded = b.AddCode(
      {0x33, 0xC0, 0x55, 0x68, 0x80, 0x10, 0x40, 0x00, 0x64, 0xFF, 0x30, 0x64, 0x89, 0x20, 0xC3});
  // No ret: the listing runs on into the next routine, where the function ends.
  const Va open = b.AddCode({0x90, 0x90, 0x90, 0x90});
  const Va next = b.AddCode({0xC3});
  const auto tobject = b.AddClass({.name = "TObject"});
  b.AddClass(
      {.name = "TFoo",
       .parent = tobject.ref,
       .methods = {{"Framed", framed}, {"Guarded", guarded}, {"Open", open}, {"Next", next}}});
  OpenedImage img(b);
  img->ScanClasses();
  const nlohmann::json db =
      nlohmann::json::parse(BuildHostExport(img.core(), img->Image(), HostFormat::X64dbg));
  std::map<std::string, std::string> ends;
  for (const auto& f : db["functions"]) ends[f["start"]] = f["end"];
  const auto rva = [&](Va va) { return fmt::format("0x{:X}", va - b.ImageBase()); };
  // The routine is five bytes, so its last byte is framed + 4.
  EXPECT_EQ(ends.at(rva(framed)), rva(framed + 4));
  // The frame line's 14 bytes end at guarded + 13, and the ret sits at guarded + 14.
  EXPECT_EQ(ends.at(rva(guarded)), rva(guarded + 14));
  // The listing of open runs through next's ret, as the extent below shows, yet the function ends
  // at next - 1, before the next function starts.
  EXPECT_EQ(ends.at(rva(open)), rva(next - 1));
  EXPECT_EQ(ends.at(rva(next)), rva(next));
  // The extent counts the four nops and next's one-byte ret: next + 1 - open.
  EXPECT_EQ(img->GetRoutineExtent(open), next + 1 - open);
  // Measuring lists nothing and names nothing.
  EXPECT_EQ(img->GetNameAt(0x401080), "");
}

// The MAP file read back: its segments, both lists of publics and the entry
// point, each address as section and offset.
struct MapContents {
  // Keyed by section number, counted from 1 as the MAP file writes them.
  std::map<std::size_t, std::string> classes;  // per section number: CODE or DATA
  std::vector<std::pair<std::uint64_t, std::string>> byName, byValue;
  std::optional<std::uint64_t> entryPoint;
};

// Reads the MAP text line by line; getline splits on "\n", so each line still ends in "\r".
// Segment lines fix each section's start from the facts, section n being facts.sections[n - 1],
// and check its length. The two headers choose which list the following symbol lines fill, and a
// symbol line before either header fails. Each address becomes the image base plus the section's
// RVA plus the offset.
MapContents ReadMap(const std::string& map, const ExportFacts& facts) {
  MapContents contents;
  std::istringstream in(map);
  std::string line;
  std::map<std::size_t, std::uint32_t> sectionStart;
  std::vector<std::pair<std::uint64_t, std::string>>* publics = nullptr;
  const std::regex segment(R"(^ ([0-9A-F]{4}):00000000 ([0-9A-F]{8})H (\S+) +(CODE|DATA)\r$)");
  const std::regex symbol(R"(^ ([0-9A-F]{4}):([0-9A-F]{8}) {7}(\S+)\r$)");
  const std::regex entry(R"(^Program entry point at ([0-9A-F]{4}):([0-9A-F]{8})\r$)");
  // sectionStart.at throws out_of_range for a section number that no segment line declared.
  const auto va = [&](const std::string& section, const std::string& offset) {
    return facts.imageBase + sectionStart.at(std::stoul(section, nullptr, 16)) +
           static_cast<std::uint32_t>(std::stoul(offset, nullptr, 16));
  };
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, segment)) {
      const std::size_t n = std::stoul(m[1], nullptr, 16);
      sectionStart[n] = facts.sections.at(n - 1).rva;
      EXPECT_EQ(std::stoul(m[2], nullptr, 16), facts.sections.at(n - 1).size);
      contents.classes[n] = m[4];
    } else if (line == "  Address         Publics by Name\r") {
      publics = &contents.byName;
    } else if (line == "  Address         Publics by Value\r") {
      publics = &contents.byValue;
    } else if (std::regex_match(line, m, symbol)) {
      EXPECT_NE(publics, nullptr) << line;
      if (publics != nullptr) publics->emplace_back(va(m[1], m[2]), m[3]);
    } else if (std::regex_match(line, m, entry)) {
      contents.entryPoint = va(m[1], m[2]);
    }
  }
  return contents;
}

TEST(MapFile, ParsesBackToTheNamesAndAddresses) {
  HostileImage h;
  // A symbol outside every section cannot be stated in a MAP file.
  Analysed a(h.b);
  a.facts.symbols.push_back({.address = 0x10000000,
                             .kind = ExportSymbolKind::TypeInfo,
                             .name = "Far",
                             .declaration = {},
                             .size = 0});
  // The MAP names, index for index with the symbols.
  const std::vector<std::string> names = HostNames(a.facts, NameHost::Map);
  const MapContents map = ReadMap(BuildMapFile(a.facts), a.facts);
  std::vector<std::pair<std::uint64_t, std::string>> expected;
  // The expected list is every symbol before Far, the last.
  for (std::size_t i = 0; i + 1 < a.facts.symbols.size(); ++i)
    expected.emplace_back(a.facts.symbols[i].address, names[i]);
  // Publics by value are in address order; stable_sort keeps the facts' order for equal addresses.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  EXPECT_EQ(map.byValue, expected);
  // The same publics by name, in any case.
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  // Publics by name are in case-insensitive name order.
  std::sort(expected.begin(), expected.end(),
            [&](const auto& x, const auto& y) { return lower(x.second) < lower(y.second); });
  EXPECT_EQ(map.byName, expected);
  EXPECT_EQ(map.entryPoint, h.b.CodeStart());
}

// Delphi 2009 and later put the start-up code, the entry point among it, in a
// second code section, .itext.
TEST(MapFile, EveryCodeSectionIsClassedCode) {
  ImageBuilder b;
  const auto tobject = b.AddClass({.name = "TObject"});
  (void)tobject;
  // .itext is a second code section that holds the entry point, and .data is not code. The values
  // AddSection returns are the section numbers the MAP file uses.
  const std::size_t itext = b.AddSection(
      {.name = ".itext", .data = {0x55, 0x8B, 0xEC, 0x5D, 0xC3}, .Characteristics = 0x60000020});
  const std::size_t data = b.AddSection({.name = ".data", .data = ByteVector(16, 0)});
  b.SetEntryPoint(b.SectionVa(itext));
  OpenedImage img(b);
  img->ScanClasses();
  const ExportFacts facts = GatherExportFacts(img.core(), img->Image());
  const MapContents map = ReadMap(BuildMapFile(facts), facts);
  // Section 1 is the builder's own code section; it and .itext are both classed CODE.
  EXPECT_EQ(map.classes,
            (std::map<std::size_t, std::string>{{1, "CODE"}, {itext, "CODE"}, {data, "DATA"}}));
  EXPECT_EQ(map.entryPoint, b.SectionVa(itext));
}

// --- form event handlers ---

// A form whose events bind methods of its own class (one from two buttons),
// one that an ancestor form declares, and one that no table holds.
struct FormImage {
  ImageBuilder b;
  // Addresses of the three one-byte handlers.
  Va create = 0, click = 0, baseShow = 0;
  ClassHandle form1;
  FormImage() {
    create = b.AddCode({0xC3});
    click = b.AddCode({0xC3});
    baseShow = b.AddCode({0xC3});
    const auto tobject = b.AddClass({.name = "TObject"});
    const auto base = b.AddClass(
        {.name = "TBaseForm", .parent = tobject.ref, .methods = {{"BaseShow", baseShow}}});
    form1 = b.AddClass({.name = "TForm1",
                        .parent = base.ref,
                        .methods = {{"FormCreate", create}, {"Button1Click", click}}});
    // Form1 binds OnCreate to FormCreate and OnShow to BaseShow, which TBaseForm declares. Button1
    // and Button2 both bind Button1Click, and Button3 names Missing, which no class declares.
    const ByteVector stream = FormStreamBuilder()
                                  .Object("TForm1", "Form1")
                                  .Prop("OnCreate")
                                  .Ident("FormCreate")
                                  .Prop("OnShow")
                                  .Ident("BaseShow")
                                  .End()
                                  .Object("TButton", "Button1")
                                  .Prop("OnClick")
                                  .Ident("Button1Click")
                                  .End()
                                  .End()
                                  .Object("TButton", "Button2")
                                  .Prop("OnClick")
                                  .Ident("Button1Click")
                                  .End()
                                  .End()
                                  .Object("TButton", "Button3")
                                  .Prop("OnClick")
                                  .Ident("Missing")
                                  .End()
                                  .End()
                                  .End()
                                  .Bytes();
    // The stream goes in as a resource of type 10, named as the form's class in upper case.
    b.AddResources({{.type = std::uint16_t{10}, .name = std::string("TFORM1"), .data = stream}});
  }
};

// Expects one entry per handler address, in the order the stream first binds it, named after the
// class that declares the method. Button2's repeat of Button1Click and the unresolved Missing add
// nothing.
TEST(FormEventFunctions, NamedAfterTheDeclaringClassOncePerAddress) {
  FormImage f;
  Analysed a(f.b);
  std::vector<std::pair<std::uint32_t, std::string>> got;
  for (const NamedFunction& n : FormEventFunctions(a.img.core()))
    got.emplace_back(n.address, n.name);
  const std::vector<std::pair<std::uint32_t, std::string>> expected = {
      {f.create, "TForm1.FormCreate"},
      {f.baseShow, "TBaseForm.BaseShow"},
      {f.click, "TForm1.Button1Click"},
  };
  EXPECT_EQ(got, expected);
}

TEST(FormEventFunctions, AddedWithoutDuplicatesAndNeverOverAVmt) {
  FormImage f;
  Analysed a(f.b);
  const std::size_t before = a.facts.symbols.size();
  const auto at = [&](std::uint32_t address) -> const ExportSymbol& {
    for (const ExportSymbol& s : a.facts.symbols) {
      if (s.address == address) return s;
    }
    throw std::out_of_range("no symbol");
  };
  // Before the handlers are added, the method carries the facts' underscore name.
  EXPECT_EQ(at(f.click).name, "TForm1_Button1Click");
  // Adds the form's handlers, then a repeated handler and a name at the VMT. A name for an address
  // already in the facts replaces that symbol's name, except a VMT's, and adds no symbol.
  AddNamedFunctions(a.facts, FormEventFunctions(a.img.core()));
  AddNamedFunctions(a.facts, {{.address = f.click, .name = "TForm1.Button1Click"},
                              {.address = f.form1.ref, .name = "TForm1.NotAVmt"}});
  // Every handler is a published method: each takes the handler's name in place.
  EXPECT_EQ(a.facts.symbols.size(), before);
  EXPECT_EQ(at(f.click).name, "TForm1.Button1Click");
  EXPECT_EQ(at(f.click).kind, ExportSymbolKind::Function);
  EXPECT_EQ(at(f.baseShow).name, "TBaseForm.BaseShow");
  EXPECT_EQ(at(f.form1.ref).name, "TForm1");
  EXPECT_EQ(at(f.form1.ref).kind, ExportSymbolKind::Vmt);
  // An address no fact names becomes a function of its own.
  AddNamedFunctions(a.facts, {{.address = f.create + 0x100, .name = "TForm1.Elsewhere"}});
  ASSERT_EQ(a.facts.symbols.size(), before + 1);
  EXPECT_EQ(a.facts.symbols.back().kind, ExportSymbolKind::Function);
}

TEST(FormEventFunctions, ReachTheScriptHostsAsNamedFunctions) {
  FormImage f;
  Analysed a(f.b);
  AddNamedFunctions(a.facts, FormEventFunctions(a.img.core()));
  struct Host {
    const char* interpreter;
    const char* runner;
    NameHost host;
    std::string script;
    Recorded (*read)(const nlohmann::json&);
  };
  // Each host is run with its runner, name rule, script and call reader. The scripts are built
  // before the python3 check.
  const Host hosts[] = {
      {"python3", "ida/run_script.py", NameHost::Ida, BuildIdaPythonScript(a.facts), ReadIdaCalls},
      {"python3", "ghidra/run_script.py", NameHost::Ghidra, BuildGhidraScript(a.facts),
       ReadGhidraCalls},
  };
  if (!HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed; no script is run";
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.runner);
    std::string error;
    const nlohmann::json calls = RunScript(host.interpreter, host.runner, host.script, error);
    ASSERT_EQ(error, "");
    const Recorded r = host.read(calls);
    ExpectMatchesFacts(r, a.facts, host.host);
    // Both hosts keep the dot in the handler names.
    EXPECT_EQ(r.names.at(f.click), "TForm1.Button1Click");
    EXPECT_EQ(r.names.at(f.baseShow), "TBaseForm.BaseShow");
    EXPECT_TRUE(r.functions.contains(f.click) && r.functions.contains(f.create));
  }
  // The MAP file lists each handler once, under its name.
  const std::string map = BuildMapFile(a.facts);
  // The MAP file carries the handler's dotted name; the underscore form is gone because the
  // handler's name replaced it.
  EXPECT_NE(map.find("TForm1.Button1Click\r\n"), std::string::npos);
  EXPECT_EQ(map.find("TForm1_Button1Click"), std::string::npos);
}

// --- writing to a file ---

TEST(HostExport, WritesTheFileAndNamesAnUncreatablePath) {
  HostileImage h;
  Analysed a(h.b);
  // The output goes next to the image file, with .map appended.
  const TempFile out(a.img.Path() + ".map");
  WriteHostExport(a.img.core(), a.img->Image(), HostFormat::Map, out.Path());
  // The file holds exactly what BuildMapFile makes from freshly gathered facts.
  EXPECT_EQ(ReadFile(out.Path()), BuildMapFile(GatherExportFacts(a.img.core(), a.img->Image())));
  // Writing into a directory that does not exist throws. ErrorOf yields the message, which names
  // the path and the system's reason.
  EXPECT_EQ(ErrorOf([&] {
              WriteHostExport(a.img.core(), a.img->Image(), HostFormat::Ghidra,
                              "/nonexistent/dir/x.py");
            }),
            "Cannot create file \"/nonexistent/dir/x.py\". No such file or directory");
  EXPECT_EQ(ParseHostFormat("ghidra"), HostFormat::Ghidra);
  // "idc" is not a format ParseHostFormat accepts.
  EXPECT_EQ(ParseHostFormat("idc"), std::nullopt);
}

// --- 64-bit programs ---

// A small 64-bit Delphi program: TObject and TForm1 with one published
// method, an imported function, and the entry routine and one more routine
// in the exception directory. high is the image base's high half: 1 puts
// it above 4 GB.
struct Image64 {
  ImageBuilder b;
  Class64Handle tobject, form;
  std::uint64_t start = 0, helper = 0, click = 0, slot = 0;
  Va descriptor = 0;
  // high is the upper 32 bits of the image base. method names the published method, so a hostile
  // name can be tested.
  Image64(std::uint32_t high, const std::string& method) {
    Pe64Parts parts(b, high);
    const ImportHandle imports =
        b.AddImports({{.dll = "kernel32.dll", .functions = {{.name = "ExitProcess"}}}});
    descriptor = imports.directory;
    // slot is the whole 64-bit address of the import's first address slot.
    slot = parts.Whole(imports.addressSlots[0][0]);
    start = parts.AddCode({0xC3});
    helper = parts.AddCode({0x90, 0xC3});
    b.SetEntryPoint(static_cast<Va>(start));
    tobject = parts.AddClass({.name = "TObject"});
    click = parts.AddCode({0xC3});
    form = parts.AddClass(
        {.name = "TForm1", .parent = tobject.reference, .methods = {{method, click}}});
    // The exception directory gives start a 1-byte range and helper a 2-byte one, and these ranges
    // become the functions' sizes in the facts.
    parts.AddExceptionDirectory(
        {{parts.Rva(static_cast<Va>(start)), parts.Rva(static_cast<Va>(start)) + 1, 0},
         {parts.Rva(static_cast<Va>(helper)), parts.Rva(static_cast<Va>(helper)) + 2, 0}});
    parts.AddCompilerLine("36.0");
  }
  // Reads the built bytes as a fresh image on each call, so bytes poked into b afterwards show in
  // the facts.
  [[nodiscard]] ExportFacts Facts() const {
    auto image = std::make_unique<PeImage>(b.Bytes());
    image->ReadHeaders();
    const Program64 program(std::move(image));
    return ExportFactsOf(program, "prog64.exe");
  }
};

// The IDC script's VMT structure for a 64-bit program: quad words.
std::string IdcHead64() {
  std::string head =
      "#include <idc.idc>\r\nstatic main()\r\n{\r\nauto id;\r\n\r\n"
      "id=AddStrucEx(-1, \"quivatobj\", 0);\r\n\r\n";
  const char* names[] = {"vmtSelfPtr",
                         "vmtIntfTable",
                         "vmtAutoTable",
                         "vmtInitTable",
                         "vmtTypeInfo",
                         "vmtFieldTable",
                         "vmtMethodTable",
                         "vmtDynamicTable",
                         "vmtClassName",
                         "vmtInstanceSize",
                         "vmtParent",
                         "vmtEquals",
                         "vmtGetHashCode",
                         "vmtToString",
                         "vmtSafeCallException",
                         "vmtAfterConstruction",
                         "vmtBeforeDestruction",
                         "vmtDispatch",
                         "vmtDefaultHandler",
                         "vmtNewInstance",
                         "vmtFreeInstance",
                         "vmtDestroy",
                         "vmtCPP_ABI_1",
                         "vmtCPP_ABI_2",
                         "vmtCPP_ABI_3"};
  // Members are 8 bytes each at offsets 0, 8 and so on up to 192. vmtInstanceSize is plain data
  // and every other member an offset. The widths 23 and 3 pad the name and offset columns the way
  // the script writes them.
  int offset = 0;
  for (const char* name : names) {
    head += fmt::format("AddStrucMember(id, {:<23} {:<3} FF_QWRD | {}, -1, 8);\r\n",
                        fmt::format("\"{}\",", name), fmt::format("{},", offset),
                        name == std::string_view("vmtInstanceSize") ? "FF_DATA" : "FF_0OFF");
    offset += 8;
  }
  return head + "\r\n";
}

// Expected in order: both VMTs, the entry routine named start with size 1 from the exception
// directory, the published method as Class.Method, the import at its slot, and helper as an
// unnamed Start of size 2.
TEST(Export64, FactsOfTheProgram) {
  const Image64 p(1, "OkClick");
  const ExportFacts facts = p.Facts();
  std::vector<std::tuple<std::uint64_t, ExportSymbolKind, std::string, std::uint32_t>> got;
  for (const ExportSymbol& s : facts.symbols) got.emplace_back(s.address, s.kind, s.name, s.size);
  using K = ExportSymbolKind;
  const std::vector<std::tuple<std::uint64_t, ExportSymbolKind, std::string, std::uint32_t>>
      expected = {
          {p.tobject.reference, K::Vmt, "TObject", 0}, {p.form.reference, K::Vmt, "TForm1", 0},
          {p.start, K::Function, "start", 1},          {p.click, K::Function, "TForm1.OkClick", 0},
          {p.slot, K::Import, "ExitProcess", 0},       {p.helper, K::Start, "", 2}};
  EXPECT_EQ(got, expected);
  // With high 1, the image base is 0x1_00400000.
  EXPECT_EQ(facts.imageBase, 0x100400000u);
  EXPECT_EQ(facts.entryPoint, p.start);
  EXPECT_TRUE(facts.sixtyFourBit && facts.cppAbiSlots && facts.wideAddresses);
  // With high 0, every address fits in 32 bits, so wideAddresses is off.
  EXPECT_FALSE(Image64(0, "OkClick").Facts().wideAddresses);
}

// The whole IDC script, at the image's width: 16 digits above 4 GB, as few
// as the 32-bit script writes below it.
TEST(Export64, IdcScriptAtTheImagesWidth) {
  for (const std::uint32_t high : {1u, 0u}) {
    SCOPED_TRACE(high);
    const Image64 p(high, "OkClick");
    const auto a = [&](std::uint64_t va) {
      // Above 4 GB every address is written with 16 hex digits; below it, with as few as needed.
      return high != 0 ? fmt::format("0x{:016X}", va) : fmt::format("0x{:X}", va);
    };
    // The VMTs are named and typed, each function is made unknown, named and defined, the import
    // is only named, and the unnamed helper becomes a function without a name. The doubled brace
    // is fmt's escaped closing brace.
    const std::string expected =
        IdcHead64() +
        fmt::format(
            "MakeNameEx({0}, \"TObject\", 0);\r\nMakeStructEx({0}, -1, \"quivatobj\");\r\n"
            "MakeNameEx({1}, \"TForm1\", 0);\r\nMakeStructEx({1}, -1, \"quivatobj\");\r\n"
            "MakeUnkn({2}, 1);\r\nMakeNameEx({2}, \"start\", 0);\r\nMakeFunction({2}, -1);\r\n"
            "MakeUnkn({3}, 1);\r\nMakeNameEx({3}, \"TForm1.OkClick\", 0);\r\n"
            "MakeFunction({3}, -1);\r\n"
            "MakeNameEx({4}, \"ExitProcess\", 0);\r\n"
            "MakeUnkn({5}, 1);\r\nMakeFunction({5}, -1);\r\n}}\r\n",
            a(p.tobject.reference), a(p.form.reference), a(p.start), a(p.click), a(p.slot),
            a(p.helper));
    EXPECT_EQ(BuildIdcScript(p.Facts()), expected);
  }
}

// The MAP file states sections and offsets, so both widths give one text;
// the unnamed routine is not in it.
TEST(Export64, MapFile) {
  for (const std::uint32_t high : {1u, 0u}) {
    SCOPED_TRACE(high);
    const Image64 p(high, "OkClick");
    const ExportFacts facts = p.Facts();
    ASSERT_EQ(facts.sections.size(), 1u);
    // Each public is written as section 1 and its offset from the section's start, so the high
    // half of the image base drops out.
    const auto at = [&](std::uint64_t va) {
      return fmt::format(" 0001:{:08X}       ", va - facts.imageBase - facts.sections[0].rva);
    };
    // By name, in case-insensitive order: ExitProcess, start, TForm1, TForm1.OkClick, TObject.
    const std::string byName = at(p.slot) + "ExitProcess\r\n" + at(p.start) + "start\r\n" +
                               at(p.form.reference) + "TForm1\r\n" + at(p.click) +
                               "TForm1.OkClick\r\n" + at(p.tobject.reference) + "TObject\r\n";
    // By value, in address order as the builder laid them out: the import slot, start, TObject,
    // the method, TForm1.
    const std::string byValue = at(p.slot) + "ExitProcess\r\n" + at(p.start) + "start\r\n" +
                                at(p.tobject.reference) + "TObject\r\n" + at(p.click) +
                                "TForm1.OkClick\r\n" + at(p.form.reference) + "TForm1\r\n";
    // The entry point line reuses the first 14 characters of at(): a space and the section:offset
    // pair.
    EXPECT_EQ(
        BuildMapFile(facts),
        fmt::format(" prog64.exe\r\n\r\n Start         Length     Name                   Class\r\n"
                    " 0001:00000000 {:08X}H CODE                   CODE\r\n",
                    facts.sections[0].size) +
            "\r\n\r\n  Address         Publics by Name\r\n\r\n" + byName +
            "\r\n\r\n  Address         Publics by Value\r\n\r\n" + byValue + "\r\n" +
            "\r\nProgram entry point at" + at(p.start).substr(0, 14) + "\r\n\r\n");
  }
}

// The scripts run in the stand-ins: 8-byte VMT members, the whole
// addresses, the import labelled and the unnamed routine made a function.
TEST(Export64, ScriptsRecreateTheProgramInTheStandIns) {
  if (!HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed; no script is run";
  for (const std::uint32_t high : {1u, 0u}) {
    SCOPED_TRACE(high);
    const Image64 p(high, "OkClick");
    const ExportFacts facts = p.Facts();
    std::string error;
    const Recorded ida =
        ReadIdaCalls(RunScript("python3", "ida/run_script.py", BuildIdaPythonScript(facts), error));
    ASSERT_EQ(error, "");
    ExpectMatchesFacts(ida, facts, NameHost::Ida);
    // 25 members are the 22 of the head plus the three vmtCPP_ABI slots; the integer member is
    // unsigned __int64.
    ASSERT_EQ(ida.structure[2].size(), 25u);
    EXPECT_EQ(ida.structure[2][9], (nlohmann::json{"vmtInstanceSize", "unsigned __int64"}));
    EXPECT_EQ(ida.structure[2][24], (nlohmann::json{"vmtCPP_ABI_3", "void *"}));
    EXPECT_EQ(ida.names.at(p.slot), "ExitProcess");
    EXPECT_TRUE(ida.functions.contains(p.helper));

    // Ghidra runs the script under Jython 2.7 or Python 3.
    for (const char* interpreter : {"python3", "jython"}) {
      // A missing interpreter skips only its own run.
      if (!HaveCommand(interpreter)) continue;
      SCOPED_TRACE(interpreter);
      const Recorded ghidra = ReadGhidraCalls(
          RunScript(interpreter, "ghidra/run_script.py", BuildGhidraScript(facts), error));
      ASSERT_EQ(error, "");
      ExpectMatchesFacts(ghidra, facts, NameHost::Ghidra);
      ASSERT_EQ(ghidra.structure[2].size(), 25u);
      // Ghidra's members are 8-byte pointer64 and ulonglong types.
      EXPECT_EQ(ghidra.structure[2][0], (nlohmann::json{"vmtSelfPtr", "pointer64", 8}));
      EXPECT_EQ(ghidra.structure[2][9], (nlohmann::json{"vmtInstanceSize", "ulonglong", 8}));
      EXPECT_TRUE(ghidra.functions.contains(p.helper));
    }
  }
}

// The first 64-bit compilers' VMT has no slots after Destroy: 22 members.
TEST(Export64, HeaderOfTheFirstCompilers) {
  ExportFacts facts;
  facts.sixtyFourBit = true;
  facts.cppAbiSlots = false;
  // 22 members of 8 bytes make 176, and vmtDestroy, the 22nd, sits at 21 × 8 = 168.
  EXPECT_NE(BuildIdaPythonScript(facts).find("VMT_SIZE = 176\n"), std::string::npos);
  const std::string idc = BuildIdcScript(facts);
  EXPECT_NE(idc.find("\"vmtDestroy\",           168, FF_QWRD | FF_0OFF, -1, 8);"),
            std::string::npos)
      << idc;
  EXPECT_EQ(idc.find("vmtCPP_ABI"), std::string::npos);
}

// Names no host takes as they are, and an import whose slot lies in no
// section: every export is written, and each name lands escaped or made safe.
TEST(Export64, HostileProgram) {
  // The published method's name holds quotes, a #, a line break and a byte above 0x7F.
  Image64 p(1, "Quote\"');import os#\nLine\xFF");
  // The descriptor's FirstThunk moved out of every section.
  p.b.Poke(p.descriptor + 16, {0x00, 0x00, 0xFF, 0x7F});
  const ExportFacts facts = p.Facts();
  // With its slot in no section, the import is dropped from the facts.
  for (const ExportSymbol& s : facts.symbols) EXPECT_NE(s.kind, ExportSymbolKind::Import);
  const std::string idc = BuildIdcScript(facts);
  // The IDC script escapes the quote and the line break but writes the high byte unchanged.
  EXPECT_NE(idc.find("\"TForm1.Quote\\\"');import os#\\nLine\xFF\""), std::string::npos) << idc;
  // Under the MAP rule, each quote, semicolon, blank, #, line break and the high byte becomes one
  // underscore.
  EXPECT_NE(BuildMapFile(facts).find("TForm1.Quote____import_os__Line_\r\n"), std::string::npos);
  const nlohmann::json db = nlohmann::json::parse(BuildX64dbgDatabase(facts));
  // Labels go to both VMTs, start and the method, four in all; helper has no name and the import
  // is gone.
  EXPECT_EQ(db["labels"].size(), 4u);
  if (!HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed; no script is run";
  std::string error;
  const Recorded ida =
      ReadIdaCalls(RunScript("python3", "ida/run_script.py", BuildIdaPythonScript(facts), error));
  ASSERT_EQ(error, "");
  ExpectMatchesFacts(ida, facts, NameHost::Ida);
  const Recorded ghidra = ReadGhidraCalls(
      RunScript("python3", "ghidra/run_script.py", BuildGhidraScript(facts), error));
  ASSERT_EQ(error, "");
  ExpectMatchesFacts(ghidra, facts, NameHost::Ghidra);
  // Ghidra keeps the quotes and #, turns the blank and the line break into underscores, and writes
  // the high byte as two-byte UTF-8.
  EXPECT_EQ(ghidra.names.at(p.click), "TForm1.Quote\"');import_os#_Line\xC3\xBF");
}

}  // namespace
}  // namespace quiva::testing
