// Level of detail by distance and the eight-corner frustum test of the 3D view object base.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "RqGame.h"
#include "Views/3DViewObject.h"
#include "tests/support/hal_fixture.h"

#include <gtest/gtest.h>

namespace {

class Lod : public HalTest {
  protected:
    C3DView* view = nullptr;
    CCamera* camera = nullptr;
    C3DViewObject* drawer = nullptr;
    CBoundingModelObject* object = nullptr;

    void SetUp() override {
        HalTest::SetUp();
        CRqGame::viewDistanceObjectAdjustment = 1000;
        C3DViewObject::objectLod1Depth = 10, C3DViewObject::objectLod2Depth = 20;
        C3DViewObject::objectFarClipDepth = 30;
        CModel* model = CModel::getModelPtr();
        camera = new CCamera;
        model->objects.push_back(camera);
        object = new CBoundingModelObject;
        model->objects.push_back(object);
        consoleOf([&] { view = new C3DView(0, 1); });
        view->_cameraID = 0;
        drawer = new C3DViewObject(1, -1);
        view->insertObject(drawer);
    }
    void TearDown() override {
        consoleOf([&] { delete view; });
        delete CModel::modelPtr;
        CRqGame::viewDistanceObjectAdjustment = 1000;
        HalTest::TearDown();
    }
    // The object that far from the camera along x.
    void at(f32 distance) {
        object->position = rqVector3d(distance, 0, 0);
        drawer->calculateLodDepth(view, object);
    }
};

TEST_F(Lod, DepthsAgainstTheScaledLimits) {
    struct Case {
        f32 distance;
        s32 adjustment;
        u32 depth;
        s32 lod;
    } cases[] = {
        {999, 1000, 99, 0},   {1001, 1000, 100, 0}, {1005, 1000, 101, 1}, {2001, 1000, 400, 1},
        {2003, 1000, 401, 2}, {3000, 1000, 900, 2}, {900, 900, 81, 0},    {904, 900, 81, 0},
        {906, 900, 82, 1},    {1001, 900, 100, 1},
    };
    for (const Case& c : cases) {
        CRqGame::viewDistanceObjectAdjustment = c.adjustment;
        drawer->drawWithClipping = CLIP_TRICULL;
        at(c.distance);
        EXPECT_EQ(drawer->depth, c.depth) << c.distance << " at " << c.adjustment;
        EXPECT_EQ(drawer->LOD, c.lod) << c.distance << " at " << c.adjustment;
        EXPECT_EQ(drawer->drawWithClipping, CLIP_TRICULL); // left as it was within range
    }
    EXPECT_EQ(C3DViewObject::getObjectLod1DepthSquared(), 81u); // (10 x 900 / 1000)^2
}

TEST_F(Lod, BeyondTheFarLimitIsOffscreenInBothOperations) {
    object->bBox.setBoundingBox(-1, -1, -1, 1, 1, 1);
    at(3002); // depth 901 > 900
    EXPECT_EQ(drawer->LOD, -1);
    EXPECT_EQ(drawer->drawWithClipping, CLIP_OFFSCREEN);
    drawer->drawWithClipping = CLIP_NONE;
    drawer->calculateLodDepthClip(view, object);
    EXPECT_EQ(drawer->LOD, -1);
    EXPECT_EQ(drawer->drawWithClipping, CLIP_OFFSCREEN);
    EXPECT_EQ(drawer->depth, 901u); // the distance's own depth, not the sorting one
}

TEST_F(Lod, EightCornerClipTest) {
    // Identity as local-to-bounding-clip: inside means |x|, |y|, |z| <= w = 1.
    M4_Identity(kvEngineLocalToBoundingClip);
    struct Case {
        f32 min[3], max[3];
        ClipFlags clip;
        s32 lod;
        u32 depth;
    } cases[] = {
        {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, CLIP_NONE, 0, 25},        // wholly inside
        {{0.5f, -0.5f, -0.5f}, {1.5f, 0.5f, 0.5f}, CLIP_TRICULL, 0, 25},      // across x = w
        {{-0.5f, -3.0f, -0.5f}, {0.5f, 3.0f, 0.5f}, CLIP_TRICULL, 0, 25},     // across both y planes
        {{2.0f, -0.5f, -0.5f}, {3.0f, 0.5f, 0.5f}, CLIP_OFFSCREEN, -1, 1000}, // behind x = w: L(far) + 100
        {{-0.5f, -0.5f, -9.0f}, {0.5f, 0.5f, -1.5f}, CLIP_OFFSCREEN, -1, 1000},
        {{-3.0f, -3.0f, -3.0f}, {3.0f, 3.0f, 3.0f}, CLIP_TRICULL, 0, 25},     // encloses the frustum
        {{0.5f, -0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}, CLIP_NONE, 0, 25},         // on x = w is inside
        {{1.0f, -0.5f, -0.5f}, {2.0f, 0.5f, 0.5f}, CLIP_TRICULL, 0, 25},      // half of it on x = w
        {{-0.5f, 1.5f, -0.5f}, {0.5f, 3.0f, 0.5f}, CLIP_OFFSCREEN, -1, 1000}, // above y = w
    };
    for (const Case& c : cases) {
        object->bBox.setBoundingBox(c.min[0], c.min[1], c.min[2], c.max[0], c.max[1], c.max[2]);
        object->position = rqVector3d(500, 0, 0); // depth 25
        drawer->calculateLodDepthClip(view, object);
        EXPECT_EQ(drawer->drawWithClipping, c.clip) << c.min[0] << "," << c.min[1] << "," << c.min[2];
        EXPECT_EQ(drawer->LOD, c.lod);
        EXPECT_EQ(drawer->depth, c.depth);
    }
    // Without a corner record only the distance counts.
    drawer->drawWithClipping = CLIP_TRICULL;
    CBoundingModelObject noRecord;
    noRecord.position = rqVector3d(500, 0, 0);
    drawer->calculateLodDepthClip(view, &noRecord);
    EXPECT_EQ(drawer->drawWithClipping, CLIP_TRICULL);
    EXPECT_EQ(drawer->LOD, 0);
}

TEST_F(Lod, ClipTestThroughTheViewsOwnMatrices) {
    // The camera at the origin looking down +z; the box's matrices built as a drawer sets them up.
    camera->position = rqVector3d(0, 0, 0);
    camera->lookPos = rqVector3d(0, 0, 100);
    object->bBox.setBoundingBox(-1, -1, -1, 1, 1, 1);
    struct Case {
        f32 x, z;
        ClipFlags clip;
    } cases[] = {
        {0, 50, CLIP_NONE}, {0, -50, CLIP_OFFSCREEN}, {2000, 50, CLIP_OFFSCREEN}, {0, 0.5f, CLIP_TRICULL}};
    for (const Case& c : cases) {
        object->position = rqVector3d(c.x, 0, c.z);
        view->setupCamera();
        _matrix4 lw;
        M4_Identity(&lw);
        lw.M[3][0] = c.x, lw.M[3][2] = c.z;
        kvEngineSetLocalToWorld(&lw);
        kvDisplayActivateView(&view->_view3d);
        kvEngineSetViewBuildFlag();
        kvEngineBuildView(&view->_view3d);
        drawer->calculateLodDepthClip(view, object);
        EXPECT_EQ(drawer->drawWithClipping, c.clip) << c.x << ", " << c.z;
    }
}

TEST_F(Lod, CameraIdNamingNothingDrawsNothing) {
    view->_cameraID = 7;
    const std::string printed = consoleOf([&] { at(10); });
    EXPECT_EQ(drawer->LOD, -1);
    EXPECT_EQ(printed, "C3DViewObject: camera 7 does not exist; not drawn\n");
}

TEST_F(Lod, GoneModelObjectTakesItselfOutOfTheView) {
    view->update(0);
    EXPECT_EQ(view->_objects[0], drawer);
    drawer->modelObjectId = -1;
    view->update(0);
    EXPECT_EQ(view->_objects[0], nullptr);
    EXPECT_EQ(C3DView::_recycleBin->_objects[0], drawer); // still the bin's, deleted at its end
}

} // namespace
