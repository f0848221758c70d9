// Code discovery on the real programs of the npm package (Compil32.exe of
// innosetup-compiler 6.2.0 and 6.3.1): every call of a discovered routine
// lands on a routine's start, and every published method of a form (its
// event handlers) ends at its epilogue. Skipped with the reason when the
// package cannot be had.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RealExe.h"
#include "analysis/QuivaCore.h"
#include "disasm/DisAsm.h"
#include "flow/CodeDiscovery.h"

namespace quiva::testing {
namespace {

class RealCode : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string why;
    const auto path = RealPackageFile(GetParam(), "Compil32.exe", &why);
    if (!path) GTEST_SKIP() << "the real executable cannot be had: " << why;
    core_.OpenFile(*path);
    core_.SetCompilerVersion(core_.DetectCompilerVersion());
    core_.ScanClasses();
    core_.ScanTypeInfos();
  }

  // The text of the instruction at va.
  std::string Instruction(std::uint32_t va) {
    const PeImage& image = *core_.Image();
    TDisAsm decoder;
    std::uint32_t length = 0;
    std::string text;
    decoder.Disassemble(image.Bytes(), image.RvaToFileOffset(va - image.ImageBase()), va, length,
                        text);
    return text;
  }

  TQUIVACORE core_;
};

TEST_P(RealCode, EveryCallLandsOnARoutineStart) {
  const CodeMap& code = core_.Code();
  ASSERT_GT(code.Routines().size(), 1000u);
  std::vector<std::string> stray;
  for (const CodeReference& ref : code.References()) {
    if (ref.kind != ReferenceKind::Call || !core_.IsInCodeSection(ref.to)) continue;
    if (code.RoutineAt(ref.to) == nullptr) stray.push_back(fmt::format("{:08X}", ref.from));
  }
  EXPECT_TRUE(stray.empty()) << stray.size() << " calls, the first from " << stray.front();
}

TEST_P(RealCode, EveryEventHandlerEndsAtItsEpilogue) {
  const CodeMap& code = core_.Code();
  std::size_t handlers = 0;
  std::vector<std::string> cut;
  const TextList* forms = core_.GetFormList();
  ASSERT_NE(forms, nullptr);
  for (const TextListEntry& form : *forms) {
    for (const PublishedMethod& m : core_.Classes().PublishedMethods(form.value)) {
      const Routine* r = code.RoutineAt(m.address);
      ASSERT_NE(r, nullptr) << m.name;
      ++handlers;
      const std::string last = Instruction(r->instructions.back());
      if (last.rfind("ret", 0) != 0 && last.rfind("jmp", 0) != 0) {
        cut.push_back(fmt::format("{} at {:08X} ends in \"{}\"", m.name, m.address, last));
      }
    }
  }
  EXPECT_GT(handlers, 50u);
  EXPECT_TRUE(cut.empty()) << cut.size() << " handlers, the first " << cut.front();
}

// The menu's handler reads its items through Self copied to EBX: each is
// named by the form's published field at that offset.
TEST_P(RealCode, AnEventHandlerNamesTheFormsFieldsItReachesThroughSelf) {
  const std::uint32_t handler = core_.FindName("TCompileForm.FMenuClick");
  ASSERT_NE(handler, 0u);
  const Routine* r = core_.Code().RoutineAt(handler);
  ASSERT_NE(r, nullptr);
  const auto fields = core_.FieldsThroughSelf(*r);
  std::vector<std::string> names;
  for (const auto& [va, name] : fields) names.push_back(name);
  EXPECT_NE(std::find(names.begin(), names.end(), "TCompileForm.FSaveMainFileAs"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "TCompileForm.FSave"), names.end());
  // The entry point is no method: nothing is named there.
  const Routine* start = core_.Code().RoutineAt(core_.GetEntryPoint());
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(core_.FieldsThroughSelf(*start).empty());
}

INSTANTIATE_TEST_SUITE_P(InnoSetup, RealCode, ::testing::Values("6.2.0", "6.3.1"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == '.' ? '_' : c;
                           return "Compil32_" + name;
                         });

}  // namespace
}  // namespace quiva::testing
