// The sound processor model: ADPCM decoding, the encoder's round trip, pitch heard in the mix, and bad
// data that silences one voice while the mix goes on.
#include "adpcm_encoder.h"
#include "platform/common/host_alloc.h"
#include "platform/host/audio_out.h"
#include "platform/host/options.h"
#include "platform/iop/iopheap.h"
#include "platform/iop/sdremote.h"
#include "sound_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

using namespace soundtest;

namespace {

// The decoder as platform-facts states it, in plain arithmetic: nibble placed in the top of 16 bits and
// divided by 2^shift (rounding down), the prediction (f0 p1 + f1 p2 + 32) / 64 rounded down, clamped.
void referenceDecode(const uint8_t* b, int16_t* out, int32_t& p1, int32_t& p2) {
    static const int f[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
    int shift = b[0] & 15, filter = b[0] >> 4;
    for (int i = 0; i < 28; ++i) {
        int nib = (b[2 + i / 2] >> ((i % 2) * 4)) & 15;
        if (nib >= 8) nib -= 16;
        double s = std::floor(nib * 4096.0 / std::pow(2.0, shift));
        double pred = std::floor((f[filter][0] * p1 + f[filter][1] * p2 + 32) / 64.0);
        double o = std::clamp(s + pred, -32768.0, 32767.0);
        p2 = p1;
        p1 = static_cast<int32_t>(o);
        out[i] = static_cast<int16_t>(o);
    }
}

} // namespace

TEST(Adpcm, DecoderMatchesTheBlockFormatForEveryFilterAndShift) {
    uint32_t seed = 12345;
    for (int filter = 0; filter <= 4; ++filter)
        for (int shift = 0; shift <= 15; ++shift) { // 13 to 15 as the decoder takes them too
            uint8_t block[16];
            block[0] = static_cast<uint8_t>(shift | filter << 4);
            block[1] = 0;
            for (int i = 2; i < 16; ++i)
                block[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
            int32_t h1 = 1000 * (filter + 1), h2 = -700 * shift, r1 = h1, r2 = h2;
            int16_t got[28], want[28];
            ASSERT_TRUE(iop::adpcmDecodeBlock(block, got, h1, h2));
            referenceDecode(block, want, r1, r2);
            for (int i = 0; i < 28; ++i)
                ASSERT_EQ(got[i], want[i]) << "filter " << filter << " shift " << shift << " sample " << i;
            EXPECT_EQ(h1, r1);
            EXPECT_EQ(h2, r2);
        }
}

TEST(Adpcm, HandWorkedBlocks) {
    int16_t out[28];
    int32_t p1 = 0, p2 = 0;
    // Filter 0, shift 0: the low nibble first; 7 -> 28672, 8 (-8) -> -32768.
    uint8_t a[16] = {0x00, 0x00, 0x87};
    ASSERT_TRUE(iop::adpcmDecodeBlock(a, out, p1, p2));
    EXPECT_EQ(out[0], 28672);
    EXPECT_EQ(out[1], -32768);
    EXPECT_EQ(out[2], 0);
    // Filter 1 (60/64), shift 12, every nibble 1: 1, 1 + 92/64, 1 + 152/64, ...
    uint8_t b[16] = {0x1C, 0x00};
    for (int i = 2; i < 16; ++i) b[i] = 0x11;
    p1 = p2 = 0;
    ASSERT_TRUE(iop::adpcmDecodeBlock(b, out, p1, p2));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 4);
    // Clamping: filter 4 with a large history pushes past 32767.
    uint8_t c[16] = {0x40, 0x00, 0x07};
    p1 = 32767, p2 = 0;
    ASSERT_TRUE(iop::adpcmDecodeBlock(c, out, p1, p2));
    EXPECT_EQ(out[0], 32767);
    // Filters 5 to 15 are not known.
    uint8_t d[16] = {0x50, 0x00, 0x77};
    EXPECT_FALSE(iop::adpcmDecodeBlock(d, out, p1, p2));
    EXPECT_EQ(out[0], 0);
}

TEST(Adpcm, EncodeDecodeRoundTripOfASine) {
    // Stated bound: the decoded sine differs from the input by at most 2% of its peak anywhere, and by
    // under 0.5% of its peak in RMS (4-bit ADPCM on a pure tone).
    auto pcm = mkdisc::sineTone(1000.0, 48000, 28 * 200, 16000.0);
    auto enc = mkdisc::encodeAdpcm(pcm.data(), pcm.size(), false);
    ASSERT_EQ(enc.size(), 200u * 16);
    EXPECT_EQ(enc[199 * 16 + 1], mkdisc::ADPCM_LOOP_END);
    int32_t p1 = 0, p2 = 0;
    double sq = 0, worst = 0;
    for (size_t b = 0; b < 200; ++b) {
        int16_t out[28];
        ASSERT_TRUE(iop::adpcmDecodeBlock(&enc[b * 16], out, p1, p2));
        for (int i = 0; i < 28; ++i) {
            double e = std::abs(out[i] - pcm[b * 28 + i]);
            worst = std::max(worst, e);
            sq += e * e;
        }
    }
    double rms = std::sqrt(sq / pcm.size());
    EXPECT_LT(worst, 0.02 * 16000) << worst;
    EXPECT_LT(rms, 0.005 * 16000) << rms;
    auto looped = mkdisc::encodeAdpcm(pcm.data(), pcm.size(), true, 56);
    EXPECT_EQ(looped[2 * 16 + 1], mkdisc::ADPCM_LOOP_START);
    EXPECT_EQ(looped[199 * 16 + 1], mkdisc::ADPCM_LOOP_END | mkdisc::ADPCM_LOOP);
}

TEST_F(SoundLayer, EncodedToneIsHeardAtTheRateItIsPlayedAt) {
    auto pcm = mkdisc::sineTone(1000.0, 48000, 336 * 8, 12000.0);
    _SampleHeaderDisc* h = makeSample(0, mkdisc::encodeAdpcm(pcm.data(), pcm.size(), true, 0), true, 48000);
    h->pan = _Pan5Dot1{0.0f, -1.0f, 1.0f, 0.0f, 0.0f};
    u32 s = kvSoundCreateSampleFromPointer(h, dataOf(h), 0, 0, kSlotBytes);
    ASSERT_NE(s, 0u);
    for (s32 rate : {48000, 24000}) {
        beginWav(std::to_string(rate));
        u32 v = kvSoundCreateSampleInstance(s, rate, static_cast<u32>(-1), nullptr);
        kvSoundStartSampleInstance(v);
        for (int f = 0; f < 25; ++f) frame();
        kvSoundStopSampleInstance(v);
        frame();
        auto wav = endWav();
        ASSERT_GE(wav.size(), 2u * 48000 / 2);
        double want = 1000.0 * rate / 48000;
        for (int ch = 0; ch < 2; ++ch) {
            double got = frequency(wav, ch, 2400, 21600);
            EXPECT_NEAR(got, want, want * 0.01) << "rate " << rate << " channel " << ch;
            EXPECT_GT(peak(wav, ch, 2400, 21600), 4000);
        }
    }
}

TEST_F(SoundLayer, BadDataSilencesOneVoiceAndTheMixGoesOn) {
    auto tone = mkdisc::encodeAdpcm(mkdisc::sineTone(1000.0, 48000, 336, 12000.0).data(), 336, true, 0);
    iop::Spu2& spu = iop::spu2();
    ASSERT_TRUE(spu.write(0x20000, tone.data(), static_cast<u32>(tone.size())));
    uint8_t badFilter[32] = {0x00, 0x00, 0x11, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x70, 0x00};
    ASSERT_TRUE(spu.write(0x30000, badFilter, sizeof badFilter));
    uint8_t noEnd[32] = {};
    ASSERT_TRUE(spu.write(0x1FFFE0, noEnd, sizeof noEnd));
    const u32 starts[4] = {0x20000, 0x30000, 0x1FFFE0, 0x200000};
    for (s32 ch = 0; ch < 4; ++ch) {
        kvSoundHardwareSetChannelEnvelope(ch, 0);
        kvSoundHardwareSetChannelRate(ch, 48000);
        kvSoundHardwareSetChannelAddress(ch, starts[ch]);
        _Pan5Dot1 pan{0, -1, 1, 0, 0};
        kvSoundHardwareSetChannelPan(ch, &pan);
    }
    beginWav("bad");
    testing::internal::CaptureStderr();
    for (s32 ch = 0; ch < 4; ++ch) kvSoundHardwareStartChannel(ch);
    runFields(2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("unknown filter 7"), std::string::npos) << log;
    EXPECT_NE(log.find("ran past the end of sound memory"), std::string::npos) << log;
    EXPECT_NE(log.find("outside sound memory"), std::string::npos) << log;
    EXPECT_NE(hw(0, 0).phase, iop::ENV_OFF);
    for (int ch = 1; ch < 4; ++ch) EXPECT_EQ(hw(0, ch).phase, iop::ENV_OFF) << ch;
    kvSoundHardwareStopChannel(0);
    runFields(1);
    auto wav = endWav();
    EXPECT_NEAR(frequency(wav, 0, 480, 1440), 1000.0, 10.0);

    // The driver refuses what does not fit and says so; the next calls work.
    testing::internal::CaptureStderr();
    u32 block = static_cast<u32>(reinterpret_cast<uintptr_t>(sceSifAllocIopHeap(0x100)));
    EXPECT_EQ(sceSdRemote(1, 0x80D0, 0, 0, block, 0x1FFFF0, 0x100), -1);
    EXPECT_EQ(sceSdRemote(1, 0x8123, 0), -1);
    _BatchCommand recs[2] = {{9, 0x0000, 1}, {1, 0x0200 + 2 * 5, 0x800}};
    ASSERT_EQ(sceSdTransToIOP(recs, block, sizeof recs, 1), 0);
    EXPECT_EQ(sceSdRemote(1, 0x80B0, block, 0, 2), 0);
    EXPECT_EQ(sceSdRemote(1, 0x80B0, 0x1FFFF8, 0, 2), -1);
    EXPECT_EQ(sceSdTransToIOP(recs, 0x1FFFFC, 8, 1), -1);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("runs past sound memory"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown function 0x8123"), std::string::npos) << log;
    EXPECT_NE(log.find("func 9"), std::string::npos) << log;
    EXPECT_EQ(hw(0, 5).pitch, 0x800); // the good record of the batch was applied
    EXPECT_EQ(sceSifFreeIopHeap(reinterpret_cast<void*>(static_cast<uintptr_t>(block))), 0);
    EXPECT_EQ(sceSifFreeIopHeap(reinterpret_cast<void*>(static_cast<uintptr_t>(block))), -1);
}

namespace {

// A looped sample (loop from block 2) and its stream decoded block by block along the loop, led by the
// 0 before the first block.
struct LoopedTone {
    std::vector<uint8_t> adpcm;
    std::vector<int32_t> x = {0};
    explicit LoopedTone(size_t length) : LoopedTone(length, sine()) {}
    LoopedTone(size_t length, std::vector<uint8_t> data) : adpcm(std::move(data)) {
        int32_t p1 = 0, p2 = 0;
        size_t b = 0;
        while (x.size() < length) {
            int16_t out[28];
            if (!iop::adpcmDecodeBlock(&adpcm[b * 16], out, p1, p2)) break;
            x.insert(x.end(), out, out + 28);
            b = (adpcm[b * 16 + 1] & 1) ? 2 : b + 1;
        }
    }
    static std::vector<uint8_t> sine() {
        auto pcm = mkdisc::sineTone(700.0, 48000, 28 * 10, 9000.0);
        return mkdisc::encodeAdpcm(pcm.data(), pcm.size(), true, 56);
    }
    // Six blocks of full-scale residuals (shift 0) under the four predicting filters, looped from block 2:
    // the decoded stream clamps at both ends, on odd and even samples.
    static std::vector<uint8_t> clipping() {
        std::vector<uint8_t> a(6 * 16, 0);
        const uint8_t nibbles[10] = {7, 7, 0, 8, 8, 8, 0, 7, 3, 0xC};
        for (int b = 0; b < 6; ++b) {
            a[16 * b] = static_cast<uint8_t>((1 + b % 4) << 4);
            for (int i = 0; i < 28; ++i) a[16 * b + 2 + i / 2] |= nibbles[(i + 3 * b) % 10] << (4 * (i & 1));
        }
        a[2 * 16 + 1] = mkdisc::ADPCM_LOOP_START;
        a[5 * 16 + 1] = mkdisc::ADPCM_LOOP_END | mkdisc::ADPCM_LOOP;
        return a;
    }
    // Output sample i at pitch p, interpolated as d0 + (d1 - d0) f / 4096.
    int32_t at(uint32_t i, uint32_t p) const {
        uint64_t q = static_cast<uint64_t>(i) * p;
        size_t n = q >> 12;
        return x[n] + (((x[n + 1] - x[n]) * static_cast<int32_t>(q & 0xFFF)) >> 12);
    }
};

} // namespace

TEST(Spu2, VoiceOutputIsTheInterpolatedDecodedStream) {
    // Looped samples at several pitches, against the stream decoded along the loop, interpolated and
    // scaled by the volumes: a sine, and one whose decoding clamps (at lower volumes, for the sums not to).
    struct Tone {
        LoopedTone tone;
        uint16_t voll, volr;
    };
    const Tone tones[] = {{LoopedTone(4000), 0x3FFF, 0x6000},
                          {LoopedTone(4000, LoopedTone::clipping()), 0x1000, 0x7000}};
    const auto clamped = [](const std::vector<int32_t>& x, size_t parity) {
        size_t n = 0;
        for (size_t i = parity; i < x.size(); i += 2) n += x[i] == 32767 || x[i] == -32768;
        return n;
    };
    ASSERT_GT(clamped(tones[1].tone.x, 0), 100u);
    ASSERT_GT(clamped(tones[1].tone.x, 1), 100u);
    const uint32_t base = 0x40000;
    iop::Spu2* spu = host::make<iop::Spu2>();
    for (const Tone& t : tones)
        for (uint16_t pitch : {0x1000, 0x0800, 0x0C35, 0x1800, 0x3FFF, 0x0123}) {
            const auto& adpcm = t.tone.adpcm;
            const auto& x = t.tone.x;
            ASSERT_GE(x.size(), 4000u);
            ASSERT_TRUE(spu->write(base, adpcm.data(), static_cast<uint32_t>(adpcm.size())));
            spu->reset();
            spu->setMasterVolume(0, 0, 0x3FFF);
            spu->setMasterVolume(0, 1, 0x3FFF);
            spu->setStartAddress(0, 3, base);
            spu->setVoiceParam(0, 3, iop::VP_PITCH, pitch);
            spu->setVoiceParam(0, 3, iop::VP_ADSR1, 0x000F);
            spu->setVoiceParam(0, 3, iop::VP_ADSR2, 0x0008);
            spu->setVoiceParam(0, 3, iop::VP_VOLL, t.voll);
            spu->setVoiceParam(0, 3, iop::VP_VOLR, t.volr); // negative: inverted phase
            spu->keyOn(0, 1u << 3);
            std::vector<int16_t> out(2 * 900);
            spu->mix(out.data(), 300); // in pieces, as the clock mixes
            spu->mix(out.data() + 600, 7);
            spu->mix(out.data() + 614, 593);
            const int32_t gl = t.voll, gr = static_cast<int16_t>(t.volr << 1) >> 1;
            const int32_t el = (gl * 0x7FFF) >> 15, er = (gr * 0x7FFF) >> 15;
            for (uint32_t i = 4; i < 900; ++i) { // the attack of envelope 0 takes 3 samples
                ASSERT_LT(((static_cast<uint64_t>(i) * pitch) >> 12) + 1, x.size());
                int32_t s = t.tone.at(i, pitch);
                int32_t l = (((s * el) >> 14) * 0x3FFF) >> 14, r = (((s * er) >> 14) * 0x3FFF) >> 14;
                ASSERT_EQ(out[2 * i], l) << "tone " << &t - tones << " pitch " << pitch << " sample " << i;
                ASSERT_EQ(out[2 * i + 1], r)
                    << "tone " << &t - tones << " pitch " << pitch << " sample " << i;
            }
        }
    host::destroy(spu);
}

namespace {

// The envelope one output sample at a time, as the hardware steps it: the counter advances by the
// phase's rate each sample and the level moves by the phase's step when it reaches 0x8000.
struct RefEnvelope {
    int phase = 0; // attack, decay, sustain, release, off
    int32_t env = 0;
    uint32_t counter = 0;
    void apply(int rate, int32_t step, bool increase, bool exponential) {
        const int shift = rate >> 2;
        uint32_t cinc = 0x8000u >> (shift > 11 ? shift - 11 : 0);
        int32_t inc = step * (1 << (shift < 11 ? 11 - shift : 0));
        if (exponential && increase && env > 0x6000) cinc >>= 2;
        if (cinc == 0) cinc = 1;
        if (exponential && !increase) inc = (inc * env) >> 15;
        counter += cinc;
        if (counter >= 0x8000) {
            counter = 0;
            env = std::clamp(env + inc, 0, 0x7FFF);
        }
    }
    void step(uint16_t a1, uint16_t a2) {
        if (phase == 0) {
            const int ar = (a1 >> 8) & 0x7F;
            apply(ar, 7 - (ar & 3), true, a1 & 0x8000);
            if (env >= 0x7FFF) env = 0x7FFF, phase = 1;
        } else if (phase == 1) {
            const int32_t target = ((a1 & 0xF) + 1) * 0x800;
            if (env > target) apply(((a1 >> 4) & 0xF) * 4, -8, false, true);
            if (env <= target) phase = 2;
        } else if (phase == 2) {
            const int sr = (a2 >> 6) & 0x7F;
            const bool dec = a2 & 0x4000;
            apply(sr, dec ? -8 + (sr & 3) : 7 - (sr & 3), !dec, a2 & 0x8000);
        } else if (phase == 3) {
            apply((a2 & 0x1F) * 4, -8, false, a2 & 0x20);
            if (env <= 0) phase = 4;
        }
    }
};

} // namespace

TEST(Spu2, WideOutputStageGivesTheValuesOfTheOneAtATimeStage) {
    // Core sums at the ends of their range and at the 16-bit clamp's edges, master gains at theirs and
    // at the 128 split, the external input up to the ends of 32 bits: every value against the plain
    // 64-bit stage, over counts with and without a tail after the last sixteen.
    const int32_t sums[] = {0,       1,       -1,         127,           -128,           32767,
                            -32768,  1 << 20, -(1 << 20), (1 << 20) - 1, -(1 << 20) + 1, 524287,
                            -524289, 131071,  -131073};
    const int32_t gains[] = {0, 1, -1, 127, 128, -128, -129, 0x3FFF, -0x4000, 0x2001, -0x2001};
    const int32_t exts[] = {0,       1,        -1,         32767,         -32768,
                            65535,   1 << 22,  -(1 << 22), (1 << 22) + 1, -(1 << 22) - 1,
                            2097153, -2097153, INT32_MAX,  INT32_MIN};
    const int kCount = 2 * 1024;
    std::vector<int32_t> a0(kCount), a1(kCount), ext(kCount);
    uint32_t r = 12345;
    auto pick = [&r](auto& table) {
        r = r * 1664525u + 1013904223u;
        return table[(r >> 8) % (sizeof table / sizeof table[0])];
    };
    for (int round = 0; round < 40; ++round) {
        const int32_t m[2][2] = {{pick(gains), pick(gains)}, {pick(gains), pick(gains)}};
        for (int i = 0; i < kCount; ++i) a0[i] = pick(sums), a1[i] = pick(sums), ext[i] = pick(exts);
        for (int count : {kCount, 2 * 61, 16, 6}) {
            std::vector<int16_t> wide(count), plain(count);
            iop::mixOutput(wide.data(), a0.data(), a1.data(), ext.data(), m, count, true);
            iop::mixOutput(plain.data(), a0.data(), a1.data(), ext.data(), m, count, false);
            for (int i = 0; i < count; ++i) {
                int64_t want =
                    ((int64_t{a0[i]} * m[0][i & 1]) >> 14) + ((int64_t{a1[i]} * m[1][i & 1]) >> 14) + ext[i];
                want = std::clamp<int64_t>(want, -32768, 32767);
                ASSERT_EQ(plain[i], want) << "round " << round << " value " << i;
                ASSERT_EQ(wide[i], plain[i])
                    << "round " << round << " value " << i << ": " << a0[i] << " " << a1[i] << " " << ext[i];
            }
        }
    }
}

TEST(Spu2, EnvelopeFollowsItsPhasesSampleBySample) {
    // Every phase with linear and exponential rates, a sustain level reached at once (15: the decay ends
    // without a step), rising and falling sustains, key-off part way: the mix against the envelope
    // stepped one sample at a time.
    struct Case {
        uint16_t adsr1, adsr2, pitch;
        uint32_t keyOffAt; // output sample of the key-off (beyond the mix: none)
    };
    const Case cases[] = {
        {0x000F, 0x0008, 0x1000, 9999}, {0x4058, 0x0C28, 0x0C35, 1700}, {0x84EF, 0xC80A, 0x1000, 2500},
        {0x2A73, 0x5FC5, 0x0800, 1200}, {0x1F20, 0x1000, 0x1800, 900},  {0x7FFF, 0x7FFF, 0x0123, 2000},
        {0x0A00, 0x8D60, 0x1000, 400},
    };
    const uint32_t kSamples = 3000;
    const LoopedTone tone(6000);
    ASSERT_GE(tone.x.size(), 6000u);
    iop::Spu2* spu = host::make<iop::Spu2>();
    ASSERT_TRUE(spu->write(0x40000, tone.adpcm.data(), static_cast<uint32_t>(tone.adpcm.size())));
    for (const Case& c : cases) {
        spu->reset();
        spu->setMasterVolume(0, 0, 0x3FFF);
        spu->setMasterVolume(0, 1, 0x3FFF);
        spu->setStartAddress(0, 5, 0x40000);
        spu->setVoiceParam(0, 5, iop::VP_PITCH, c.pitch);
        spu->setVoiceParam(0, 5, iop::VP_ADSR1, c.adsr1);
        spu->setVoiceParam(0, 5, iop::VP_ADSR2, c.adsr2);
        spu->setVoiceParam(0, 5, iop::VP_VOLL, 0x3FFF);
        spu->setVoiceParam(0, 5, iop::VP_VOLR, 0x2345);
        spu->keyOn(0, 1u << 5);
        std::vector<int16_t> out(2 * kSamples);
        const uint32_t first = std::min(c.keyOffAt, kSamples);
        spu->mix(out.data(), static_cast<int>(first));
        spu->keyOff(0, 1u << 5);
        spu->mix(out.data() + 2 * first, static_cast<int>(kSamples - first));
        RefEnvelope e;
        for (uint32_t i = 0; i < kSamples; ++i) {
            if (i == c.keyOffAt && e.phase != 4) e.phase = 3;
            int32_t want[2] = {0, 0};
            if (e.phase != 4) {
                e.step(c.adsr1, c.adsr2);
                const int32_t s = tone.at(i, c.pitch);
                want[0] = (((s * ((0x3FFF * e.env) >> 15)) >> 14) * 0x3FFF) >> 14;
                want[1] = (((s * ((0x2345 * e.env) >> 15)) >> 14) * 0x3FFF) >> 14;
            }
            ASSERT_EQ(out[2 * i], want[0])
                << std::hex << c.adsr1 << " " << c.adsr2 << std::dec << " sample " << i;
            ASSERT_EQ(out[2 * i + 1], want[1])
                << std::hex << c.adsr1 << " " << c.adsr2 << std::dec << " sample " << i;
        }
    }
    host::destroy(spu);
}

TEST(AudioOut, WithAWindowTheMixIsQueuedToTheDevice) {
    // SDL's dummy audio driver stands in for the device here; the WAV gets the same frames.
    host::audioOutClose();
    host::options().headless = false;
    beginWav("device");
    std::vector<int16_t> frames(2 * 960, 1000);
    host::audioOutWrite(frames.data(), 960);
    host::audioOutWrite(frames.data(), 960);
    EXPECT_EQ(host::audioOutFrames(), 1920u);
    host::options().headless = true;
    auto wav = endWav();
    ASSERT_EQ(wav.size(), 2u * 1920);
    EXPECT_EQ(wav[0], 1000);
    host::audioOutStart(); // back to the test set-up: no device, no WAV
}
