#include "Audio/SoundFactory.h"

CSoundReader* CSoundFactory::getReader(int) { return nullptr; }
