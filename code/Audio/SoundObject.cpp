#include "Audio/SoundObject.h"

CSoundObject::CSoundObject(int modelId, int soundGroup)
    : CViewObject<CSoundView>(modelId, 0), group(soundGroup) {
    textureId = -1;
}

CSoundObject::~CSoundObject() {}

void CSoundObject::render(CSoundView*) {}

void CSoundObject::update(CSoundView* view, f32) { modelObjectRemoved(view); }

void CSoundObject::modelObjectRemoved(CSoundView* view) {
    if (modelObjectId == -1) view->removeObject(this);
}
