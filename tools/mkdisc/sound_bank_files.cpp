// The sound banks, the mixing settings and the music and ambience streams of the AUDIO and WORLD/SNDS
// folders (see sound_banks.h).
#include "mkdisc.h"
#include "sound_banks.h"
#include "stm_writer.h"
#include "track_generator.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr uint32_t kStreamRate = 22050;
constexpr double kStreamSeconds = 3.0;
constexpr double kPi = 3.14159265358979323846;

// A short tune: a bass on the root and an arpeggio over it, four bars of four notes.
mkdisc::Bytes tune(uint32_t n) {
    const uint32_t frames = uint32_t(kStreamSeconds * kStreamRate);
    std::vector<int16_t> pcm(frames);
    const double root = 110.0 * std::pow(2.0, (n * 5 % 12) / 12.0);
    const int steps[4] = {0, 4, 7, 12};
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / kStreamRate;
        const uint32_t note = uint32_t(t * 16 / kStreamSeconds);
        const double f = root * 2 * std::pow(2.0, steps[(note + n) % 4] / 12.0);
        const double tn = std::fmod(t, kStreamSeconds / 16);
        const double v =
            0.5 * std::sin(2 * kPi * root * t) + 0.5 * std::exp(-8 * tn) * std::sin(2 * kPi * f * t);
        pcm[i] = int16_t(7000.0 * v);
    }
    return mkdisc::makeStm(pcm.data(), frames, 1, kStreamRate);
}

// An ambience: low-passed noise (crowd, wind, birds' chirps are beyond it) with a slow swell.
mkdisc::Bytes ambience(uint32_t n) {
    const uint32_t frames = uint32_t(kStreamSeconds * kStreamRate);
    std::vector<int16_t> pcm(frames);
    uint32_t s = 12345 + n * 77;
    double lp = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        const double r = (s & 0xFFFF) / 32767.5 - 1.0;
        lp += (0.03 + 0.02 * n) * (r - lp);
        const double swell = 0.7 + 0.3 * std::sin(2 * kPi * double(i) / frames);
        pcm[i] = int16_t(std::fmax(-30000.0, std::fmin(30000.0, 20000.0 * swell * lp)));
    }
    return mkdisc::makeStm(pcm.data(), frames, 1, kStreamRate);
}

void writeSoundBanks(mkdisc::Context& c) {
    c.write("AUDIO/rq02Audi.bin", mkdisc::buildMasterBank());
    c.write("AUDIO/indoor.bin", mkdisc::buildIndoorBank());
    c.write("AUDIO/defobsnd.bin", mkdisc::buildWorldBank(0));
    c.write("AUDIO/sound.txt", mkdisc::mixingSettings());
    const auto path = c.source / "data" / "tracks.txt";
    std::ifstream in(path);
    if (!in) mkdisc::fail("cannot read %s", path.c_str());
    std::stringstream text;
    text << in.rdbuf();
    uint32_t variant = 1;
    for (const mkdisc::TrackDesc& d : mkdisc::parseTrackDescs(text.str()))
        c.write("WORLD/SNDS/snd_" + d.name, mkdisc::buildWorldBank(variant++));
    for (uint32_t i = 0; i < 12; ++i)
        c.write(std::string("AUDIO/") + mkdisc::kMusicTracks[i].file + ".STM", tune(i));
    for (uint32_t i = 0; i < 10; ++i)
        c.write(std::string("AUDIO/") + mkdisc::kAmbienceStreams[i] + ".STM", ambience(i));
}

} // namespace

MKDISC_STEP("sound banks", 50, writeSoundBanks);
