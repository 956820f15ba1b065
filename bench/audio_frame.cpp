// One audio frame of a two-player indoor race on the sample disc's banks: 2 x 16 sound objects on the
// human bikes, 6 x 7 on the computer bikes, 10 ambient loops, the crowd and the announcer; the sound
// view's update and render with the sound layer's service (the sound processor's mixing runs on the host
// audio side and is not timed). Target: under 0.5 ms a frame on one core.
#include "Audio/AmbientSound.h"
#include "Audio/Envelope.h"
#include "Audio/Mixer.h"
#include "Audio/SoundStorage.h"
#include "Common/ResourceStorage.h"
#include "Audio/SoundFactory.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Audio/ps2/PS2SoundView.h"
#include "Audio/rq/BikeSoundObject.h"
#include "Audio/rq/CollisionSound.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Audio/rq/TriggeredSound.h"
#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "gamestart/GameStart.h"
#include "hal/engine.h"
#include "hal/hardware/ps2sound.h"
#include "platform/host/options.h"
#include "platform/iop/folders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

s32 add(CModel* model, CModelObject* o) {
    model->objects.push_back(o);
    return static_cast<s32>(model->objects.size()) - 1;
}

// The racer's sound objects: engine, landing, braking, collision and rider impact, then event sounds up
// to `count`.
void racerSounds(CSoundView* view, s32 bike, s32 rider, int count) {
    using S = CRQSoundIDs;
    view->insertObject(new C125ccEngineSoundObject(bike));
    view->insertObject(new CLandingSound(bike, 2, CSoundFactory::getReader(S::landingId), BIKE_LAND, -1));
    view->insertObject(new CBrakingSound(bike, 3, CSoundFactory::getReader(S::brakeId), BIKE_BRAKING, -1));
    view->insertObject(new CCollisionSound(bike, 2));
    view->insertObject(new CRiderCollisionSound(rider, 2, S::riderfallId, S::riderslideId));
    const struct {
        s32 id;
        BikeFlags f;
    } events[] = {{S::bikefallId, BIKE_CRASH},
                  {S::grunt_1Id, BIKE_CRASH_ONGROUND},
                  {S::checkpointLId, BIKE_PASSED_GATE},
                  {S::holeshotLId, BIKE_HOLESHOT},
                  {S::powerslideId, BIKE_POWERSLIDE_LEFT},
                  {S::powerslideId, BIKE_POWERSLIDE_RIGHT},
                  {S::bonusId, BIKE_BONUS_PICKUP},
                  {S::nitroId, BIKE_NITRO_BOOST},
                  {S::getNitroId, BIKE_NITRO_EARNED},
                  {S::tbonusLId, BIKE_TRACK_BONUS_RECIEVED},
                  {S::trophyLId, BIKE_ALL_TRACK_BONUS_RECIEVED}};
    for (int i = 0; i < count - 5; ++i)
        view->insertObject(
            new CBikeStateSound(bike, 3, CSoundFactory::getReader(events[i].id), events[i].f, -1));
}

void BM_AudioFrame(benchmark::State& state) {
    static bool started = false;
    if (!started) {
        iop::setDiscFolder(host::defaultDiscDir().c_str());
        std::fflush(stdout);
        kvEngineInit(0, nullptr);
        kvSoundSetMaxSamples(120);
        kvSoundInit();
        started = true;
    }
    static CGameOptions options;
    std::strcpy(options.WorldFile, "i02.bin");
    options.trackType = TRACKTYPE_INDOOR;
    options.numHumanPlayers = 2;
    CRqGame::gameOptions = &options;
    CGameStart start;
    start.gameStartData.gameStarted = 1;
    CRqGame::gameStart = &start;
    CModel* model = CModel::getModelPtr();
    HavokBike bikes[8];
    CRiderModel riders[8];
    CModelObject placed[10];
    s32 bikeIds[8], riderIds[8];
    for (int i = 0; i < 8; ++i) {
        bikes[i].position = rqVector3d(300.0f * i, 0, 100.0f * i);
        bikes[i].linearVelocity = rqVector3d(0, 0, 10.0f + i);
        bikes[i].linearVelocityMag = 0.1f * i;
        bikeIds[i] = add(model, &bikes[i]);
        riders[i].crashing = i == 3;
        riders[i].crashOnGround = riders[i].crashMoving = i == 3;
        riderIds[i] = add(model, &riders[i]);
    }
    CRqGame game;
    game.cameraId[0] = bikeIds[0];
    game.initSound(0);
    CSoundView* view = CRqGame::sndView;
    for (int i = 0; i < 8; ++i) racerSounds(view, bikeIds[i], riderIds[i], i < 2 ? 16 : 7);
    for (int i = 0; i < 10; ++i) {
        placed[i].position = rqVector3d(500.0f * i, 0, -800);
        const s32 id = add(model, &placed[i]);
        view->insertObject(
            new CAmbientSound(id, 3, CSoundFactory::getReader(CRQSoundIDs::getGlobalIdFromWorldId(1))));
    }
    const size_t objects = view->_objects.size();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < 8; ++i) {
            // A race's bits: accelerating, with a landing, a gate or a slide now and then.
            u32 f = 1u << BIKE_ACCEL | 1u << BIKE_ACCEL_PRESSED;
            if ((frame + i) % 50 == 0) f |= 1u << BIKE_LAND;
            if ((frame + 3 * i) % 70 == 0) f |= 1u << BIKE_PASSED_GATE | 1u << BIKE_POWERSLIDE_LEFT;
            if ((frame + i) % 90 == 0) f = 1u << BIKE_DECEL;
            bikes[i].viewFlags = f;
            bikes[i].landingImpactScale = 0.4f;
            bikes[i].position.z += bikes[i].linearVelocity.z * 0.04f;
        }
        globalTime += 0.04f;
        view->update(globalTime);
        view->render();
    }
    state.counters["objects"] = static_cast<double>(objects);
    s32 voices = 0;
    for (const auto& in : instances) voices += (in.status & VOICE_ALLOCATED) ? 1 : 0;
    state.counters["voices"] = voices; // voices sounding after the last frame
    delete CRqGame::sndView;
    delete CRqGame::pcmMixer;
    delete static_cast<CPS2AudioMemoryManager*>(CRqGame::pAmm); // the base has no virtual destructor
    CRqGame::sndView = nullptr;
    CRqGame::pcmMixer = nullptr;
    CRqGame::pAmm = nullptr;
    CRqGame::gameStart = nullptr;
    CRqGame::gameOptions = nullptr;
    model->objects.clear();
    // What the race's teardown does without a restart: every stored sound and envelope map goes.
    for (CSoundStorage* st : CResourceStorage<CSoundStorage>::instance.data) delete st;
    CResourceStorage<CSoundStorage>::instance.data.clear();
    for (CEnvelopeMap* m : CResourceStorage<CEnvelopeMap>::instance.data) delete m;
    CResourceStorage<CEnvelopeMap>::instance.data.clear();
    CSoundObject::parmCache.clear();
    CRQSoundIDs::clearWorldSounds();
}
BENCHMARK(BM_AudioFrame)->Unit(benchmark::kMicrosecond);

} // namespace
