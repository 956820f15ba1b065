/*
 * Each request for the current reader first runs the object's trigger test; a hit rewinds the
 * reader, which is then handed out until it reports its end. The tests stack: landing and braking
 * ask the bike edge test first, which also records the bit's state, and then add their own step.
 * The random test draws its offsets as it fires, so volume and pan read afterwards belong to that
 * firing.
 */
#include "Audio/rq/TriggeredSound.h"

#include "Audio/SoundParams.h"
#include "Audio/SoundReader.h"
#include "Common/CastMemo.h"
#include "Models/HavokBike.h"
#include "RqGame.h"

#include <cstdlib>

namespace {
// A uniform fraction in [0, 1) from the C library generator (results 0 to 2147483647).
f32 fraction() { return static_cast<f32>(rand() / 2147483648.0); }
} // namespace

CTriggeredSound::CTriggeredSound(int modelId, int soundGroup, CSoundReader* reader)
    : CSoundObject(modelId, soundGroup), snd(reader), triggered(false) {}

CTriggeredSound::~CTriggeredSound() {
    delete snd;
    snd = nullptr;
}

CSoundReader* CTriggeredSound::getCurrentSound(CModelObject* source) {
    // Leaving here also skips the trigger test, so checkTrigger may use snd without a null check,
    // as the random sound does.
    if (!snd) return nullptr;
    if (checkTrigger(source)) {
        triggered = true;
        snd->reset();
    }
    if (snd->finished()) triggered = false;
    return triggered ? snd : nullptr;
}

CBikeStateSound::CBikeStateSound(int modelId, int soundGroup, CSoundReader* reader, s32 f_, s32 notf_)
    : CTriggeredSound(modelId, soundGroup, reader), f(f_), notf(notf_), lastState(false) {}

bool CBikeStateSound::checkTrigger(CModelObject* source) {
    auto* bike = castExact<HavokBike>(source);
    if (!bike) return false;
    const bool on = (bike->viewFlags >> f) & 1u;
    // The -1 test comes first because shifting by a negative count is undefined.
    const bool vetoed = notf != -1 && ((bike->viewFlags >> notf) & 1u);
    const bool fire = on && !vetoed && !lastState;
    // Stores the raw bit, not the firing, so a held bit fires once: 0, 1, 1, 0, 1 fires on the
    // second and fifth tests.
    lastState = on;
    return fire;
}

CLandingSound::CLandingSound(int modelId, int soundGroup, CSoundReader* reader, s32 f_, s32 notf_)
    : CBikeStateSound(modelId, soundGroup, reader, f_, notf_), volumeScale(1.0f) {}

bool CLandingSound::checkTrigger(CModelObject* source) {
    if (!CBikeStateSound::checkTrigger(source)) return false;
    // The cast relies on the base test, which returns true for a HavokBike only.
    volumeScale = 2.0f * static_cast<HavokBike*>(source)->landingImpactScale;
    return true;
}

CBrakingSound::CBrakingSound(int modelId, int soundGroup, CSoundReader* reader, s32 f_, s32 notf_)
    : CBikeStateSound(modelId, soundGroup, reader, f_, notf_) {}

bool CBrakingSound::checkTrigger(CModelObject* source) {
    // The base test has already stored the bit, so an edge refused below is spent: braking at
    // speed 0.005 (0.5 after scaling) stays silent even if the bike then speeds up with the bit
    // held.
    if (!CBikeStateSound::checkTrigger(source)) return false;
    const auto* bike = static_cast<HavokBike*>(source);
    if (100.0f * bike->linearVelocityMag <= 1.0f) return false;
    return (bike->flags & (1u << BIKE_INAIR)) == 0;
}

CRandomSound::CRandomSound(int modelId, int soundGroup, CSoundReader* reader, f32 odds_)
    : CTriggeredSound(modelId, soundGroup, reader), odds(odds_), volumeVariation(0), panVariation(0), rvol(0),
      rpan(0), rfb(0), triggeredOnce(false) {
    srand(static_cast<unsigned>(globalTime));
}

void CRandomSound::getParams(CSoundView*, CModelObject*, CModelObject*, CSoundParams& params) {
    params.volume = 1.0f;
    params.pan = 0.5f + rpan;
    params.fbPan = 0.5f + rfb;
    params.useFilters = 0;
}

bool CRandomSound::checkTrigger(CModelObject*) {
    // Until the first firing the reader is not asked whether it has finished.
    if (triggeredOnce && !snd->finished()) return false;
    if (!(fraction() < odds)) return false;
    // Centred on zero: a panVariation of 0.4 gives offsets of -0.2 to 0.2, so a pan of 0.3 to 0.7.
    rpan = (fraction() - 0.5f) * panVariation;
    rfb = (fraction() - 0.5f) * panVariation;
    rvol = (fraction() - 0.5f) * volumeVariation;
    triggeredOnce = true;
    return true;
}
