// The sound of a placed world object that always plays its one reader at the object's place.
#pragma once
#include "Audio/SoundObject.h"

class CSoundReader;

class CAmbientSound : public CSoundObject {
  public:
    CAmbientSound(int modelId, int soundGroup, CSoundReader* reader);
    ~CAmbientSound() override;
    CSoundReader* getCurrentSound(CModelObject*) override { return snd; }

    CSoundReader* snd; // the one reader it plays; owned
};
