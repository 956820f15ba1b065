// End to end on the sample disc: the race's sound set-up for "b01.bin" and a 125 cc engine at the
// listener, from idle to full throttle, heard in the --audio-out WAV: the idle's fundamental, a rising
// pitch through the acceleration sample, then the sustain bands; each as synthesised x 1.05 (Doppler at
// rest) within 2 %.
#include "Audio/Envelope.h"
#include "Audio/Mixer.h"
#include "Audio/SoundStorage.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Audio/ps2/PS2SoundView.h"
#include "Audio/rq/BikeSoundObject.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Bases/MODEL/model.h"
#include "Common/ResourceStorage.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "base/x_memmap.h"
#include "base/x_memory.h"
#include "gamestart/GameStart.h"
#include "hal/hardware/ps2sound.h"
#include "kiva/hal/sound/sound_test_util.h"
#include "sound_banks.h"
#include "support/print_capture.h"
#include "support/registries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

TEST(EngineWav, IdleThenFullThrottleFollowsTheSynthesisedPitch) {
    PrintCapture quiet;
    if (!x_MemoryReady()) x_MemoryInit();
    kvSoundSetMaxSamples(120);
    kvSoundInit();
    CGameOptions options;
    std::strcpy(options.WorldFile, "b01.bin");
    for (s8& s : options.mplaylist) s = 0; // no music in the mix
    CRqGame::gameOptions = &options;
    CGameStart start;
    start.gameStartData.gameStarted = 1;
    CRqGame::gameStart = &start;
    CModel* model = CModel::getModelPtr();
    model->objects.clear();
    HavokBike bike;
    Q_Identity(&bike.qOrientation);
    model->objects.push_back(&bike);
    CRqGame game;
    game.cameraId[0] = 0; // the listener rides the bike
    ASSERT_TRUE(game.initSound(0));
    ASSERT_GE(CRQSoundIDs::idle125_1Id, 0) << quiet.text;
    auto* engine = new C125ccEngineSoundObject(0);
    CRqGame::sndView->insertObject(engine);

    const int rate = 48000, fieldsPerFrame = 2; // 25 race frames a second
    int frames = 0;
    auto run = [&](int count, u32 flags) {
        for (int i = 0; i < count; ++i, ++frames) {
            bike.viewFlags = flags;
            globalTime += 0.04f;
            CRqGame::sndView->update(globalTime);
            CRqGame::sndView->render();
            soundtest::runFields(fieldsPerFrame);
        }
    };
    soundtest::beginWav("engine125");
    run(125, 0); // 5 s: the deceleration sample, then the idle loop
    const int throttle = frames;
    run(75, 1u << BIKE_ACCEL | 1u << BIKE_ACCEL_PRESSED); // 3 s full throttle from rest
    const std::vector<int16_t> wav = soundtest::endWav();
    ASSERT_GT(wav.size(), size_t(2 * rate * 5)) << "no mix written";
    auto at = [&](double s) { return static_cast<size_t>(s * rate); };
    const double t0 = throttle * 0.04;

    const mkdisc::EngineTone& e = mkdisc::kEngineTones[0];
    const double idle = soundtest::frequency(wav, 0, at(4.0), at(4.9));
    EXPECT_NEAR(idle, e.idleHz * 1.05, e.idleHz * 1.05 * 0.02);
    // Which of a pair (or of the sustain set) plays is the shuffle's: a reading passes when it is within
    // 2 % of one of the candidates' synthesised frequency x 1.05.
    auto nearOne = [](double hz, const std::vector<double>& candidates) {
        for (double c : candidates)
            if (std::fabs(hz - c * 1.05) <= c * 1.05 * 0.02) return true;
        return false;
    };
    // The acceleration samples sweep linearly from idle (or idle x 1.05) to the top over their length; the
    // voice plays 1.05 s of sample a second. Windows of 0.1 s, read at their middle.
    auto accel = [&](double heard) {
        const double t = heard * 1.05, x = std::fmin(1.0, t / mkdisc::kAccelSeconds);
        return std::vector<double>{e.idleHz + (e.topHz - e.idleHz) * x,
                                   e.idleHz * 1.05 + (e.topHz - e.idleHz * 1.05) * x};
    };
    const double early = soundtest::frequency(wav, 0, at(t0 + 0.25), at(t0 + 0.35));
    const double late = soundtest::frequency(wav, 0, at(t0 + 0.85), at(t0 + 0.95));
    EXPECT_TRUE(nearOne(early, accel(0.30))) << early;
    EXPECT_TRUE(nearOne(late, accel(0.90))) << late;
    EXPECT_GT(late, early * 1.3);
    // Then one of the sustain bands.
    const double sustain = soundtest::frequency(wav, 0, at(t0 + 1.8), at(t0 + 1.9));
    bool band = false;
    for (u32 k = 0; k < 7; ++k) band |= nearOne(sustain, {mkdisc::sustainHz(e, k, 7)});
    EXPECT_TRUE(band) << sustain;
    std::printf("engine 125: idle %.2f Hz (%.2f expected), acceleration %.2f then %.2f Hz, sustain %.2f Hz\n",
                idle, e.idleHz * 1.05, early, late, sustain);

    delete CRqGame::sndView;
    delete CRqGame::pcmMixer;
    delete static_cast<CPS2AudioMemoryManager*>(CRqGame::pAmm); // the base has no virtual destructor
    CRqGame::sndView = nullptr;
    CRqGame::pcmMixer = nullptr;
    CRqGame::pAmm = nullptr;
    CRqGame::gameStart = nullptr;
    CRqGame::gameOptions = nullptr;
    model->objects.clear();
    emptyRegistry<CSoundStorage>();
    emptyRegistry<CEnvelopeMap>();
    CSoundObject::parmCache.clear();
    CRQSoundIDs::clearWorldSounds();
}

} // namespace
