// The forms of a real Delphi 2009 program (Compil32.exe of Inno Setup
// 5.6.1): the text of each, one whole as a golden file, their events with
// the handlers' addresses, and the round trip of their text to the stream.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "GoldenFile.h"
#include "RealDelphiSuite.h"
#include "analysis/QuivaCore.h"
#include "forms/FormEvents.h"
#include "forms/FormResources.h"
#include "forms/FormText.h"
#include "forms/FormTextReader.h"

namespace quiva::testing {
namespace {

// Decodes the image's forms once per suite and shares the catalog among all tests; the catalog is
// made only when the base suite has a core.
class RealForms : public RealDelphiSuite {
 protected:
  static void SetUpTestSuite() {
    RealDelphiSuite::SetUpTestSuite();
    if (core_ != nullptr) catalog_ = std::make_unique<FormCatalog>(ReadForms(*core_->Image()));
  }
  // The catalog is released first, in the reverse of its setup order.
  static void TearDownTestSuite() {
    catalog_.reset();
    RealDelphiSuite::TearDownTestSuite();
  }
  // Joins the lines the same way as the stream tests, with one "\n" after each printed line.
  static std::string Text(const FormResource& f) {
    std::string out;
    for (const std::string& l : FormTextLines(f.form.root)) out += l + "\n";
    return out;
  }

  // Shared by every test of the suite and null until SetUpTestSuite reads the forms.
  static inline std::unique_ptr<FormCatalog> catalog_;
};

TEST_F(RealForms, EachFormResourceDecodesWholeWithItsFirstLines) {
  // Seven form classes; TUIStateForm is only an ancestor and has no resource.
  EXPECT_EQ(core_->GetFormList()->Count(), 7u);
  // The expected resource name, opening text and printed line count of each form, in catalog
  // order.
  const struct {
    const char* resource;
    const char* head;
    std::size_t lines;
  } expected[] = {
      {"TCOMPILEFORM", "object CompileForm: TCompileForm\n  Left = 206\n  Top = 97\n", 1124},
      {"TOPTIONSFORM", "object OptionsForm: TOptionsForm\n  Left = 207\n", 262},
      {"TSIGNTOOLSFORM", "object SignToolsForm: TSignToolsForm\n", 84},
      {"TSTARTUPFORM", "object StartupForm: TStartupForm\n", 176},
      {"TWIZARDFILEFORM", "object WizardFileForm: TWizardFileForm\n", 151},
      {"TWIZARDFORM", "object WizardForm: TWizardForm\n", 1729},
  };
  // The ASSERT comes first so the indexed loop below never runs past the catalog.
  ASSERT_EQ(catalog_->forms.size(), std::size(expected));
  EXPECT_EQ(catalog_->error, "");
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const FormResource& f = catalog_->forms[i];
    EXPECT_EQ(f.resourceName, expected[i].resource);
    EXPECT_EQ(f.form.error, "") << f.resourceName;
    // A used count equal to the stream's size means no trailing bytes were left undecoded.
    EXPECT_EQ(f.form.used, f.stream.size()) << f.resourceName;
    const std::string text = Text(f);
    EXPECT_EQ(text.substr(0, std::string(expected[i].head).size()), expected[i].head);
    EXPECT_EQ(FormTextLines(f.form.root).size(), expected[i].lines) << f.resourceName;
    // The last four characters must be the form's closing "end\n".
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");
  }
}

TEST_F(RealForms, SignToolsFormTextMatchesItsGoldenFile) {
  ASSERT_EQ(catalog_->forms.size(), 6u);
  // Index 2 is TSIGNTOOLSFORM in the catalog order the first test checks.
  QUIVA_EXPECT_GOLDEN_FILE(Text(catalog_->forms[2]), "tests/forms/golden/TSignToolsForm.txt");
}

// Stricter than the synthetic round trip: the text must rebuild each resource byte for byte, so
// every value keeps its original width and type.
TEST_F(RealForms, TextConvertsBackToTheVeryStream) {
  for (const FormResource& f : catalog_->forms) {
    EXPECT_EQ(FormTextToStream(Text(f)), f.stream) << f.resourceName;
  }
}

TEST_F(RealForms, EveryEventFindsItsHandlerInThePublishedMethods) {
  std::map<std::string, std::size_t> perForm;
  for (const FormResource& f : catalog_->forms) {
    std::vector<FormEvent> events = CollectFormEvents(f.form.root);
    ResolveFormEvents(core_->Classes(), events);
    perForm[f.resourceName] = events.size();
    // The core's own lister of the form class's published methods agrees.
    std::map<std::string, std::uint32_t> published;
    for (const auto& c : *core_->GetClassList()) {
      if (c.text != f.form.root.className) continue;
      // Climbs from the form class through its parents, collecting published methods, and stops
      // after TForm's methods are added. Because emplace keeps the first address found for a name,
      // a descendant's method wins over an inherited one with the same name.
      for (std::uint32_t ref = c.value; ref != 0; ref = core_->GetParentOf(ref)) {
        if (const TextList* methods = core_->GetPublishedMethods(ref)) {
          for (const auto& m : *methods) published.emplace(m.text, m.value);
        }
        if (core_->GetClassNameOf(ref) == "TForm") break;
      }
    }
    for (const FormEvent& e : events) {
      EXPECT_NE(e.address, 0u) << e.component << "." << e.event;
      // published[e.handler] inserts 0 for a handler that no class publishes, so such a handler
      // fails here as well.
      EXPECT_EQ(e.address, published[e.handler]) << e.component << "." << e.event;
    }
  }
  EXPECT_EQ(perForm, (std::map<std::string, std::size_t>{{"TCOMPILEFORM", 83},
                                                         {"TOPTIONSFORM", 4},
                                                         {"TSIGNTOOLSFORM", 6},
                                                         {"TSTARTUPFORM", 10},
                                                         {"TWIZARDFILEFORM", 4},
                                                         {"TWIZARDFORM", 31}}));
  // Spot checks on the first form, TCOMPILEFORM: its first and fourth events, each with a fixed
  // handler address.
  std::vector<FormEvent> events = CollectFormEvents(catalog_->forms[0].form.root);
  ResolveFormEvents(core_->Classes(), events);
  EXPECT_EQ(events[0].component + "." + events[0].event + " " + events[0].handler,
            "CompileForm.OnCloseQuery FormCloseQuery");
  EXPECT_EQ(events[0].address, 0x0049EFA0u);
  EXPECT_EQ(events[3].component + "." + events[3].event, "NewButton.OnClick");
  EXPECT_EQ(events[3].address, 0x004A1D0Cu);
}

}  // namespace
}  // namespace quiva::testing
