/*
 * Picks the impact reader for an object from the state of the model passed in each frame. The bike
 * class makes a new reader for each frame with a collision and deletes the one before, while the
 * rider class makes two readers up front and switches between them with a small state machine.
 * Both keep ownership of what they return, so a caller must not delete the reader or hold a bike's
 * reader past the next call.
 */
#include "Audio/rq/CollisionSound.h"

#include "Audio/Envelope.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundReader.h"
#include "Audio/rq/RQSoundIDs.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "world/WorldView.h"

namespace {
constexpr s32 kCrashSpeedInput = 3; // envelope input: a bike's crash speed
} // namespace

// The scale starts at 0, so getVolume gives 0 until a collision has set it.
CCollisionSound::CCollisionSound(int modelId, int soundGroup)
    : CSoundObject(modelId, soundGroup), current(nullptr), velocityVolumeScale(0) {}

CCollisionSound::~CCollisionSound() {
    delete current;
    current = nullptr;
}

CSoundReader* CCollisionSound::getCurrentSound(CModelObject* source) {
    if (current && current->finished()) {
        delete current;
        current = nullptr;
    }
    auto* bike = dynamic_cast<HavokBike*>(source);
    if (!bike || !((bike->viewFlags >> BIKE_COLLIDE) & 1u)) return current;
    delete current;
    current = nullptr;
    // The previous sound is already deleted here, so a collision without an object ends in
    // silence.
    CModelObject* other = bike->collisionObject;
    if (!other) return nullptr;

    const CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(other->descriptionId);
    s32 id = CRQSoundIDs::collideId;
    // hitSoundId counts from 1, with 0 for none, while world ids count from 0: 5 becomes world id
    // 4. An id without a loaded sound gives -1 and does not fall back to collideId.
    if (desc && desc->typeInfo && desc->typeInfo->hitSoundId >= 1)
        id = CRQSoundIDs::getGlobalIdFromWorldId(desc->typeInfo->hitSoundId - 1);
    current = CSoundFactory::getReader(id);

    // Without a default map the crash speed gives the Volume parameter's default.
    velocityVolumeScale = RQEnvelopeParams::yinfo[RQEnvelopeParams::VOLUME].def;
    if (CEnvelopeMap* map = CSoundFactory::getDefaultEnvelopes())
        velocityVolumeScale =
            map->getEnvelope(kCrashSpeedInput, RQEnvelopeParams::VOLUME)->evaluate(bike->crashSpeed);
    return current;
}

// Both readers are made here, so their samples must be loaded first.
CRiderCollisionSound::CRiderCollisionSound(int modelId, int soundGroup, int hitId, int slideId)
    : CSoundObject(modelId, soundGroup), state(NONE), hitSnd(CSoundFactory::getReader(hitId)),
      slideSnd(CSoundFactory::getReader(slideId)), pCur(nullptr) {}

CRiderCollisionSound::~CRiderCollisionSound() {
    delete hitSnd;
    delete slideSnd;
    hitSnd = slideSnd = pCur = nullptr;
}

CSoundReader* CRiderCollisionSound::getCurrentSound(CModelObject* source) {
    CSoundReader* old = pCur;
    auto* rider = dynamic_cast<CRiderModel*>(source);
    if (!rider) return pCur;
    const bool onGround = rider->crashOnGround, moving = rider->crashMoving;
    // The first switch moves the state on from the last frame, the second acts on the new one. A
    // rider who lands and slides goes NONE, HIT, SLIDING in consecutive frames.
    switch (state) {
    case NONE:
        if (onGround) state = HIT;
        break;
    // HIT lasts a single frame, whether or not the rider is still on the ground.
    case HIT: state = moving ? SLIDING : HIT_CONTINUE; break;
    case HIT_CONTINUE:
        if (!onGround) state = NONE;
        if (moving) state = SLIDING; // tested on the old state, after the row above
        break;
    case SLIDING:
        if (!onGround || !moving) state = NONE;
        break;
    }
    // The end of the crash overrides every transition above and stops the sound below.
    if (!rider->crashing) state = NONE;

    switch (state) {
    case NONE:
        if (pCur) pCur->stop();
        pCur = nullptr;
        break;
    case HIT:
        if (!pCur && hitSnd) {
            hitSnd->reset();
            pCur = hitSnd;
        }
        break;
    case HIT_CONTINUE: pCur = hitSnd; break;
    case SLIDING:
        pCur = slideSnd;
        if (slideSnd && slideSnd->finished()) {
            // The slide plays once per slide; pCur is let go as well, so a rider still on the ground
            // starts a new hit next frame instead of keeping the spent slide for good.
            state = NONE;
            pCur = nullptr;
        }
        break;
    }
    // The sound being left is rewound here, which is why SLIDING can take slideSnd without a reset
    // of its own.
    if (pCur != old && old) old->reset();
    return pCur;
}
