// Sound objects: the listener model (distance volume, Doppler pitch and its clamps), priorities from
// loudness, the silence threshold, and one parameter computation per source and time step.
#include "Audio/Mixer.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundObject.h"
#include "Audio/SoundReader.h"
#include "Audio/ps2/PS2AudioMemoryManager.h"
#include "Bases/MODEL/model.h"
#include "RqGame.h"
#include "audio_fixture.h"

namespace {

using namespace audiotest;

struct Body : CDynamicObject {
    Body(f32 x, f32 y, f32 z, f32 vx = 0, f32 vy = 0, f32 vz = 0) {
        position = rqVector3d(x, y, z);
        linearVelocity = rqVector3d(vx, vy, vz);
        // Bodies are unrotated, so a test sets up its geometry through position and velocity
        // alone.
        Q_Identity(&qOrientation);
    }
    void doAction(const CPacket&, float) override {}
};

struct Fake : CSoundReader {
    int stops = 0;
    Fake() { flags = 7; }
    void stop() override { ++stops; }
    void reset() override {}
    bool finished() override { return false; }
    void preMaintenance(CSoundParams&) override {}
    void postMaintenance() override {}
    CSoundReader* clone() override { return nullptr; }
};

// A sound object over a fake reader; `fixedVolume` >= 0 replaces the listener model's loudness.
struct Obj : CSoundObject {
    // Each object carries its own reader, so the stop count and the mixer's channel can be matched
    // to one object.
    Fake reader;
    f32 fixedVolume = -1;
    int computed = 0;
    Obj(int model, int grp) : CSoundObject(model, grp) {}
    CSoundReader* getCurrentSound(CModelObject*) override { return &reader; }
    void getParams(CSoundView* v, CModelObject* s, CModelObject* l, CSoundParams& p) override {
        // The count rises before the base computation and shows whether update computed parameters
        // or took them from the cache.
        ++computed;
        CSoundObject::getParams(v, s, l, p);
        if (fixedVolume >= 0) p.volume = fixedVolume;
    }
};

class SoundObjects : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        model = CModel::getModelPtr();
        // The model is shared between tests, and ids are indices into this list, so it has to
        // start empty.
        model->objects.clear();
        CRqGame::performance = PERFORMANCE_VERY_FAST;
        view = std::make_unique<CSoundView>(amm);
        view->mixers.push_back(&mixer);
        // A group without a limit entry never gets a channel, so group 1, which the objects here
        // use, needs one.
        mixer.soundGroupLimits[1] = 8;
        // Volume by distance: from the Volume default 0.5 at 0 to 0.2 at 10, silent from 50.
        Words w;
        // The stored default 1 plays no part in the curve. The filler sub-files then put this map
        // at index 92, where the factory looks for it.
        w.u(1).u(0).u(1).u(1).f(1).u(2).f(10).f(0.2f).f(50).f(0);
        mkdisc::PackedFile p;
        for (int i = 0; i < 92; ++i) p.add(Bytes(1, 0));
        p.add(w.b);
        Bank bank(p);
        CSoundFactory::initDefaultEnvelopes(bank.data());
    }
    void TearDown() override {
        view->_objects.clear();
        view.reset();
        // The bodies were locals of the test and no longer exist here, so the list must not keep
        // their addresses for the next test.
        model->objects.clear();
        AudioTest::TearDown();
    }
    s32 add(CModelObject* o) {
        model->objects.push_back(o);
        // The index doubles as the id that a sound object or the view's camera uses to find the
        // body.
        return static_cast<s32>(model->objects.size()) - 1;
    }
    CSoundParams paramsFor(Body& listener, Body& source) {
        // Calling getParams directly leaves out the cache, the silence threshold and the mixers,
        // so the result is the listener model's alone.
        Obj o(0, 1);
        CSoundParams p;
        o.getParams(view.get(), &source, &listener, p);
        return p;
    }
    CModel* model = nullptr;
    CPS2AudioMemoryManager amm;
    CMixer mixer{20, 7};
    std::unique_ptr<CSoundView> view;
};

TEST_F(SoundObjects, DopplerPitchAndItsClamps) {
    struct Case {
        const char* what;
        f32 sourceSpeed; // along z towards the listener when negative
        // The pitch is 1.05 divided by 1 + speed / 340: a speed of -34 gives 1.05 / 0.9. At -200
        // the quotient would be 2.55 and is held at 2. At -400 the divisor turns negative and the
        // result is the lower bound 0.1.
        f32 pitch;
    } cases[] = {{"at rest", 0, 1.05f},
                 {"approaching at 34", -34, 1.05f / 0.9f},
                 {"leaving at 34", 34, 1.05f / 1.1f},
                 {"fast approach clamps to 2", -200, 2.0f},
                 {"faster than sound", -400, 0.1f}};
    for (const Case& c : cases) {
        Body listener(0, 0, 0), source(0, 0, 1000, 0, 0, c.sourceSpeed);
        EXPECT_NEAR(paramsFor(listener, source).pitchMultiplier, c.pitch, 1e-4f) << c.what;
    }
    // A moving listener multiplies instead of dividing: 34 towards the source gives 1 + 34 / 340 =
    // 1.1.
    Body movingListener(0, 0, 0, 0, 0, 34), ahead(0, 0, 100);
    EXPECT_NEAR(paramsFor(movingListener, ahead).pitchMultiplier, 1.05f * 1.1f, 1e-4f);
}

TEST_F(SoundObjects, DistanceIsInHundredthsOfWorldUnits) {
    Body listener(0, 0, 0), far(0, 0, 1000), near(0, 0, 500);
    // 1000 world units count as 10 on the curve, exactly its first stored point, and 500 count as
    // 5, halfway between 0.5 and 0.2.
    CSoundParams p = paramsFor(listener, far);
    EXPECT_NEAR(p.volume, 0.2f, 1e-6f);
    EXPECT_NEAR(paramsFor(listener, near).volume, 0.35f, 1e-6f); // from (0, the Volume default 0.5)
    EXPECT_FALSE(p.useFilters);
    EXPECT_EQ(p.pan, 0.5f); // no pan envelope in this map: the parameter's default
    EXPECT_EQ(p.fbPan, 0.5f);
}

TEST_F(SoundObjects, EnvelopesOffGiveTheFixedSetting) {
    Obj o(-2, 1);
    o.envelopesEnabled = 0;
    CSoundParams p;
    // With envelopes off neither a source nor a listener is needed, so both may be null.
    o.getParams(view.get(), nullptr, nullptr, p);
    EXPECT_EQ(p.volume, 1.0f);
    EXPECT_EQ(p.pan, 0.5f);
    EXPECT_EQ(p.fbPan, 0.2f);
    EXPECT_EQ(p.loCutoff, 4000.0f);
    EXPECT_EQ(p.hiCutoff, 1.0f);
    EXPECT_TRUE(p.useFilters);
}

TEST_F(SoundObjects, PriorityFromLoudnessAndTheSilenceThreshold) {
    Body listener(0, 0, 0), source(0, 0, 10);
    view->_cameraID = add(&listener);
    const s32 src = add(&source);
    struct Case {
        f32 volume;
        bool heard;
        // The priority is (1 - volume) * 1000 with the fraction dropped, so a louder sound has the
        // smaller, more important number: 0.0011 gives 998.9 and so 998. A volume of 0.001 still
        // counts as silent, and the priority in that row is not checked.
        s32 priority;
    } cases[] = {{0.5f, true, 500}, {1.0f, true, 0}, {0.001f, false, 0}, {0.0011f, true, 998}};
    f32 t = 1.0f;
    for (const Case& c : cases) {
        // Every row uses the same source, so parameters cached for an earlier row must not be
        // reused with its volume.
        CSoundObject::parmCache.clear();
        Obj o(src, 1);
        o.fixedVolume = c.volume;
        o.update(view.get(), t);
        // A sound below the threshold is stopped once and gets no channel, instead of merely
        // playing silently.
        EXPECT_EQ(o.reader.stops, c.heard ? 0 : 1) << c.volume;
        EXPECT_EQ(mixer.channels[0] == &o.reader, c.heard) << c.volume;
        if (c.heard) {
            EXPECT_EQ(o.reader.priority, c.priority) << c.volume;
            EXPECT_EQ(o.reader.group, 1);
            EXPECT_EQ(mixer.getChannelParams(0).volume, c.volume);
        }
        // Channel 0 has to be free again, because each row looks for its reader there.
        mixer.releaseAllChannels();
        t += 1.0f;
    }
}

TEST_F(SoundObjects, SecondObjectOfASourceReusesItsParameters) {
    Body listener(0, 0, 0), bike(0, 0, 1000);
    view->_cameraID = add(&listener);
    const s32 src = add(&bike);
    // Both objects name the same source and update at the same time, so only the first may
    // compute. The event takes the shared volume 0.2 but keeps its own scale of 0.5.
    Obj engine(src, 1), event(src, 1);
    event.envelopesEnabled = 0; // would give volume 1 if it computed its own
    event.volume = 0.5f;
    engine.update(view.get(), 3.0f);
    event.update(view.get(), 3.0f);
    EXPECT_EQ(engine.computed, 1);
    EXPECT_EQ(event.computed, 0);
    ASSERT_EQ(mixer.channels[1], &event.reader);
    EXPECT_NEAR(mixer.getChannelParams(1).volume, 0.2f, 1e-6f);
    EXPECT_EQ(mixer.getChannelParams(1).volumeScale, 0.5f);
    EXPECT_EQ(mixer.getChannelParams(0).volumeScale, 1.0f);
    // The slowest performance level freezes a source's parameters.
    CRqGame::performance = PERFORMANCE_VERY_SLOW;
    // The time has moved on to 4, which would normally call for a new computation, yet the count
    // must stay at 1.
    engine.update(view.get(), 4.0f);
    EXPECT_EQ(engine.computed, 1);
    CRqGame::performance = PERFORMANCE_VERY_FAST;
}

TEST_F(SoundObjects, NoMixerOfTheTypeRefusesAndARemovedSourceLeaves) {
    view->mixers.clear();
    Body listener(0, 0, 0);
    view->_cameraID = add(&listener);
    // Without envelopes this object needs no source, so the missing mixer is the only reason for
    // it to be stopped.
    Obj o(-2, 1);
    o.envelopesEnabled = 0;
    o.update(view.get(), 1.0f);
    EXPECT_EQ(o.reader.stops, 1);
    auto* gone = new Obj(-1, 1);
    view->insertObject(gone);
    view->update(2.0f);
    // The view empties the slot of an object with model id -1 and computes no parameters for it
    // first.
    EXPECT_EQ(view->_objects[0], nullptr);
    EXPECT_EQ(gone->computed, 0);
}

} // namespace
