// GS register layouts, written once: the addresses of the general-purpose registers (GIF A+D and
// REGLIST descriptors) and of the privileged ones (EE physical addresses), and for each register that
// carries fields a record with bits() (pack) and of() (unpack). Packing masks every field to its width,
// so a value out of range never spills into its neighbour. Fields default to zero, Q to 1.0.
//
// Units as the hardware has them: frame and Z bases in pages (2048 words), texture, CLUT and transfer
// bases in blocks (64 words), buffer widths in 64 pixels, positions in pixels, window coordinates in 12.4
// fixed point, texel coordinates (UV) in 10.4 fixed point.
#pragma once
#include <bit>
#include <cstdint>

namespace gs::reg {

// General-purpose registers.
enum Address : uint32_t {
    PRIM = 0x00,
    RGBAQ = 0x01,
    ST = 0x02,
    UV = 0x03,
    XYZF2 = 0x04,
    XYZ2 = 0x05,
    TEX0_1 = 0x06,
    TEX0_2 = 0x07,
    CLAMP_1 = 0x08,
    CLAMP_2 = 0x09,
    FOG = 0x0A,
    XYZF3 = 0x0C,
    XYZ3 = 0x0D,
    TEX1_1 = 0x14,
    TEX1_2 = 0x15,
    TEX2_1 = 0x16,
    TEX2_2 = 0x17,
    XYOFFSET_1 = 0x18,
    XYOFFSET_2 = 0x19,
    PRMODECONT = 0x1A,
    PRMODE = 0x1B,
    TEXCLUT = 0x1C,
    SCANMSK = 0x22,
    TEXA = 0x3B,
    FOGCOL = 0x3D,
    SCISSOR_1 = 0x40,
    SCISSOR_2 = 0x41,
    ALPHA_1 = 0x42,
    ALPHA_2 = 0x43,
    DIMX = 0x44,
    DTHE = 0x45,
    COLCLAMP = 0x46,
    TEST_1 = 0x47,
    TEST_2 = 0x48,
    PABE = 0x49,
    FBA_1 = 0x4A,
    FBA_2 = 0x4B,
    FRAME_1 = 0x4C,
    FRAME_2 = 0x4D,
    ZBUF_1 = 0x4E,
    ZBUF_2 = 0x4F,
    BITBLTBUF = 0x50,
    TRXPOS = 0x51,
    TRXREG = 0x52,
    TRXDIR = 0x53,
    HWREG = 0x54,
    SIGNAL = 0x60,
    FINISH = 0x61,
    LABEL = 0x62,
};

// Privileged registers.
enum Privileged : uint32_t {
    PMODE = 0x12000000,
    SMODE2 = 0x12000020,
    DISPFB1 = 0x12000070,
    DISPLAY1 = 0x12000080,
    DISPFB2 = 0x12000090,
    DISPLAY2 = 0x120000A0,
    BGCOLOR = 0x120000E0,
    CSR = 0x12001000,
    IMR = 0x12001010,
    BUSDIR = 0x12001040,
    SIGLBLID = 0x12001080,
};

// CSR event bits (read: pending; write 1: clear), the field bit and RESET.
constexpr uint64_t CSR_SIGNAL = 1, CSR_FINISH = 2, CSR_HSINT = 4, CSR_VSINT = 8, CSR_EDWINT = 16;
constexpr uint64_t CSR_RESET = 1u << 9, CSR_FIELD = 1u << 13;

// Bits lo .. lo + width - 1 of v.
constexpr uint32_t bitsAt(uint64_t v, int lo, int width) {
    return uint32_t((v >> lo) & ((uint64_t(1) << width) - 1));
}
// x in bits lo .. lo + width - 1.
constexpr uint64_t put(uint64_t x, int lo, int width) { return (x & ((uint64_t(1) << width) - 1)) << lo; }

// The first qword of a GIF tag; the second holds the register descriptors, four bits each.
struct GifTag {
    uint32_t nloop = 0; // 0-0x7FFF
    bool eop = false;
    bool pre = false;  // prim is written to PRIM (PACKED only)
    uint32_t prim = 0; // PRIM's 11 bits
    uint32_t flg = 0;  // 0 PACKED, 1 REGLIST, 2 IMAGE
    uint32_t nreg = 0; // 0 means 16
    constexpr uint64_t bits() const {
        return put(nloop, 0, 15) | put(eop, 15, 1) | put(pre, 46, 1) | put(prim, 47, 11) | put(flg, 58, 2) |
               put(nreg, 60, 4);
    }
    static constexpr GifTag of(uint64_t v) {
        return {bitsAt(v, 0, 15),  bitsAt(v, 15, 1) != 0, bitsAt(v, 46, 1) != 0,
                bitsAt(v, 47, 11), bitsAt(v, 58, 2),      bitsAt(v, 60, 4)};
    }
};

// PRIM, and PRMODE's attribute bits (3-10).
struct Prim {
    uint32_t type = 0; // 0 point, 1 line, 2 line strip, 3 triangle, 4 strip, 5 fan, 6 sprite
    bool iip = false;  // Gouraud
    bool tme = false;  // textured
    bool fge = false;  // fogged
    bool abe = false;  // blended
    bool aa1 = false;
    bool fst = false;  // UV rather than STQ
    uint32_t ctxt = 0; // drawing context 0 or 1
    bool fix = false;
    constexpr uint64_t bits() const {
        return put(type, 0, 3) | put(iip, 3, 1) | put(tme, 4, 1) | put(fge, 5, 1) | put(abe, 6, 1) |
               put(aa1, 7, 1) | put(fst, 8, 1) | put(ctxt, 9, 1) | put(fix, 10, 1);
    }
    static constexpr Prim of(uint64_t v) {
        return {bitsAt(v, 0, 3),      bitsAt(v, 3, 1) != 0, bitsAt(v, 4, 1) != 0,
                bitsAt(v, 5, 1) != 0, bitsAt(v, 6, 1) != 0, bitsAt(v, 7, 1) != 0,
                bitsAt(v, 8, 1) != 0, bitsAt(v, 9, 1),      bitsAt(v, 10, 1) != 0};
    }
};

// RGBAQ: colour (0-255 each, 0x80 = 1.0 for alpha) and Q.
struct Rgbaq {
    uint32_t r = 0, g = 0, b = 0, a = 0;
    float q = 1.0f;
    constexpr uint64_t bits() const {
        return put(r, 0, 8) | put(g, 8, 8) | put(b, 16, 8) | put(a, 24, 8) |
               uint64_t(std::bit_cast<uint32_t>(q)) << 32;
    }
    static constexpr Rgbaq of(uint64_t v) {
        return {bitsAt(v, 0, 8), bitsAt(v, 8, 8), bitsAt(v, 16, 8), bitsAt(v, 24, 8),
                std::bit_cast<float>(uint32_t(v >> 32))};
    }
};

struct St {
    float s = 0, t = 0;
    constexpr uint64_t bits() const {
        return std::bit_cast<uint32_t>(s) | uint64_t(std::bit_cast<uint32_t>(t)) << 32;
    }
    static constexpr St of(uint64_t v) {
        return {std::bit_cast<float>(uint32_t(v)), std::bit_cast<float>(uint32_t(v >> 32))};
    }
};

// UV: texel coordinates, 10.4 fixed point (0-0x3FFF).
struct Uv {
    uint32_t u = 0, v = 0;
    constexpr uint64_t bits() const { return put(u, 0, 14) | put(v, 16, 14); }
    static constexpr Uv of(uint64_t x) { return {bitsAt(x, 0, 14), bitsAt(x, 16, 14)}; }
};

// XYZ2 / XYZ3: window position (12.4, 0-0xFFFF) and a 32-bit depth.
struct Xyz {
    uint32_t x = 0, y = 0, z = 0;
    constexpr uint64_t bits() const { return put(x, 0, 16) | put(y, 16, 16) | uint64_t(z) << 32; }
    static constexpr Xyz of(uint64_t v) { return {bitsAt(v, 0, 16), bitsAt(v, 16, 16), uint32_t(v >> 32)}; }
};

// XYZF2 / XYZF3: as XYZ with a 24-bit depth and the fog coefficient (0-255).
struct Xyzf {
    uint32_t x = 0, y = 0, z = 0, f = 0;
    constexpr uint64_t bits() const {
        return put(x, 0, 16) | put(y, 16, 16) | put(z, 32, 24) | put(f, 56, 8);
    }
    static constexpr Xyzf of(uint64_t v) {
        return {bitsAt(v, 0, 16), bitsAt(v, 16, 16), bitsAt(v, 32, 24), bitsAt(v, 56, 8)};
    }
};

// FOG: the fog coefficient (0-255) of the next vertex.
struct Fog {
    uint32_t f = 0;
    constexpr uint64_t bits() const { return put(f, 56, 8); }
    static constexpr Fog of(uint64_t v) { return {bitsAt(v, 56, 8)}; }
};

struct Tex0 {
    uint32_t tbp0 = 0; // blocks
    uint32_t tbw = 0;  // 64 texels
    uint32_t psm = 0;
    uint32_t tw = 0, th = 0; // log2 of the size, 0-10
    bool tcc = false;        // alpha from the texture
    uint32_t tfx = 0;        // 0 MODULATE, 1 DECAL, 2 HIGHLIGHT, 3 HIGHLIGHT2
    uint32_t cbp = 0;        // CLUT base, blocks
    uint32_t cpsm = 0;       // CLUT format (PSMCT32, PSMCT16, PSMCT16S)
    uint32_t csm = 0;        // CLUT storage mode 0 (CSM1) or 1 (CSM2)
    uint32_t csa = 0;        // CLUT entry offset, 16 entries
    uint32_t cld = 0;        // CLUT load control 0-5
    constexpr uint64_t bits() const {
        return put(tbp0, 0, 14) | put(tbw, 14, 6) | put(psm, 20, 6) | put(tw, 26, 4) | put(th, 30, 4) |
               put(tcc, 34, 1) | put(tfx, 35, 2) | put(cbp, 37, 14) | put(cpsm, 51, 4) | put(csm, 55, 1) |
               put(csa, 56, 5) | put(cld, 61, 3);
    }
    static constexpr Tex0 of(uint64_t v) {
        return {bitsAt(v, 0, 14), bitsAt(v, 14, 6),      bitsAt(v, 20, 6), bitsAt(v, 26, 4),
                bitsAt(v, 30, 4), bitsAt(v, 34, 1) != 0, bitsAt(v, 35, 2), bitsAt(v, 37, 14),
                bitsAt(v, 51, 4), bitsAt(v, 55, 1),      bitsAt(v, 56, 5), bitsAt(v, 61, 3)};
    }
};

// TEX2 writes these fields of TEX0 (PSM and the CLUT fields).
constexpr uint64_t kTex2Mask = 0xFFFFFFE003F00000ull;

struct Tex1 {
    uint32_t lcm = 0;  // 0: LOD from Q and K, 1: K alone
    uint32_t mxl = 0;  // highest mipmap level
    bool mmag = false; // bilinear when magnified
    uint32_t mmin = 0; // minification filter 0-5
    bool mtba = false; // mipmap bases from the level-0 base
    uint32_t l = 0;    // LOD shift 0-3
    int32_t k = 0;     // LOD offset, 1/16 (-2048 .. 2047)
    constexpr uint64_t bits() const {
        return put(lcm, 0, 1) | put(mxl, 2, 3) | put(mmag, 5, 1) | put(mmin, 6, 3) | put(mtba, 9, 1) |
               put(l, 19, 2) | put(uint32_t(k), 32, 12);
    }
    static constexpr Tex1 of(uint64_t v) {
        const int32_t k = int32_t(bitsAt(v, 32, 12));
        return {bitsAt(v, 0, 1),      bitsAt(v, 2, 3),  bitsAt(v, 5, 1) != 0,      bitsAt(v, 6, 3),
                bitsAt(v, 9, 1) != 0, bitsAt(v, 19, 2), k & 0x800 ? k - 0x1000 : k};
    }
};

struct Clamp {
    uint32_t wms = 0, wmt = 0;                       // 0 REPEAT, 1 CLAMP, 2 REGION_CLAMP, 3 REGION_REPEAT
    uint32_t minu = 0, maxu = 0, minv = 0, maxv = 0; // texels (masks and fixes for REGION_REPEAT)
    constexpr uint64_t bits() const {
        return put(wms, 0, 2) | put(wmt, 2, 2) | put(minu, 4, 10) | put(maxu, 14, 10) | put(minv, 24, 10) |
               put(maxv, 34, 10);
    }
    static constexpr Clamp of(uint64_t v) {
        return {bitsAt(v, 0, 2),   bitsAt(v, 2, 2),   bitsAt(v, 4, 10),
                bitsAt(v, 14, 10), bitsAt(v, 24, 10), bitsAt(v, 34, 10)};
    }
};

struct Test {
    bool ate = false;
    uint32_t atst = 0; // 0 NEVER, 1 ALWAYS, 2 LESS, 3 LEQUAL, 4 EQUAL, 5 GEQUAL, 6 GREATER, 7 NOTEQUAL
    uint32_t aref = 0;
    uint32_t afail = 0; // 0 KEEP, 1 FB_ONLY, 2 ZB_ONLY, 3 RGB_ONLY
    bool date = false, datm = false;
    bool zte = false;
    uint32_t ztst = 0; // 0 NEVER, 1 ALWAYS, 2 GEQUAL, 3 GREATER
    constexpr uint64_t bits() const {
        return put(ate, 0, 1) | put(atst, 1, 3) | put(aref, 4, 8) | put(afail, 12, 2) | put(date, 14, 1) |
               put(datm, 15, 1) | put(zte, 16, 1) | put(ztst, 17, 2);
    }
    static constexpr Test of(uint64_t v) {
        return {bitsAt(v, 0, 1) != 0,  bitsAt(v, 1, 3),       bitsAt(v, 4, 8),       bitsAt(v, 12, 2),
                bitsAt(v, 14, 1) != 0, bitsAt(v, 15, 1) != 0, bitsAt(v, 16, 1) != 0, bitsAt(v, 17, 2)};
    }
};

// ALPHA: (A - B) * C / 128 + D; A, B, D: 0 Cs, 1 Cd, 2 zero; C: 0 As, 1 Ad, 2 FIX (3 acts as 2).
struct Alpha {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    uint32_t fix = 0;
    constexpr uint64_t bits() const {
        return put(a, 0, 2) | put(b, 2, 2) | put(c, 4, 2) | put(d, 6, 2) | put(fix, 32, 8);
    }
    static constexpr Alpha of(uint64_t v) {
        return {bitsAt(v, 0, 2), bitsAt(v, 2, 2), bitsAt(v, 4, 2), bitsAt(v, 6, 2), bitsAt(v, 32, 8)};
    }
};

struct Frame {
    uint32_t fbp = 0; // pages
    uint32_t fbw = 0; // 64 pixels
    uint32_t psm = 0;
    uint32_t fbmsk = 0; // bits not written
    constexpr uint64_t bits() const {
        return put(fbp, 0, 9) | put(fbw, 16, 6) | put(psm, 24, 6) | uint64_t(fbmsk) << 32;
    }
    static constexpr Frame of(uint64_t v) {
        return {bitsAt(v, 0, 9), bitsAt(v, 16, 6), bitsAt(v, 24, 6), uint32_t(v >> 32)};
    }
};

struct Zbuf {
    uint32_t zbp = 0;  // pages
    uint32_t psm = 0;  // low four bits of the Z format: 0 Z32, 1 Z24, 2 Z16, 0xA Z16S
    bool zmsk = false; // Z not written
    constexpr uint64_t bits() const { return put(zbp, 0, 9) | put(psm, 24, 4) | put(zmsk, 32, 1); }
    static constexpr Zbuf of(uint64_t v) {
        return {bitsAt(v, 0, 9), bitsAt(v, 24, 4), bitsAt(v, 32, 1) != 0};
    }
};

// SCISSOR: the inclusive window rectangle, pixels (0-2047).
struct Scissor {
    uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    constexpr uint64_t bits() const {
        return put(x0, 0, 11) | put(x1, 16, 11) | put(y0, 32, 11) | put(y1, 48, 11);
    }
    static constexpr Scissor of(uint64_t v) {
        return {bitsAt(v, 0, 11), bitsAt(v, 16, 11), bitsAt(v, 32, 11), bitsAt(v, 48, 11)};
    }
};

// XYOFFSET: the window's origin in primitive coordinates, 12.4.
struct XyOffset {
    uint32_t ofx = 0, ofy = 0;
    constexpr uint64_t bits() const { return put(ofx, 0, 16) | put(ofy, 32, 16); }
    static constexpr XyOffset of(uint64_t v) { return {bitsAt(v, 0, 16), bitsAt(v, 32, 16)}; }
};

// TEXA: alpha of 24- and 16-bit texels.
struct Texa {
    uint32_t ta0 = 0; // 24-bit texels, and 16-bit ones with bit 15 clear
    bool aem = false; // black texels (RGB 0) get alpha 0
    uint32_t ta1 = 0; // 16-bit texels with bit 15 set
    constexpr uint64_t bits() const { return put(ta0, 0, 8) | put(aem, 15, 1) | put(ta1, 32, 8); }
    static constexpr Texa of(uint64_t v) {
        return {bitsAt(v, 0, 8), bitsAt(v, 15, 1) != 0, bitsAt(v, 32, 8)};
    }
};

// TEXCLUT: where CSM2 takes the CLUT from.
struct TexClut {
    uint32_t cbw = 0; // 64 pixels
    uint32_t cou = 0; // 16 pixels
    uint32_t cov = 0; // rows
    constexpr uint64_t bits() const { return put(cbw, 0, 6) | put(cou, 6, 6) | put(cov, 12, 10); }
    static constexpr TexClut of(uint64_t v) { return {bitsAt(v, 0, 6), bitsAt(v, 6, 6), bitsAt(v, 12, 10)}; }
};

struct BitBltBuf {
    uint32_t sbp = 0, sbw = 0, spsm = 0; // source: blocks, 64 pixels, format
    uint32_t dbp = 0, dbw = 0, dpsm = 0; // destination
    constexpr uint64_t bits() const {
        return put(sbp, 0, 14) | put(sbw, 16, 6) | put(spsm, 24, 6) | put(dbp, 32, 14) | put(dbw, 48, 6) |
               put(dpsm, 56, 6);
    }
    static constexpr BitBltBuf of(uint64_t v) {
        return {bitsAt(v, 0, 14),  bitsAt(v, 16, 6), bitsAt(v, 24, 6),
                bitsAt(v, 32, 14), bitsAt(v, 48, 6), bitsAt(v, 56, 6)};
    }
};

// TRXPOS: the rectangles' top-left corners, pixels, and the local-to-local scan direction.
struct TrxPos {
    uint32_t ssax = 0, ssay = 0, dsax = 0, dsay = 0;
    uint32_t dir = 0; // bit 0: rows bottom up, bit 1: columns right to left
    constexpr uint64_t bits() const {
        return put(ssax, 0, 11) | put(ssay, 16, 11) | put(dsax, 32, 11) | put(dsay, 48, 11) | put(dir, 59, 2);
    }
    static constexpr TrxPos of(uint64_t v) {
        return {bitsAt(v, 0, 11), bitsAt(v, 16, 11), bitsAt(v, 32, 11), bitsAt(v, 48, 11), bitsAt(v, 59, 2)};
    }
};

// TRXREG: the rectangle's size, pixels.
struct TrxReg {
    uint32_t rrw = 0, rrh = 0;
    constexpr uint64_t bits() const { return put(rrw, 0, 12) | put(rrh, 32, 12); }
    static constexpr TrxReg of(uint64_t v) { return {bitsAt(v, 0, 12), bitsAt(v, 32, 12)}; }
};

// SIGNAL and LABEL: the bits of id selected by mask replace those of SIGLBLID's half.
struct SigLbl {
    uint32_t id = 0, mask = 0;
    constexpr uint64_t bits() const { return id | uint64_t(mask) << 32; }
    static constexpr SigLbl of(uint64_t v) { return {uint32_t(v), uint32_t(v >> 32)}; }
};

struct Pmode {
    bool en1 = false, en2 = false; // circuits enabled
    uint32_t crtmd = 0;            // always 1 on the console
    bool mmod = false;             // blend with alp rather than circuit 1's alpha
    bool amod = false;
    bool slbg = false; // circuit 1 over BGCOLOR rather than circuit 2
    uint32_t alp = 0;  // 0-255
    constexpr uint64_t bits() const {
        return put(en1, 0, 1) | put(en2, 1, 1) | put(crtmd, 2, 3) | put(mmod, 5, 1) | put(amod, 6, 1) |
               put(slbg, 7, 1) | put(alp, 8, 8);
    }
    static constexpr Pmode of(uint64_t v) {
        return {bitsAt(v, 0, 1) != 0, bitsAt(v, 1, 1) != 0, bitsAt(v, 2, 3), bitsAt(v, 5, 1) != 0,
                bitsAt(v, 6, 1) != 0, bitsAt(v, 7, 1) != 0, bitsAt(v, 8, 8)};
    }
};

// DISPFB1 / DISPFB2: the displayed buffer and the position of the picture in it.
struct DispFb {
    uint32_t fbp = 0; // pages
    uint32_t fbw = 0; // 64 pixels
    uint32_t psm = 0;
    uint32_t dbx = 0, dby = 0; // pixels
    constexpr uint64_t bits() const {
        return put(fbp, 0, 9) | put(fbw, 9, 6) | put(psm, 15, 5) | put(dbx, 32, 11) | put(dby, 43, 11);
    }
    static constexpr DispFb of(uint64_t v) {
        return {bitsAt(v, 0, 9), bitsAt(v, 9, 6), bitsAt(v, 15, 5), bitsAt(v, 32, 11), bitsAt(v, 43, 11)};
    }
};

// DISPLAY1 / DISPLAY2: the picture on the tube, in video clocks (x) and lines (y); magh, magv, dw and
// dh hold the hardware's value (the magnification minus one, the size minus one).
struct Display {
    uint32_t dx = 0, dy = 0;
    uint32_t magh = 0, magv = 0;
    uint32_t dw = 0, dh = 0;
    constexpr uint64_t bits() const {
        return put(dx, 0, 12) | put(dy, 12, 11) | put(magh, 23, 4) | put(magv, 27, 2) | put(dw, 32, 12) |
               put(dh, 44, 11);
    }
    static constexpr Display of(uint64_t v) {
        return {bitsAt(v, 0, 12), bitsAt(v, 12, 11), bitsAt(v, 23, 4),
                bitsAt(v, 27, 2), bitsAt(v, 32, 12), bitsAt(v, 44, 11)};
    }
};

// BGCOLOR: the background behind circuit 1.
struct BgColor {
    uint32_t r = 0, g = 0, b = 0;
    constexpr uint64_t bits() const { return put(r, 0, 8) | put(g, 8, 8) | put(b, 16, 8); }
    static constexpr BgColor of(uint64_t v) { return {bitsAt(v, 0, 8), bitsAt(v, 8, 8), bitsAt(v, 16, 8)}; }
};

} // namespace gs::reg
