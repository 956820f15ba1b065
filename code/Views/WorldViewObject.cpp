/*
 * Draws one world object at its model object's pose. render first drops objects that are switched
 * off or too far away, then wakes the physics body of a near one, and last picks the geometry and
 * the way to draw it. The level of detail steers all of this, so it has to be worked out before
 * the physics and geometry steps.
 */
#include "Views/WorldViewObject.h"

#include "Bases/MODEL/model.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "Models/HavokDynamicRigidObject.h"
#include "Models/HavokPickupObject.h"
#include "base/x_printf.h"
#include "base/x_vector.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/geometry.h"
#include "hal/render.h"
#include "platform/physics/havok.h"
#include "world/SubtileView.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

namespace {
CModelObject* modelObject(s32 id) {
    CModel* model = CModel::modelPtr;
    if (!model || id < 0 || static_cast<size_t>(id) >= model->objects.size()) return nullptr;
    return model->objects[id];
}
} // namespace

void CWorldViewObject::calculateTerrainLodDepth(C3DView* view, CModelObject* object) {
    // When no depth can be had, LOD keeps its earlier value.
    if (!depthFromCamera(view, &object->position)) return;
    // The limits are tested from the farthest inwards, each with a strict comparison, so a depth
    // exactly on a limit keeps the nearer level.
    if (terrainDepthSquared(CWorldModel::terrainFarClipDepth) < depth) {
        LOD = -1;
        drawWithClipping = CLIP_OFFSCREEN;
    } else {
        LOD = terrainDepthSquared(CWorldModel::terrainLod2Depth) < depth   ? 2
              : terrainDepthSquared(CWorldModel::terrainLod1Depth) < depth ? 1
                                                                           : 0;
    }
}

void CWorldViewObject::render(C3DView* view) {
    CModelObject* object = modelObject(modelObjectId);
    if (!object) return;
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descriptionId);
    if (!desc) {
        x_printf("CWorldViewObject: description %d does not exist; not drawn\n", descriptionId);
        return;
    }
    auto* pickup = m_pickup(object);
    if (pickup && pickup->objectOn == 0) return;
    // Without type information the -1 matches none of the special types, and the object distances
    // apply.
    const s32 objType = desc->typeInfo ? desc->typeInfo->objType : -1;

    kvSetDefaultTestEnv1(1, 6, 100, 0, 0, 0, 1, 2);
    kvSetDefaultTestEnv2(1, 6, 100, 0, 0, 0, 1, 2);
    _matrix4 lw;
    Q_SetupMatrix(&object->qOrientation, &lw);
    // Row 3 is filled after the rotation is set up; lw is used again below for the instance draw.
    lw.M[3][0] = object->position.x, lw.M[3][1] = object->position.y, lw.M[3][2] = object->position.z;
    kvEngineSetLocalToWorld(&lw);

    if (objType == 33 || objType == 34 || objType == 38)
        calculateTerrainLodDepth(view, object);
    else
        calculateLodDepth(view, object);
    // Type 29 falls back to level 2, so its geometry list needs a third entry for it to stay
    // visible far away.
    if (LOD == -1) {
        if (objType != 29) return;
        LOD = 2; // never dropped for distance
    }

    // Done before the geometry lookup, so a near body is unpinned even if it has nothing to draw
    // at this level.
    if (auto* dyn = m_dynamic(object); dyn && LOD == 0) {
        dyn->activeTime = 60;
        if (Havok::RigidBody* body = dyn->getRigidBody(0); body && body->isPinned()) body->setPinned(false);
    }

    const auto geoAt = [desc](size_t i) {
        return i < desc->geometryIdList.size() ? desc->geometryIdList[i] : -1;
    };
    bool single = false;
    if (clipType == CLIP_TYPE_TRICLIP) {
        // An object whose first two levels share a geometry is drawn singly at level 1 too, so its
        // drawing path does not switch between those levels.
        single = geoAt(0) == geoAt(1) || LOD == 0;
        kvDisplaySetMode(single ? 0x880000 : 0x40000);
    } else if (clipType == CLIP_TYPE_OBJECTCULL) {
        kvDisplaySetMode(0x40000);
    }

    // LOD is at least 0 here, which the cast needs. A level past the end of the list gives -1 and
    // the object is not drawn.
    const s32 geoId = geoAt(static_cast<size_t>(LOD));
    if (geoId == -1) return;
    CGeometry* geometry = CResourceStorage<CGeometry>::instance.get(geoId);
    if (!geometry) {
        x_printf("CWorldViewObject: geometry %d does not exist; not drawn\n", geoId);
        return;
    }
    if (!kvEngineGeoUsable(geometry->geo, GEO_OK_BLOCKS | GEO_OK_GEOMETRY, "CWorldViewObject::render"))
        return;
    // Type 38 keeps a fixed grey, while the other types follow the world's colour.
    _RGBA_GEO colour = objType == 38 ? _RGBA_GEO{128, 128, 128, 128} : CWorldModel::worldRGBA;
    kvDisplayActivateView(&view->_view3d);
    if (single) {
        kvEngineSetGeoRGBAOverWrite(&colour);
        kvEngineDrawGeometry(geometry->geo);
    } else {
        kvEngineSetUniScaleInstanceGeo(geometry->geo, &lw, 1);
        kvEngineDrawInstanceGeometry(geometry->geo, &lw, &colour, 1);
    }
}
