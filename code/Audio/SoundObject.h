// A sound object: a view object of the sound view that follows one model object and plays in one mixer
// group.
#pragma once
#include "Audio/SoundView.h"
#include "Bases/VIEW/ViewObject.h"
#include "base/x_types.h"

class CSoundObject : public CViewObject<CSoundView> {
  public:
    // modelId: the source model object (-2 for none); soundGroup: the mixer group of its readers.
    CSoundObject(int modelId, int soundGroup);
    ~CSoundObject() override;

    void render(CSoundView* view) override;
    void update(CSoundView* view, f32 time) override; // asks modelObjectRemoved
    // Takes this object out of the view once its model object is gone (modelObjectId -1).
    void modelObjectRemoved(CSoundView* view) override;

    s32 group; // mixer group
};
