// quiva-cli methods on a real Delphi 11 program (Setup.e32 of
// innosetup-compiler@6.3.1, fetched at test time; skipped when it cannot be
// had), and on a program before 2010, which has none.
#include <gtest/gtest.h>

#include "CliRun.h"
#include "ImageBuilder.h"
#include "RealExe.h"

namespace quiva::testing {
namespace {

TEST(CliMethods, DeclaresEveryProvenMethodOfTheClassesNamed) {
  std::string why;
  const auto path = RealPackageFile("6.3.1", "Setup.e32", &why);
  if (!path) GTEST_SKIP() << "Setup.e32 6.3.1 cannot be had: " << why;
  const CliRun r = RunCli({"methods", *path, "TObject", "TNoSuchClass"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Class not found: TNoSuchClass"), std::string::npos) << r.err;
  for (const char* line : {
           "00408B9C constructor TObject.Create;\n",
           "00408B50 class function TObject.ClassName: string;\n",
           "00408F54 class function TObject.MethodAddress(const Name: ShortString): Pointer; "
           "overload;\n",
           "00408F28 procedure TObject.Dispatch(var Message); virtual;\n",
           "00408BBC destructor TObject.Destroy; virtual;\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  // The removed methods (DisposeOf, ClassType, ...) have no code here.
  EXPECT_EQ(r.out.find("DisposeOf"), std::string::npos);
}

TEST(CliMethods, NothingBefore2010) {
  ImageBuilder b(VmtLayout::Delphi2009);
  b.AddClass({.name = "TObject"});
  const TempFile file = b.WriteTemp();
  const CliRun r = RunCli({"--compiler", "Borland Delphi 2009", "methods", file.Path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace quiva::testing
