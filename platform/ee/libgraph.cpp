#include "platform/ee/libgraph.h"

#include "platform/ee/dmac_control.h"
#include "platform/ee/ee_memory.h"
#include "platform/ee/ee_pump.h"
#include "platform/ee/vif1.h"
#include "platform/ee/vif1_control.h"
#include "platform/ee/vu1.h"
#include "platform/gs/gs.h"

#include <cstdio>
#include <cstring>

namespace {

// Written by a full sceGsResetGraph and read by sceGsSetDefDispEnv; a display environment built
// earlier keeps the old values.
short g_interlace = 1, g_ffmode = 0;

// The raw bits, zero-extended to fit a 64-bit register field: 1.0f gives 0x3F800000.
uint64_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Height in pixels of a page of the format (pages are 64 or 128 pixels wide: widths here are in 64s).
int pageHeight(int psm) {
    switch (psm & 0x0F) {
    case 0x02:
    case 0x0A: return 64; // 16-bit
    default: return 32;   // 32/24-bit
    }
}

// Used to size a store image; formats not listed count as 32 bits.
int bitsPerPixel(int psm) {
    switch (psm) {
    case SCE_GS_PSMCT24:
    case SCE_GS_PSMZ24: return 24;
    case SCE_GS_PSMCT16:
    case SCE_GS_PSMCT16S:
    case SCE_GS_PSMZ16:
    case SCE_GS_PSMZ16S: return 16;
    case SCE_GS_PSMT8: return 8;
    case SCE_GS_PSMT4: return 4;
    default: return 32;
    }
}

// ZTE stays 1 even when depth is unused, because the GS does not permit 0. Ignoring depth is
// expressed as ALWAYS here, together with the ZMSK that defDrawEnv sets.
sceGsTest depthTest(short ztest) {
    sceGsTest t{};
    t.ZTE = 1;
    t.ZTST = ztest == 0 ? 1 : (ztest & 3); // 0: depth unused, passes always
    return t;
}

// The eight context registers; a = the context's register addresses in env order.
template <class Env> int defDrawEnv(Env* e, short psm, short w, short h, short ztest, short zpsm, int ctx) {
    // Clears the record first, so fields not set below are zero, including the frame buffer page.
    // The record is then filled as value and address pairs, which relies on the member order of
    // the environment structs matching addr.
    std::memset(e, 0, sizeof *e);
    auto* q = reinterpret_cast<uint64_t*>(e);
    // The two contexts' registers have adjacent addresses, so adding ctx selects one: GS_FRAME_1
    // 0x4C + 1 is GS_FRAME_2 0x4D. PRMODECONT, COLCLAMP and DTHE are shared by both contexts and
    // take no offset.
    const uint64_t addr[8] = {uint64_t(GS_FRAME_1 + ctx),
                              uint64_t(GS_ZBUF_1 + ctx),
                              uint64_t(GS_XYOFFSET_1 + ctx),
                              uint64_t(GS_SCISSOR_1 + ctx),
                              GS_PRMODECONT,
                              GS_COLCLAMP,
                              GS_DTHE,
                              uint64_t(GS_TEST_1 + ctx)};
    uint32_t fbw = (static_cast<uint32_t>(w) + 63) / 64;
    sceGsFrame frame{};
    frame.FBW = fbw;
    frame.PSM = psm & 0x3F;
    sceGsZbuf zbuf{};
    // Both dimensions round up to whole pages: 640 x 224 in 32-bit is 10 pages across and 7 down,
    // so depth starts at page 70. In 16-bit, with pages 64 high, it is 10 x 4 = 40.
    zbuf.ZBP = fbw * ((h + pageHeight(psm) - 1) / pageHeight(psm)); // the pages after the frame buffer
    zbuf.PSM = zpsm & 0xF;
    zbuf.ZMSK = ztest == 0;
    sceGsXyoffset xy{};
    // Offsets are in sixteenths of a pixel. For w 640 the offset is (2048 - 320) * 16 = 27648,
    // which puts primitive x 1728 at the left edge of the window.
    xy.OFX = (2048 - w / 2) * 16;
    xy.OFY = (2048 - h / 2) * 16;
    sceGsScissor sc{};
    sc.SCAX1 = w - 1;
    sc.SCAY1 = h - 1;
    sceGsPrmodecont pm{};
    pm.AC = 1;
    sceGsColclamp cc{};
    cc.CLAMP = 1;
    const uint64_t val[8] = {frame.value, zbuf.value, xy.value, sc.value,
                             pm.value,    cc.value,   0,        depthTest(ztest).value};
    for (int i = 0; i < 8; ++i) q[2 * i] = val[i], q[2 * i + 1] = addr[i];
    return 8;
}

// Same pair layout as defDrawEnv, but without clearing the record: all eight words are written
// here.
template <class Env> int defAlphaEnv(Env* e, short pabe, int ctx) {
    auto* q = reinterpret_cast<uint64_t*>(e);
    sceGsAlpha al{};
    al.A = 0, al.B = 1, al.C = 0, al.D = 1; // (Cs - Cd) x As + Cd
    sceGsTexa ta{};
    ta.TA0 = 0x80, ta.TA1 = 0x80;
    const uint64_t val[4] = {al.value, uint64_t(pabe & 1), ta.value, 0};
    const uint64_t addr[4] = {uint64_t(GS_ALPHA_1 + ctx), GS_PABE, GS_TEXA, uint64_t(GS_FBA_1 + ctx)};
    for (int i = 0; i < 4; ++i) q[2 * i] = val[i], q[2 * i + 1] = addr[i];
    return 4;
}

// The order of the pairs matters: the depth test is opened first, colour precedes the vertices,
// the second XYZ2 write draws the sprite, and only then is the test selected by ztest put back.
// Coordinates are primitive space and no XYOFFSET is added, so the caller must include the
// window's origin.
int defClear(sceGsClear* c, short ztest, short x, short y, short w, short h, int r, int g, int b, int a,
             unsigned z, int ctx) {
    sceGsTest always{};
    always.ZTE = 1, always.ZTST = 1;
    sceGsPrim prim{};
    prim.PRIM = 6; // sprite
    prim.CTXT = ctx;
    sceGsRgbaq rgbaq{};
    rgbaq.R = r & 0xFF, rgbaq.G = g & 0xFF, rgbaq.B = b & 0xFF, rgbaq.A = a & 0xFF, rgbaq.Q = floatBits(1.0f);
    sceGsXyz p0{}, p1{};
    p0.X = x * 16, p0.Y = y * 16, p0.Z = z;
    p1.X = (x + w) * 16, p1.Y = (y + h) * 16, p1.Z = z;
    const uint64_t test = GS_TEST_1 + ctx;
    const uint64_t q[12] = {always.value,
                            test,
                            prim.value,
                            GS_PRIM,
                            rgbaq.value,
                            GS_RGBAQ,
                            p0.value,
                            GS_XYZ2,
                            p1.value,
                            GS_XYZ2,
                            depthTest(ztest).value,
                            test};
    std::memcpy(c, q, sizeof q);
    return 6;
}

template <class Env> void halfOffset(Env* e, short cx, short cy, short half) {
    auto* q = reinterpret_cast<uint64_t*>(e);
    // Word 6 is the SCISSOR value and word 4 the XYOFFSET value in both environment types, so the
    // scissor must already be filled in.
    sceGsScissor sc{q[6]};
    int w = static_cast<int>(sc.SCAX1) - static_cast<int>(sc.SCAX0) + 1;
    int h = static_cast<int>(sc.SCAY1) - static_cast<int>(sc.SCAY0) + 1;
    sceGsXyoffset xy{};
    // Half the width in sixteenths is w * 8. With cx 2048 and w 640 this gives 32768 - 5120 =
    // 27648, the same as the default environment; the extra 8 in Y is half a pixel.
    xy.OFX = cx * 16 - w * 8;
    xy.OFY = cy * 16 - h * 8 + (half ? 8 : 0);
    q[4] = xy.value;
}

// Qwords of the GIF packet at p (tags to EOP), or 0 when it does not lie in console memory.
uint32_t packetQwords(const sceGifTag* p) {
    if (!ee::isConsoleAddress(p)) return 0;
    uint32_t a = ee_addr(p), n = 0;
    for (;;) {
        // Checks that the tag itself is mapped before reading it, and gives up past 2^20 qwords so
        // that a chain of tags without EOP cannot run on indefinitely.
        if (n > (1u << 20) || !ee::isMappedConsoleRange(a + n * 16, 16)) return 0;
        uint64_t lo;
        std::memcpy(&lo, reinterpret_cast<const uint8_t*>(p) + n * 16, 8);
        n += 1 + vu1::gifTagDataQwords(lo);
        if (lo & 0x8000) break;
    }
    // The loop checked only the tags; this covers the data between and after them. A real packet
    // has at least one tag, so 0 is free to mean failure.
    return ee::isMappedConsoleRange(a, n * 16) ? n : 0;
}

} // namespace

void sceGsResetPath() {
    vif1::reset();
    ee::ioWrite32(ee::reg::GIF_CTRL, 1);
}

int sceGsResetGraph(short mode, short inter, short, short ffmode) {
    sceGsResetPath();
    // Any non-zero mode stops after the path reset and leaves the stored interlace and field mode
    // as they were.
    if (mode != 0) return 0;
    gs::reset();
    g_interlace = inter & 1;
    g_ffmode = ffmode & 1;
    sceGsSmode2 sm{};
    sm.INT = g_interlace, sm.FFMD = g_ffmode;
    gs::writePrivileged(GS_SMODE2, sm.value);
    gs::writePrivileged(GS_PMODE, 0);
    gs::writePrivileged(GS_IMR, 0xFF00);
    return 0;
}

void sceGsSetDefDispEnv(sceGsDispEnv* d, short psm, short w, short h, short dx, short dy) {
    std::memset(d, 0, sizeof *d);
    d->pmode.EN2 = 1;
    d->pmode.CRTMD = 1;
    d->pmode.MMOD = 1;
    d->pmode.ALP = 0xFF;
    d->smode2.INT = g_interlace;
    d->smode2.FFMD = g_ffmode;
    d->dispfb.FBW = (w + 63) / 64;
    d->dispfb.PSM = psm & 0x1F;
    // MAGH holds the magnification minus one, rounded up so the picture spans the line: w 640
    // gives 4 clocks a pixel and MAGH 3, w 512 gives 5 and MAGH 4. Both make DW 2559. A width of
    // zero or less avoids the division.
    uint32_t magh = w > 0 ? (2560 + w - 1) / w - 1 : 0; // 2560 video clocks across a PAL line
    d->display.MAGH = magh;
    // dx is in pixels, so it is scaled to video clocks by the same magnification.
    d->display.DX = 652 + dx * (magh + 1);
    d->display.DY = 36 + dy;
    d->display.DW = w * (magh + 1) - 1;
    d->display.DH = h - 1;
}

void sceGsPutDispEnv(const sceGsDispEnv* d) {
    gs::writePrivileged(GS_PMODE, d->pmode.value);
    gs::writePrivileged(GS_SMODE2, d->smode2.value);
    gs::writePrivileged(GS_DISPFB1, d->dispfb.value);
    gs::writePrivileged(GS_DISPLAY1, d->display.value);
    gs::writePrivileged(GS_DISPFB2, d->dispfb.value);
    gs::writePrivileged(GS_DISPLAY2, d->display.value);
    gs::writePrivileged(GS_BGCOLOR, d->bgcolor.value);
}

int sceGsSetDefDrawEnv(sceGsDrawEnv1* e, short psm, short w, short h, short ztest, short zpsm) {
    return defDrawEnv(e, psm, w, h, ztest, zpsm, 0);
}
int sceGsSetDefDrawEnv2(sceGsDrawEnv2* e, short psm, short w, short h, short ztest, short zpsm) {
    return defDrawEnv(e, psm, w, h, ztest, zpsm, 1);
}
int sceGsSetDefAlphaEnv(sceGsAlphaEnv* e, short pabe) { return defAlphaEnv(e, pabe, 0); }
int sceGsSetDefAlphaEnv2(sceGsAlphaEnv2* e, short pabe) { return defAlphaEnv(e, pabe, 1); }

int sceGsSetDefClear(sceGsClear* c, short ztest, short x, short y, short w, short h, int r, int g, int b,
                     int a, unsigned z) {
    return defClear(c, ztest, x, y, w, h, r, g, b, a, z, 0);
}
int sceGsSetDefClear2(sceGsClear* c, short ztest, short x, short y, short w, short h, int r, int g, int b,
                      int a, unsigned z) {
    return defClear(c, ztest, x, y, w, h, r, g, b, a, z, 1);
}

void sceGsSetHalfOffset(sceGsDrawEnv1* e, short cx, short cy, short half) { halfOffset(e, cx, cy, half); }
void sceGsSetHalfOffset2(sceGsDrawEnv2* e, short cx, short cy, short half) { halfOffset(e, cx, cy, half); }

// The packet is measured first, because the caller passes no length.
int sceGsPutDrawEnv(const sceGifTag* tag) {
    uint32_t n = packetQwords(tag);
    if (n == 0) {
        std::printf("GS: draw environment packet at %p lies outside console memory; not sent\n",
                    static_cast<const void*>(tag));
        std::fflush(stdout);
        return -1;
    }
    gs::gifTransfer(3, tag, n);
    return 0;
}

int sceGsSyncV(int) {
    // Waits for a change in the count, so a call made just after a vertical blank still waits for
    // the next one.
    uint64_t f = ee::fieldCount();
    while (ee::fieldCount() == f) ee::pump();
    return static_cast<int>((gs::readPrivileged(GS_CSR) >> 13) & 1);
}

int sceGsSyncPath(int, unsigned short) {
    // Channel 1 is VIF1 and channel 2 is GIF, the two DMA routes to the GS.
    for (int ch = 1; ch <= 2; ++ch)
        while (ee::dmac::channel(ch)->chcr.STR) ee::pump();
    ee::pumpDue(); // completion interrupts of what just ran
    return 0;
}

int sceGsSetDefStoreImage(sceGsStoreImage* sp, short sbp, short sbw, short spsm, short x, short y, short w,
                          short h) {
    std::memset(sp, 0, sizeof *sp);
    // DIRECT covers 6 qwords, the GIF tag and its five A+D pairs; with the qword of VIF codes the
    // record is 7 long. The first three codes stay zero, which is NOP.
    sp->vifcode[3] = vif1::vifCode(vif1::VIF_DIRECT, 0, 6);
    sp->giftag.NLOOP = 5;
    sp->giftag.EOP = 1;
    sp->giftag.NREG = 1;
    sp->giftag.REGS = GIF_REG_AD;
    sp->bitbltbuf.SBP = sbp, sp->bitbltbuf.SBW = sbw, sp->bitbltbuf.SPSM = spsm;
    sp->bitbltbufaddr = GS_BITBLTBUF;
    sp->trxpos.SSAX = x, sp->trxpos.SSAY = y;
    sp->trxposaddr = GS_TRXPOS;
    sp->trxreg.RRW = w, sp->trxreg.RRH = h;
    sp->trxregaddr = GS_TRXREG;
    sp->finishaddr = GS_FINISH;
    // TRXDIR comes last because writing it starts the transfer, so the buffer, position and size
    // must already be set. XDIR 1 selects local to host.
    sp->trxdir.XDIR = 1;
    sp->trxdiraddr = GS_TRXDIR;
    return 7;
}

int sceGsExecStoreImage(const sceGsStoreImage* sp, void* dst) {
    // The size comes from the record and rounds up to whole qwords, so dst needs room for the
    // padding: 10 x 3 pixels of 24 bits is 90 bytes, or 6 qwords (96 bytes).
    uint64_t bytes = uint64_t(sp->trxreg.RRW) * sp->trxreg.RRH * bitsPerPixel(sp->bitbltbuf.SPSM) / 8;
    uint32_t qwc = static_cast<uint32_t>((bytes + 15) / 16);
    if (!ee::isConsoleAddress(dst) || !ee::isMappedConsoleRange(ee_addr(dst), qwc * 16)) {
        std::printf("GS: store image destination %p (%u qwords) lies outside console memory\n", dst, qwc);
        std::fflush(stdout);
        return -1;
    }
    // Sends from the GIF tag on, skipping the VIF codes, hence 6 qwords and not 7. This has to
    // precede readTransfer, since it sets up the transfer being read.
    gs::gifTransfer(2, &sp->giftag, 6);
    gs::readTransfer(dst, qwc);
    return 0;
}
