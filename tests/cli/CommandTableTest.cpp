// The command table is the one place a command exists: the help, each
// command's own help and the list in a usage error all come from its rows.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "CliRun.h"
#include "cli/CommandLine.h"
#include "cli/CommandTable.h"

namespace quiva::testing {
namespace {

// Each row must have a unique name, a handler, non-empty help and an example starting with
// "quiva-cli NAME".
TEST(CommandTable, EveryRowIsWholeAndNamedOnce) {
  std::set<std::string> names;
  for (const cli::Command& command : cli::Commands()) {
    SCOPED_TRACE(command.name);
    EXPECT_TRUE(names.insert(command.name).second) << "named twice";
    EXPECT_NE(command.handler, nullptr);
    EXPECT_NE(std::string(command.help), "");
    EXPECT_EQ(std::string(command.example).rfind(std::string("quiva-cli ") + command.name, 0), 0u)
        << command.example;
    // A command that runs on the analysis studies a FILE.
    bool file = false;
    // A row has a file argument when one of its ArgSpecs is named exactly "FILE".
    for (const cli::ArgSpec& arg : command.args) file = file || arg.name == std::string("FILE");
    // Rows marked Run::Alone (such as decode, which takes hex) do not need a FILE.
    if (command.run != cli::Run::Alone) {
      EXPECT_TRUE(file);
    }
  }
}

TEST(CommandTable, HelpExplainsEveryCommandWithAnExample) {
  const CliRun help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Delphi 2 to 12"), std::string::npos);
  EXPECT_NE(help.out.find("C++Builder"), std::string::npos);
  // A "2009 " anywhere in the help would mean an older version range is still listed.
  EXPECT_EQ(help.out.find("2009 "), std::string::npos) << "no older version range";
  std::string unknown = "quiva-cli: 'nothing' is not a command; the commands are ";
  for (const cli::Command& command : cli::Commands()) {
    SCOPED_TRACE(command.name);
    // The full help must contain each command's own section verbatim, so the two cannot drift
    // apart.
    EXPECT_NE(help.out.find(cli::CommandHelp(command)), std::string::npos);
    EXPECT_NE(help.out.find(std::string("e.g. ") + command.example), std::string::npos);
    // After a command, --help gives that command's part alone.
    const CliRun own = RunCli({command.name, "--help"});
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.out, cli::CommandHelp(command));
    // The list is built in table order, with a comma before every name except the first row's,
    // found by comparing the row's address with the start of the table.
    unknown += std::string(&command == cli::Commands().data() ? "" : ", ") + command.name;
  }
  const CliRun bad = RunCli({"nothing", "x.exe"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, unknown + "\nRun 'quiva-cli --help' for what each does.\n");
}

TEST(CommandTable, SynopsesComeFromTheArguments) {
  // The lambda throws for a name that is not in the table, so the test fails outright instead of
  // reading a missing row.
  const auto find = [](std::string_view name) -> const cli::Command& {
    for (const cli::Command& command : cli::Commands()) {
      if (command.name == name) return command;
    }
    throw std::runtime_error("no command " + std::string(name));
  };
  const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
  // The synopsis is built from the argument specs: optional ones in brackets, repeatable ones with
  // "..." and flags with their values.
  EXPECT_EQ(firstLine(cli::CommandHelp(find("list"))),
            "  list FILE ADDR [--raw] [--names] [--flow]");
  EXPECT_EQ(firstLine(cli::CommandHelp(find("export"))), "  export FILE --format F [-o OUT]");
  EXPECT_EQ(firstLine(cli::CommandHelp(find("batch"))),
            "  batch PATH... [--jobs N] [--out FILE.jsonl] [--shard K/N]");
  EXPECT_EQ(firstLine(cli::CommandHelp(find("dfm"))), "  dfm FILE [NAME...]");
  EXPECT_EQ(firstLine(cli::CommandHelp(find("decode"))), "  decode HEX...");
}

}  // namespace
}  // namespace quiva::testing
