/*
 * Builds a whole stream in memory, header fields first and samples after, each number stored low
 * byte first whatever the host's byte order.
 */
#include "stm_writer.h"

#include <cstring>

namespace mkdisc {

std::vector<uint8_t> makeStm(const int16_t* frames, uint32_t frameCount, uint16_t channels, uint32_t rate) {
    constexpr uint32_t kHeader = 32;
    // Zero filling leaves header bytes 20 to 31 as 0; 48000 stereo frames take 32 + 192000 bytes.
    std::vector<uint8_t> out(kHeader + static_cast<size_t>(frameCount) * channels * 2, 0);
    auto put16 = [&](size_t at, uint16_t v) { out[at] = v & 0xFF, out[at + 1] = v >> 8; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    std::memcpy(out.data(), "KSTM", 4);
    put16(4, 1);
    put16(6, channels);
    put32(8, rate);
    put32(12, frameCount);
    put32(16, kHeader);
    for (size_t i = 0; i < static_cast<size_t>(frameCount) * channels; ++i)
        put16(kHeader + 2 * i, static_cast<uint16_t>(frames[i]));
    return out;
}

} // namespace mkdisc
