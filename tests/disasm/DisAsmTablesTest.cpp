// The template tables, row by row. The expected rows are built here from the
// opcode map's own rules (blocks, condition names, register orders), not from
// the table source, so a slip in either shows up as a row mismatch. A second
// test checks the token vocabulary and that every group and escape is reached.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "disasm/DisAsmTables.h"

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

// Collects expected rows; each index may be set once.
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
      ASSERT_TRUE(rows_[i].has_value()) << name << " row " << i << " has no expectation";
      EXPECT_EQ(table[i], *rows_[i]) << name << " row " << std::hex << i;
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
  const std::vector<std::pair<std::size_t, std::string_view>> fixed = {
      {0x06, "push    es"},
      {0x07, "pop     es"},
      {0x0E, "push    cs"},
      {0x0F, "@c2"},
      {0x16, "push    ss"},
      {0x17, "pop     ss"},
      {0x1E, "push    ds"},
      {0x1F, "pop     ds"},
      {0x26, "@pe"},
      {0x27, "daa"},
      {0x2E, "@pc"},
      {0x2F, "das"},
      {0x36, "@ps"},
      {0x37, "aaa"},
      {0x3E, "@pd"},
      {0x3F, "aas"},
      {0x60, "pusha"},
      {0x61, "popa"},
      {0x62, "bound   #Gv , #Ma "},
      {0x63, "arpl    #Ew , #Gw "},
      {0x64, "@pf"},
      {0x65, "@pg"},
      {0x66, "@so"},
      {0x67, "@sa"},
      {0x68, "push    #Iv "},
      {0x69, "imul    #Gv , #Ev , #Iv "},
      {0x6A, "push    #Ib "},
      {0x6B, "imul    #Gv , #Ev , #Ib "},
      {0x6C, "insb"},
      {0x6D, "ins@o4"},
      {0x6E, "outsb"},
      {0x6F, "outs@o4"},
      {0x80, "@ga#Eb , #Ib "},
      {0x81, "@ga#Ev , #Iv "},
      {0x82, "@ga#Eb , #Ib "},
      {0x83, "@ga#Ev , #Hb "},
      {0x84, "test    #Eb , #Gb "},
      {0x85, "test    #Ev , #Gv "},
      {0x86, "xchg    #Eb , #Gb "},
      {0x87, "xchg    #Ev , #Gv "},
      {0x88, "mov     #Eb , #Gb "},
      {0x89, "mov     #Ev , #Gv "},
      {0x8A, "mov     #Gb , #Eb "},
      {0x8B, "mov     #Gv , #Ev "},
      {0x8C, "mov     #Ew , #Sw "},
      {0x8D, "lea     #Gv , #M  "},
      {0x8E, "mov     #Sw , #Ew "},
      {0x8F, "pop     #Ev "},
      {0x90, "nop"},
      {0x98, "c@o2@o4@e "},
      {0x99, "c@o4@o8"},
      {0x9A, "call    #Ap "},
      {0x9B, "wait"},
      {0x9C, "pushf   #Fv "},
      {0x9D, "popf    #Fv "},
      {0x9E, "sahf"},
      {0x9F, "lahf"},
      {0xA0, "mov     al, #Ob "},
      {0xA1, "mov     @eax, #Ov "},
      {0xA2, "mov     #Ob , al"},
      {0xA3, "mov     #Ov , @eax"},
      {0xA4, "movsb"},
      {0xA5, "movs@o4"},
      {0xA6, "cmpsb"},
      {0xA7, "cmps@o4"},
      {0xA8, "test    al, #Ib "},
      {0xA9, "test    @eax, #Iv "},
      {0xAA, "stosb"},
      {0xAB, "stos@o4"},
      {0xAC, "lodsb"},
      {0xAD, "lods@o4"},
      {0xAE, "scasb"},
      {0xAF, "scas@o4"},
      {0xC0, "@gb#Eb , #Ib "},
      {0xC1, "@gb#Ev , #Ib "},
      {0xC2, "ret     #Iw "},
      {0xC3, "ret"},
      {0xC4, "les     #Gv , #Mp "},
      {0xC5, "lds     #Gv , #Mp "},
      {0xC6, "mov     #Eb , #Ib "},
      {0xC7, "mov     #Ev , #Iv "},
      {0xC8, "enter   #Iw , #Ib "},
      {0xC9, "leave"},
      {0xCA, "ret     #Iw "},
      {0xCB, "ret"},
      {0xCC, "int     3"},
      {0xCD, "int     #Ib "},
      {0xCE, "into"},
      {0xCF, "iret"},
      {0xD0, "@gb#Eb , 1"},
      {0xD1, "@gb#Ev , 1"},
      {0xD2, "@gb#Eb , cl"},
      {0xD3, "@gb#Ev , cl"},
      {0xD4, "aam     #Ib "},
      {0xD5, "aad     #Ib "},
      {0xD6, kUndefined},
      {0xD7, "xlat"},
      {0xE0, "loopn   #Jbj"},
      {0xE1, "loope   #Jbj"},
      {0xE2, "loop    #Jbj"},
      {0xE3, "jcxz    #Jbj"},
      {0xE4, "in      al, #Ib "},
      {0xE5, "in      @eax, #Ib "},
      {0xE6, "out     #Ib , al"},
      {0xE7, "out     #Ib , @eax"},
      {0xE8, "call    #Jvc"},
      {0xE9, "jmp     #Jvj"},
      {0xEA, "jmp     #Ap "},
      {0xEB, "jmp     #Jbj"},
      {0xEC, "in      al, dx"},
      {0xED, "in      @eax, dx"},
      {0xEE, "out     dx, al"},
      {0xEF, "out     dx, @eax"},
      {0xF0, "lock"},
      {0xF1, kUndefined},
      {0xF2, "repne"},
      {0xF3, "rep"},
      {0xF4, "hlt"},
      {0xF5, "cmc"},
      {0xF6, "@gc#Eb @h1"},
      {0xF7, "@gc#Ev @h2 "},
      {0xF8, "clc"},
      {0xF9, "stc"},
      {0xFA, "cli"},
      {0xFB, "sti"},
      {0xFC, "cld"},
      {0xFD, "std"},
      {0xFE, "@gd@h3"},
      {0xFF, "@ge@h4"},
  };
  for (const auto& [index, row] : fixed) e.Set(index, row);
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
  const std::vector<std::pair<std::size_t, std::string_view>> fixed = {
      {0x00, "@gf"},
      {0x02, "lar     #Gv , #Ew "},
      {0x03, "lsl     #Gv , #Ew "},
      {0x06, "clts"},
      {0x08, "invd"},
      {0x09, "wbinvd"},
      {0x0B, "ud2"},
      {0x20, "mov     #Rd , #Cd "},
      {0x21, "mov     #Rd , #Dd "},
      {0x22, "mov     #Cd , #Rd "},
      {0x23, "mov     #Dd , #Rd "},
      {0x30, "wrmsr"},
      {0x31, "rdtsc"},
      {0x32, "rdmsr"},
      {0x33, "rdpmc"},
      {0x60, "punpcklbw #Pq , #Qd "},
      {0x61, "punpcklwd #Pq , #Qd "},
      {0x62, "punpckldq #Pq , #Qd "},
      {0x63, "packsswb #Pq , #Qd "},
      {0x64, "pcmpgtb #Pq , #Qd "},
      {0x65, "pcmpgtw #Pq , #Qd "},
      {0x66, "pcmpgtd #Pq , #Qd "},
      {0x67, "packuswb #Pq , #Qd "},
      {0x68, "punpckhbw #Pq , #Qd "},
      {0x69, "punpckhwd #Pq , #Qd "},
      {0x6A, "punpckhdq #Pq , #Qd "},
      {0x6B, "packssdw #Pq , #Qd "},
      {0x6E, "movd    #Pd , #Ed "},
      {0x6F, "movq    #Pq , #Qq "},
      {0x71, "@gh"},
      {0x72, "@gg"},
      {0x73, "@gi"},
      {0x74, "pcmpeqb #Pq , #Qd "},
      {0x75, "pcmpeqw #Pq , #Qd "},
      {0x76, "pcmpeqd #Pq , #Qd "},
      {0x77, "emms"},
      {0x7E, "movd    #Ed , #Pd "},
      {0x7F, "movq    #Qq , #Pq "},
      {0xA0, "push    fs"},
      {0xA1, "pop     fs"},
      {0xA2, "cpuid"},
      {0xA3, "bt      #Ev , #Gv @m "},
      {0xA4, "shld    #Ev , #Gv , #Ib "},
      {0xA5, "shld    #Ev , #Gv , cl"},
      {0xA8, "push    gs"},
      {0xA9, "pop     gs"},
      {0xAA, "rsm"},
      {0xAB, "bts     #Ev , #Gv "},
      {0xAC, "shrd    #Ev , #Gv , #Ib "},
      {0xAD, "shrd    #Ev , #Gv , cl"},
      {0xAF, "imul    #Gv , #Ev "},
      {0xB0, "cmpxchg #Eb , #Gb "},
      {0xB1, "cmpxchg #Ev , #Gv "},
      {0xB2, "lss     #Gv , #Mp "},
      {0xB3, "btr     #Ev , #Gv "},
      {0xB4, "lfs     #Gv , #Mp "},
      {0xB5, "lgs     #Gv , #Mp "},
      {0xB6, "movzx   #Gv , @m #Eb "},
      {0xB7, "movzx   #Gv , @m #Ew "},
      {0xB9, "ud2"},
      {0xBA, "@gk#Ev , #Ib "},
      {0xBB, "btc     #Ev , #Gv "},
      {0xBC, "bsf     #Gv , #Ev "},
      {0xBD, "bsr     #Gv , #Ev "},
      {0xBE, "movsx   #Gv ,@m  #Eb "},
      {0xBF, "movsx   #Gv ,@m  #Ew "},
      {0xC0, "xadd    #Eb , #Gb "},
      {0xC1, "xadd    #Ev , #Gv "},
      {0xC7, "@gj"},
  };
  for (const auto& [index, row] : fixed) e.Set(index, row);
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

// Every token is one the decoder knows, and every group, operand group and
// escape is reached from an opcode row.
TEST(DisAsmTables, TokensAreKnownAndEveryGroupIsReached) {
  std::set<std::string> reached;
  auto scan = [&](std::string_view row, std::string_view where) {
    for (std::size_t i = 0; i < row.size();) {
      const char c = row[i];
      if (c == kOperandToken) {
        ASSERT_LE(i + kOperandTokenLength, row.size()) << where;
        EXPECT_NE(std::string_view("ACDEGHIJMOPQRSTF").find(row[i + 1]), std::string_view::npos)
            << where << ": operand letter " << row[i + 1];
        EXPECT_NE(std::string_view("abcdpqstvw ").find(row[i + 2]), std::string_view::npos)
            << where << ": size letter " << row[i + 2];
        EXPECT_NE(std::string_view(" jc").find(row[i + 3]), std::string_view::npos) << where;
        EXPECT_TRUE(row[i + 3] == ' ' || row[i + 1] == 'J') << where << ": hook on a non-J";
        i += kOperandTokenLength;
      } else if (c == kControlToken) {
        ASSERT_LE(i + kControlTokenLength, row.size()) << where;
        const std::string token(row.substr(i, kControlTokenLength));
        const char letter = token[1];
        const char parameter = token[2];
        const bool known =
            token == "@c2" || (letter == 'c' && parameter >= 'a' && parameter <= 'h') ||
            (letter == 'g' && parameter >= 'a' && parameter <= 'k') ||
            (letter == 'h' && parameter >= '1' && parameter <= '4') || letter == 'e' ||
            token == "@o2" || token == "@o4" || token == "@o8" || letter == 'm' ||
            (letter == 'p' &&
             std::string_view("ecsdfg").find(parameter) != std::string_view::npos) ||
            token == "@so" || token == "@sa";
        EXPECT_TRUE(known) << where << ": " << token;
        reached.insert(token);
        i += kControlTokenLength;
      } else if (c == kMarkerToken) {
        EXPECT_EQ(row.substr(i, kMarkerLength), kUndefined) << where;
        i += kMarkerLength;
      } else {
        ++i;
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

}  // namespace
}  // namespace quiva
