// GS stand-in: the GIF paths. Tags, PACKED and REGLIST data into the register file, IMAGE data into
// the host-to-local transfer; each path keeps its partial packet between transfers.
#include "platform/gs/gs_state.h"

#include <cstdio>
#include <cstring>

namespace gs::detail {
namespace {

// A PACKED qword of vertex data (RGBAQ, ST, UV, XYZF2, XYZ2, FOG, NOP) into the register file, with the
// vertex kick of a position. False for any other descriptor: those may have other side effects.
__attribute__((always_inline)) inline bool vertexQword(uint32_t desc, const uint64_t* qw) {
    uint64_t* r = g->reg;
    const uint64_t lo = qw[0], hi = qw[1];
    switch (desc) {
    case 0x1: {
        uint32_t qb;
        std::memcpy(&qb, &g->q, 4);
        r[reg::RGBAQ] = packedRgba(qw) | uint64_t(qb) << 32;
        return true;
    }
    case 0x2: {
        const uint32_t qb = uint32_t(hi);
        std::memcpy(&g->q, &qb, 4);
        r[reg::ST] = lo;
        return true;
    }
    case 0x3: r[reg::UV] = (lo & 0x3FFF) | ((lo >> 32) & 0x3FFF) << 16; return true;
    case 0x4: {
        const uint64_t v = (lo & 0xFFFF) | ((lo >> 32) & 0xFFFF) << 16 | ((hi >> 4) & 0xFFFFFF) << 32 |
                           ((hi >> 36) & 0xFF) << 56;
        const uint32_t addr = (hi >> 47) & 1 ? reg::XYZF3 : reg::XYZF2;
        r[addr] = v;
        vertexKick(addr, v);
        return true;
    }
    case 0x5: {
        const uint64_t v = packedXyz(lo, hi);
        const uint32_t addr = (hi >> 47) & 1 ? reg::XYZ3 : reg::XYZ2;
        r[addr] = v;
        vertexKick(addr, v);
        return true;
    }
    case 0xA: r[reg::FOG] = ((hi >> 36) & 0xFF) << 56; return true;
    case 0xF: return true;
    default: return false;
    }
}

void packedQword(uint32_t desc, const uint64_t* qw) {
    if (vertexQword(desc, qw)) return;
    const uint64_t lo = qw[0], hi = qw[1];
    switch (desc) {
    case 0x0: writePrim(lo); break;
    case 0xB: break;
    case 0xE: writeRegister(uint32_t(hi & 0xFF), lo); break;
    default: writeRegister(desc, lo); break; // TEX0, CLAMP, XYZF3, XYZ3 in register layout
    }
}

// The qwords of an open PACKED tag from qw on, at most n, as long as they are vertex data (vertexQword):
// the vertex kick leaves the paths alone, so the place in the tag stays in locals. Returns the qwords
// processed (0 at any other descriptor: gifQword takes it); ended as gifQword's.
uint32_t vertexRun(Path& p, const uint64_t* qw, uint32_t n, bool& ended) {
    const uint32_t nreg = p.nreg;
    uint32_t regIdx = p.regIdx, nloop = p.nloop, i = 0;
    ended = false;
    if (nreg == 3 && (p.regs & 0xFFF) == 0x512) {
        const auto tagEnded = [&](uint32_t done) { // the tag's last vertex taken (regIdx is 0)
            p.inTag = false;
            ended = p.eop;
            p.nloop = 0;
            return done;
        };
        // ST, RGBAQ, XYZ2: a textured strip's whole vertices, no descriptor to look up; a strip's in one go.
        const uint32_t whole = regIdx ? 0 : (n / 3 < nloop ? n / 3 : nloop);
        if (whole && stripRun(qw, whole)) {
            i = 3 * whole;
            nloop -= whole;
            if (nloop == 0) return tagEnded(i);
        }
        for (; regIdx == 0 && n - i >= 3; i += 3) {
            const uint64_t* w = qw + 2 * i;
            vertexQword(0x2, w);
            vertexQword(0x1, w + 2);
            vertexQword(0x5, w + 4);
            if (--nloop == 0) return tagEnded(i + 3);
        }
    }
    uint8_t desc[16]; // the tag's descriptors, one per register (nreg is 1-16)
    for (uint32_t k = 0; k < nreg; ++k) desc[k] = uint8_t((p.regs >> (4 * k)) & 0xF);
    while (i < n && vertexQword(desc[regIdx], qw + 2 * i)) {
        ++i;
        if (++regIdx == nreg) {
            regIdx = 0;
            if (--nloop == 0) {
                p.inTag = false;
                ended = p.eop;
                break;
            }
        }
    }
    p.regIdx = regIdx;
    p.nloop = nloop;
    return i;
}

// A tag (its qword lo, hi) into p; one with data opens it, sets Q to 1 and with PRE writes PRIM. Returns
// whether it has data.
__attribute__((always_inline)) inline bool openTag(Path& p, uint64_t lo, uint64_t hi) {
    const reg::GifTag tag = reg::GifTag::of(lo);
    p.nloop = tag.nloop;
    p.eop = tag.eop;
    p.flg = tag.flg;
    p.nreg = tag.nreg ? tag.nreg : 16;
    p.regs = hi;
    p.regIdx = 0;
    if (!p.nloop) return false;
    g->q = 1.0f;
    if (p.flg == 0 && tag.pre) writePrim(tag.prim);
    p.inTag = true;
    return true;
}

// Processes one qword of a path. Returns true when it ended a packet (a tag with EOP completed).
bool gifQword(Path& p, const uint64_t* qw) {
    uint64_t lo = qw[0], hi = qw[1];
    if (!p.inTag) return !openTag(p, lo, hi) && p.eop;
    bool done = false;
    switch (p.flg) {
    case 0:
        packedQword((p.regs >> (4 * p.regIdx)) & 0xF, qw);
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

// Whether a tag (lo, hi: its doublewords, hi the descriptors) is a PACKED ST, RGBAQ, XYZ2 one whose
// vertices all lie in the after qwords that follow it, with EOP if kEop. NREG (bits 60-63) 3, FLG (58-59)
// PACKED and EOP (15) in one test.
template <bool kEop> inline bool wholeStrip(uint64_t lo, uint64_t hi, uint32_t after) {
    constexpr uint64_t kEopBit = kEop ? 1ull << 15 : 0;
    const uint32_t nloop = uint32_t(lo & 0x7FFF);
    return (lo & (0x3Full << 58 | kEopBit)) == (3ull << 60 | kEopBit) && (hi & 0xFFF) == 0x512 && nloop &&
           3 * nloop <= after;
}

} // namespace
} // namespace gs::detail

namespace gs {

using namespace detail;

namespace {

// The rounds of a transfer from qword start on (gifTransfer's, p its path). Out of line: the whole-strip
// packets that gifTransfer takes by itself then need none of this frame and its saved registers.
__attribute__((noinline)) void transferRounds(Path& p, int path, const uint64_t* q, uint32_t qwc,
                                              uint32_t start) {
    bool open = p.inTag;
    for (uint32_t i = start; i < qwc;) {
        uint32_t n = 0;
        bool ended = false;
        if (!p.inTag) {
            // A PACKED ST, RGBAQ, XYZ2 tag whose vertices all follow here (a strip's packet): the tag, then
            // its vertices straight to the strip run, as vertexRun would take them on the next round.
            const uint64_t* tq = q + 2 * i;
            const reg::GifTag tag = reg::GifTag::of(tq[0]);
            if (wholeStrip<false>(tq[0], tq[1], qwc - i - 1)) {
                openTag(p, tq[0], tq[1]);
                n = 1;
                if (stripRun(tq + 2, tag.nloop)) {
                    n += 3 * tag.nloop;
                    p.inTag = false;
                    p.nloop = 0;
                    ended = p.eop;
                }
            }
        }
        if (n) {
            // taken above
        } else if (p.inTag && p.flg >= 2) {
            n = p.nloop < qwc - i ? p.nloop : qwc - i;
            ended = imageQwords(p, q + 2 * i, n);
        } else if (p.inTag && p.flg == 0 && p.nreg == 1 && (p.regs & 0xF) == 0xE) {
            // An A+D tag (the state registers between strips): its qword as gifQword takes it, without the
            // descriptor lookups. The path is read again after the write, as there.
            n = 1;
            writeRegister(uint32_t(q[2 * i + 1] & 0xFF), q[2 * i]);
            if (++p.regIdx == p.nreg) {
                p.regIdx = 0;
                if (--p.nloop == 0) {
                    p.inTag = false;
                    ended = p.eop;
                }
            }
        } else {
            if (p.inTag && p.flg == 0) n = vertexRun(p, q + 2 * i, qwc - i, ended);
            if (!n) {
                n = 1;
                ended = gifQword(p, q + 2 * i);
            }
        }
        i += n;
        open = !ended;
        if (ended) {
            p.reported = false;
            if (path == 1) break;
        }
    }
    if (g->uploadPending) flushUpload();
    if (path == 1 && open && qwc) {
        report("path 1 packet runs past the end of its data; cut");
        p = Path{};
    }
    g->cur = nullptr;
}

} // namespace

namespace {

// A path 1 transfer (q, qwc qwords) of one whole-strip tag with EOP while the path is closed, most of a
// frame's: its tag's NLOOP once PRIM and Q are set as the tag sets them, else 0 with nothing done.
inline uint32_t openWholeStrip(State& s, const uint64_t* q, uint32_t qwc) {
    if (s.path[1].inTag || qwc <= 3) return 0;
    if (!wholeStrip<true>(q[0], q[1], qwc - 1)) return 0;
    const reg::GifTag tag = reg::GifTag::of(q[0]);
    s.q = 1.0f;
    if (tag.pre) writePrim(tag.prim);
    return tag.nloop;
}

// A packet openWholeStrip took (nloop its tag's), as the first round would take it, without the rounds:
// the strip run, else the rounds from the qword after the tag. The tag is written into the path only when
// the run turns it back: taken whole, it leaves the path closed (NLOOP 0) as it found it, and a closed
// path's other fields are read only after the next tag has set them.
__attribute__((noinline)) void wholeStripPacket(const uint64_t* q, uint32_t qwc, uint32_t nloop) {
    Path& p = g->path[1];
    if (stripRun(q + 2, nloop)) return endWholePacket();
    openTag(p, q[0], q[1]);
    transferRounds(p, 1, q, qwc, 1);
}

// Any transfer: its observer told, then the rounds of its path (a whole-strip packet in wholeStripPacket).
__attribute__((noinline)) void transfer(int path, const void* qwords, uint32_t qwc) {
    if (!g) ensure();
    if (g->obs) g->obs(g->obsCtx, path, qwords, qwc);
    if (path < 1 || path > 3) {
        std::fprintf(stderr, "gs: transfer on unknown path %d ignored\n", path);
        return;
    }
    Path& p = g->path[path];
    g->cur = &p;
    const uint64_t* q = static_cast<const uint64_t*>(qwords);
    if (path == 1)
        if (const uint32_t nloop = openWholeStrip(*g, q, qwc)) return wholeStripPacket(q, qwc, nloop);
    transferRounds(p, path, q, qwc, 0);
}

} // namespace

// The commonest packet as transfer would take it, with nothing but calls in tail position (no registers
// saved): a whole-strip packet while no observer waits for it, the strip run's commonest case, ends in
// the strip run; the rest of such packets in wholeStripPacket (PRIM, written again there when the run turns
// the packet back, gets the same value), every other transfer in transfer.
void gifTransfer(int path, const void* qwords, uint32_t qwc) {
    State* const s = g;
    const uint64_t* const q = static_cast<const uint64_t*>(qwords);
    if (path == 1 && s && !s->obs) {
        s->cur = &s->path[1];
        if (const uint32_t nloop = openWholeStrip(*s, q, qwc)) {
            if (g_stripRunAvx2 && reg::Prim::of(s->reg[reg::PRIM]).type == 4 &&
                freshReadyRun(*s, nloop, [s] { return s->kickReady; }))
                return (void)stripRunFreshReady(q + 2, nloop, true);
            return wholeStripPacket(q, qwc, nloop);
        }
    }
    transfer(path, qwords, qwc);
}

void gifReset() {
    ensure();
    for (Path& p : g->path) p = Path{};
}

} // namespace gs
