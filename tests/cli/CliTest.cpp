// quiva-cli's contract: its commands, their text forms and exit statuses.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "CliRun.h"
#include "ImageBuilder.h"
#include "analysis/QuivaCore.h"
#include "cli/Cli.h"
#include "core/Ansi.h"

namespace quiva::testing {
namespace {

// A small Delphi 2009 program: detection names it, two classes and a form.
struct App {
  // Builds an image with the Delphi 2009 class layout; every test that uses App edits this builder
  // before WriteTemp, so later additions land after these classes and types.
  ImageBuilder b{VmtLayout::Delphi2009};
  // Each handle carries the addresses the expected texts need: ref for lists and declarations, vmt
  // for the VMT line and lookup, typeInfo for the types list and fieldTable for poking.
  ClassHandle tobject, control, form, form1;
  // Filled by the constructor with the addresses of the two type records; zero until then.
  Va integer = 0, enumeration = 0;

  App() {
    // The header method is put at the start of code, which is why "names" begins with "start" at
    // CodeStart and TForm1.FormCreate shares that address.
    b.SetHeaderMethod(b.CodeStart());
    b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});  // a Delphi fingerprint
    // The classes are added parent first; "classes" and the json "classes" array keep this order,
    // so TForm1 is at index 3.
    tobject = b.AddClass({.name = "TObject", .unit = "System"});
    control = b.AddClass(
        {.name = "TControl", .parent = tobject.ref, .unit = "Controls", .instanceSize = 420});
    form = b.AddClass({.name = "TForm", .parent = control.ref, .unit = "Forms"});
    form1 = b.AddClass({.name = "TForm1",
                        .parent = form.ref,
                        .unit = "Unit1",
                        .methods = {{"FormCreate", b.CodeStart()}}});
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int; the typeinfo printout shows this range as $80000000..$7FFFFFFF.
    integer = b.AddOrdinal(TypeKind::Integer, "Integer", -2147483647 - 1, 2147483647);
    enumeration = b.AddEnum("TAlign", {"alNone", "alTop"}, "Controls");
  }
};

TEST(Cli, InfoPrintsTheLogOfTheOpenFlow) {
  App app;
  const TempFile file = app.b.WriteTemp();
  const CliRun r = RunCli({"info", file.Path()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The counts are printed in hex, and these six lines are the six entries of the json "log".
  EXPECT_EQ(r.out, "Opened: " + file.Path() +
                       "\nCompiler: Delphi 2009\nSections count: 0x1\nObjects found: 0x4\n"
                       "Forms found: 0x1\nClasses found: 0x6\n");
  EXPECT_EQ(r.err, "");
}

TEST(Cli, ListsOfClassesFormsTypesAndNames) {
  App app;
  const TempFile file = app.b.WriteTemp();
  // Each class line is its reference padded to eight upper-case hex digits, then the bare name.
  EXPECT_EQ(RunCli({"classes", file.Path()}).out,
            fmt::format("{:08X} TObject\n{:08X} TControl\n{:08X} TForm\n{:08X} TForm1\n",
                        app.tobject.ref, app.control.ref, app.form.ref, app.form1.ref));
  // Forms are shown qualified with their unit, here Unit1.
  EXPECT_EQ(RunCli({"forms", file.Path()}).out,
            fmt::format("{:08X} Unit1.TForm1\n", app.form1.ref));
  const std::string types = RunCli({"types", file.Path()}).out;
  // Each type line is address, kind and name, so a class also shows up as a type under its
  // typeInfo address.
  EXPECT_NE(types.find(fmt::format("{:08X} Integer Integer\n", app.integer)), std::string::npos);
  EXPECT_NE(types.find(fmt::format("{:08X} Enumeration TAlign\n", app.enumeration)),
            std::string::npos);
  EXPECT_NE(types.find(fmt::format("{:08X} Class TForm1\n", app.form1.typeInfo)),
            std::string::npos);
  const std::string names = RunCli({"names", file.Path()}).out;
  // Only the first line is compared, so that "start" is shown to come before every other name.
  EXPECT_EQ(names.substr(0, names.find('\n') + 1),
            fmt::format("{:08X} start\n", app.b.CodeStart()));
  EXPECT_NE(names.find(fmt::format("{:08X} TForm1.FormCreate\n", app.b.CodeStart())),
            std::string::npos);
}

TEST(Cli, DeclarationsByNameByReferenceAndAll) {
  App app;
  const TempFile file = app.b.WriteTemp();
  const CliRun byName = RunCli({"decl", file.Path(), "TForm1"});
  EXPECT_EQ(byName.status, 0);
  // The class-address line uses unpadded hex, unlike the eight-digit lists; "{{" and "}}" are
  // fmt's escapes for literal braces.
  EXPECT_EQ(byName.out.substr(0, byName.out.find('\n')),
            fmt::format("{{ class addr = {:X} }}", app.form1.ref));
  EXPECT_NE(byName.out.find("TForm1 = class(TForm)\n"), std::string::npos);
  // Each declaration ends with "end;" and a blank line, so several outputs concatenate into blocks
  // that stay apart.
  EXPECT_EQ(byName.out.substr(byName.out.size() - 6), "end;\n\n");
  // The same reference in three spellings (0x prefix, $ with lower-case digits, bare hex) must
  // give output identical to the lookup by name.
  for (const std::string& ref :
       {fmt::format("0x{:X}", app.form1.ref), fmt::format("${:x}", app.form1.ref),
        fmt::format("{:X}", app.form1.ref)}) {
    EXPECT_EQ(RunCli({"decl", file.Path(), ref}).out, byName.out) << ref;
  }
  // TObject has no parent: nothing at all is printed for it.
  const CliRun all = RunCli({"decl", file.Path(), "--all"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out.find("TObject = class"), std::string::npos);
  EXPECT_NE(all.out.find("TControl = class(TObject)\n"), std::string::npos);
  // The --all output holds TForm1's declaration exactly as "decl TForm1" prints it.
  EXPECT_NE(all.out.find(byName.out), std::string::npos);

  // The VMT address that code loads names the class as well.
  EXPECT_EQ(RunCli({"decl", file.Path(), fmt::format("{:X}", app.form1.vmt)}).out, byName.out);

  // What names nothing is an error on stderr; the rest is still printed.
  const CliRun missing = RunCli({"decl", file.Path(), "TNope", "TForm1"});
  // One name that is not found makes the status 1 even though TForm1 after it is still declared on
  // stdout.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, byName.out);
  EXPECT_EQ(missing.err, "quiva-cli: Class not found: TNope\n");
}

TEST(Cli, DeclarationErrorKeepsTheLinesSoFar) {
  App app;
  // TButton gives TBad's published field a class to point to.
  const auto button = app.b.AddClass({.name = "TButton", .parent = app.control.ref});
  const auto bad = app.b.AddClass(
      {.name = "TBad", .parent = app.form.ref, .fields = {{"Button1", 0x10, button.ref}}});
  // The two bytes hold 7 in little-endian order, and that value comes back as the index in the
  // error message below.
  app.b.Poke(bad.fieldTable + 6 + 4, {0x07, 0x00});
  const TempFile file = app.b.WriteTemp();
  const CliRun r = RunCli({"decl", file.Path(), "TBad", "TForm1"});
  EXPECT_EQ(r.status, 1);
  // The failing class keeps its two address lines and its header line on stdout, and TForm1 after
  // it is still printed; the comparison stops at TForm1's own declaration line.
  EXPECT_EQ(r.out.substr(0, r.out.find("TForm1 = ")),
            fmt::format("{{ class addr = {:X} }}\n{{ vmt addr = {:X} }}\nTBad = class(TForm)\n"
                        "\n{{ class addr = {:X} }}\n"
                        "{{ vmt addr = {:X} }}\n",
                        bad.ref, bad.vmt, app.form1.ref, app.form1.vmt));
  // The error is prefixed with the class name, so the user can tell which declaration failed.
  EXPECT_EQ(r.err, "quiva-cli: TBad: List index out of bounds (7)\n");
}

TEST(Cli, TypeInfoPrintouts) {
  App app;
  const TempFile file = app.b.WriteTemp();
  // Found names print and a missing one still makes the status 1.
  const CliRun r = RunCli({"typeinfo", file.Path(), "Integer", "TAlign", "Nothing"});
  EXPECT_EQ(r.status, 1);
  // Each printout opens with a "// $ADDR" line; an enumeration lists its values one per indented
  // line and adds a unit comment, but the ordinal range shows none.
  const std::string printouts = fmt::format(
      "// ${:X}\n$80000000..$7FFFFFFF\n\n// ${:X}\nTAlign = (\n  alNone,\n"
      "  alTop\n);\n\n// Unit: Controls\n\n",
      app.integer, app.enumeration);
  EXPECT_EQ(r.out, printouts);
  EXPECT_EQ(r.err, "quiva-cli: Type not found: Nothing\n");
  // The record's own address, which code passes, finds it as the reference does.
  const CliRun byAddress = RunCli({"typeinfo", file.Path(), fmt::format("{:X}", app.integer + 4),
                                   fmt::format("0x{:X}", app.enumeration)});
  EXPECT_EQ(byAddress.status, 0) << byAddress.err;
  EXPECT_EQ(byAddress.out, printouts);
}

TEST(Cli, IdcToFileAndToStdout) {
  App app;
  const TempFile file = app.b.WriteTemp();
  // The output path is itself a TempFile, so the written script is removed with the test.
  const TempFile idc(file.Path() + ".idc");
  const CliRun toFile = RunCli({"idc", file.Path(), "-o", idc.Path()});
  EXPECT_EQ(toFile.status, 0);
  // With -o nothing goes to stdout; the script goes to the file instead.
  EXPECT_EQ(toFile.out, "");
  const CliRun toStdout = RunCli({"idc", file.Path()});
  // The script written to a file and the one printed must be byte for byte the same.
  EXPECT_EQ(ReadWrittenFile(idc.Path()), toStdout.out);
  EXPECT_NE(toStdout.out.find("MakeNameEx(0x"), std::string::npos);
  // The script ends with a closing brace and CRLF, not a bare newline.
  EXPECT_EQ(toStdout.out.substr(toStdout.out.size() - 3), "}\r\n");
}

TEST(Cli, JsonCarriesEverything) {
  App app;
  const TempFile file = app.b.WriteTemp();
  const CliRun r = RunCli({"json", file.Path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  // The log holds the same six lines that "info" prints.
  EXPECT_EQ(doc["log"].size(), 6u);
  EXPECT_EQ(doc["classes"].size(), 4u);
  EXPECT_EQ(doc["classes"][3]["name"], "TForm1");
  // Index 2 is the third line, after the class-address and vmt-address lines that decl prints
  // first.
  EXPECT_EQ(doc["classes"][3]["declaration"][2], "TForm1 = class(TForm)");
  EXPECT_EQ(doc["forms"][0]["text"], "Unit1.TForm1");
  EXPECT_EQ(doc["types"].size(), 6u);
  EXPECT_EQ(doc["names"][0]["name"], "start");
  EXPECT_EQ(doc["compiler"], "Delphi 2009");
  // A class with no published fields gets an empty array, not null and not a missing key.
  EXPECT_EQ(doc["classes"][3]["published_fields"], nlohmann::json::array());
}

TEST(Cli, SearchFindsClassesOfTheHierarchyByName) {
  App app;
  const TempFile file = app.b.WriteTemp();
  // The match is a substring match that ignores case: "FORM" finds TForm and TForm1 but no other
  // class.
  EXPECT_EQ(RunCli({"search", file.Path(), "FORM"}).out,
            fmt::format("{:08X} TForm\n{:08X} TForm1\n", app.form.ref, app.form1.ref));
  // --exact still ignores case but wants the whole name, so "tform" finds TForm alone.
  EXPECT_EQ(RunCli({"search", file.Path(), "tform", "--exact"}).out,
            fmt::format("{:08X} TForm\n", app.form.ref));
  // No match prints nothing; a search that finds nothing is not checked as an error here.
  EXPECT_EQ(RunCli({"search", file.Path(), "nothing"}).out, "");
}

// A version that is not found ends the run in one of three ways: a file
// without the Delphi fingerprints is no Delphi program, a packed file needs
// unpacking (analysis errors, one message each), and a Delphi program whose
// version detection cannot name needs --compiler (a usage error that lists
// the choices). With --compiler each is studied.
TEST(Cli, AVersionThatIsNotFound) {
  // A root of a size that no TObject has: nothing tells the layout.
  const auto program = [](bool fingerprint) {
    // A default ImageBuilder is made here, with no VmtLayout given as App gives one.
    ImageBuilder b;
    if (fingerprint) b.AddBytes({0x55, 0x8B, 0xEC, 0x83, 0xC4, 0xF0, 0xC3, 0x90});
    const auto tobject = b.AddClass({.name = "TObject", .instanceSize = 0});
    const auto foo = b.AddClass({.name = "TFoo", .parent = tobject.ref});
    // The builder is returned by value along with the two references that the expected output
    // needs.
    return std::make_tuple(b, tobject.ref, foo.ref);
  };
  const auto [b, tobjectRef, fooRef] = program(false);
  const TempFile plain = b.WriteTemp();
  const CliRun r = RunCli({"classes", plain.Path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quiva-cli: \"" + plain.Path() +
                       "\" is not a Delphi program (it has no Delphi fingerprint and no compiler "
                       "version was detected); --compiler TEXT forces a layout\n");
  // --compiler comes before the command, and the layout it names lets the same file be read.
  const CliRun given = RunCli({"--compiler", "Borland Delphi 2009", "classes", plain.Path()});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, fmt::format("{:08X} TObject\n{:08X} TFoo\n", tobjectRef, fooRef));
  // Only the end of stderr is checked, since other lines may come before the warning.
  EXPECT_TRUE(given.err.ends_with("quiva-cli: warning: This file seems to be not Delphi\n"))
      << given.err;

  // Only the builder is used from the tuple: the fingerprint makes the file a Delphi program whose
  // version is still not detected.
  const TempFile undetected = std::get<0>(program(true)).WriteTemp();
  const CliRun need = RunCli({"classes", undetected.Path()});
  // This case is a usage error (2), unlike the analysis error (1) for the file without a
  // fingerprint.
  EXPECT_EQ(need.status, 2);
  EXPECT_EQ(need.out, "");
  // rfind from position 0 returning 0 is a starts-with test on the message.
  EXPECT_EQ(need.err.rfind("quiva-cli: the compiler version was not detected; name it with "
                           "--compiler TEXT, one of:\n",
                           0),
            0u)
      << need.err;
  for (const char* choice : {"Borland Delphi 2.0", "Borland Delphi 3.0", "Borland Delphi 4.0 - 5.0",
                             "Borland Delphi 6.0 - 7.0 and higher", "Borland Delphi 2009"}) {
    EXPECT_NE(need.err.find(choice), std::string::npos) << choice;
  }
}

TEST(Cli, PackedFileIsNamedWithItsPackerOnce) {
  ImageBuilder b;
  // Sixty-four zero bytes pad the image before the section named UPX0 is added.
  b.AddBytes(ByteVector(64, 0));
  b.AddSection({.name = "UPX0", .data = ByteVector(16, 0)});
  const TempFile file = b.WriteTemp();
  const std::string notice = "This file seems to be packed with UPX; unpack it first (upx -d)";
  const CliRun r = RunCli({"info", file.Path()});
  EXPECT_EQ(r.status, 1);
  // The "Opened" line is printed before the packing is found, so stdout is not empty even though
  // the run fails.
  EXPECT_EQ(r.out, "Opened: " + file.Path() + "\n");
  EXPECT_EQ(r.err, "quiva-cli: " + notice + "\n");
  // A version given studies it all the same, with the notice as a warning.
  const CliRun given = RunCli({"--compiler", "Delphi 7", "info", file.Path()});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.err, "quiva-cli: warning: " + notice + "\n");
  // With a version given, the notice goes only to stderr as a warning and does not appear among
  // the output lines.
  EXPECT_EQ(given.out.find(notice), std::string::npos) << given.out;
}

TEST(Cli, ErrorsAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* errText;
  };
  // The usage cases check only the "quiva-cli: " prefix, because their full text is covered
  // elsewhere.
  const Case cases[] = {
      {{"info", "/nonexistent.exe"},
       1,
       "quiva-cli: Cannot open file \"/nonexistent.exe\". No such file or directory\n"},
      {{}, 2, "quiva-cli: "},
      {{"frobnicate", "x.exe"}, 2, "quiva-cli: "},
      {{"info"}, 2, "quiva-cli: "},
      {{"decl", "x.exe"}, 2, "quiva-cli: decl takes names or --all\n"},
      {{"typeinfo", "x.exe", "--all", "Integer"}, 2, "quiva-cli: typeinfo takes names or --all\n"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Comparing a prefix of the length of errText lets short entries match longer messages.
    EXPECT_EQ(r.err.substr(0, std::string(c.errText).size()), c.errText);
  }
  const CliRun help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"info", "classes", "forms", "types", "names", "decl", "typeinfo",
                              "idc", "list", "decode", "json", "search", "methods"}) {
    // Each command must appear in the help indented by two spaces and followed by a space, so that
    // a name inside another word does not count.
    EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
  }
}

// A path beside the temporary images, removed again when the object goes.
TempFile TempPath(const std::string& name) {
  // The process id in the name keeps test runs going on at the same time from sharing a path.
  return TempFile(
      (std::filesystem::temp_directory_path() / fmt::format("quiva-{}-{}", getpid(), name))
          .string());
}

TEST(Cli, TextsAUserMeetsFirst) {
  App app;
  const TempFile file = app.b.WriteTemp();
  // The literal is split after "\xAF" because 'c' is a hex digit and would otherwise be read into
  // the escape.
  const TempFile unicode = TempPath(
      "\xC3\x9Cn\xC3\xAF"
      "code name.exe");
  // The same image is written again under the non-ASCII name, which the first case expects to be
  // echoed as given.
  app.b.WriteFile(unicode.Path());
  const TempFile folder = TempPath("folder");
  // A folder at an image path must fail as "Is a directory".
  std::filesystem::create_directory(folder.Path());
  // An empty builder suffices here: the test only needs the 64-bit marker, and the failure comes
  // before any class is read.
  ImageBuilder wide;
  wide.PatchFile(ImageBuilder::kNtHeadersOffset + 24, {0x0B, 0x02});  // PE32+
  const TempFile wideFile = wide.WriteTemp();

  struct Case {
    std::string what;
    std::vector<std::string> args;
    int status;
    std::string out;  // the first line
    std::string err;
  };
  // Six choices are listed here, one more than the previous test checks for.
  const std::string choices =
      "  \"Borland Delphi 2.0\"\n  \"Borland Delphi 3.0\"\n  \"Borland Delphi 4.0 - 5.0\"\n"
      "  \"Borland Delphi 6.0 - 7.0 and higher\"\n  \"Borland Delphi 2009\"\n"
      "  \"Embarcadero Delphi 2010 - 12\"\n";
  std::vector<Case> cases = {
      {"a path is printed as given", {"info", unicode.Path()}, 0, "Opened: " + unicode.Path(), ""},
      {"an unknown command",
       {"bogus", file.Path()},
       2,
       "",
       "quiva-cli: 'bogus' is not a command; the commands are info, classes, forms, types, names, "
       "json, decl, typeinfo, methods, idc, export, list, xrefs, strings, search, batch, dfm, "
       "events, "
       "recover, imports, "
       "exports, signatures, decode\nRun 'quiva-cli --help' for what each does.\n"},
      {"a folder",
       {"info", folder.Path()},
       1,
       "",
       "quiva-cli: Cannot open file \"" + folder.Path() + "\". Is a directory\n"},
      {"a compiler text that selects no layout",
       {"--compiler", "Delphi 99", "classes", file.Path()},
       2,
       "",
       "quiva-cli: --compiler \"Delphi 99\" names no compiler version; use one of:\n" + choices},
      {"an address in no section",
       {"list", file.Path(), "0x1"},
       1,
       "",
       "quiva-cli: address $00000001 is in no section\n"},
      {"a 64-bit program",
       {"--compiler", "Borland Delphi 2009", "forms", wideFile.Path()},
       1,
       "",
       "quiva-cli: \"" + wideFile.Path() +
           "\" is a 64-bit program; only 32-bit programs are studied\n"},
  };
  // Permissions do not stop the superuser.
  const TempFile locked = app.b.WriteTemp();
  // If chmod fails the case is left out instead of expected to fail.
  if (geteuid() != 0 && chmod(locked.Path().c_str(), 0) == 0) {
    cases.push_back({"an unreadable file",
                     {"info", locked.Path()},
                     1,
                     "",
                     "quiva-cli: Cannot open file \"" + locked.Path() + "\". Permission denied\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status);
    // Only the first line of stdout is compared, and an empty string stands for no output.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.out);
    // Stderr must match in full, so any extra warning line would fail the case.
    EXPECT_EQ(r.err, c.err);
  }
}

// Names in the file are Windows-1252; what the user types is UTF-8.
TEST(Cli, TypedNamesAreLookedUpAsTheFileHoldsThem) {
  App app;
  // The name is split after "\xE9" because '2' is a hex digit and would otherwise extend the
  // escape.
  const Va cafe = app.b.AddEnum(
      "TCaf\xE9"
      "2",
      {"c\xE9One"}, "Unit1");
  const Va creme = app.b.AddCode({0xC3});
  app.b.AddClass({.name = "TMenu", .parent = app.form.ref, .methods = {{"Cr\xE8me", creme}}});
  const TempFile file = app.b.WriteTemp();

  // The same split keeps "\xC3\xA9" and "2" apart in the UTF-8 form that the user types.
  const std::string typed =
      "TCaf\xC3\xA9"
      "2";
  const CliRun types = RunCli({"types", file.Path()});
  // The types list shows the name converted to UTF-8, the same text the user types.
  EXPECT_NE(types.out.find(fmt::format("{:08X} Enumeration {}\n", cafe, typed)), std::string::npos);
  const CliRun found = RunCli({"typeinfo", file.Path(), typed});
  EXPECT_EQ(found.status, 0) << found.out;
  EXPECT_EQ(found.out,
            fmt::format("// ${:X}\n{} = (\n  c\xC3\xA9One\n);\n\n// Unit: Unit1\n\n", cafe, typed));

  // decl looks up a class the same way; the text of the one that is not
  // found is shown as it was typed, and text without a Windows-1252 form
  // (a check mark) finds nothing.
  const CliRun decl = RunCli({"decl", file.Path(), "TMenu", typed, "T\xE2\x9C\x93"});
  EXPECT_EQ(decl.status, 1);
  EXPECT_NE(decl.out.find("TMenu = class(TForm)\n"), std::string::npos);
  // Each name that is not found gets its own line, echoed in the UTF-8 form that was typed.
  EXPECT_EQ(decl.err, "quiva-cli: Class not found: " + typed +
                          "\nquiva-cli: Class not found: T\xE2\x9C\x93\n");
  EXPECT_EQ(RunCli({"typeinfo", file.Path(), "T\xE2\x9C\x93"}).err,
            "quiva-cli: Type not found: T\xE2\x9C\x93\n");

  // A method named as Class.Method in UTF-8 is found as well; --raw lists the bare instruction.
  const CliRun listed = RunCli({"list", file.Path(), "TMenu.Cr\xC3\xA8me", "--raw"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, fmt::format("TMenu.Cr\xC3\xA8me:\n{:08X} ret\n", creme));
}

// Names and paths with any bytes in them still make one valid document.
TEST(Cli, JsonStaysValidForAnyBytes) {
  ImageBuilder b;
  const std::string hostile("q\"b\\n\nr\rz\x7F\x01\x81\xFF", 14);
  const Va type = b.AddOrdinal(TypeKind::Integer, hostile, 0, 9);
  const TempFile file = TempPath("bad\xFFpath.exe");
  b.WriteFile(file.Path());
  const CliRun r = RunCli({"--compiler", "Borland Delphi 2009", "json", file.Path()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(r.out);
  // The single ordinal added is the first entry in "types".
  EXPECT_EQ(doc["types"][0]["address"], type);
  // The expected name is the raw bytes converted by AnsiToUtf8, so quotes, backslashes and control
  // bytes must come back from the parser unchanged.
  EXPECT_EQ(doc["types"][0]["name"], AnsiToUtf8(hostile));
  // The path holds a 0xFF byte, which is never valid UTF-8, so the expected "file" and log texts
  // are its WellFormedUtf8 form.
  const std::string shown = WellFormedUtf8(file.Path());
  EXPECT_EQ(doc["file"], shown);
  EXPECT_EQ(doc["log"][0], "Opened: " + shown);
}

TEST(Cli, DecodePrintsOffsetBytesAndText) {
  // Offsets run on across arguments: 2, 1 and 5 bytes bring the fourth instruction to 0x8, and 3
  // more bring the last to 0xB.
  const CliRun r = RunCli({"decode", "33 C0 55 68 80 10 40 00", "64FF30", "c3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "00000000 33C0 xor     eax, eax\n"
            "00000002 55 push    ebp\n"
            "00000003 6880104000 push    $00401080\n"
            "00000008 64FF30 push    dword ptr fs:[eax]\n"
            "0000000B C3 ret\n");
  // The push decodes, but the next instruction needs five bytes where only three remain, so the
  // line before it stays and the error follows.
  const CliRun cut = RunCli({"decode", "55 68 80 10"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.out, "00000000 55 push    ebp\n");
  EXPECT_EQ(cut.err, "quiva-cli: Bad address\n");
  // Input that is not whole hex byte pairs is a usage error (2), not a decoding error (1).
  EXPECT_EQ(RunCli({"decode", "5"}).status, 2);
  EXPECT_EQ(RunCli({"decode", "zz"}).status, 2);
}

// An entry point that installs an exception frame: the listing the open flow
// makes names the handler right after "start".
struct SehApp : App {
  // Both addresses are filled by the constructor; handler is added first so that entry can hold
  // its address.
  Va entry = 0, handler = 0;
  SehApp() {
    handler = b.AddCode({0xC3});
    // The four bytes after the push opcode are the handler address, low byte first.
    entry = b.AddCode({0x55,
                       0x8B,
                       0xEC,
                       0x33,
                       0xC0,
                       0x55,
                       0x68,
                       static_cast<std::uint8_t>(handler),
                       static_cast<std::uint8_t>(handler >> 8),
                       static_cast<std::uint8_t>(handler >> 16),
                       static_cast<std::uint8_t>(handler >> 24),
                       0x64,
                       0xFF,
                       0x30,
                       0x64,
                       0x89,
                       0x20,
                       0x8B,
                       0x45,
                       0x08,
                       0xE8,
                       0x00,
                       0x00,
                       0x00,
                       0x00,
                       0x5D,
                       0xC3});
    // The entry point becomes "start", so the handler it installs is named right after it.
    b.SetEntryPoint(entry);
  }
};

TEST(Cli, ListAnnotatedAndRaw) {
  SehApp app;
  const TempFile file = app.b.WriteTemp();
  const CliRun names = RunCli({"names", file.Path()});
  // The handler is named seh_handler_ followed by its own eight-digit address.
  const std::string head = fmt::format("{:08X} start\n{:08X} seh_handler_${:08X}\n", app.entry,
                                       app.handler, app.handler);
  EXPECT_EQ(names.out.substr(0, head.size()), head);
  const CliRun annotated = RunCli({"list", file.Path(), "start"});
  EXPECT_EQ(annotated.status, 0) << annotated.err;
  // The annotated listing folds the instructions from entry+3 to entry+17 into one "set SEH
  // HANDLER" line, as the expected text shows; the call target entry+25 is also the address of the
  // next line.
  EXPECT_EQ(annotated.out,
            fmt::format("start:\n"
                        "{0:08X} push    ebp\n"
                        "{1:08X} mov     ebp, esp\n"
                        "{2:08X} {{ set SEH HANDLER to ${3:08X} }}\n"
                        "{4:08X} mov     eax, [arg_$08]\n"
                        "{5:08X} call    ${6:08X}\n"
                        "{6:08X} pop     ebp\n"
                        "{7:08X} ret\n",
                        app.entry, app.entry + 1, app.entry + 3, app.handler, app.entry + 17,
                        app.entry + 20, app.entry + 25, app.entry + 26));
  // Listing from entry+3 with --raw shows the instruction that the annotated view folded.
  const CliRun raw = RunCli({"list", file.Path(), fmt::format("${:X}", app.entry + 3), "--raw"});
  // 26 characters are eight hex digits, a space, the 16-character instruction text and the
  // newline.
  EXPECT_EQ(raw.out.substr(0, 26), fmt::format("{:08X} xor     eax, eax\n", app.entry + 3));
  // A name that resolves to no address is a usage error.
  EXPECT_EQ(RunCli({"list", file.Path(), "nowhere"}).status, 2);
}

TEST(Cli, ListEndingInBadAddressKeepsTheLines) {
  App app;
  // The last bytes of the code section: a push and then the start of a call.
  const Va tail = app.b.AddBytes({0x55, 0xE8, 0x00}, 1);
  // The section is cut to end right after the three bytes, so the call has no room for its
  // operand.
  app.b.CodeSection().SizeOfRawData = tail + 3 - app.b.CodeStart();
  // The file is cut at the same point, so nothing is left past the section.
  app.b.Truncate(app.b.FileOffsetOf(tail) + 3);
  const TempFile file = app.b.WriteTemp();
  const CliRun raw = RunCli({"list", file.Path(), fmt::format("{:X}", tail), "--raw"});
  EXPECT_EQ(raw.status, 1);
  EXPECT_EQ(raw.out, fmt::format("{:08X} push    ebp\n", tail));
  EXPECT_EQ(raw.err, "quiva-cli: Bad address\n");
  // The annotator decodes five instructions ahead, so it meets the end sooner.
  const CliRun annotated = RunCli({"list", file.Path(), fmt::format("{:X}", tail)});
  EXPECT_EQ(annotated.status, 1);
  EXPECT_EQ(annotated.out, "");
  EXPECT_EQ(annotated.err, "quiva-cli: Bad address\n");
}

// A file cut short says so, and where, in every command that reads it (the
// analysis is refused before it starts, so nothing is printed).
TEST(Cli, TruncatedFileSaysWhereItEnds) {
  App app;
  // Where the code section's content ends.
  const std::uint32_t whole =
      app.b.FileOffsetOf(app.b.CodeStart()) + (app.b.Here() - app.b.CodeStart());
  // 0x300 falls short of that end, so the section runs past the end of the file.
  app.b.Truncate(0x300);
  const TempFile file = app.b.WriteTemp();
  const std::string message = fmt::format(
      "quiva-cli: \"{}\" is truncated: it ends at 0x300, but section 1 (\"CODE\") "
      "runs to 0x{:X}\n",
      file.Path(), whole);
  // Each command must refuse the same way with nothing on stdout.
  for (const char* command : {"info", "classes", "json", "imports", "exports", "dfm", "events"}) {
    SCOPED_TRACE(command);
    const CliRun r = RunCli({command, file.Path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
  }
  // Cut inside its headers, where reading them fails.
  ImageBuilder headers = App().b;
  headers.Truncate(0x100);
  const TempFile cut = headers.WriteTemp();
  for (const char* command : {"info", "imports", "events"}) {
    SCOPED_TRACE(command);
    const CliRun r = RunCli({command, cut.Path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fmt::format("quiva-cli: \"{}\" is truncated: it ends at 0x100, but its "
                                 "headers run to 0x1A0\n",
                                 cut.Path()));
  }
}

TEST(Cli, VersionIsPrinted) {
  const CliRun r = RunCli({"--version"});
  EXPECT_EQ(r.status, 0);
  // Stdout must start with "quiva-cli " and end with a newline; the version text itself is not
  // checked.
  EXPECT_EQ(r.out.rfind("quiva-cli ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace quiva::testing
