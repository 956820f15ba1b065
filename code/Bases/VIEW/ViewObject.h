// Base of everything a view presents: a view object refers to its model object only by model id.
// T is the view kind (C3DView or CSoundView).
#pragma once
#include "base/x_types.h"

template <class T> class CViewObject {
  public:
    CViewObject() {} // the derived class sets the fields
    CViewObject(int modelId, int descId) : descriptionId(descId), modelObjectId(modelId) {}
    virtual ~CViewObject() {}
    CViewObject(const CViewObject&) = delete;
    CViewObject& operator=(const CViewObject&) = delete;

    virtual void render(T* view) = 0;
    virtual void update(T* view, f32 time) = 0;
    // Called when the presented model object may be gone (modelObjectId -1).
    virtual void modelObjectRemoved(T* view) = 0;

    s32 textureId;
    s32 descriptionId; // object description drawn, or -1
    s32 modelObjectId; // presented model object; -1 once it is gone
};
