// The instruction templates, in opcode order. Each row is commented with the
// opcode bytes (or group and reg field) that select it.
#include "disasm/DisAsmTables.h"

namespace quiva {

// clang-format off
const std::array<std::string_view, 256> OneByteTemplates = {
    "add     #Eb , #Gb ",     // 00
    "add     #Ev , #Gv ",     // 01
    "add     #Gb , #Eb ",     // 02
    "add     #Gv , #Ev ",     // 03
    "add     al, #Hb ",       // 04
    "add     @eax, #Hv ",     // 05
    "push    es",             // 06
    "pop     es",             // 07
    "or      #Eb , #Gb ",     // 08
    "or      #Ev , #Gv ",     // 09
    "or      #Gb , #Eb ",     // 0A
    "or      #Gv , #Ev ",     // 0B
    "or      al, #Ib ",       // 0C
    "or      @eax, #Iv ",     // 0D
    "push    cs",             // 0E
    "@c2",                    // 0F
    "adc     #Eb , #Gb ",     // 10
    "adc     #Ev , #Gv ",     // 11
    "adc     #Gb , #Eb ",     // 12
    "adc     #Gv , #Ev ",     // 13
    "adc     al, #Ib ",       // 14
    "adc     @eax, #Iv ",     // 15
    "push    ss",             // 16
    "pop     ss",             // 17
    "sbb     #Eb , #Gb ",     // 18
    "sbb     #Ev , #Gv ",     // 19
    "sbb     #Gb , #Eb ",     // 1A
    "sbb     #Gv , #Ev ",     // 1B
    "sbb     al, #Ib ",       // 1C
    "sbb     @eax, #Iv ",     // 1D
    "push    ds",             // 1E
    "pop     ds",             // 1F
    "and     #Eb , #Gb ",     // 20
    "and     #Ev , #Gv ",     // 21
    "and     #Gb , #Eb ",     // 22
    "and     #Gv , #Ev ",     // 23
    "and     al, #Ib ",       // 24
    "and     @eax, #Iv ",     // 25
    "@pe",                    // 26
    "daa",                    // 27
    "sub     #Eb , #Gb ",     // 28
    "sub     #Ev , #Gv @m ",  // 29
    "sub     #Gb , #Eb ",     // 2A
    "sub     #Gv , #Ev @m ",  // 2B
    "sub     al, #Ib ",       // 2C
    "sub     @eax, #Iv ",     // 2D
    "@pc",                    // 2E
    "das",                    // 2F
    "xor     #Eb , #Gb ",     // 30
    "xor     #Ev , #Gv ",     // 31
    "xor     #Gb , #Eb ",     // 32
    "xor     #Gv , #Ev ",     // 33
    "xor     al, #Ib ",       // 34
    "xor     @eax, #Iv ",     // 35
    "@ps",                    // 36
    "aaa",                    // 37
    "cmp     #Eb , #Gb ",     // 38
    "cmp     #Ev , #Gv ",     // 39
    "cmp     #Gb , #Eb ",     // 3A
    "cmp     #Gv , #Ev ",     // 3B
    "cmp     al, #Ib ",       // 3C
    "cmp     @eax, #Iv ",     // 3D
    "@pd",                    // 3E
    "aas",                    // 3F
    "inc     @eax",           // 40
    "inc     @ecx",           // 41
    "inc     @edx",           // 42
    "inc     @ebx",           // 43
    "inc     @esp",           // 44
    "inc     @ebp",           // 45
    "inc     @esi",           // 46
    "inc     @edi",           // 47
    "dec     @eax",           // 48
    "dec     @ecx",           // 49
    "dec     @edx",           // 4A
    "dec     @ebx",           // 4B
    "dec     @esp",           // 4C
    "dec     @ebp",           // 4D
    "dec     @esi",           // 4E
    "dec     @edi",           // 4F
    "push    @eax",           // 50
    "push    @ecx",           // 51
    "push    @edx",           // 52
    "push    @ebx",           // 53
    "push    @esp",           // 54
    "push    @ebp",           // 55
    "push    @esi",           // 56
    "push    @edi",           // 57
    "pop     @eax",           // 58
    "pop     @ecx",           // 59
    "pop     @edx",           // 5A
    "pop     @ebx",           // 5B
    "pop     @esp",           // 5C
    "pop     @ebp",           // 5D
    "pop     @esi",           // 5E
    "pop     @edi",           // 5F
    "pusha",                  // 60
    "popa",                   // 61
    "bound   #Gv , #Ma ",     // 62
    "arpl    #Ew , #Gw ",     // 63
    "@pf",                    // 64
    "@pg",                    // 65
    "@so",                    // 66
    "@sa",                    // 67
    "push    #Iv ",           // 68
    "imul    #Gv , #Ev , #Iv ", // 69
    "push    #Ib ",           // 6A
    "imul    #Gv , #Ev , #Ib ", // 6B
    "insb",                   // 6C
    "ins@o4",                 // 6D
    "outsb",                  // 6E
    "outs@o4",                // 6F
    "jo      #Jbj",           // 70
    "jno     #Jbj",           // 71
    "jb      #Jbj",           // 72
    "jnb     #Jbj",           // 73
    "jz      #Jbj",           // 74
    "jnz     #Jbj",           // 75
    "jbe     #Jbj",           // 76
    "jnbe    #Jbj",           // 77
    "js      #Jbj",           // 78
    "jns     #Jbj",           // 79
    "jp      #Jbj",           // 7A
    "jnp     #Jbj",           // 7B
    "jl      #Jbj",           // 7C
    "jnl     #Jbj",           // 7D
    "jle     #Jbj",           // 7E
    "jnle    #Jbj",           // 7F
    "@ga#Eb , #Ib ",          // 80
    "@ga#Ev , #Iv ",          // 81
    "@ga#Eb , #Ib ",          // 82
    "@ga#Ev , #Hb ",          // 83
    "test    #Eb , #Gb ",     // 84
    "test    #Ev , #Gv ",     // 85
    "xchg    #Eb , #Gb ",     // 86
    "xchg    #Ev , #Gv ",     // 87
    "mov     #Eb , #Gb ",     // 88
    "mov     #Ev , #Gv ",     // 89
    "mov     #Gb , #Eb ",     // 8A
    "mov     #Gv , #Ev ",     // 8B
    "mov     #Ew , #Sw ",     // 8C
    "lea     #Gv , #M  ",     // 8D
    "mov     #Sw , #Ew ",     // 8E
    "pop     #Ev ",           // 8F
    "nop",                    // 90
    "xchg    @eax, @ecx",     // 91
    "xchg    @eax, @edx",     // 92
    "xchg    @eax, @ebx",     // 93
    "xchg    @eax, @esp",     // 94
    "xchg    @eax, @ebp",     // 95
    "xchg    @eax, @esi",     // 96
    "xchg    @eax, @edi",     // 97
    "c@o2@o4@e ",             // 98
    "c@o4@o8",                // 99
    "call    #Ap ",           // 9A
    "wait",                   // 9B
    "pushf   #Fv ",           // 9C
    "popf    #Fv ",           // 9D
    "sahf",                   // 9E
    "lahf",                   // 9F
    "mov     al, #Ob ",       // A0
    "mov     @eax, #Ov ",     // A1
    "mov     #Ob , al",       // A2
    "mov     #Ov , @eax",     // A3
    "movsb",                  // A4
    "movs@o4",                // A5
    "cmpsb",                  // A6
    "cmps@o4",                // A7
    "test    al, #Ib ",       // A8
    "test    @eax, #Iv ",     // A9
    "stosb",                  // AA
    "stos@o4",                // AB
    "lodsb",                  // AC
    "lods@o4",                // AD
    "scasb",                  // AE
    "scas@o4",                // AF
    "mov     al, #Ib ",       // B0
    "mov     cl, #Ib ",       // B1
    "mov     dl, #Ib ",       // B2
    "mov     bl, #Ib ",       // B3
    "mov     ah, #Ib ",       // B4
    "mov     ch, #Ib ",       // B5
    "mov     dh, #Ib ",       // B6
    "mov     bh, #Ib ",       // B7
    "mov     @eax, #Iv ",     // B8
    "mov     @ecx, #Iv ",     // B9
    "mov     @edx, #Iv ",     // BA
    "mov     @ebx, #Iv ",     // BB
    "mov     @esp, #Iv ",     // BC
    "mov     @ebp, #Iv ",     // BD
    "mov     @esi, #Iv ",     // BE
    "mov     @edi, #Iv ",     // BF
    "@gb#Eb , #Ib ",          // C0
    "@gb#Ev , #Ib ",          // C1
    "ret     #Iw ",           // C2
    "ret",                    // C3
    "@v3les     #Gv , #Mp ",  // C4
    "@v2lds     #Gv , #Mp ",  // C5
    "mov     #Eb , #Ib ",     // C6
    "mov     #Ev , #Iv ",     // C7
    "enter   #Iw , #Ib ",     // C8
    "leave",                  // C9
    "ret     #Iw ",           // CA
    "ret",                    // CB
    "int     3",              // CC
    "int     #Ib ",           // CD
    "into",                   // CE
    "iret",                   // CF
    "@gb#Eb , 1",             // D0
    "@gb#Ev , 1",             // D1
    "@gb#Eb , cl",            // D2
    "@gb#Ev , cl",            // D3
    "aam     #Ib ",           // D4
    "aad     #Ib ",           // D5
    "%c ",                    // D6
    "xlat",                   // D7
    "@ca",                    // D8
    "@cb",                    // D9
    "@cc",                    // DA
    "@cd",                    // DB
    "@ce",                    // DC
    "@cf",                    // DD
    "@cg",                    // DE
    "@ch",                    // DF
    "loopn   #Jbj",           // E0
    "loope   #Jbj",           // E1
    "loop    #Jbj",           // E2
    "jcxz    #Jbj",           // E3
    "in      al, #Ib ",       // E4
    "in      @eax, #Ib ",     // E5
    "out     #Ib , al",       // E6
    "out     #Ib , @eax",     // E7
    "call    #Jvc",           // E8
    "jmp     #Jvj",           // E9
    "jmp     #Ap ",           // EA
    "jmp     #Jbj",           // EB
    "in      al, dx",         // EC
    "in      @eax, dx",       // ED
    "out     dx, al",         // EE
    "out     dx, @eax",       // EF
    "lock",                   // F0
    "%c ",                    // F1
    "@f2repne",               // F2
    "@f3rep",                 // F3
    "hlt",                    // F4
    "cmc",                    // F5
    "@gc#Eb @h1",             // F6
    "@gc#Ev @h2 ",            // F7
    "clc",                    // F8
    "stc",                    // F9
    "cli",                    // FA
    "sti",                    // FB
    "cld",                    // FC
    "std",                    // FD
    "@gd@h3",                 // FE
    "@ge@h4",                 // FF
};

const std::array<std::string_view, 256> TwoByteTemplates = {
    "@gf",                    // 0F 00
    "%c ",                    // 0F 01
    "lar     #Gv , #Ew ",     // 0F 02
    "lsl     #Gv , #Ew ",     // 0F 03
    "%c ",                    // 0F 04
    "%c ",                    // 0F 05
    "clts",                   // 0F 06
    "%c ",                    // 0F 07
    "invd",                   // 0F 08
    "wbinvd",                 // 0F 09
    "%c ",                    // 0F 0A
    "ud2",                    // 0F 0B
    "%c ",                    // 0F 0C
    "%c ",                    // 0F 0D
    "%c ",                    // 0F 0E
    "%c ",                    // 0F 0F
    "movups  #Vx , #Wx ",     // 0F 10
    "movups  #Wx , #Vx ",     // 0F 11
    "@ka",                    // 0F 12
    "movlps  #Mq , #Vx ",     // 0F 13
    "unpcklps #Vx , #Wx ",    // 0F 14
    "unpckhps #Vx , #Wx ",    // 0F 15
    "@kb",                    // 0F 16
    "movhps  #Mq , #Vx ",     // 0F 17
    "@gl",                    // 0F 18
    "%c ",                    // 0F 19
    "%c ",                    // 0F 1A
    "%c ",                    // 0F 1B
    "%c ",                    // 0F 1C
    "%c ",                    // 0F 1D
    "%c ",                    // 0F 1E
    "nop     #Ev ",           // 0F 1F
    "mov     #Rd , #Cd ",     // 0F 20
    "mov     #Rd , #Dd ",     // 0F 21
    "mov     #Cd , #Rd ",     // 0F 22
    "mov     #Dd , #Rd ",     // 0F 23
    "%c ",                    // 0F 24
    "%c ",                    // 0F 25
    "%c ",                    // 0F 26
    "%c ",                    // 0F 27
    "movaps  #Vx , #Wx ",     // 0F 28
    "movaps  #Wx , #Vx ",     // 0F 29
    "cvtpi2ps #Vx , #Qq ",    // 0F 2A
    "movntps #Mx , #Vx ",     // 0F 2B
    "cvttps2pi #Pq , #Wq ",   // 0F 2C
    "cvtps2pi #Pq , #Wq ",    // 0F 2D
    "ucomiss #Vx , #Wd ",     // 0F 2E
    "comiss  #Vx , #Wd ",     // 0F 2F
    "wrmsr",                  // 0F 30
    "rdtsc",                  // 0F 31
    "rdmsr",                  // 0F 32
    "rdpmc",                  // 0F 33
    "%c ",                    // 0F 34
    "%c ",                    // 0F 35
    "%c ",                    // 0F 36
    "%c ",                    // 0F 37
    "@t8",                    // 0F 38
    "%c ",                    // 0F 39
    "@ta",                    // 0F 3A
    "%c ",                    // 0F 3B
    "%c ",                    // 0F 3C
    "%c ",                    // 0F 3D
    "%c ",                    // 0F 3E
    "%c ",                    // 0F 3F
    "cmovo   #Gv , #Ev ",     // 0F 40
    "cmovno  #Gv , #Ev ",     // 0F 41
    "cmovb   #Gv , #Ev ",     // 0F 42
    "cmovnb  #Gv , #Ev ",     // 0F 43
    "cmove   #Gv , #Ev ",     // 0F 44
    "cmovne  #Gv , #Ev ",     // 0F 45
    "cmovbe  #Gv , #Ev ",     // 0F 46
    "cmovnbe #Gv , #Ev ",     // 0F 47
    "cmovs   #Gv , #Ev ",     // 0F 48
    "cmovns  #Gv , #Ev ",     // 0F 49
    "cmovp   #Gv , #Ev ",     // 0F 4A
    "cmovnp  #Gv , #Ev ",     // 0F 4B
    "cmovl   #Gv , #Ev ",     // 0F 4C
    "cmovnl  #Gv , #Ev ",     // 0F 4D
    "cmovle  #Gv , #Ev ",     // 0F 4E
    "cmovnle #Gv , #Ev ",     // 0F 4F
    "movmskps #Gd , #Wx ",    // 0F 50
    "sqrtps  #Vx , #Wx ",     // 0F 51
    "rsqrtps #Vx , #Wx ",     // 0F 52
    "rcpps   #Vx , #Wx ",     // 0F 53
    "andps   #Vx , #Wx ",     // 0F 54
    "andnps  #Vx , #Wx ",     // 0F 55
    "orps    #Vx , #Wx ",     // 0F 56
    "xorps   #Vx , #Wx ",     // 0F 57
    "addps   #Vx , #Wx ",     // 0F 58
    "mulps   #Vx , #Wx ",     // 0F 59
    "cvtps2pd #Vx , #Wq ",    // 0F 5A
    "cvtdq2ps #Vx , #Wx ",    // 0F 5B
    "subps   #Vx , #Wx ",     // 0F 5C
    "minps   #Vx , #Wx ",     // 0F 5D
    "divps   #Vx , #Wx ",     // 0F 5E
    "maxps   #Vx , #Wx ",     // 0F 5F
    "punpcklbw #Pq , #Qd ",   // 0F 60
    "punpcklwd #Pq , #Qd ",   // 0F 61
    "punpckldq #Pq , #Qd ",   // 0F 62
    "packsswb #Pq , #Qd ",    // 0F 63
    "pcmpgtb #Pq , #Qd ",     // 0F 64
    "pcmpgtw #Pq , #Qd ",     // 0F 65
    "pcmpgtd #Pq , #Qd ",     // 0F 66
    "packuswb #Pq , #Qd ",    // 0F 67
    "punpckhbw #Pq , #Qd ",   // 0F 68
    "punpckhwd #Pq , #Qd ",   // 0F 69
    "punpckhdq #Pq , #Qd ",   // 0F 6A
    "packssdw #Pq , #Qd ",    // 0F 6B
    "%c ",                    // 0F 6C
    "%c ",                    // 0F 6D
    "movd    #Pd , #Ed ",     // 0F 6E
    "movq    #Pq , #Qq ",     // 0F 6F
    "pshufw  #Pq , #Qq , #Ib ", // 0F 70
    "@gh",                    // 0F 71
    "@gg",                    // 0F 72
    "@gi",                    // 0F 73
    "pcmpeqb #Pq , #Qd ",     // 0F 74
    "pcmpeqw #Pq , #Qd ",     // 0F 75
    "pcmpeqd #Pq , #Qd ",     // 0F 76
    "emms",                   // 0F 77
    "%c ",                    // 0F 78
    "%c ",                    // 0F 79
    "%c ",                    // 0F 7A
    "%c ",                    // 0F 7B
    "%c ",                    // 0F 7C
    "%c ",                    // 0F 7D
    "movd    #Ed , #Pd ",     // 0F 7E
    "movq    #Qq , #Pq ",     // 0F 7F
    "jo      #Jvj",           // 0F 80
    "jno     #Jvj",           // 0F 81
    "jb      #Jvj",           // 0F 82
    "jnb     #Jvj",           // 0F 83
    "jz      #Jvj",           // 0F 84
    "jnz     #Jvj",           // 0F 85
    "jbe     #Jvj",           // 0F 86
    "jnbe    #Jvj",           // 0F 87
    "js      #Jvj",           // 0F 88
    "jns     #Jvj",           // 0F 89
    "jp      #Jvj",           // 0F 8A
    "jnp     #Jvj",           // 0F 8B
    "jl      #Jvj",           // 0F 8C
    "jnl     #Jvj",           // 0F 8D
    "jle     #Jvj",           // 0F 8E
    "jnle    #Jvj",           // 0F 8F
    "seto    #Eb ",           // 0F 90
    "setno   #Eb ",           // 0F 91
    "setb    #Eb ",           // 0F 92
    "setnb   #Eb ",           // 0F 93
    "setz    #Eb ",           // 0F 94
    "setnz   #Eb ",           // 0F 95
    "setbe   #Eb ",           // 0F 96
    "setnbe  #Eb ",           // 0F 97
    "sets    #Eb ",           // 0F 98
    "setns   #Eb ",           // 0F 99
    "setp    #Eb ",           // 0F 9A
    "setnp   #Eb ",           // 0F 9B
    "setl    #Eb ",           // 0F 9C
    "setnl   #Eb ",           // 0F 9D
    "setle   #Eb ",           // 0F 9E
    "setnle  #Eb ",           // 0F 9F
    "push    fs",             // 0F A0
    "pop     fs",             // 0F A1
    "cpuid",                  // 0F A2
    "bt      #Ev , #Gv @m ",  // 0F A3
    "shld    #Ev , #Gv , #Ib ", // 0F A4
    "shld    #Ev , #Gv , cl", // 0F A5
    "%c ",                    // 0F A6
    "%c ",                    // 0F A7
    "push    gs",             // 0F A8
    "pop     gs",             // 0F A9
    "rsm",                    // 0F AA
    "bts     #Ev , #Gv ",     // 0F AB
    "shrd    #Ev , #Gv , #Ib ", // 0F AC
    "shrd    #Ev , #Gv , cl", // 0F AD
    "@kc",                    // 0F AE
    "imul    #Gv , #Ev ",     // 0F AF
    "cmpxchg #Eb , #Gb ",     // 0F B0
    "cmpxchg #Ev , #Gv ",     // 0F B1
    "lss     #Gv , #Mp ",     // 0F B2
    "btr     #Ev , #Gv ",     // 0F B3
    "lfs     #Gv , #Mp ",     // 0F B4
    "lgs     #Gv , #Mp ",     // 0F B5
    "movzx   #Gv , @m #Eb ",  // 0F B6
    "movzx   #Gv , @m #Ew ",  // 0F B7
    "%c ",                    // 0F B8
    "ud2",                    // 0F B9
    "@gk#Ev , #Ib ",          // 0F BA
    "btc     #Ev , #Gv ",     // 0F BB
    "bsf     #Gv , #Ev ",     // 0F BC
    "bsr     #Gv , #Ev ",     // 0F BD
    "movsx   #Gv ,@m  #Eb ",  // 0F BE
    "movsx   #Gv ,@m  #Ew ",  // 0F BF
    "xadd    #Eb , #Gb ",     // 0F C0
    "xadd    #Ev , #Gv ",     // 0F C1
    "cmpps   #Vx , #Wx , #Ib ", // 0F C2
    "movnti  #My , #Gy ",     // 0F C3
    "@kd",                    // 0F C4
    "pextrw  #Gd , #Qq , #Ib ", // 0F C5
    "shufps  #Vx , #Wx , #Ib ", // 0F C6
    "@gj",                    // 0F C7
    "bswap   @eax",           // 0F C8
    "bswap   @ecx",           // 0F C9
    "bswap   @edx",           // 0F CA
    "bswap   @ebx",           // 0F CB
    "bswap   @esp",           // 0F CC
    "bswap   @ebp",           // 0F CD
    "bswap   @esi",           // 0F CE
    "bswap   @edi",           // 0F CF
    "%c ",                    // 0F D0
    "psrlw   #Pq , #Qd ",     // 0F D1
    "psrld   #Pq , #Qd ",     // 0F D2
    "psrlq   #Pq , #Qd ",     // 0F D3
    "paddq   #Pq , #Qq ",     // 0F D4
    "pmullw  #Pq , #Qd ",     // 0F D5
    "%c ",                    // 0F D6
    "pmovmskb #Gd , #Qq ",    // 0F D7
    "psubusb #Pq , #Qq ",     // 0F D8
    "psubusw #Pq , #Qq ",     // 0F D9
    "pminub  #Pq , #Qq ",     // 0F DA
    "pand    #Pq , #Qq ",     // 0F DB
    "paddusb #Pq , #Qq ",     // 0F DC
    "paddusw #Pq , #Qq ",     // 0F DD
    "pmaxub  #Pq , #Qq ",     // 0F DE
    "pandn   #Pq , #Qq ",     // 0F DF
    "pavgb   #Pq , #Qq ",     // 0F E0
    "psraw   #Pq , #Qd ",     // 0F E1
    "psrad   #Pq , #Qd ",     // 0F E2
    "pavgw   #Pq , #Qq ",     // 0F E3
    "pmulhuw #Pq , #Qq ",     // 0F E4
    "pmulhw  #Pq , #Qd ",     // 0F E5
    "%c ",                    // 0F E6
    "movntq  #Mq , #Pq ",     // 0F E7
    "psubsb  #Pq , #Qq ",     // 0F E8
    "psubsw  #Pq , #Qq ",     // 0F E9
    "pminsw  #Pq , #Qq ",     // 0F EA
    "por     #Pq , #Qq ",     // 0F EB
    "paddsb  #Pq , #Qq ",     // 0F EC
    "paddsw  #Pq , #Qq ",     // 0F ED
    "pmaxsw  #Pq , #Qq ",     // 0F EE
    "pxor    #Pq , #Qq ",     // 0F EF
    "%c ",                    // 0F F0
    "psllw   #Pq , #Qd ",     // 0F F1
    "pslld   #Pq , #Qd ",     // 0F F2
    "psllq   #Pq , #Qd ",     // 0F F3
    "pmuludq #Pq , #Qq ",     // 0F F4
    "pmaddwd #Pq , #Qd ",     // 0F F5
    "psadbw  #Pq , #Qq ",     // 0F F6
    "maskmovq #Pq , #Qq ",    // 0F F7
    "psubb   #Pq , #Qq ",     // 0F F8
    "psubw   #Pq , #Qq ",     // 0F F9
    "psubd   #Pq , #Qq ",     // 0F FA
    "psubq   #Pq , #Qq ",     // 0F FB
    "paddb   #Pq , #Qq ",     // 0F FC
    "paddw   #Pq , #Qq ",     // 0F FD
    "paddd   #Pq , #Qq ",     // 0F FE
    "%c ",                    // 0F FF
};

const std::array<std::string_view, 136> GroupTemplates = {
    "add     ",               // group a /0
    "or      ",               // group a /1
    "adc     ",               // group a /2
    "sbb     ",               // group a /3
    "and     ",               // group a /4
    "sub     ",               // group a /5
    "xor     ",               // group a /6
    "cmp     ",               // group a /7
    "rol     ",               // group b /0
    "ror     ",               // group b /1
    "rcl     ",               // group b /2
    "rcr     ",               // group b /3
    "shl     ",               // group b /4
    "shr     ",               // group b /5
    "%c       ",              // group b /6
    "sar     ",               // group b /7
    "test    ",               // group c /0
    "%c       ",              // group c /1
    "not     ",               // group c /2
    "neg     ",               // group c /3
    "mul     ",               // group c /4
    "imul    ",               // group c /5
    "div     ",               // group c /6
    "idiv    ",               // group c /7
    "inc     ",               // group d /0
    "dec     ",               // group d /1
    "%c       ",              // group d /2
    "%c       ",              // group d /3
    "%c       ",              // group d /4
    "%c       ",              // group d /5
    "%c       ",              // group d /6
    "%c       ",              // group d /7
    "inc     ",               // group e /0
    "dec     ",               // group e /1
    "call    ",               // group e /2
    "call    ",               // group e /3
    "jmp     ",               // group e /4
    "jmp     ",               // group e /5
    "push    ",               // group e /6
    "%c       ",              // group e /7
    "sldt    #Ew ",           // group f /0
    "str     #Ew ",           // group f /1
    "lldt    #Ew ",           // group f /2
    "ltr     #Ew ",           // group f /3
    "verr    #Ew ",           // group f /4
    "verw    #Ew ",           // group f /5
    "%c       ",              // group f /6
    "%c       ",              // group f /7
    "%c ",                    // group g /0
    "%c ",                    // group g /1
    "psrld   #Qq , #Ib ",     // group g /2
    "%c ",                    // group g /3
    "psrad   #Qq , #Ib ",     // group g /4
    "%c ",                    // group g /5
    "pslld   #Qq , #Ib ",     // group g /6
    "%c ",                    // group g /7
    "%c ",                    // group h /0
    "%c ",                    // group h /1
    "psrlw   #Qq , #Ib ",     // group h /2
    "%c ",                    // group h /3
    "psraw   #Qq , #Ib ",     // group h /4
    "%c ",                    // group h /5
    "psllw   #Qq , #Ib ",     // group h /6
    "%c ",                    // group h /7
    "%c ",                    // group i /0
    "%c ",                    // group i /1
    "psrlq   #Qq , #Ib ",     // group i /2
    "%c ",                    // group i /3
    "%c ",                    // group i /4
    "%c ",                    // group i /5
    "psllq   #Qq , #Ib ",     // group i /6
    "%c ",                    // group i /7
    "%c ",                    // group j /0
    "cmpxchg8b #Mq ",         // group j /1
    "%c ",                    // group j /2
    "%c ",                    // group j /3
    "%c ",                    // group j /4
    "%c ",                    // group j /5
    "%c ",                    // group j /6
    "%c ",                    // group j /7
    "%c       ",              // group k /0
    "%c       ",              // group k /1
    "%c       ",              // group k /2
    "%c       ",              // group k /3
    "bt      ",               // group k /4
    "bts     ",               // group k /5
    "btr     ",               // group k /6
    "btc     ",               // group k /7
    // group l: 0F 18
    "prefetchnta #Mb ",       // group l /0
    "prefetcht0 #Mb ",        // group l /1
    "prefetcht1 #Mb ",        // group l /2
    "prefetcht2 #Mb ",        // group l /3
    "nop     #Ev ",           // group l /4
    "nop     #Ev ",           // group l /5
    "nop     #Ev ",           // group l /6
    "nop     #Ev ",           // group l /7
    // group m: 0F AE, memory forms
    "fxsave  #M  ",           // group m /0
    "fxrstor #M  ",           // group m /1
    "ldmxcsr #Md ",           // group m /2
    "stmxcsr #Md ",           // group m /3
    "xsave   #M  ",           // group m /4
    "xrstor  #M  ",           // group m /5
    "xsaveopt #M  ",          // group m /6
    "clflush #Mb ",           // group m /7
    // group n: 0F AE, register forms
    "%c ",                    // group n /0
    "%c ",                    // group n /1
    "%c ",                    // group n /2
    "%c ",                    // group n /3
    "%c ",                    // group n /4
    "lfence",                 // group n /5
    "mfence",                 // group n /6
    "sfence",                 // group n /7
    // group o: 66 0F 71
    "%c ",                    // group o /0
    "%c ",                    // group o /1
    "psrlw   #Wx , #Ib ",     // group o /2
    "%c ",                    // group o /3
    "psraw   #Wx , #Ib ",     // group o /4
    "%c ",                    // group o /5
    "psllw   #Wx , #Ib ",     // group o /6
    "%c ",                    // group o /7
    // group p: 66 0F 72
    "%c ",                    // group p /0
    "%c ",                    // group p /1
    "psrld   #Wx , #Ib ",     // group p /2
    "%c ",                    // group p /3
    "psrad   #Wx , #Ib ",     // group p /4
    "%c ",                    // group p /5
    "pslld   #Wx , #Ib ",     // group p /6
    "%c ",                    // group p /7
    // group q: 66 0F 73
    "%c ",                    // group q /0
    "%c ",                    // group q /1
    "psrlq   #Wx , #Ib ",     // group q /2
    "psrldq  #Wx , #Ib ",     // group q /3
    "%c ",                    // group q /4
    "%c ",                    // group q /5
    "psllq   #Wx , #Ib ",     // group q /6
    "pslldq  #Wx , #Ib ",     // group q /7
};

const std::array<std::string_view, 32> GroupOperandTemplates = {
    ", #Ib ",                 // 1 /0
    "",                       // 1 /1
    "",                       // 1 /2
    "",                       // 1 /3
    ", al",                   // 1 /4
    ", al",                   // 1 /5
    "",                       // 1 /6
    "",                       // 1 /7
    ", #Iv ",                 // 2 /0
    "",                       // 2 /1
    "",                       // 2 /2
    "",                       // 2 /3
    "",                       // 2 /4
    "",                       // 2 /5
    "",                       // 2 /6
    "",                       // 2 /7
    "#Eb ",                   // 3 /0
    "#Eb ",                   // 3 /1
    "",                       // 3 /2
    "",                       // 3 /3
    "",                       // 3 /4
    "",                       // 3 /5
    "",                       // 3 /6
    "",                       // 3 /7
    "#Ev ",                   // 4 /0
    "#Ev ",                   // 4 /1
    "#Ev ",                   // 4 /2
    "#Ep ",                   // 4 /3
    "#Ev ",                   // 4 /4
    "#Ep ",                   // 4 /5
    "#Ev ",                   // 4 /6
    "",                       // 4 /7
};

const std::array<std::string_view, 576> FpuTemplates = {
    "fadd    #Ed ",           // D8 /0
    "fmul    #Ed ",           // D8 /1
    "fcom    #Ed ",           // D8 /2
    "fcomp   #Ed ",           // D8 /3
    "fsub    #Ed ",           // D8 /4
    "fsubr   #Ed ",           // D8 /5
    "fdiv    #Ed ",           // D8 /6
    "fdivr   #Ed ",           // D8 /7
    "fadd    st(0), st(0)",   // D8 C0
    "fadd    st(0), st(1)",   // D8 C1
    "fadd    st(0), st(2)",   // D8 C2
    "fadd    st(0), st(3)",   // D8 C3
    "fadd    st(0), st(4)",   // D8 C4
    "fadd    st(0), st(5)",   // D8 C5
    "fadd    st(0), st(6)",   // D8 C6
    "fadd    st(0), st(7)",   // D8 C7
    "fmul    st(0), st(0)",   // D8 C8
    "fmul    st(0), st(1)",   // D8 C9
    "fmul    st(0), st(2)",   // D8 CA
    "fmul    st(0), st(3)",   // D8 CB
    "fmul    st(0), st(4)",   // D8 CC
    "fmul    st(0), st(5)",   // D8 CD
    "fmul    st(0), st(6)",   // D8 CE
    "fmul    st(0), st(7)",   // D8 CF
    "fcom    st(0), st(0)",   // D8 D0
    "fcom    st(0), st(1)",   // D8 D1
    "fcom    st(0), st(2)",   // D8 D2
    "fcom    st(0), st(3)",   // D8 D3
    "fcom    st(0), st(4)",   // D8 D4
    "fcom    st(0), st(5)",   // D8 D5
    "fcom    st(0), st(6)",   // D8 D6
    "fcom    st(0), st(7)",   // D8 D7
    "fcomp   st(0), st(0)",   // D8 D8
    "fcomp   st(0), st(1)",   // D8 D9
    "fcomp   st(0), st(2)",   // D8 DA
    "fcomp   st(0), st(3)",   // D8 DB
    "fcomp   st(0), st(4)",   // D8 DC
    "fcomp   st(0), st(5)",   // D8 DD
    "fcomp   st(0), st(6)",   // D8 DE
    "fcomp   st(0), st(7)",   // D8 DF
    "fsub    st(0), st(0)",   // D8 E0
    "fsub    st(0), st(1)",   // D8 E1
    "fsub    st(0), st(2)",   // D8 E2
    "fsub    st(0), st(3)",   // D8 E3
    "fsub    st(0), st(4)",   // D8 E4
    "fsub    st(0), st(5)",   // D8 E5
    "fsub    st(0), st(6)",   // D8 E6
    "fsub    st(0), st(7)",   // D8 E7
    "fsubr   st(0), st(0)",   // D8 E8
    "fsubr   st(0), st(1)",   // D8 E9
    "fsubr   st(0), st(2)",   // D8 EA
    "fsubr   st(0), st(3)",   // D8 EB
    "fsubr   st(0), st(4)",   // D8 EC
    "fsubr   st(0), st(5)",   // D8 ED
    "fsubr   st(0), st(6)",   // D8 EE
    "fsubr   st(0), st(7)",   // D8 EF
    "fdiv    st(0), st(0)",   // D8 F0
    "fdiv    st(0), st(1)",   // D8 F1
    "fdiv    st(0), st(2)",   // D8 F2
    "fdiv    st(0), st(3)",   // D8 F3
    "fdiv    st(0), st(4)",   // D8 F4
    "fdiv    st(0), st(5)",   // D8 F5
    "fdiv    st(0), st(6)",   // D8 F6
    "fdiv    st(0), st(7)",   // D8 F7
    "fdivr   st(0), st(0)",   // D8 F8
    "fdivr   st(0), st(1)",   // D8 F9
    "fdivr   st(0), st(2)",   // D8 FA
    "fdivr   st(0), st(3)",   // D8 FB
    "fdivr   st(0), st(4)",   // D8 FC
    "fdivr   st(0), st(5)",   // D8 FD
    "fdivr   st(0), st(6)",   // D8 FE
    "fdivr   st(0), st(7)",   // D8 FF
    "fld     #Ed ",           // D9 /0
    "%c ",                    // D9 /1
    "fst     #Ed ",           // D9 /2
    "fstp    #Ed ",           // D9 /3
    "fldenv  #E  ",           // D9 /4
    "fldcw   #Ew ",           // D9 /5
    "fstenv  #E  ",           // D9 /6
    "fstcw   #Ew ",           // D9 /7
    "fld     st(0), st(0)",   // D9 C0
    "fld     st(0), st(1)",   // D9 C1
    "fld     st(0), st(2)",   // D9 C2
    "fld     st(0), st(3)",   // D9 C3
    "fld     st(0), st(4)",   // D9 C4
    "fld     st(0), st(5)",   // D9 C5
    "fld     st(0), st(6)",   // D9 C6
    "fld     st(0), st(7)",   // D9 C7
    "fxch    st(0), st(0)",   // D9 C8
    "fxch    st(0), st(1)",   // D9 C9
    "fxch    st(0), st(2)",   // D9 CA
    "fxch    st(0), st(3)",   // D9 CB
    "fxch    st(0), st(4)",   // D9 CC
    "fxch    st(0), st(5)",   // D9 CD
    "fxch    st(0), st(6)",   // D9 CE
    "fxch    st(0), st(7)",   // D9 CF
    "fnop",                   // D9 D0
    "%c ",                    // D9 D1
    "%c ",                    // D9 D2
    "%c ",                    // D9 D3
    "%c ",                    // D9 D4
    "%c ",                    // D9 D5
    "%c ",                    // D9 D6
    "%c ",                    // D9 D7
    "%c ",                    // D9 D8
    "%c ",                    // D9 D9
    "%c ",                    // D9 DA
    "%c ",                    // D9 DB
    "%c ",                    // D9 DC
    "%c ",                    // D9 DD
    "%c ",                    // D9 DE
    "%c ",                    // D9 DF
    "fchs",                   // D9 E0
    "fabs",                   // D9 E1
    "%c ",                    // D9 E2
    "%c ",                    // D9 E3
    "ftst",                   // D9 E4
    "fxam",                   // D9 E5
    "%c ",                    // D9 E6
    "%c ",                    // D9 E7
    "fld1",                   // D9 E8
    "fldl2t",                 // D9 E9
    "fldl2e",                 // D9 EA
    "fldpi",                  // D9 EB
    "fldlg2",                 // D9 EC
    "fldln2",                 // D9 ED
    "fldz",                   // D9 EE
    "%c ",                    // D9 EF
    "f2xm1",                  // D9 F0
    "fyl2x",                  // D9 F1
    "fptan",                  // D9 F2
    "fpatan",                 // D9 F3
    "fxtract",                // D9 F4
    "fprem1",                 // D9 F5
    "fdecstp",                // D9 F6
    "fincstp",                // D9 F7
    "fprem",                  // D9 F8
    "fyl2xp1",                // D9 F9
    "fsqrt",                  // D9 FA
    "fsincos",                // D9 FB
    "frndint",                // D9 FC
    "fscale",                 // D9 FD
    "fsin",                   // D9 FE
    "fcos",                   // D9 FF
    "fiadd   #Ed ",           // DA /0
    "fimul   #Ed ",           // DA /1
    "ficom   #Ed ",           // DA /2
    "ficomp  #Ed ",           // DA /3
    "fisub   #Ed ",           // DA /4
    "fisubr  #Ed ",           // DA /5
    "fidiv   #Ed ",           // DA /6
    "fidivr  #Ed ",           // DA /7
    "fcmovb  st(0), st(0)",   // DA C0
    "fcmovb  st(0), st(1)",   // DA C1
    "fcmovb  st(0), st(2)",   // DA C2
    "fcmovb  st(0), st(3)",   // DA C3
    "fcmovb  st(0), st(4)",   // DA C4
    "fcmovb  st(0), st(5)",   // DA C5
    "fcmovb  st(0), st(6)",   // DA C6
    "fcmovb  st(0), st(7)",   // DA C7
    "fcmove  st(0), st(0)",   // DA C8
    "fcmove  st(0), st(1)",   // DA C9
    "fcmove  st(0), st(2)",   // DA CA
    "fcmove  st(0), st(3)",   // DA CB
    "fcmove  st(0), st(4)",   // DA CC
    "fcmove  st(0), st(5)",   // DA CD
    "fcmove  st(0), st(6)",   // DA CE
    "fcmove  st(0), st(7)",   // DA CF
    "fcmovbe st(0), st(0)",   // DA D0
    "fcmovbe st(0), st(1)",   // DA D1
    "fcmovbe st(0), st(2)",   // DA D2
    "fcmovbe st(0), st(3)",   // DA D3
    "fcmovbe st(0), st(4)",   // DA D4
    "fcmovbe st(0), st(5)",   // DA D5
    "fcmovbe st(0), st(6)",   // DA D6
    "fcmovbe st(0), st(7)",   // DA D7
    "fcmovu  st(0), st(0)",   // DA D8
    "fcmovu  st(0), st(1)",   // DA D9
    "fcmovu  st(0), st(2)",   // DA DA
    "fcmovu  st(0), st(3)",   // DA DB
    "fcmovu  st(0), st(4)",   // DA DC
    "fcmovu  st(0), st(5)",   // DA DD
    "fcmovu  st(0), st(6)",   // DA DE
    "fcmovu  st(0), st(7)",   // DA DF
    "%c ",                    // DA E0
    "%c ",                    // DA E1
    "%c ",                    // DA E2
    "%c ",                    // DA E3
    "%c ",                    // DA E4
    "%c ",                    // DA E5
    "%c ",                    // DA E6
    "%c ",                    // DA E7
    "%c ",                    // DA E8
    "fucompp",                // DA E9
    "%c ",                    // DA EA
    "%c ",                    // DA EB
    "%c ",                    // DA EC
    "%c ",                    // DA ED
    "%c ",                    // DA EE
    "%c ",                    // DA EF
    "%c ",                    // DA F0
    "%c ",                    // DA F1
    "%c ",                    // DA F2
    "%c ",                    // DA F3
    "%c ",                    // DA F4
    "%c ",                    // DA F5
    "%c ",                    // DA F6
    "%c ",                    // DA F7
    "%c ",                    // DA F8
    "%c ",                    // DA F9
    "%c ",                    // DA FA
    "%c ",                    // DA FB
    "%c ",                    // DA FC
    "%c ",                    // DA FD
    "%c ",                    // DA FE
    "%c ",                    // DA FF
    "fild    #Ed ",           // DB /0
    "%c ",                    // DB /1
    "fist    #Ed ",           // DB /2
    "fistp   #Ed ",           // DB /3
    "%c ",                    // DB /4
    "fld     #Et ",           // DB /5
    "%c ",                    // DB /6
    "fstp    #Et ",           // DB /7
    "fcmovnb st(0), st(0)",   // DB C0
    "fcmovnb st(0), st(1)",   // DB C1
    "fcmovnb st(0), st(2)",   // DB C2
    "fcmovnb st(0), st(3)",   // DB C3
    "fcmovnb st(0), st(4)",   // DB C4
    "fcmovnb st(0), st(5)",   // DB C5
    "fcmovnb st(0), st(6)",   // DB C6
    "fcmovnb st(0), st(7)",   // DB C7
    "fcmovne st(0), st(0)",   // DB C8
    "fcmovne st(0), st(1)",   // DB C9
    "fcmovne st(0), st(2)",   // DB CA
    "fcmovne st(0), st(3)",   // DB CB
    "fcmovne st(0), st(4)",   // DB CC
    "fcmovne st(0), st(5)",   // DB CD
    "fcmovne st(0), st(6)",   // DB CE
    "fcmovne st(0), st(7)",   // DB CF
    "fcmovnbe st(0), st(0)",  // DB D0
    "fcmovnbe st(0), st(1)",  // DB D1
    "fcmovnbe st(0), st(2)",  // DB D2
    "fcmovnbe st(0), st(3)",  // DB D3
    "fcmovnbe st(0), st(4)",  // DB D4
    "fcmovnbe st(0), st(5)",  // DB D5
    "fcmovnbe st(0), st(6)",  // DB D6
    "fcmovnbe st(0), st(7)",  // DB D7
    "fcmovnu st(0), st(0)",   // DB D8
    "fcmovnu st(0), st(1)",   // DB D9
    "fcmovnu st(0), st(2)",   // DB DA
    "fcmovnu st(0), st(3)",   // DB DB
    "fcmovnu st(0), st(4)",   // DB DC
    "fcmovnu st(0), st(5)",   // DB DD
    "fcmovnu st(0), st(6)",   // DB DE
    "fcmovnu st(0), st(7)",   // DB DF
    "%c ",                    // DB E0
    "%c ",                    // DB E1
    "fclex",                  // DB E2
    "finit",                  // DB E3
    "%c ",                    // DB E4
    "%c ",                    // DB E5
    "%c ",                    // DB E6
    "%c ",                    // DB E7
    "fucomi  st(0), st(0)",   // DB E8
    "fucomi  st(0), st(1)",   // DB E9
    "fucomi  st(0), st(2)",   // DB EA
    "fucomi  st(0), st(3)",   // DB EB
    "fucomi  st(0), st(4)",   // DB EC
    "fucomi  st(0), st(5)",   // DB ED
    "fucomi  st(0), st(6)",   // DB EE
    "fucomi  st(0), st(7)",   // DB EF
    "fcomi   st(0), st(0)",   // DB F0
    "fcomi   st(0), st(1)",   // DB F1
    "fcomi   st(0), st(2)",   // DB F2
    "fcomi   st(0), st(3)",   // DB F3
    "fcomi   st(0), st(4)",   // DB F4
    "fcomi   st(0), st(5)",   // DB F5
    "fcomi   st(0), st(6)",   // DB F6
    "fcomi   st(0), st(7)",   // DB F7
    "%c ",                    // DB F8
    "%c ",                    // DB F9
    "%c ",                    // DB FA
    "%c ",                    // DB FB
    "%c ",                    // DB FC
    "%c ",                    // DB FD
    "%c ",                    // DB FE
    "%c ",                    // DB FF
    "fadd    #Eq ",           // DC /0
    "fmul    #Eq ",           // DC /1
    "fcom    #Eq ",           // DC /2
    "fcomp   #Eq ",           // DC /3
    "fsub    #Eq ",           // DC /4
    "fsubr   #Eq ",           // DC /5
    "fdiv    #Eq ",           // DC /6
    "fdivr   #Eq ",           // DC /7
    "fadd    st(0), st(0)",   // DC C0
    "fadd    st(1), st(0)",   // DC C1
    "fadd    st(2), st(0)",   // DC C2
    "fadd    st(3), st(0)",   // DC C3
    "fadd    st(4), st(0)",   // DC C4
    "fadd    st(5), st(0)",   // DC C5
    "fadd    st(6), st(0)",   // DC C6
    "fadd    st(7), st(0)",   // DC C7
    "fmul    st(0), st(0)",   // DC C8
    "fmul    st(1), st(0)",   // DC C9
    "fmul    st(2), st(0)",   // DC CA
    "fmul    st(3), st(0)",   // DC CB
    "fmul    st(4), st(0)",   // DC CC
    "fmul    st(5), st(0)",   // DC CD
    "fmul    st(6), st(0)",   // DC CE
    "fmul    st(7), st(0)",   // DC CF
    "%c ",                    // DC D0
    "%c ",                    // DC D1
    "%c ",                    // DC D2
    "%c ",                    // DC D3
    "%c ",                    // DC D4
    "%c ",                    // DC D5
    "%c ",                    // DC D6
    "%c ",                    // DC D7
    "%c ",                    // DC D8
    "%c ",                    // DC D9
    "%c ",                    // DC DA
    "%c ",                    // DC DB
    "%c ",                    // DC DC
    "%c ",                    // DC DD
    "%c ",                    // DC DE
    "%c ",                    // DC DF
    "fsubr   st(0), st(0)",   // DC E0
    "fsubr   st(1), st(0)",   // DC E1
    "fsubr   st(2), st(0)",   // DC E2
    "fsubr   st(3), st(0)",   // DC E3
    "fsubr   st(4), st(0)",   // DC E4
    "fsubr   st(5), st(0)",   // DC E5
    "fsubr   st(6), st(0)",   // DC E6
    "fsubr   st(7), st(0)",   // DC E7
    "fsub    st(0), st(0)",   // DC E8
    "fsub    st(1), st(0)",   // DC E9
    "fsub    st(2), st(0)",   // DC EA
    "fsub    st(3), st(0)",   // DC EB
    "fsub    st(4), st(0)",   // DC EC
    "fsub    st(5), st(0)",   // DC ED
    "fsub    st(6), st(0)",   // DC EE
    "fsub    st(7), st(0)",   // DC EF
    "fdivr   st(0), st(0)",   // DC F0
    "fdivr   st(1), st(0)",   // DC F1
    "fdivr   st(2), st(0)",   // DC F2
    "fdivr   st(3), st(0)",   // DC F3
    "fdivr   st(4), st(0)",   // DC F4
    "fdivr   st(5), st(0)",   // DC F5
    "fdivr   st(6), st(0)",   // DC F6
    "fdivr   st(7), st(0)",   // DC F7
    "fdiv    st(0), st(0)",   // DC F8
    "fdiv    st(1), st(0)",   // DC F9
    "fdiv    st(2), st(0)",   // DC FA
    "fdiv    st(3), st(0)",   // DC FB
    "fdiv    st(4), st(0)",   // DC FC
    "fdiv    st(5), st(0)",   // DC FD
    "fdiv    st(6), st(0)",   // DC FE
    "fdiv    st(7), st(0)",   // DC FF
    "fld     #Eq ",           // DD /0
    "%c ",                    // DD /1
    "fst     #Eq ",           // DD /2
    "fstp    #Eq ",           // DD /3
    "frstor  #E  ",           // DD /4
    "%c ",                    // DD /5
    "fsave   #E  ",           // DD /6
    "fstsw   #Ew ",           // DD /7
    "ffree   st(0)",          // DD C0
    "ffree   st(1)",          // DD C1
    "ffree   st(2)",          // DD C2
    "ffree   st(3)",          // DD C3
    "ffree   st(4)",          // DD C4
    "ffree   st(5)",          // DD C5
    "ffree   st(6)",          // DD C6
    "ffree   st(7)",          // DD C7
    "%c ",                    // DD C8
    "%c ",                    // DD C9
    "%c ",                    // DD CA
    "%c ",                    // DD CB
    "%c ",                    // DD CC
    "%c ",                    // DD CD
    "%c ",                    // DD CE
    "%c ",                    // DD CF
    "fst     st(0)",          // DD D0
    "fst     st(1)",          // DD D1
    "fst     st(2)",          // DD D2
    "fst     st(3)",          // DD D3
    "fst     st(4)",          // DD D4
    "fst     st(5)",          // DD D5
    "fst     st(6)",          // DD D6
    "fst     st(7)",          // DD D7
    "fstp    st(0)",          // DD D8
    "fstp    st(1)",          // DD D9
    "fstp    st(2)",          // DD DA
    "fstp    st(3)",          // DD DB
    "fstp    st(4)",          // DD DC
    "fstp    st(5)",          // DD DD
    "fstp    st(6)",          // DD DE
    "fstp    st(7)",          // DD DF
    "fucom   st(0), st(0)",   // DD E0
    "fucom   st(1), st(0)",   // DD E1
    "fucom   st(2), st(0)",   // DD E2
    "fucom   st(3), st(0)",   // DD E3
    "fucom   st(4), st(0)",   // DD E4
    "fucom   st(5), st(0)",   // DD E5
    "fucom   st(6), st(0)",   // DD E6
    "fucom   st(7), st(0)",   // DD E7
    "fucomp  st(0)",          // DD E8
    "fucomp  st(1)",          // DD E9
    "fucomp  st(2)",          // DD EA
    "fucomp  st(3)",          // DD EB
    "fucomp  st(4)",          // DD EC
    "fucomp  st(5)",          // DD ED
    "fucomp  st(6)",          // DD EE
    "fucomp  st(7)",          // DD EF
    "%c ",                    // DD F0
    "%c ",                    // DD F1
    "%c ",                    // DD F2
    "%c ",                    // DD F3
    "%c ",                    // DD F4
    "%c ",                    // DD F5
    "%c ",                    // DD F6
    "%c ",                    // DD F7
    "%c ",                    // DD F8
    "%c ",                    // DD F9
    "%c ",                    // DD FA
    "%c ",                    // DD FB
    "%c ",                    // DD FC
    "%c ",                    // DD FD
    "%c ",                    // DD FE
    "%c ",                    // DD FF
    "fiadd   #Ew ",           // DE /0
    "fimul   #Ew ",           // DE /1
    "ficom   #Ew ",           // DE /2
    "ficomp  #Ew ",           // DE /3
    "fisub   #Ew ",           // DE /4
    "fisubr  #Ew ",           // DE /5
    "fidiv   #Ew ",           // DE /6
    "fidivr  #Ew ",           // DE /7
    "faddp   st(0), st(0)",   // DE C0
    "faddp   st(1), st(0)",   // DE C1
    "faddp   st(2), st(0)",   // DE C2
    "faddp   st(3), st(0)",   // DE C3
    "faddp   st(4), st(0)",   // DE C4
    "faddp   st(5), st(0)",   // DE C5
    "faddp   st(6), st(0)",   // DE C6
    "faddp   st(7), st(0)",   // DE C7
    "fmulp   st(0), st(0)",   // DE C8
    "fmulp   st(1), st(0)",   // DE C9
    "fmulp   st(2), st(0)",   // DE CA
    "fmulp   st(3), st(0)",   // DE CB
    "fmulp   st(4), st(0)",   // DE CC
    "fmulp   st(5), st(0)",   // DE CD
    "fmulp   st(6), st(0)",   // DE CE
    "fmulp   st(7), st(0)",   // DE CF
    "%c ",                    // DE D0
    "%c ",                    // DE D1
    "%c ",                    // DE D2
    "%c ",                    // DE D3
    "%c ",                    // DE D4
    "%c ",                    // DE D5
    "%c ",                    // DE D6
    "%c ",                    // DE D7
    "%c ",                    // DE D8
    "fcompp",                 // DE D9
    "%c ",                    // DE DA
    "%c ",                    // DE DB
    "%c ",                    // DE DC
    "%c ",                    // DE DD
    "%c ",                    // DE DE
    "%c ",                    // DE DF
    "fsubrp  st(0), st(0)",   // DE E0
    "fsubrp  st(1), st(0)",   // DE E1
    "fsubrp  st(2), st(0)",   // DE E2
    "fsubrp  st(3), st(0)",   // DE E3
    "fsubrp  st(4), st(0)",   // DE E4
    "fsubrp  st(5), st(0)",   // DE E5
    "fsubrp  st(6), st(0)",   // DE E6
    "fsubrp  st(7), st(0)",   // DE E7
    "fsubp   st(0), st(0)",   // DE E8
    "fsubp   st(1), st(0)",   // DE E9
    "fsubp   st(2), st(0)",   // DE EA
    "fsubp   st(3), st(0)",   // DE EB
    "fsubp   st(4), st(0)",   // DE EC
    "fsubp   st(5), st(0)",   // DE ED
    "fsubp   st(6), st(0)",   // DE EE
    "fsubp   st(7), st(0)",   // DE EF
    "fdivrp  st(0), st(0)",   // DE F0
    "fdivrp  st(1), st(0)",   // DE F1
    "fdivrp  st(2), st(0)",   // DE F2
    "fdivrp  st(3), st(0)",   // DE F3
    "fdivrp  st(4), st(0)",   // DE F4
    "fdivrp  st(5), st(0)",   // DE F5
    "fdivrp  st(6), st(0)",   // DE F6
    "fdivrp  st(7), st(0)",   // DE F7
    "fdivp   st(0), st(0)",   // DE F8
    "fdivp   st(1), st(0)",   // DE F9
    "fdivp   st(2), st(0)",   // DE FA
    "fdivp   st(3), st(0)",   // DE FB
    "fdivp   st(4), st(0)",   // DE FC
    "fdivp   st(5), st(0)",   // DE FD
    "fdivp   st(6), st(0)",   // DE FE
    "fdivp   st(7), st(0)",   // DE FF
    "fild    #Ew ",           // DF /0
    "%c ",                    // DF /1
    "fist    #Ew ",           // DF /2
    "fistp   #Ew ",           // DF /3
    "fbld    #E  ",           // DF /4
    "fild    #Eq ",           // DF /5
    "fbstp   #E  ",           // DF /6
    "fistp   #Eq ",           // DF /7
    "%c ",                    // DF C0
    "%c ",                    // DF C1
    "%c ",                    // DF C2
    "%c ",                    // DF C3
    "%c ",                    // DF C4
    "%c ",                    // DF C5
    "%c ",                    // DF C6
    "%c ",                    // DF C7
    "%c ",                    // DF C8
    "%c ",                    // DF C9
    "%c ",                    // DF CA
    "%c ",                    // DF CB
    "%c ",                    // DF CC
    "%c ",                    // DF CD
    "%c ",                    // DF CE
    "%c ",                    // DF CF
    "%c ",                    // DF D0
    "%c ",                    // DF D1
    "%c ",                    // DF D2
    "%c ",                    // DF D3
    "%c ",                    // DF D4
    "%c ",                    // DF D5
    "%c ",                    // DF D6
    "%c ",                    // DF D7
    "%c ",                    // DF D8
    "%c ",                    // DF D9
    "%c ",                    // DF DA
    "%c ",                    // DF DB
    "%c ",                    // DF DC
    "%c ",                    // DF DD
    "%c ",                    // DF DE
    "%c ",                    // DF DF
    "fstsw   ax",             // DF E0
    "%c ",                    // DF E1
    "%c ",                    // DF E2
    "%c ",                    // DF E3
    "%c ",                    // DF E4
    "%c ",                    // DF E5
    "%c ",                    // DF E6
    "%c ",                    // DF E7
    "fucomip st(0), st(0)",   // DF E8
    "fucomip st(0), st(1)",   // DF E9
    "fucomip st(0), st(2)",   // DF EA
    "fucomip st(0), st(3)",   // DF EB
    "fucomip st(0), st(4)",   // DF EC
    "fucomip st(0), st(5)",   // DF ED
    "fucomip st(0), st(6)",   // DF EE
    "fucomip st(0), st(7)",   // DF EF
    "fcomip  st(0), st(0)",   // DF F0
    "fcomip  st(0), st(1)",   // DF F1
    "fcomip  st(0), st(2)",   // DF F2
    "fcomip  st(0), st(3)",   // DF F3
    "fcomip  st(0), st(4)",   // DF F4
    "fcomip  st(0), st(5)",   // DF F5
    "fcomip  st(0), st(6)",   // DF F6
    "fcomip  st(0), st(7)",   // DF F7
    "%c ",                    // DF F8
    "%c ",                    // DF F9
    "%c ",                    // DF FA
    "%c ",                    // DF FB
    "%c ",                    // DF FC
    "%c ",                    // DF FD
    "%c ",                    // DF FE
    "%c ",                    // DF FF
};
// clang-format on

}  // namespace quiva
