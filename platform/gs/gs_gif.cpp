// GS stand-in: the GIF paths. Tags, PACKED and REGLIST data into the register file, IMAGE data into
// the host-to-local transfer; each path keeps its partial packet between transfers.
#include "platform/gs/gs_state.h"

#include <cstdio>
#include <cstring>

namespace gs::detail {
namespace {

void packedQword(uint32_t desc, uint64_t lo, uint64_t hi) {
    switch (desc) {
    case 0x0: writeRegister(reg::PRIM, lo & 0x7FF); break;
    case 0x1: {
        uint32_t qb;
        std::memcpy(&qb, &g->q, 4);
        uint64_t rgba =
            (lo & 0xFF) | ((lo >> 32) & 0xFF) << 8 | (hi & 0xFF) << 16 | ((hi >> 32) & 0xFF) << 24;
        writeRegister(reg::RGBAQ, rgba | uint64_t(qb) << 32);
        break;
    }
    case 0x2: {
        uint32_t qb = uint32_t(hi);
        std::memcpy(&g->q, &qb, 4);
        writeRegister(reg::ST, lo);
        break;
    }
    case 0x3: writeRegister(reg::UV, (lo & 0x3FFF) | ((lo >> 32) & 0x3FFF) << 16); break;
    case 0x4: {
        uint64_t v = (lo & 0xFFFF) | ((lo >> 32) & 0xFFFF) << 16 | ((hi >> 4) & 0xFFFFFF) << 32 |
                     ((hi >> 36) & 0xFF) << 56;
        writeRegister((hi >> 47) & 1 ? reg::XYZF3 : reg::XYZF2, v);
        break;
    }
    case 0x5: {
        uint64_t v = (lo & 0xFFFF) | ((lo >> 32) & 0xFFFF) << 16 | (hi & 0xFFFFFFFF) << 32;
        writeRegister((hi >> 47) & 1 ? reg::XYZ3 : reg::XYZ2, v);
        break;
    }
    case 0xA: writeRegister(reg::FOG, ((hi >> 36) & 0xFF) << 56); break;
    case 0xB:
    case 0xF: break;
    case 0xE: writeRegister(uint32_t(hi & 0xFF), lo); break;
    default: writeRegister(desc, lo); break; // TEX0, CLAMP, XYZF3, XYZ3 in register layout
    }
}

// Processes one qword of a path. Returns true when it ended a packet (a tag with EOP completed).
bool gifQword(Path& p, const uint64_t* qw) {
    uint64_t lo = qw[0], hi = qw[1];
    if (!p.inTag) {
        const reg::GifTag tag = reg::GifTag::of(lo);
        p.nloop = tag.nloop;
        p.eop = tag.eop;
        p.flg = tag.flg;
        p.nreg = tag.nreg ? tag.nreg : 16;
        p.regs = hi;
        p.regIdx = 0;
        if (p.nloop) {
            g->q = 1.0f;
            if (p.flg == 0 && tag.pre) writeRegister(reg::PRIM, tag.prim);
            p.inTag = true;
            return false;
        }
        return p.eop;
    }
    bool done = false;
    switch (p.flg) {
    case 0:
        packedQword((p.regs >> (4 * p.regIdx)) & 0xF, lo, hi);
        if (++p.regIdx == p.nreg) {
            p.regIdx = 0;
            done = --p.nloop == 0;
        }
        break;
    case 1:
        for (int half = 0; half < 2 && !done; ++half) {
            uint32_t desc = (p.regs >> (4 * p.regIdx)) & 0xF;
            uint64_t v = half ? hi : lo;
            if (desc == 0xE)
                report("A+D descriptor in a REGLIST tag skipped");
            else if (desc != 0xF)
                writeRegister(desc, v);
            if (++p.regIdx == p.nreg) {
                p.regIdx = 0;
                done = --p.nloop == 0; // an odd count leaves the upper half as padding
            }
        }
        break;
    default: // IMAGE: gifTransfer hands the data over in runs
        break;
    }
    if (!done) return false;
    p.inTag = false;
    return p.eop;
}

// The next n qwords of an open IMAGE tag (at most its NLOOP). Returns true when they ended a packet.
bool imageQwords(Path& p, const uint64_t* qw, uint32_t n) {
    hostToLocalRun(qw, 2 * n);
    p.nloop -= n;
    if (p.nloop) return false;
    p.inTag = false;
    return p.eop;
}

} // namespace
} // namespace gs::detail

namespace gs {

using namespace detail;

void gifTransfer(int path, const void* qwords, uint32_t qwc) {
    ensure();
    if (g->obs) g->obs(g->obsCtx, path, qwords, qwc);
    if (path < 1 || path > 3) {
        std::fprintf(stderr, "gs: transfer on unknown path %d ignored\n", path);
        return;
    }
    Path& p = g->path[path];
    g->cur = &p;
    const uint64_t* q = static_cast<const uint64_t*>(qwords);
    bool open = p.inTag;
    for (uint32_t i = 0; i < qwc;) {
        uint32_t n = 1;
        bool ended;
        if (p.inTag && p.flg >= 2) {
            n = p.nloop < qwc - i ? p.nloop : qwc - i;
            ended = imageQwords(p, q + 2 * i, n);
        } else {
            ended = gifQword(p, q + 2 * i);
        }
        i += n;
        open = !ended;
        if (ended) {
            p.reported = false;
            if (path == 1) break;
        }
    }
    flushUpload();
    if (path == 1 && open && qwc) {
        report("path 1 packet runs past the end of its data; cut");
        p = Path{};
    }
    g->cur = nullptr;
}

void gifReset() {
    ensure();
    for (Path& p : g->path) p = Path{};
}

} // namespace gs
