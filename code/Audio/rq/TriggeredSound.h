// One-shot sound objects: silent until an event fires them, then they play their reader once to the end.
// CBikeStateSound fires on the rising edge of a bike event bit (with an optional veto bit); landing and
// braking refine it; CRandomSound fires at random (crowd and announcer), at a pan and level drawn anew at
// each firing.
#pragma once
#include "Audio/SoundObject.h"
#include "base/x_types.h"

class CModelObject;
class CSoundReader;

class CTriggeredSound : public CSoundObject {
  public:
    // The object owns reader (which may be null: the object then never sounds).
    CTriggeredSound(int modelId, int soundGroup, CSoundReader* reader);
    ~CTriggeredSound() override;
    // Fires checkTrigger every frame; a firing restarts the reader; null once the reader has finished.
    CSoundReader* getCurrentSound(CModelObject* source) override;
    virtual bool checkTrigger(CModelObject* source) = 0;

    CSoundReader* snd; // owned
    bool triggered;    // from a firing until the reader reports finished
};

class CBikeStateSound : public CTriggeredSound {
  public:
    // f: the BikeFlags bit that fires it; notf: a bit that vetoes the firing, -1 for none.
    CBikeStateSound(int modelId, int soundGroup, CSoundReader* reader, s32 f, s32 notf);
    // True on a frame where bit f of the bike's viewFlags rises and the veto bit is clear. A rise that was
    // vetoed is spent: it does not fire later while the bit stays set. Objects other than bikes never fire.
    bool checkTrigger(CModelObject* source) override;

    s32 f;
    s32 notf;
    bool lastState; // bit f at the previous test
};

class CLandingSound : public CBikeStateSound {
  public:
    CLandingSound(int modelId, int soundGroup, CSoundReader* reader, s32 f, s32 notf);
    f32 getVolume() override { return volume * volumeScale; }
    // Each landing is as loud as its impact: volumeScale = 2 x the bike's landingImpactScale.
    bool checkTrigger(CModelObject* source) override;

    f32 volumeScale;
};

class CBrakingSound : public CBikeStateSound {
  public:
    CBrakingSound(int modelId, int soundGroup, CSoundReader* reader, s32 f, s32 notf);
    // The edge, but silent for a bike at walking pace (100 x speed of 1 or less) or in the air.
    bool checkTrigger(CModelObject* source) override;
};

class CRandomSound : public CTriggeredSound {
  public:
    // odds: chance of firing per frame, 0..1. Reseeds the C library generator with the whole seconds of
    // the race time. Users set the two variations afterwards.
    CRandomSound(int modelId, int soundGroup, CSoundReader* reader, f32 odds);
    f32 getVolume() override { return volume + rvol; }
    // Ignores the listener: full level, pan 0.5 + rpan, front/back 0.5 + rfb, no filters.
    void getParams(CSoundView* view, CModelObject* source, CModelObject* listener,
                   CSoundParams& params) override;
    // Never overlaps itself; fires with probability odds and draws the pan and volume offsets.
    bool checkTrigger(CModelObject* source) override;

    f32 odds;
    f32 volumeVariation; // width of the volume offset
    f32 panVariation;    // width of the left-right and front-back offsets
    f32 rvol, rpan, rfb; // offsets of the last firing
    bool triggeredOnce;
};
