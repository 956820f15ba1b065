// A bike's engine sound (mixer group 1): five prepared sequences of the engine class's samples, one of
// which plays each frame as the bike's event bits choose:
//   toIdle, inAir  a deceleration sample, then the idle loop
//   toMax          an acceleration sample, then sustain samples in shuffled order without end
//   toMaxShort     the same after a short acceleration sample (a bike already moving)
//   revs           a rev sample, then the idle loop (the grid, presses in the air or braking)
// Every change of sequence restarts the new one from its transition sample.
#pragma once
#include "Audio/SoundObject.h"
#include "Audio/SoundReader.h"
#include "base/x_types.h"

#include <vector>

class CModelObject;

class CBikeSoundObject : public CSoundObject {
  public:
    explicit CBikeSoundObject(int modelId);
    ~CBikeSoundObject() override;
    CSoundReader* getCurrentSound(CModelObject* source) override;
    virtual void init() = 0;

    // A new reader of the global id (null for none), recorded in cleanup.
    CSoundReader* getReader(int id);

    std::vector<CSoundReader*> cleanup; // every reader getReader made; owned by the sequences
    bool accelOnLastFrame;
    CComplexSoundReader toIdle, toMax, toMaxShort, inAir, revs;
    CComplexSoundReader* current; // the sequence playing; toIdle after init

  protected:
    // The engine class's samples, by global id.
    struct EngineIds {
        std::vector<s32> sustain;
        s32 accel[2], accelShort[2], decel[2], idle, rev[2];
    };
    void build(const EngineIds& ids);
};

class C125ccEngineSoundObject : public CBikeSoundObject {
  public:
    explicit C125ccEngineSoundObject(int modelId);
    ~C125ccEngineSoundObject() override {}
    void init() override;
};

class C250ccEngineSoundObject : public CBikeSoundObject {
  public:
    explicit C250ccEngineSoundObject(int modelId);
    ~C250ccEngineSoundObject() override {}
    void init() override;
};

class C400ccEngineSoundObject : public CBikeSoundObject {
  public:
    explicit C400ccEngineSoundObject(int modelId);
    ~C400ccEngineSoundObject() override {}
    void init() override;
};
