// Extended type information shown for real Delphi 11 programs (Inno Setup 6's
// Setup.e32, fetched from npm at test time; skipped when it cannot be had):
// TWizardForm is declared as its published source declares it, every class
// that has extended data ends in its sections, and the exports type methods.
#include <gtest/gtest.h>

#include <algorithm>

#include "CoreFixture.h"
#include "RealExe.h"
#include "analysis/RttiClassText.h"
#include "export/CallPrototypes.h"

namespace quiva::testing {
namespace {

class RealRttiShow : public ::testing::TestWithParam<const char*> {};

TEST_P(RealRttiShow, WizardFormReadsLikeItsSource) {
  std::string why;
  const auto path = RealPackageFile(GetParam(), "Setup.e32", &why);
  if (!path) GTEST_SKIP() << "Setup.e32 " << GetParam() << " cannot be had: " << why;
  TQUIVACORE core;
  core.OpenFile(*path);
  core.SetCompilerVersion(core.DetectCompilerVersion());
  core.ScanClasses();
  const std::uint32_t wizard = core.Classes().FindReference("TWizardForm");
  ASSERT_NE(wizard, 0u);
  const TextList* lines = nullptr;
  const TextList* methods = nullptr;
  ASSERT_TRUE(core.GetClassDeclaration(wizard, lines, methods));
  const std::vector<std::string> text = Texts(lines);
  const auto has = [&](const std::string& line) {
    return std::any_of(text.begin(), text.end(),
                       [&](const std::string& l) { return l.starts_with(line); });
  };
  // Lines of Inno Setup's Wizard.pas, as declared there.
  for (const char* line : {"private", "  FCurPageID: Integer; { offset $",
                           "  procedure AddPage(const APage: TWizardPage; const AfterID: Integer);",
                           "  function PageFromID(const ID: Integer): TWizardPage;", "published",
                           "  procedure NextButtonClick(Sender: TObject);",
                           "  property CurPageID: Integer read FCurPageID;"}) {
    EXPECT_TRUE(has(line)) << line;
  }
  EXPECT_FALSE(has("  { Private declarations }"));
  EXPECT_EQ(text.back(), "end;");

  // Every class with extended data: sections, never the placeholders.
  for (const ClassRtti& c : core.Rtti().classes) {
    // The root class has no declaration.
    if (!ShowsRtti(c) || !core.GetClassDeclaration(c.classRef, lines, methods)) continue;
    const std::vector<std::string> all = Texts(lines);
    EXPECT_EQ(std::count(all.begin(), all.end(), "  { Private declarations }"), 0) << c.name;
    EXPECT_EQ(all.back(), "end;") << c.name;
  }

  // Most proven methods get a type IDA can take.
  const auto calls = core.ProvenCalls();
  const std::size_t typed =
      static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [](const auto& c) {
        return IdaPrototype(c.second, "f").has_value();
      }));
  EXPECT_GT(calls.size(), 1000u);
  EXPECT_GT(typed * 2, calls.size());
}

INSTANTIATE_TEST_SUITE_P(Setup, RealRttiShow, ::testing::Values("6.2.0", "6.3.1"),
                         [](const auto& info) {
                           return std::string(info.param[2] == '2' ? "v620" : "v631");
                         });

}  // namespace
}  // namespace quiva::testing
