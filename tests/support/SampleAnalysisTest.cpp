// The sample is analysed as what it stands for: a Delphi 2009 program with two
// forms of its own, a form of the Dialogs unit, and a routine that installs an
// exception frame.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SampleImage.h"
#include "analysis/QuivaCore.h"
#include "core/LineView.h"

namespace quiva::testing {
namespace {

std::vector<std::string> Texts(const TextList* list) {
  std::vector<std::string> texts;
  if (list != nullptr) {
    for (const auto& e : *list) texts.push_back(e.text);
  }
  return texts;
}

TEST(SampleAnalysis, IsADelphi2009ProgramWithTwoForms) {
  const SampleFacts facts = BuildSampleImage().facts;
  TQUIVACORE core;
  core.OpenFile(std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe");
  EXPECT_TRUE(core.IsDelphiFile());
  EXPECT_EQ(core.DetectCompilerVersion(), "Delphi 2009");
  EXPECT_EQ(core.SetCompilerVersion("Delphi 2009"), "Delphi 2009");
  EXPECT_EQ(core.GetEntryPoint(), facts.entry);

  core.ScanClasses();
  EXPECT_EQ(Texts(core.GetClassList()),
            (std::vector<std::string>{"TObject", "TPersistent", "TComponent", "TControl",
                                      "TWinControl", "TScrollingWinControl", "TCustomForm", "TForm",
                                      "TButton", "TLabel", "TForm1", "TForm2", "TMessageForm"}));
  ASSERT_EQ(Texts(core.GetFormList()), (std::vector<std::string>{"Unit1.TForm1", "Unit2.TForm2"}));
  EXPECT_EQ((*core.GetFormList())[0].value, facts.tform1);
  EXPECT_EQ((*core.GetFormList())[1].value, facts.tform2);
  EXPECT_EQ(core.FindName("TForm1.Button1Click"), facts.button1Click);
  ASSERT_NE(core.ScanTypeInfos(), nullptr);
  EXPECT_EQ(core.GetTypeInfoList()->At(0).value, facts.booleanType);
}

TEST(SampleAnalysis, Button1ClickInstallsAnExceptionFrame) {
  const SampleFacts facts = BuildSampleImage().facts;
  TQUIVACORE core;
  core.OpenFile(std::string(QUIVA_SOURCE_DIR) + "/samples/quiva-sample.exe");
  LineBuffer view;
  core.ListRoutine(facts.button1Click, true, &view);
  const std::vector<std::string>& lines = view.Lines();
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(
      fmt::format("{:08X} {{ set SEH HANDLER to ${:08X} }}", facts.sehSetup, facts.sehHandler)));
  EXPECT_TRUE(has(fmt::format("seh_handler_${:08X}:", facts.sehHandler)));
  EXPECT_TRUE(has(fmt::format("{:08X} mov     [var_$04], eax", facts.sehSetup - 3)));
  EXPECT_EQ(lines.back().substr(9, 3), "ret");
}

}  // namespace
}  // namespace quiva::testing
