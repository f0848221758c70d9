// The whole analysis of a real Delphi 2009 program (Compil32.exe of Inno
// Setup 5.6.1, fetched from the npm registry at test time).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "CoreFixture.h"
#include "RealDelphiSuite.h"
#include "analysis/QuivaCore.h"
#include "export/IdcExporter.h"

namespace quiva::testing {
namespace {

// Fixture over the real program's suite: the base setup fills core_, and each type info is scanned
// once here for every test of the suite.
class RealExe : public RealDelphiSuite {
 protected:
  static void SetUpTestSuite() {
    RealDelphiSuite::SetUpTestSuite();
    // Left null when the base setup gave no core, which DetectionAndCounts then catches with its
    // ASSERT_NE.
    if (core_ != nullptr) types_ = core_->ScanTypeInfos();
  }
  static void TearDownTestSuite() {
    // Cleared before the base teardown, so no pointer from this run's core stays behind.
    types_ = nullptr;
    RealDelphiSuite::TearDownTestSuite();
  }

  // Linear search for the exact class name; the first match wins, and a miss records a non-fatal
  // failure and returns 0 so the test goes on.
  static std::uint32_t ClassRef(const std::string& name) {
    for (const auto& e : *core_->GetClassList()) {
      if (e.text == name) return e.value;
    }
    ADD_FAILURE() << "class " << name << " not found";
    return 0;
  }
  // Same search over the type-info list.
  static std::uint32_t TypeRef(const std::string& name) {
    for (const auto& e : *core_->GetTypeInfoList()) {
      if (e.text == name) return e.value;
    }
    ADD_FAILURE() << "type " << name << " not found";
    return 0;
  }

  static inline const TextList* types_ = nullptr;
};

TEST_F(RealExe, DetectionAndCounts) {
  EXPECT_TRUE(delphi_);
  EXPECT_EQ(version_, "Delphi 2009");
  const std::size_t classes = core_->GetClassList()->Count();
  // Ranges, not exact counts, so only gross miscounts fail.
  EXPECT_GE(classes, 200u);
  EXPECT_LE(classes, 400u);
  const std::size_t forms = core_->GetFormList()->Count();
  EXPECT_GE(forms, 5u);
  EXPECT_LE(forms, 20u);
  ASSERT_NE(types_, nullptr);
  EXPECT_GE(types_->Count(), 200u);
  // Every virtual and dynamic method once: far fewer names than slots.
  EXPECT_GE(core_->GetNameTable()->Count(), 1000u);
  EXPECT_TRUE(core_->DamagedTables()->All().empty());
}

// A virtual method's name is that of a class in the parent chain of every
// class whose slot holds it (the class that introduced the slot), or none
// where unrelated classes share the code (the abstract-method error routine).
TEST_F(RealExe, VirtualMethodsAreNamedAfterAnAncestorOfEveryClassThatHasThem) {
  // Maps each code address to every name-table text ending in its own suffix; for 0x401234 that
  // suffix is "VirtMethod_401234".
  std::map<std::uint32_t, std::vector<std::string>> virtualNames;
  for (const TextListEntry& n : *core_->GetNameTable()) {
    if (n.text.ends_with(fmt::format("VirtMethod_{:X}", n.value))) {
      virtualNames[n.value].push_back(n.text);
    }
  }
  std::size_t ownerless = 0;
  std::size_t checked = 0;
  for (const TextListEntry& cls : *core_->GetClassList()) {
    std::vector<std::string> chain;
    std::uint32_t ref = cls.value;
    // The chain holds the class itself and its ancestors; 500 steps bound the walk should parents
    // loop.
    for (int step = 0; ref != 0 && step < 500; ++step) {
      chain.push_back(core_->GetClassNameOf(ref));
      ref = core_->GetParentOf(ref);
    }
    const TextList* virtuals = core_->GetVirtualMethods(cls.value);
    // Classes with no virtual-method list are skipped.
    if (virtuals == nullptr) continue;
    for (const TextListEntry& m : *virtuals) {
      const std::string suffix = fmt::format("VirtMethod_{:X}", m.value);
      const std::vector<std::string>& names = virtualNames[m.value];
      // Each slot's code must carry exactly one such name, or the rest of the test would index
      // garbage.
      ASSERT_EQ(names.size(), 1u) << suffix;
      ++checked;
      // A bare suffix with no class in front is the shared, ownerless case.
      if (names[0] == suffix) {
        ++ownerless;
        continue;
      }
      // Strips the suffix and the dot: "TControl.VirtMethod_401234" is 26 characters, and 26 - 17
      // - 1 leaves the 8 of "TControl".
      const std::string owner = names[0].substr(0, names[0].size() - suffix.size() - 1);
      EXPECT_NE(std::find(chain.begin(), chain.end(), owner), chain.end())
          << names[0] << " in " << cls.text;
    }
  }
  EXPECT_GE(checked, 1000u);
  // At least one shared routine must exist, or the ownerless branch would go unchecked.
  EXPECT_GE(ownerless, 1u);
}

TEST_F(RealExe, VclClassesWithTheirParents) {
  const std::map<std::string, std::string> parents = {
      {"TPersistent", "TObject"},
      {"TComponent", "TPersistent"},
      {"TControl", "TComponent"},
      {"TWinControl", "TControl"},
      {"TCustomForm", "TScrollingWinControl"},
      {"TForm", "TCustomForm"},
  };
  for (const auto& [child, parent] : parents) {
    const std::uint32_t ref = ClassRef(child);
    EXPECT_EQ(core_->GetClassNameOf(core_->GetParentOf(ref)), parent) << child;
    EXPECT_TRUE(core_->DescendsFromTObject(ref)) << child;
  }
  EXPECT_TRUE(core_->InheritsFromName(ClassRef("TCompileForm"), "TForm"));
  // The root's parent is 0, which also ends the chain walk above.
  EXPECT_EQ(core_->GetParentOf(ClassRef("TObject")), 0u);
  const auto forms = Texts(core_->GetFormList());
  EXPECT_NE(std::find(forms.begin(), forms.end(), "CompForm.TCompileForm"), forms.end());
}

TEST_F(RealExe, FormDeclaration) {
  const TextList* lines = nullptr;
  const TextList* methods = nullptr;
  // The declaration's lines and its method list come back through the two out-parameters.
  ASSERT_TRUE(core_->GetClassDeclaration(ClassRef("TCompileForm"), lines, methods));
  const auto text = Texts(lines);
  ASSERT_GE(text.size(), 10u);
  // The third line is the class heading, naming the direct parent.
  EXPECT_EQ(text[2], "TCompileForm = class(TUIStateForm)");
  EXPECT_NE(std::find(text.begin(), text.end(), "  MainMenu1: TMainMenu; {ID:378}"), text.end());
  EXPECT_EQ(text.back(), "end;");
  EXPECT_GE(methods->Count(), 50u);
  // Every published method was named by the scan already.
  for (const auto& m : *methods) {
    // Only published methods are compared; virtual and dynamic lines are skipped.
    if (m.text.find("virtual") == std::string::npos &&
        m.text.find("dynamic") == std::string::npos) {
      // The method line's first ten characters are dropped before it is matched against the scan's
      // name.
      EXPECT_EQ(core_->GetNameAt(m.value), "TCompileForm." + m.text.substr(10)) << m.text;
    }
  }
}

TEST_F(RealExe, TypePrintouts) {
  struct Case {
    const char* type;
    std::vector<std::string> lines;  // from the second line on
  };
  const Case cases[] = {
      {"TAlign",
       {"TAlign = (", "  alNone,", "  alTop,", "  alBottom,", "  alLeft,", "  alRight,",
        "  alClient,", "  alCustom", ");", "", "// Unit: Controls"}},
      {"TNotifyEvent", {"TNotifyEvent = procedure (", "  Sender: TObject", ");"}},
      {"TFontStyles", {"TFontStyles = set of TFontStyle;"}},
  };
  for (const Case& c : cases) {
    const auto text = Texts(core_->GetTypeInfoText(TypeRef(c.type)));
    ASSERT_FALSE(text.empty()) << c.type;
    // The first line of each printout is left out of the comparison.
    EXPECT_EQ(std::vector<std::string>(text.begin() + 1, text.end()), c.lines) << c.type;
  }
  const auto control = Texts(core_->GetTypeInfoText(TypeRef("TControl")));
  // Four lines, the unit-qualified name first and the parent last.
  ASSERT_EQ(control.size(), 4u);
  EXPECT_EQ(control[0], "Controls.TControl");
  EXPECT_EQ(control[3], "Parent: TComponent");
}

TEST_F(RealExe, CompleteIdcScript) {
  const std::string script = BuildIdcScript(*core_);
  ASSERT_GE(script.size(), 3u);
  // The script must end with a closing brace and CRLF.
  EXPECT_EQ(script.substr(script.size() - 3), "}\r\n");
  std::size_t structs = 0;
  // Searching again from one past each hit counts every occurrence once.
  for (std::size_t at = script.find("MakeStructEx("); at != std::string::npos;
       at = script.find("MakeStructEx(", at + 1)) {
    ++structs;
  }
  // One structure per class found.
  EXPECT_EQ(structs, core_->GetClassList()->Count());
  EXPECT_NE(script.find("\"TCompileForm_"), std::string::npos);
  // The first line ends in CRLF: its newline sits right after the carriage return.
  EXPECT_EQ(script.find('\n') - 1, script.find("\r\n"));
}

}  // namespace
}  // namespace quiva::testing
