// The sample disc's sound banks and streams, made procedurally: packed files whose sub-files are a
// 64-byte sample header and ADPCM data (the master bank "AUDIO/rq02Audi.bin" with its envelope map at
// sub-file 92, the indoor bank, the world banks and "AUDIO/defobsnd.bin"), the mixing settings and the
// ".STM" music and ambience loops. The figures below are shared with the track generator (which sound
// indices the worlds' objects name) and with the tests (what each engine tone was synthesised at).
#pragma once
#include "mkdisc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

constexpr uint32_t kBankRate = 22050;     // Hz, every bank sample
constexpr uint32_t kEnvelopeSubFile = 92; // of the master bank
constexpr uint32_t kMasterSubFiles = 93;
constexpr uint32_t kIndoorSubFiles = 20;

// World banks: sub-files 0 .. kWorldSamples - 1 are samples, one more closes the bank (never read).
// An object's type record names its collision sound as world index + 1 (0: the bike's default) and its
// ambient loop as the world index itself (0: none).
constexpr uint32_t kWorldSamples = 6;
constexpr uint8_t kWorldHitIndex = 0;     // thud of trackside scenery
constexpr uint8_t kWorldAmbientIndex = 5; // the hum of loudspeakers and generators (looped)
constexpr uint8_t kWorldHitSoundByte = kWorldHitIndex + 1;
constexpr uint8_t kWorldAmbientSoundByte = kWorldAmbientIndex;
static_assert(kWorldHitIndex < kWorldSamples && kWorldAmbientIndex < kWorldSamples && kWorldAmbientIndex != 0,
              "the worlds name samples of their bank; ambient index 0 means none");

// Engine tones: the fundamental at pitch 1 (Hz) at idle and at full revs; accelerations sweep between
// them, decelerations back, sustains hold bands near the top.
struct EngineTone {
    uint32_t cc;
    double idleHz, topHz;
};
constexpr EngineTone kEngineTones[3] = {{125, 80.0, 320.0}, {250, 65.0, 260.0}, {400, 50.0, 200.0}};
constexpr double kAccelSeconds = 1.2; // full acceleration sample, linear in frequency
// Sustain band k of n (0-based): top x (0.88 + 0.12 k / (n - 1)).
double sustainHz(const EngineTone& e, uint32_t k, uint32_t n);

// The twelve race tunes, in the order of the options' playlist switches, with the front end's names.
struct MusicTrack {
    const char* file; // below AUDIO/, without ".STM"
    const char* title;
};
extern const MusicTrack kMusicTracks[12];
// Ambience and menu streams named by the race and the front end.
extern const char* const kAmbienceStreams[10];

// The banks as whole packed files.
Bytes buildMasterBank();
Bytes buildIndoorBank();
Bytes buildWorldBank(uint32_t variant); // variant: per world, changes the timbre only
// The default envelope map's stream (sub-file 92).
Bytes buildEnvelopeMap();
// "AUDIO/sound.txt".
std::string mixingSettings();

} // namespace mkdisc
