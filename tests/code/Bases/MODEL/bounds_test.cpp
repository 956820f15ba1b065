// A bounding model object takes its bounds from its description's first geometry, a generated cube.
#include "Bases/MODEL/ModelObject.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Common/rqGeometry.h"
#include "support/print_capture.h"
#include "tests/kiva/hal/geometry/geo_fixture.h"

#include <gtest/gtest.h>

namespace {

// The geometry and description storages are static and outlive a test, so this fixture empties
// them itself.
class Bounds : public HalTest {
  protected:
    // The stored pointers are deleted before the lists are cleared, since clearing a list of raw
    // pointers frees nothing. The base fixture is torn down last.
    void TearDown() override {
        for (CGeometry* g : CResourceStorage<CGeometry>::instance.data) delete g;
        for (CObjectDescription* d : CResourceStorage<CObjectDescription>::instance.data) delete d;
        CResourceStorage<CGeometry>::instance.data.clear();
        CResourceStorage<CObjectDescription>::instance.data.clear();
        HalTest::TearDown();
    }
    // Stores a description with the given geometry ids and returns the id under which a model
    // object can find it.
    static s32 describe(std::vector<s32> geometries) {
        auto* d = new CObjectDescription;
        d->geometryIdList = std::move(geometries);
        return CResourceStorage<CObjectDescription>::instance.add(d);
    }
};

TEST_F(Bounds, TheFirstGeometrysBoxIsBorrowedAndTheGeometryReturned) {
    const uint32_t white[6] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
    Loaded image(mkdisc::writeGeometryImage(mkdisc::makeCube(3, white)));
    const s32 gid = CResourceStorage<CGeometry>::instance.add(new CGeometry(image.p, image.size));
    _BBOX* box = kvEngineGetGeoBoundingBox(image.p);
    const s32 desc = describe({gid, -1});

    CBoundingModelObject o(desc);
    EXPECT_EQ(o.descriptionId, desc);
    // The same address, not an equal copy: the record belongs to the geometry image, so the image
    // has to outlive the object's use of its bounds.
    EXPECT_EQ(o.bBox.b, reinterpret_cast<_bbox*>(box));
    EXPECT_EQ(o.bBox.allocBbox, 0);
    // A cube of side 3 about the origin.
    const f32 want[6] = {-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f};
    // Side 3 centred on the origin gives limits of 3 / 2 = 1.5 either way, and a centre of 0.
    const f32 got[6] = {o.bBox.minX, o.bBox.minY, o.bBox.minZ, o.bBox.maxX, o.bBox.maxY, o.bBox.maxZ};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(o.bBox.centerPoint.y, 0.0f);
    EXPECT_EQ(o.setBoundingBox(desc), image.p);
}

TEST_F(Bounds, NoGeometryLeavesTheBoundsAndReturnsNull) {
    // A -1 in first place counts as no geometry even though another id follows it; the search does
    // not move on.
    const s32 none = describe({}), firstMissing = describe({-1, 0}), unknown = 77;
    CBoundingModelObject o;
    // Known bounds go in first, so that a failed lookup that touched them would show below.
    o.bBox.setBoundingBox(1, 2, 3, 4, 5, 6);
    PrintCapture cap;
    // Description id -1 is an accepted way to say none and prints nothing, unlike 77, which is a
    // real-looking id without an entry and is reported.
    for (s32 d : {none, firstMissing, -1}) EXPECT_EQ(o.setBoundingBox(d), nullptr) << d;
    EXPECT_EQ(PrintCapture::text, "");
    EXPECT_EQ(o.setBoundingBox(unknown), nullptr);
    EXPECT_NE(PrintCapture::text.find("no object description 77"), std::string::npos) << PrintCapture::text;
    EXPECT_EQ(o.bBox.maxZ, 6.0f);
    EXPECT_EQ(o.bBox.allocBbox, 1);
}

} // namespace
