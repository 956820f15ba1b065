// Writer of ".STM" stream files (the format is documented with the stream server,
// platform/iop/stream_server.h): a 32-byte header and interleaved 16-bit PCM.
#pragma once
#include <cstdint>
#include <vector>

namespace mkdisc {

// frames: frameCount x channels samples, interleaved (left, right) for stereo. channels 1 or 2,
// rate 8000..48000 Hz.
std::vector<uint8_t> makeStm(const int16_t* frames, uint32_t frameCount, uint16_t channels, uint32_t rate);

} // namespace mkdisc
