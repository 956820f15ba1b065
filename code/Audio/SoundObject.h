// A sound object: a view object of the sound view that follows one model object (its source; -2 for
// none) and plays in one mixer group. Every frame it picks the reader to play, takes the listener
// parameters of its source (computed once per source and time step, shared through parmCache), and asks
// the view for a channel; an inaudible source or a refused channel stops the reader.
#pragma once
#include "Audio/SoundParams.h"
#include "Audio/SoundView.h"
#include "Bases/VIEW/ViewObject.h"
#include "Common/rqmath.h"
#include "base/x_types.h"

#include <map>

class CModelObject;
class CSoundReader;

class CSoundObject : public CViewObject<CSoundView> {
  public:
    // modelId: the source model object (-2 for none); soundGroup: the mixer group of its readers.
    CSoundObject(int modelId, int soundGroup);
    ~CSoundObject() override;

    void render(CSoundView* view) override;
    void update(CSoundView* view, f32 time) override;
    // Takes this object out of the view once its model object is gone (modelObjectId -1).
    void modelObjectRemoved(CSoundView* view) override;
    virtual f32 getVolume() { return volume; }
    virtual void _update(CSoundView* view, CModelObject* source, CModelObject* listener, f32 t);
    // The listener model: distance volume, side and front/back placement, Doppler pitch.
    virtual void getParams(CSoundView* view, CModelObject* source, CModelObject* listener,
                           CSoundParams& params);
    virtual void _render(CSoundView*, CModelObject*, CModelObject*) {}
    // The reader to play this frame, or null.
    virtual CSoundReader* getCurrentSound(CModelObject* source) = 0;

    // The axis turned by q, its x negated, dotted with v.
    static f32 projectVector(const rqVector3d& v, const rqVector3d& axis, const rqQuaternion& q);

    f32 volume = 1.0f;
    s32 group; // mixer group
    s32 priorityMult = 1000;
    u8 filterEnabled = 1;
    u8 envelopesEnabled = 1;

    static std::map<CModelObject*, CSoundParams> parmCache; // per source; null for objects without one
};
