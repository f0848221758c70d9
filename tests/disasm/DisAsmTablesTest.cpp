// The template tables, row by row. The rows that follow the opcode map's own
// rules (blocks, condition names, register orders) are built here from those
// rules, not from the table source, so a slip in either shows up as a row
// mismatch. Every row, with a decode of bytes that reach it and the decode's
// spans, is in a golden listing generated from the tables (set
// QUIVA_UPDATE_GOLDEN=1 to rewrite it on purpose, then review its diff).
// Another test parses every row with the interpreter's own parser and
// vocabulary and checks that every group and escape is reached.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "DisAsmTestSupport.h"
#include "core/Errors.h"
#include "disasm/DisAsm.h"
#include "disasm/DisAsmTables.h"
#include "disasm/TemplateTokens.h"

namespace quiva {
namespace {

constexpr std::string_view kUndefined = "%c ";
constexpr std::string_view kUndefinedGroup = "%c       ";

constexpr std::array<std::string_view, 8> kRegisterTokens = {"@eax", "@ecx", "@edx", "@ebx",
                                                             "@esp", "@ebp", "@esi", "@edi"};
constexpr std::array<std::string_view, 16> kJumpConditions = {
    "o", "no", "b", "nb", "z", "nz", "be", "nbe", "s", "ns", "p", "np", "l", "nl", "le", "nle"};
constexpr std::array<std::string_view, 16> kMoveConditions = {
    "o", "no", "b", "nb", "e", "ne", "be", "nbe", "s", "ns", "p", "np", "l", "nl", "le", "nle"};

// Concatenation without `"literal" + std::string`, which GCC 12 at -O3
// flags with a spurious -Wrestrict.
std::string Join(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s(a);
  s += b;
  s += c;
  return s;
}

// A mnemonic padded to eight characters, or followed by one blank.
std::string Pad(std::string_view mnemonic) {
  std::string s(mnemonic);
  s.append(s.size() < 8 ? 8 - s.size() : 1, ' ');
  return s;
}

// Collects expected rows; each index may be set once. Rows without an
// expectation are pinned by the golden listing alone.
class Expected {
 public:
  explicit Expected(std::size_t size) : rows_(size) {}
  void Set(std::size_t index, std::string_view row) {
    ASSERT_LT(index, rows_.size());
    ASSERT_FALSE(rows_[index].has_value()) << "row " << index << " set twice";
    rows_[index] = std::string(row);
  }
  [[nodiscard]] bool IsSet(std::size_t index) const { return rows_[index].has_value(); }
  void SetRange(std::size_t first, std::size_t last, std::string_view row) {
    for (std::size_t i = first; i <= last; ++i) Set(i, row);
  }
  template <std::size_t N>
  void Compare(const std::array<std::string_view, N>& table, std::string_view name) const {
    ASSERT_EQ(rows_.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
      if (rows_[i].has_value()) {
        EXPECT_EQ(table[i], *rows_[i]) << name << " row " << std::hex << i;
      }
    }
  }

 private:
  std::vector<std::optional<std::string>> rows_;
};

TEST(DisAsmTables, OneByteRows) {
  Expected e(256);
  const std::array<std::string_view, 8> operations = {"add", "or",  "adc", "sbb",
                                                      "and", "sub", "xor", "cmp"};
  const std::array<std::string_view, 6> forms = {"#Eb , #Gb ", "#Ev , #Gv ", "#Gb , #Eb ",
                                                 "#Gv , #Ev ", "al, #Ib ",   "@eax, #Iv "};
  for (std::size_t k = 0; k < 8; ++k) {
    for (std::size_t j = 0; j < 6; ++j) {
      const std::size_t op = k * 8 + j;
      if (op == 0x04) {
        e.Set(op, "add     al, #Hb ");
      } else if (op == 0x05) {
        e.Set(op, "add     @eax, #Hv ");
      } else if (op == 0x29) {
        e.Set(op, "sub     #Ev , #Gv @m ");
      } else if (op == 0x2B) {
        e.Set(op, "sub     #Gv , #Ev @m ");
      } else {
        e.Set(op, Join(Pad(operations[k]), forms[j]));
      }
    }
  }
  const std::array<std::string_view, 4> registerBlocks = {"inc", "dec", "push", "pop"};
  for (std::size_t k = 0; k < 4; ++k) {
    for (std::size_t j = 0; j < 8; ++j) {
      e.Set(0x40 + k * 8 + j, Join(Pad(registerBlocks[k]), kRegisterTokens[j]));
    }
  }
  for (std::size_t j = 1; j < 8; ++j) {
    e.Set(0x90 + j, Join("xchg    @eax, ", kRegisterTokens[j]));
  }
  for (std::size_t j = 0; j < 16; ++j) {
    e.Set(0x70 + j, Join(Pad(Join("j", kJumpConditions[j])), "#Jbj"));
  }
  const std::array<std::string_view, 8> byteRegisters = {"al", "cl", "dl", "bl",
                                                         "ah", "ch", "dh", "bh"};
  for (std::size_t j = 0; j < 8; ++j) {
    e.Set(0xB0 + j, Join("mov     ", byteRegisters[j], ", #Ib "));
    e.Set(0xB8 + j, Join("mov     ", kRegisterTokens[j], ", #Iv "));
  }
  for (std::size_t j = 0; j < 8; ++j) e.Set(0xD8 + j, Join("@c", std::string(1, char('a' + j))));
  e.Compare(OneByteTemplates, "OneByteTemplates");
}

TEST(DisAsmTables, TwoByteRows) {
  Expected e(256);
  for (const auto& [first, last] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0x01, 0x01}, {0x04, 0x05}, {0x07, 0x07}, {0x0A, 0x0A}, {0x0C, 0x1F}, {0x24, 0x2F},
           {0x34, 0x3F}, {0x50, 0x5F}, {0x6C, 0x6D}, {0x70, 0x70}, {0x78, 0x7D}, {0xA6, 0xA7},
           {0xAE, 0xAE}, {0xB8, 0xB8}, {0xC2, 0xC6}, {0xD0, 0xD0}, {0xD4, 0xD4}, {0xD6, 0xD7},
           {0xDA, 0xDA}, {0xDE, 0xDE}, {0xE0, 0xE0}, {0xE3, 0xE4}, {0xE6, 0xE7}, {0xEA, 0xEA},
           {0xEE, 0xEE}, {0xF0, 0xF0}, {0xF4, 0xF4}, {0xF6, 0xF7}, {0xFB, 0xFB}, {0xFF, 0xFF}}) {
    e.SetRange(first, last, kUndefined);
  }
  for (std::size_t j = 0; j < 16; ++j) {
    e.Set(0x40 + j, Join(Pad(Join("cmov", kMoveConditions[j])), "#Gv , #Ev "));
    e.Set(0x80 + j, Join(Pad(Join("j", kJumpConditions[j])), "#Jvj"));
    e.Set(0x90 + j, Join(Pad(Join("set", kJumpConditions[j])), "#Eb "));
  }
  for (std::size_t j = 0; j < 8; ++j) e.Set(0xC8 + j, Join("bswap   ", kRegisterTokens[j]));
  const std::vector<std::tuple<std::size_t, std::string_view, char>> mmx = {
      {0xD1, "psrlw", 'd'},  {0xD2, "psrld", 'd'},   {0xD3, "psrlq", 'd'},
      {0xD5, "pmullw", 'd'}, {0xD8, "psubusb", 'q'}, {0xD9, "psubusw", 'q'},
      {0xDB, "pand", 'q'},   {0xDC, "paddusb", 'q'}, {0xDD, "paddusw", 'q'},
      {0xDF, "pandn", 'q'},  {0xE1, "psraw", 'd'},   {0xE2, "psrad", 'd'},
      {0xE5, "pmulhw", 'd'}, {0xE8, "psubsb", 'q'},  {0xE9, "psubsw", 'q'},
      {0xEB, "por", 'q'},    {0xEC, "paddsb", 'q'},  {0xED, "paddsw", 'q'},
      {0xEF, "pxor", 'q'},   {0xF1, "psllw", 'd'},   {0xF2, "pslld", 'd'},
      {0xF3, "psllq", 'd'},  {0xF5, "pmaddwd", 'd'}, {0xF8, "psubb", 'q'},
      {0xF9, "psubw", 'q'},  {0xFA, "psubd", 'q'},   {0xFC, "paddb", 'q'},
      {0xFD, "paddw", 'q'},  {0xFE, "paddd", 'q'},
  };
  for (const auto& [index, mnemonic, size] : mmx) {
    e.Set(index, Join(Pad(mnemonic), "#Pq , #Q", std::string{size, ' '}));
  }
  e.Compare(TwoByteTemplates, "TwoByteTemplates");
}

TEST(DisAsmTables, GroupRows) {
  const std::string_view u = kUndefined;
  const std::string_view u7 = kUndefinedGroup;
  const std::vector<std::array<std::string_view, 8>> groups = {
      {"add     ", "or      ", "adc     ", "sbb     ", "and     ", "sub     ", "xor     ",
       "cmp     "},
      {"rol     ", "ror     ", "rcl     ", "rcr     ", "shl     ", "shr     ", u7, "sar     "},
      {"test    ", u7, "not     ", "neg     ", "mul     ", "imul    ", "div     ", "idiv    "},
      {"inc     ", "dec     ", u7, u7, u7, u7, u7, u7},
      {"inc     ", "dec     ", "call    ", "call    ", "jmp     ", "jmp     ", "push    ", u7},
      {"sldt    #Ew ", "str     #Ew ", "lldt    #Ew ", "ltr     #Ew ", "verr    #Ew ",
       "verw    #Ew ", u7, u7},
      {u, u, "psrld   #Qq , #Ib ", u, "psrad   #Qq , #Ib ", u, "pslld   #Qq , #Ib ", u},
      {u, u, "psrlw   #Qq , #Ib ", u, "psraw   #Qq , #Ib ", u, "psllw   #Qq , #Ib ", u},
      {u, u, "psrlq   #Qq , #Ib ", u, u, u, "psllq   #Qq , #Ib ", u},
      {u, "cmpxchg8b #Mq ", u, u, u, u, u, u},
      {u7, u7, u7, u7, "bt      ", "bts     ", "btr     ", "btc     "},
  };
  Expected e(88);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t reg = 0; reg < 8; ++reg) e.Set(g * 8 + reg, groups[g][reg]);
  }
  e.Compare(GroupTemplates, "GroupTemplates");

  const std::vector<std::array<std::string_view, 8>> tails = {
      {", #Ib ", "", "", "", ", al", ", al", "", ""},
      {", #Iv ", "", "", "", "", "", "", ""},
      {"#Eb ", "#Eb ", "", "", "", "", "", ""},
      {"#Ev ", "#Ev ", "#Ev ", "#Ep ", "#Ev ", "#Ep ", "#Ev ", ""},
  };
  Expected t(32);
  for (std::size_t d = 0; d < tails.size(); ++d) {
    for (std::size_t reg = 0; reg < 8; ++reg) t.Set(d * 8 + reg, tails[d][reg]);
  }
  t.Compare(GroupOperandTemplates, "GroupOperandTemplates");
}

TEST(DisAsmTables, FpuRows) {
  const std::string_view u = kUndefined;
  const std::vector<std::array<std::string_view, 8>> memoryForms = {
      {"fadd    #Ed ", "fmul    #Ed ", "fcom    #Ed ", "fcomp   #Ed ", "fsub    #Ed ",
       "fsubr   #Ed ", "fdiv    #Ed ", "fdivr   #Ed "},
      {"fld     #Ed ", u, "fst     #Ed ", "fstp    #Ed ", "fldenv  #E  ", "fldcw   #Ew ",
       "fstenv  #E  ", "fstcw   #Ew "},
      {"fiadd   #Ed ", "fimul   #Ed ", "ficom   #Ed ", "ficomp  #Ed ", "fisub   #Ed ",
       "fisubr  #Ed ", "fidiv   #Ed ", "fidivr  #Ed "},
      {"fild    #Ed ", u, "fist    #Ed ", "fistp   #Ed ", u, "fld     #Et ", u, "fstp    #Et "},
      {"fadd    #Eq ", "fmul    #Eq ", "fcom    #Eq ", "fcomp   #Eq ", "fsub    #Eq ",
       "fsubr   #Eq ", "fdiv    #Eq ", "fdivr   #Eq "},
      {"fld     #Eq ", u, "fst     #Eq ", "fstp    #Eq ", "frstor  #E  ", u, "fsave   #E  ",
       "fstsw   #Ew "},
      {"fiadd   #Ew ", "fimul   #Ew ", "ficom   #Ew ", "ficomp  #Ew ", "fisub   #Ew ",
       "fisubr  #Ew ", "fidiv   #Ew ", "fidivr  #Ew "},
      {"fild    #Ew ", u, "fist    #Ew ", "fistp   #Ew ", "fbld    #E  ", "fild    #Eq ",
       "fbstp   #E  ", "fistp   #Eq "},
  };

  // A register block of eight ModRM values is written as an operand form and
  // a mnemonic: "0,i" st(0), st(i); "i,0" st(i), st(0); "i" st(i); "" a block
  // of undefined rows, except for the rows that stand alone, listed apart.
  struct Block {
    std::string_view form;
    std::string_view mnemonic;
  };
  const Block u8{"", ""};
  // clang-format off
  const std::vector<std::array<Block, 8>> registerForms = {
      //  C0-C7             C8-CF             D0-D7                D8-DF
      //  E0-E7             E8-EF             F0-F7                F8-FF
      {{{"0,i", "fadd"},   {"0,i", "fmul"},   {"0,i", "fcom"},     {"0,i", "fcomp"},
        {"0,i", "fsub"},   {"0,i", "fsubr"},  {"0,i", "fdiv"},     {"0,i", "fdivr"}}},    // D8
      {{{"0,i", "fld"},    {"0,i", "fxch"},   u8,                  u8,
        u8,                u8,                u8,                  u8}},                  // D9
      {{{"0,i", "fcmovb"}, {"0,i", "fcmove"}, {"0,i", "fcmovbe"},  {"0,i", "fcmovu"},
        u8,                u8,                u8,                  u8}},                  // DA
      {{{"0,i", "fcmovnb"}, {"0,i", "fcmovne"}, {"0,i", "fcmovnbe"}, {"0,i", "fcmovnu"},
        u8,                {"0,i", "fucomi"}, {"0,i", "fcomi"},    u8}},                  // DB
      {{{"i,0", "fadd"},   {"i,0", "fmul"},   u8,                  u8,
        {"i,0", "fsubr"},  {"i,0", "fsub"},   {"i,0", "fdivr"},    {"i,0", "fdiv"}}},     // DC
      {{{"i", "ffree"},    u8,                {"i", "fst"},        {"i", "fstp"},
        {"i,0", "fucom"},  {"i", "fucomp"},   u8,                  u8}},                  // DD
      {{{"i,0", "faddp"},  {"i,0", "fmulp"},  u8,                  u8,
        {"i,0", "fsubrp"}, {"i,0", "fsubp"},  {"i,0", "fdivrp"},   {"i,0", "fdivp"}}},    // DE
      {{u8,                u8,                u8,                  u8,
        u8,                {"0,i", "fucomip"}, {"0,i", "fcomip"},  u8}},                  // DF
  };
  // clang-format on
  const std::vector<std::pair<std::string_view, std::string_view>> single = {
      {"D9 D0", "fnop"},  {"DA E9", "fucompp"}, {"DB E2", "fclex"},
      {"DB E3", "finit"}, {"DE D9", "fcompp"},  {"DF E0", "fstsw   ax"},
  };
  const std::array<std::string_view, 32> d9e0 = {
      "fchs",  "fabs",    "%c ",    "%c ",     "ftst",    "fxam",   "%c ",     "%c ",
      "fld1",  "fldl2t",  "fldl2e", "fldpi",   "fldlg2",  "fldln2", "fldz",    "%c ",
      "f2xm1", "fyl2x",   "fptan",  "fpatan",  "fxtract", "fprem1", "fdecstp", "fincstp",
      "fprem", "fyl2xp1", "fsqrt",  "fsincos", "frndint", "fscale", "fsin",    "fcos"};

  auto row = [](std::size_t escape, std::size_t modRm) {
    return escape * kFpuRowsPerEscape + kFpuMemoryForms + (modRm - 0xC0);
  };
  Expected e(576);
  for (std::size_t escape = 0; escape < 8; ++escape) {
    for (std::size_t reg = 0; reg < 8; ++reg) {
      e.Set(escape * kFpuRowsPerEscape + reg, memoryForms[escape][reg]);
    }
  }
  for (const auto& [bytes, text] : single) {
    const std::size_t escape = std::stoul(std::string(bytes.substr(0, 2)), nullptr, 16) - 0xD8;
    e.Set(row(escape, std::stoul(std::string(bytes.substr(3, 2)), nullptr, 16)), text);
  }
  for (std::size_t i = 0; i < 32; ++i) e.Set(row(1, 0xE0 + i), d9e0[i]);
  for (std::size_t escape = 0; escape < 8; ++escape) {
    for (std::size_t block = 0; block < 8; ++block) {
      const Block& b = registerForms[escape][block];
      for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t index = row(escape, 0xC0 + block * 8 + i);
        const std::string n = std::to_string(i);
        if (b.form == "0,i") {
          e.Set(index, Pad(b.mnemonic) + "st(0), st(" + n + ")");
        } else if (b.form == "i,0") {
          e.Set(index, Pad(b.mnemonic) + "st(" + n + "), st(0)");
        } else if (b.form == "i") {
          e.Set(index, Pad(b.mnemonic) + "st(" + n + ")");
        } else if (!e.IsSet(index)) {
          e.Set(index, u);
        }
      }
    }
  }
  e.Compare(FpuTemplates, "FpuTemplates");
}

// Every token is one the interpreter's vocabulary names, complete, and every
// group, operand group and escape is reached from an opcode row.
TEST(DisAsmTables, TokensAreKnownAndEveryGroupIsReached) {
  std::set<std::string> reached;
  auto scan = [&](std::string_view row, std::string_view where) {
    ParsedTemplates parsed;
    ParseTemplate(row, parsed);
    for (const TemplateItem& item : parsed.items) {
      const std::string token(row.substr(item.offset, item.length));
      switch (item.kind) {
        case ItemKind::Literal:
          // A token character left in literal text is a token cut off.
          EXPECT_EQ(token.find_first_of("#@%"), std::string::npos) << where << ": " << token;
          break;
        case ItemKind::Register:
          break;
        case ItemKind::Operand:
          EXPECT_TRUE(item.known) << where << ": " << token;
          EXPECT_EQ(item.length, 4u) << where << ": " << token;
          EXPECT_TRUE(item.requiredSize == 0 || item.parameter == item.requiredSize)
              << where << ": " << token;
          break;
        case ItemKind::Control:
          EXPECT_TRUE(item.known) << where << ": " << token;
          if (static_cast<ControlHandler>(item.handler) == ControlHandler::SegmentPrefix) {
            EXPECT_NE(std::string_view("ecsdfg").find(item.parameter), std::string_view::npos)
                << where << ": " << token;
          }
          reached.insert(token);
          break;
        case ItemKind::Marker:
          EXPECT_EQ(row.substr(item.offset, kMarkerLength), kUndefined) << where;
          break;
      }
    }
  };
  auto scanAll = [&](const auto& table, std::string_view name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      scan(table[i], std::string(name) + " " + std::to_string(i));
    }
  };
  scanAll(OneByteTemplates, "OneByteTemplates");
  scanAll(TwoByteTemplates, "TwoByteTemplates");
  scanAll(GroupTemplates, "GroupTemplates");
  scanAll(GroupOperandTemplates, "GroupOperandTemplates");
  scanAll(FpuTemplates, "FpuTemplates");

  EXPECT_TRUE(reached.count("@c2"));
  for (char g = 'a'; g <= 'k'; ++g) EXPECT_TRUE(reached.count(std::string("@g") + g)) << g;
  for (char d = '1'; d <= '4'; ++d) EXPECT_TRUE(reached.count(std::string("@h") + d)) << d;
  for (char x = 'a'; x <= 'h'; ++x) EXPECT_TRUE(reached.count(std::string("@c") + x)) << x;
}

const std::string kGolden =
    std::string(QUIVA_SOURCE_DIR) + "/tests/disasm/golden/decode-listing.txt";

std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
    if (i > 0) s += ' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

// The opcode bytes whose row holds `token` ("@ga", "@h1"), from the tables.
std::vector<std::uint8_t> OpcodeOf(std::string_view token) {
  for (unsigned b = 0; b < 256; ++b) {
    if (OneByteTemplates[b].find(token) != std::string_view::npos) {
      return {static_cast<std::uint8_t>(b)};
    }
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (TwoByteTemplates[b].find(token) != std::string_view::npos) {
      return {0x0F, static_cast<std::uint8_t>(b)};
    }
  }
  return {};
}

// One row, then the decode of its opcode bytes behind each ModRM byte given
// (with a displacement and immediates behind), each distinct line once.
void ListRow(std::ostringstream& out, std::string_view table, std::size_t index,
             std::string_view row, const std::vector<std::uint8_t>& opcode,
             const std::vector<std::uint8_t>& modRms) {
  out << table << ' ' << std::hex << std::uppercase << index << std::dec << " \"" << row << "\"\n";
  std::string previous;
  for (const std::uint8_t modRm : modRms) {
    std::vector<std::uint8_t> bytes = opcode;
    bytes.push_back(modRm);
    for (const std::uint8_t b : {0x08, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}) {
      bytes.push_back(b);
    }
    TDisAsm decoder;
    std::string line;
    try {
      const testing::Decoded d = testing::Decode(decoder, bytes);
      line =
          HexBytes(bytes, d.length) + " | " + d.text + " | " + testing::SpansText(d.text, d.spans);
    } catch (const EDisAsmError& e) {
      line = HexBytes(bytes, bytes.size()) + " | error: " + e.what();
    }
    if (line != previous) out << "  " << line << "\n";
    previous = line;
  }
}

std::string DecodeListing() {
  std::ostringstream out;
  const std::vector<std::uint8_t> memoryAndRegister = {0x45, 0xC1};
  for (unsigned b = 0; b < 256; ++b) {
    const auto op = static_cast<std::uint8_t>(b);
    // A prefix row is shown on an instruction it changes.
    const bool prefix = OneByteTemplates[b].starts_with("@p") || OneByteTemplates[b] == "@so" ||
                        OneByteTemplates[b] == "@sa";
    ListRow(out, "OneByte", b, OneByteTemplates[b],
            prefix ? std::vector<std::uint8_t>{op, 0x8B} : std::vector<std::uint8_t>{op},
            memoryAndRegister);
  }
  for (unsigned b = 0; b < 256; ++b) {
    ListRow(out, "TwoByte", b, TwoByteTemplates[b], {0x0F, static_cast<std::uint8_t>(b)},
            memoryAndRegister);
  }
  for (std::size_t i = 0; i < GroupTemplates.size(); ++i) {
    const auto reg = static_cast<std::uint8_t>((i % 8) << 3);
    ListRow(out, "Group", i, GroupTemplates[i],
            OpcodeOf(std::string("@g") + static_cast<char>('a' + i / 8)),
            {static_cast<std::uint8_t>(0x45 | reg), static_cast<std::uint8_t>(0xC1 | reg)});
  }
  for (std::size_t i = 0; i < GroupOperandTemplates.size(); ++i) {
    const auto reg = static_cast<std::uint8_t>((i % 8) << 3);
    ListRow(out, "GroupOperand", i, GroupOperandTemplates[i],
            OpcodeOf(std::string("@h") + static_cast<char>('1' + i / 8)),
            {static_cast<std::uint8_t>(0x45 | reg), static_cast<std::uint8_t>(0xC1 | reg)});
  }
  for (std::size_t i = 0; i < FpuTemplates.size(); ++i) {
    const std::size_t escape = i / kFpuRowsPerEscape;
    const std::size_t form = i % kFpuRowsPerEscape;
    const auto modRm = static_cast<std::uint8_t>(
        form < kFpuMemoryForms ? 0x45 | (form << 3) : 0xC0 + (form - kFpuMemoryForms));
    ListRow(out, "Fpu", i, FpuTemplates[i], {static_cast<std::uint8_t>(0xD8 + escape)}, {modRm});
  }
  return out.str();
}

TEST(DisAsmTables, DecodeListingMatchesTheGoldenFile) {
  const std::string actual = DecodeListing();
  if (const char* update = std::getenv("QUIVA_UPDATE_GOLDEN");
      update != nullptr && *update != '\0') {
    std::ofstream(kGolden, std::ios::binary | std::ios::trunc) << actual;
    GTEST_SKIP() << "rewrote " << kGolden;
  }
  std::ifstream file(kGolden, std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << kGolden;
  std::ostringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(actual, expected.str());
}

}  // namespace
}  // namespace quiva
