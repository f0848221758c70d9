// The CLI11 parser, the help and the usage errors of quiva-cli, each made
// from the command table.
#include "cli/CommandLine.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <sstream>

#include "cli/Cli.h"

namespace quiva::cli {

namespace {

// Serves both as the CLI11 app's description and as the first line of the help.
constexpr const char* kTitle =
    "quiva-cli: study 32-bit Windows programs built with Delphi 2 to 12 or C++Builder";

// What holds for every command, after the commands.
constexpr const char* kAfterCommands =
    R"(When the compiler version cannot be detected, name it with --compiler TEXT, e.g.
  quiva-cli --compiler "Borland Delphi 2009" classes Project1.exe
(Delphi 2 to 12 and C++Builder: "Delphi 2", "Delphi 7", "Delphi 2009", "Delphi XE2",
"C++Builder 6", ...; a text that selects no layout is a usage error listing the choices.)
Results go to stdout; errors and warnings to stderr, after "quiva-cli: ".
Exit status: 0 success, 1 an analysis error (also a packed, truncated, 64-bit or
non-Delphi file, and a damaged table of the file: each is reported once on stderr,
after the output), 2 a usage error.
)";

// "FILE", "[-o OUT]", "CLASS...", "[NAME...]", "[--raw]".
std::string Synopsis(const ArgSpec& arg) {
  // An Option "-o" shown as "OUT" and not required gives "[-o OUT]"; a required Positionals
  // "CLASS" gives "CLASS...". A Count is written like an Option.
  std::string word;
  switch (arg.kind) {
    case ArgKind::Positional:
      word = arg.shown;
      break;
    case ArgKind::Positionals:
      word = std::string(arg.shown) + "...";
      break;
    case ArgKind::Flag:
      word = arg.name;
      break;
    case ArgKind::Option:
    case ArgKind::Count:
      word = std::string(arg.name) + " " + arg.shown;
      break;
  }
  return arg.required ? word : "[" + word + "]";
}

// Each line of a help text indented by `indent` blanks.
void AppendIndented(std::string& out, std::string_view text, std::size_t indent) {
  std::size_t start = 0;
  // The loop runs while start is at most the size, so a text ending in '\n' ends with one line of
  // blanks, and an empty text gives one such line. For "a\n", the lines are "a" and then, with
  // start at 2, an empty one.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out.append(indent, ' ');
    out.append(text.substr(start, end - start));
    out += '\n';
    start = end + 1;
  }
}

// The first word where a command belongs, when it names none; the value of
// --compiler is no such word.
std::optional<std::string> UnknownCommand(const std::vector<std::string>& args) {
  // Only the first word that is neither an option nor the value of --compiler or --signatures is
  // checked: "--compiler X foo" returns "foo". If that word names a command, nullopt is returned,
  // since the parse error lies elsewhere.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--compiler" || word == "--signatures") {
      ++i;
      continue;
    }
    if (word.rfind('-', 0) == 0) continue;
    for (const Command& command : Commands()) {
      if (word == command.name) return std::nullopt;
    }
    return word;
  }
  return std::nullopt;
}

// Each kind binds to a slot in values keyed by the argument's name; Positional and Option share
// the text slot. A required argument that is missing makes CLI11 raise a ParseError, which is
// reported as a usage error.
void Bind(CLI::App& sub, const ArgSpec& arg, CommandValues& values) {
  CLI::Option* option = nullptr;
  switch (arg.kind) {
    case ArgKind::Positional:
    case ArgKind::Option:
      option = sub.add_option(arg.name, values.TextSlot(arg.name), arg.help);
      break;
    case ArgKind::Positionals:
      option = sub.add_option(arg.name, values.ListSlot(arg.name), arg.help);
      break;
    case ArgKind::Flag:
      option = sub.add_flag(arg.name, values.FlagSlot(arg.name), arg.help);
      break;
    case ArgKind::Count:
      option = sub.add_option(arg.name, values.CountSlot(arg.name), arg.help);
      break;
  }
  if (arg.required) option->required();
}

}  // namespace

// One line for the name and each argument's synopsis, the help indented by six, then one line per
// argument padded to 16 columns, then the example.
std::string CommandHelp(const Command& command) {
  std::string text = "  ";
  text += command.name;
  for (const ArgSpec& arg : command.args) text += " " + Synopsis(arg);
  text += '\n';
  AppendIndented(text, command.help, 6);
  for (const ArgSpec& arg : command.args) {
    // FILE gets no line of its own; the general help already says what FILE is.
    if (arg.kind == ArgKind::Positional && std::string_view(arg.name) == "FILE") continue;
    // Flags and positionals show their shown text, or their name when that text is empty; options
    // and counts show the name followed by the value word.
    const std::string word = arg.kind == ArgKind::Flag || arg.kind == ArgKind::Positional ||
                                     arg.kind == ArgKind::Positionals
                                 ? std::string(arg.shown[0] != '\0' ? arg.shown : arg.name)
                                 : std::string(arg.name) + " " + arg.shown;
    text += fmt::format("      {:<16} {}\n", word, arg.help);
  }
  text += "      e.g. ";
  text += command.example;
  text += '\n';
  return text;
}

std::string HelpText() {
  std::string text = kTitle;
  text +=
      "\n\nUsage: quiva-cli [--compiler TEXT] COMMAND [ARGS...]\n"
      "       quiva-cli COMMAND --help | --help | --version\n\n"
      "Options:\n"
      "  --compiler TEXT  the compiler version to use when it is not detected\n"
      "  --signatures FILE.qsig\n"
      "                   names for the run-time library's routines from a signature file\n"
      "                   (signatures make); any number, with the commands on an analysis\n"
      "  --help           this text; after a command, that command's part of it\n"
      "  --version        the program's version\n\n"
      "Commands (FILE is the executable to study):\n";
  for (const Command& command : Commands()) text += CommandHelp(command);
  text += '\n';
  text += kAfterCommands;
  return text;
}

void ParseCommandLine(const std::vector<std::string>& args, ParsedCommandLine& parsed,
                      std::ostream& out, std::ostream& err) {
  CLI::App app{kTitle, "quiva-cli"};
  // Exactly one command is required. fallthrough lets the main app's --compiler and --signatures
  // be matched after the command as well.
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("--compiler", parsed.compiler, "the compiler version text to use");
  // Each occurrence takes one value and TakeAll keeps all of them, so the option can be repeated.
  app.add_option("--signatures", parsed.signatures, "a signature file (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.set_version_flag("--version", std::string("quiva-cli ") + QUIVA_VERSION,
                       "print the program's version and exit");
  for (const Command& command : Commands()) {
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    for (const ArgSpec& arg : command.args) Bind(*sub, arg, parsed.values);
  }

  // CLI11's parse overload that takes a vector expects the arguments in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // After a command, that command's help.
    const Command* asked = nullptr;
    // The command parsed before --help chooses that command's help; with none, the whole help is
    // printed.
    for (const Command& command : Commands()) {
      if (app.get_subcommand(command.name)->parsed()) asked = &command;
    }
    out << (asked != nullptr ? CommandHelp(*asked) : HelpText());
    parsed.status = kSuccess;
    return;
  } catch (const CLI::CallForVersion&) {
    out << "quiva-cli " << QUIVA_VERSION << '\n';
    parsed.status = kSuccess;
    return;
  } catch (const CLI::ParseError& e) {
    parsed.status = kUsageError;
    // When no command word is recognised, the list of commands replaces CLI11's own message.
    if (const std::optional<std::string> unknown = UnknownCommand(args)) {
      err << "quiva-cli: '" << *unknown << "' is not a command; the commands are ";
      const char* separator = "";
      for (const Command& command : Commands()) {
        err << separator << command.name;
        separator = ", ";
      }
      err << "\nRun 'quiva-cli --help' for what each does.\n";
      return;
    }
    err << "quiva-cli: " << e.what() << "\nRun 'quiva-cli --help' for the commands.\n";
    return;
  }
  // A successful parse with require_subcommand(1) always leaves one parsed subcommand, so front()
  // has an element.
  const std::string name = app.get_subcommands().front()->get_name();
  for (const Command& command : Commands()) {
    if (name == command.name) parsed.command = &command;
  }
}

}  // namespace quiva::cli
