#include "platform/iop/spu2.h"

#include "platform/ee/ee_pump.h"
#include "platform/common/host_alloc.h"

#include <algorithm>
#include <cstdio>
#ifdef __SSE2__
#include <immintrin.h>
#endif
#include <cstdlib>
#include <cstring>

namespace iop {
namespace {

constexpr int kChunk = 1024;
constexpr uint32_t kBlockEnd = 28u << 12;
constexpr int kFilter0[5] = {0, 60, 115, 98, 122};
constexpr int kFilter1[5] = {0, 0, -52, -55, -60};

// 15-bit signed volume register value as a gain in 1/16384 (0x3FFF ~ 1.0; 0x4000 = -1.0).
inline int32_t volGain(uint16_t v) { return static_cast<int32_t>(static_cast<int16_t>(v << 1)) >> 1; }

inline int32_t clamp16(int64_t s) {
    return s > 32767 ? 32767 : s < -32768 ? -32768 : static_cast<int32_t>(s);
}

// One envelope step (once per output sample). rate is the 7-bit phase rate, step its signed step.
// The envelope's state, kept in locals while a voice is mixed.
struct Env {
    EnvPhase phase;
    int32_t env;
    uint32_t envCounter;
};

// The counter's advance per sample at envelope level env (1 to 0x8000; a step is due at 0x8000).
inline uint32_t envCounterInc(int rate, bool increase, bool exponential, int32_t env) {
    int shift = rate >> 2;
    uint32_t cinc = 0x8000u >> (shift > 11 ? shift - 11 : 0);
    if (exponential && increase && env > 0x6000) cinc >>= 2;
    return cinc == 0 ? 1 : cinc;
}

inline void envApply(Env& e, int rate, int32_t step, bool increase, bool exponential) {
    int shift = rate >> 2;
    uint32_t cinc = envCounterInc(rate, increase, exponential, e.env);
    int32_t inc = step * (1 << (shift < 11 ? 11 - shift : 0));
    if (exponential && !increase) inc = (inc * e.env) >> 15;
    e.envCounter += cinc;
    if (e.envCounter >= 0x8000) {
        e.envCounter = 0;
        e.env = std::clamp(e.env + inc, 0, 0x7FFF);
    }
}

inline void envStep(Env& e, uint16_t adsr1, uint16_t adsr2) {
    switch (e.phase) {
    case ENV_ATTACK: {
        int ar = (adsr1 >> 8) & 0x7F;
        envApply(e, ar, 7 - (ar & 3), true, adsr1 & 0x8000);
        if (e.env >= 0x7FFF) {
            e.env = 0x7FFF;
            e.phase = ENV_DECAY;
        }
        break;
    }
    case ENV_DECAY: {
        // Already at or below the sustain level (level 15 is full scale): no step down first.
        const int32_t target = ((adsr1 & 0xF) + 1) * 0x800;
        if (e.env > target) envApply(e, ((adsr1 >> 4) & 0xF) * 4, -8, false, true);
        if (e.env <= target) e.phase = ENV_SUSTAIN;
        break;
    }
    case ENV_SUSTAIN: {
        int sr = (adsr2 >> 6) & 0x7F;
        bool dec = adsr2 & 0x4000;
        envApply(e, sr, dec ? -8 + (sr & 3) : 7 - (sr & 3), !dec, adsr2 & 0x8000);
        break;
    }
    case ENV_RELEASE: {
        int rr = adsr2 & 0x1F;
        envApply(e, rr * 4, -8, false, adsr2 & 0x20);
        if (e.env <= 0) e.phase = ENV_OFF;
        break;
    }
    case ENV_OFF: break;
    }
}

// The counter's advance per sample in e's phase, as envStep makes it; 0 when the next step changes more
// than the counter (the envelope off, or a decay already at its sustain level, which ends at once).
inline uint32_t envPhaseInc(const Env& e, uint16_t adsr1, uint16_t adsr2) {
    switch (e.phase) {
    case ENV_ATTACK: return envCounterInc((adsr1 >> 8) & 0x7F, true, adsr1 & 0x8000, e.env);
    case ENV_DECAY:
        if (e.env <= ((adsr1 & 0xF) + 1) * 0x800) return 0;
        return envCounterInc(((adsr1 >> 4) & 0xF) * 4, false, true, e.env);
    case ENV_SUSTAIN: {
        const bool dec = adsr2 & 0x4000;
        return envCounterInc((adsr2 >> 6) & 0x7F, !dec, adsr2 & 0x8000, e.env);
    }
    case ENV_RELEASE: return envCounterInc((adsr2 & 0x1F) * 4, false, adsr2 & 0x20, e.env);
    case ENV_OFF: break;
    }
    return 0;
}

// The 28 residuals of a 16-byte block: each 4-bit sample (bytes 2 to 15, low nibble first) as the top
// of a 16-bit word, shifted down arithmetically by the block's shift (0..15).
inline void residuals(const uint8_t* b, int16_t* out) {
    const int shift = b[0] & 0x0F;
#ifdef __SSE2__
    // Every nibble of the block's 16 bytes, in order, as 16-bit words; the samples are nibbles 4 to 31.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i lo = _mm_and_si128(bytes, mask), hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), mask);
    const __m128i n[2] = {_mm_unpacklo_epi8(lo, hi), _mm_unpackhi_epi8(lo, hi)};
    const __m128i zero = _mm_setzero_si128(), count = _mm_cvtsi32_si128(shift);
    alignas(16) int16_t all[32];
    for (int h = 0; h < 2; ++h) {
        const __m128i w0 = _mm_slli_epi16(_mm_unpacklo_epi8(zero, n[h]), 4);
        const __m128i w1 = _mm_slli_epi16(_mm_unpackhi_epi8(zero, n[h]), 4);
        _mm_store_si128(reinterpret_cast<__m128i*>(all + 16 * h), _mm_sra_epi16(w0, count));
        _mm_store_si128(reinterpret_cast<__m128i*>(all + 16 * h + 8), _mm_sra_epi16(w1, count));
    }
    std::memcpy(out, all + 4, 28 * sizeof(int16_t));
#else
    for (int i = 0; i < 28; ++i) {
        const uint8_t byte = b[2 + (i >> 1)];
        const int nibble = (i & 1) ? byte >> 4 : byte & 0x0F;
        out[i] = static_cast<int16_t>(static_cast<int32_t>(static_cast<int16_t>(nibble << 12)) >> shift);
    }
#endif
}

// One sample of the block being decoded ahead: out holds the decoded samples before `done` and the
// residuals from there on.
struct Ahead {
    int32_t f0, f1;
    int32_t h1, h2;
    uint32_t done;
    int16_t* out;
};

inline Ahead aheadOf(SpuVoice& vc, const uint8_t* mem) {
    int filter = mem[vc.nxAddr] >> 4;
    return Ahead{kFilter0[filter], kFilter1[filter], vc.nxH1, vc.nxH2, vc.nxDone, vc.nx};
}

inline void aheadStep(Ahead& a) {
    int32_t o = a.out[a.done] + ((a.f0 * a.h1 + a.f1 * a.h2 + 32) >> 6);
    if (__builtin_expect(static_cast<uint32_t>(o + 32768) > 65535u, 0)) o = o < 0 ? -32768 : 32767;
    a.h2 = a.h1;
    a.h1 = o;
    a.out[a.done++] = static_cast<int16_t>(o);
}

// Two steps (done + 2 <= 28), the same values: the second's residual is read with the first's, and the
// block's place is taken once.
inline void aheadPair(Ahead& a) {
    int16_t* o = a.out + a.done;
    const int32_t r0 = o[0], r1 = o[1];
    int32_t x = r0 + ((a.f0 * a.h1 + a.f1 * a.h2 + 32) >> 6);
    if (__builtin_expect(static_cast<uint32_t>(x + 32768) > 65535u, 0)) x = x < 0 ? -32768 : 32767;
    int32_t y = r1 + ((a.f0 * x + a.f1 * a.h1 + 32) >> 6);
    if (__builtin_expect(static_cast<uint32_t>(y + 32768) > 65535u, 0)) y = y < 0 ? -32768 : 32767;
    o[0] = static_cast<int16_t>(x);
    o[1] = static_cast<int16_t>(y);
    a.h2 = x;
    a.h1 = y;
    a.done += 2;
}

inline void aheadSave(SpuVoice& vc, const Ahead& a) {
    vc.nxH1 = a.h1;
    vc.nxH2 = a.h2;
    vc.nxDone = static_cast<uint8_t>(a.done);
}

} // namespace

bool adpcmDecodeBlock(const uint8_t* b, int16_t* out, int32_t& p1, int32_t& p2) {
    int filter = b[0] >> 4;
    if (filter > 4) {
        std::memset(out, 0, 28 * sizeof(int16_t));
        return false;
    }
    const int32_t f0 = kFilter0[filter], f1 = kFilter1[filter];
    int16_t sample[28];
    residuals(b, sample);
    // The recurrence through h1 is the decoder's critical path: keep it in registers, and clamp with a
    // rarely taken branch rather than in the dependency chain.
    int32_t h1 = p1, h2 = p2;
    for (int i = 0; i < 28; ++i) {
        int32_t o = sample[i] + ((f0 * h1 + f1 * h2 + 32) >> 6);
        if (__builtin_expect(static_cast<uint32_t>(o + 32768) > 65535u, 0)) o = o < 0 ? -32768 : 32767;
        h2 = h1;
        h1 = o;
        out[i] = static_cast<int16_t>(o);
    }
    p1 = h1;
    p2 = h2;
    return true;
}

Spu2::Spu2() {
    mem_ = static_cast<uint8_t*>(std::calloc(kSpuMemBytes, 1));
    if (!mem_) {
        std::fprintf(stderr, "spu2: cannot allocate sound memory\n");
        std::abort();
    }
    reset();
}

Spu2::~Spu2() { std::free(mem_); }

void Spu2::reset() {
    std::memset(core_, 0, sizeof(core_));
    for (auto& c : core_)
        for (auto& v : c.voice) v.pos = kBlockEnd;
}

bool Spu2::write(uint32_t addr, const void* src, uint32_t size) {
    if (addr > kSpuMemBytes || size > kSpuMemBytes - addr) {
        std::fprintf(stderr, "spu2: transfer of %u bytes to 0x%X runs past sound memory; not done\n", size,
                     addr);
        return false;
    }
    std::memcpy(mem_ + addr, src, size);
    for (auto& c : core_)
        for (auto& v : c.voice) v.nxState = 0;
    return true;
}

void Spu2::setVoiceParam(int core, int voice, VoiceReg reg, uint16_t value) {
    SpuVoice& vc = core_[core & 1].voice[voice % kSpuVoices];
    switch (reg) {
    case VP_VOLL: vc.vol[0] = value; break;
    case VP_VOLR: vc.vol[1] = value; break;
    case VP_PITCH: vc.pitch = value; break;
    case VP_ADSR1: vc.adsr1 = value; break;
    case VP_ADSR2: vc.adsr2 = value; break;
    }
}

void Spu2::setStartAddress(int core, int voice, uint32_t byteAddr) {
    core_[core & 1].voice[voice % kSpuVoices].ssa = byteAddr;
}

void Spu2::setMasterVolume(int core, int side, uint16_t value) { core_[core & 1].mvol[side & 1] = value; }

void Spu2::keyOn(int core, uint32_t mask) {
    SpuCore& c = core_[core & 1];
    for (int v = 0; v < kSpuVoices; ++v) {
        if (!(mask & (1u << v))) continue;
        SpuVoice& vc = c.voice[v];
        c.endx &= ~(1u << v);
        vc.ssa &= ~15u;
        if (vc.ssa + 16 > kSpuMemBytes) {
            std::fprintf(stderr, "spu2: core %d voice %d keyed on at 0x%X, outside sound memory; silent\n",
                         core, v, vc.ssa);
            stopVoice(vc);
            continue;
        }
        vc.nax = vc.lsax = vc.ssa;
        vc.p1 = vc.p2 = 0;
        std::memset(vc.d, 0, sizeof vc.d);
        vc.pos = kBlockEnd;
        vc.nxState = 0;
        vc.flags = 0xFF; // no block played yet
        vc.env = 0;
        vc.envCounter = 0;
        vc.phase = ENV_ATTACK;
    }
}

void Spu2::keyOff(int core, uint32_t mask) {
    SpuCore& c = core_[core & 1];
    for (int v = 0; v < kSpuVoices; ++v)
        if ((mask & (1u << v)) && c.voice[v].phase != ENV_OFF) c.voice[v].phase = ENV_RELEASE;
}

// Leaves the block just played (its loop flags) and decodes the next one. False: the voice has stopped.
bool Spu2::loadBlock(int c, int v) {
    SpuVoice& vc = core_[c].voice[v];
    if (vc.flags != 0xFF) {
        if (vc.flags & 1) {
            core_[c].endx |= 1u << v;
            if (!(vc.flags & 2)) {
                stopVoice(vc);
                return false;
            }
            vc.nax = vc.lsax;
        } else {
            vc.nax += 16;
        }
    }
    if (vc.nax + 16 > kSpuMemBytes) {
        std::fprintf(stderr, "spu2: core %d voice %d ran past the end of sound memory; silent\n", c, v);
        stopVoice(vc);
        return false;
    }
    const uint8_t* b = mem_ + vc.nax;
    vc.flags = b[1] & 7;
    if (vc.flags & 4) vc.lsax = vc.nax;
    vc.d[0] = vc.d[28];
    vc.pos -= kBlockEnd;
    if (vc.nxState == 1 && vc.nxAddr == vc.nax) {
        Ahead a = aheadOf(vc, mem_);
        if (a.done & 1) aheadStep(a);
        while (a.done < 28) aheadPair(a);
        std::memcpy(vc.d + 1, vc.nx, sizeof vc.nx);
        vc.p1 = a.h1;
        vc.p2 = a.h2;
    } else if (!adpcmDecodeBlock(b, vc.d + 1, vc.p1, vc.p2)) {
        std::fprintf(stderr, "spu2: core %d voice %d: ADPCM block at 0x%X has unknown filter %d; silent\n", c,
                     v, vc.nax, b[0] >> 4);
        stopVoice(vc);
        return false;
    }
    // The following block is decoded ahead; bad ones are left for when they are reached.
    vc.nxState = 0;
    if (!(vc.flags & 1) || (vc.flags & 2)) {
        uint32_t next = (vc.flags & 1) ? vc.lsax : vc.nax + 16;
        if (next + 16 <= kSpuMemBytes && (mem_[next] >> 4) <= 4) {
            vc.nxState = 1;
            vc.nxDone = 0;
            vc.nxAddr = next;
            residuals(mem_ + next, vc.nx);
            vc.nxH1 = vc.p1;
            vc.nxH2 = vc.p2;
        }
    }
    return true;
}

void Spu2::mixVoice(int c, int v, int32_t* __restrict acc, int frames) {
    SpuVoice& vc = core_[c].voice[v];
    const uint32_t pitch = std::min<uint32_t>(vc.pitch, 0x3FFF);
    const int32_t gl = volGain(vc.vol[0]), gr = volGain(vc.vol[1]);
    const uint16_t adsr1 = vc.adsr1, adsr2 = vc.adsr2;
    // A sustain already at its limit does not move: those stretches take the fast loop.
    const int32_t sustainLimit = (adsr2 & 0x4000) ? 0 : 0x7FFF;
    Env e{vc.phase, vc.env, vc.envCounter};
    int i = 0;
    while (i < frames) {
        if (vc.pos >= kBlockEnd) {
            vc.phase = e.phase, vc.env = e.env, vc.envCounter = e.envCounter;
            if (!loadBlock(c, v)) return; // stopped; its state is in vc
        }
        // Output samples before the next block is needed (pos + k pitch < 28 << 12).
        int count = pitch ? static_cast<int>((kBlockEnd - 1 - vc.pos) / pitch) + 1 : frames - i;
        if (count > frames - i) count = frames - i;
        const int16_t* d = vc.d;
        uint32_t pos = vc.pos;
        int32_t* out = acc + 2 * i;
        if (e.phase == ENV_SUSTAIN && e.env == sustainLimit) {
            // Constant envelope: folded into the volumes.
            const int32_t el = (gl * e.env) >> 15, er = (gr * e.env) >> 15;
            Ahead a{};
            const bool ahead = vc.nxState == 1 && vc.nxDone < 28;
            if (ahead) a = aheadOf(vc, mem_);
            int k = 0;
#ifdef __SSE2__
            // Four output samples at a time. Interpolation d0 + (d1 - d0) f / 4096, rounded down, is
            // (d0 (4096 - f) + d1 f) >> 12: one multiply-add of the pair (d0, d1) by (4096 - f, f). The
            // volumes then multiply each sample into its left and right slot the same way.
            const __m128i gains = _mm_set_epi32(er & 0xFFFF, el & 0xFFFF, er & 0xFFFF, el & 0xFFFF);
            const __m128i low16 = _mm_set1_epi32(0xFFFF), frac = _mm_set1_epi32(0xFFF);
            const __m128i one = _mm_set1_epi32(4096);
            __m128i p4 = _mm_set_epi32(static_cast<int>(pos + 3 * pitch), static_cast<int>(pos + 2 * pitch),
                                       static_cast<int>(pos + pitch), static_cast<int>(pos));
            const __m128i step4 = _mm_set1_epi32(static_cast<int>(4 * pitch));
            const auto four = [&]() {
                uint32_t pr[4];
                for (int j = 0; j < 4; ++j) std::memcpy(&pr[j], d + ((pos + j * pitch) >> 12), 4);
                __m128i pairs = _mm_set_epi32(static_cast<int>(pr[3]), static_cast<int>(pr[2]),
                                              static_cast<int>(pr[1]), static_cast<int>(pr[0]));
                __m128i f = _mm_and_si128(p4, frac);
                __m128i w = _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(one, f));
                __m128i smp = _mm_and_si128(_mm_srai_epi32(_mm_madd_epi16(pairs, w), 12), low16);
                __m128i* o = reinterpret_cast<__m128i*>(out + 2 * k);
                __m128i lo = _mm_madd_epi16(_mm_shuffle_epi32(smp, _MM_SHUFFLE(1, 1, 0, 0)), gains);
                __m128i hi = _mm_madd_epi16(_mm_shuffle_epi32(smp, _MM_SHUFFLE(3, 3, 2, 2)), gains);
                _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), _mm_srai_epi32(lo, 14)));
                _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), _mm_srai_epi32(hi, 14)));
                p4 = _mm_add_epi32(p4, step4);
                pos += 4 * pitch;
                k += 4;
            };
            // Two steps of the block ahead with each four samples while it lasts, as many as a test
            // of its end before each step would take: the first groups take them unchecked.
            const int quads = count / 4;
            const int paired = ahead ? std::min(quads, static_cast<int>(28 - a.done) / 2) : 0;
            int q = 0;
            for (; q < paired; ++q) {
                four();
                aheadPair(a);
            }
            if (ahead && q < quads && a.done < 28) aheadStep(a);
            for (; q < quads; ++q) four();
#endif
            for (; k < count; ++k) {
                uint32_t n = pos >> 12;
                int32_t s = d[n] + (((d[n + 1] - d[n]) * static_cast<int32_t>(pos & 0xFFF)) >> 12);
                out[2 * k] += (s * el) >> 14;
                out[2 * k + 1] += (s * er) >> 14;
                pos += pitch;
                if (ahead && a.done < 28) aheadStep(a);
            }
            if (ahead) aheadSave(vc, a);
        } else {
            for (int k = 0; k < count;) {
                uint32_t n = pos >> 12;
                int32_t s = d[n] + (((d[n + 1] - d[n]) * static_cast<int32_t>(pos & 0xFFF)) >> 12);
                envStep(e, adsr1, adsr2);
                // The envelope scales the volumes, as in the constant-envelope loop, so both round alike.
                out[2 * k] += (s * ((gl * e.env) >> 15)) >> 14;
                out[2 * k + 1] += (s * ((gr * e.env) >> 15)) >> 14;
                pos += pitch;
                ++k;
                if (e.phase == ENV_OFF) {
                    count = frames - i; // released to silence
                    break;
                }
                // The samples before the counter's next step leave the level and the phase as they are
                // (each phase's end is tested right after a step): only the counter moves.
                const uint32_t cinc = envPhaseInc(e, adsr1, adsr2);
                if (cinc == 0 || e.envCounter > 0x7FFFu) continue;
                int run = static_cast<int>((0x7FFFu - e.envCounter) / cinc);
                if (run > count - k) run = count - k;
                if (run <= 0) continue;
                e.envCounter += static_cast<uint32_t>(run) * cinc;
                const int32_t el = (gl * e.env) >> 15, er = (gr * e.env) >> 15;
                for (const int end = k + run; k < end; ++k) {
                    n = pos >> 12;
                    s = d[n] + (((d[n + 1] - d[n]) * static_cast<int32_t>(pos & 0xFFF)) >> 12);
                    out[2 * k] += (s * el) >> 14;
                    out[2 * k + 1] += (s * er) >> 14;
                    pos += pitch;
                }
            }
        }
        vc.pos = pos;
        i += count;
        if (e.phase == ENV_OFF) break;
    }
    vc.phase = e.phase, vc.env = e.env, vc.envCounter = e.envCounter;
}

namespace {
// Where the processor has AVX2 (setWideMix may turn it off).
bool wideMix = __builtin_cpu_supports("avx2");

#ifdef __SSE2__
// A core's sums times a master gain m, shifted down 14 (floor), eight at a time in 32 bits: with
// m = 128 (m >> 7) + (m & 127), it is (sum (m >> 7) + ((sum (m & 127)) >> 7)) >> 7, the same floor as
// the 64-bit product, and no product leaves 32 bits while |sum| <= 2^20 and m is 15-bit signed.
__attribute__((target("avx2"), always_inline)) inline __m256i scaled8(const int32_t* sums, __m256i hi,
                                                                      __m256i lo) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
    const __m256i low = _mm256_srai_epi32(_mm256_mullo_epi32(v, lo), 7);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, hi), low), 7);
}

// The output stage sixteen values at a time; returns how many it did. The cores' part of a value
// lies within +-2^21, so the external input clamped to +-2^22 clamps to the same 16-bit result.
__attribute__((target("avx2"))) int mixOutput16(int16_t* out, const int32_t* core0, const int32_t* core1,
                                                const int32_t* ext, const int32_t (&m)[2][2], int count) {
    const __m256i hi0 = _mm256_set_epi32(m[0][1] >> 7, m[0][0] >> 7, m[0][1] >> 7, m[0][0] >> 7, m[0][1] >> 7,
                                         m[0][0] >> 7, m[0][1] >> 7, m[0][0] >> 7);
    const __m256i lo0 = _mm256_set_epi32(m[0][1] & 127, m[0][0] & 127, m[0][1] & 127, m[0][0] & 127,
                                         m[0][1] & 127, m[0][0] & 127, m[0][1] & 127, m[0][0] & 127);
    const __m256i hi1 = _mm256_set_epi32(m[1][1] >> 7, m[1][0] >> 7, m[1][1] >> 7, m[1][0] >> 7, m[1][1] >> 7,
                                         m[1][0] >> 7, m[1][1] >> 7, m[1][0] >> 7);
    const __m256i lo1 = _mm256_set_epi32(m[1][1] & 127, m[1][0] & 127, m[1][1] & 127, m[1][0] & 127,
                                         m[1][1] & 127, m[1][0] & 127, m[1][1] & 127, m[1][0] & 127);
    const __m256i top = _mm256_set1_epi32(1 << 22), bottom = _mm256_set1_epi32(-(1 << 22));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i v[2];
        for (int h = 0; h < 2; ++h) {
            const int j = i + 8 * h;
            const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ext + j));
            v[h] =
                _mm256_add_epi32(_mm256_add_epi32(scaled8(core0 + j, hi0, lo0), scaled8(core1 + j, hi1, lo1)),
                                 _mm256_max_epi32(_mm256_min_epi32(e, top), bottom));
        }
        // Saturating to 16 bits is the clamp; the pack works per 128-bit half, the permute restores
        // the order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v[0], v[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    }
    return i;
}
#endif
} // namespace

void mixOutput(int16_t* out, const int32_t* core0, const int32_t* core1, const int32_t* ext,
               const int32_t (&m)[2][2], int count, bool wide) {
    int i = 0;
#ifdef __SSE2__
    if (wide && __builtin_cpu_supports("avx2")) i = mixOutput16(out, core0, core1, ext, m, count);
#else
    (void)wide;
#endif
    for (; i < count; ++i) {
        int64_t s = ((static_cast<int64_t>(core0[i]) * m[0][i & 1]) >> 14) +
                    ((static_cast<int64_t>(core1[i]) * m[1][i & 1]) >> 14) + ext[i];
        out[i] = static_cast<int16_t>(clamp16(s));
    }
}

void setWideMix(bool on) { wideMix = on && __builtin_cpu_supports("avx2"); }

void Spu2::mix(int16_t* out, int frames) {
    while (frames > 0) {
        int n = std::min(frames, kChunk);
        for (int c = 0; c < 2; ++c) {
            std::memset(acc_[c], 0, sizeof(int32_t) * 2 * n);
            for (int v = 0; v < kSpuVoices; ++v)
                if (core_[c].voice[v].phase != ENV_OFF) mixVoice(c, v, acc_[c], n);
        }
        std::memset(ext_, 0, sizeof(int32_t) * 2 * n);
        if (inputFn_) inputFn_(inputCtx_, ext_, n);
        const int32_t m[2][2] = {{volGain(core_[0].mvol[0]), volGain(core_[0].mvol[1])},
                                 {volGain(core_[1].mvol[0]), volGain(core_[1].mvol[1])}};
        mixOutput(out, acc_[0], acc_[1], ext_, m, 2 * n, wideMix);
        out += 2 * n;
        frames -= n;
    }
}

namespace {
struct Clock {
    bool started = false;
    uint64_t mixed = 0; // output samples mixed since cycle 0
    uint64_t total = 0;
};
Clock g_clock;
AudioSink g_sink;

void onVblank(void*, uint64_t) { spu2CatchUp(); }
} // namespace

Spu2& spu2() {
    static Spu2* s = host::make<Spu2>();
    return *s;
}

void setAudioSink(const AudioSink& sink) { g_sink = sink; }

void spu2Start() {
    if (g_clock.started) return;
    g_clock.started = true;
    g_clock.mixed = ee::cycles() / kCyclesPerSpuSample;
    ee::addVblankObserver(onVblank, nullptr);
    if (g_sink.start) g_sink.start();
}

void spu2CatchUp() {
    if (!g_clock.started) return;
    uint64_t due = ee::cycles() / kCyclesPerSpuSample;
    if (due <= g_clock.mixed) {
        g_clock.mixed = due; // the clock was restarted
        return;
    }
    uint64_t n = due - g_clock.mixed;
    if (n > static_cast<uint64_t>(kSpuRate)) n = kSpuRate; // a stall of the real clock: drop the rest
    g_clock.mixed = due;
    static int16_t buf[2 * kChunk];
    while (n > 0) {
        int k = static_cast<int>(std::min<uint64_t>(n, kChunk));
        spu2().mix(buf, k);
        if (g_sink.write) g_sink.write(buf, k);
        g_clock.total += k;
        n -= k;
    }
}

uint64_t spu2SamplesMixed() { return g_clock.total; }

} // namespace iop
