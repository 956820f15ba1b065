/*
 * Turns the positions and velocities of a source and a listener into channel parameters, then
 * competes for a mixer channel with them. update resolves both model objects and passes them to
 * _update, which asks the subclass for a reader, refreshes the shared parameter entry when it is
 * out of date, and sets the reader's group and priority before requesting the channel. Those two
 * must be set first because channel selection compares them.
 */
#include "Audio/SoundObject.h"

#include "Audio/Envelope.h"
#include "Audio/SoundFactory.h"
#include "Audio/SoundReader.h"
#include "Bases/MODEL/ModelObject.h"
#include "Bases/MODEL/model.h"
#include "RqGame.h"
#include "base/x_math.h"

std::map<CModelObject*, CSoundParams> CSoundObject::parmCache;

namespace {
constexpr f32 kSpeedOfSound = 340.0f; // world units per second
constexpr f32 kWorldToEnvelope = 0.01f;
constexpr f32 kPitchBias = 1.05f;

CModelObject* modelObject(CModel* model, s32 id) {
    if (id < 0 || static_cast<size_t>(id) >= model->objects.size()) return nullptr;
    return model->objects[id];
}
f32 length(const _vector3d& v) { return x_sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
} // namespace

CSoundObject::CSoundObject(int modelId, int soundGroup)
    : CViewObject<CSoundView>(modelId, 0), group(soundGroup) {
    textureId = -1;
}

CSoundObject::~CSoundObject() {}

void CSoundObject::render(CSoundView* view) {
    CModel* model = CModel::getModelPtr();
    _render(view, modelObject(model, modelObjectId), modelObject(model, view->_cameraID));
}

void CSoundObject::update(CSoundView* view, f32 time) {
    CModel* model = CModel::getModelPtr();
    CModelObject* listener = modelObject(model, view->_cameraID);
    CModelObject* source = modelObject(model, modelObjectId);
    // -1 ends the update here, while -2 goes on with a null source and gets the non-positional
    // setting.
    if (modelObjectId == -1) {
        modelObjectRemoved(view);
        return;
    }
    _update(view, source, listener, time);
}

void CSoundObject::modelObjectRemoved(CSoundView* view) {
    if (modelObjectId == -1) view->removeObject(this);
}

void CSoundObject::_update(CSoundView* view, CModelObject* source, CModelObject* listener, f32 t) {
    CSoundReader* reader = getCurrentSound(source);
    if (!reader || (reader->flags & 0xF) == 0) return;
    CSoundParams& p = parmCache[source];
    // Of several objects on one source, the first stamps the entry with t and the rest reuse it.
    // The entry under null is shared by unrelated objects, so it is recomputed at each use.
    if (!source || (p.timestamp < t && CRqGame::performance != PERFORMANCE_VERY_SLOW)) {
        getParams(view, source, listener, p);
        p.timestamp = t;
    }
    // Written after the cached part because the scale is this object's own while the entry is
    // shared.
    p.volumeScale = getVolume();
    if (p.volume * p.volumeScale <= 0.001f) {
        reader->stop();
        return;
    }
    reader->group = group;
    // Louder means more important: with the default multiplier of 1000, volume 0.75 gives 250 and
    // volume 1 gives 0.
    reader->priority = static_cast<s32>(static_cast<f32>(priorityMult) * (1.0f - p.volume));
    // A reader without a channel gets no maintenance calls, so its voice would play on with old
    // settings if not stopped.
    if (view->allocateChannel(reader, p) == -1) reader->stop();
}

f32 CSoundObject::projectVector(const rqVector3d& v, const rqVector3d& axis, const rqQuaternion& q) {
    _vector3d r;
    Q_TransformVect(&q, &r, &axis);
    r.x = -r.x;
    return r.x * v.x + r.y * v.y + r.z * v.z;
}

void CSoundObject::getParams(CSoundView*, CModelObject* source, CModelObject* listener,
                             CSoundParams& params) {
    if (!envelopesEnabled || !source || !listener) {
        // Without a source or a listener there is nothing to place: the fixed non-positional setting.
        params.volume = 1.0f;
        params.pan = 0.5f;
        params.fbPan = 0.2f;
        if (filterEnabled) {
            params.loCutoff = 4000.0f;
            params.hiCutoff = 1.0f;
            params.useFilters = 1;
        } else {
            params.useFilters = 0;
        }
        return;
    }
    CEnvelopeMap* map = CSoundFactory::getDefaultEnvelopes();
    const rqVector3d toObject = (source->position - listener->position) * kWorldToEnvelope;
    const f32 distance = length(toObject);
    const f32 side = projectVector(toObject, rqVector3d(-1.0f, 0.0f, 0.0f), listener->qOrientation);
    const f32 forward = projectVector(toObject, rqVector3d(0.0f, 0.0f, 1.0f), listener->qOrientation);
    // No map loaded: every envelope is empty, so each parameter takes its default.
    params.volume = map ? map->getEnvelope(0, RQEnvelopeParams::VOLUME)->evaluate(distance)
                        : RQEnvelopeParams::yinfo[RQEnvelopeParams::VOLUME].def;

    rqVector3d vL(0.0f, 0.0f, 0.0f), vS(0.0f, 0.0f, 0.0f);
    if (auto* d = dynamic_cast<CDynamicObject*>(listener)) vL = d->linearVelocity;
    if (auto* d = dynamic_cast<CDynamicObject*>(source)) vS = d->linearVelocity;
    // Comparing the distance now with the distance after one second of movement decides between
    // approach and retreat; the formulas then use the full speeds, not their parts along the line
    // between the two. A listener closing at 34 on a resting source gives 1.1, and 1.155 after the
    // bias.
    const f32 now = length(source->position - listener->position);
    const f32 later = length((source->position + vS) - (listener->position + vL));
    const f32 speedL = length(vL), speedS = length(vS);
    f32 pitch;
    if (later > now)
        pitch = (1.0f - speedL / kSpeedOfSound) / (1.0f + speedS / kSpeedOfSound);
    else
        pitch = (1.0f + speedL / kSpeedOfSound) / (1.0f - speedS / kSpeedOfSound);
    pitch *= kPitchBias;
    // The negated test also sends a NaN to 2. A listener retreating faster than 340 gives a
    // negative pitch, which is raised to 0.1.
    if (!(pitch <= 2.0f)) pitch = 2.0f;
    if (pitch <= 0.1f) pitch = 0.1f;
    params.pitchMultiplier = pitch;

    if (map) {
        params.pan = map->getEnvelope(1, RQEnvelopeParams::PAN)->evaluate(side);
        params.fbPan = map->getEnvelope(2, RQEnvelopeParams::SURROUND_PAN)->evaluate(forward);
    } else {
        params.pan = RQEnvelopeParams::yinfo[RQEnvelopeParams::PAN].def;
        params.fbPan = RQEnvelopeParams::yinfo[RQEnvelopeParams::SURROUND_PAN].def;
    }
    params.useFilters = 0;
}
