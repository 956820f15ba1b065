// Hand-built GIF packets for the GS tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gs/gs.h"

namespace gstest {

enum : uint64_t {
    PRIM = 0x00,
    RGBAQ = 0x01,
    ST = 0x02,
    UV = 0x03,
    XYZF2 = 0x04,
    XYZ2 = 0x05,
    TEX0_1 = 0x06,
    CLAMP_1 = 0x08,
    XYZ3 = 0x0D,
    TEX1_1 = 0x14,
    XYOFFSET_1 = 0x18,
    TEXCLUT = 0x1C,
    TEXA = 0x3B,
    SCISSOR_1 = 0x40,
    ALPHA_1 = 0x42,
    COLCLAMP = 0x46,
    TEST_1 = 0x47,
    FRAME_1 = 0x4C,
    ZBUF_1 = 0x4E,
    BITBLTBUF = 0x50,
    TRXPOS = 0x51,
    TRXREG = 0x52,
    TRXDIR = 0x53,
};

struct Packet {
    std::vector<uint64_t> q; // pairs: low, high

    Packet& tag(uint64_t nloop, bool eop, uint64_t flg, uint64_t nreg, uint64_t regs, bool pre = false,
                uint64_t prim = 0) {
        q.push_back(nloop | uint64_t(eop) << 15 | uint64_t(pre) << 46 | prim << 47 | flg << 58 |
                    (nreg & 15) << 60);
        q.push_back(regs);
        return *this;
    }
    Packet& qword(uint64_t lo, uint64_t hi) {
        q.push_back(lo);
        q.push_back(hi);
        return *this;
    }
    // One PACKED A+D tag per call.
    Packet& ad(uint64_t reg, uint64_t v, bool eop = false) {
        tag(1, eop, 0, 1, 0xE);
        return qword(v, reg);
    }
    uint32_t qwc() const { return uint32_t(q.size() / 2); }
    void send(int path = 3) const { gs::gifTransfer(path, q.data(), qwc()); }
};

inline uint64_t xyz(double x, double y, uint32_t z = 0) {
    return uint64_t(uint32_t(x * 16) & 0xFFFF) | uint64_t(uint32_t(y * 16) & 0xFFFF) << 16 |
           uint64_t(z) << 32;
}
inline uint64_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | uint64_t(a) << 24 | 0x3F800000ull << 32;
}
inline uint64_t frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t mask = 0) {
    return fbp | uint64_t(fbw) << 16 | uint64_t(psm) << 24 | uint64_t(mask) << 32;
}
inline uint64_t scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    return x0 | uint64_t(x1) << 16 | uint64_t(y0) << 32 | uint64_t(y1) << 48;
}
inline uint64_t uv(double u, double v) {
    return uint64_t(uint32_t(u * 16)) | uint64_t(uint32_t(v * 16)) << 16;
}

// Uploads w x h pixels of the given bytes (already packed for the format) with a host-to-local transfer.
inline void upload(uint32_t dbp, uint32_t dbw, uint32_t psm, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                   const std::vector<uint8_t>& bytes) {
    Packet p;
    p.ad(BITBLTBUF, uint64_t(dbp) << 32 | uint64_t(dbw) << 48 | uint64_t(psm) << 56);
    p.ad(TRXPOS, uint64_t(x) << 32 | uint64_t(y) << 48);
    p.ad(TRXREG, w | uint64_t(h) << 32);
    p.ad(TRXDIR, 0);
    uint32_t n = uint32_t((bytes.size() + 15) / 16);
    p.tag(n, true, 2, 0, 0);
    std::vector<uint8_t> padded(bytes);
    padded.resize(size_t(n) * 16);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t lo, hi;
        std::memcpy(&lo, &padded[16 * i], 8);
        std::memcpy(&hi, &padded[16 * i + 8], 8);
        p.qword(lo, hi);
    }
    p.send();
}

} // namespace gstest
