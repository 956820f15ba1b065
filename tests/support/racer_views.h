// A 3D view over a model of a camera (object 0) and one bounding object (1), and descriptions of the sample
// disc's racers from the master data pack: 0 the rider (geometry 89), 1 the bike (85), 2 a cube (223, no
// skeleton). The pack is the motion file.
#pragma once
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Common/FileManager.h"
#include "Common/ObjectDescription.h"
#include "Common/rqGeometry.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/registries.h"
#include "util/animation/anim.h"
#include "world/WorldModel.h"

#include <string>

class RacerViewTest : public HalTest {
  protected:
    void* pack = nullptr;
    C3DView* view = nullptr;
    CBoundingModelObject* object = nullptr;

    void SetUp() override {
        HalTest::SetUp();
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
        ASSERT_NE(pack, nullptr);
        // Descriptions 0: the rider (89), 1: the bike (85), 2: the cube (223, no skeleton).
        const u32 geos[3] = {89, 85, 223};
        for (u32 sub : geos) {
            CFileManager& fm = *CFileManager::fileManagerPtr;
            auto* g =
                new CGeometry(fm.loadSubFile(pack, sub), static_cast<u32>(fm.getSubFileLength(pack, sub)));
            auto* d = new CObjectDescription;
            d->addGeometryId(CResourceStorage<CGeometry>::instance.add(g));
            CResourceStorage<CObjectDescription>::instance.add(d);
        }
        CModel* model = CModel::getModelPtr();
        model->objects.push_back(new CCamera);
        object = new CBoundingModelObject;
        model->objects.push_back(object);
        consoleOf([&] { view = new C3DView(0, 1); });
        view->_cameraID = 0;
        CRqGame::viewDistanceObjectAdjustment = 1000;
        CRqGame::splitScreen = 0;
        CPauseObj::pauseSwitch = 0;
    }
    void TearDown() override {
        consoleOf([&] { delete view; });
        delete CModel::modelPtr;
        emptyRegistry<CObjectDescription>();
        emptyRegistry<CGeometry>();
        x_free(pack);
        CPauseObj::pauseSwitch = 0;
        CWorldModel::worldType = WORLD_TYPE_NORMAL;
        HalTest::TearDown();
    }
    template <class V> V* makeView(int desc, int racer, int motion, std::string* said = nullptr) {
        V* v = nullptr;
        const std::string s = consoleOf([&] { v = new V(1, desc, racer, motion, 0, pack); });
        if (said) *said = s;
        return v;
    }
    f32 lengthOf(u32 m) {
        return kvAnimGetAnimationLength(
            static_cast<_animation*>(CFileManager::fileManagerPtr->loadSubFile(pack, m)));
    }
};
