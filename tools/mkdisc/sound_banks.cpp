#include "sound_banks.h"

#include "adpcm_encoder.h"
#include "packed_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace mkdisc {

const MusicTrack kMusicTracks[12] = {
    {"MUSIC01", "Dust Devil"}, {"MUSIC02", "Holeshot"},      {"MUSIC03", "Berm Burner"},
    {"MUSIC04", "Whoops"},     {"MUSIC05", "Triple"},        {"MUSIC06", "Roost"},
    {"MUSIC07", "Scrub"},      {"MUSIC08", "Pinned"},        {"MUSIC09", "Moto One"},
    {"MUSIC10", "Table Top"},  {"MUSIC11", "Braking Bumps"}, {"MUSIC12", "Last Lap"},
};
const char* const kAmbienceStreams[10] = {"STADIUM", "DAYTIME1", "DAYTIME2", "FORREST1", "FORREST2",
                                          "DESERT",  "NIGHT",    "MENUTUNE", "TITLE",    "CREDIT"};

double sustainHz(const EngineTone& e, uint32_t k, uint32_t n) {
    return e.topHz * (0.88 + 0.12 * (n > 1 ? double(k) / double(n - 1) : 1.0));
}

namespace {

constexpr double kPi = 3.14159265358979323846;
using Pcm = std::vector<int16_t>;

// A small fixed generator: the same disc on every machine.
struct Noise {
    uint32_t s;
    explicit Noise(uint32_t seed) : s(seed * 2654435761u + 1) {}
    double next() {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return (s & 0xFFFF) / 32767.5 - 1.0;
    }
};

int16_t clip(double v) { return int16_t(std::lround(std::fmax(-32000.0, std::fmin(32000.0, v)))); }

// The engine's waveform at a phase (radians): the fundamental strongest, two harmonics.
int16_t engineWave(double phase) {
    return clip(9000.0 * (0.62 * std::sin(phase) + 0.22 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase)));
}

// An engine: frequency f(t) in Hz over `seconds`.
Pcm engine(double seconds, const std::function<double(double)>& f) {
    const size_t n = size_t(seconds * kBankRate);
    Pcm out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        phase += 2 * kPi * f(double(i) / kBankRate) / kBankRate;
        out[i] = engineWave(phase);
    }
    return out;
}

// A steady tone for a seamless loop: whole ADPCM blocks (28 samples) holding whole periods, so the
// encoder pads nothing and the voice wraps from the last period straight into the first. The tone is
// within half a period per loop of hz (0.05 % at 80 Hz over half a second).
Pcm engineLoop(double hz, double seconds) {
    const size_t n = 28 * std::max<size_t>(1, size_t(std::lround(seconds * kBankRate / 28)));
    const double periods = std::max(1.0, std::round(double(n) * hz / kBankRate));
    Pcm out(n);
    for (size_t i = 0; i < n; ++i) out[i] = engineWave(2 * kPi * periods * double(i) / double(n));
    return out;
}

// Decaying noise with a low thump (impacts, falls).
Pcm impact(double seconds, double thumpHz, double decay, uint32_t seed) {
    Noise r(seed);
    const size_t n = size_t(seconds * kBankRate);
    Pcm out(n);
    double lp = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kBankRate;
        lp += 0.35 * (r.next() - lp);
        out[i] = clip(14000.0 * std::exp(-decay * t) * (0.6 * lp + 0.5 * std::sin(2 * kPi * thumpHz * t)));
    }
    return out;
}

// Low-passed noise at a steady level with soft ends (slides, crowd, wind).
Pcm hiss(double seconds, double smooth, double level, uint32_t seed) {
    Noise r(seed);
    const size_t n = size_t(seconds * kBankRate);
    Pcm out(n);
    double lp = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kBankRate;
        lp += smooth * (r.next() - lp);
        const double fade = std::fmin(1.0, std::fmin(t, seconds - t) / 0.05);
        out[i] = clip(level * fade * lp);
    }
    return out;
}

// A bell-like tone: a sine and its fifth, decaying.
Pcm chime(double hz, double seconds, double decay = 6.0) {
    const size_t n = size_t(seconds * kBankRate);
    Pcm out(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kBankRate;
        out[i] = clip(10000.0 * std::exp(-decay * t) *
                      (0.7 * std::sin(2 * kPi * hz * t) + 0.3 * std::sin(2 * kPi * 1.5 * hz * t)));
    }
    return out;
}

// A voice: a buzzing tone with a vowel-like band, rising then falling (grunts, the announcer).
Pcm voice(double hz, double seconds, uint32_t seed) {
    Noise r(seed);
    const size_t n = size_t(seconds * kBankRate);
    Pcm out(n);
    double phase = 0, lp = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kBankRate, x = t / seconds;
        phase += 2 * kPi * hz * (1.0 + 0.25 * std::sin(kPi * x)) / kBankRate;
        const double buzz = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase);
        lp += 0.2 * (r.next() - lp);
        out[i] = clip(9000.0 * std::sin(kPi * x) * (0.8 * buzz + 0.4 * lp));
    }
    return out;
}

Bytes sample(const Pcm& pcm, bool looped, float panLR = 0.0f) {
    const std::vector<uint8_t> adpcm = encodeAdpcm(pcm.data(), pcm.size(), looped, 0);
    Writer w;
    w.s32(int32_t(adpcm.size()));
    w.s32(looped ? 1 : 0);
    w.s32(int32_t(kBankRate));
    w.u32(0); // envelope 0
    w.f32(panLR), w.f32(0.0f), w.f32(1.0f), w.f32(0.0f), w.f32(0.0f);
    w.zeros(28);
    w.raw(adpcm.data(), adpcm.size());
    return w.bytes;
}

// A sub-file no loader reads: a valid, silent one-block sample.
Bytes placeholder() { return sample(Pcm(28, 0), false); }

struct EngineSet {
    uint32_t accel1, accel1s, accel2, accel2s;
    std::vector<uint32_t> decel, idle, revs;
    uint32_t sustFirst, sustCount;
};

void addEngine(std::vector<Bytes>& subs, const EngineTone& e, const EngineSet& s) {
    const double lo = e.idleHz, hi = e.topHz;
    auto sweep = [](double a, double b, double secs) {
        return [=](double t) { return a + (b - a) * std::fmin(1.0, t / secs); };
    };
    subs[s.accel1] = sample(engine(kAccelSeconds, sweep(lo, hi, kAccelSeconds)), false);
    subs[s.accel2] = sample(engine(kAccelSeconds, sweep(lo * 1.05, hi, kAccelSeconds)), false);
    const double mid = 0.5 * (lo + hi);
    subs[s.accel1s] = sample(engine(0.5, sweep(mid, hi, 0.5)), false);
    subs[s.accel2s] = sample(engine(0.5, sweep(mid * 1.05, hi, 0.5)), false);
    for (size_t i = 0; i < s.decel.size(); ++i)
        subs[s.decel[i]] = sample(engine(0.8, sweep(hi * (1.0 - 0.05 * i), lo, 0.8)), false);
    for (size_t i = 0; i < s.idle.size(); ++i)
        subs[s.idle[i]] = sample(engineLoop(lo * (1.0 + 0.02 * i), 0.5), true);
    for (size_t i = 0; i < s.revs.size(); ++i) {
        const double peak = lo + (hi - lo) * (0.6 + 0.1 * i);
        subs[s.revs[i]] = sample(
            engine(0.6, [=](double t) { return lo + (peak - lo) * std::sin(kPi * std::fmin(1.0, t / 0.6)); }),
            false);
    }
    for (uint32_t k = 0; k < s.sustCount; ++k) {
        const double hz = sustainHz(e, k, s.sustCount);
        subs[s.sustFirst + k] = sample(engine(0.4, [hz](double) { return hz; }), false);
    }
}

Bytes pack(const std::vector<Bytes>& subs) {
    PackedFile p;
    for (const Bytes& b : subs) p.add(b);
    return p.bytes();
}

} // namespace

Bytes buildEnvelopeMap() {
    Writer w;
    struct Env {
        uint32_t input, param;
        std::vector<std::pair<float, float>> points;
    };
    // Inputs: 0 distance (hundredths of world units), 1 side offset, 2 forward offset, 3 crash speed.
    const Env envs[] = {
        {0, 1, {{0.0f, 1.0f}, {5.0f, 0.85f}, {20.0f, 0.4f}, {60.0f, 0.08f}, {100.0f, 0.0f}}},
        {1, 2, {{-10.0f, 0.0f}, {10.0f, 1.0f}}},
        {2, 4, {{-10.0f, 1.0f}, {10.0f, 0.0f}}}, // ahead is front (0), behind is back (1)
        {3, 1, {{0.0f, 0.0f}, {2.0f, 0.3f}, {10.0f, 1.0f}}},
    };
    w.u32(4);
    for (const Env& e : envs) {
        w.u32(e.input), w.u32(1);
        w.u32(e.param), w.f32(0.5f), w.u32(uint32_t(e.points.size()));
        for (auto [x, y] : e.points) w.f32(x), w.f32(y);
    }
    return w.bytes;
}

Bytes buildMasterBank() {
    std::vector<Bytes> subs(kMasterSubFiles);
    addEngine(subs, kEngineTones[0], {0, 1, 2, 3, {4, 7}, {8}, {10, 11}, 12, 7});
    addEngine(subs, kEngineTones[1], {19, 20, 21, 22, {24, 25}, {28}, {29, 30}, 31, 5});
    addEngine(subs, kEngineTones[2], {36, 37, 38, 39, {40, 43}, {44, 45}, {46, 47}, 48, 8});
    subs[56] = sample(chime(1800.0, 0.4, 4.0), false);    // brake squeal
    subs[57] = sample(hiss(0.5, 0.5, 9000.0, 57), false); // power slide
    subs[58] = sample(chime(880.0, 0.5), false, -1.0f);   // checkpoint
    subs[59] = sample(chime(880.0, 0.5), false, 1.0f);
    subs[60] = sample(impact(0.3, 90.0, 12.0, 60), false);   // bike collision
    subs[61] = sample(chime(660.0, 0.3, 8.0), false, -1.0f); // count
    subs[62] = sample(chime(660.0, 0.3, 8.0), false, 1.0f);
    subs[63] = sample(chime(990.0, 0.6, 4.0), false, -1.0f); // go
    subs[64] = sample(chime(990.0, 0.6, 4.0), false, 1.0f);
    for (uint32_t i = 0; i < 8; ++i) subs[65 + i] = sample(voice(170.0 + 12.0 * i, 0.35, 65 + i), false);
    subs[73] = sample(chime(1175.0, 0.5), false, -1.0f); // hole shot
    subs[74] = sample(chime(1175.0, 0.5), false, 1.0f);
    subs[75] = sample(impact(0.35, 70.0, 10.0, 75), false); // landing
    subs[76] = sample(impact(0.4, 110.0, 8.0, 76), false);  // rider falls
    subs[77] = sample(hiss(0.6, 0.15, 8000.0, 77), false);  // rider slides
    subs[78] = sample(impact(0.5, 60.0, 6.0, 78), false);   // bike falls
    subs[79] = sample(chime(1320.0, 0.5), false);           // bonus
    subs[80] = sample(hiss(0.6, 0.6, 10000.0, 80), false);  // nitro
    subs[81] = sample(chime(1568.0, 0.4), false);           // nitro picked up
    subs[82] = sample(chime(1047.0, 0.6), false, -1.0f);    // track bonus
    subs[83] = sample(chime(1047.0, 0.6), false, 1.0f);
    subs[84] = sample(chime(784.0, 0.8, 3.0), false, -1.0f); // trophy
    subs[85] = sample(chime(784.0, 0.8, 3.0), false, 1.0f);
    subs[86] = sample(chime(523.0, 0.2, 10.0), false, -1.0f); // pause
    subs[87] = sample(chime(523.0, 0.2, 10.0), false, 1.0f);
    subs[88] = sample(chime(2000.0, 0.04, 40.0), false, -1.0f); // menu move click
    subs[89] = sample(chime(2000.0, 0.04, 40.0), false, 1.0f);
    subs[90] = sample(chime(1500.0, 0.08, 25.0), false, -1.0f); // menu select
    subs[91] = sample(chime(1500.0, 0.08, 25.0), false, 1.0f);
    for (Bytes& b : subs)
        if (b.empty()) b = placeholder(); // 5, 6, 9, 23, 26, 27, 41, 42
    subs[kEnvelopeSubFile] = buildEnvelopeMap();
    return pack(subs);
}

Bytes buildIndoorBank() {
    std::vector<Bytes> subs(kIndoorSubFiles);
    for (uint32_t pair : {8u, 10u, 16u, 18u}) {
        subs[pair] = sample(hiss(1.5, 0.08 + 0.02 * pair / 8, 9000.0, pair), false, -1.0f);
        subs[pair + 1] = sample(hiss(1.5, 0.08 + 0.02 * pair / 8, 9000.0, pair + 101), false, 1.0f);
    }
    subs[2] = sample(voice(120.0, 0.9, 2), false);
    subs[6] = sample(voice(135.0, 1.1, 6), false);
    subs[7] = sample(voice(110.0, 0.8, 7), false);
    for (Bytes& b : subs)
        if (b.empty()) b = placeholder();
    return pack(subs);
}

Bytes buildWorldBank(uint32_t variant) {
    std::vector<Bytes> subs(kWorldSamples + 1);
    subs[kWorldHitIndex] = sample(impact(0.3, 80.0 + 5.0 * (variant % 5), 12.0, 200 + variant), false);
    subs[1] = sample(impact(0.25, 300.0, 18.0, 300 + variant), false); // metal
    subs[2] = sample(impact(0.3, 140.0, 14.0, 400 + variant), false);  // wood
    subs[3] = sample(impact(0.3, 60.0, 10.0, 500 + variant), false);   // tyres
    subs[4] = placeholder();
    subs[kWorldAmbientIndex] = sample(engineLoop(100.0 + 10.0 * (variant % 3), 0.5), true);
    subs[kWorldSamples] = placeholder(); // the last sub-file: never read
    return pack(subs);
}

std::string mixingSettings() {
    // music, events, engine, checkpoint, collision, landing, announcer, crowd volumes; announcer and crowd
    // odds; channel limits of groups 1 (engines), 2 (impacts) and 3 (events, crowd, ambient loops).
    return "0.8 1.0 0.9 1.0 1.0 1.0 0.9 0.7 0.3 0.5 8 6 6\n";
}

} // namespace mkdisc
