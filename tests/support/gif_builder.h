// Hand-built GIF packets for the GS tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gs/gs.h"
#include "platform/gs/gs_regs.h"

namespace gstest {

// The GS register addresses (PRIM, FRAME_1, ...), as gs_regs.h has them.
using enum gs::reg::Address;

// Two 64-bit words make one GIF quadword, low half first, so tag and qword push pairs and qwc is
// half the vector's length.
struct Packet {
    std::vector<uint64_t> q; // pairs: low, high

    Packet& tag(uint64_t nloop, bool eop, uint64_t flg, uint64_t nreg, uint64_t regs, bool pre = false,
                uint64_t prim = 0) {
        q.push_back(
            gs::reg::GifTag{uint32_t(nloop), eop, pre, uint32_t(prim), uint32_t(flg), uint32_t(nreg)}.bits());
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
        // FLG 0 is PACKED and the single descriptor 0xE is A+D: the quadword that follows carries
        // the value low and the register address high.
        tag(1, eop, 0, 1, 0xE);
        return qword(v, reg);
    }
    uint32_t qwc() const { return uint32_t(q.size() / 2); }
    void send(int path = 3) const { gs::gifTransfer(path, q.data(), qwc()); }
};

inline uint64_t xyz(double x, double y, uint32_t z = 0) {
    // Coordinates are fixed point with four fraction bits, so 10.5 becomes 168; finer fractions
    // are cut off.
    return gs::reg::Xyz{uint32_t(x * 16), uint32_t(y * 16), z}.bits();
}
inline uint64_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return gs::reg::Rgbaq{r, g, b, a, 1.0f}.bits();
}
inline uint64_t frame(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t mask = 0) {
    return gs::reg::Frame{fbp, fbw, psm, mask}.bits();
}
inline uint64_t scissor(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    return gs::reg::Scissor{x0, x1, y0, y1}.bits();
}
inline uint64_t uv(double u, double v) { return gs::reg::Uv{uint32_t(u * 16), uint32_t(v * 16)}.bits(); }

// A host-to-local transfer of w x h pixels of the given bytes (already packed for the format), and upload,
// which sends one.
inline Packet uploadPacket(uint32_t dbp, uint32_t dbw, uint32_t psm, uint32_t x, uint32_t y, uint32_t w,
                           uint32_t h, const std::vector<uint8_t>& bytes) {
    Packet p;
    p.ad(BITBLTBUF, gs::reg::BitBltBuf{.dbp = dbp, .dbw = dbw, .dpsm = psm}.bits());
    p.ad(TRXPOS, gs::reg::TrxPos{.dsax = x, .dsay = y}.bits());
    p.ad(TRXREG, gs::reg::TrxReg{w, h}.bits());
    // Writing TRXDIR starts the transfer, so the buffer, position and size registers must be set
    // before it; 0 selects host to local.
    p.ad(TRXDIR, 0);
    // Image data travels in whole quadwords: 20 bytes round up to 2, and the resize below fills
    // the last 12 bytes with zeros.
    uint32_t n = uint32_t((bytes.size() + 15) / 16);
    // FLG 2 is IMAGE mode, where NLOOP counts data quadwords and the register list is unused; EOP
    // is set here because the tags before it left the packet open.
    p.tag(n, true, 2, 0, 0);
    std::vector<uint8_t> padded(bytes);
    padded.resize(size_t(n) * 16);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t lo, hi;
        std::memcpy(&lo, &padded[16 * i], 8);
        std::memcpy(&hi, &padded[16 * i + 8], 8);
        p.qword(lo, hi);
    }
    return p;
}
inline void upload(uint32_t dbp, uint32_t dbw, uint32_t psm, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                   const std::vector<uint8_t>& bytes) {
    uploadPacket(dbp, dbw, psm, x, y, w, h, bytes).send();
}

} // namespace gstest
