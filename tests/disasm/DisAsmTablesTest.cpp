// The template tables, row by row. The rows that follow the opcode map's own
// rules (blocks, condition names, register orders, the SSE suffixes of each
// mandatory prefix) are built here from those rules, not from the table
// source, so a slip in either shows up as a row mismatch. Every row, with a
// decode of bytes that reach it and the decode's spans, is in a golden
// listing generated from the tables (set QUIVA_UPDATE_GOLDEN=1 to rewrite it
// on purpose, then review its diff); the rows of 64-bit code are in a second
// one (DisAsm64Test.cpp). Another test parses every row with the
// interpreter's own parser and vocabulary and checks that every group,
// escape and pair of rows is reached, and that no key is given twice.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "DecodeListing.h"
#include "DisAsmTestSupport.h"
#include "GoldenFile.h"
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

// The rows of the SSE instructions that repeat one pattern over the four
// columns of the opcode map: packed singles (no prefix), packed doubles (66),
// scalar singles (F3, a doubleword of memory) and scalar doubles (F2, a
// quadword). Opcode, mnemonic stem, and which columns have the instruction.
struct SseArithmetic {
  std::uint8_t opcode;
  std::string_view stem;
  bool packedDouble;
  bool scalarSingle;
  bool scalarDouble;
};
constexpr std::array<SseArithmetic, 13> kSseArithmetic = {{
    {0x51, "sqrt", true, true, true},
    {0x52, "rsqrt", false, true, false},
    {0x53, "rcp", false, true, false},
    {0x54, "and", true, false, false},
    {0x55, "andn", true, false, false},
    {0x56, "or", true, false, false},
    {0x57, "xor", true, false, false},
    {0x58, "add", true, true, true},
    {0x59, "mul", true, true, true},
    {0x5C, "sub", true, true, true},
    {0x5D, "min", true, true, true},
    {0x5E, "div", true, true, true},
    {0x5F, "max", true, true, true},
}};

// The MMX rows of the 32-bit decoder's first tables and the MMX rows SSE
// added: with 66 each is the same instruction on SSE registers.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 12> kSseMmxRows = {{
    {0xD4, "paddq"},
    {0xDA, "pminub"},
    {0xDE, "pmaxub"},
    {0xE0, "pavgb"},
    {0xE3, "pavgw"},
    {0xE4, "pmulhuw"},
    {0xEA, "pminsw"},
    {0xEE, "pmaxsw"},
    {0xF4, "pmuludq"},
    {0xF6, "psadbw"},
    {0xF7, "maskmovq"},
    {0xFB, "psubq"},
}};

TEST(DisAsmTables, TwoByteRows) {
  Expected e(256);
  // Undefined: the rows the 32-bit decoder's first tables left undefined,
  // less those SSE fills (the rows below, and the escapes 0F 38 and 0F 3A).
  // 6C, 6D, 78-7D, B8, D0, D6, E6 and F0 have rows under a mandatory prefix
  // only.
  for (const auto& [first, last] : std::vector<std::pair<std::size_t, std::size_t>>{{0x01, 0x01},
                                                                                    {0x04, 0x05},
                                                                                    {0x07, 0x07},
                                                                                    {0x0A, 0x0A},
                                                                                    {0x0C, 0x0F},
                                                                                    {0x19, 0x1E},
                                                                                    {0x24, 0x27},
                                                                                    {0x34, 0x37},
                                                                                    {0x39, 0x39},
                                                                                    {0x3B, 0x3F},
                                                                                    {0x6C, 0x6D},
                                                                                    {0x78, 0x7D},
                                                                                    {0xA6, 0xA7},
                                                                                    {0xB8, 0xB8},
                                                                                    {0xD0, 0xD0},
                                                                                    {0xD6, 0xD6},
                                                                                    {0xE6, 0xE6},
                                                                                    {0xF0, 0xF0},
                                                                                    {0xFF, 0xFF}}) {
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
  for (const SseArithmetic& a : kSseArithmetic) {
    e.Set(a.opcode, Join(Pad(Join(a.stem, "ps")), "#Vx , #Wx "));
  }
  for (const auto& [opcode, mnemonic] : kSseMmxRows)
    e.Set(opcode, Join(Pad(mnemonic), "#Pq , #Qq "));
  e.Set(0x38, "@t8");
  e.Set(0x3A, "@ta");
  e.Compare(TwoByteTemplates, "TwoByteTemplates");
}

// A keyed table as a map from (prefix, opcode) to the row; a key given twice
// fails.
template <std::size_t N>
std::map<std::pair<std::uint8_t, std::uint8_t>, std::string_view> Keyed(
    const std::array<PrefixedTemplate, N>& table, std::string_view name) {
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::string_view> rows;
  for (const PrefixedTemplate& row : table) {
    EXPECT_TRUE(rows.emplace(std::pair{row.prefix, row.opcode}, row.row).second)
        << name << " gives " << std::hex << int{row.prefix} << " " << int{row.opcode} << " twice";
  }
  return rows;
}

TEST(DisAsmTables, PrefixedRows) {
  const auto two = Keyed(TwoBytePrefixedTemplates, "TwoBytePrefixedTemplates");
  const auto map38 = Keyed(ThreeByte38Templates, "ThreeByte38Templates");
  const auto map3A = Keyed(ThreeByte3ATemplates, "ThreeByte3ATemplates");
  // Map 0F has its rows without a prefix in TwoByteTemplates; F3 has no row
  // in the three-byte maps up to SSE4.2, and map 0F 3A none under F2.
  for (const auto& [key, row] : two) {
    EXPECT_TRUE(key.first == 0x66 || key.first == 0xF3 || key.first == 0xF2) << row;
  }
  for (const auto& [key, row] : map38) {
    EXPECT_TRUE(key.first == 0x00 || key.first == 0x66 || key.first == 0xF2) << row;
  }
  for (const auto& [key, row] : map3A) EXPECT_TRUE(key.first == 0x00 || key.first == 0x66) << row;

  auto expect = [](const auto& rows, std::uint8_t prefix, std::uint8_t opcode,
                   const std::string& row) {
    const auto it = rows.find({prefix, opcode});
    if (it == rows.end()) {
      ADD_FAILURE() << "no row for " << std::hex << int{prefix} << " " << int{opcode};
    } else {
      EXPECT_EQ(it->second, row) << std::hex << int{prefix} << " " << int{opcode};
    }
  };
  for (const SseArithmetic& a : kSseArithmetic) {
    const std::string stem(a.stem);
    if (a.packedDouble) expect(two, 0x66, a.opcode, Pad(stem + "pd") + "#Vx , #Wx ");
    if (a.scalarSingle) expect(two, 0xF3, a.opcode, Pad(stem + "ss") + "#Vx , #Wd ");
    if (a.scalarDouble) expect(two, 0xF2, a.opcode, Pad(stem + "sd") + "#Vx , #Wq ");
    EXPECT_EQ(two.count({0x66, a.opcode}), a.packedDouble ? 1u : 0u) << a.stem;
    EXPECT_EQ(two.count({0xF3, a.opcode}), a.scalarSingle ? 1u : 0u) << a.stem;
    EXPECT_EQ(two.count({0xF2, a.opcode}), a.scalarDouble ? 1u : 0u) << a.stem;
  }
  // Every MMX row of two operands has its SSE twin under 66.
  for (std::size_t opcode = 0; opcode < 256; ++opcode) {
    const std::string_view row = TwoByteTemplates[opcode];
    const std::size_t operands = row.find("#Pq , #Q");
    if (operands == std::string_view::npos || row.size() != operands + 10 ||
        row.starts_with("pshufw")) {
      continue;
    }
    std::string mnemonic(row.substr(0, row.find(' ')));
    if (mnemonic == "maskmovq") mnemonic = "maskmovdqu";
    if (mnemonic == "movq") mnemonic = "movdqa";
    expect(two, 0x66, static_cast<std::uint8_t>(opcode), Pad(mnemonic) + "#Vx , #Wx ");
  }
  // SSSE3: each row of map 0F 38 on MMX registers has its SSE twin under 66.
  std::size_t ssse3 = 0;
  for (const auto& [key, row] : map38) {
    if (key.first != 0) continue;
    ++ssse3;
    std::string twin(row);
    twin.replace(twin.find("#Pq , #Qq "), 10, "#Vx , #Wx ");
    expect(map38, 0x66, key.second, twin);
  }
  EXPECT_EQ(ssse3, 15u);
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
      // l to q: the SSE groups.
      {"prefetchnta #Mb ", "prefetcht0 #Mb ", "prefetcht1 #Mb ", "prefetcht2 #Mb ", "nop     #Ev ",
       "nop     #Ev ", "nop     #Ev ", "nop     #Ev "},
      {"fxsave  #M  ", "fxrstor #M  ", "ldmxcsr #Md ", "stmxcsr #Md ", "xsave   #M  ",
       "xrstor  #M  ", "xsaveopt #M  ", "clflush #Mb "},
      {u, u, u, u, u, "lfence", "mfence", "sfence"},
      {u, u, "psrlw   #Wx , #Ib ", u, "psraw   #Wx , #Ib ", u, "psllw   #Wx , #Ib ", u},
      {u, u, "psrld   #Wx , #Ib ", u, "psrad   #Wx , #Ib ", u, "pslld   #Wx , #Ib ", u},
      {u, u, "psrlq   #Wx , #Ib ", "psrldq  #Wx , #Ib ", u, u, "psllq   #Wx , #Ib ",
       "pslldq  #Wx , #Ib "},
  };
  Expected e(136);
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
// group, operand group, escape and pair of rows is reached from an opcode row.
// The tokens of 64-bit code (REX, its default operand size, "@r" registers
// and the pairs chosen by REX.B) stand in the rows of 64-bit code only.
TEST(DisAsmTables, TokensAreKnownAndEveryGroupIsReached) {
  std::set<std::string> reached;
  auto scan = [&](std::string_view row, std::string_view where, bool long64) {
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
          EXPECT_TRUE(long64 || item.letter == 'e') << where << ": " << token;
          break;
        case ItemKind::Operand:
          EXPECT_TRUE(item.known) << where << ": " << token;
          EXPECT_EQ(item.length, 4u) << where << ": " << token;
          EXPECT_TRUE(item.requiredSize == 0 || item.parameter == item.requiredSize)
              << where << ": " << token;
          break;
        case ItemKind::Control: {
          EXPECT_TRUE(item.known) << where << ": " << token;
          const auto handler = static_cast<ControlHandler>(item.handler);
          if (handler == ControlHandler::SegmentPrefix) {
            EXPECT_NE(std::string_view("ecsdfg").find(item.parameter), std::string_view::npos)
                << where << ": " << token;
          }
          if (handler == ControlHandler::Rex || handler == ControlHandler::Default64 ||
              handler == ControlHandler::SplitByRexB) {
            EXPECT_TRUE(long64) << where << ": " << token;
          }
          reached.insert(token);
          break;
        }
        case ItemKind::Marker:
          EXPECT_EQ(row.substr(item.offset, kMarkerLength), kUndefined) << where;
          break;
      }
    }
  };
  auto scanAll = [&](const auto& table, std::string_view name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      scan(table[i], std::string(name) + " " + std::to_string(i), false);
    }
  };
  scanAll(OneByteTemplates, "OneByteTemplates");
  scanAll(TwoByteTemplates, "TwoByteTemplates");
  scanAll(GroupTemplates, "GroupTemplates");
  scanAll(GroupOperandTemplates, "GroupOperandTemplates");
  scanAll(FpuTemplates, "FpuTemplates");
  for (const PrefixedTemplate& row : ThreeByte38Templates) {
    scan(row.row, "ThreeByte38Templates", false);
  }
  for (const PrefixedTemplate& row : TwoBytePrefixedTemplates) {
    scan(row.row, "TwoBytePrefixedTemplates", false);
  }
  for (const PrefixedTemplate& row : ThreeByte3ATemplates) {
    scan(row.row, "ThreeByte3ATemplates", false);
  }
  for (std::size_t i = 0; i < SplitTemplates.size(); ++i) {
    // The pair chosen by REX.B is 64-bit code's.
    scan(SplitTemplates[i], "SplitTemplates " + std::to_string(i), i >= 16);
  }
  for (const VexTemplate& row : VexTemplates) {
    // The data form is the one marker of these rows; the text behind it names the kind.
    scan(row.row, "VexTemplates", false);
  }
  for (const LongModeTemplate& row : LongModeTemplates) {
    scan(row.row, "LongModeTemplates " + std::to_string(row.index), true);
  }

  EXPECT_TRUE(reached.count("@c2"));
  EXPECT_TRUE(reached.count("@t8"));
  EXPECT_TRUE(reached.count("@ta"));
  for (char g = 'a'; g <= 'q'; ++g) EXPECT_TRUE(reached.count(std::string("@g") + g)) << g;
  for (char d = '1'; d <= '4'; ++d) EXPECT_TRUE(reached.count(std::string("@h") + d)) << d;
  for (char x = 'a'; x <= 'h'; ++x) EXPECT_TRUE(reached.count(std::string("@c") + x)) << x;
  for (std::size_t pair = 0; pair < SplitTemplates.size() / 2; ++pair) {
    const char letter = static_cast<char>('a' + pair);
    EXPECT_TRUE(reached.count(std::string("@k") + letter) +
                reached.count(std::string("@j") + letter))
        << letter;
  }
  for (const char* prefix : {"@f2", "@f3", "@v2", "@v3", "@ve", "@dq"}) {
    EXPECT_TRUE(reached.count(prefix)) << prefix;
  }
  for (std::size_t bits = 0; bits < 16; ++bits) {
    EXPECT_TRUE(reached.count(std::string("@x") + "0123456789abcdef"[bits])) << bits;
  }
}

// 64-bit code's rows: each replaces a row of another text, once; the
// opcodes 64-bit code no longer has are undefined there; 40 to 4F are the
// REX prefixes of their own bits.
TEST(DisAsmTables, LongModeRows) {
  std::set<std::pair<TemplateTable, std::uint16_t>> keys;
  std::map<std::uint16_t, std::string_view> oneByte;
  for (const LongModeTemplate& row : LongModeTemplates) {
    EXPECT_TRUE(keys.insert({row.table, row.index}).second) << "row " << row.index << " twice";
    std::string_view replaced;
    switch (row.table) {
      case TemplateTable::OneByte:
        replaced = OneByteTemplates.at(row.index);
        oneByte[row.index] = row.row;
        break;
      case TemplateTable::TwoByte:
        replaced = TwoByteTemplates.at(row.index);
        break;
      case TemplateTable::Group:
        replaced = GroupTemplates.at(row.index);
        break;
      case TemplateTable::GroupOperand:
        replaced = GroupOperandTemplates.at(row.index);
        break;
      case TemplateTable::Fpu:
        replaced = FpuTemplates.at(row.index);
        break;
    }
    EXPECT_NE(row.row, replaced) << "row " << row.index << " replaces its own text";
  }
  for (const std::uint16_t invalid : {0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F, 0x27, 0x2F, 0x37,
                                      0x3F, 0x60, 0x61, 0x82, 0x9A, 0xCE, 0xD4, 0xD5, 0xEA}) {
    EXPECT_EQ(oneByte[invalid], kUndefined) << std::hex << invalid;
  }
  EXPECT_EQ(OneByteTemplates[0xD6], kUndefined);
  EXPECT_FALSE(keys.count({TemplateTable::OneByte, 0xD6}));
  for (std::uint16_t bits = 0; bits < 16; ++bits) {
    EXPECT_EQ(oneByte[0x40 + bits], std::string("@x") + "0123456789abcdef"[bits]);
  }
  EXPECT_EQ(oneByte[0x62], "@ve");
  EXPECT_EQ(oneByte[0x63], "movsxd  #Gv , @m #Ed ");
  for (std::uint16_t r = 0; r < 8; ++r) {
    const std::string name(kRegisterTokens[r].substr(2));
    EXPECT_EQ(oneByte[0x50 + r], "push    @dq@r" + name);
    EXPECT_EQ(oneByte[0x58 + r], "pop     @dq@r" + name);
    EXPECT_EQ(oneByte[0xB8 + r], "mov     @r" + name + ", #Lv ");
  }
}

// Every VEX and EVEX row is the data form, and for each kind and map some
// row takes every opcode.
TEST(DisAsmTables, VexRows) {
  for (const char kind : {'v', 'e'}) {
    for (std::uint8_t map = 0; map < 4; ++map) {
      bool catchAll = false;
      for (const VexTemplate& row : VexTemplates) {
        if (row.kind != kind || row.map != map) continue;
        EXPECT_TRUE(row.row.starts_with(std::string("%c  ") + (kind == 'v' ? "vex" : "evex")))
            << row.row;
        catchAll = catchAll || (row.first == 0x00 && row.last == 0xFF);
      }
      EXPECT_TRUE(catchAll) << kind << " map " << int{map};
    }
  }
}

TEST(DisAsmTables, DecodeListingMatchesTheGoldenFile) {
  QUIVA_EXPECT_GOLDEN_FILE(testing::TableListing(MachineMode::Legacy32),
                           "tests/disasm/golden/decode-listing.txt");
}

}  // namespace
}  // namespace quiva
