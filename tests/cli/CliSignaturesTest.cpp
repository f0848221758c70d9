// quiva-cli signatures make, and --signatures on the commands that name:
// the names reach the name table, listings, the JSON report with their
// source, and the scripts with a comment; bad files and misplaced options
// are clear errors.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CliRun.h"
#include "LibraryImages.h"

namespace quiva::testing {
namespace {

// Members are initialised in declaration order, so program must precede programFile, and both
// files and the signatures path must exist before make runs the command that reads and writes
// them.
struct Made {
  LibraryProgram program;
  TempFile programFile;
  TempFile packageFile;
  TempFile signatures;
  CliRun make;

  Made()
      : programFile(program.b.WriteTemp()),
        packageFile(LibraryPackage().b.WriteTemp()),
        signatures(programFile.Path() + ".qsig"),
        make(RunCli({"signatures", "make", packageFile.Path(), "-o", signatures.Path()})) {}
};

TEST(CliSignatures, MadeAndAppliedToEveryNamingCommand) {
  const Made m;
  ASSERT_EQ(m.make.status, 0) << m.make.err;
  // The make summary reports 7 routines from 9 named exports and 2 classes for this package.
  EXPECT_NE(m.make.out.find(": 7 routines of 9 named exports, 2 classes\n"), std::string::npos)
      << m.make.out;

  const Va format = m.program.code.at.at("Format");
  // The package is named by its file's name.
  const std::string origin =
      "signatures of " + m.packageFile.Path().substr(m.packageFile.Path().rfind('/') + 1);
  const CliRun names = RunCli({"names", m.programFile.Path(), "--signatures", m.signatures.Path()});
  ASSERT_EQ(names.status, 0) << names.err;
  EXPECT_NE(names.out.find(fmt::format("{:08X} System.SysUtils.Format", format)), std::string::npos)
      << names.out;
  // Without the option nothing changes.
  const CliRun plain = RunCli({"names", m.programFile.Path()});
  // Without --signatures no name from the System units appears.
  EXPECT_EQ(plain.out.find("System."), std::string::npos);

  // --signatures placed before the command is accepted the same as after it.
  const CliRun listed = RunCli(
      {"--signatures", m.signatures.Path(), "list", m.programFile.Path(), "start", "--names"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("System.@LStrAsg"), std::string::npos) << listed.out;

  const CliRun json = RunCli({"json", m.programFile.Path(), "--signatures", m.signatures.Path()});
  ASSERT_EQ(json.status, 0) << json.err;
  bool sourced = false;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  for (const auto& r : report["routines"]) {
    if (r["address"] == m.program.code.at.at("Run")) {
      EXPECT_EQ(r["name"], "Classes.TRunner.Run");
      // Run gets its name from the signatures and is also confirmed by a VMT slot. The entry point
      // is not named by the signatures and has no name_source key.
      EXPECT_EQ(r["name_source"], origin + ", confirmed by a VMT slot");
      sourced = true;
    }
    if (r["address"] == m.program.entry) {
      EXPECT_FALSE(r.contains("name_source"));
    }
  }
  // The flag proves Run was among the routines; otherwise the checks inside the loop would never
  // have run.
  EXPECT_TRUE(sourced);

  const CliRun idc = RunCli({"idc", m.programFile.Path(), "--signatures", m.signatures.Path()});
  // The IDC script writes the dotted name with underscores, and it adds a comment naming the
  // signature source.
  EXPECT_NE(idc.out.find(fmt::format("MakeNameEx(0x{:X}, \"System_SysUtils_Format\", 0);", format)),
            std::string::npos);
  EXPECT_NE(idc.out.find(fmt::format("MakeComm(0x{:X}, \"name from {}\");", format, origin)),
            std::string::npos);
  const CliRun ghidra = RunCli(
      {"export", m.programFile.Path(), "--format", "ghidra", "--signatures", m.signatures.Path()});
  EXPECT_NE(ghidra.out.find("name from " + origin), std::string::npos);
}

// info ends in the counts of what the signatures named, and only with them.
TEST(CliSignatures, InfoEndsInWhatTheyNamed) {
  const Made m;
  ASSERT_EQ(m.make.status, 0) << m.make.err;
  const CliRun plain = RunCli({"info", m.programFile.Path()});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("Signatures:"), std::string::npos);
  const CliRun named = RunCli({"info", m.programFile.Path(), "--signatures", m.signatures.Path()});
  ASSERT_EQ(named.status, 0) << named.err;
  // With signatures, info prints the plain output unchanged plus one last line of counts.
  EXPECT_EQ(named.out,
            plain.out +
                "Signatures: 5 routines named, 1 confirmed by VMT slots, 1 contradicted by VMT "
                "slots\n");
}

struct ErrorCase {
  std::string what;
  std::vector<std::string> args;  // {program} and {qsig} stand for the files
  int status;
  std::string message;
};

TEST(CliSignatures, BadFilesAndMisplacedOptionsAreClearErrors) {
  const Made m;
  ASSERT_EQ(m.make.status, 0) << m.make.err;
  // The cut copy holds only the first half of the signature file's bytes.
  const TempFile cut(m.signatures.Path() + ".cut");
  {
    const std::string bytes = ReadWrittenFile(m.signatures.Path());
    std::ofstream(cut.Path(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  // Files that cannot be read give status 1; a misplaced option or an unknown action gives status
  // 2. Each message is matched as a substring of stderr.
  const std::vector<ErrorCase> cases = {
      {"cut signature file",
       {"names", "{program}", "--signatures", cut.Path()},
       1,
       "is no usable signature file: it ends inside"},
      {"no signature file",
       {"names", "{program}", "--signatures", "{program}"},
       1,
       "it does not start with \"QSIG\""},
      {"missing signature file",
       {"names", "{program}", "--signatures", "/nonexistent.qsig"},
       1,
       "Cannot open file \"/nonexistent.qsig\""},
      {"command without an analysis",
       {"imports", "{program}", "--signatures", "{qsig}"},
       2,
       "--signatures names the routines of an analysis; 'imports' takes none"},
      {"other action",
       {"signatures", "build", "{program}", "-o", "x.qsig"},
       2,
       "signatures takes 'make'"},
      {"a program is no package",
       {"signatures", "make", "/nonexistent.bpl", "-o", "x.qsig"},
       1,
       "no signature file written"},
  };
  for (const ErrorCase& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      // The placeholders are replaced here by the paths of the built program and the made
      // signature file.
      args.push_back(a == "{program}" ? m.programFile.Path()
                     : a == "{qsig}"  ? m.signatures.Path()
                                      : a);
    }
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
}  // namespace quiva::testing
