// The rows that 64-bit code decodes otherwise than 32-bit code: REX prefixes,
// 64-bit defaults, the opcodes that 64-bit code no longer has, and the
// registers that REX.B extends. Each row is commented with its opcode bytes.
#include "disasm/DisAsmTables.h"

namespace quiva {

// clang-format off
const std::array<LongModeTemplate, 99> LongModeTemplates = {{
    // Invalid in 64-bit code: segment pushes and pops, decimal arithmetic.
    {TemplateTable::OneByte, 0x06, "%c "},            // 06
    {TemplateTable::OneByte, 0x07, "%c "},            // 07
    {TemplateTable::OneByte, 0x0E, "%c "},            // 0E
    {TemplateTable::OneByte, 0x16, "%c "},            // 16
    {TemplateTable::OneByte, 0x17, "%c "},            // 17
    {TemplateTable::OneByte, 0x1E, "%c "},            // 1E
    {TemplateTable::OneByte, 0x1F, "%c "},            // 1F
    {TemplateTable::OneByte, 0x27, "%c "},            // 27
    {TemplateTable::OneByte, 0x2F, "%c "},            // 2F
    {TemplateTable::OneByte, 0x37, "%c "},            // 37
    {TemplateTable::OneByte, 0x3F, "%c "},            // 3F
    // REX prefixes in place of inc and dec.
    {TemplateTable::OneByte, 0x40, "@x0"},            // 40
    {TemplateTable::OneByte, 0x41, "@x1"},            // 41
    {TemplateTable::OneByte, 0x42, "@x2"},            // 42
    {TemplateTable::OneByte, 0x43, "@x3"},            // 43
    {TemplateTable::OneByte, 0x44, "@x4"},            // 44
    {TemplateTable::OneByte, 0x45, "@x5"},            // 45
    {TemplateTable::OneByte, 0x46, "@x6"},            // 46
    {TemplateTable::OneByte, 0x47, "@x7"},            // 47
    {TemplateTable::OneByte, 0x48, "@x8"},            // 48
    {TemplateTable::OneByte, 0x49, "@x9"},            // 49
    {TemplateTable::OneByte, 0x4A, "@xa"},            // 4A
    {TemplateTable::OneByte, 0x4B, "@xb"},            // 4B
    {TemplateTable::OneByte, 0x4C, "@xc"},            // 4C
    {TemplateTable::OneByte, 0x4D, "@xd"},            // 4D
    {TemplateTable::OneByte, 0x4E, "@xe"},            // 4E
    {TemplateTable::OneByte, 0x4F, "@xf"},            // 4F
    // Pushes and pops take 64-bit registers, r8 to r15 under REX.B.
    {TemplateTable::OneByte, 0x50, "push    @dq@rax"}, // 50
    {TemplateTable::OneByte, 0x51, "push    @dq@rcx"}, // 51
    {TemplateTable::OneByte, 0x52, "push    @dq@rdx"}, // 52
    {TemplateTable::OneByte, 0x53, "push    @dq@rbx"}, // 53
    {TemplateTable::OneByte, 0x54, "push    @dq@rsp"}, // 54
    {TemplateTable::OneByte, 0x55, "push    @dq@rbp"}, // 55
    {TemplateTable::OneByte, 0x56, "push    @dq@rsi"}, // 56
    {TemplateTable::OneByte, 0x57, "push    @dq@rdi"}, // 57
    {TemplateTable::OneByte, 0x58, "pop     @dq@rax"}, // 58
    {TemplateTable::OneByte, 0x59, "pop     @dq@rcx"}, // 59
    {TemplateTable::OneByte, 0x5A, "pop     @dq@rdx"}, // 5A
    {TemplateTable::OneByte, 0x5B, "pop     @dq@rbx"}, // 5B
    {TemplateTable::OneByte, 0x5C, "pop     @dq@rsp"}, // 5C
    {TemplateTable::OneByte, 0x5D, "pop     @dq@rbp"}, // 5D
    {TemplateTable::OneByte, 0x5E, "pop     @dq@rsi"}, // 5E
    {TemplateTable::OneByte, 0x5F, "pop     @dq@rdi"}, // 5F
    {TemplateTable::OneByte, 0x60, "%c "},            // 60
    {TemplateTable::OneByte, 0x61, "%c "},            // 61
    {TemplateTable::OneByte, 0x62, "@ve"},            // 62: EVEX
    {TemplateTable::OneByte, 0x63, "movsxd  #Gv , @m #Ed "}, // 63
    {TemplateTable::OneByte, 0x82, "%c "},            // 82
    // The address of lea is no quadword of memory, whatever the register.
    {TemplateTable::OneByte, 0x8D, "lea     #Gv , #Md "}, // 8D
    {TemplateTable::OneByte, 0x8F, "pop     @dq#Ev "}, // 8F
    {TemplateTable::OneByte, 0x90, "@ji"},            // 90: nop, or xchg with r8 under REX.B
    {TemplateTable::OneByte, 0x91, "xchg    @eax, @rcx"}, // 91
    {TemplateTable::OneByte, 0x92, "xchg    @eax, @rdx"}, // 92
    {TemplateTable::OneByte, 0x93, "xchg    @eax, @rbx"}, // 93
    {TemplateTable::OneByte, 0x94, "xchg    @eax, @rsp"}, // 94
    {TemplateTable::OneByte, 0x95, "xchg    @eax, @rbp"}, // 95
    {TemplateTable::OneByte, 0x96, "xchg    @eax, @rsi"}, // 96
    {TemplateTable::OneByte, 0x97, "xchg    @eax, @rdi"}, // 97
    {TemplateTable::OneByte, 0x9A, "%c "},            // 9A
    {TemplateTable::OneByte, 0xB0, "mov     @ral, #Ib "}, // B0
    {TemplateTable::OneByte, 0xB1, "mov     @rcl, #Ib "}, // B1
    {TemplateTable::OneByte, 0xB2, "mov     @rdl, #Ib "}, // B2
    {TemplateTable::OneByte, 0xB3, "mov     @rbl, #Ib "}, // B3
    {TemplateTable::OneByte, 0xB4, "mov     @rah, #Ib "}, // B4
    {TemplateTable::OneByte, 0xB5, "mov     @rch, #Ib "}, // B5
    {TemplateTable::OneByte, 0xB6, "mov     @rdh, #Ib "}, // B6
    {TemplateTable::OneByte, 0xB7, "mov     @rbh, #Ib "}, // B7
    // The one immediate of eight bytes.
    {TemplateTable::OneByte, 0xB8, "mov     @rax, #Lv "}, // B8
    {TemplateTable::OneByte, 0xB9, "mov     @rcx, #Lv "}, // B9
    {TemplateTable::OneByte, 0xBA, "mov     @rdx, #Lv "}, // BA
    {TemplateTable::OneByte, 0xBB, "mov     @rbx, #Lv "}, // BB
    {TemplateTable::OneByte, 0xBC, "mov     @rsp, #Lv "}, // BC
    {TemplateTable::OneByte, 0xBD, "mov     @rbp, #Lv "}, // BD
    {TemplateTable::OneByte, 0xBE, "mov     @rsi, #Lv "}, // BE
    {TemplateTable::OneByte, 0xBF, "mov     @rdi, #Lv "}, // BF
    {TemplateTable::OneByte, 0xCE, "%c "},            // CE
    {TemplateTable::OneByte, 0xD4, "%c "},            // D4
    {TemplateTable::OneByte, 0xD5, "%c "},            // D5
    // E3 tests the whole of rcx.
    {TemplateTable::OneByte, 0xE3, "jrcxz   #Jbj"},   // E3
    {TemplateTable::OneByte, 0xEA, "%c "},            // EA
    {TemplateTable::TwoByte, 0x05, "syscall"},        // 0F 05
    {TemplateTable::TwoByte, 0x07, "sysret"},         // 0F 07
    // Control and debug registers move to and from 64-bit registers.
    {TemplateTable::TwoByte, 0x20, "mov     #Rq , #Cd "}, // 0F 20
    {TemplateTable::TwoByte, 0x21, "mov     #Rq , #Dd "}, // 0F 21
    {TemplateTable::TwoByte, 0x22, "mov     #Cd , #Rq "}, // 0F 22
    {TemplateTable::TwoByte, 0x23, "mov     #Dd , #Rq "}, // 0F 23
    // movd becomes movq under REX.W.
    {TemplateTable::TwoByte, 0x6E, "mov@o4    #Pd , #Ey "}, // 0F 6E
    {TemplateTable::TwoByte, 0x7E, "mov@o4    #Ey , #Pd "}, // 0F 7E
    {TemplateTable::TwoByte, 0xC8, "bswap   @rax"},   // 0F C8
    {TemplateTable::TwoByte, 0xC9, "bswap   @rcx"},   // 0F C9
    {TemplateTable::TwoByte, 0xCA, "bswap   @rdx"},   // 0F CA
    {TemplateTable::TwoByte, 0xCB, "bswap   @rbx"},   // 0F CB
    {TemplateTable::TwoByte, 0xCC, "bswap   @rsp"},   // 0F CC
    {TemplateTable::TwoByte, 0xCD, "bswap   @rbp"},   // 0F CD
    {TemplateTable::TwoByte, 0xCE, "bswap   @rsi"},   // 0F CE
    {TemplateTable::TwoByte, 0xCF, "bswap   @rdi"},   // 0F CF
    // Near calls, jumps and pushes through memory default to 64 bits.
    {TemplateTable::GroupOperand, 0x1A, "@dq#Ev "},   // FF /2
    {TemplateTable::GroupOperand, 0x1C, "@dq#Ev "},   // FF /4
    {TemplateTable::GroupOperand, 0x1E, "@dq#Ev "},   // FF /6
}};
// clang-format on

}  // namespace quiva
