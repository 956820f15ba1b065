// A world file loaded as the race loads it, and everything that leaves behind freed again; shared by the
// world tests, the mutation runs over world files and the world benchmarks.
#pragma once
#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/rqGeometry.h"
#include "Physics/TerrainType.h"
#include "tests/support/registries.h"
#include "world/SplineManager.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

struct LoadedWorld {
    CWorldModel* model = nullptr;
    CWorldView* view = nullptr; // view->wlb is null when the loader refused the file
};

// A world model registered with the running model, the world view built over file (which must stay
// loaded) and, when placeObjects, its objects placed.
inline LoadedWorld loadWorld(u8* file, bool placeObjects) {
    CModel* model = CModel::getModelPtr();
    LoadedWorld w;
    w.model = new CWorldModel;
    model->worldId = static_cast<s32>(model->objects.size());
    model->objects.push_back(w.model);
    w.view = new CWorldView(file, model->worldId, -1);
    if (placeObjects) w.view->addObjectsToWorld();
    return w;
}

// The world view, the model with every object in it, the terrain-type table, the track lines and the
// registries the load filled.
inline void releaseWorld(CWorldView* view) {
    delete view;
    delete CModel::modelPtr;
    delete CTerrainType::terrainTypeInstance;
    CSplineManager::cleanUp();
    emptyRegistry<CHavokCollide>();
    emptyRegistry<CObjectDescription>();
    emptyRegistry<CGeometry>();
}
