/*
 * Starts model objects at the origin with zero angles and gives bounded ones the box of their
 * geometry. The lookup goes from description id to first geometry id to engine geometry, and a
 * step that fails returns null with the bounds untouched. Dynamic objects add zeroed motion
 * vectors and collision handlers that do nothing unless overridden.
 */
#include "Bases/MODEL/ModelObject.h"

#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "base/x_printf.h"
#include "base/x_vector.h"
#include "hal/geometry.h"

CModelObject::CModelObject() : position(0, 0, 0), descriptionId(-1), maxUpdates(100) {
    Q_SetupFromAngles(&qOrientation, 0, 0, 0);
}

CModelObject::CModelObject(int descId) : CModelObject() { descriptionId = descId; }

// The result is dropped: without usable geometry the object still exists, with zero bounds and no
// corner record.
CBoundingModelObject::CBoundingModelObject(int descId) : CModelObject(descId) { setBoundingBox(descId); }

void* CBoundingModelObject::setBoundingBox(int descId) {
    if (descId == -1) return nullptr;
    CObjectDescription* d = CResourceStorage<CObjectDescription>::instance.get(descId);
    if (!d) {
        x_printf("CBoundingModelObject: no object description %d\n", descId);
        return nullptr;
    }
    // The empty test guards the read of element 0. Having no geometry is accepted silently, unlike
    // an unknown id.
    if (d->geometryIdList.empty() || d->geometryIdList[0] == -1) return nullptr;
    CGeometry* g = CResourceStorage<CGeometry>::instance.get(d->geometryIdList[0]);
    if (!g || !g->geo) {
        x_printf("CBoundingModelObject: no geometry %d\n", d->geometryIdList[0]);
        return nullptr;
    }
    // A refused image may be too short for its header, where the box lies: no box then.
    if (!kvEngineGeoUsable(g->geo, GEO_OK_BLOCKS, "CBoundingModelObject")) return nullptr;
    // The engine's eight-corner box has the box's own layout; it is borrowed, not copied.
    bBox.setBoundingBox(reinterpret_cast<_bbox*>(kvEngineGetGeoBoundingBox(g->geo)));
    // bBox now points at this geometry's own box, so the geometry must outlive any use of the
    // corners.
    return g->geo;
}

CDynamicObject::CDynamicObject()
    : linearVelocity(0, 0, 0), linearAcceleration(0, 0, 0), angularVelocity(0, 0, 0),
      angularAcceleration(0, 0, 0) {}

CDynamicObject::CDynamicObject(int descId)
    : CBoundingModelObject(descId), linearVelocity(0, 0, 0), linearAcceleration(0, 0, 0),
      angularVelocity(0, 0, 0), angularAcceleration(0, 0, 0) {}

void CDynamicObject::collisionHandler(CModelObject*, const Havok::CollisionEvent&) {}
void CDynamicObject::phantomCollisionHandler(CModelObject*, const Havok::CollisionEvent&) {}
