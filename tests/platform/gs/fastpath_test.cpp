// The rasterizer's fast paths (block fills, tiled order, texel-row reuse, four-pixel stages) against the
// general row-by-row pipeline: random primitives over random memory must leave every byte of local memory
// the same.
#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_raster.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

using namespace gs;
using namespace gstest;

namespace {

constexpr uint64_t FBA_1 = 0x4A, SCANMSK = 0x22, DTHE = 0x45, DIMX = 0x44, PRMODECONT = 0x1A, PRMODE = 0x1B;

struct Case {
    Packet setup, draw;
};

// common: only the states of the one-pass path (decoded textures, 32-bit frame without mask, no fog, no
// alpha or destination alpha test, clamped blend); every depth test, Z format and blend still varies.
// Any wrap modes and region bounds.
uint64_t randomClamp(std::mt19937& rng) {
    return reg::Clamp{uint32_t(rng() % 4),    uint32_t(rng() % 4),    uint32_t(rng() % 1024),
                      uint32_t(rng() % 1024), uint32_t(rng() % 1024), uint32_t(rng() % 1024)}
        .bits();
}
// Any texel coordinates; window positions inside the frame's reach, any depth.
uint64_t randomUv(std::mt19937& rng) {
    return reg::Uv{uint32_t(rng() % 0x4000), uint32_t(rng() % 0x4000)}.bits();
}
uint64_t randomXyz(std::mt19937& rng) {
    return reg::Xyz{uint32_t(rng() % 0x2C00), uint32_t(rng() % 0x2800), uint32_t(rng())}.bits();
}

// fogAlpha (with common): the eight-pixel spans' further states, fog and an alpha test whose fail mode
// keeps, drops or splits the frame and Z writes (never RGB_ONLY, which reads the frame's alpha).
// crossed: REGION_CLAMP on both axes with each minimum above its maximum, both inside the texture.
Case randomCase(std::mt19937& rng, bool common, bool fogAlpha = false, bool crossed = false) {
    auto pick = [&](std::initializer_list<uint32_t> v) { return *(v.begin() + rng() % v.size()); };
    auto coin = [&](int percent) { return int(rng() % 100) < percent; };
    Case c;
    Packet& s = c.setup;
    // Pages from a small set so that frame, Z and texture sometimes overlap.
    const uint32_t fpsm = common ? PSMCT32 : pick({PSMCT32, PSMCT32, PSMCT24, PSMCT16, PSMCT16S});
    const uint32_t zpsm = pick({0u, 1u, 2u, 0xAu}); // Z32, Z24, Z16, Z16S
    const uint32_t fbw = 1 + rng() % 10;
    s.ad(FRAME_1, frame(pick({0u, 40u, 100u}), fbw, fpsm,
                        common ? 0u : pick({0u, 0u, 0u, 0xFF000000u, 0x00070707u, uint32_t(rng())})));
    s.ad(ZBUF_1, reg::Zbuf{pick({100u, 200u, 300u}), zpsm, coin(30)}.bits());
    s.ad(XYOFFSET_1, reg::XyOffset{uint32_t(rng() % 64), uint32_t(rng() % 64)}.bits());
    const uint32_t sx0 = rng() % 64, sy0 = rng() % 64;
    s.ad(SCISSOR_1, scissor(sx0, sx0 + rng() % 700, sy0, sy0 + rng() % 600));
    const uint32_t ztst = coin(80) ? 1 : rng() % 4;
    const bool ate = common ? fogAlpha && coin(60) : coin(15);
    const uint32_t atst = coin(50) ? 1 : rng() % 8;
    const uint32_t aref = rng() % 256, afail = fogAlpha ? rng() % 3 : rng() % 4;
    s.ad(TEST_1, reg::Test{ate, atst, aref, afail, !common && coin(10), rng() % 2 != 0, true, ztst}.bits());
    const uint32_t abcd = rng() % 256; // A, B, C, D: two bits each
    s.ad(ALPHA_1,
         reg::Alpha{abcd & 3, abcd >> 2 & 3, abcd >> 4 & 3, abcd >> 6, uint32_t(rng() % 256)}.bits());
    s.ad(COLCLAMP, uint64_t(common || coin(80)));
    s.ad(FBA_1, uint64_t(coin(20)));
    s.ad(SCANMSK, coin(10) ? 2 + rng() % 2 : 0);
    s.ad(DTHE, uint64_t(coin(15)));
    s.ad(DIMX, uint64_t(rng()) | uint64_t(rng()) << 32);
    if (fogAlpha) s.ad(reg::FOGCOL, rng() & 0xFFFFFF);
    const uint32_t tpsm = pick({PSMCT32, PSMCT16, PSMT8});
    reg::Tex0 tex0{.tbp0 = pick({0u, 2000u, 9000u}),
                   .tbw = uint32_t(1 + rng() % 10),
                   .psm = tpsm,
                   .tw = uint32_t(2 + rng() % (common ? 7 : 9)),
                   .th = uint32_t(2 + rng() % (common ? 7 : 9)),
                   .tcc = rng() % 2 != 0,
                   .tfx = uint32_t(rng() % (common ? 2 : 4))};
    if (tpsm == PSMT8) {
        tex0.cbp = 12000;
        tex0.cld = 1;
    }
    s.ad(TEX0_1, tex0.bits());
    s.ad(TEX1_1,
         coin(50) ? reg::Tex1{.mmag = true, .mmin = 1}.bits() : reg::Tex1{}.bits()); // bilinear or not
    if (crossed) {
        const uint32_t hw = 1u << (tex0.tw - 1), hh = 1u << (tex0.th - 1);
        s.ad(CLAMP_1,
             reg::Clamp{2, 2, uint32_t(hw + rng() % hw), uint32_t(rng() % hw), uint32_t(hh + rng() % hh),
                        uint32_t(rng() % hh)}
                 .bits(),
             true);
    } else {
        s.ad(CLAMP_1, randomClamp(rng), true);
    }

    Packet& d = c.draw;
    const int prims = 1 + int(rng() % 3);
    for (int i = 0; i < prims; ++i) {
        const bool last = i + 1 == prims;
        // 0, 1: sprite; 2: sprite at one texel per pixel across; 3: triangle; 4: the 2D triangle of an
        // upright quad (q 1, s along x only, t along y only, one Z).
        const int kind = int(rng() % (common ? 5 : 4));
        if (kind == 4) {
            d.ad(PRIM, reg::Prim{.type = 3, .iip = coin(50), .tme = true, .abe = coin(40)}.bits());
            const uint32_t x0 = rng() % 0x2000, y0 = rng() % 0x2000, x1 = x0 + 16 + rng() % 0x1800,
                           y1 = y0 + 16 + rng() % 0x800;
            const float s0 = float(rng() % 2000) / 1000.0f - 0.5f, s1 = float(rng() % 2000) / 1000.0f - 0.5f;
            const float t0 = float(rng() % 2000) / 1000.0f - 0.5f, t1 = float(rng() % 2000) / 1000.0f - 0.5f;
            const uint64_t z = rng();
            const uint32_t corner[3][2] = {{x0, y0}, {x1, y0}, {x1, y1}};
            for (int k = 0; k < 3; ++k) {
                reg::Rgbaq col = reg::Rgbaq::of(rgba(rng() % 256, rng() % 256, rng() % 256, rng() % 256));
                col.q = 1.0f;
                d.ad(RGBAQ, col.bits());
                d.ad(ST, reg::St{corner[k][0] == x0 ? s0 : s1, corner[k][1] == y0 ? t0 : t1}.bits());
                d.ad(XYZ2, reg::Xyz{corner[k][0], corner[k][1], uint32_t(z)}.bits(), last && k == 2);
            }
            continue;
        }
        if (kind == 3) {
            const bool fst = coin(50);
            d.ad(PRIM, reg::Prim{.type = 3,
                                 .iip = coin(50),
                                 .tme = coin(70),
                                 .fge = common ? fogAlpha && coin(60) : coin(10),
                                 .abe = coin(40),
                                 .fst = fst}
                           .bits());
            for (int k = 0; k < 3; ++k) {
                const float q = 0.25f + float(rng() % 1000) / 500.0f;
                reg::Rgbaq col = reg::Rgbaq::of(rgba(rng() % 256, rng() % 256, rng() % 256, rng() % 256));
                col.q = q;
                d.ad(RGBAQ, col.bits());
                if (fst) {
                    d.ad(UV, randomUv(rng));
                } else {
                    const float sv = (float(rng() % 2000) / 1000.0f - 0.5f) * q,
                                tv = (float(rng() % 2000) / 1000.0f - 0.5f) * q;
                    d.ad(ST, reg::St{sv, tv}.bits());
                }
                d.ad(XYZ2, randomXyz(rng), last && k == 2);
            }
            continue;
        }
        if (kind == 2) {
            // The display copy's shape: texel step exactly 1 across, any step down, bilinear or not.
            const uint32_t x0 = rng() % 0x2000, w = 1 + rng() % 700, u0 = rng() % 0x3000, v0 = rng() % 0x3000;
            d.ad(PRIM, reg::Prim{.type = 6, .tme = coin(80), .abe = coin(20), .fst = true}.bits());
            d.ad(RGBAQ, rgba(rng() % 256, rng() % 256, rng() % 256, rng() % 256));
            d.ad(UV, reg::Uv{u0, v0}.bits());
            d.ad(XYZ2, reg::Xyz{x0, uint32_t(rng() % 0x2800), uint32_t(rng())}.bits());
            d.ad(UV, reg::Uv{u0 + w * 16, uint32_t(rng() % 0x4000)}.bits());
            d.ad(XYZ2, reg::Xyz{x0 + w * 16, uint32_t(rng() % 0x2800), uint32_t(rng())}.bits(), last);
            continue;
        }
        const bool tme = coin(40);
        d.ad(PRIM, reg::Prim{.type = 6,
                             .iip = coin(30),
                             .tme = tme,
                             .fge = common ? fogAlpha && coin(60) : coin(10),
                             .abe = coin(tme ? 20 : 10),
                             .fst = true}
                       .bits());
        d.ad(RGBAQ, rgba(rng() % 256, rng() % 256, rng() % 256, rng() % 256));
        d.ad(UV, randomUv(rng));
        d.ad(XYZ2, randomXyz(rng));
        d.ad(UV, randomUv(rng));
        d.ad(XYZ2, randomXyz(rng), i + 1 == prims);
    }
    return c;
}

std::vector<uint8_t> drawn(const Case& c, const std::vector<uint8_t>& start, bool fast) {
    gs::reset();
    std::memcpy(localMemory(), start.data(), kMemBytes);
    setFastPaths(fast);
    c.setup.send();
    c.draw.send();
    setFastPaths(true);
    const uint8_t* m = localMemory();
    return std::vector<uint8_t>(m, m + kMemBytes);
}

// The display copy's state (bilinear UV sprite, DECAL with the texture's alpha, no Z, no test, no blend,
// 32-bit frame) at one texel per pixel across, from random columns and rows, over textures that are kept
// decoded (up to 256 x 256) and sampled in place, with every wrap mode.
Case copyCase(std::mt19937& rng) {
    Case c;
    Packet& s = c.setup;
    s.ad(FRAME_1, frame(rng() % 2 ? 0u : 100u, 1 + rng() % 10, PSMCT32));
    s.ad(ZBUF_1, reg::Zbuf{.zbp = 300, .psm = 1, .zmsk = true}.bits());
    s.ad(XYOFFSET_1, reg::XyOffset{uint32_t(rng() % 64), uint32_t(rng() % 64)}.bits());
    s.ad(SCISSOR_1, scissor(rng() % 64, 700, 0, 600));
    s.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits());
    s.ad(FBA_1, uint64_t(rng() % 5 == 0));
    const uint32_t tpsm = rng() % 3 == 0 ? PSMT8 : PSMCT32;
    reg::Tex0 tex0{.tbp0 = rng() % 2 ? 2000u : 9000u,
                   .tbw = uint32_t(1 + rng() % 10),
                   .psm = tpsm,
                   .tw = uint32_t(2 + rng() % 9),
                   .th = uint32_t(2 + rng() % 9),
                   .tcc = true,
                   .tfx = 1}; // DECAL
    if (tpsm == PSMT8) {
        tex0.cbp = 12000;
        tex0.cld = 1;
    }
    s.ad(TEX0_1, tex0.bits());
    s.ad(TEX1_1, reg::Tex1{.mmag = true, .mmin = 1}.bits());
    s.ad(CLAMP_1, randomClamp(rng), true);
    const uint32_t x0 = rng() % 0x2000, w = 1 + rng() % 700, u0 = rng() % 0x3000;
    c.draw.ad(PRIM, reg::Prim{.type = 6, .tme = true, .fst = true}.bits());
    c.draw.ad(RGBAQ, rgba(128, 128, 128, 128));
    c.draw.ad(UV, reg::Uv{u0, uint32_t(rng() % 0x3000)}.bits());
    c.draw.ad(XYZ2, reg::Xyz{x0, uint32_t(rng() % 0x2000)}.bits());
    c.draw.ad(UV, reg::Uv{u0 + w * 16, uint32_t(rng() % 0x4000)}.bits());
    c.draw.ad(XYZ2, reg::Xyz{x0 + w * 16, uint32_t(rng() % 0x2800)}.bits(), true);
    return c;
}

// A vertex's colour and Q, then its UV or ST.
void vertexAttributes(Packet& d, std::mt19937& rng, bool fst) {
    reg::Rgbaq col = reg::Rgbaq::of(rgba(rng() % 256, rng() % 256, rng() % 256, rng() % 256));
    col.q = 0.25f + float(rng() % 1000) / 500.0f;
    d.ad(RGBAQ, col.bits());
    if (fst)
        d.ad(UV, randomUv(rng));
    else
        d.ad(ST, reg::St{float(rng() % 2000) / 1000.0f - 0.5f, float(rng() % 2000) / 1000.0f - 0.5f}.bits());
}

// Primitives in a row under one state, drawn with the set-up of the first (the general path prepares each
// afresh): a strip, then a sprite and a triangle sharing the strip's attributes through PRMODE, so the
// colour, the kind and the block fill change while the state does not.
Case sharedStateCase(std::mt19937& rng) {
    Case c = randomCase(rng, rng() % 2 != 0);
    Packet& d = c.draw = Packet{};
    d.ad(PRMODECONT, 0);
    const bool fst = rng() % 2 != 0;
    d.ad(PRMODE,
         reg::Prim{.iip = rng() % 2 != 0, .tme = rng() % 3 != 0, .abe = rng() % 3 == 0, .fst = fst}.bits());
    auto vertex = [&](bool end) {
        vertexAttributes(d, rng, fst);
        d.ad(XYZ2, randomXyz(rng), end);
    };
    d.ad(PRIM, reg::Prim{.type = 4}.bits());
    for (int k = 0, n = 4 + int(rng() % 9); k < n; ++k) vertex(false);
    d.ad(PRIM, reg::Prim{.type = 6}.bits());
    for (int k = 0; k < 2; ++k) vertex(false);
    d.ad(PRIM, reg::Prim{.type = 3}.bits());
    for (int k = 0; k < 3; ++k) vertex(k == 2);
    return c;
}

// A strip or fan of small triangles under one state, as a distant terrain sends them: a few pixels each,
// at any sub-pixel position, many between two rows or two columns of pixel centres, some degenerate, the
// strip wandering across the scissor's edges. Those that keep no pixel are dropped before their set-up;
// the others must come out the same.
Case smallTriangleCase(std::mt19937& rng) {
    Case c = randomCase(rng, rng() % 2 != 0);
    Packet& d = c.draw = Packet{};
    const bool fst = rng() % 2 != 0;
    d.ad(PRIM, reg::Prim{.type = uint32_t(4 + rng() % 2),
                         .iip = rng() % 2 != 0,
                         .tme = rng() % 3 != 0,
                         .abe = rng() % 3 == 0,
                         .fst = fst}
                   .bits());
    // Window position in 12.4: the strip starts anywhere up to 768 x 640 pixels and steps by up to a
    // pixel; each vertex lies up to 2.5 pixels (or, now and then, none) from that point.
    int32_t px = int32_t(rng() % 768) * 16, py = int32_t(rng() % 640) * 16;
    const int spread = rng() % 4 == 0 ? 8 : 40;
    for (int k = 0, n = 20 + int(rng() % 60); k < n; ++k) {
        px += int32_t(rng() % 33) - 12;
        py += int32_t(rng() % 33) - 12;
        const int32_t x = px + int32_t(rng() % (2 * spread + 1)) - spread,
                      y = py + int32_t(rng() % (2 * spread + 1)) - spread;
        vertexAttributes(d, rng, fst);
        d.ad(XYZ2, reg::Xyz{uint32_t(x < 0 ? 0 : x), uint32_t(y < 0 ? 0 : y), uint32_t(rng())}.bits(),
             k + 1 == n);
    }
    return c;
}

// The primitives of sharedStateCase twice, with the whole set-up sent again in between (every register
// keeps its value: the state and its prepared set-up stay) and then a few of the state's registers given
// other values (each must reach the second drawing).
Case rewrittenStateCase(std::mt19937& rng) {
    Case c = sharedStateCase(rng);
    const Case other = randomCase(rng, rng() % 2 != 0);
    const Packet first = c.draw;
    Packet& d = c.draw;
    d.q.insert(d.q.end(), c.setup.q.begin(), c.setup.q.end());
    for (int k = 0, n = 2 + int(rng() % 5); k < n; ++k) { // A+D writes: tag and data, four words each
        const size_t at = 4 * (rng() % (other.setup.q.size() / 4));
        d.q.insert(d.q.end(), other.setup.q.begin() + long(at), other.setup.q.begin() + long(at + 4));
    }
    d.q.insert(d.q.end(), first.q.begin(), first.q.end());
    return c;
}

// A palette and 16-bit texels under the inputs they alone depend on, each changed between two sprites
// while every other register stays: TEXA (the alpha of a 16-bit CLUT's colours, then of a 16-bit
// texture's), and the CLUT loaded again, from other colours, under the same TEX0.
Case paletteInputsCase(std::mt19937& rng) {
    Case c;
    Packet& s = c.setup;
    const auto texa = [&rng](Packet& p) {
        p.ad(TEXA, reg::Texa{uint32_t(rng() % 256), rng() % 2 != 0, uint32_t(rng() % 256)}.bits());
    };
    s.ad(FRAME_1, frame(0, 10, PSMCT32));
    s.ad(ZBUF_1, reg::Zbuf{.zbp = 300, .zmsk = true}.bits());
    s.ad(SCISSOR_1, scissor(0, 639, 0, 479));
    s.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits());
    texa(s);
    s.ad(CLAMP_1, 0, true);
    // 16 x 16 texels, DECAL with the texture's alpha; the 8-bit one with a 16-bit CLUT, loaded at its TEX0.
    const reg::Tex0 t16{.tbp0 = 9000, .tbw = 1, .psm = PSMCT16, .tw = 4, .th = 4, .tcc = true, .tfx = 1};
    reg::Tex0 t8 = t16;
    t8.tbp0 = 2000;
    t8.psm = PSMT8;
    t8.cbp = 12000;
    t8.cpsm = PSMCT16;
    t8.cld = 1;
    Packet& d = c.draw;
    int at = 0;
    const auto sprite = [&](bool last) { // 16 x 16 texels, one a pixel, each sprite in a place of its own
        const double x = 20 * (at % 8), y = 20 * (at / 8);
        ++at;
        d.ad(PRIM, reg::Prim{.type = 6, .tme = true, .fst = true}.bits());
        d.ad(RGBAQ, rgba(128, 128, 128, 128));
        d.ad(UV, uv(0, 0));
        d.ad(XYZ2, xyz(x, y));
        d.ad(UV, uv(16, 16));
        d.ad(XYZ2, xyz(x + 16, y + 16), last);
    };
    d.ad(TEX0_1, t8.bits());
    sprite(false);
    texa(d);
    sprite(false);
    std::vector<uint8_t> colours(16 * 16 * 2);
    for (auto& b : colours) b = uint8_t(rng());
    const Packet clut = uploadPacket(t8.cbp, 1, PSMCT16, 0, 0, 16, 16, colours);
    d.q.insert(d.q.end(), clut.q.begin(), clut.q.end());
    d.ad(TEX0_1, t8.bits());
    sprite(false);
    d.ad(TEX0_1, t16.bits());
    sprite(false);
    texa(d);
    sprite(true);
    return c;
}

// States in turn, as the terrain's two passes send theirs: three register sets (TEX0 of 4-bit textures whose
// palettes lie at one CLUT offset or another, or of 32-bit ones; a scissor; a blend) sent in a random order
// with a sprite after each, so that a state comes back after another one, and a new one follows the state
// before the last (its palette made again when that one's differs, even if the last one's is the same).
Case statesInTurnCase(std::mt19937& rng) {
    Case c = randomCase(rng, rng() % 2 != 0);
    for (const uint32_t csa : {0u, 1u}) // CLUT offsets 0 and 1 loaded from the random bytes at two places
        c.setup.ad(TEX0_1, reg::Tex0{.tbp0 = 2000,
                                     .tbw = 1,
                                     .psm = PSMT4,
                                     .tw = 4,
                                     .th = 4,
                                     .cbp = 12000 + 64 * csa,
                                     .csa = csa,
                                     .cld = 1}
                               .bits());
    struct Set {
        uint64_t tex0, scissor, alpha;
    } sets[3];
    for (Set& k : sets) {
        const uint32_t x0 = rng() % 64, y0 = rng() % 64;
        k = {reg::Tex0{.tbp0 = rng() % 2 ? 2000u : 9000u,
                       .tbw = uint32_t(1 + rng() % 4),
                       .psm = rng() % 4 ? PSMT4 : PSMCT32,
                       .tw = uint32_t(3 + rng() % 4),
                       .th = uint32_t(3 + rng() % 4),
                       .tcc = rng() % 2 != 0,
                       .tfx = uint32_t(rng() % 2),
                       .csa = uint32_t(rng() % 2)}
                 .bits(),
             scissor(x0, x0 + rng() % 700, y0, y0 + rng() % 600),
             reg::Alpha{uint32_t(rng() % 3), uint32_t(rng() % 3), uint32_t(rng() % 3), uint32_t(rng() % 3),
                        uint32_t(rng() % 256)}
                 .bits()};
    }
    Packet& d = c.draw = Packet{};
    for (int i = 0, n = 6 + int(rng() % 6); i < n; ++i) {
        const Set& k = sets[rng() % 3];
        d.ad(TEX0_1, k.tex0);
        d.ad(SCISSOR_1, k.scissor);
        d.ad(ALPHA_1, k.alpha);
        d.ad(PRIM, reg::Prim{.type = 6, .tme = true, .abe = rng() % 2 != 0, .fst = true}.bits());
        d.ad(RGBAQ, rgba(rng() % 256, rng() % 256, rng() % 256, rng() % 256));
        for (int corner = 0; corner < 2; ++corner) {
            d.ad(UV, randomUv(rng));
            d.ad(XYZ2, randomXyz(rng), corner == 1 && i + 1 == n);
        }
    }
    return c;
}

void expectSameAsGeneral(Case (*make)(std::mt19937&), int cases) {
    std::mt19937 rng(12345);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (int i = 0; i < cases; ++i) {
        const Case c = make(rng);
        const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
        size_t diff = 0;
        while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
        ASSERT_EQ(diff, fast.size()) << "case " << i << ": first differing byte at 0x" << std::hex << diff;
    }
}

TEST(GsFastPaths, RandomPrimitivesMatchTheGeneralPath) {
    expectSameAsGeneral([](std::mt19937& rng) { return randomCase(rng, false); }, 300);
}

TEST(GsFastPaths, PaletteInputsChangedAloneMatchTheGeneralPath) {
    expectSameAsGeneral(paletteInputsCase, 20);
}

TEST(GsFastPaths, StatesInTurnMatchTheGeneralPath) { expectSameAsGeneral(statesInTurnCase, 60); }

// Both widths of the one-pass spans and the display copy (eight pixels where the processor has AVX2, four
// otherwise).
class GsCommonStates : public ::testing::TestWithParam<bool> {
  protected:
    void TearDown() override { setWideSpans(true); }
};

TEST_P(GsCommonStates, MatchTheGeneralPath) {
    setWideSpans(GetParam());
    expectSameAsGeneral([](std::mt19937& rng) { return randomCase(rng, true); }, 200);
}

TEST_P(GsCommonStates, FogAndAlphaTestMatchTheGeneralPath) {
    setWideSpans(GetParam());
    expectSameAsGeneral([](std::mt19937& rng) { return randomCase(rng, true, true); }, 200);
}

// Where a clamp region's minimum lies above its maximum, a position up to the maximum takes the minimum
// and one above it the maximum, on every path.
TEST_P(GsCommonStates, CrossedClampRegionsMatchTheGeneralPath) {
    setWideSpans(GetParam());
    expectSameAsGeneral([](std::mt19937& rng) { return randomCase(rng, true, rng() % 2 != 0, true); }, 150);
}

TEST_P(GsCommonStates, PrimitivesSharingAStateMatchTheGeneralPath) {
    setWideSpans(GetParam());
    expectSameAsGeneral(sharedStateCase, 150);
}

TEST_P(GsCommonStates, SmallTrianglesMatchTheGeneralPath) {
    setWideSpans(GetParam());
    expectSameAsGeneral(smallTriangleCase, 150);
}

TEST_P(GsCommonStates, RewrittenRegistersMatchTheGeneralPath) {
    setWideSpans(GetParam());
    expectSameAsGeneral(rewrittenStateCase, 300);
}

TEST_P(GsCommonStates, DisplayCopyRowsMatchTheGeneralPath) {
    setWideSpans(GetParam());
    expectSameAsGeneral(copyCase, 60);
}

// The display copy's rows of a clamped texture, and those of a repeated one that stay inside one repeat,
// work out their columns without a table: rows whose columns end on the wrap's last one or one past it,
// start on its first one or one before it, at even and odd columns, with lengths of a last group of eight
// from one to eight, from even and odd frame pixels (the stores in pairs or not), on even and odd texture
// rows (both rows' texels read at once or not), from a 32-bit texture sampled in place and one kept decoded.
TEST_P(GsCommonStates, DisplayCopyRowsAtTheWrapEdgesMatchTheGeneralPath) {
    setWideSpans(GetParam());
    struct Wrap {
        uint32_t wms, minu, maxu; // CLAMP's mode and values across
        int first, last;          // the columns that wrap to themselves
    };
    std::mt19937 rng(777);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    int cases = 0;
    for (const uint32_t tw : {10u, 8u}) { // 10: sampled in place, 8: kept decoded
        const int size = 1 << tw;
        const Wrap wraps[] = {{1, 0, 0, 0, size - 1},
                              {2, 3, 200, 3, 200},
                              {2, 300, 100, 100, 300}, // REGION_CLAMP with its minimum above its maximum
                              {0, 0, 0, 0, size - 1},
                              {3, 63, 0, 0, 63}}; // REGION_REPEAT with mask 63 and fix 0: a repeat of 64
        for (const Wrap& w : wraps)
            // Pixel k samples columns u0 - 1 + k and u0 + k (s = u0 + k at its centre, or a quarter texel
            // less from an odd frame pixel): the row's columns are u0 - 1 .. end - 1.
            for (const int u0 : {w.first, w.first + 1, w.first + 2, w.last - 14, w.last - 15})
                for (const int end : {w.last + 1, w.last + 2, u0 + 9, u0 + 16})
                    for (const uint32_t x : {8u, 13u})
                        for (const uint32_t v : {10u, 21u}) {
                            const int width = end - u0;
                            if (u0 < 0 || width < 2 || width > 600) continue;
                            Case c;
                            Packet& s = c.setup;
                            s.ad(FRAME_1, frame(0, 10, PSMCT32));
                            s.ad(ZBUF_1, reg::Zbuf{.zbp = 300, .psm = 1, .zmsk = true}.bits());
                            s.ad(XYOFFSET_1, reg::XyOffset{0, 0}.bits());
                            s.ad(SCISSOR_1, scissor(0, 639, 0, 63));
                            s.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits());
                            s.ad(TEX0_1, reg::Tex0{.tbp0 = 2000,
                                                   .tbw = uint32_t(size / 64),
                                                   .psm = PSMCT32,
                                                   .tw = tw,
                                                   .th = 8,
                                                   .tcc = true,
                                                   .tfx = 1}
                                             .bits());
                            s.ad(TEX1_1, reg::Tex1{.mmag = true, .mmin = 1}.bits());
                            s.ad(CLAMP_1, reg::Clamp{w.wms, 1, w.minu, w.maxu, 0, 0}.bits(), true);
                            const uint32_t quarter = (x & 1) * 4, vt = v * 16 + 5; // 1/16 texel
                            Packet& d = c.draw;
                            d.ad(PRIM, reg::Prim{.type = 6, .tme = true, .fst = true}.bits());
                            d.ad(RGBAQ, rgba(128, 128, 128, 128));
                            d.ad(UV, reg::Uv{uint32_t(u0) * 16 - quarter, vt}.bits());
                            d.ad(XYZ2, reg::Xyz{x * 16, 16}.bits());
                            d.ad(UV, reg::Uv{uint32_t(end) * 16 - quarter, vt}.bits());
                            d.ad(XYZ2, reg::Xyz{(x + uint32_t(width)) * 16, 4 * 16}.bits(), true);
                            const std::vector<uint8_t> fast = drawn(c, start, true),
                                                       general = drawn(c, start, false);
                            ASSERT_TRUE(fast == general) << "tw " << tw << " wms " << w.wms << " u0 " << u0
                                                         << " end " << end << " x " << x << " v " << v;
                            ++cases;
                        }
    }
    EXPECT_GT(cases, 400);
}

// Clears (untextured flat sprites that store one colour and one Z) in every frame and Z format, filled a
// whole page or block at a time where they cover one: whole screens, rectangles that start and end inside
// blocks and pages, one row or column, a scissor cutting through pages, a buffer whose rows run past the end
// of local memory.
TEST(GsFastPaths, ClearsMatchTheGeneralPath) {
    struct Clear {
        uint32_t fpsm, zpsm; // zpsm: ZBUF's PSM field (0 Z32, 1 Z24, 2 Z16, 0xA Z16S)
        uint32_t fbp, fbw, zbp;
        uint32_t x0, y0, x1, y1; // 12.4 pixels
        uint32_t sx0, sx1, sy0, sy1;
    };
    const Clear table[] = {
        {PSMCT32, 1, 0, 10, 140, 0, 0, 640 * 16, 448 * 16, 0, 639, 0, 511}, // the race's clear
        {PSMCT32, 0, 0, 10, 140, 0, 0, 640 * 16, 512 * 16, 0, 639, 0, 511}, // Z32
        {PSMCT24, 0, 40, 4, 200, 3 * 16 + 5, 5 * 16, 200 * 16, 99 * 16 + 9, 0, 639, 0, 511},
        {PSMCT16, 2, 0, 10, 140, 3 * 16, 5 * 16, 517 * 16, 300 * 16, 0, 639, 0, 511},
        {PSMCT16S, 0xA, 100, 3, 300, 64 * 16, 64 * 16, 128 * 16, 128 * 16, 0, 639, 0, 511}, // one page
        {PSMCT16, 0xA, 8, 2, 60, 0, 0, 128 * 16, 128 * 16, 0, 127, 0, 127},
        {PSMCT32, 2, 40, 5, 300, 7 * 16, 0, 8 * 16, 200 * 16, 0, 639, 0, 511},    // one column
        {PSMCT16S, 1, 40, 5, 300, 0, 33 * 16, 320 * 16, 34 * 16, 0, 639, 0, 511}, // one row
        {PSMCT32, 1, 0, 10, 140, 0, 0, 640 * 16, 448 * 16, 70, 500, 40, 333},     // scissor inside pages
        {PSMCT32, 1, 505, 10, 140, 0, 0, 640 * 16, 256 * 16, 0, 639, 0, 511},     // rows past the end
        {PSMCT16, 0, 140, 4, 508, 0, 0, 256 * 16, 256 * 16, 0, 639, 0, 511},      // Z past the end
    };
    std::mt19937 rng(99);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (size_t i = 0; i < std::size(table); ++i) {
        const Clear& k = table[i];
        Case c;
        c.setup.ad(FRAME_1, frame(k.fbp, k.fbw, k.fpsm));
        c.setup.ad(ZBUF_1, reg::Zbuf{k.zbp, k.zpsm, false}.bits());
        c.setup.ad(XYOFFSET_1, reg::XyOffset{}.bits());
        c.setup.ad(SCISSOR_1, scissor(k.sx0, k.sx1, k.sy0, k.sy1));
        c.setup.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits(), true);
        c.draw.ad(PRIM, reg::Prim{.type = 6}.bits());
        c.draw.ad(RGBAQ, rgba(0x81, 0x62, 0x43, 0xA4));
        c.draw.ad(XYZ2, reg::Xyz{k.x0, k.y0, 0x12345678u}.bits());
        c.draw.ad(XYZ2, reg::Xyz{k.x1, k.y1, 0x9ABCDEF1u}.bits(), true);
        const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
        size_t diff = 0;
        while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
        ASSERT_EQ(diff, fast.size()) << "clear " << i << ": first differing byte at 0x" << std::hex << diff;
        ASSERT_NE(std::memcmp(fast.data(), start.data(), kMemBytes), 0) << "clear " << i << " drew nothing";
    }
}

// Textured strips of small triangles as the terrain sends them, PACKED ST, RGBAQ, XYZ2 with some vertices
// ADC (no drawing kick), tags of one kind in a row, cut into transfers at any qword, against the same
// vertices as A+D writes one by one (XYZ3 for ADC), each followed by two kicks from the registers it left:
// local memory and the rasterizer's counts must come out the same.
TEST(GsFastPaths, PackedStripMatchesItsRegisterWrites) {
    std::mt19937 rng(777);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (int i = 0; i < 60; ++i) {
        Case c = randomCase(rng, rng() % 2 != 0);
        const uint64_t prim =
            reg::Prim{.type = uint32_t(3 + rng() % 3), .iip = rng() % 2 != 0, .tme = true}.bits();
        Packet packed, writes;
        int32_t px = int32_t(rng() % 768) * 16, py = int32_t(rng() % 640) * 16;
        // Two to four tags of one kind in a row, as a terrain sends its strips; now and then a fan between.
        for (int tag = 0, tags = 2 + int(rng() % 3); tag < tags; ++tag) {
            const uint64_t kind = tag && rng() % 4 == 0 ? (prim & ~7ull) | 5 : prim;
            const uint32_t n = 1 + rng() % 90;
            packed.tag(n, tag + 1 == tags, 0, 3, 0x512, true, kind);
            writes.ad(PRIM, kind);
            for (uint32_t k = 0; k < n; ++k) {
                px += int32_t(rng() % 33) - 12;
                py += int32_t(rng() % 33) - 12;
                const uint32_t x = uint32_t(px < 0 ? 0 : px) + rng() % 40,
                               y = uint32_t(py < 0 ? 0 : py) + rng() % 40, z = uint32_t(rng());
                const float s = float(rng() % 2000) / 1000.0f - 0.5f,
                            t = float(rng() % 2000) / 1000.0f - 0.5f,
                            q = 0.25f + float(rng() % 1000) / 500.0f;
                const uint32_t r = rng() % 256, g = rng() % 256, b = rng() % 256, a = rng() % 256;
                const bool adc = rng() % 5 == 0;
                const reg::St st{s, t};
                uint32_t qb;
                std::memcpy(&qb, &q, 4);
                packed.qword(st.bits(), qb);
                packed.qword(r | uint64_t(g) << 32, b | uint64_t(a) << 32);
                packed.qword(x | uint64_t(y) << 32, z | uint64_t(adc) << 47);
                writes.ad(ST, st.bits());
                writes.ad(RGBAQ, reg::Rgbaq{r, g, b, a, q}.bits());
                writes.ad(adc ? XYZ3 : XYZ2, reg::Xyz{x, y, z}.bits(), tag + 1 == tags && k + 1 == n);
            }
        }
        // Two more vertices from the registers the strips left (ST, RGBAQ and Q of the last vertex).
        Packet after;
        after.ad(XYZ2, reg::Xyz{uint32_t(px + 160), uint32_t(py), 7}.bits());
        after.ad(XYZ2, reg::Xyz{uint32_t(px), uint32_t(py + 160), 9}.bits(), true);
        auto run = [&](bool asPacked) {
            gs::reset();
            std::memcpy(localMemory(), start.data(), kMemBytes);
            c.setup.send();
            rasterStats() = {};
            if (!asPacked) {
                writes.send();
            } else {
                const uint32_t most = rng() % 3 == 0 ? 8 : 400; // pieces of 1 to 8 qwords, or up to 400
                for (uint32_t at = 0, left = packed.qwc(); left;) {
                    const uint32_t m = left < most ? left : 1 + rng() % most;
                    gs::gifTransfer(3, packed.q.data() + 2 * at, m);
                    at += m;
                    left -= m;
                }
            }
            after.send();
            const uint8_t* m = localMemory();
            return std::make_pair(std::vector<uint8_t>(m, m + kMemBytes), rasterStats().triangles);
        };
        const auto viaPacked = run(true), viaWrites = run(false);
        ASSERT_EQ(viaPacked.second, viaWrites.second) << "case " << i;
        ASSERT_TRUE(viaPacked.first == viaWrites.first) << "case " << i;
    }
}

// The set-up of the tests that draw into buffers of 128 x 128 pixels and sample them: no offset, the
// buffer's scissor, no depth test, the nearest texel, repeated.
void bufferSetup(Packet& s) {
    s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
    s.ad(SCISSOR_1, scissor(0, 127, 0, 127));
    s.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits());
    s.ad(TEX1_1, reg::Tex1{}.bits());
    s.ad(CLAMP_1, reg::Clamp{}.bits(), true);
}

// The fast path marks the pages its primitives drew only before a texture lookup could see them: drawings
// that later primitives sample as their texture, in the same PACKED strip and state or after a change of
// frame buffer or texture, must come out as on the general path, which marks every primitive's pages at once.
// Buffers of 128 x 128 pixels (two pages across): A at block 1280, B at 3200, T at 6400.
TEST(GsFastPaths, DrawingsSampledAsTexturesMatchTheGeneralPath) {
    std::mt19937 rng(4242);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    const auto target = [](Packet& p, uint32_t fbp, uint32_t tbp, bool zWrite) {
        p.ad(FRAME_1, frame(fbp, 2, PSMCT32));
        p.ad(ZBUF_1, reg::Zbuf{.zbp = 150, .psm = 0, .zmsk = !zWrite}.bits());
        const reg::Tex0 tex0{.tbp0 = tbp, .tbw = 2, .psm = PSMCT32, .tw = 7, .th = 7, .tcc = true, .tfx = 1};
        p.ad(TEX0_1, tex0.bits());
    };
    // A PACKED strip of n vertices anywhere in the 128 x 128 buffer, each sampling its own place moved by
    // (17, 9) texels: a triangle copies texels that the ones before it may have drawn.
    const auto strip = [&](Packet& p, uint32_t n, bool tme) {
        p.tag(n, false, 0, 3, 0x512, true, reg::Prim{.type = 4, .tme = tme}.bits());
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t x = rng() % 129, y = rng() % 129;
            const float q = 1.0f;
            uint32_t qb;
            std::memcpy(&qb, &q, 4);
            p.qword(reg::St{float(x + 17) / 128.0f, float(y + 9) / 128.0f}.bits(), qb);
            p.qword(rng() % 256 | uint64_t(rng() % 256) << 32, rng() % 256 | uint64_t(rng() % 256) << 32);
            p.qword(x * 16 | uint64_t(y * 16) << 32, rng());
        }
    };
    for (int i = 0; i < 30; ++i) {
        Case c;
        bufferSetup(c.setup);
        Packet& d = c.draw;
        const bool zWrite = rng() % 2 != 0;
        switch (i % 3) {
        case 0: // A strip textured from its own frame buffer A.
            target(d, 40, 1280, zWrite);
            strip(d, 10 + rng() % 60, true);
            break;
        case 1: // B from A (A decoded), untextured strips into A and into T, then B from A again.
            target(d, 100, 1280, zWrite);
            strip(d, 10 + rng() % 30, true);
            target(d, 40, 6400, zWrite);
            strip(d, 10 + rng() % 30, false);
            target(d, 200, 6400, zWrite);
            strip(d, 10 + rng() % 30, false);
            target(d, 100, 1280, zWrite);
            strip(d, 10 + rng() % 30, true);
            break;
        default: // A strip into A textured from T, a strip into T, then A from T again.
            target(d, 40, 6400, zWrite);
            strip(d, 10 + rng() % 30, true);
            target(d, 200, 1280, zWrite);
            strip(d, 10 + rng() % 30, rng() % 2 != 0);
            target(d, 40, 6400, zWrite);
            strip(d, 10 + rng() % 30, true);
            break;
        }
        d.ad(FINISH, 0, true);
        const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
        ASSERT_TRUE(fast == general) << "case " << i;
    }
}

// A strip's rows are noted by 32-row bands, those within the bands drawn already found so first: a strip in
// one band of A and then a triangle reaching the next band by up to a row, or stopping short of it, before
// T, that band's pages, is sampled again (decoded before the strip into A): as on the general path.
// A is 128 x 128 pixels at block 1280 (its rows 32k .. 32k + 31 at block 1280 + 64k), B at block 3200.
TEST(GsFastPaths, DrawingsAtABandEdgeSampledAsTexturesMatchTheGeneralPath) {
    std::mt19937 rng(77);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    // A PACKED strip of the vertices (x, y in 1/16 pixel; s, t in the texture), textured or not.
    const auto strip = [&](Packet& p, const std::vector<std::array<uint32_t, 4>>& vs, bool tme) {
        p.tag(vs.size(), false, 0, 3, 0x512, true, reg::Prim{.type = 4, .tme = tme}.bits());
        for (const auto& v : vs) {
            const float q = 1.0f;
            uint32_t qb;
            std::memcpy(&qb, &q, 4);
            p.qword(reg::St{float(v[2]), float(v[3])}.bits(), qb);
            p.qword(rng() % 256 | uint64_t(rng() % 256) << 32, rng() % 256 | uint64_t(rng() % 256) << 32);
            p.qword(v[0] | uint64_t(v[1]) << 32, rng() % 65536);
        }
    };
    for (const uint32_t tBand : {0u, 1u}) // T: A's rows 0-31 or 32-63; the strip is in the other band
        for (const int edge : {-17, -16, -8, -1, 0, 1, 8, 15, 16, 17}) { // the last vertex past the edge
            Case c;
            bufferSetup(c.setup);
            Packet& d = c.draw;
            d.ad(ZBUF_1, reg::Zbuf{.zbp = 150, .psm = 0, .zmsk = true}.bits());
            const reg::Tex0 t{
                .tbp0 = 1280 + 64 * tBand, .tbw = 2, .psm = PSMCT32, .tw = 7, .th = 5, .tfx = 1};
            const auto sampleT = [&] {
                d.ad(FRAME_1, frame(100, 2, PSMCT32));
                d.ad(TEX0_1, t.bits());
                strip(d, {{0, 0, 0, 0}, {2048, 0, 1, 0}, {0, 512, 0, 1}, {2048, 512, 1, 1}}, true);
            };
            sampleT();
            d.ad(FRAME_1, frame(40, 2, PSMCT32));
            const uint32_t b0 = 16 * 32 * (1 - tBand), last = uint32_t(int(16 * 32) + (tBand ? -edge : edge));
            strip(d,
                  {{128, b0 + 64, 0, 0},
                   {960, b0 + 64, 0, 0},
                   {128, b0 + 448, 0, 0},
                   {960, b0 + 448, 0, 0},
                   {320, b0 + 96, 0, 0},
                   {1600, b0 + 96, 0, 0},
                   {800, last, 0, 0}},
                  false);
            sampleT();
            d.ad(FINISH, 0, true);
            ASSERT_TRUE(drawn(c, start, true) == drawn(c, start, false))
                << "T band " << tBand << ", edge " << edge;
        }
}

// The eight-pixel rows take their frame and Z row starts from tables kept for the last few buffers drawn
// into: drawings into more buffers than it keeps, in turn and again (tables refilled while the frame's
// stays in use for its Z), in each Z format and with Z unused, in bands of rows at the top, the middle and
// the bottom (one-row and taller triangles, flat, Gouraud and untextured), must match the general path.
TEST(GsFastPaths, DrawingsIntoManyBuffersMatchTheGeneralPath) {
    std::mt19937 rng(2048);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    Case c;
    Packet& s = c.setup;
    s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
    s.ad(TEX0_1, reg::Tex0{.tbp0 = 13440, .tbw = 1, .psm = PSMCT32, .tw = 5, .th = 5, .tcc = true}.bits());
    s.ad(TEX1_1, reg::Tex1{.mmag = true, .mmin = 1}.bits());
    s.ad(CLAMP_1, reg::Clamp{}.bits(), true);
    Packet& d = c.draw;
    const uint32_t zpsms[] = {0, 1, 2, 0xA};
    for (uint32_t i = 0; i < 60; ++i) {
        // Frame pages below 136 and Z's from 256 up to 400, whatever the band: never the same pages.
        const uint32_t fbw = 1 + (i >> 1) % 2, band = (i % 3) * 992, zpsm = zpsms[(i / 12) % 4];
        const bool zUsed = (i / 3) % 5 != 0;
        d.ad(FRAME_1, frame(8 * (i % 2), fbw, PSMCT32));
        d.ad(ZBUF_1, reg::Zbuf{.zbp = 256 + 8 * ((i / 4) % 3), .psm = zpsm, .zmsk = !zUsed}.bits());
        d.ad(TEST_1, reg::Test{.zte = true, .ztst = zUsed ? 2u : 1u}.bits());
        d.ad(SCISSOR_1, scissor(0, 64 * fbw - 1, band, band + 63));
        const double top = band, bottom = band + 63;
        const double corners[][3][2] = {
            {{2, top - 0.5}, {60, top + 0.25}, {20, top + 0.5}},               // the band's top row
            {{1, bottom - 0.5}, {30, bottom + 0.4}, {50, bottom - 0.2}},       // its bottom row
            {{3, top - 2}, {40.5, top + 30.25}, {10.75, bottom + 3}},          // all of it
            {{64.0 * fbw, top + 10}, {0, top + 20.5}, {33.25, bottom - 10.5}}, // most, across the width
        };
        for (const auto& tri : corners) {
            const uint32_t kind = rng() % 3; // flat, Gouraud, untextured
            d.ad(PRIM, reg::Prim{.type = 3, .iip = kind == 1, .tme = kind != 2}.bits());
            for (int k = 0; k < 3; ++k) {
                reg::Rgbaq col = reg::Rgbaq::of(rgba(rng() % 256, rng() % 256, rng() % 256, rng() % 256));
                col.q = 0.5f + float(rng() % 100) / 100.0f;
                d.ad(RGBAQ, col.bits());
                d.ad(ST, reg::St{float(rng() % 100) / 50.0f, float(rng() % 100) / 50.0f}.bits());
                d.ad(XYZ2, xyz(tri[k][0], tri[k][1], uint32_t(rng())));
            }
        }
    }
    d.ad(FINISH, 0, true);
    const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
    size_t diff = 0;
    while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
    ASSERT_EQ(diff, fast.size()) << "first differing byte at 0x" << std::hex << diff;
}

// Untextured triangles in the dust's states (24-bit Z tested GEQUAL and written, or no Z; the blend
// (Cs - Cd) * As + Cd or none; 32-bit frame) and in states next to them that take the general spans (Z
// GREATER, fog, another blend, Z only read), flat and Gouraud, with FBA, with one Z or Z stepping across
// (about half the pixels pass over random Z), alpha 0, 128, 255 or one a vertex. Two right triangles of
// 40 rows: rows of every length from 1 to 40 pixels, starting and ending at every pixel of a group of eight;
// one of 150 rows (more than the rows drawn at a time in the dust's states); slivers from an even and an odd
// row whose rows lie up to 15 pixels right of the one above (rows drawn two at a time share few groups or
// none), one with rows over 64 pixels, and one whose even first row is 64 pixels from a group's first.
TEST_P(GsCommonStates, UntexturedBlendedTrianglesMatchTheGeneralPath) {
    setWideSpans(GetParam());
    struct State {
        uint32_t ztst;
        bool zmsk, abe, fge;
        reg::Alpha alpha;
    };
    const reg::Alpha dust{0, 1, 0, 1}, fixed{0, 2, 2, 1, 0x50};
    const State states[] = {
        {2, false, true, false, dust},  {2, false, false, false, dust}, {1, true, true, false, dust},
        {1, true, false, false, dust},  {3, false, true, false, dust},  {2, false, true, true, dust},
        {2, false, true, false, fixed}, {2, true, true, false, dust},
    };
    std::mt19937 rng(4242);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (size_t k = 0; k < std::size(states); ++k)
        for (const int alpha : {0, 128, 255, -1})
            for (int variant = 0; variant < 8; ++variant) {
                const State& st = states[k];
                const bool iip = variant & 1, fba = variant & 2, zStep = variant & 4;
                Case c;
                Packet& s = c.setup;
                s.ad(FRAME_1, frame(0, 10, PSMCT32));
                s.ad(ZBUF_1, reg::Zbuf{200, 1, st.zmsk}.bits());
                s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
                s.ad(SCISSOR_1, scissor(0, 639, 0, 511));
                s.ad(TEST_1, reg::Test{.zte = true, .ztst = st.ztst}.bits());
                s.ad(ALPHA_1, st.alpha.bits());
                s.ad(COLCLAMP, 1);
                s.ad(FBA_1, uint64_t(fba));
                s.ad(reg::FOGCOL, rng() & 0xFFFFFF);
                s.ad(reg::FOG, uint64_t(rng() % 256) << 56, true);
                Packet& d = c.draw;
                const uint32_t z = 0x800000;
                // (x, y) in pixels: one triangle with its left edge upright, one with its right edge.
                const uint32_t corners[][3][2] = {
                    {{13, 20}, {53, 20}, {13, 60}},       {{61, 70}, {61, 110}, {21, 70}},
                    {{100, 130}, {130, 130}, {100, 280}}, {{420, 300}, {540, 308}, {426, 303}},
                    {{420, 321}, {540, 329}, {426, 324}}, {{300, 400}, {400, 410}, {310, 440}},
                    {{7, 449}, {72, 449}, {7, 500}}};
                constexpr int kTriangles = int(std::size(corners));
                for (int t = 0; t < kTriangles; ++t) {
                    d.ad(PRIM, reg::Prim{.type = 3, .iip = iip, .fge = st.fge, .abe = st.abe}.bits());
                    for (int v = 0; v < 3; ++v) {
                        d.ad(RGBAQ, rgba(rng() % 256, rng() % 256, rng() % 256,
                                         alpha < 0 ? rng() % 256 : uint32_t(alpha)));
                        const uint32_t zv = zStep ? z - 0x100000 + rng() % 0x200000 : z;
                        d.ad(XYZ2, reg::Xyz{corners[t][v][0] * 16 + 5, corners[t][v][1] * 16 + 3, zv}.bits(),
                             t == kTriangles - 1 && v == 2);
                    }
                }
                const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
                size_t diff = 0;
                while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
                ASSERT_EQ(diff, fast.size()) << "state " << k << " alpha " << alpha << " variant " << variant
                                             << ": first differing byte at 0x" << std::hex << diff;
            }
}

// The dust's flat blend (Cs - Cd) * As + Cd, worked three ways by its alpha (up to 128 even, odd, and above),
// at alpha 0, 1, 125, 126, 127, 128, 129 and 255, with colours at the ends of the channels' range (where
// results leave 0-255 above 128) over a random frame (every Cd), Z tested or not, with and without FBA (the
// alpha kept up to 255: 125, 126 and 127 with FBA keep 253, 254 and 255).
TEST(GsFastPaths, FlatDustBlendAtEveryAlphaMatchesTheGeneralPath) {
    const uint32_t colours[][3] = {{0, 1, 255}, {255, 254, 0}, {1, 128, 2}};
    std::mt19937 rng(77);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (const uint32_t alpha : {0u, 1u, 125u, 126u, 127u, 128u, 129u, 255u})
        for (const auto& rgb : colours)
            for (int variant = 0; variant < 4; ++variant) {
                const bool zTest = variant & 1, fba = variant & 2;
                Case c;
                Packet& s = c.setup;
                s.ad(FRAME_1, frame(0, 2, PSMCT32));
                s.ad(ZBUF_1, reg::Zbuf{200, 1, !zTest}.bits());
                s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
                s.ad(SCISSOR_1, scissor(0, 127, 0, 127));
                s.ad(TEST_1, reg::Test{.zte = true, .ztst = zTest ? 2u : 1u}.bits());
                s.ad(ALPHA_1, reg::Alpha{0, 1, 0, 1}.bits());
                s.ad(COLCLAMP, 1);
                s.ad(FBA_1, uint64_t(fba), true);
                Packet& d = c.draw;
                // A square of 90 rows from two triangles (rows drawn one and two at a time).
                const uint32_t corners[][3][2] = {{{3, 5}, {93, 5}, {3, 95}}, {{93, 5}, {93, 95}, {3, 95}}};
                for (int t = 0; t < 2; ++t) {
                    d.ad(PRIM, reg::Prim{.type = 3, .abe = true}.bits());
                    for (int v = 0; v < 3; ++v) {
                        d.ad(RGBAQ, rgba(rgb[0], rgb[1], rgb[2], alpha));
                        d.ad(XYZ2, reg::Xyz{corners[t][v][0] * 16, corners[t][v][1] * 16, 0x800000}.bits(),
                             t == 1 && v == 2);
                    }
                }
                const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
                size_t diff = 0;
                while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
                ASSERT_EQ(diff, fast.size()) << "alpha " << alpha << " colour " << rgb[0] << " variant "
                                             << variant << ": first differing byte at 0x" << std::hex << diff;
            }
}

// The eight-pixel rows of a triangle of several rows take the long edge as every row's left or right bound
// by the side the middle vertex lies on: triangles with a flat top or bottom, the middle vertex on either
// side, nearly on the long edge (rows of one pixel or none) or on a row, a vertical long edge, a crossing
// of the scissor, a degenerate one, each in every vertex order, must match the general path.
TEST(GsFastPaths, TriangleRowBoundsMatchTheGeneralPath) {
    const double shapes[][3][2] = {
        {{10, 10}, {40, 10}, {25, 40}},                 // flat top
        {{25, 10}, {10, 40}, {40, 40}},                 // flat bottom
        {{30, 2}, {3, 25}, {50, 58}},                   // middle vertex left
        {{5.5, 3.25}, {60.75, 20}, {30.0625, 50.9375}}, // middle vertex right, on a row
        {{20, 5}, {20.3125, 60}, {20.0625, 30}},        // a sliver: rows of one pixel or none
        {{10, 5}, {10, 50}, {40, 30}},                  // vertical long edge
        {{0, 10.5}, {63, 11}, {31, 12.4375}},           // two rows
        {{2, 20}, {62, 4.5}, {40, 61}},                 // across the scissor's sides
        {{10, 10}, {20, 20}, {30, 30}},                 // degenerate
    };
    constexpr int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::mt19937 rng(99);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    Case c;
    Packet& s = c.setup;
    s.ad(FRAME_1, frame(0, 1, PSMCT32));
    s.ad(ZBUF_1, reg::Zbuf{.zbp = 100, .psm = 0, .zmsk = true}.bits());
    s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
    s.ad(SCISSOR_1, scissor(8, 55, 0, 63));
    s.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits());
    s.ad(TEX0_1, reg::Tex0{.tbp0 = 9000, .tbw = 1, .psm = PSMCT32, .tw = 5, .th = 5, .tcc = true}.bits());
    s.ad(TEX1_1, reg::Tex1{}.bits());
    s.ad(CLAMP_1, reg::Clamp{}.bits(), true);
    Packet& d = c.draw;
    uint32_t kind = 0; // flat, Gouraud, untextured in turn
    for (const auto& tri : shapes)
        for (const auto& order : orders) {
            d.ad(PRIM, reg::Prim{.type = 3, .iip = kind == 1, .tme = kind != 2}.bits());
            kind = (kind + 1) % 3;
            for (const int k : order) {
                reg::Rgbaq col = reg::Rgbaq::of(rgba(rng() % 256, rng() % 256, rng() % 256, 128));
                col.q = 1.0f;
                d.ad(RGBAQ, col.bits());
                d.ad(ST, reg::St{float(tri[k][0]) / 64.0f, float(tri[k][1]) / 64.0f}.bits());
                d.ad(XYZ2, xyz(tri[k][0], tri[k][1]));
            }
        }
    d.ad(FINISH, 0, true);
    const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
    size_t diff = 0;
    while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
    ASSERT_EQ(diff, fast.size()) << "first differing byte at 0x" << std::hex << diff;
}

// The eight-pixel rows leave out the scissor's columns for a triangle whose vertices lie within them: a
// vertical long edge or a middle vertex on a row, on the first column left of or right of the scissor (a
// row's bound there must still be cut) and 1/16 pixel inside it; flat and Gouraud ST, UV, Z unused and
// tested, in both vertex orders, against the general path.
TEST(GsFastPaths, TrianglesAtTheScissorsSidesMatchTheGeneralPath) {
    const double shapes[][3][2] = {
        {{7, 10}, {7, 50}, {30, 30}},             // long edge on column 7, left of the scissor
        {{7.0625, 10}, {7.0625, 50}, {30, 30}},   // 1/16 pixel right of it: inside
        {{56.0625, 10}, {56.0625, 50}, {30, 30}}, // long edge past column 56, right of the scissor
        {{56, 10}, {56, 50}, {30, 30}},           // on 56: inside (bounds are exclusive)
        {{30, 4}, {7, 20}, {30, 40}},             // middle vertex on column 7, on row 20
        {{30, 4}, {56.0625, 20}, {30, 40}},       // middle vertex past column 56
    };
    std::mt19937 rng(57);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (const bool zuse : {false, true}) {
        Case c;
        Packet& s = c.setup;
        s.ad(FRAME_1, frame(0, 1, PSMCT32));
        s.ad(ZBUF_1, reg::Zbuf{.zbp = 100, .psm = 1, .zmsk = !zuse}.bits());
        s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
        s.ad(SCISSOR_1, scissor(8, 55, 0, 63));
        s.ad(TEST_1, reg::Test{.zte = true, .ztst = zuse ? 2u : 1u}.bits()); // GEQUAL or ALWAYS
        s.ad(TEX0_1, reg::Tex0{.tbp0 = 9000, .tbw = 1, .psm = PSMCT32, .tw = 5, .th = 5, .tcc = true}.bits());
        s.ad(TEX1_1, reg::Tex1{.mmag = true, .mmin = 1}.bits());
        s.ad(CLAMP_1, reg::Clamp{}.bits(), true);
        Packet& d = c.draw;
        for (int kind = 0; kind < 3; ++kind) // flat ST, Gouraud ST, flat UV
            for (const auto& tri : shapes)
                for (const bool reversed : {false, true}) {
                    d.ad(PRIM, reg::Prim{.type = 3, .iip = kind == 1, .tme = true, .fst = kind == 2}.bits());
                    for (int j = 0; j < 3; ++j) {
                        const int k = reversed ? 2 - j : j;
                        reg::Rgbaq col = reg::Rgbaq::of(rgba(rng() % 256, rng() % 256, rng() % 256, 128));
                        col.q = 1.0f;
                        d.ad(RGBAQ, col.bits());
                        d.ad(ST, reg::St{float(tri[k][0]) / 64.0f, float(tri[k][1]) / 64.0f}.bits());
                        d.ad(UV, reg::Uv{uint32_t(tri[k][0] * 8), uint32_t(tri[k][1] * 8)}.bits());
                        d.ad(XYZ2, xyz(tri[k][0], tri[k][1], 0xFFFFFF)); // passes GEQUAL everywhere
                    }
                }
        d.ad(FINISH, 0, true);
        const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
        size_t diff = 0;
        while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
        ASSERT_EQ(diff, fast.size()) << "Z " << zuse << ": first differing byte at 0x" << std::hex << diff;
    }
}

// The edges of a triangle of several rows as the fast paths set them up (the three at once, in doubles)
// against the general path's (one by one, in integers): crossings on a pixel boundary at every row (slopes
// of whole pixels a row, either way; a vertical edge), an edge of no height (flat top or bottom) or of 1/16
// pixel, edges reaching far right or left of and above the frame (negative crossings), tall edges, rows cut
// by the scissor on every side. Flat and Gouraud textured, untextured, and untextured in a state of the
// general spans (a frame mask); each triangle in both vertex orders and in a buffer of its own.
TEST(GsFastPaths, TriangleEdgeStepsMatchTheGeneralPath) {
    const double shapes[][3][2] = {
        {{10, 4}, {50, 4}, {30, 40}},                // flat top
        {{30, 5}, {4, 45}, {58, 45}},                // flat bottom
        {{8, 2}, {68, 22}, {-32, 42}},               // 3, -1 and -5 pixels a row
        {{32, -7}, {32, 70}, {45, 31.5}},            // vertical, cut above and below
        {{20.5, -30.25}, {21, 10}, {19.5, 70.75}},   // steep
        {{5, 6}, {3890, 6.0625}, {40, 50}},          // 1/16 pixel high, far right
        {{-150, 10}, {3800, 30}, {20, 50}},          // far left to far right, -189 pixels a row
        {{-100, -100}, {40, 20}, {-20, 70}},         // left of and above the frame
        {{10, 5}, {60, 3000}, {0, 3890}},            // tall
        {{12.25, 7.75}, {50, 20}, {25.5, 58.1875}},  // middle vertex on a row
        {{0.5, 0.25}, {32.5, 16.25}, {16.5, 48.25}}, // 2 pixels a row, on boundaries
    };
    constexpr int orders[2][3] = {{0, 1, 2}, {2, 1, 0}};
    std::mt19937 rng(31);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    Case c;
    Packet& s = c.setup;
    s.ad(ZBUF_1, reg::Zbuf{.zbp = 100, .psm = 0, .zmsk = true}.bits());
    s.ad(XYOFFSET_1, reg::XyOffset{200 * 16, 200 * 16}.bits()); // positions from -200 pixels
    s.ad(SCISSOR_1, scissor(2, 61, 3, 60));
    s.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits());
    s.ad(TEX0_1, reg::Tex0{.tbp0 = 13440, .tbw = 1, .psm = PSMCT32, .tw = 5, .th = 5, .tcc = true}.bits());
    s.ad(TEX1_1, reg::Tex1{}.bits());
    s.ad(CLAMP_1, reg::Clamp{}.bits(), true);
    Packet& d = c.draw;
    uint32_t buffer = 0;                      // 64 x 64 pixels, two pages each, below the texture's page 420
    for (uint32_t kind = 0; kind < 4; ++kind) // flat, Gouraud, untextured, untextured with a frame mask
        for (const auto& tri : shapes)
            for (const auto& order : orders) {
                d.ad(FRAME_1, frame(2 * buffer++, 1, PSMCT32, kind == 3 ? 0xFF000000u : 0));
                d.ad(PRIM, reg::Prim{.type = 3, .iip = kind == 1 || kind == 2, .tme = kind < 2}.bits());
                for (const int k : order) {
                    reg::Rgbaq col = reg::Rgbaq::of(rgba(rng() % 256, rng() % 256, rng() % 256, 128));
                    col.q = 1.0f;
                    d.ad(RGBAQ, col.bits());
                    d.ad(ST, reg::St{float(tri[k][0]) / 64.0f, float(tri[k][1]) / 64.0f}.bits());
                    d.ad(XYZ2, xyz(tri[k][0] + 200, tri[k][1] + 200));
                }
            }
    d.ad(FINISH, 0, true);
    const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
    size_t diff = 0;
    while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
    ASSERT_EQ(diff, fast.size()) << "first differing byte at 0x" << std::hex << diff << " (buffer "
                                 << std::dec << diff / 16384 << ")";
}

// The attribute planes of perspective-textured triangles as the eight-pixel rows take them (set up four
// attributes a vector) against the general path's (two a vector): colours, Q, ST and fog at their extremes
// and in every lane, flat and Gouraud, fogged or not, with Z tested and written or unused, over one row and
// over several. Each triangle in a place of its own, so none hides another's pixels.
TEST(GsFastPaths, PerspectiveTrianglePlanesMatchTheGeneralPath) {
    struct Attrs {
        uint32_t rgba[3];
        float q[3], s[3], t[3]; // s, t before the multiply by q
        uint32_t fog[3];
    };
    const Attrs attrs[] = {
        {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
        {{0xFFFFFFFF, 0, 0x80808080},
         {1.0f / 4096, 1, 4096},
         {-0.5f, 1.5f, 0.25f},
         {1.25f, -0.75f, 0.5f},
         {0, 255, 128}},
        {{0x12345678, 0xFEDCBA98, 0x00FF00FF},
         {4096, 0.5f, 1.0f / 4096},
         {300, -200, 7},
         {-1000, 50, 0.001f},
         {255, 0, 255}},
        {{0xFF0000FF, 0x00FF00FF, 0x0000FFFF},
         {0.25f, 0.25f, 2},
         {0.1f, 0.9f, 0.5f},
         {0.1f, 0.2f, 0.9f},
         {255, 255, 0}},
    };
    const double shapes[][3][2] = {{{5.25, 10.5}, {40.75, 10.75}, {20.5, 11.4375}}, // one row, 11
                                   {{3, 2}, {60, 20.5}, {30.25, 50}}};              // several
    std::mt19937 rng(4242);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (const bool zuse : {false, true})
        for (const bool fge : {false, true})
            for (const bool iip : {false, true}) {
                Case c;
                Packet& s = c.setup;
                s.ad(FRAME_1, frame(0, 10, PSMCT32));
                s.ad(ZBUF_1, reg::Zbuf{.zbp = 300, .psm = 1, .zmsk = !zuse}.bits());
                s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
                s.ad(SCISSOR_1, scissor(0, 639, 0, 63));
                s.ad(TEST_1, reg::Test{.zte = true, .ztst = zuse ? 2u : 1u}.bits()); // GEQUAL or ALWAYS
                s.ad(COLCLAMP, 1);
                s.ad(reg::FOGCOL, 0x3060C0);
                s.ad(TEX0_1,
                     reg::Tex0{.tbp0 = 9000, .tbw = 1, .psm = PSMCT32, .tw = 5, .th = 5, .tcc = true}.bits());
                s.ad(TEX1_1, reg::Tex1{.mmag = true, .mmin = 1}.bits());
                s.ad(CLAMP_1, reg::Clamp{}.bits(), true);
                Packet& d = c.draw;
                int place = 0;
                for (const Attrs& a : attrs)
                    for (const auto& tri : shapes) {
                        d.ad(PRIM, reg::Prim{.type = 3, .iip = iip, .tme = true, .fge = fge}.bits());
                        for (int k = 0; k < 3; ++k) {
                            reg::Rgbaq col = reg::Rgbaq::of(a.rgba[k]);
                            col.q = a.q[k];
                            d.ad(RGBAQ, col.bits());
                            d.ad(ST, reg::St{a.s[k] * a.q[k], a.t[k] * a.q[k]}.bits());
                            d.ad(reg::FOG, reg::Fog{a.fog[k]}.bits());
                            d.ad(XYZ2, xyz(tri[k][0] + 64 * place, tri[k][1], uint32_t(rng())));
                        }
                        ++place;
                    }
                d.ad(FINISH, 0, true);
                const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
                size_t diff = 0;
                while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
                ASSERT_EQ(diff, fast.size()) << "Z " << zuse << " fog " << fge << " Gouraud " << iip
                                             << ": first differing byte at 0x" << std::hex << diff;
            }
}

// Frame and Z that share their pages take the general spans (a pixel's 16-bit Z may be another's colour in
// the same group of eight): states in a row, each changing one buffer base or Z's use from the one before,
// between buffers apart and buffers at one base, each followed by the same drawings, against the general
// path.
TEST(GsFastPaths, FrameAndZMeetingInTurnMatchTheGeneralPath) {
    struct Buffers {
        uint32_t fbp, zbp; // blocks: 640 is 20 pages on, past the 2 x 10 pages the scissor reaches
        bool zuse;
    };
    const Buffers steps[] = {
        {0, 640, true}, {0, 0, true},     // Z moved onto the frame
        {640, 0, true}, {0, 0, true},     // the frame moved onto Z
        {0, 0, false},  {0, 0, true},     // Z unused, then used again where it meets the frame
        {0, 640, true}, {640, 640, true}, // the frame moved onto Z
    };
    Case c;
    Packet& s = c.setup;
    s.ad(SCISSOR_1, scissor(0, 639, 0, 63));
    s.ad(COLCLAMP, 1);
    s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
    s.ad(TEX0_1, reg::Tex0{.tbp0 = 9000, .tbw = 1, .psm = PSMCT32, .tw = 5, .th = 5, .tcc = true}.bits());
    s.ad(TEX1_1, reg::Tex1{.mmag = true, .mmin = 1}.bits());
    s.ad(CLAMP_1, reg::Clamp{}.bits(), true);
    std::mt19937 rng(5150);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    Packet& d = c.draw;
    for (const Buffers& b : steps) {
        d.ad(FRAME_1, frame(b.fbp, 10, PSMCT32));
        d.ad(ZBUF_1, reg::Zbuf{.zbp = b.zbp, .psm = 2, .zmsk = !b.zuse}.bits());
        d.ad(TEST_1, reg::Test{.zte = true, .ztst = b.zuse ? 2u : 1u}.bits()); // GEQUAL or ALWAYS
        for (int k = 0; k < 4; ++k) {
            d.ad(PRIM, reg::Prim{.type = 3, .iip = k % 2 == 1, .tme = true}.bits());
            const double corners[3][2] = {{2, 1}, {600, 10.0 + 15 * k}, {40, 62}};
            for (const auto& p : corners) {
                d.ad(RGBAQ, rgba(rng() % 256, rng() % 256, rng() % 256, 128));
                d.ad(ST, reg::St{float(p[0]) / 64, float(p[1]) / 64}.bits());
                d.ad(XYZ2, xyz(p[0], p[1], rng() % 0x10000)); // 16-bit Z, passing GEQUAL or not
            }
        }
    }
    d.ad(FINISH, 0, true);
    const std::vector<uint8_t> fast = drawn(c, start, true), general = drawn(c, start, false);
    size_t diff = 0;
    while (diff < fast.size() && fast[diff] == general[diff]) ++diff;
    ASSERT_EQ(diff, fast.size()) << "first differing byte at 0x" << std::hex << diff;
}

INSTANTIATE_TEST_SUITE_P(GsFastPaths, GsCommonStates, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Wide" : "Narrow"; });

} // namespace
