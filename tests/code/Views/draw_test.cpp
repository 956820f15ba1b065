// A 3D view object drawing a generated cube from the registries, through a model, a 3D view and its
// camera, the engine, VU1 and the GS, written headless to PNG and read back from the file.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "RqGame.h"
#include "platform/host/options.h"
#include "Views/3DViewObject.h"
#include "tests/kiva/hal/geometry/geo_fixture.h"
#include "tests/support/display_png.h"
#include "tests/support/registries.h"
#include "tests/support/silhouette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Renders a cube of known size through real views and compares the pixels with a hull worked out
// separately from the same position and orientation. SetUp puts the geometry and its description
// in the registries; addView and addObject then append to the model's list and hand back a view or
// an index. frame() draws all views, sends the picture through a PNG and returns it for
// silhouette() to count. A view must be added before frame(), which updates views[0]. The
// registries, the model and the depth limits are shared statics, so SetUp and TearDown bracket
// each test.
const uint32_t kFaces[6] = {0x80000040u, 0x80004000u, 0x80400000u, 0x80004040u, 0x80400040u, 0x80404000u};
// silhouette() takes the corners at plus and minus 1, half of this edge, so the two must change
// together.
constexpr f32 kEdge = 2.0f;

class ViewDraw : public GeoFrameTest {
  protected:
    std::unique_ptr<Loaded> cube; // on the heap, which the engine start-up makes
    CModel* model = nullptr;
    // Rendered by frame() in this order, with only the first one updated; TearDown deletes them.
    std::vector<C3DView*> views;
    s32 descId = -1;

    void SetUp() override {
        GeoFrameTest::SetUp();
        CRqGame::viewDistanceObjectAdjustment = 1000;
        // These limits are static and the far limit test overwrites them, so they are set again
        // before each test.
        C3DViewObject::objectLod1Depth = 100, C3DViewObject::objectLod2Depth = 200;
        C3DViewObject::objectFarClipDepth = 300;
        cube = std::make_unique<Loaded>(mkdisc::writeGeometryImage(mkdisc::makeCube(kEdge, kFaces)));
        model = CModel::getModelPtr();
        const s32 geoId = CResourceStorage<CGeometry>::instance.add(new CGeometry(cube->p, cube->size));
        auto* desc = new CObjectDescription;
        // All three levels name the same geometry, so the picture does not depend on which level
        // is picked.
        for (int lod = 0; lod < 3; ++lod) desc->addGeometryId(geoId);
        descId = CResourceStorage<CObjectDescription>::instance.add(desc);
    }
    void TearDown() override {
        consoleOf([&] {
            for (C3DView* v : views) delete v;
        });
        delete CModel::modelPtr;
        emptyRegistry<CGeometry>();
        emptyRegistry<CObjectDescription>();
        cube.reset();
        GeoFrameTest::TearDown();
    }

    // A camera at the origin looking down +z: the view matrix is the identity.
    s32 addCamera() {
        auto* cam = new CCamera;
        cam->position = rqVector3d(0, 0, 0);
        cam->lookPos = rqVector3d(0, 0, 100);
        model->objects.push_back(cam);
        // The index serves as the object's id, so nothing may be removed from or inserted before
        // it while the id is in use.
        return static_cast<s32>(model->objects.size()) - 1;
    }
    C3DView* addView(u32 player, u32 players) {
        C3DView* v = nullptr;
        consoleOf([&] { v = new C3DView(player, players); });
        // Each view gets a camera of its own, and all of them stand at the origin, so split-screen
        // views look at the same scene.
        v->_cameraID = addCamera();
        views.push_back(v);
        return v;
    }
    // A model object turned about x then y (degrees) at pos.
    s32 addObject(const rqVector3d& pos, f32 rx, f32 ry) {
        auto* o = new CModelObject(descId);
        o->position = pos;
        rqQuaternion qx, qy;
        // The factor is pi / 180: 25 degrees becomes about 0.436 radians.
        Q_SetupFromAngles(&qx, rx * 0.017453292f, 0, 0);
        Q_SetupFromAngles(&qy, 0, ry * 0.017453292f, 0);
        o->qOrientation.mult(&qy, &qx);
        model->objects.push_back(o);
        return static_cast<s32>(model->objects.size()) - 1;
    }
    // The frame with every view rendered as the race does it (the first view's update, then each render),
    // as a headless run writes it: through a PNG file in the test's own folder, read back.
    Image frame() {
        const Image drawn = drawFrame([&] {
            views[0]->update(0);
            for (C3DView* v : views) v->render();
        });
        const std::string path = host::options().memcard + "/view_frame.png";
        // An empty image means failure, either of the write here or of the size check after
        // reading back.
        if (!host::writePng(path.c_str(), drawn.data(), W, H)) return {};
        int w = 0, h = 0;
        Image img = readPng(path.c_str(), w, h);
        if (w != W || h != H) return {};
        // Clears the top byte so that pixels compare equal to plain 24-bit colours.
        for (uint32_t& p : img) p &= 0xFFFFFF;
        return img;
    }
};

// Pixels off the background, and the silhouette test: every pixel more than one inside the hull of the
// projected corners is drawn, none more than one outside it.
struct Coverage {
    // drawn counts pixels off the background in the scanned rows, wherever they lie; missing and
    // spilled leave out a band one pixel wide on each side of the outline, where rounding may go
    // either way.
    int drawn = 0, missing = 0, spilled = 0;
};

// Projects the eight corners by hand, without the engine's camera code, and tests each pixel in
// rows rowFrom to rowTo - 1 against their hull. It holds only for the camera addCamera makes,
// where q[2] is the depth, and for an object wholly in front of it. centreY is the middle line of
// the view's strip.
Coverage silhouette(const std::vector<uint32_t>& img, const CModelObject& o, f32 centreY, int rowFrom,
                    int rowTo) {
    _matrix4 m;
    Q_SetupMatrix(&o.qOrientation, &m);
    std::vector<Point2> corners;
    for (int k = 0; k < 8; ++k) {
        // The bits of k pick the signs: k = 5 gives (1, -1, 1).
        const f32 p[3] = {(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f};
        f32 q[3];
        for (int j = 0; j < 3; ++j)
            q[j] = p[0] * m.M[0][j] + p[1] * m.M[1][j] + p[2] * m.M[2][j] + (&o.position.x)[j];
        // For an unturned cube at (0, 0, 10) the corner (1, 1, 9) lands at x = 320 + 512 / 9 =
        // 376.9 and, with centreY 224, at y = 224 + 460.8 / 9 = 275.2.
        corners.emplace_back(320.0 + 512.0 * q[0] / q[2], centreY + 512.0 * 0.9 * q[1] / q[2]);
    }
    const std::vector<Point2> h = convexHull(corners);
    Coverage c;
    for (int y = rowFrom; y < rowTo; ++y)
        for (int x = 0; x < 640; ++x) {
            // Measured from the pixel's centre; positive is inside the hull, negative outside.
            const double d = insideBy(h, x + 0.5, y + 0.5);
            const bool on = img[y * 640 + x] != 0x400000;
            c.drawn += on;
            if (d > 1.0 && !on) ++c.missing;
            if (d < -1.0 && on) ++c.spilled;
        }
    return c;
}

TEST_F(ViewDraw, CubeCoversItsSilhouette) {
    C3DView* v = addView(0, 1);
    const s32 id = addObject(rqVector3d(0.5f, -0.3f, 10), 25, 35);
    v->insertObject(new C3DViewObject(id, descId));
    const Image img = frame();
    const Coverage c = silhouette(img, *model->objects[id], 224, 0, 448);
    EXPECT_EQ(c.missing, 0);
    EXPECT_EQ(c.spilled, 0);
    // Guards against agreement on a tiny picture: face on, the near side at depth 9 would alone
    // cover about 114 by 102 pixels.
    EXPECT_GT(c.drawn, 5000);
}

TEST_F(ViewDraw, SplitScreenShowsTheCubeOnceInEachStrip) {
    C3DView* top = addView(0, 2);
    C3DView* bottom = addView(1, 2);
    const s32 id = addObject(rqVector3d(0, 0, 10), 20, 30);
    auto* drawer = new C3DViewObject(id, descId);
    top->insertObject(drawer);
    // The same drawer goes into both views, so a difference between the strips can only come from
    // the views.
    bottom->insertObject(drawer);
    const Image img = frame();
    // The strips are 224 rows high, so their middles are 112 and 336. A cube drawn at the wrong
    // height shows up as missing or spilled pixels in its strip.
    const Coverage upper = silhouette(img, *model->objects[id], 112, 0, 224);
    const Coverage lower = silhouette(img, *model->objects[id], 336, 224, 448);
    for (const Coverage& c : {upper, lower}) {
        EXPECT_EQ(c.missing, 0);
        EXPECT_EQ(c.spilled, 0);
        EXPECT_GT(c.drawn, 5000);
    }
    EXPECT_EQ(upper.drawn, lower.drawn); // the same picture in both strips
}

TEST_F(ViewDraw, CopyBeyondTheFarLimitDrawsNothing) {
    C3DView* v = addView(0, 1);
    const s32 nearId = addObject(rqVector3d(0, 0, 10), 0, 0);
    // The squared distance is 400 + 10000 = 10400, which over 10000 is 1 in whole units. The near
    // object's 100 gives 0.
    const s32 farId = addObject(rqVector3d(20, 0, 100), 0, 0); // 102 units away: depth 1
    auto* nearDrawer = new C3DViewObject(nearId, descId);
    auto* farDrawer = new C3DViewObject(farId, descId);
    v->insertObject(nearDrawer);
    v->insertObject(farDrawer);
    // The far cube is only about 10 pixels wide, and the near one ends near x = 377, so this
    // window sees the far cube alone.
    auto farPixels = [&](const Image& img) {
        int n = 0;
        for (int y = 200; y < 250; ++y)
            for (int x = 400; x < 460; ++x) n += img[y * 640 + x] != kBack; // around (422, 224)
        return n;
    };
    // With all three limits equal, an object is either at level 0 or not drawn. Depth 1 against
    // limit 1 still shows, so the limit is inclusive; against 0 the level becomes -1, while the
    // near cube at depth 0 stays.
    struct Case {
        u32 farLimit;
        s32 lod;
        bool shows;
    } cases[] = {{300, 0, true}, {1, 0, true}, {0, -1, false}};
    for (const Case& c : cases) {
        C3DViewObject::objectLod1Depth = C3DViewObject::objectLod2Depth = c.farLimit;
        C3DViewObject::objectFarClipDepth = c.farLimit;
        nearDrawer->calculateLodDepth(v, model->objects[nearId]);
        farDrawer->calculateLodDepth(v, model->objects[farId]);
        ASSERT_EQ(farDrawer->LOD, c.lod) << c.farLimit;
        const Image img = frame();
        EXPECT_EQ(farPixels(img) > 0, c.shows) << c.farLimit;
        // Only missing is checked, because the far cube falls within these rows and would count as
        // spilled.
        EXPECT_EQ(silhouette(img, *model->objects[nearId], 224, 100, 348).missing,
                  0); // the near cube still shows
    }
}

TEST_F(ViewDraw, IdsNamingNothingDrawNothingWithOneMessage) {
    C3DView* v = addView(0, 1);
    const s32 id = addObject(rqVector3d(0, 0, 10), 0, 0);
    auto* noGeometry = new CObjectDescription;
    noGeometry->addGeometryId(57);
    const s32 badGeo = CResourceStorage<CObjectDescription>::instance.add(noGeometry);
    auto* noLevel = new CObjectDescription;
    // A level holding -1 has no geometry on purpose, so it is skipped without a message, unlike
    // 57, which names an entry that is not there.
    noLevel->addGeometryId(-1);
    const s32 emptyLevel = CResourceStorage<CObjectDescription>::instance.add(noLevel);
    struct Case {
        s32 desc, camera;
        std::string message;
    } cases[] = {
        {99, v->_cameraID, "C3DViewObject: description 99 does not exist; not drawn\n"},
        {badGeo, v->_cameraID, "C3DViewObject: geometry 57 does not exist; not drawn\n"},
        {emptyLevel, v->_cameraID, ""},
        {descId, id, "C3DView: camera " + std::to_string(id) + " is not a camera object; nothing drawn\n"},
    };
    // The description is filled in by each case before it renders.
    auto* drawer = new C3DViewObject(id, -1);
    v->insertObject(drawer);
    const s32 camera = v->_cameraID;
    for (const Case& c : cases) {
        drawer->descriptionId = c.desc;
        v->_cameraID = c.camera;
        std::string printed;
        // Renders the view directly instead of through frame(), so the captured text comes from
        // that one call. The whole text is compared, so a repeated message would fail too.
        const Image img = drawFrame([&] { printed = consoleOf([&] { v->render(); }); });
        EXPECT_EQ(printed, c.message);
        EXPECT_EQ(std::count_if(img.begin(), img.end(), [](u32 p) { return p != kBack; }), 0) << c.message;
    }
    v->_cameraID = camera;
    // The last case left a valid description and the camera has just been put back, so the object
    // id is the only bad one. The list's size is the first index past its end.
    drawer->modelObjectId = static_cast<s32>(model->objects.size()); // beyond the list: drawn as gone
    const std::string printed = consoleOf([&] { frame(); });
    EXPECT_EQ(printed, "");
}

} // namespace
