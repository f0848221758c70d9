// The SSE rows (SSE to SSE4.2, with AES and carry-less multiplication) that a
// mandatory prefix selects or that the three-byte maps hold, the pairs of rows
// that the ModRM's mod or REX.B chooses between, and the VEX and EVEX rows.
// The rows without a prefix of map 0F stand in TwoByteTemplates. Each row is
// commented with the bytes that select it.
#include "disasm/DisAsmTables.h"

namespace quiva {

// clang-format off
const std::array<PrefixedTemplate, 155> TwoBytePrefixedTemplates = {{
    {0x66, 0x10, "movupd  #Vx , #Wx "},         // 66 0F 10
    {0x66, 0x11, "movupd  #Wx , #Vx "},         // 66 0F 11
    {0x66, 0x12, "movlpd  #Vx , #Mq "},         // 66 0F 12
    {0x66, 0x13, "movlpd  #Mq , #Vx "},         // 66 0F 13
    {0x66, 0x14, "unpcklpd #Vx , #Wx "},        // 66 0F 14
    {0x66, 0x15, "unpckhpd #Vx , #Wx "},        // 66 0F 15
    {0x66, 0x16, "movhpd  #Vx , #Mq "},         // 66 0F 16
    {0x66, 0x17, "movhpd  #Mq , #Vx "},         // 66 0F 17
    {0x66, 0x28, "movapd  #Vx , #Wx "},         // 66 0F 28
    {0x66, 0x29, "movapd  #Wx , #Vx "},         // 66 0F 29
    {0x66, 0x2A, "cvtpi2pd #Vx , #Qq "},        // 66 0F 2A
    {0x66, 0x2B, "movntpd #Mx , #Vx "},         // 66 0F 2B
    {0x66, 0x2C, "cvttpd2pi #Pq , #Wx "},       // 66 0F 2C
    {0x66, 0x2D, "cvtpd2pi #Pq , #Wx "},        // 66 0F 2D
    {0x66, 0x2E, "ucomisd #Vx , #Wq "},         // 66 0F 2E
    {0x66, 0x2F, "comisd  #Vx , #Wq "},         // 66 0F 2F
    {0x66, 0x50, "movmskpd #Gd , #Wx "},        // 66 0F 50
    {0x66, 0x51, "sqrtpd  #Vx , #Wx "},         // 66 0F 51
    {0x66, 0x54, "andpd   #Vx , #Wx "},         // 66 0F 54
    {0x66, 0x55, "andnpd  #Vx , #Wx "},         // 66 0F 55
    {0x66, 0x56, "orpd    #Vx , #Wx "},         // 66 0F 56
    {0x66, 0x57, "xorpd   #Vx , #Wx "},         // 66 0F 57
    {0x66, 0x58, "addpd   #Vx , #Wx "},         // 66 0F 58
    {0x66, 0x59, "mulpd   #Vx , #Wx "},         // 66 0F 59
    {0x66, 0x5A, "cvtpd2ps #Vx , #Wx "},        // 66 0F 5A
    {0x66, 0x5B, "cvtps2dq #Vx , #Wx "},        // 66 0F 5B
    {0x66, 0x5C, "subpd   #Vx , #Wx "},         // 66 0F 5C
    {0x66, 0x5D, "minpd   #Vx , #Wx "},         // 66 0F 5D
    {0x66, 0x5E, "divpd   #Vx , #Wx "},         // 66 0F 5E
    {0x66, 0x5F, "maxpd   #Vx , #Wx "},         // 66 0F 5F
    {0x66, 0x60, "punpcklbw #Vx , #Wx "},       // 66 0F 60
    {0x66, 0x61, "punpcklwd #Vx , #Wx "},       // 66 0F 61
    {0x66, 0x62, "punpckldq #Vx , #Wx "},       // 66 0F 62
    {0x66, 0x63, "packsswb #Vx , #Wx "},        // 66 0F 63
    {0x66, 0x64, "pcmpgtb #Vx , #Wx "},         // 66 0F 64
    {0x66, 0x65, "pcmpgtw #Vx , #Wx "},         // 66 0F 65
    {0x66, 0x66, "pcmpgtd #Vx , #Wx "},         // 66 0F 66
    {0x66, 0x67, "packuswb #Vx , #Wx "},        // 66 0F 67
    {0x66, 0x68, "punpckhbw #Vx , #Wx "},       // 66 0F 68
    {0x66, 0x69, "punpckhwd #Vx , #Wx "},       // 66 0F 69
    {0x66, 0x6A, "punpckhdq #Vx , #Wx "},       // 66 0F 6A
    {0x66, 0x6B, "packssdw #Vx , #Wx "},        // 66 0F 6B
    {0x66, 0x6C, "punpcklqdq #Vx , #Wx "},      // 66 0F 6C
    {0x66, 0x6D, "punpckhqdq #Vx , #Wx "},      // 66 0F 6D
    {0x66, 0x6E, "mov@o4    #Vx , #Ev "},       // 66 0F 6E
    {0x66, 0x6F, "movdqa  #Vx , #Wx "},         // 66 0F 6F
    {0x66, 0x70, "pshufd  #Vx , #Wx , #Ib "},   // 66 0F 70
    {0x66, 0x71, "@go"},                        // 66 0F 71
    {0x66, 0x72, "@gp"},                        // 66 0F 72
    {0x66, 0x73, "@gq"},                        // 66 0F 73
    {0x66, 0x74, "pcmpeqb #Vx , #Wx "},         // 66 0F 74
    {0x66, 0x75, "pcmpeqw #Vx , #Wx "},         // 66 0F 75
    {0x66, 0x76, "pcmpeqd #Vx , #Wx "},         // 66 0F 76
    {0x66, 0x7C, "haddpd  #Vx , #Wx "},         // 66 0F 7C
    {0x66, 0x7D, "hsubpd  #Vx , #Wx "},         // 66 0F 7D
    {0x66, 0x7E, "mov@o4    #Ev , #Vx "},       // 66 0F 7E
    {0x66, 0x7F, "movdqa  #Wx , #Vx "},         // 66 0F 7F
    {0x66, 0xC2, "cmppd   #Vx , #Wx , #Ib "},   // 66 0F C2
    {0x66, 0xC4, "@ke"},                        // 66 0F C4
    {0x66, 0xC5, "pextrw  #Gd , #Wx , #Ib "},   // 66 0F C5
    {0x66, 0xC6, "shufpd  #Vx , #Wx , #Ib "},   // 66 0F C6
    {0x66, 0xD0, "addsubpd #Vx , #Wx "},        // 66 0F D0
    {0x66, 0xD1, "psrlw   #Vx , #Wx "},         // 66 0F D1
    {0x66, 0xD2, "psrld   #Vx , #Wx "},         // 66 0F D2
    {0x66, 0xD3, "psrlq   #Vx , #Wx "},         // 66 0F D3
    {0x66, 0xD4, "paddq   #Vx , #Wx "},         // 66 0F D4
    {0x66, 0xD5, "pmullw  #Vx , #Wx "},         // 66 0F D5
    {0x66, 0xD6, "movq    #Wq , #Vx "},         // 66 0F D6
    {0x66, 0xD7, "pmovmskb #Gd , #Wx "},        // 66 0F D7
    {0x66, 0xD8, "psubusb #Vx , #Wx "},         // 66 0F D8
    {0x66, 0xD9, "psubusw #Vx , #Wx "},         // 66 0F D9
    {0x66, 0xDA, "pminub  #Vx , #Wx "},         // 66 0F DA
    {0x66, 0xDB, "pand    #Vx , #Wx "},         // 66 0F DB
    {0x66, 0xDC, "paddusb #Vx , #Wx "},         // 66 0F DC
    {0x66, 0xDD, "paddusw #Vx , #Wx "},         // 66 0F DD
    {0x66, 0xDE, "pmaxub  #Vx , #Wx "},         // 66 0F DE
    {0x66, 0xDF, "pandn   #Vx , #Wx "},         // 66 0F DF
    {0x66, 0xE0, "pavgb   #Vx , #Wx "},         // 66 0F E0
    {0x66, 0xE1, "psraw   #Vx , #Wx "},         // 66 0F E1
    {0x66, 0xE2, "psrad   #Vx , #Wx "},         // 66 0F E2
    {0x66, 0xE3, "pavgw   #Vx , #Wx "},         // 66 0F E3
    {0x66, 0xE4, "pmulhuw #Vx , #Wx "},         // 66 0F E4
    {0x66, 0xE5, "pmulhw  #Vx , #Wx "},         // 66 0F E5
    {0x66, 0xE6, "cvttpd2dq #Vx , #Wx "},       // 66 0F E6
    {0x66, 0xE7, "movntdq #Mx , #Vx "},         // 66 0F E7
    {0x66, 0xE8, "psubsb  #Vx , #Wx "},         // 66 0F E8
    {0x66, 0xE9, "psubsw  #Vx , #Wx "},         // 66 0F E9
    {0x66, 0xEA, "pminsw  #Vx , #Wx "},         // 66 0F EA
    {0x66, 0xEB, "por     #Vx , #Wx "},         // 66 0F EB
    {0x66, 0xEC, "paddsb  #Vx , #Wx "},         // 66 0F EC
    {0x66, 0xED, "paddsw  #Vx , #Wx "},         // 66 0F ED
    {0x66, 0xEE, "pmaxsw  #Vx , #Wx "},         // 66 0F EE
    {0x66, 0xEF, "pxor    #Vx , #Wx "},         // 66 0F EF
    {0x66, 0xF1, "psllw   #Vx , #Wx "},         // 66 0F F1
    {0x66, 0xF2, "pslld   #Vx , #Wx "},         // 66 0F F2
    {0x66, 0xF3, "psllq   #Vx , #Wx "},         // 66 0F F3
    {0x66, 0xF4, "pmuludq #Vx , #Wx "},         // 66 0F F4
    {0x66, 0xF5, "pmaddwd #Vx , #Wx "},         // 66 0F F5
    {0x66, 0xF6, "psadbw  #Vx , #Wx "},         // 66 0F F6
    {0x66, 0xF7, "maskmovdqu #Vx , #Wx "},      // 66 0F F7
    {0x66, 0xF8, "psubb   #Vx , #Wx "},         // 66 0F F8
    {0x66, 0xF9, "psubw   #Vx , #Wx "},         // 66 0F F9
    {0x66, 0xFA, "psubd   #Vx , #Wx "},         // 66 0F FA
    {0x66, 0xFB, "psubq   #Vx , #Wx "},         // 66 0F FB
    {0x66, 0xFC, "paddb   #Vx , #Wx "},         // 66 0F FC
    {0x66, 0xFD, "paddw   #Vx , #Wx "},         // 66 0F FD
    {0x66, 0xFE, "paddd   #Vx , #Wx "},         // 66 0F FE
    {0xF3, 0x10, "movss   #Vx , #Wd "},         // F3 0F 10
    {0xF3, 0x11, "movss   #Wd , #Vx "},         // F3 0F 11
    {0xF3, 0x12, "movsldup #Vx , #Wx "},        // F3 0F 12
    {0xF3, 0x16, "movshdup #Vx , #Wx "},        // F3 0F 16
    {0xF3, 0x2A, "cvtsi2ss #Vx , #Ey "},        // F3 0F 2A
    {0xF3, 0x2C, "cvttss2si #Gy , #Wd "},       // F3 0F 2C
    {0xF3, 0x2D, "cvtss2si #Gy , #Wd "},        // F3 0F 2D
    {0xF3, 0x51, "sqrtss  #Vx , #Wd "},         // F3 0F 51
    {0xF3, 0x52, "rsqrtss #Vx , #Wd "},         // F3 0F 52
    {0xF3, 0x53, "rcpss   #Vx , #Wd "},         // F3 0F 53
    {0xF3, 0x58, "addss   #Vx , #Wd "},         // F3 0F 58
    {0xF3, 0x59, "mulss   #Vx , #Wd "},         // F3 0F 59
    {0xF3, 0x5A, "cvtss2sd #Vx , #Wd "},        // F3 0F 5A
    {0xF3, 0x5B, "cvttps2dq #Vx , #Wx "},       // F3 0F 5B
    {0xF3, 0x5C, "subss   #Vx , #Wd "},         // F3 0F 5C
    {0xF3, 0x5D, "minss   #Vx , #Wd "},         // F3 0F 5D
    {0xF3, 0x5E, "divss   #Vx , #Wd "},         // F3 0F 5E
    {0xF3, 0x5F, "maxss   #Vx , #Wd "},         // F3 0F 5F
    {0xF3, 0x6F, "movdqu  #Vx , #Wx "},         // F3 0F 6F
    {0xF3, 0x70, "pshufhw #Vx , #Wx , #Ib "},   // F3 0F 70
    {0xF3, 0x7E, "movq    #Vx , #Wq "},         // F3 0F 7E
    {0xF3, 0x7F, "movdqu  #Wx , #Vx "},         // F3 0F 7F
    {0xF3, 0xB8, "popcnt  #Gv , #Ev "},         // F3 0F B8
    {0xF3, 0xC2, "cmpss   #Vx , #Wd , #Ib "},   // F3 0F C2
    {0xF3, 0xD6, "movq2dq #Vx , #Qq "},         // F3 0F D6
    {0xF3, 0xE6, "cvtdq2pd #Vx , #Wq "},        // F3 0F E6
    {0xF2, 0x10, "movsd   #Vx , #Wq "},         // F2 0F 10
    {0xF2, 0x11, "movsd   #Wq , #Vx "},         // F2 0F 11
    {0xF2, 0x12, "movddup #Vx , #Wq "},         // F2 0F 12
    {0xF2, 0x2A, "cvtsi2sd #Vx , #Ey "},        // F2 0F 2A
    {0xF2, 0x2C, "cvttsd2si #Gy , #Wq "},       // F2 0F 2C
    {0xF2, 0x2D, "cvtsd2si #Gy , #Wq "},        // F2 0F 2D
    {0xF2, 0x51, "sqrtsd  #Vx , #Wq "},         // F2 0F 51
    {0xF2, 0x58, "addsd   #Vx , #Wq "},         // F2 0F 58
    {0xF2, 0x59, "mulsd   #Vx , #Wq "},         // F2 0F 59
    {0xF2, 0x5A, "cvtsd2ss #Vx , #Wq "},        // F2 0F 5A
    {0xF2, 0x5C, "subsd   #Vx , #Wq "},         // F2 0F 5C
    {0xF2, 0x5D, "minsd   #Vx , #Wq "},         // F2 0F 5D
    {0xF2, 0x5E, "divsd   #Vx , #Wq "},         // F2 0F 5E
    {0xF2, 0x5F, "maxsd   #Vx , #Wq "},         // F2 0F 5F
    {0xF2, 0x70, "pshuflw #Vx , #Wx , #Ib "},   // F2 0F 70
    {0xF2, 0x7C, "haddps  #Vx , #Wx "},         // F2 0F 7C
    {0xF2, 0x7D, "hsubps  #Vx , #Wx "},         // F2 0F 7D
    {0xF2, 0xC2, "cmpsd   #Vx , #Wq , #Ib "},   // F2 0F C2
    {0xF2, 0xD0, "addsubps #Vx , #Wx "},        // F2 0F D0
    {0xF2, 0xD6, "movdq2q #Pq , #Wx "},         // F2 0F D6
    {0xF2, 0xE6, "cvtpd2dq #Vx , #Wx "},        // F2 0F E6
    {0xF2, 0xF0, "lddqu   #Vx , #Mx "},         // F2 0F F0
}};

const std::array<PrefixedTemplate, 68> ThreeByte38Templates = {{
    {0x00, 0x00, "pshufb  #Pq , #Qq "},         // 0F 38 00
    {0x00, 0x01, "phaddw  #Pq , #Qq "},         // 0F 38 01
    {0x00, 0x02, "phaddd  #Pq , #Qq "},         // 0F 38 02
    {0x00, 0x03, "phaddsw #Pq , #Qq "},         // 0F 38 03
    {0x00, 0x04, "pmaddubsw #Pq , #Qq "},       // 0F 38 04
    {0x00, 0x05, "phsubw  #Pq , #Qq "},         // 0F 38 05
    {0x00, 0x06, "phsubd  #Pq , #Qq "},         // 0F 38 06
    {0x00, 0x07, "phsubsw #Pq , #Qq "},         // 0F 38 07
    {0x00, 0x08, "psignb  #Pq , #Qq "},         // 0F 38 08
    {0x00, 0x09, "psignw  #Pq , #Qq "},         // 0F 38 09
    {0x00, 0x0A, "psignd  #Pq , #Qq "},         // 0F 38 0A
    {0x00, 0x0B, "pmulhrsw #Pq , #Qq "},        // 0F 38 0B
    {0x00, 0x1C, "pabsb   #Pq , #Qq "},         // 0F 38 1C
    {0x00, 0x1D, "pabsw   #Pq , #Qq "},         // 0F 38 1D
    {0x00, 0x1E, "pabsd   #Pq , #Qq "},         // 0F 38 1E
    {0x66, 0x00, "pshufb  #Vx , #Wx "},         // 66 0F 38 00
    {0x66, 0x01, "phaddw  #Vx , #Wx "},         // 66 0F 38 01
    {0x66, 0x02, "phaddd  #Vx , #Wx "},         // 66 0F 38 02
    {0x66, 0x03, "phaddsw #Vx , #Wx "},         // 66 0F 38 03
    {0x66, 0x04, "pmaddubsw #Vx , #Wx "},       // 66 0F 38 04
    {0x66, 0x05, "phsubw  #Vx , #Wx "},         // 66 0F 38 05
    {0x66, 0x06, "phsubd  #Vx , #Wx "},         // 66 0F 38 06
    {0x66, 0x07, "phsubsw #Vx , #Wx "},         // 66 0F 38 07
    {0x66, 0x08, "psignb  #Vx , #Wx "},         // 66 0F 38 08
    {0x66, 0x09, "psignw  #Vx , #Wx "},         // 66 0F 38 09
    {0x66, 0x0A, "psignd  #Vx , #Wx "},         // 66 0F 38 0A
    {0x66, 0x0B, "pmulhrsw #Vx , #Wx "},        // 66 0F 38 0B
    {0x66, 0x10, "pblendvb #Vx , #Wx , xmm0"},  // 66 0F 38 10
    {0x66, 0x14, "blendvps #Vx , #Wx , xmm0"},  // 66 0F 38 14
    {0x66, 0x15, "blendvpd #Vx , #Wx , xmm0"},  // 66 0F 38 15
    {0x66, 0x17, "ptest   #Vx , #Wx "},         // 66 0F 38 17
    {0x66, 0x1C, "pabsb   #Vx , #Wx "},         // 66 0F 38 1C
    {0x66, 0x1D, "pabsw   #Vx , #Wx "},         // 66 0F 38 1D
    {0x66, 0x1E, "pabsd   #Vx , #Wx "},         // 66 0F 38 1E
    {0x66, 0x20, "pmovsxbw #Vx , #Wq "},        // 66 0F 38 20
    {0x66, 0x21, "pmovsxbd #Vx , #Wd "},        // 66 0F 38 21
    {0x66, 0x22, "pmovsxbq #Vx , #Ww "},        // 66 0F 38 22
    {0x66, 0x23, "pmovsxwd #Vx , #Wq "},        // 66 0F 38 23
    {0x66, 0x24, "pmovsxwq #Vx , #Wd "},        // 66 0F 38 24
    {0x66, 0x25, "pmovsxdq #Vx , #Wq "},        // 66 0F 38 25
    {0x66, 0x28, "pmuldq  #Vx , #Wx "},         // 66 0F 38 28
    {0x66, 0x29, "pcmpeqq #Vx , #Wx "},         // 66 0F 38 29
    {0x66, 0x2A, "movntdqa #Vx , #Mx "},        // 66 0F 38 2A
    {0x66, 0x2B, "packusdw #Vx , #Wx "},        // 66 0F 38 2B
    {0x66, 0x30, "pmovzxbw #Vx , #Wq "},        // 66 0F 38 30
    {0x66, 0x31, "pmovzxbd #Vx , #Wd "},        // 66 0F 38 31
    {0x66, 0x32, "pmovzxbq #Vx , #Ww "},        // 66 0F 38 32
    {0x66, 0x33, "pmovzxwd #Vx , #Wq "},        // 66 0F 38 33
    {0x66, 0x34, "pmovzxwq #Vx , #Wd "},        // 66 0F 38 34
    {0x66, 0x35, "pmovzxdq #Vx , #Wq "},        // 66 0F 38 35
    {0x66, 0x37, "pcmpgtq #Vx , #Wx "},         // 66 0F 38 37
    {0x66, 0x38, "pminsb  #Vx , #Wx "},         // 66 0F 38 38
    {0x66, 0x39, "pminsd  #Vx , #Wx "},         // 66 0F 38 39
    {0x66, 0x3A, "pminuw  #Vx , #Wx "},         // 66 0F 38 3A
    {0x66, 0x3B, "pminud  #Vx , #Wx "},         // 66 0F 38 3B
    {0x66, 0x3C, "pmaxsb  #Vx , #Wx "},         // 66 0F 38 3C
    {0x66, 0x3D, "pmaxsd  #Vx , #Wx "},         // 66 0F 38 3D
    {0x66, 0x3E, "pmaxuw  #Vx , #Wx "},         // 66 0F 38 3E
    {0x66, 0x3F, "pmaxud  #Vx , #Wx "},         // 66 0F 38 3F
    {0x66, 0x40, "pmulld  #Vx , #Wx "},         // 66 0F 38 40
    {0x66, 0x41, "phminposuw #Vx , #Wx "},      // 66 0F 38 41
    {0x66, 0xDB, "aesimc  #Vx , #Wx "},         // 66 0F 38 DB
    {0x66, 0xDC, "aesenc  #Vx , #Wx "},         // 66 0F 38 DC
    {0x66, 0xDD, "aesenclast #Vx , #Wx "},      // 66 0F 38 DD
    {0x66, 0xDE, "aesdec  #Vx , #Wx "},         // 66 0F 38 DE
    {0x66, 0xDF, "aesdeclast #Vx , #Wx "},      // 66 0F 38 DF
    {0xF2, 0xF0, "crc32   #Gy , #Eb "},         // F2 0F 38 F0
    {0xF2, 0xF1, "crc32   #Gy , #Ev "},         // F2 0F 38 F1
}};

const std::array<PrefixedTemplate, 25> ThreeByte3ATemplates = {{
    {0x00, 0x0F, "palignr #Pq , #Qq , #Ib "},   // 0F 3A 0F
    {0x66, 0x08, "roundps #Vx , #Wx , #Ib "},   // 66 0F 3A 08
    {0x66, 0x09, "roundpd #Vx , #Wx , #Ib "},   // 66 0F 3A 09
    {0x66, 0x0A, "roundss #Vx , #Wd , #Ib "},   // 66 0F 3A 0A
    {0x66, 0x0B, "roundsd #Vx , #Wq , #Ib "},   // 66 0F 3A 0B
    {0x66, 0x0C, "blendps #Vx , #Wx , #Ib "},   // 66 0F 3A 0C
    {0x66, 0x0D, "blendpd #Vx , #Wx , #Ib "},   // 66 0F 3A 0D
    {0x66, 0x0E, "pblendw #Vx , #Wx , #Ib "},   // 66 0F 3A 0E
    {0x66, 0x0F, "palignr #Vx , #Wx , #Ib "},   // 66 0F 3A 0F
    {0x66, 0x14, "@kf"},                        // 66 0F 3A 14
    {0x66, 0x15, "@kg"},                        // 66 0F 3A 15
    {0x66, 0x16, "pextr@o4  #Ey , #Vx , #Ib "}, // 66 0F 3A 16
    {0x66, 0x17, "extractps #Ed , #Vx , #Ib "}, // 66 0F 3A 17
    {0x66, 0x20, "@kh"},                        // 66 0F 3A 20
    {0x66, 0x21, "insertps #Vx , #Wd , #Ib "},  // 66 0F 3A 21
    {0x66, 0x22, "pinsr@o4  #Vx , #Ey , #Ib "}, // 66 0F 3A 22
    {0x66, 0x40, "dpps    #Vx , #Wx , #Ib "},   // 66 0F 3A 40
    {0x66, 0x41, "dppd    #Vx , #Wx , #Ib "},   // 66 0F 3A 41
    {0x66, 0x42, "mpsadbw #Vx , #Wx , #Ib "},   // 66 0F 3A 42
    {0x66, 0x44, "pclmulqdq #Vx , #Wx , #Ib "}, // 66 0F 3A 44
    {0x66, 0x60, "pcmpestrm #Vx , #Wx , #Ib "}, // 66 0F 3A 60
    {0x66, 0x61, "pcmpestri #Vx , #Wx , #Ib "}, // 66 0F 3A 61
    {0x66, 0x62, "pcmpistrm #Vx , #Wx , #Ib "}, // 66 0F 3A 62
    {0x66, 0x63, "pcmpistri #Vx , #Wx , #Ib "}, // 66 0F 3A 63
    {0x66, 0xDF, "aeskeygenassist #Vx , #Wx , #Ib "}, // 66 0F 3A DF
}};

const std::array<std::string_view, 18> SplitTemplates = {
    "movlps  #Vx , #Mq ",         // a, 0F 12: memory
    "movhlps #Vx , #Wx ",         // a, 0F 12: mod 3
    "movhps  #Vx , #Mq ",         // b, 0F 16: memory
    "movlhps #Vx , #Wx ",         // b, 0F 16: mod 3
    "@gm",                        // c, 0F AE: memory
    "@gn",                        // c, 0F AE: mod 3
    "pinsrw  #Pq , #Mw , #Ib ",   // d, 0F C4: memory
    "pinsrw  #Pq , #Ed , #Ib ",   // d, 0F C4: mod 3
    "pinsrw  #Vx , #Mw , #Ib ",   // e, 66 0F C4: memory
    "pinsrw  #Vx , #Ed , #Ib ",   // e, 66 0F C4: mod 3
    "pextrb  #Mb , #Vx , #Ib ",   // f, 66 0F 3A 14: memory
    "pextrb  #Ed , #Vx , #Ib ",   // f, 66 0F 3A 14: mod 3
    "pextrw  #Mw , #Vx , #Ib ",   // g, 66 0F 3A 15: memory
    "pextrw  #Ed , #Vx , #Ib ",   // g, 66 0F 3A 15: mod 3
    "pinsrb  #Vx , #Mb , #Ib ",   // h, 66 0F 3A 20: memory
    "pinsrb  #Vx , #Ed , #Ib ",   // h, 66 0F 3A 20: mod 3
    "nop",                        // i, 90 in 64-bit code: no REX.B
    "xchg    @eax, @rax",         // i, 90 in 64-bit code: REX.B
};

const std::array<VexTemplate, 15> VexTemplates = {{
    {'v', 1, 0x77, 0x77, "%c  vex"},          // vzeroupper, vzeroall: no ModRM
    {'v', 1, 0x70, 0x73, "%c  vex@ym@yb"},    // shuffles and shifts by an immediate
    {'v', 1, 0xC2, 0xC2, "%c  vex@ym@yb"},    // compares
    {'v', 1, 0xC4, 0xC6, "%c  vex@ym@yb"},    // pinsrw, pextrw, shufps
    {'v', 1, 0x00, 0xFF, "%c  vex@ym"},
    {'v', 2, 0x00, 0xFF, "%c  vex@ym"},
    {'v', 3, 0x00, 0xFF, "%c  vex@ym@yb"},    // every row of map 0F 3A has an immediate
    {'v', 0, 0x00, 0xFF, "%c  vex"},          // no such map: the prefix alone
    {'e', 1, 0x70, 0x73, "%c  evex@ym@yb"},
    {'e', 1, 0xC2, 0xC2, "%c  evex@ym@yb"},
    {'e', 1, 0xC4, 0xC6, "%c  evex@ym@yb"},
    {'e', 1, 0x00, 0xFF, "%c  evex@ym"},
    {'e', 2, 0x00, 0xFF, "%c  evex@ym"},
    {'e', 3, 0x00, 0xFF, "%c  evex@ym@yb"},
    {'e', 0, 0x00, 0xFF, "%c  evex"},
}};
// clang-format on

}  // namespace quiva
