// The decoded-texture cache under churn: more textures than it has entries, and more texels than it keeps,
// sampled in changing orders with some of them overwritten between passes, must draw what fresh decodes
// draw (localMemory() forgets every decoded texture, so sprites sent one by one with it in between are the
// reference), and so must the cache whose memory is freed now and then.
#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace gs;
using namespace gstest;

namespace {

struct Texture {
    uint32_t tbp, psm, tw, th, cbp;
};

// An 8 x 8 sprite at slot (0-1279 in a 320 x 256 frame) sampling texture t at a random place.
Packet sprite(const Texture& t, uint32_t slot, std::mt19937& rng) {
    Packet p;
    p.ad(TEX0_1, reg::Tex0{.tbp0 = t.tbp,
                           .tbw = t.tw > 6 ? 1u << (t.tw - 6) : 1u,
                           .psm = t.psm,
                           .tw = t.tw,
                           .th = t.th,
                           .tcc = true,
                           .tfx = 1,
                           .cbp = t.cbp,
                           .cld = t.psm == PSMT8 || t.psm == PSMT4 ? 1u : 0u}
                     .bits());
    p.ad(PRIM, reg::Prim{.type = 6, .tme = true, .fst = true}.bits());
    const uint32_t u = rng() % ((1u << t.tw) * 16), v = rng() % ((1u << t.th) * 16);
    const uint32_t x = slot % 40 * 8 * 16, y = slot / 40 * 8 * 16;
    p.ad(UV, reg::Uv{u, v}.bits());
    p.ad(XYZ2, reg::Xyz{x, y}.bits());
    p.ad(UV, reg::Uv{u + 8 * 16, v + 8 * 16}.bits());
    p.ad(XYZ2, reg::Xyz{x + 8 * 16, y + 8 * 16}.bits(), true);
    return p;
}

// How drawAll treats the decoded textures between packets: kept, forgotten after each packet (the
// reference), or their memory freed after every 37th (as the soak does between races).
enum class Between { Keep, Forget, Release };

// GS memory after the packets are sent over start into a 320 x 256 frame at block 0.
std::vector<uint8_t> drawAll(const uint8_t* start, const std::vector<Packet>& draws, Between between) {
    gs::reset();
    std::memcpy(localMemory(), start, kMemBytes);
    Packet s;
    s.ad(FRAME_1, frame(0, 5, PSMCT32));
    s.ad(ZBUF_1, reg::Zbuf{.zmsk = true}.bits());
    s.ad(XYOFFSET_1, reg::XyOffset{}.bits());
    s.ad(SCISSOR_1, scissor(0, 319, 0, 255));
    s.ad(TEST_1, reg::Test{.zte = true, .ztst = 1}.bits());
    s.ad(TEX1_1, reg::Tex1{}.bits());
    s.ad(CLAMP_1, reg::Clamp{}.bits(), true);
    s.send();
    for (size_t i = 0; i < draws.size(); ++i) {
        draws[i].send();
        if (between == Between::Forget) localMemory();
        if (between == Between::Release && i % 37 == 36) releaseDecodedTextures();
    }
    const uint8_t* m = localMemory();
    return std::vector<uint8_t>(m, m + kMemBytes);
}

// The packets draw the same with the decoded textures kept, and freed now and then, as with fresh decodes.
void expectKeptAsFresh(const uint8_t* start, const std::vector<Packet>& draws) {
    const std::vector<uint8_t> fresh = drawAll(start, draws, Between::Forget);
    for (Between b : {Between::Keep, Between::Release}) {
        const std::vector<uint8_t> cached = drawAll(start, draws, b);
        size_t diff = 0;
        while (diff < cached.size() && cached[diff] == fresh[diff]) ++diff;
        EXPECT_EQ(diff, cached.size())
            << "kept " << int(b) << ": first differing byte at 0x" << std::hex << diff;
    }
}

TEST(GsTexCache, ManyTexturesDrawAsFreshDecodes) {
    std::mt19937 rng(99);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    // 300 textures from 8 x 8 to 256 x 256 (about 6.5 M texels), 32-bit or indexed, anywhere above the
    // frame (blocks 0-1279), some sharing memory.
    std::vector<Texture> tex;
    for (int i = 0; i < 300; ++i) {
        const uint32_t tw = i % 4 == 0 ? 8 : uint32_t(3 + rng() % 5),
                       th = i % 4 == 0 ? 8 : uint32_t(3 + rng() % 5);
        tex.push_back({uint32_t(1280 + rng() % 12000), rng() % 2 ? PSMCT32 : PSMT8, tw, th,
                       uint32_t(1280 + rng() % 15000)});
    }
    // Three passes (in order, backwards, shuffled); between them IMAGE uploads overwrite a few textures.
    std::vector<Packet> draws;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<int> order(tex.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
        if (pass == 1) std::reverse(order.begin(), order.end());
        if (pass == 2) std::shuffle(order.begin(), order.end(), rng);
        for (size_t k = 0; k < order.size(); ++k)
            draws.push_back(sprite(tex[size_t(order[k])], uint32_t(pass * 400 + k % 400), rng));
        for (int k = 0; k < 5; ++k) {
            const Texture& t = tex[rng() % tex.size()];
            std::vector<uint8_t> bytes(16 * 16 * 4);
            for (auto& b : bytes) b = uint8_t(rng());
            Packet up;
            up.ad(BITBLTBUF, reg::BitBltBuf{.dbp = t.tbp, .dbw = 4, .dpsm = PSMCT32}.bits());
            up.ad(TRXPOS, reg::TrxPos{.dsax = uint32_t(rng() % 64), .dsay = uint32_t(rng() % 64)}.bits());
            up.ad(TRXREG, reg::TrxReg{16, 16}.bits());
            up.ad(TRXDIR, 0);
            up.tag(uint32_t(bytes.size() / 16), true, 2, 0, 0);
            for (size_t i = 0; i < bytes.size(); i += 16) {
                uint64_t lo, hi;
                std::memcpy(&lo, &bytes[i], 8);
                std::memcpy(&hi, &bytes[i + 8], 8);
                up.qword(lo, hi);
            }
            draws.push_back(up);
        }
    }
    expectKeptAsFresh(start.data(), draws);
}

// An upload left unfinished by a new TRXDIR has still written its rows: a texture there is decoded again.
TEST(GsTexCache, AnUploadCutShortByANewTransferStillRenewsTheTexture) {
    std::mt19937 rng(7);
    const Texture t{1280, PSMCT32, 4, 4, 0};
    const auto image = [&](Packet& p, uint32_t dbp, uint32_t w, uint32_t h, uint32_t qwords) {
        p.ad(BITBLTBUF, reg::BitBltBuf{.dbp = dbp, .dbw = 1, .dpsm = PSMCT32}.bits());
        p.ad(TRXPOS, reg::TrxPos{}.bits());
        p.ad(TRXREG, reg::TrxReg{w, h}.bits());
        p.ad(TRXDIR, 0);
        p.tag(qwords, true, 2, 0, 0);
        for (uint32_t i = 0; i < qwords; ++i)
            p.qword(rng() | uint64_t(rng()) << 32, rng() | uint64_t(rng()) << 32);
    };
    std::vector<Packet> draws;
    draws.push_back(sprite(t, 0, rng));
    Packet cut; // 8 of the 16 rows, then another rectangle elsewhere, whole
    image(cut, t.tbp, 16, 16, 32);
    image(cut, 4000, 4, 4, 4);
    draws.push_back(cut);
    draws.push_back(sprite(t, 1, rng));
    const std::vector<uint8_t> start(kMemBytes, 0x5A);
    EXPECT_TRUE(drawAll(start.data(), draws, Between::Keep) == drawAll(start.data(), draws, Between::Forget));
}

// A texture whose pages were written is decoded again only when its bytes changed: textures of every stored
// width sent again whole or in part, byte for byte or with a few pixels (or a palette colour) changed, and
// drawn into, in random order and cut into random tags and calls (so pixels straddle doublewords) or sent
// through HWREG, must draw what fresh decodes draw.
TEST(GsTexCache, UploadsRenewTheTexturesWhoseBytesTheyChange) {
    std::mt19937 rng(31);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    // Page-aligned textures (a drawing may take one as its frame), two or more pages tall where the format
    // allows, one palette each (CT32, CSM1: 16 x 16 pixels at cbp). Textures 10-13 are one page of 0-3 with
    // pages above and below or only below (rows 32-63 of the 32-bit ones, 0-31 of the others): an upload
    // into 0-3 renews them only if it changes those rows.
    static const uint32_t kPsm[] = {PSMCT32, PSMCT24, PSMCT16, PSMT8, PSMT4};
    std::vector<Texture> tex;
    for (uint32_t i = 0; i < 10; ++i)
        tex.push_back({1280 + 160 * i, kPsm[i % 5], 6, i < 5 ? 7u : uint32_t(4 + rng() % 3), 3200 + 4 * i});
    static const uint32_t kPageOn[] = {32, 32, 0, 0}; // blocks
    for (uint32_t i = 0; i < 4; ++i) tex.push_back({tex[i].tbp + kPageOn[i], tex[i].psm, 6, 5, tex[i].cbp});
    // Each texture's pixels as last sent (values of the format's stream width), and its palette's.
    std::vector<std::vector<uint32_t>> texels(10), colours(10);
    for (size_t i = 0; i < 10; ++i) {
        texels[i].resize(size_t(1) << (tex[i].tw + tex[i].th));
        for (uint32_t& v : texels[i]) v = rng();
        colours[i].resize(256);
        for (uint32_t& c : colours[i]) c = rng() | 0x80000000u;
    }
    // An IMAGE of rectangle (x, y, w, h) of pixels (row length pitch), in tags of random size, or now and
    // then one doubleword at a time through HWREG.
    const auto image = [&](Packet& p, uint32_t dbp, uint32_t dbw, uint32_t psm,
                           const std::vector<uint32_t>& px, uint32_t pitch, uint32_t x, uint32_t y,
                           uint32_t w, uint32_t h) {
        const uint32_t bpp = transferBits(psm);
        std::vector<uint64_t> dw((uint64_t(w) * h * bpp + 127) / 128 * 2, 0);
        uint64_t bit = 0;
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i)
                for (uint32_t b = 0; b < bpp; ++b, ++bit)
                    dw[bit / 64] |= uint64_t((px[(y + j) * pitch + x + i] >> b) & 1) << (bit % 64);
        p.ad(BITBLTBUF, reg::BitBltBuf{.dbp = dbp, .dbw = dbw, .dpsm = psm}.bits());
        p.ad(TRXPOS, reg::TrxPos{.dsax = x, .dsay = y}.bits());
        p.ad(TRXREG, reg::TrxReg{w, h}.bits());
        p.ad(TRXDIR, 0);
        if (rng() % 4 == 0) {
            for (uint64_t k = 0; k < (uint64_t(w) * h * bpp + 63) / 64; ++k) p.ad(HWREG, dw[k]);
            return;
        }
        for (size_t q = 0; q < dw.size() / 2;) {
            const size_t left = dw.size() / 2 - q, n = rng() % 3 ? left : 1 + rng() % left;
            p.tag(n, q + n == dw.size() / 2, 2, 0, 0);
            for (size_t k = 0; k < n; ++k, ++q) p.qword(dw[2 * q], dw[2 * q + 1]);
        }
    };
    std::vector<Packet> draws;
    for (size_t i = 0; i < 10; ++i) {
        Packet p;
        image(p, tex[i].tbp, 1, tex[i].psm, texels[i], 64, 0, 0, 64, 1u << tex[i].th);
        image(p, tex[i].cbp, 1, PSMCT32, colours[i], 16, 0, 0, 16, 16);
        draws.push_back(p);
    }
    for (int step = 0; step < 400; ++step) {
        const uint32_t kind = rng() % 8;
        // Uploads and drawings go to the textures 0-9, samples to any.
        const size_t i = rng() % (kind < 3 ? tex.size() : 10);
        const Texture& t = tex[i];
        const uint32_t H = 1u << t.th;
        if (kind < 3) { // the whole texture, texel for pixel, added into its own place of the frame
            Packet p = sprite(t, 0, rng);
            p.q.resize(p.q.size() - 16); // its TEX0 kept, the rectangle replaced
            p.ad(PRIM, reg::Prim{.type = 6, .tme = true, .abe = true, .fst = true}.bits());
            p.ad(ALPHA_1, reg::Alpha{.a = 0, .b = 2, .c = 2, .d = 1, .fix = 128}.bits());
            p.ad(COLCLAMP, 0); // the sums wrap: every sample shows in the end
            const uint32_t x = uint32_t(i % 5) * 64, y = i < 10 ? uint32_t(i / 5) * 128 : 192;
            p.ad(UV, reg::Uv{0, 0}.bits());
            p.ad(XYZ2, xyz(x, y));
            p.ad(UV, reg::Uv{64 * 16, H * 16}.bits());
            p.ad(XYZ2, xyz(x + 64, y + H), true);
            draws.push_back(p);
        } else if (kind < 6) { // a rectangle sent again, a few pixels of it changed in one of three
            const uint32_t x = rng() % 2 ? 0 : rng() % 64, y = rng() % 2 ? 0 : rng() % H;
            const uint32_t w = rng() % 2 ? 64 - x : 1 + rng() % (64 - x),
                           h = rng() % 2 ? H - y : 1 + rng() % (H - y);
            for (uint32_t c = kind == 5 ? 1 + rng() % 3 : 0; c; --c) // in one row or several
                texels[i][(y + rng() % h) * 64 + x + rng() % w] ^= 1u << (rng() % transferBits(t.psm));
            Packet p;
            image(p, t.tbp, 1, t.psm, texels[i], 64, x, y, w, h);
            draws.push_back(p);
        } else if (kind == 6) { // the palette sent again, perhaps with one colour changed
            if (rng() % 2) colours[i][rng() % 256] ^= 1u << (rng() % 32);
            Packet p;
            image(p, t.cbp, 1, PSMCT32, colours[i], 16, 0, 0, 16, 16);
            draws.push_back(p);
        } else { // a rectangle drawn into the texture's pages
            Packet p;
            p.ad(FRAME_1, frame(t.tbp / 32, 1, PSMCT32));
            p.ad(PRIM, reg::Prim{.type = 6}.bits());
            p.ad(RGBAQ, rgba(rng() % 256, rng() % 256, rng() % 256, 128));
            const uint32_t x = rng() % 60, y = rng() % (H - 2);
            p.ad(XYZ2, xyz(x, y));
            p.ad(XYZ2, xyz(x + 1 + rng() % 4, y + 1 + rng() % 2));
            p.ad(FRAME_1, frame(0, 5, PSMCT32), true);
            draws.push_back(p);
        }
    }
    expectKeptAsFresh(start.data(), draws);
}

// Whole textures decoded (eight texels at a time in the 32- and 8-bit formats, one by one below eight
// columns) give each texel of its address: pages across and down, the 8-bit format's swapped groups of four
// and an odd width, and textures running past the end of memory, whose addresses wrap.
TEST(GsDecode, TexturesMatchTheirTexelsOneByOne) {
    struct Case {
        uint32_t psm, tbp, tbw, tw, th;
    };
    const Case cases[] = {
        {PSMCT32, 0, 1, 3, 0},     {PSMCT32, 123, 3, 7, 6}, {PSMZ32, 40, 2, 6, 3},
        {PSMCT32, 16380, 4, 8, 5}, {PSMCT32, 64, 1, 2, 2},  {PSMT8, 0, 2, 3, 3},
        {PSMT8, 16000, 3, 9, 6},   {PSMT8, 512, 2, 7, 7},   {PSMT8, 96, 1, 2, 3},
    };
    std::vector<uint8_t> mem(kMemBytes);
    std::mt19937 rng(7);
    for (auto& b : mem) b = uint8_t(rng());
    for (const Case& k : cases) {
        DrawState st;
        st.mem = mem.data();
        st.tpsm = k.psm;
        st.texLayout = layoutOf(k.psm);
        st.tbp = k.tbp;
        st.tbw = k.tbw;
        st.tw = k.tw;
        st.th = k.th;
        for (auto& c : st.palette) c = uint32_t(rng());
        const uint32_t W = 1u << k.tw, H = 1u << k.th;
        std::vector<uint32_t> out(W * H);
        decodeTexture(st, out.data());
        for (uint32_t v = 0; v < H; ++v)
            for (uint32_t u = 0; u < W; ++u) {
                const uint32_t raw =
                    readPixel(mem.data(), k.psm, pixelAddress(*st.texLayout, k.tbp, k.tbw, u, v));
                ASSERT_EQ(out[v * W + u], k.psm == PSMT8 ? st.palette[raw] : raw)
                    << "psm " << k.psm << " tbp " << k.tbp << " texel " << u << ", " << v;
            }
    }
}

} // namespace
