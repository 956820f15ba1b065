// The race sounds' tests: a master bank of short tones (sub-file n a tone of its own pitch) loaded into
// the named ids, scripted bikes and riders in the model, and one frame of a sound object's choice.
#pragma once
#include "Audio/SoundFactory.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Bases/MODEL/model.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "RqGame.h"
#include "code/Audio/audio_fixture.h"
#include "gamestart/GameStart.h"

namespace rqtest {

using namespace audiotest;

class RaceSoundTest : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        model = CModel::getModelPtr();
        model->objects.clear();
        CRqGame::performance = PERFORMANCE_VERY_FAST;
        CRqGame::gameStart = &start;
        mkdisc::PackedFile p;
        for (int i = 0; i < 92; ++i) p.add(sampleSubFile(tone(200.0 + 10 * i, 28 * 4)));
        // Volume by crash speed: from the Volume default 0.5 at 0 to 1 at 10.
        Words w;
        w.u(1).u(3).u(1).u(1).f(0).u(1).f(10).f(1);
        p.add(w.b);
        Bank bank(p);
        CSoundFactory::initDefaultEnvelopes(bank.data());
        CRQSoundIDs::loadSounds(bank.data(), amm);
    }
    void TearDown() override {
        model->objects.clear();
        CRqGame::gameStart = nullptr;
        AudioTest::TearDown();
    }
    s32 add(CModelObject* o) {
        model->objects.push_back(o);
        return static_cast<s32>(model->objects.size()) - 1;
    }
    static u32 bits(std::initializer_list<BikeFlags> b) {
        u32 v = 0;
        for (BikeFlags f : b) v |= 1u << f;
        return v;
    }
    CModel* model = nullptr;
    CGameStart start;
    CPS2AudioMemoryManager amm;
};

} // namespace rqtest
