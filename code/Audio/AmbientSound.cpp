/*
 * Takes over a reader at construction and deletes it on destruction.
 */
#include "Audio/AmbientSound.h"

#include "Audio/SoundReader.h"

CAmbientSound::CAmbientSound(int modelId, int soundGroup, CSoundReader* reader)
    : CSoundObject(modelId, soundGroup), snd(reader) {}

CAmbientSound::~CAmbientSound() {
    delete snd;
    snd = nullptr;
}
