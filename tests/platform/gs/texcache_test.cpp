// The decoded-texture cache under churn: more textures than it has entries, and more texels than it keeps,
// sampled in changing orders with some of them overwritten between passes, must draw what fresh decodes
// draw (localMemory() forgets every decoded texture, so sprites sent one by one with it in between are the
// reference), and so must the cache whose memory is freed now and then.
#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"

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
                           .cld = t.psm == PSMT8 ? 1u : 0u}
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
    const auto run = [&](Between b) { return drawAll(start.data(), draws, b); };
    const std::vector<uint8_t> fresh = run(Between::Forget);
    for (Between b : {Between::Keep, Between::Release}) {
        const std::vector<uint8_t> cached = run(b);
        size_t diff = 0;
        while (diff < cached.size() && cached[diff] == fresh[diff]) ++diff;
        EXPECT_EQ(diff, cached.size())
            << "kept " << int(b) << ": first differing byte at 0x" << std::hex << diff;
    }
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

} // namespace
