#include "Audio/rq/RQSoundIDs.h"

int CRQSoundIDs::getGlobalIdFromWorldId(int) { return -1; }
