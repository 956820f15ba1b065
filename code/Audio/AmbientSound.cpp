#include "Audio/AmbientSound.h"

CAmbientSound::CAmbientSound(int modelId, int soundGroup, CSoundReader* reader)
    : CSoundObject(modelId, soundGroup), snd(reader) {}

// The reader is owned; its class and its deletion come with the readers.
CAmbientSound::~CAmbientSound() { snd = nullptr; }
