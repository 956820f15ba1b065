// Encoder of the sound processor's ADPCM: 16-byte blocks of 28 samples (byte 0 shift | filter << 4,
// byte 1 loop flags, 14 bytes of 4-bit samples, the earlier sample in the low nibble). Each block takes
// the filter (0-4) and shift (0-12) whose decoded result is closest to the input, decoding exactly as
// the sound processor does, so the history carried into the next block is the decoder's own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkdisc {

enum : uint8_t { ADPCM_LOOP_END = 0x01, ADPCM_LOOP = 0x02, ADPCM_LOOP_START = 0x04 };

// Encodes count samples (padded with silence to whole blocks). A one-shot sample's last block carries
// LOOP_END (the voice stops after it); a looped one's last block LOOP_END | LOOP and the block holding
// sample loopStart carries LOOP_START.
std::vector<uint8_t> encodeAdpcm(const int16_t* pcm, size_t count, bool loop = false, size_t loopStart = 0);

// count samples of a sine of `hz` at `rate` Hz, peak `amplitude`.
std::vector<int16_t> sineTone(double hz, uint32_t rate, size_t count, double amplitude);

} // namespace mkdisc
