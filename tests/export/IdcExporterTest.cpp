// The IDC script: its fixed head, the lines per class and per type, the
// line ends and the error for a file that cannot be created.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "CoreFixture.h"
#include "export/IdcExporter.h"

namespace quiva::testing {
namespace {

std::vector<std::string> SplitCrLf(const std::string& script) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < script.size()) {
    const std::size_t end = script.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) break;
    lines.push_back(script.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IdcScript, EmptyListsGiveTheHeadAndTheClosingBrace) {
  ImageBuilder b;
  b.AddBytes({1, 2, 3, 4});
  OpenedImage img(b);
  img->ScanClasses();
  img->ScanTypeInfos();
  const std::vector<std::string> lines = SplitCrLf(BuildIdcScript(img.core()));
  // The Delphi 2009 layout's structure: 22 members.
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], "#include <idc.idc>");
  EXPECT_EQ(lines[5], "id=AddStrucEx(-1, \"quivatobj\", 0);");
  EXPECT_EQ(lines[16],
            "AddStrucMember(id, \"vmtInstanceSize\",      36, FF_DWRD | FF_DATA, -1, 4);");
  EXPECT_EQ(lines[18],
            "AddStrucMember(id, \"vmtEquals\",            44, FF_DWRD | FF_0OFF, -1, 4);");
  EXPECT_EQ(lines[28],
            "AddStrucMember(id, \"vmtDestroy\",           84, FF_DWRD | FF_0OFF, -1, 4);");
  EXPECT_EQ(lines[29], "");
  EXPECT_EQ(lines[30], "}");
}

// Room in the code section for the fixtures' code addresses: a method
// outside the image would make its table damaged.
constexpr std::uint32_t kRoomyCode = 0x2000;

TEST(IdcScript, ClassesMethodsAndTypes) {
  ImageBuilder b;
  b.CodeSection().VirtualSize = kRoomyCode;
  const auto tobject = b.AddClass({.name = "TObject", .virtuals = {0x402000}});
  const auto form1 = b.AddClass({.name = "TForm1",
                                 .parent = tobject.ref,
                                 .methods = {{"Button1Click", 0x402100}},
                                 .virtuals = {0x402000},
                                 .dynamics = {{5, 0x402200}}});
  const auto bare = b.AddClass({.name = "TBare", .parent = tobject.ref});
  const Va integer = b.AddOrdinal(TypeKind::Integer, "Integer", 0, 9);
  OpenedImage img(b);
  img->ScanClasses();
  img->ScanTypeInfos();
  const std::vector<std::string> lines = SplitCrLf(BuildIdcScript(img.core()));
  const std::vector<std::string> body(lines.begin() + 30, lines.end());
  // TForm1 inherits 402000 from TObject, which named it already.
  const std::vector<std::string> expected = {
      fmt::format("MakeNameEx(0x{:X}, \"TObject\", 0);", tobject.ref),
      fmt::format("MakeStructEx(0x{:X}, -1, \"quivatobj\");", tobject.ref),
      "MakeUnkn(0x402000, 1);",
      "MakeNameEx(0x402000, \"TObject_virtmeth_402000\", 0);",
      "MakeFunction(0x402000, -1);",
      fmt::format("MakeNameEx(0x{:X}, \"TForm1\", 0);", form1.ref),
      fmt::format("MakeStructEx(0x{:X}, -1, \"quivatobj\");", form1.ref),
      "MakeUnkn(0x402100, 1);",
      "MakeNameEx(0x402100, \"TForm1_Button1Click\", 0);",
      "MakeFunction(0x402100, -1);",
      "MakeUnkn(0x402200, 1);",
      "MakeNameEx(0x402200, \"TForm1_dynmeth_402200\", 0);",
      "MakeFunction(0x402200, -1);",
      fmt::format("MakeNameEx(0x{:X}, \"TBare\", 0);", bare.ref),
      fmt::format("MakeStructEx(0x{:X}, -1, \"quivatobj\");", bare.ref),
      fmt::format("MakeNameEx(0x{:X}, \"Integer\", 0);", integer),
      "}",
  };
  EXPECT_EQ(body, expected);
}

// Each address is named once and each name given once: an inherited method
// under the name of the class that introduced its slot, a code address that
// unrelated classes share under a name without a class, and a name a later
// address would get again (a class and its type information, names that
// differ in case only) with "_2", "_3", ...
TEST(IdcScript, EveryAddressOneNameEveryNameOneAddress) {
  ImageBuilder b;
  b.CodeSection().VirtualSize = kRoomyCode;
  const Va abstractError = 0x401F00;
  const auto tobject = b.AddClass({.name = "TObject", .unit = "System"});
  const auto edit = b.AddClass(
      {.name = "TCustomEdit", .parent = tobject.ref, .virtuals = {0x401F10, abstractError}});
  const auto form = b.AddClass({.name = "TForm", .parent = tobject.ref, .virtuals = {0x401F20}});
  const auto form1 = b.AddClass({.name = "TForm1",
                                 .parent = form.ref,
                                 .unit = "Unit1",
                                 .virtuals = {0x401F20, 0x401F30, abstractError}});
  const auto other = b.AddClass({.name = "tform1", .parent = tobject.ref});
  OpenedImage img(b);
  img->ScanClasses();
  img->ScanTypeInfos();
  const std::vector<std::string> lines = SplitCrLf(BuildIdcScript(img.core()));
  std::map<std::string, std::vector<std::string>> namesAt;
  std::map<std::string, int> uses;
  static const std::regex kName(R"re(^MakeNameEx\(0x([0-9A-F]+), "([^"]*)", 0\);$)re");
  std::smatch m;
  for (const std::string& line : lines) {
    if (!std::regex_match(line, m, kName)) continue;
    namesAt[m[1]].push_back(m[2]);
    ++uses[m[2]];
  }
  for (const auto& [address, names] : namesAt) EXPECT_EQ(names.size(), 1u) << address;
  for (const auto& [name, count] : uses) EXPECT_EQ(count, 1) << name;
  const auto nameAt = [&](Va va) { return namesAt[fmt::format("{:X}", va)].at(0); };
  EXPECT_EQ(nameAt(0x401F20), "TForm_virtmeth_401F20");
  EXPECT_EQ(nameAt(0x401F30), "TForm1_virtmeth_401F30");
  EXPECT_EQ(nameAt(0x401F10), "TCustomEdit_virtmeth_401F10");
  EXPECT_EQ(nameAt(abstractError), "virtmeth_401F00");
  EXPECT_EQ(nameAt(form1.ref), "TForm1");
  EXPECT_EQ(nameAt(other.ref), "tform1_2");
  EXPECT_EQ(nameAt(form1.typeInfo), "TForm1_3");
  EXPECT_EQ(nameAt(tobject.typeInfo), "TObject_2");
  (void)edit;
}

TEST(IdcScript, FileIsReplacedAndNamesKeepTheirBytes) {
  ImageBuilder b;
  b.AddClass({.name = "TObject"});
  b.AddOrdinal(TypeKind::Char, "Zeichen\xE4", 0, 255);
  OpenedImage img(b);
  img->ScanClasses();
  img->ScanTypeInfos();
  const TempFile out(img.Path() + ".idc");
  {
    std::ofstream stale(out.Path());
    stale << std::string(100000, 'x');
  }
  img->ExportIdcScript(out.Path());
  const std::string first = ReadFile(out.Path());
  EXPECT_EQ(first, BuildIdcScript(img.core()));
  EXPECT_NE(first.find("\"Zeichen\xE4\""), std::string::npos);
  img->ExportIdcScript(out.Path());
  EXPECT_EQ(ReadFile(out.Path()), first);
}

// The name an IDC string literal stands for, or nullopt when the text is not
// exactly one literal that a C-like reader takes in one piece: nothing raw
// below 0x20 or at 0x7F, every quote and backslash inside escaped.
std::optional<std::string> ReadIdcLiteral(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F || text[i] == '"') return std::nullopt;
    if (text[i] != '\\') {
      value += text[i];
      continue;
    }
    if (++i + 1 >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
      case '"':
        value += text[i];
        break;
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case 'x': {
        if (i + 3 >= text.size()) return std::nullopt;
        const std::string digits(text.substr(i + 1, 2));
        if (digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) return std::nullopt;
        value += static_cast<char>(std::stoi(digits, nullptr, 16));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return value;
}

// Long runs are passed over eight bytes at a time: a byte to escape is found
// at every position of such a run, next to its neighbours.
TEST(IdcScript, EscapesAreFoundAtEveryPositionOfALongText) {
  const auto plain = [](std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (byte < 0x20 || byte == 0x7F) {
        out += fmt::format("\\x{:02X}", byte);
      } else {
        out += c;
      }
    }
    return out + "\"";
  };
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(byte);
      // High bytes beside the one tested, so that borrows between bytes would show.
      if (at + 1 < text.size()) text[at + 1] = '\x80';
      ASSERT_EQ(IdcStringLiteral(text), plain(text)) << byte << " at " << at;
    }
  }
}

TEST(IdcScript, HostileNamesStayInsideOneLiteral) {
  struct Case {
    std::string_view what;
    std::string name;
    std::string_view literal;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"quote and a call", "ab\");Exit();", R"("ab\");Exit();")"},
      {"backslash", "a\\b\\", R"("a\\b\\")"},
      {"line feed", "a\nMakeCode(0);", R"("a\nMakeCode(0);")"},
      {"carriage return", "a\rb", R"("a\rb")"},
      {"tab", "a\tb", R"("a\tb")"},
      {"zero byte", "a\0b"s,
       R"("a\x00\x00")"},  // the image's reader turns all from a NUL into NULs
      {"other control bytes", "\x01\x1F\x1B", R"("\x01\x1F\x1B")"},
      {"delete", "a\x7F", R"("a\x7F")"},
      {"high bytes stay", "Caf\xE9\x80\xFF", "\"Caf\xE9\x80\xFF\""},
      {"well-formed stays", "T_a.b@c$d<e>,f9", R"("T_a.b@c$d<e>,f9")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuilder b;
    b.CodeSection().VirtualSize = kRoomyCode;
    const auto tobject = b.AddClass({.name = "TObject"});
    b.AddClass({.name = "TEvil", .parent = tobject.ref, .methods = {{c.name, 0x402100}}});
    const Va type = b.AddOrdinal(TypeKind::Integer, c.name, 0, 9);
    OpenedImage img(b);
    img->ScanClasses();
    img->ScanTypeInfos();
    const std::string stored = img->GetTypeInfoList()->At(0).text;
    const std::vector<std::string> lines = SplitCrLf(BuildIdcScript(img.core()));

    const std::string head = fmt::format("MakeNameEx(0x{:X}, ", type);
    const std::string& typeLine = lines.at(lines.size() - 2);
    EXPECT_EQ(typeLine, head + std::string(c.literal) + ", 0);");
    ASSERT_EQ(typeLine.rfind(head, 0), 0u);
    EXPECT_EQ(ReadIdcLiteral(typeLine.substr(head.size(), typeLine.size() - head.size() - 5)),
              stored);

    const std::string methodHead = "MakeNameEx(0x402100, ";
    const auto method = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(methodHead, 0) == 0;
    });
    ASSERT_NE(method, lines.end());
    EXPECT_EQ(method->substr(method->size() - 5), ", 0);");
    EXPECT_EQ(
        ReadIdcLiteral(method->substr(methodHead.size(), method->size() - methodHead.size() - 5)),
        "TEvil_" + stored);
  }
}

// The head's structure members, name and offset, in their order.
std::vector<std::pair<std::string, std::int32_t>> StructMembers(
    const std::vector<std::string>& lines) {
  static const std::string kMember = "AddStrucMember(id, \"";
  std::vector<std::pair<std::string, std::int32_t>> members;
  for (const std::string& line : lines) {
    if (!line.starts_with(kMember)) continue;
    const std::size_t nameEnd = line.find('"', kMember.size());
    const std::size_t offsetAt = line.find_first_not_of(", ", nameEnd + 1);
    members.emplace_back(line.substr(kMember.size(), nameEnd - kMember.size()),
                         std::stoi(line.substr(offsetAt)));
  }
  return members;
}

// Each layout's structure has exactly the slots of its VMTs, from the class
// reference up to the VMT: Delphi 2 no self-pointer, interface or auto table
// and nothing from SafeCallException on, Delphi 3 SafeCallException but not
// yet AfterConstruction, BeforeDestruction or Dispatch, Delphi 2009 Equals,
// GetHashCode and ToString in front of them (an 88-byte head).
class IdcStructure : public ::testing::TestWithParam<VmtLayout> {};

// Each member's name with its entry in the core's table of VMT offsets (-1
// for a slot the table does not name).
std::vector<std::pair<const char*, int>> ExpectedMembers(VmtLayout layout) {
  const std::vector<std::pair<const char*, int>> tables = {
      {"vmtSelfPtr", 0},   {"vmtIntfTable", 1},    {"vmtAutoTable", 2},   {"vmtInitTable", 3},
      {"vmtTypeInfo", 4},  {"vmtFieldTable", 5},   {"vmtMethodTable", 6}, {"vmtDynamicTable", 7},
      {"vmtClassName", 8}, {"vmtInstanceSize", 9}, {"vmtParent", 10}};
  const std::vector<std::pair<const char*, int>> last = {{"vmtDefaultHandler", -1},
                                                         {"vmtNewInstance", -1},
                                                         {"vmtFreeInstance", -1},
                                                         {"vmtDestroy", -1}};
  std::vector<std::pair<const char*, int>> members;
  switch (layout) {
    case VmtLayout::Delphi2:
      members = {{"vmtEmpty", 0},      {"vmtInitTable", 3},    {"vmtTypeInfo", 4},
                 {"vmtFieldTable", 5}, {"vmtMethodTable", 6},  {"vmtDynamicTable", 7},
                 {"vmtClassName", 8},  {"vmtInstanceSize", 9}, {"vmtParent", 10}};
      break;
    case VmtLayout::Delphi2To3:
      members = tables;
      members.push_back({"vmtSafeCallException", 14});
      break;
    case VmtLayout::Delphi4To2007:
      members = tables;
      members.insert(members.end(), {{"vmtSafeCallException", 14},
                                     {"vmtAfterConstruction", 15},
                                     {"vmtBeforeDestruction", 16},
                                     {"vmtDispatch", 17}});
      break;
    case VmtLayout::Delphi2009:
      members = tables;
      members.insert(members.end(), {{"vmtEquals", 11},
                                     {"vmtGetHashCode", 12},
                                     {"vmtToString", 13},
                                     {"vmtSafeCallException", 14},
                                     {"vmtAfterConstruction", 15},
                                     {"vmtBeforeDestruction", 16},
                                     {"vmtDispatch", 17}});
      break;
  }
  members.insert(members.end(), last.begin(), last.end());
  return members;
}

TEST_P(IdcStructure, HasExactlyTheSlotsOfItsLayout) {
  ImageBuilder b(GetParam());
  const auto tobject = b.AddClass({.name = "TObject"});
  const auto foo = b.AddClass({.name = "TFoo", .parent = tobject.ref, .instanceSize = 0x24});
  OpenedImage img(b);
  img->ScanClasses();
  ASSERT_EQ(Texts(img->GetClassList()), (std::vector<std::string>{"TObject", "TFoo"}));
  const std::vector<std::string> lines = SplitCrLf(BuildIdcScript(img.core()));
  const auto members = StructMembers(lines);

  const std::vector<std::pair<const char*, int>> expected = ExpectedMembers(GetParam());
  const VmtOffsets& offsets = img->Vmt();
  ASSERT_EQ(members.size(), expected.size());
  // From the class reference up to the VMT, 4 bytes each.
  EXPECT_EQ(static_cast<std::int32_t>(4 * members.size()), -offsets.At(0));
  std::map<std::string, std::int32_t> at;
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].first, expected[i].first);
    EXPECT_EQ(members[i].second, static_cast<std::int32_t>(4 * i));
    if (expected[i].second >= 0) {
      EXPECT_EQ(members[i].second,
                offsets.At(static_cast<std::size_t>(expected[i].second)) - offsets.At(0))
          << members[i].first;
    }
    at[members[i].first] = members[i].second;
  }
  // Laid on the built class, the members hold what they name.
  const auto word = [&](const char* member) {
    return img->ReadDword(foo.ref + static_cast<std::uint32_t>(at.at(member)));
  };
  EXPECT_EQ(word("vmtClassName"), foo.name);
  EXPECT_EQ(word("vmtInstanceSize"), 0x24u);
  if (GetParam() == VmtLayout::Delphi2) {
    EXPECT_EQ(word("vmtParent"), tobject.vmt);
    EXPECT_EQ(word("vmtEmpty"), 0u);
  } else {
    EXPECT_EQ(word("vmtParent"), tobject.ref);
    EXPECT_EQ(word("vmtSelfPtr"), foo.vmt);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      fmt::format("MakeStructEx(0x{:X}, -1, \"quivatobj\");", foo.ref)),
            lines.end());
}

INSTANTIATE_TEST_SUITE_P(Layouts, IdcStructure,
                         ::testing::Values(VmtLayout::Delphi2, VmtLayout::Delphi2To3,
                                           VmtLayout::Delphi4To2007, VmtLayout::Delphi2009));

TEST(IdcScript, UncreatableFileNamesThePath) {
  ImageBuilder b;
  OpenedImage img(b);
  EXPECT_EQ(ErrorOf([&] { img->ExportIdcScript("/nonexistent/dir/x.idc"); }),
            "Cannot create file \"/nonexistent/dir/x.idc\". No such file or directory");
}

}  // namespace
}  // namespace quiva::testing
