/*
 * Compresses 16-bit samples by exhaustive search: every block is tried with all 65 pairs of filter
 * and shift, and the trial with the least squared error is packed. The winner's last two decoded
 * samples seed the next block's prediction, so blocks must be encoded in order. Loop flags are
 * added once all blocks are written. A separate helper generates sine samples.
 */
#include "adpcm_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mkdisc {
namespace {

// Weights, in 64ths, of the previous decoded sample and of the one before it.
constexpr int kF0[5] = {0, 60, 115, 98, 122};
constexpr int kF1[5] = {0, 0, -52, -55, -60};

struct Trial {
    uint8_t nibbles[28];
    int32_t p1, p2;
    int64_t error;
};

// Quantises one block with a given filter and shift, decoding as it goes.
Trial quantise(const int16_t* x, int filter, int shift, int32_t p1, int32_t p2) {
    Trial t{};
    // Shift 12 gives a step of 1 and shift 0 a step of 4096; a shift above 12 would make this
    // shift count negative.
    const int step = 1 << (12 - shift); // one nibble step in output units
    for (int i = 0; i < 28; ++i) {
        // Adding 32 rounds to nearest before the division by 64: filter 1 with p1 = 100 gives 6032
        // >> 6 = 94.
        int32_t pred = (kF0[filter] * p1 + kF1[filter] * p2 + 32) >> 6;
        int32_t diff = x[i] - pred;
        int32_t n = static_cast<int32_t>(std::lround(static_cast<double>(diff) / step));
        n = std::clamp(n, -8, 7);
        // Puts the nibble in the top four bits of a 16-bit value, then shifts it down with its
        // sign: n = -3 at shift 10 is -12288 >> 10 = -12.
        int32_t out = (static_cast<int32_t>(static_cast<int16_t>(n << 12)) >> shift) + pred;
        out = std::clamp(out, -32768, 32767);
        t.nibbles[i] = static_cast<uint8_t>(n & 0x0F);
        // Held in 64 bits because the square of a single large miss can already overflow 32.
        int64_t e = x[i] - out;
        t.error += e * e;
        p2 = p1;
        p1 = out;
    }
    t.p1 = p1;
    t.p2 = p2;
    return t;
}

} // namespace

std::vector<uint8_t> encodeAdpcm(const int16_t* pcm, size_t count, bool loop, size_t loopStart) {
    // Rounds up, so 29 samples take two blocks; an empty input still yields one silent block to
    // carry the end flag.
    size_t blocks = std::max<size_t>(1, (count + 27) / 28);
    std::vector<uint8_t> out(blocks * 16, 0);
    int32_t p1 = 0, p2 = 0;
    for (size_t b = 0; b < blocks; ++b) {
        int16_t x[28] = {};
        for (size_t i = 0; i < 28 && b * 28 + i < count; ++i) x[i] = pcm[b * 28 + i];
        Trial best{};
        int bestFilter = 0, bestShift = 12;
        best.error = INT64_MAX;
        for (int f = 0; f < 5; ++f)
            for (int s = 0; s <= 12; ++s) {
                Trial t = quantise(x, f, s, p1, p2);
                // The strict comparison keeps the first of equal trials, so silence after silence
                // takes filter 0 and shift 0.
                if (t.error < best.error) best = t, bestFilter = f, bestShift = s;
            }
        uint8_t* blk = &out[b * 16];
        blk[0] = static_cast<uint8_t>(bestShift | bestFilter << 4);
        for (int i = 0; i < 28; i += 2)
            blk[2 + i / 2] = static_cast<uint8_t>(best.nibbles[i] | best.nibbles[i + 1] << 4);
        p1 = best.p1;
        p2 = best.p2;
    }
    if (loop) {
        // A loop start past the end falls back to the last block. Flags are OR-ed because a
        // one-block loop carries all three.
        out[(std::min(loopStart / 28, blocks - 1)) * 16 + 1] |= ADPCM_LOOP_START;
        out[(blocks - 1) * 16 + 1] |= ADPCM_LOOP_END | ADPCM_LOOP;
    } else {
        out[(blocks - 1) * 16 + 1] |= ADPCM_LOOP_END;
    }
    return out;
}

std::vector<int16_t> sineTone(double hz, uint32_t rate, size_t count, double amplitude) {
    std::vector<int16_t> v(count);
    const double w = 2.0 * 3.14159265358979323846 * hz / rate;
    for (size_t i = 0; i < count; ++i) v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(w * i)));
    return v;
}

} // namespace mkdisc
