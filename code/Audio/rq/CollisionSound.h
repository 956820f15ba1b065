// Impact sounds. CCollisionSound follows a bike: each frame it collides it plays the collided object's
// own world sound (its type record's hit sound) or the default collision sample, as loud as the crash
// speed's envelope says. CRiderCollisionSound follows a thrown rider: a hit when the rider meets the
// ground, then one slide sample while the rider slides along it.
#pragma once
#include "Audio/SoundObject.h"
#include "base/x_types.h"

class CModelObject;
class CSoundReader;

class CCollisionSound : public CSoundObject {
  public:
    CCollisionSound(int modelId, int soundGroup);
    ~CCollisionSound() override;
    f32 getVolume() override { return volume * velocityVolumeScale; }
    // A started sound plays on to its end; every frame with BIKE_COLLIDE starts it anew.
    CSoundReader* getCurrentSound(CModelObject* source) override;

    CSoundReader* current; // owned; the collision now sounding
    f32 velocityVolumeScale;
};

class CRiderCollisionSound : public CSoundObject {
  public:
    enum stateType { NONE = 0, HIT = 1, HIT_CONTINUE = 2, SLIDING = 3 };

    // hitId, slideId: global sound ids of the hit and slide samples.
    CRiderCollisionSound(int modelId, int soundGroup, int hitId, int slideId);
    ~CRiderCollisionSound() override;
    CSoundReader* getCurrentSound(CModelObject* source) override;

    s32 state;
    CSoundReader* hitSnd;   // owned
    CSoundReader* slideSnd; // owned
    CSoundReader* pCur;     // which of the two plays, or null
};
