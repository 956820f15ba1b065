#include "platform/iop/spu2.h"

#include "platform/ee/ee_pump.h"
#include "platform/ee/host_alloc.h"
#include "platform/host/audio_out.h"

#include <algorithm>
#include <cstdio>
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

inline int32_t clamp16(int64_t s) { return s > 32767 ? 32767 : s < -32768 ? -32768 : static_cast<int32_t>(s); }

// One envelope step (once per output sample). rate is the 7-bit phase rate, step its signed step.
// The envelope's state, kept in locals while a voice is mixed.
struct Env {
    EnvPhase phase;
    int32_t env;
    uint32_t envCounter;
};

inline void envApply(Env& e, int rate, int32_t step, bool increase, bool exponential) {
    int shift = rate >> 2;
    uint32_t cinc = 0x8000u >> (shift > 11 ? shift - 11 : 0);
    int32_t inc = step * (1 << (shift < 11 ? 11 - shift : 0));
    if (exponential && increase && e.env > 0x6000) cinc >>= 2;
    if (cinc == 0) cinc = 1;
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
        int dr = (adsr1 >> 4) & 0xF;
        envApply(e, dr * 4, -8, false, true);
        if (e.env <= ((adsr1 & 0xF) + 1) * 0x800) e.phase = ENV_SUSTAIN;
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
    case ENV_OFF:
        break;
    }
}

} // namespace

bool adpcmDecodeBlock(const uint8_t* b, int16_t* out, int32_t& p1, int32_t& p2) {
    int shift = b[0] & 0x0F;
    int filter = b[0] >> 4;
    if (filter > 4) {
        std::memset(out, 0, 28 * sizeof(int16_t));
        return false;
    }
    const int32_t f0 = kFilter0[filter], f1 = kFilter1[filter];
    int32_t sample[28];
    for (int i = 0; i < 28; ++i) {
        uint8_t byte = b[2 + (i >> 1)];
        int nibble = (i & 1) ? byte >> 4 : byte & 0x0F;
        sample[i] = static_cast<int32_t>(static_cast<int16_t>(nibble << 12)) >> shift;
    }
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

void Spu2::reset() {
    std::memset(core_, 0, sizeof(core_));
    for (auto& c : core_)
        for (auto& v : c.voice) v.pos = kBlockEnd;
}

bool Spu2::write(uint32_t addr, const void* src, uint32_t size) {
    if (addr > kSpuMemBytes || size > kSpuMemBytes - addr) {
        std::fprintf(stderr, "spu2: transfer of %u bytes to 0x%X runs past sound memory; not done\n", size, addr);
        return false;
    }
    std::memcpy(mem_ + addr, src, size);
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
            std::fprintf(stderr, "spu2: core %d voice %d keyed on at 0x%X, outside sound memory; silent\n", core,
                         v, vc.ssa);
            stopVoice(vc);
            continue;
        }
        vc.nax = vc.lsax = vc.ssa;
        vc.p1 = vc.p2 = 0;
        std::memset(vc.d, 0, sizeof vc.d);
        vc.pos = kBlockEnd;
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
    if (!adpcmDecodeBlock(b, vc.d + 1, vc.p1, vc.p2)) {
        std::fprintf(stderr, "spu2: core %d voice %d: ADPCM block at 0x%X has unknown filter %d; silent\n", c, v,
                     vc.nax, b[0] >> 4);
        stopVoice(vc);
        return false;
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
            for (int k = 0; k < count; ++k) {
                uint32_t n = pos >> 12;
                int32_t s = d[n] + (((d[n + 1] - d[n]) * static_cast<int32_t>(pos & 0xFFF)) >> 12);
                out[2 * k] += (s * el) >> 14;
                out[2 * k + 1] += (s * er) >> 14;
                pos += pitch;
            }
        } else {
            for (int k = 0; k < count; ++k) {
                uint32_t n = pos >> 12;
                int32_t s = d[n] + (((d[n + 1] - d[n]) * static_cast<int32_t>(pos & 0xFFF)) >> 12);
                envStep(e, adsr1, adsr2);
                s = (s * e.env) >> 15;
                out[2 * k] += (s * gl) >> 14;
                out[2 * k + 1] += (s * gr) >> 14;
                pos += pitch;
                if (e.phase == ENV_OFF) {
                    count = frames - i; // released to silence
                    break;
                }
            }
        }
        vc.pos = pos;
        i += count;
        if (e.phase == ENV_OFF) break;
    }
    vc.phase = e.phase, vc.env = e.env, vc.envCounter = e.envCounter;
}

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
        for (int i = 0; i < 2 * n; ++i) {
            int64_t s = ((static_cast<int64_t>(acc_[0][i]) * m[0][i & 1]) >> 14) +
                        ((static_cast<int64_t>(acc_[1][i]) * m[1][i & 1]) >> 14) + ext_[i];
            out[i] = static_cast<int16_t>(clamp16(s));
        }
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

void onVblank(void*, uint64_t) { spu2CatchUp(); }
} // namespace

Spu2& spu2() {
    static Spu2* s = host::make<Spu2>();
    return *s;
}

void spu2Start() {
    if (g_clock.started) return;
    g_clock.started = true;
    g_clock.mixed = ee::cycles() / kCyclesPerSpuSample;
    ee::addVblankObserver(onVblank, nullptr);
    host::audioOutStart();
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
        host::audioOutWrite(buf, k);
        g_clock.total += k;
        n -= k;
    }
}

uint64_t spu2SamplesMixed() { return g_clock.total; }

} // namespace iop
