// The console graphics library calls the system uses (libgraph), over the GS stand-in (platform/gs/gs.h).
//
// GS registers are 64-bit values in the GS's own layouts: each register type below is a union of the word
// (value) and its fields. The environment records are GIF PACKED A+D data: every register value is
// followed by its 64-bit register address, in the order the GS receives them.
//
// Display: interlaced PAL; sceGsSetDefDispEnv uses read circuit 2 (PMODE EN2) and sceGsPutDispEnv writes
// the same buffer and rectangle to both circuits' DISPFB/DISPLAY. Drawing environments and clears go to the
// GS as PATH3 when put; a store image reads GS local memory back into main memory.
#pragma once
#include <cstdint>

#define KV_GS_REG(name, fields)                                                                              \
    union name {                                                                                             \
        uint64_t value;                                                                                      \
        struct {                                                                                             \
            fields                                                                                           \
        };                                                                                                   \
    };                                                                                                       \
    static_assert(sizeof(name) == 8)

// Privileged registers.
KV_GS_REG(sceGsPmode, uint64_t EN1 : 1; uint64_t EN2 : 1; uint64_t CRTMD : 3; uint64_t MMOD : 1;
          uint64_t AMOD : 1; uint64_t SLBG : 1; uint64_t ALP : 8; uint64_t : 48;);
KV_GS_REG(sceGsSmode2, uint64_t INT : 1; uint64_t FFMD : 1; uint64_t DPMS : 2; uint64_t : 60;);
KV_GS_REG(sceGsDispfb, uint64_t FBP : 9; uint64_t FBW : 6; uint64_t PSM : 5; uint64_t : 12; uint64_t DBX : 11;
          uint64_t DBY : 11; uint64_t : 10;);
KV_GS_REG(sceGsDisplay, uint64_t DX : 12; uint64_t DY : 11; uint64_t MAGH : 4; uint64_t MAGV : 2;
          uint64_t : 3; uint64_t DW : 12; uint64_t DH : 11; uint64_t : 9;);
KV_GS_REG(sceGsBgcolor, uint64_t R : 8; uint64_t G : 8; uint64_t B : 8; uint64_t : 40;);

// General-purpose registers.
KV_GS_REG(sceGsFrame, uint64_t FBP : 9; uint64_t : 7; uint64_t FBW : 6; uint64_t : 2; uint64_t PSM : 6;
          uint64_t : 2; uint64_t FBMSK : 32;);
KV_GS_REG(sceGsZbuf, uint64_t ZBP : 9; uint64_t : 15; uint64_t PSM : 4; uint64_t : 4; uint64_t ZMSK : 1;
          uint64_t : 31;);
KV_GS_REG(sceGsXyoffset, uint64_t OFX : 16; uint64_t : 16; uint64_t OFY : 16; uint64_t : 16;);
KV_GS_REG(sceGsScissor, uint64_t SCAX0 : 11; uint64_t : 5; uint64_t SCAX1 : 11; uint64_t : 5;
          uint64_t SCAY0 : 11; uint64_t : 5; uint64_t SCAY1 : 11; uint64_t : 5;);
KV_GS_REG(sceGsPrmodecont, uint64_t AC : 1; uint64_t : 63;);
KV_GS_REG(sceGsColclamp, uint64_t CLAMP : 1; uint64_t : 63;);
KV_GS_REG(sceGsDthe, uint64_t DTHE : 1; uint64_t : 63;);
KV_GS_REG(sceGsTest, uint64_t ATE : 1; uint64_t ATST : 3; uint64_t AREF : 8; uint64_t AFAIL : 2;
          uint64_t DATE : 1; uint64_t DATM : 1; uint64_t ZTE : 1; uint64_t ZTST : 2; uint64_t : 45;);
KV_GS_REG(sceGsAlpha, uint64_t A : 2; uint64_t B : 2; uint64_t C : 2; uint64_t D : 2; uint64_t : 24;
          uint64_t FIX : 8; uint64_t : 24;);
KV_GS_REG(sceGsPabe, uint64_t PABE : 1; uint64_t : 63;);
KV_GS_REG(sceGsTexa, uint64_t TA0 : 8; uint64_t : 7; uint64_t AEM : 1; uint64_t : 16; uint64_t TA1 : 8;
          uint64_t : 24;);
KV_GS_REG(sceGsFba, uint64_t FBA : 1; uint64_t : 63;);
KV_GS_REG(sceGsPrim, uint64_t PRIM : 3; uint64_t IIP : 1; uint64_t TME : 1; uint64_t FGE : 1;
          uint64_t ABE : 1; uint64_t AA1 : 1; uint64_t FST : 1; uint64_t CTXT : 1; uint64_t FIX : 1;
          uint64_t : 53;);
KV_GS_REG(sceGsRgbaq, uint64_t R : 8; uint64_t G : 8; uint64_t B : 8; uint64_t A : 8;
          uint64_t Q : 32;);                                             // Q: float bits
KV_GS_REG(sceGsXyz, uint64_t X : 16; uint64_t Y : 16; uint64_t Z : 32;); // X, Y: 12.4 fixed point
KV_GS_REG(sceGsUv, uint64_t U : 14; uint64_t : 2; uint64_t V : 14; uint64_t : 34;);
KV_GS_REG(sceGsTex0, uint64_t TBP0 : 14; uint64_t TBW : 6; uint64_t PSM : 6; uint64_t TW : 4; uint64_t TH : 4;
          uint64_t TCC : 1; uint64_t TFX : 2; uint64_t CBP : 14; uint64_t CPSM : 4; uint64_t CSM : 1;
          uint64_t CSA : 5; uint64_t CLD : 3;);
KV_GS_REG(sceGsTex1, uint64_t LCM : 1; uint64_t : 1; uint64_t MXL : 3; uint64_t MMAG : 1; uint64_t MMIN : 3;
          uint64_t MTBA : 1; uint64_t : 9; uint64_t L : 2; uint64_t : 11; uint64_t K : 12; uint64_t : 20;);
KV_GS_REG(sceGsClamp, uint64_t WMS : 2; uint64_t WMT : 2; uint64_t MINU : 10; uint64_t MAXU : 10;
          uint64_t MINV : 10; uint64_t MAXV : 10; uint64_t : 20;);
KV_GS_REG(sceGsBitbltbuf, uint64_t SBP : 14; uint64_t : 2; uint64_t SBW : 6; uint64_t : 2; uint64_t SPSM : 6;
          uint64_t : 2; uint64_t DBP : 14; uint64_t : 2; uint64_t DBW : 6; uint64_t : 2; uint64_t DPSM : 6;
          uint64_t : 2;);
KV_GS_REG(sceGsTrxpos, uint64_t SSAX : 11; uint64_t : 5; uint64_t SSAY : 11; uint64_t : 5; uint64_t DSAX : 11;
          uint64_t : 5; uint64_t DSAY : 11; uint64_t DIR : 2; uint64_t : 3;);
KV_GS_REG(sceGsTrxreg, uint64_t RRW : 12; uint64_t : 20; uint64_t RRH : 12; uint64_t : 20;);
KV_GS_REG(sceGsTrxdir, uint64_t XDIR : 2; uint64_t : 62;);
KV_GS_REG(sceGsTexflush, uint64_t : 64;);
KV_GS_REG(sceGsFinish, uint64_t : 64;);

// GIF tag (one qword). FLG 0 PACKED, 1 REGLIST, 2 IMAGE; NREG 0 means 16; REGS0 is used first.
struct alignas(16) sceGifTag {
    uint64_t NLOOP : 15;
    uint64_t EOP : 1;
    uint64_t : 30;
    uint64_t PRE : 1;
    uint64_t PRIM : 11;
    uint64_t FLG : 2;
    uint64_t NREG : 4;
    uint64_t REGS;
};
static_assert(sizeof(sceGifTag) == 16);

// GIF register descriptors and GS register addresses used by the records.
enum : uint64_t {
    GIF_PACKED = 0,
    GIF_REGLIST = 1,
    GIF_IMAGE = 2,
    GIF_REG_PRIM = 0x0,
    GIF_REG_RGBAQ = 0x1,
    GIF_REG_ST = 0x2,
    GIF_REG_UV = 0x3,
    GIF_REG_XYZF2 = 0x4,
    GIF_REG_XYZ2 = 0x5,
    GIF_REG_AD = 0xE,
    GIF_REG_NOP = 0xF,
};
enum : uint64_t {
    GS_PRIM = 0x00,
    GS_RGBAQ = 0x01,
    GS_ST = 0x02,
    GS_UV = 0x03,
    GS_XYZF2 = 0x04,
    GS_XYZ2 = 0x05,
    GS_TEX0_1 = 0x06,
    GS_TEX0_2 = 0x07,
    GS_CLAMP_1 = 0x08,
    GS_CLAMP_2 = 0x09,
    GS_TEX1_1 = 0x14,
    GS_TEX1_2 = 0x15,
    GS_XYOFFSET_1 = 0x18,
    GS_XYOFFSET_2 = 0x19,
    GS_PRMODECONT = 0x1A,
    GS_TEXCLUT = 0x1C,
    GS_TEXA = 0x3B,
    GS_TEXFLUSH = 0x3F,
    GS_SCISSOR_1 = 0x40,
    GS_SCISSOR_2 = 0x41,
    GS_ALPHA_1 = 0x42,
    GS_ALPHA_2 = 0x43,
    GS_DTHE = 0x45,
    GS_COLCLAMP = 0x46,
    GS_TEST_1 = 0x47,
    GS_TEST_2 = 0x48,
    GS_PABE = 0x49,
    GS_FBA_1 = 0x4A,
    GS_FBA_2 = 0x4B,
    GS_FRAME_1 = 0x4C,
    GS_FRAME_2 = 0x4D,
    GS_ZBUF_1 = 0x4E,
    GS_ZBUF_2 = 0x4F,
    GS_BITBLTBUF = 0x50,
    GS_TRXPOS = 0x51,
    GS_TRXREG = 0x52,
    GS_TRXDIR = 0x53,
    GS_FINISH = 0x61,
};
// Privileged register addresses (EE physical).
enum : uint32_t {
    GS_PMODE = 0x12000000,
    GS_SMODE1 = 0x12000010,
    GS_SMODE2 = 0x12000020,
    GS_DISPFB1 = 0x12000070,
    GS_DISPLAY1 = 0x12000080,
    GS_DISPFB2 = 0x12000090,
    GS_DISPLAY2 = 0x120000A0,
    GS_BGCOLOR = 0x120000E0,
    GS_CSR = 0x12001000,
    GS_IMR = 0x12001010,
};

// Pixel storage modes.
enum : int {
    SCE_GS_PSMCT32 = 0x00,
    SCE_GS_PSMCT24 = 0x01,
    SCE_GS_PSMCT16 = 0x02,
    SCE_GS_PSMCT16S = 0x0A,
    SCE_GS_PSMT8 = 0x13,
    SCE_GS_PSMT4 = 0x14,
    SCE_GS_PSMZ32 = 0x30,
    SCE_GS_PSMZ24 = 0x31,
    SCE_GS_PSMZ16 = 0x32,
    SCE_GS_PSMZ16S = 0x3A,
};

struct sceGsDispEnv {
    sceGsPmode pmode;
    sceGsSmode2 smode2;
    sceGsDispfb dispfb;
    sceGsDisplay display;
    sceGsBgcolor bgcolor;
};

// Eight A+D pairs of one drawing context.
struct alignas(16) sceGsDrawEnv1 {
    sceGsFrame frame1;
    uint64_t frame1addr;
    sceGsZbuf zbuf1;
    uint64_t zbuf1addr;
    sceGsXyoffset xyoffset1;
    uint64_t xyoffset1addr;
    sceGsScissor scissor1;
    uint64_t scissor1addr;
    sceGsPrmodecont prmodecont;
    uint64_t prmodecontaddr;
    sceGsColclamp colclamp;
    uint64_t colclampaddr;
    sceGsDthe dthe;
    uint64_t dtheaddr;
    sceGsTest test1;
    uint64_t test1addr;
};
struct alignas(16) sceGsDrawEnv2 {
    sceGsFrame frame2;
    uint64_t frame2addr;
    sceGsZbuf zbuf2;
    uint64_t zbuf2addr;
    sceGsXyoffset xyoffset2;
    uint64_t xyoffset2addr;
    sceGsScissor scissor2;
    uint64_t scissor2addr;
    sceGsPrmodecont prmodecont;
    uint64_t prmodecontaddr;
    sceGsColclamp colclamp;
    uint64_t colclampaddr;
    sceGsDthe dthe;
    uint64_t dtheaddr;
    sceGsTest test2;
    uint64_t test2addr;
};
static_assert(sizeof(sceGsDrawEnv1) == 128 && sizeof(sceGsDrawEnv2) == 128);

// Six A+D pairs: a sprite over a rectangle, its depth test around it.
struct alignas(16) sceGsClear {
    sceGsTest testa;
    uint64_t testaaddr;
    sceGsPrim prim;
    uint64_t primaddr;
    sceGsRgbaq rgbaq;
    uint64_t rgbaqaddr;
    sceGsXyz xyz2a;
    uint64_t xyz2aaddr;
    sceGsXyz xyz2b;
    uint64_t xyz2baddr;
    sceGsTest testb;
    uint64_t testbaddr;
};
static_assert(sizeof(sceGsClear) == 96);

// Four A+D pairs: ALPHA, PABE, TEXA, FBA of one context.
struct alignas(16) sceGsAlphaEnv {
    sceGsAlpha alpha1;
    uint64_t alpha1addr;
    sceGsPabe pabe;
    uint64_t pabeaddr;
    sceGsTexa texa;
    uint64_t texaaddr;
    sceGsFba fba1;
    uint64_t fba1addr;
};
struct alignas(16) sceGsAlphaEnv2 {
    sceGsAlpha alpha2;
    uint64_t alpha2addr;
    sceGsPabe pabe;
    uint64_t pabeaddr;
    sceGsTexa texa;
    uint64_t texaaddr;
    sceGsFba fba2;
    uint64_t fba2addr;
};
static_assert(sizeof(sceGsAlphaEnv) == 64 && sizeof(sceGsAlphaEnv2) == 64);

// A local-to-host transfer: VIF codes, GIF tag and the five A+D pairs that start it.
struct alignas(16) sceGsStoreImage {
    uint32_t vifcode[4];
    sceGifTag giftag;
    sceGsBitbltbuf bitbltbuf;
    uint64_t bitbltbufaddr;
    sceGsTrxpos trxpos;
    uint64_t trxposaddr;
    sceGsTrxreg trxreg;
    uint64_t trxregaddr;
    sceGsFinish finish;
    uint64_t finishaddr;
    sceGsTrxdir trxdir;
    uint64_t trxdiraddr;
};
static_assert(sizeof(sceGsStoreImage) == 112);

// VIF1, VU1 path and GIF mode reset.
void sceGsResetPath();

// mode 0: full reset (GS, paths), interlace inter (1 = interlaced), video mode omode (2 NTSC, 3 PAL),
// ffmode (0 field, 1 frame): SMODE2 := INT inter, FFMD ffmode; both read circuits off. mode 1: drawing
// reset (paths only; the display is left as it is and the other arguments are ignored). Returns 0.
int sceGsResetGraph(short mode, short inter, short omode, short ffmode);

// A w x h display of format psm from page 0 at (dx, dy) pixels into the visible area.
void sceGsSetDefDispEnv(sceGsDispEnv* disp, short psm, short w, short h, short dx, short dy);
// Writes PMODE, SMODE2, DISPFB1/2, DISPLAY1/2 and BGCOLOR.
void sceGsPutDispEnv(const sceGsDispEnv* disp);

// FRAME (page 0, width w / 64), ZBUF (after the frame buffer, format zpsm), XYOFFSET centred on 2048,
// SCISSOR 0..w-1 x 0..h-1, PRMODECONT AC 1, COLCLAMP 1, DTHE 0, TEST: ztest 0 = depth unused (ALWAYS,
// ZBUF write mask set), 1 ALWAYS, 2 GEQUAL, 3 GREATER. Returns 8 (qwords).
int sceGsSetDefDrawEnv(sceGsDrawEnv1* draw, short psm, short w, short h, short ztest, short zpsm);
int sceGsSetDefDrawEnv2(sceGsDrawEnv2* draw, short psm, short w, short h, short ztest, short zpsm);

// ALPHA (Cs - Cd) x As + Cd, PABE pabe, TEXA TA0 0x80 / TA1 0x80, FBA 0. Returns 4 (qwords).
int sceGsSetDefAlphaEnv(sceGsAlphaEnv* ap, short pabe);
int sceGsSetDefAlphaEnv2(sceGsAlphaEnv2* ap, short pabe);

// A flat sprite of colour (r, g, b, a) and depth z over (x, y)-(x + w, y + h) in GS primitive pixels. The
// sprite is drawn with depth test ALWAYS; testb then restores the test ztest selects (as for the draw
// env). Returns 6 (qwords).
int sceGsSetDefClear(sceGsClear* cp, short ztest, short x, short y, short w, short h, int r, int g, int b,
                     int a, unsigned z);
int sceGsSetDefClear2(sceGsClear* cp, short ztest, short x, short y, short w, short h, int r, int g, int b,
                      int a, unsigned z);

// XYOFFSET so that (centerx, centery) is the middle of the env's scissor area; + half a pixel in Y when
// halfoff is non-zero (the odd field).
void sceGsSetHalfOffset(sceGsDrawEnv1* draw, short centerx, short centery, short halfoff);
void sceGsSetHalfOffset2(sceGsDrawEnv2* draw, short centerx, short centery, short halfoff);

// Sends the GIF packet starting at giftag (tags to EOP, in console memory) over PATH3. Returns 0, -1
// for a packet outside console memory.
int sceGsPutDrawEnv(const sceGifTag* giftag);

// Waits (pumping) for the next vertical blank; returns the CSR FIELD bit of the field now displayed.
int sceGsSyncV(int mode);
// Waits (pumping) until the DMA channels to the GS are idle. Returns 0.
int sceGsSyncPath(int mode, unsigned short timeout);

// A local-to-host transfer of the w x h rectangle at (x, y) of the buffer at block sbp (width sbw x 64,
// format spsm). Returns 7 (qwords).
int sceGsSetDefStoreImage(sceGsStoreImage* sp, short sbp, short sbw, short spsm, short x, short y, short w,
                          short h);
// Runs it into dst (16-byte aligned console memory, w x h pixels of the format). Returns 0, -1 on a
// destination outside console memory.
int sceGsExecStoreImage(const sceGsStoreImage* sp, void* dst);
