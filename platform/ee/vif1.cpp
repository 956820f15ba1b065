#include "platform/ee/vif1.h"
#include "platform/ee/vif1_control.h"

#include "platform/ee/dmac_control.h"
#include "platform/ee/ee_pump.h"
#include "platform/ee/kernel.h"
#include "platform/ee/vu1.h"
#include "platform/ee/vu1_control.h"
#include "platform/gs/gs.h"

#include <algorithm>
#include <immintrin.h>
#include <cstring>

namespace vif1 {
namespace {

constexpr uint32_t kMaxDataWords = 1024; // the longest command with collected data: UNPACK 256 x V4-32

enum Phase : uint32_t { Idle, Collect, Direct }; // detail::Place::phase

struct Vif {
    uint32_t cl = 0, wl = 0, mode = 0, mask = 0, row[4] = {}, col[4] = {};
    uint32_t mark = 0, num = 0, err = 0;
    bool mrk = false, irq = false, er1 = false, mskpath3 = false;
    uint32_t need = 0, have = 0;        // Collect: data words of the waiting command
    uint32_t directLeft = 0;            // Direct: qwords still to pass to the GIF
    alignas(16) uint32_t stage[4] = {}; // Direct: a qword split across feeds (the GS reads 64-bit words)
    uint32_t staged = 0;
    uint32_t buf[kMaxDataWords] = {};
};
Vif v;
using detail::place;

bool validUnpack(uint32_t cmd) { return (cmd & 3) != 3 || ((cmd >> 2) & 3) == 3; }

uint32_t unpackNum(uint32_t code) {
    uint32_t n = (code >> 16) & 0xFF;
    return n ? n : 256;
}

// Input vectors an UNPACK of num written qwords consumes under the current write cycle.
inline uint32_t unpackInputVectors(uint32_t num) {
    if (v.wl == 0 && v.cl != 0) return std::min(num, v.cl); // unlimited cycle: input until CL, filled after
    if (v.cl >= v.wl) return num; // skipping, plain, and the reset state CL = WL = 0
    return v.cl * (num / v.wl) + std::min(num % v.wl, v.cl);
}

uint32_t unpackVectorBytes(uint32_t cmd) {
    uint32_t vl = cmd & 3, vn = (cmd >> 2) & 3;
    if (vl == 3) return 2; // V4-5
    return (vn + 1) * (4u >> vl);
}

// Inline: feed computes it for every UNPACK.
__attribute__((always_inline)) inline uint32_t unpackWords(uint32_t code) {
    uint32_t cmd = (code >> 24) & 0x7F;
    return (unpackInputVectors(unpackNum(code)) * unpackVectorBytes(cmd) + 3) / 4;
}

void decodeVector(uint32_t cmd, bool usn, const uint8_t* in, uint32_t bytes, uint32_t j, uint32_t out[4]) {
    uint32_t vl = cmd & 3, vn = (cmd >> 2) & 3;
    if (vl == 3) {
        uint32_t x = in[j * 2] | (uint32_t{in[j * 2 + 1]} << 8);
        out[0] = (x & 0x1F) << 3;
        out[1] = ((x >> 5) & 0x1F) << 3;
        out[2] = ((x >> 10) & 0x1F) << 3;
        out[3] = ((x >> 15) & 1) << 7;
        return;
    }
    uint32_t eb = 4u >> vl, at = j * unpackVectorBytes(cmd);
    auto elem = [&](uint32_t k) -> uint32_t {
        uint32_t off = at + k * eb;
        if (off + eb > bytes) return 0; // past the command's data (V3's w at the very end)
        if (eb == 4) {
            uint32_t w;
            std::memcpy(&w, in + off, 4);
            return w;
        }
        if (eb == 2) {
            uint16_t h = static_cast<uint16_t>(in[off] | (in[off + 1] << 8));
            return usn ? h : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h)));
        }
        return usn ? in[off] : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(in[off])));
    };
    switch (vn) {
    case 0: out[0] = out[1] = out[2] = out[3] = elem(0); break;
    case 1:
        out[0] = out[2] = elem(0);
        out[1] = out[3] = elem(1);
        break;
    case 2:
        out[0] = elem(0);
        out[1] = elem(1);
        out[2] = elem(2);
        out[3] = elem(3);
        break; // w: what follows
    default:
        for (uint32_t k = 0; k < 4; ++k) out[k] = elem(k);
        break;
    }
}

// V4-8 (vl 2) or V4-16 (vl 1) elements widened eight at a time with AVX2, signed or unsigned (usn); returns
// the words done (words rounded down to 8), the same values as one element at a time.
template <uint32_t vl, bool usn>
__attribute__((target("avx2"))) uint32_t widenAvx2(uint32_t* q, const uint8_t* in, uint32_t words) {
    uint32_t i = 0;
#pragma GCC unroll 2
    for (; i + 8 <= words; i += 8) {
        __m256i x;
        if (vl == 2) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
            x = usn ? _mm256_cvtepu8_epi32(b) : _mm256_cvtepi8_epi32(b);
        } else {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
            x = usn ? _mm256_cvtepu16_epi32(b) : _mm256_cvtepi16_epi32(b);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + i), x);
    }
    return i;
}

// Where the processor has AVX2 (setWideUnpack may turn it off).
bool wideUnpack = __builtin_cpu_supports("avx2");

// Whether an UNPACK command (cmd: its seven bits) is the usual case: four elements of 32, 16 or 8 bits a
// vector (V4, vl 0-2), unmasked, no row addition, every written qword taking the next vector (CL = WL, or
// both 0). Its data is then num << (2 - vl) words.
inline bool plainUnpack(uint32_t cmd) {
    return (cmd & 0x1C) == 0x0C && (cmd & 3) != 3 && v.mode == 0 && v.cl == v.wl;
}

// The usual case's num qwords at q (inside VU1 memory) from in.
__attribute__((always_inline)) inline void unpackPlainAt(uint32_t* q, uint32_t vl, bool usn, uint32_t num,
                                                         const uint8_t* in) {
    if (vl == 0) {
        std::memcpy(q, in, num * 16);
        return;
    }
    // Four qwords (16 input bytes of V4-8) or two (of V4-16) at a time, widened in registers: the same
    // values as one element at a time.
    uint32_t i = 0;
    if (wideUnpack)
        i = vl == 2 ? (usn ? widenAvx2<2, true>(q, in, 4 * num) : widenAvx2<2, false>(q, in, 4 * num))
                    : (usn ? widenAvx2<1, true>(q, in, 4 * num) : widenAvx2<1, false>(q, in, 4 * num));
    const __m128i zero = _mm_setzero_si128();
    if (vl == 2) {
        for (; i + 16 <= 4 * num; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i lo = usn ? _mm_unpacklo_epi8(b, zero) : _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);
            const __m128i hi = usn ? _mm_unpackhi_epi8(b, zero) : _mm_srai_epi16(_mm_unpackhi_epi8(b, b), 8);
            const __m128i h[2] = {lo, hi};
            for (int k = 0; k < 2; ++k) {
                const __m128i a =
                    usn ? _mm_unpacklo_epi16(h[k], zero) : _mm_srai_epi32(_mm_unpacklo_epi16(h[k], h[k]), 16);
                const __m128i c =
                    usn ? _mm_unpackhi_epi16(h[k], zero) : _mm_srai_epi32(_mm_unpackhi_epi16(h[k], h[k]), 16);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i + 8 * k), a);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i + 8 * k + 4), c);
            }
        }
    } else {
        for (; i + 8 <= 4 * num; i += 8) {
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
            const __m128i a =
                usn ? _mm_unpacklo_epi16(h, zero) : _mm_srai_epi32(_mm_unpacklo_epi16(h, h), 16);
            const __m128i c =
                usn ? _mm_unpackhi_epi16(h, zero) : _mm_srai_epi32(_mm_unpackhi_epi16(h, h), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i + 4), c);
        }
    }
    for (; i < 4 * num; ++i) {
        if (vl == 1) {
            const uint16_t h = static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
            q[i] = usn ? h : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h)));
        } else {
            q[i] = usn ? in[i] : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(in[i])));
        }
    }
}

// The usual case (plainUnpack) inside VU1 memory, unpacked. False: not it.
__attribute__((always_inline)) inline bool unpackPlain(vu1::State& vu, uint32_t cmd, bool usn, uint32_t addr,
                                                       uint32_t num, const uint8_t* in) {
    if (!plainUnpack(cmd) || addr + num > vu1::kMemQwords) return false;
    unpackPlainAt(vu.qw(addr), cmd & 3, usn, num, in);
    return true;
}

// Every other UNPACK, qword by qword. Out of line: its registers would be saved for every plain one.
__attribute__((noinline)) void unpackCycled(vu1::State& vu, uint32_t cmd, bool usn, uint32_t addr,
                                            uint32_t num, const uint8_t* in, uint32_t words) {
    const bool masked = (cmd >> 4) & 1;
    uint32_t bytes = words * 4, vec = 0;
    bool wrapped = false;
    for (uint32_t i = 0; i < num; ++i) {
        uint32_t c, dest;
        bool takes;
        if (v.wl == 0 && v.cl != 0) {
            c = i, dest = addr + i, takes = i < v.cl;
        } else if (v.wl == 0) {
            c = i, dest = addr + i, takes = true;
        } else if (v.cl >= v.wl) {
            c = i % v.wl, dest = addr + v.cl * (i / v.wl) + c, takes = true;
        } else {
            c = i % v.wl, dest = addr + i, takes = c < v.cl;
        }
        uint32_t r = std::min(c, 3u);
        uint32_t val[4] = {0, 0, 0, 0}; // filled positions unpack as 0 before MODE
        if (takes) decodeVector(cmd, usn, in, bytes, vec++, val);
        wrapped |= dest >= vu1::kMemQwords;
        uint32_t* q = vu.qw(dest);
        for (uint32_t k = 0; k < 4; ++k) {
            uint32_t mb = masked ? (v.mask >> (2 * (4 * r + k))) & 3 : 0;
            if (mb == 1) {
                q[k] = v.row[k];
            } else if (mb == 2) {
                q[k] = v.col[r];
            } else if (mb == 0) {
                uint32_t x = val[k];
                switch (v.mode) {
                case 1: x += v.row[k]; break;
                case 2:
                    x += v.row[k];
                    v.row[k] = x;
                    break;
                case 3: v.row[k] = x; break;
                }
                q[k] = x;
            }
        }
    }
    if (wrapped)
        ee::dmac::fault("VIF1: UNPACK at %u of %u qwords runs past the end of VU1 memory; wrapped", addr,
                        num);
}

// VU1's state, asked for once (it stays where it is made): the call would make every UNPACK save its
// registers around it.
vu1::State* g_vu = nullptr;
inline vu1::State& vuState() {
    return __builtin_expect(g_vu != nullptr, 1) ? *g_vu : *(g_vu = &vu1::state());
}

// Inline: feed's usual command.
__attribute__((always_inline)) inline void unpack(uint32_t code, const uint32_t* data, uint32_t words) {
    uint32_t cmd = (code >> 24) & 0x7F, imm = code & 0xFFFF, num = unpackNum(code);
    bool usn = (imm >> 14) & 1, flg = (imm >> 15) & 1;
    vu1::State& vu = vuState();
    uint32_t addr = (imm & 0x3FF) + (flg ? vu.tops : 0);
    const auto* in = reinterpret_cast<const uint8_t*>(data);
    if (!unpackPlain(vu, cmd, usn, addr, num, in)) unpackCycled(vu, cmd, usn, addr, num, in, words);
}

// The interrupt a code asks for (bit 31), raised once its command is done.
inline void interruptIfAsked(uint32_t code) {
    if (code & 0x80000000u) {
        v.irq = true;
        ee::raiseIntc(INTC_VIF1);
    }
}

// Runs a command whose data words have all arrived.
void execute(uint32_t code, const uint32_t* d, uint32_t words) {
    uint32_t cmd = (code >> 24) & 0x7F;
    switch (cmd) {
    case VIF_STMASK: v.mask = d[0]; break;
    case VIF_STROW: std::memcpy(v.row, d, 16); break;
    case VIF_STCOL: std::memcpy(v.col, d, 16); break;
    case VIF_MPG: vu1::upload(code & 0xFFFF, d, unpackNum(code)); break;
    default: unpack(code, d, words); break;
    }
    interruptIfAsked(code);
}

void clearPending() {
    place.phase = Phase::Idle;
    v.need = v.have = v.directLeft = v.staged = 0;
}

void directDone() {
    place.phase = Phase::Idle;
    interruptIfAsked(place.code);
}

// Decodes the code word and starts its command. False for an unknown code.
bool begin(uint32_t code) {
    place.code = code;
    uint32_t cmd = (code >> 24) & 0x7F, imm = code & 0xFFFF;
    uint32_t need = 0;
    switch (cmd) {
    case VIF_NOP: break;
    case VIF_STCYCL: v.cl = imm & 0xFF, v.wl = imm >> 8; break;
    case VIF_OFFSET: vu1::setOffset(imm & 0x3FF); break;
    case VIF_BASE: vu1::setBase(imm & 0x3FF); break;
    case VIF_ITOP: vu1::setItops(imm & 0x3FF); break;
    case VIF_STMOD: v.mode = imm & 3; break;
    case VIF_MSKPATH3: v.mskpath3 = (imm >> 15) & 1; break;
    case VIF_MARK: v.mark = imm, v.mrk = true; break;
    case VIF_FLUSHE:
    case VIF_FLUSH:
    case VIF_FLUSHA: break; // VU1 and the paths are idle between commands
    case VIF_MSCAL:
    case VIF_MSCALF: vu1::start(imm); break;
    case VIF_MSCNT: vu1::resume(); break;
    case VIF_STMASK: need = 1; break;
    case VIF_STROW:
    case VIF_STCOL: need = 4; break;
    case VIF_MPG: need = 2 * unpackNum(code); break;
    case VIF_DIRECT:
    case VIF_DIRECTHL:
        v.directLeft = imm ? imm : 65536;
        v.staged = 0;
        place.phase = Phase::Direct;
        return true;
    default:
        if ((cmd & 0x60) == 0x60 && validUnpack(cmd)) {
            v.num = unpackNum(code);
            need = unpackWords(code);
            break;
        }
        v.er1 = true;
        ee::dmac::fault("VIF1: unknown VIF code 0x%08X; transfer stopped", code);
        return false;
    }
    if (need == 0) {
        if (cmd >= 0x20)
            execute(code, v.buf, 0); // an UNPACK that consumes no input
        else
            interruptIfAsked(code);
        return true;
    }
    v.need = need;
    v.have = 0;
    place.phase = Phase::Collect;
    return true;
}

} // namespace

void setWideUnpack(bool on) { wideUnpack = on && __builtin_cpu_supports("avx2"); }

void reset() {
    v = Vif{};
    place = detail::Place{};
    vu1::setBase(0);
    vu1::setOffset(0);
    vu1::setItops(0);
}

namespace detail {
Place place;
} // namespace detail

namespace {
// The waiting command's words from w[i] on: DIRECT data, or the rest of a command's data. Returns the
// index after the words taken (n, or where the command ended and the next code starts).
uint32_t takePending(const uint32_t* w, uint32_t i, uint32_t n) {
    while (i < n) {
        if (place.phase == Phase::Direct) {
            if (v.staged == 0 && (reinterpret_cast<uintptr_t>(w + i) & 15) == 0) {
                uint32_t whole = std::min((n - i) / 4, v.directLeft);
                if (whole) {
                    gs::gifTransfer(2, w + i, whole);
                    i += whole * 4;
                    v.directLeft -= whole;
                    if (v.directLeft == 0) directDone();
                    continue;
                }
            }
            v.stage[v.staged++] = w[i++];
            if (v.staged == 4) {
                gs::gifTransfer(2, v.stage, 1);
                v.staged = 0;
                if (--v.directLeft == 0) directDone();
            }
            continue;
        }
        if (place.phase != Phase::Collect) break;
        if (v.have == 0 && n - i >= v.need) { // all of the command's data in this feed: read in place
            const uint32_t* d = w + i;
            i += v.need;
            place.phase = Phase::Idle;
            execute(place.code, d, v.need);
            break;
        }
        uint32_t take = std::min(v.need - v.have, n - i);
        std::memcpy(v.buf + v.have, w + i, take * 4);
        v.have += take;
        i += take;
        if (v.have == v.need) {
            place.phase = Phase::Idle;
            execute(place.code, v.buf, v.need);
        }
        break;
    }
    return i;
}
} // namespace

bool feed(const uint32_t* w, uint32_t n) {
    uint32_t i = place.phase == Phase::Idle ? 0 : takePending(w, 0, n);
    while (i < n) {
        const uint32_t code = w[i];
        if (code == 0) { // NOPs without an interrupt (most tags' two VIF words): only the last code is kept
            ++i;
            // The rest of the run four words at a time while four are left, the first nonzero one found
            // by a compare of all four.
            uint32_t nonzero = 0;
            for (; i + 4 <= n; i += 4) {
                const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
                nonzero = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(q, _mm_setzero_si128()))) & 15u;
                if (nonzero) break;
            }
            if (nonzero)
                i += __builtin_ctz(nonzero);
            else
                while (i < n && w[i] == 0) ++i;
            place.code = 0;
            continue;
        }
        ++i;
        // The usual command: an UNPACK whose data is all in this feed, unpacked in place as begin and the
        // collecting phase would.
        const uint32_t cmd = (code >> 24) & 0x7F;
        if ((cmd & 0x60) == 0x60 && plainUnpack(cmd)) { // the usual case, without working out its size
            const uint32_t num = unpackNum(code), vl = cmd & 3, need = num << (2 - vl);
            vu1::State& vu = vuState();
            const uint32_t addr = (code & 0x3FF) + ((code >> 15) & 1 ? vu.tops : 0);
            if (need <= n - i && addr + num <= vu1::kMemQwords) {
                place.code = code;
                v.num = num;
                unpackPlainAt(vu.qw(addr), vl, (code >> 14) & 1, num,
                              reinterpret_cast<const uint8_t*>(w + i));
                i += need;
                interruptIfAsked(code);
                continue;
            }
        }
        if ((cmd & 0x60) == 0x60 && validUnpack(cmd)) {
            const uint32_t need = unpackWords(code);
            if (need - 1 < n - i) { // 1 <= need <= n - i
                place.code = code;
                v.num = unpackNum(code);
                execute(code, w + i, need);
                i += need;
                continue;
            }
        }
        if (!begin(code)) {
            clearPending();
            return false;
        }
        if (place.phase != Phase::Idle) i = takePending(w, i, n);
    }
    return true;
}

void endTransfer() {
    // Between commands nothing waits, and what clearPending clears is set again by begin before it is read.
    if (place.phase == Phase::Idle) return;
    if (place.phase == Phase::Collect) {
        ee::dmac::fault("VIF1: transfer ended inside VIF code 0x%08X (%u of %u data words); dropped",
                        place.code, v.have, v.need);
    } else if (place.phase == Phase::Direct) {
        ee::dmac::fault("VIF1: transfer ended inside DIRECT 0x%08X (%u qwords missing); dropped", place.code,
                        v.directLeft);
    }
    clearPending();
}

uint32_t readReg(uint32_t off) {
    vu1::State& vu = vu1::state();
    switch (off) {
    case 0x00: {
        uint32_t vps = place.phase == Phase::Idle ? 0 : 1;
        return vps | (uint32_t{v.mrk} << 6) | (vu.dbf << 7) | (uint32_t{v.irq} << 11) |
               (uint32_t{v.er1} << 13);
    }
    case 0x20: return v.err;
    case 0x30: return v.mark;
    case 0x40: return v.cl | (v.wl << 8);
    case 0x50: return v.mode;
    case 0x60: return v.num;
    case 0x70: return v.mask;
    case 0x80: return place.code;
    case 0x90: return vu.itops;
    case 0xA0: return vu.base;
    case 0xB0: return vu.ofst;
    case 0xC0: return vu.tops;
    case 0xD0: return vu.itop;
    case 0xE0: return vu.top;
    }
    if (off >= 0x100 && off < 0x140 && (off & 0xF) == 0) return v.row[(off - 0x100) / 16];
    if (off >= 0x140 && off < 0x180 && (off & 0xF) == 0) return v.col[(off - 0x140) / 16];
    return 0;
}

void writeReg(uint32_t off, uint32_t value) {
    switch (off) {
    case 0x10: // FBRST
        if (value & 1) reset();
        if (value & 8) v.irq = v.er1 = false; // STC: cancel the stall an interrupt or error left
        return;
    case 0x20: v.err = value & 7; return;
    case 0x30: v.mark = value & 0xFFFF, v.mrk = false; return;
    }
}

bool path3Masked() { return v.mskpath3; }

} // namespace vif1
