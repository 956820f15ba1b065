// Host-to-local uploads through the GIF against a pixel-by-pixel model of the IMAGE stream: random
// transfers of every format, split into random tags and calls, some ending early and some running past
// their rectangle, must leave local memory byte for byte as writePixel at pixelAddress would.
#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace gs;
using namespace gstest;

namespace {

struct Upload {
    uint32_t psm, bp, bw, x, y, w, h;
    std::vector<uint64_t> data; // IMAGE doublewords sent (an even count)
};

// The stream model: pixel i is bits [i * bpp, (i + 1) * bpp) of the doublewords, written while the
// rectangle lasts and the bits are there, row after row from (x, y), both wrapping at 2048.
void model(std::vector<uint8_t>& mem, const Upload& u) {
    const Layout& L = *layoutOf(u.psm);
    const uint64_t bpp = transferBits(u.psm), have = uint64_t(u.data.size()) * 64 / bpp;
    const uint64_t n = have < uint64_t(u.w) * u.h ? have : uint64_t(u.w) * u.h;
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t v = 0;
        for (uint64_t b = 0; b < bpp; ++b) {
            const uint64_t bit = i * bpp + b;
            v |= ((u.data[bit / 64] >> (bit % 64)) & 1) << b;
        }
        const uint32_t x = uint32_t(u.x + i % u.w) & 2047, y = uint32_t(u.y + i / u.w) & 2047;
        writePixel(mem.data(), u.psm, pixelAddress(L, u.bp, u.bw, x, y), uint32_t(v));
    }
}

// The registers, then the data in IMAGE tags of random length, the whole stream cut into random calls.
void send(const Upload& u, std::mt19937& rng) {
    Packet p;
    p.tag(4, true, 0, 1, 0xE);
    p.qword(gs::reg::BitBltBuf{.dbp = u.bp, .dbw = u.bw, .dpsm = u.psm}.bits(), BITBLTBUF);
    p.qword(gs::reg::TrxPos{.dsax = u.x, .dsay = u.y}.bits(), TRXPOS);
    p.qword(gs::reg::TrxReg{.rrw = u.w, .rrh = u.h}.bits(), TRXREG);
    p.qword(0, TRXDIR);
    const uint32_t qwords = uint32_t(u.data.size() / 2);
    for (uint32_t done = 0; done < qwords;) {
        const uint32_t left = qwords - done, n = rng() % 4 ? left : 1 + rng() % left;
        p.tag(n, done + n == qwords, 2, 0, 0);
        for (uint32_t i = 0; i < n; ++i, ++done) p.qword(u.data[2 * done], u.data[2 * done + 1]);
    }
    const int path = rng() % 2 ? 2 : 3;
    for (uint32_t at = 0; at < p.qwc();) {
        const uint32_t left = p.qwc() - at, n = rng() % 3 ? left : 1 + rng() % left;
        gs::gifTransfer(path, p.q.data() + 2 * at, n);
        at += n;
    }
}

Upload randomUpload(std::mt19937& rng) {
    static const uint32_t kPsm[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8,  PSMT4,  PSMT8H,
                                    PSMT4HL, PSMT4HH, PSMZ32,  PSMZ24,   PSMZ16, PSMZ16S};
    Upload u;
    u.psm = kPsm[rng() % 13];
    u.bp = rng() % 0x4000;
    u.bw = rng() % 64;
    // Aligned starts and rows near the 2048 wrap come often enough to be seen.
    auto coord = [&] {
        const uint32_t r = rng() % 4;
        return r == 0 ? 2047 - rng() % 40 : r == 1 ? (rng() % 2048) & ~15u : rng() % 2048;
    };
    u.x = coord();
    u.y = coord();
    u.w = 1 + rng() % 300;
    u.h = 1 + rng() % (rng() % 4 ? 12 : 70);
    if (rng() % 40 == 0) { // wider than the buffer's 2048 columns: the row folds onto itself
        u.w = 2040 + rng() % 60;
        u.h = 1 + rng() % 3;
    }
    const uint64_t needed = (uint64_t(u.w) * u.h * transferBits(u.psm) + 127) / 128; // qwords
    uint64_t qwords = needed;
    const uint32_t r = rng() % 5;
    if (r == 0) qwords = rng() % needed; // ends early: the rest never comes
    if (r == 1) qwords += 1 + rng() % 3; // runs past the rectangle
    u.data.resize(2 * qwords);
    for (uint64_t& d : u.data) d = uint64_t(rng()) << 32 | rng();
    return u;
}

TEST(GsUpload, RandomTransfersMatchThePixelModel) {
    std::mt19937 rng(2024);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    std::vector<uint8_t> expect(kMemBytes);
    for (int i = 0; i < 400; ++i) {
        const Upload u = randomUpload(rng);
        gs::reset();
        std::memcpy(localMemory(), start.data(), kMemBytes);
        expect = start;
        model(expect, u);
        testing::internal::CaptureStderr();
        send(u, rng);
        const std::string err = testing::internal::GetCapturedStderr();
        const uint8_t* got = localMemory();
        size_t diff = std::memcmp(got, expect.data(), kMemBytes) ? 0 : kMemBytes;
        while (diff < kMemBytes && got[diff] == expect[diff]) ++diff;
        const std::string what = "case " + std::to_string(i) + ": psm 0x" + std::to_string(u.psm) + " at (" +
                                 std::to_string(u.x) + "," + std::to_string(u.y) + ") " +
                                 std::to_string(u.w) + "x" + std::to_string(u.h) + ", " +
                                 std::to_string(u.data.size()) + " doublewords";
        ASSERT_EQ(diff, size_t(kMemBytes)) << what << ": first differing byte at " << diff;
        // Whole doublewords past the rectangle are reported, once.
        const uint64_t needed = (uint64_t(u.w) * u.h * transferBits(u.psm) + 63) / 64;
        const bool excess = u.data.size() > needed;
        const size_t at = err.find("image data without an active host-to-local transfer");
        EXPECT_EQ(at != std::string::npos, excess) << what << ": " << err;
        if (excess) { EXPECT_EQ(err.find("image data", at + 1), std::string::npos) << what << ": " << err; }
    }
}

} // namespace
