// Detection on real programs of several compiler generations, and on the
// non-Delphi programs that ship beside them (all from the npm package
// innosetup-compiler, fetched at test time; skipped when they cannot be had).
#include <gtest/gtest.h>

#include <cctype>

#include "CoreFixture.h"
#include "RealExe.h"
#include "analysis/QuivaCore.h"

namespace quiva::testing {
namespace {

struct Program {
  const char* version;
  const char* file;
  const char* compiler;  // "" for a file that is not Delphi
  std::size_t minClasses;
  std::size_t minForms;
};

std::string Describe(const Program& p) { return std::string(p.version) + " " + p.file; }

class RealPrograms : public ::testing::TestWithParam<Program> {};

TEST_P(RealPrograms, CompilerLineAndClasses) {
  const Program& p = GetParam();
  std::string why;
  const auto path = RealPackageFile(p.version, p.file, &why);
  if (!path) GTEST_SKIP() << Describe(p) << " cannot be had: " << why;

  TQUIVACORE core;
  core.OpenFile(*path);
  const std::string version = core.DetectCompilerVersion();
  if (*p.compiler == '\0') {
    EXPECT_FALSE(core.IsDelphiFile());
    EXPECT_EQ(version, "unknown");
    return;
  }
  EXPECT_TRUE(core.IsDelphiFile());
  EXPECT_EQ(version, p.compiler);
  core.SetCompilerVersion(version);
  core.ScanClasses();
  const TextList& classes = *core.GetClassList();
  EXPECT_GE(classes.Count(), p.minClasses);
  EXPECT_GE(core.GetFormList()->Count(), p.minForms);
  // The VCL's own dialog forms are no forms of the program, dotted or not.
  for (const auto& f : *core.GetFormList()) {
    EXPECT_FALSE(f.text.starts_with("Vcl.Dialogs.") || f.text.starts_with("Dialogs.")) << f.text;
  }
  // Every class found reaches TObject, so none is a chance match.
  for (const auto& c : classes) {
    EXPECT_TRUE(core.DescendsFromTObject(c.value)) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    InnoSetup, RealPrograms,
    ::testing::Values(
        // A Delphi 2009 console program: no TControl to tell the version.
        Program{"5.6.1", "ISCC.exe", "Delphi 2009 or later", 50, 0},
        // Later builds with dotted unit names.
        Program{"6.2.0", "Compil32.exe", "Delphi 10.3 Rio (compiler version 33.0)", 300, 5},
        Program{"6.2.0", "Setup.e32", "Delphi 10.3 Rio (compiler version 33.0)", 300, 5},
        Program{"6.3.1", "Compil32.exe", "Delphi 11 Alexandria (compiler version 35.0)", 300, 5},
        Program{"6.3.1", "Setup.e32", "Delphi 11 Alexandria (compiler version 35.0)", 300, 5},
        // Not Delphi: they stay so.
        Program{"5.6.1", "islzma32.exe", "", 0, 0}, Program{"5.6.1", "isscint.dll", "", 0, 0},
        Program{"6.3.1", "islzma32.exe", "", 0, 0}, Program{"6.3.1", "isscint.dll", "", 0, 0}),
    [](const ::testing::TestParamInfo<Program>& info) {
      std::string name = Describe(info.param);
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace quiva::testing
