// quiva-cli export: each format to stdout and to a file, and its usage errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "ImageBuilder.h"
#include "analysis/QuivaCore.h"
#include "cli/Cli.h"
#include "export/HostExporters.h"

namespace quiva::testing {
namespace {

// Each of the four formats is run twice, once to stdout and once with -o, and the file must match
// stdout byte for byte, so a format that writes differently to a file fails here.
TEST(CliExport, EachFormatToStdoutAndToAFile) {
  ImageBuilder b;
  const Va click = b.AddCode({0xC3});
  const auto tobject = b.AddClass({.name = "TObject"});
  b.AddClass({.name = "TForm1", .parent = tobject.ref, .methods = {{"Button1Click", click}}});
  const TempFile file = b.WriteTemp();
  // Passing the builder's own layout as --compiler makes the analysis read the VMTs with the
  // layout they were built with.
  const std::string compiler = VersionText(b.Layout());
  struct Case {
    const char* format;
    const char* mark;
  };
  for (const Case& c : {Case{"idapython", "ida_name.set_name"}, Case{"ghidra", "createLabel"},
                        Case{"x64dbg", "\"functions\""}, Case{"map", "Publics by Value"}}) {
    const CliRun r = RunCli({"--compiler", compiler, "export", file.Path(), "--format", c.format});
    EXPECT_EQ(r.status, 0) << r.err;
    // The mark is text only that format's output contains; the label joins class and method with
    // an underscore.
    EXPECT_NE(r.out.find(c.mark), std::string::npos) << c.format;
    EXPECT_NE(r.out.find("TForm1_Button1Click"), std::string::npos) << c.format;

    // ParseHostFormat is dereferenced unchecked because all four names in the table are known
    // formats.
    const TempFile out(file.Path() + HostFormatExtension(*ParseHostFormat(c.format)));
    const CliRun w = RunCli(
        {"--compiler", compiler, "export", file.Path(), "--format", c.format, "-o", out.Path()});
    EXPECT_EQ(w.status, 0) << w.err;
    // With -o, nothing at all may reach stdout.
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(ReadWrittenFile(out.Path()), r.out) << c.format;
  }
}

TEST(CliExport, UsageErrors) {
  ImageBuilder b;
  const TempFile file = b.WriteTemp();
  const std::string compiler = VersionText(b.Layout());
  const CliRun unknown = RunCli({"--compiler", compiler, "export", file.Path(), "--format", "idc"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "quiva-cli: unknown export format \"idc\"; one of idapython|ghidra|x64dbg|map\n");
  // A bare export, with neither --compiler nor --format, is also a usage error.
  EXPECT_EQ(RunCli({"export", file.Path()}).status, 2);
  const CliRun unwritable = RunCli({"--compiler", compiler, "export", file.Path(), "--format",
                                    "map", "-o", "/nonexistent/x.map"});
  // An output that cannot be created is status 1, a failed run, not the 2 of a usage error.
  EXPECT_EQ(unwritable.status, 1);
  // After the open flow's warnings about this bare image.
  EXPECT_TRUE(unwritable.err.ends_with(
      "\nquiva-cli: Cannot create file \"/nonexistent/x.map\". No such file or directory\n"))
      << unwritable.err;
}

}  // namespace
}  // namespace quiva::testing
