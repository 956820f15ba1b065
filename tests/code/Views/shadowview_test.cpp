// An object's flattened shadow: the sun direction, the flattening matrix the draw sets (points on the
// ground plane 20 above the terrain, a jump shifting the shadow along the sun), the feature bit and the
// missing geometries, and the bounds of a posed geometry.
#include "Bases/MODEL/BoundingBox.h"
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "Views/ShadowView.h"
#include "base/x_math.h"
#include "hal/engine.h"
#include "tests/kiva/hal/geometry/geo_fixture.h"
#include "tests/support/registries.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the flattened shadow by the local-to-world matrix its render leaves in the engine, not by
// pixels. SetUp registers a cube whose description has a shadow geometry at level 0 only, and
// builds a model with the camera at index 0 and the object at index 1. shadowAt() places the
// object and returns the matrix through drawn(), which marks the engine's matrix first to tell
// whether the render replaced it. The bounds test uses the same cube but draws nothing.
const uint32_t kFaces[6] = {0x80000040u, 0x80004000u, 0x80400000u, 0x80004040u, 0x80400040u, 0x80404000u};

class Shadow : public GeoFrameTest {
  protected:
    std::unique_ptr<Loaded> cube;
    CModel* model = nullptr;
    C3DView* view = nullptr;
    CGameOptions* options = nullptr; // on the heap the engine start-up makes
    s32 descId = -1, objectId = -1;

    void SetUp() override {
        GeoFrameTest::SetUp();
        // An edge of 8 puts the corners at plus and minus 4, the figures the bounds test expects.
        cube = std::make_unique<Loaded>(mkdisc::writeGeometryImage(mkdisc::makeCube(8.0f, kFaces)));
        model = CModel::getModelPtr();
        model->worldId = -1; // no world: the ground is at 0
        const s32 geoId = CResourceStorage<CGeometry>::instance.add(new CGeometry(cube->p, cube->size));
        auto* desc = new CObjectDescription;
        desc->addGeometryId(geoId);
        desc->addGeometryId(geoId);
        // Level 0 has a shadow, level 1 is explicitly empty and level 2 is past the end of the
        // list; the test for nothing drawn uses all three.
        desc->shadowGeometryIdList = {geoId, -1};
        descId = CResourceStorage<CObjectDescription>::instance.add(desc);
        auto* cam = new CCamera;
        cam->lookPos = rqVector3d(0, 0, 100);
        model->objects.push_back(cam);
        consoleOf([&] { view = new C3DView(0, 1); });
        view->_cameraID = 0;
        model->objects.push_back(new CModelObject(descId));
        // Holds because the camera was pushed first and this object second, onto a list that must
        // start empty.
        objectId = 1;
        options = new CGameOptions;
        options->gameOptions = 0x8000;
        CRqGame::gameOptions = options;
    }
    void TearDown() override {
        CRqGame::gameOptions = nullptr;
        delete options;
        // The view goes before the model whose camera it names by index.
        consoleOf([&] { delete view; });
        delete CModel::modelPtr;
        emptyRegistry<CGeometry>();
        emptyRegistry<CObjectDescription>();
        cube.reset();
        GeoFrameTest::TearDown();
    }
    // The local-to-world matrix the shadow's render leaves set, and whether it set one (the engine's is
    // marked beforehand).
    bool drawn(CShadowView& s, _matrix4* out) {
        _matrix4 mark;
        M4_Identity(&mark);
        // An x offset none of these tests uses; an object placed there would be taken for one that
        // was not drawn.
        mark.M[3][0] = 12345.0f;
        drawFrame([&] {
            kvEngineSetLocalToWorld(&mark);
            s.render(view);
            *out = *kvEngineLocalToWorld;
        });
        return out->M[3][0] != 12345.0f;
    }
    // turnY is in radians. The shadow view is made anew on each call, so nothing carries over from
    // one position to the next.
    _matrix4 shadowAt(const rqVector3d& pos, f32 turnY = 0) {
        CModelObject* o = model->objects[objectId];
        o->position = pos;
        Q_SetupFromAngles(&o->qOrientation, 0, turnY, 0);
        CShadowView s(objectId, descId);
        _matrix4 m;
        EXPECT_TRUE(drawn(s, &m));
        return m;
    }
};

TEST_F(Shadow, SunFallsDownwards) {
    const _vector3d l = CShadowView::sunDirection();
    // y points down in this world, so a positive y is light falling. The three figures also make a
    // vector of length 1, to rounding.
    EXPECT_NEAR(l.x, 0.436f, 0.002f);
    EXPECT_NEAR(l.y, 0.476f, 0.002f);
    EXPECT_NEAR(l.z, 0.764f, 0.002f);
}

TEST_F(Shadow, OnTheGroundEveryPointLiesTwentyAboveIt) {
    const _matrix4 m = shadowAt(rqVector3d(100, 0, -50), 0.7f);
    // With the y column zero, no local axis adds any height, so points differ only in x and z. The
    // height comes from the offset row alone, where -20 is 20 above ground 0.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(m.M[r][1], 0.0f) << r;
    EXPECT_FLOAT_EQ(m.M[3][1], -20.0f);
    // At height 0 the sun adds no shift, so the shadow stays right under the object.
    EXPECT_FLOAT_EQ(m.M[3][0], 100.0f);
    EXPECT_FLOAT_EQ(m.M[3][2], -50.0f);
}

TEST_F(Shadow, AJumpOfThirtyShiftsTheShadowAlongTheSun) {
    const _vector3d l = CShadowView::sunDirection();
    f32 elevation, azimuth;
    V3_ZToVecRot(&l, &elevation, &azimuth);
    // The shift scales with this factor and with the light's slope, l.x / l.y and l.z / l.y, so
    // its x and z parts keep the ratio 0.436 to 0.764.
    const f32 k = -x_cos(elevation);
    const _matrix4 ground = shadowAt(rqVector3d(100, 0, -50), 0.7f);
    const _matrix4 jump = shadowAt(rqVector3d(100, 30, -50), 0.7f);
    // Subtracting the ground matrix removes the object's own 100 and -50 and leaves the shift
    // alone.
    EXPECT_NEAR(jump.M[3][0] - ground.M[3][0], 30 * k * l.x / l.y, 1e-3f);
    EXPECT_NEAR(jump.M[3][2] - ground.M[3][2], 30 * k * l.z / l.y, 1e-3f);
    EXPECT_FLOAT_EQ(jump.M[3][1], -20.0f); // still flat on the ground
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(jump.M[r][c], ground.M[r][c]) << r << c;
}

TEST_F(Shadow, NothingDrawnWithoutTheBitOrAGeometry) {
    // 0x7FFF sets each lower bit but not 0x8000, so no other bit may stand in for it. The
    // remaining cases have the bit and fail on the level: an empty entry, one past the list, and
    // -1.
    struct Case {
        s32 options, lod;
    } cases[] = {{0x7FFF, 0}, {0x8000, 1}, {0x8000, 2}, {0x8000, -1}};
    for (const Case& c : cases) {
        options->gameOptions = c.options;
        CShadowView s(objectId, descId);
        s.LOD = c.lod;
        _matrix4 m;
        EXPECT_FALSE(drawn(s, &m)) << c.options << " " << c.lod;
    }
    CShadowView noDesc(objectId, 99);
    // Sets the bit explicitly, so that the unknown description 99 is the only reason left for
    // drawing nothing.
    options->gameOptions = 0x8000;
    _matrix4 m;
    EXPECT_FALSE(drawn(noDesc, &m));
}

TEST_F(Shadow, BoundsHalveZ) {
    // Id 0 is the cube, the first geometry SetUp adds to the registry.
    CGeometry* g = CResourceStorage<CGeometry>::instance.get(0);
    _matrix4 id;
    M4_Identity(&id);
    CBoundingBox box;
    transformBBox(g, &id, box);
    // The corners' z of plus and minus 4 is halved to 2, while x and y keep their 4.
    EXPECT_FLOAT_EQ(box.minZ, -2.0f);
    EXPECT_FLOAT_EQ(box.maxZ, 2.0f);
    EXPECT_FLOAT_EQ(box.minX, -4.0f);
    EXPECT_FLOAT_EQ(box.maxY, 4.0f);
    _matrix4 moved;
    M4_Identity(&moved);
    M4_RotateYOn(&moved, 1.5707964f);
    // z is halved before the matrix is applied; done afterwards, x would still reach 4 and z only
    // 2. The box is reused, and minX going from -4 to -2 shows that each call starts its bounds
    // afresh.
    transformBBox(g, &moved, box); // the halved z now spans x
    EXPECT_NEAR(box.minX, -2.0f, 1e-4f);
    EXPECT_NEAR(box.maxZ, 4.0f, 1e-4f);
}

} // namespace
