/*
 * Captures the mix in a temporary WAV file and measures the samples read back from it. The opening
 * and closing helpers share one path, so captures cannot overlap: each is read and deleted before
 * the next begins. Between the two, a test pumps vertical blanks to let the mix grow.
 */
#include "sound_test_util.h"

#include "platform/ee/ee_pump.h"
#include "platform/host/audio_out.h"
#include "platform/host/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace soundtest {

namespace {
std::string g_path;
}

void beginWav(const std::string& name) {
    host::audioOutClose();
    const char* tmp = std::getenv("TMPDIR");
    g_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvsound-" + std::to_string(getpid()) + "-" + name +
             ".wav";
    host::options().audioOut = g_path;
    host::audioOutStart();
}

std::vector<int16_t> endWav() {
    host::audioOutClose();
    host::options().audioOut.clear();
    std::vector<int16_t> out;
    FILE* f = std::fopen(g_path.c_str(), "rb");
    if (!f) return out;
    uint8_t h[44];
    if (std::fread(h, 1, 44, f) == 44 && std::memcmp(h, "RIFF", 4) == 0 &&
        std::memcmp(h + 36, "data", 4) == 0) {
        uint32_t bytes = h[40] | h[41] << 8 | h[42] << 16 | static_cast<uint32_t>(h[43]) << 24;
        out.resize(bytes / 2);
        // Shrinks to the samples actually read, so a file cut short gives fewer samples instead of
        // trailing zeros.
        out.resize(std::fread(out.data(), 2, out.size(), f));
    }
    std::fclose(f);
    std::remove(g_path.c_str());
    return out;
}

void runFields(int fields) {
    uint64_t end = ee::fieldCount() + fields;
    while (ee::fieldCount() < end) ee::pump();
}

double frequency(const std::vector<int16_t>& wav, int ch, size_t from, size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to && 2 * i + ch < wav.size(); ++i) {
        int a = wav[2 * (i - 1) + ch], b = wav[2 * i + ch];
        if (a < 0 && b >= 0) {
            // Places the crossing between two frames by linear interpolation: -100 then 300
            // crosses a quarter of the way. Three crossings spanning 96 frames hold two periods,
            // giving 2 / 96 * 48000 = 1000 Hz.
            double t = (i - 1) + static_cast<double>(-a) / (b - a);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / (last - first) * 48000.0;
}

int peak(const std::vector<int16_t>& wav, int ch, size_t from, size_t to) {
    int p = 0;
    for (size_t i = from; i < to && 2 * i + ch < wav.size(); ++i)
        p = std::max(p, std::abs(static_cast<int>(wav[2 * i + ch])));
    return p;
}

} // namespace soundtest
