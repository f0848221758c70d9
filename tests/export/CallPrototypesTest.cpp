// The types host exports give the methods a Delphi 2010+ file proves: IDA's
// prototypes and Ghidra's custom storage, each from where the file says a
// value travels, and both read back by the hosts' stand-ins.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "CoreFixture.h"
#include "export/CallPrototypes.h"
#include "export/HostExporters.h"

namespace quiva::testing {
namespace {

// In these cases, parameter locations 0 to 2 name these registers and 8 or more is a stack offset.
// Location 3 yields no prototype.
constexpr std::uint16_t kEax = 0, kEdx = 1, kEcx = 2;

// Every call gets the same declaration. The prototype's name comes from IdaPrototype's second
// argument, and Facts and OtherConventions replace the declaration where it is used.
MethodCall Call(std::vector<CallParameter> parameters, CallValue result,
                CallConvention convention = CallConvention::Register) {
  MethodCall call;
  call.declaration = "procedure TFoo.Bar;";
  call.convention = convention;
  call.parameters = std::move(parameters);
  call.result = result;
  return call;
}

// Register values take the @<reg> form under __usercall and stack values follow by offset. A
// nullopt prototype means the method gets none: overlapping stack values, an Unknown value, a
// location the convention lacks and pascal in registers each give nullopt.
TEST(IdaPrototype, RegistersThenTheStackAsTheFileSays) {
  using V = CallValue;
  struct Case {
    const char* what;
    MethodCall call;
    std::optional<std::string> prototype;
  };
  // In the overlap case, C covers offsets 12 to 15 and D, eight bytes, covers 8 to 15. With C
  // moved to 16, D at 8 is listed first and __userpurge marks that the callee pops. Pascal lists
  // the highest offset first: A at 16, B at 12, then Self at 8. A parameter named int becomes
  // int_. A safecall function with an Unknown result gets void *Result after its parameters; one
  // that lists Result gets no second one.
  const std::vector<Case> cases = {
      {"Self and two registers",
       Call({{"Self", kEax, V::Pointer}, {"Index", kEdx, V::Int}, {"Value", kEcx, V::Pointer}},
            V::Int),
       "int __usercall TFoo_Bar@<eax>(void *Self@<eax>, int Index@<edx>, void *Value@<ecx>);"},
      {"the rest on the stack, lowest address first; the callee pops it",
       Call({{"Self", kEax, V::Pointer},
             {"A", kEdx, V::Int},
             {"B", kEcx, V::Int},
             {"C", 12, V::Int},
             {"D", 8, V::Double}},
            V::None),
       std::nullopt},  // C at 12 and D at 8 overlap: D takes 8 bytes
      {"stack values one behind the other",
       Call({{"Self", kEax, V::Pointer},
             {"A", kEdx, V::Int},
             {"B", kEcx, V::Int},
             {"C", 16, V::Int},
             {"D", 8, V::Double}},
            V::None),
       "void __userpurge TFoo_Bar(void *Self@<eax>, int A@<edx>, int B@<ecx>, double D, int C);"},
      {"an Int64 result", Call({{"Self", kEax, V::Pointer}}, V::Int64),
       "__int64 __usercall TFoo_Bar@<edx:eax>(void *Self@<eax>);"},
      {"a static method without parameters", Call({}, V::None), "void __usercall TFoo_Bar(void);"},
      {"stdcall",
       Call({{"Self", 8, V::Pointer}, {"int", 12, V::Int}}, V::Int, CallConvention::Stdcall),
       "int __stdcall TFoo_Bar(void *Self, int int_);"},
      {"a value of no sure type",
       Call({{"Self", kEax, V::Pointer}, {"R", kEdx, V::Unknown}}, V::None), std::nullopt},
      {"a location the convention lacks", Call({{"Self", 3, V::Pointer}}, V::None), std::nullopt},
      {"a Double result on the FPU stack", Call({{"Self", kEax, V::Pointer}}, V::Double),
       "double __usercall TFoo_Bar@<st0>(void *Self@<eax>);"},
      {"pascal: the first pushed, the highest address, first; Self pushed last",
       Call({{"Self", 8, V::Pointer}, {"A", 16, V::Int}, {"B", 12, V::Int}}, V::Int,
            CallConvention::Pascal),
       "int __pascal TFoo_Bar(int A, int B, void *Self);"},
      {"pascal in registers", Call({{"Self", kEax, V::Pointer}}, V::None, CallConvention::Pascal),
       std::nullopt},
      {"a safecall procedure returns its HRESULT",
       Call({{"Self", 8, V::Pointer}}, V::None, CallConvention::Safecall),
       "HRESULT __stdcall TFoo_Bar(void *Self);"},
      {"a safecall function's result through a pointer behind the parameters",
       Call({{"Self", 8, V::Pointer}, {"A", 12, V::Double}}, V::Unknown, CallConvention::Safecall),
       "HRESULT __stdcall TFoo_Bar(void *Self, double A, void *Result);"},
      {"a safecall function whose result the file lists",
       Call({{"Self", 8, V::Pointer}, {"Result", 12, V::Pointer}}, V::None,
            CallConvention::Safecall),
       "HRESULT __stdcall TFoo_Bar(void *Self, void *Result);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IdaPrototype(c.call, "TFoo_Bar"), c.prototype);
  }
}

// Reads the whole file as bytes; here that is the runner's log or its calls record.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the shell's command -v. Exit status 0 means the name was found, and its output is thrown
// away.
bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

nlohmann::json RunScript(const std::string& interpreter, const std::string& runner,
                         const std::string& script) {
  const std::string stem =
      fmt::format("{}quiva-types-{}-{}", ::testing::TempDir(), interpreter, ::getpid());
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
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "the script failed:\n" << ReadFile(log.Path());
    return nlohmann::json::array();
  }
  return nlohmann::json::parse(ReadFile(calls.Path()));
}

// Two proven methods, one the hosts can type and one they cannot, beside a
// function without a signature.
ExportFacts Facts() {
  // TFoo_Count's values all have types; TFoo_Odd's P is Unknown, so it gets no prototype; sub has
  // no call at all.
  ExportFacts facts;
  facts.moduleName = "x.exe";
  facts.imageBase = 0x400000;
  // The signature is copied from the declaration before the call is moved into the symbol. Without
  // a call, the symbol has no signature.
  const auto add = [&](std::uint32_t address, const char* name, std::optional<MethodCall> call) {
    ExportSymbol s;
    s.address = address;
    s.kind = ExportSymbolKind::Function;
    s.name = name;
    if (call) s.signature = call->declaration;
    s.call = std::move(call);
    facts.symbols.push_back(std::move(s));
  };
  MethodCall count =
      Call({{"Self", kEax, CallValue::Pointer}, {"Index", kEdx, CallValue::Int}}, CallValue::Int);
  count.declaration = "function TFoo.Count(Index: Integer): Integer;";
  MethodCall odd =
      Call({{"Self", kEax, CallValue::Pointer}, {"P", kEdx, CallValue::Unknown}}, CallValue::None);
  odd.declaration = "procedure TFoo.Odd(P: TPoint);";
  add(0x401000, "TFoo_Count", count);
  add(0x401010, "TFoo_Odd", odd);
  add(0x401020, "sub", std::nullopt);
  return facts;
}

TEST(ProvenTypes, ReachIdaThroughItsParser) {
  if (!HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed; no script is run";
  const nlohmann::json calls =
      RunScript("python3", "ida/run_script.py", BuildIdaPythonScript(Facts()));
  std::vector<nlohmann::json> typed;
  std::map<std::uint32_t, std::string> comments;
  for (const auto& c : calls) {
    EXPECT_NE(c[0], "parse_error") << c.dump();
    // apply_tinfo records at address 0 are not counted. Of the rest, only TFoo_Count's remains,
    // since TFoo_Odd has no prototype.
    if (c[0] == "apply_tinfo" && c[1] != 0) typed.push_back(c);
    // Maps each address to its comment text; a later set_cmt at the same address replaces the
    // earlier one.
    if (c[0] == "set_cmt") comments[c[1]] = c[2];
  }
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0][1], 0x401000);
  EXPECT_EQ(typed[0][2], "int __usercall TFoo_Count@<eax>(void *Self@<eax>, int Index@<edx>);");
  // The signature is a comment on both, typed or not.
  EXPECT_EQ(comments[0x401000], "function TFoo.Count(Index: Integer): Integer;");
  EXPECT_EQ(comments[0x401010], "procedure TFoo.Odd(P: TPoint);");
  // sub has no signature, so it gets no comment.
  EXPECT_FALSE(comments.contains(0x401020));
}

class GhidraTypes : public ::testing::TestWithParam<std::string> {};

TEST_P(GhidraTypes, ReachGhidraAsCustomStorage) {
  if (!HaveCommand(GetParam())) GTEST_SKIP() << GetParam() << " is not installed; no script is run";
  const nlohmann::json calls =
      RunScript(GetParam(), "ghidra/run_script.py", BuildGhidraScript(Facts()));
  std::vector<nlohmann::json> signatures;
  for (const auto& c : calls)
    if (c[0] == "signature") signatures.push_back(c);
  // Only TFoo_Count gets a signature; TFoo_Odd's Unknown parameter leaves it out.
  ASSERT_EQ(signatures.size(), 1u);
  // 4198400 is 0x401000. The result and each parameter name the register that holds them.
  EXPECT_EQ(signatures[0], nlohmann::json::parse(R"([
      "signature", 4198400, null, ["int", ["EAX"]],
      [["Self", "pointer", ["EAX"]], ["Index", "int", ["EDX"]]],
      "CUSTOM_STORAGE", true, "USER_DEFINED"])"));
}

// Pascal and safecall methods: IDA's parser takes their prototypes, and
// Ghidra gets each value where it travels, a safecall function's result
// pointer behind the parameters and its HRESULT in EAX.
ExportFacts OtherConventions() {
  ExportFacts facts;
  facts.moduleName = "x.exe";
  facts.imageBase = 0x400000;
  const auto add = [&](std::uint32_t address, const char* name, MethodCall call) {
    ExportSymbol s;
    s.address = address;
    s.kind = ExportSymbolKind::Function;
    s.name = name;
    s.signature = call.declaration;
    s.call = std::move(call);
    facts.symbols.push_back(std::move(s));
  };
  // Self is at file offset 8 and A at 12. IDA lists A first, and Ghidra places them at stack 4 and
  // 8.
  MethodCall pascal = Call({{"Self", 8, CallValue::Pointer}, {"A", 12, CallValue::Int}},
                           CallValue::Int, CallConvention::Pascal);
  pascal.declaration = "function TFoo.Old(A: Integer): Integer; pascal;";
  // With an Unknown result, the safecall function gets a Result pointer added behind Self.
  MethodCall safe =
      Call({{"Self", 8, CallValue::Pointer}}, CallValue::Unknown, CallConvention::Safecall);
  safe.declaration = "function TFoo.Name: WideString; safecall;";
  add(0x401000, "TFoo_Old", pascal);
  add(0x401010, "TFoo_Name", safe);
  return facts;
}

TEST(ProvenTypes, PascalAndSafecallReachIda) {
  if (!HaveCommand("python3")) GTEST_SKIP() << "python3 is not installed; no script is run";
  const nlohmann::json calls =
      RunScript("python3", "ida/run_script.py", BuildIdaPythonScript(OtherConventions()));
  std::map<std::uint32_t, std::string> typed;
  for (const auto& c : calls) {
    EXPECT_NE(c[0], "parse_error") << c.dump();
    // As above, records at address 0 are skipped; the rest are kept per address so both methods
    // can be compared at once.
    if (c[0] == "apply_tinfo" && c[1] != 0) typed[c[1]] = c[2];
  }
  EXPECT_EQ(typed, (std::map<std::uint32_t, std::string>{
                       {0x401000, "int __pascal TFoo_Old(int A, void *Self);"},
                       {0x401010, "HRESULT __stdcall TFoo_Name(void *Self, void *Result);"}}));
}

TEST_P(GhidraTypes, PascalAndSafecallAsCustomStorage) {
  if (!HaveCommand(GetParam())) GTEST_SKIP() << GetParam() << " is not installed; no script is run";
  const nlohmann::json calls =
      RunScript(GetParam(), "ghidra/run_script.py", BuildGhidraScript(OtherConventions()));
  std::vector<nlohmann::json> signatures;
  for (const auto& c : calls)
    if (c[0] == "signature") signatures.push_back(c);
  // Both methods get a signature, in symbol order.
  ASSERT_EQ(signatures.size(), 2u);
  // Self and A sit 4 below the file's offsets 8 and 12, and the int result is in EAX.
  EXPECT_EQ(signatures[0], nlohmann::json::parse(R"([
      "signature", 4198400, null, ["int", ["EAX"]],
      [["Self", "pointer", ["stack", 4, 4]], ["A", "int", ["stack", 8, 4]]],
      "CUSTOM_STORAGE", true, "USER_DEFINED"])"));
  // 4198416 is 0x401010. The HRESULT is the int in EAX, and the added Result pointer lies at stack
  // 8, behind Self.
  EXPECT_EQ(signatures[1], nlohmann::json::parse(R"([
      "signature", 4198416, null, ["int", ["EAX"]],
      [["Self", "pointer", ["stack", 4, 4]], ["Result", "pointer", ["stack", 8, 4]]],
      "CUSTOM_STORAGE", true, "USER_DEFINED"])"));
}

// Each Ghidra test runs once per interpreter, and is skipped where that interpreter is not
// installed.
INSTANTIATE_TEST_SUITE_P(Interpreters, GhidraTypes, ::testing::Values("python3", "jython"));

// A file without proven signatures writes the scripts as before: no table,
// no loop.
TEST(ProvenTypes, AbsentWithoutSignatures) {
  // Starting from Facts, clearing every call and signature leaves the scripts with no PROTOTYPES
  // or SIGNATURES text at all.
  ExportFacts facts = Facts();
  for (ExportSymbol& s : facts.symbols) {
    s.call.reset();
    s.signature.clear();
  }
  EXPECT_EQ(BuildIdaPythonScript(facts).find("PROTOTYPES"), std::string::npos);
  EXPECT_EQ(BuildGhidraScript(facts).find("SIGNATURES"), std::string::npos);
}

}  // namespace
}  // namespace quiva::testing
