// quiva-cli's commands as one table. Each row names a command, its
// arguments, what it does with an example, and its handler; the parser,
// `--help` and the list of commands in a usage error are all made from it
// (cli/CommandLine.h), so a command exists in exactly one place.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/QuivaCore.h"
#include "cli/Cli64.h"
#include "cli/CliOpenFlow.h"
#include "signatures/LibraryNames.h"

namespace quiva::cli {

enum class ArgKind {
  Positional,   // one word, e.g. FILE
  Positionals,  // the remaining words, e.g. CLASS...
  Flag,         // --raw
  Option,       // -o OUT: a word after the option's name
  Count,        // --jobs N: a whole number after the option's name
};

struct ArgSpec {
  ArgKind kind;
  const char* name;   // as the parser knows it: "FILE", "ITEMS", "-o", "--raw"
  const char* shown;  // as the synopsis shows it: "FILE", "CLASS", "OUT"; empty for a flag
  const char* help;
  bool required = false;
};

// The words one command line gave, by the names of its row's arguments.
// Asking for a name the row does not declare is a fault of the table.
class CommandValues {
 public:
  [[nodiscard]] const std::string& Text(std::string_view name) const;
  [[nodiscard]] const std::vector<std::string>& List(std::string_view name) const;
  [[nodiscard]] bool Flag(std::string_view name) const;
  [[nodiscard]] unsigned Count(std::string_view name) const;

  // Where the parser writes each argument's value.
  std::string& TextSlot(const std::string& name) { return texts_[name]; }
  std::vector<std::string>& ListSlot(const std::string& name) { return lists_[name]; }
  bool& FlagSlot(const std::string& name) { return flags_[name]; }
  unsigned& CountSlot(const std::string& name) { return counts_[name]; }

 private:
  std::map<std::string, std::string, std::less<>> texts_;
  std::map<std::string, std::vector<std::string>, std::less<>> lists_;
  std::map<std::string, bool, std::less<>> flags_;
  std::map<std::string, unsigned, std::less<>> counts_;
};

// What a handler works with. flow is set for the commands run on the
// analysis (Run::OnAnalysis): the open flow has run on FILE.
struct CommandContext {
  const CommandValues& args;
  const std::optional<std::string>& compiler;
  TQUIVACORE& core;
  const OpenFlow* flow;
  std::ostream& out;
  std::ostream& err;
  // What the signatures of --signatures named; nullptr without any.
  const LibraryNaming* naming;
};

// How much is done for a command before its handler runs.
enum class Run {
  Alone,       // nothing: the handler opens what it needs
  OnImage,     // nothing, but the core is closed again afterwards
  OnAnalysis,  // the open flow on FILE; then the damaged tables are reported
};

struct Command {
  const char* name;
  std::vector<ArgSpec> args;
  const char* help;     // what it prints or writes; may span lines
  const char* example;  // a whole command line
  Run run;
  // The exit status of the command-line contract (cli/Cli.h).
  int (*handler)(const CommandContext& context);
  // A usage error that the words alone show, before anything is read; nullopt when none.
  std::optional<std::string> (*check)(const CommandValues& args) = nullptr;
  bool usesCompiler = true;   // false: --compiler is not looked at
  bool logOnFailure = false;  // the open flow's log is printed even when it fails
  // The handler for a 64-bit program (cli/Cli64.h); nullptr: such a program
  // is refused.
  int (*handler64)(const Command64Context& context) = nullptr;
};

// Every command, in the order the help and the usage errors list them.
[[nodiscard]] std::span<const Command> Commands();

}  // namespace quiva::cli
