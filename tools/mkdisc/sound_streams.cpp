// The AUDIO folder's procedural test streams: two one-second tones, one stereo at 48 kHz (440 Hz, the
// right channel at half level) and one mono at 24 kHz (880 Hz), so that a two-entry playlist shows
// which song plays, and both the stereo and the resampled mono paths are heard.
#include "adpcm_encoder.h"
#include "mkdisc.h"
#include "stm_writer.h"

namespace {

void writeStreams(mkdisc::Context& c) {
    std::vector<int16_t> a = mkdisc::sineTone(440.0, 48000, 48000, 8000.0);
    std::vector<int16_t> stereo(a.size() * 2);
    for (size_t i = 0; i < a.size(); ++i)
        stereo[2 * i] = a[i], stereo[2 * i + 1] = static_cast<int16_t>(a[i] / 2);
    c.write("AUDIO/TONE440.STM", mkdisc::makeStm(stereo.data(), 48000, 2, 48000));
    std::vector<int16_t> b = mkdisc::sineTone(880.0, 24000, 24000, 8000.0);
    c.write("AUDIO/TONE880.STM", mkdisc::makeStm(b.data(), 24000, 1, 24000));
}

MKDISC_STEP("sound streams", 50, writeStreams);

} // namespace
