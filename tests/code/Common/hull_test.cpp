// Collision hulls over sub-files the disc builder's hull writer makes: sub-mesh walking, radii, the
// convexity report, primitives on bodies, counts held to the sub-file, and damaged copies.
#include "Common/HavokCollide.h"
#include "hull_writer.h"
#include "tests/support/mutation.h"
#include "tests/support/print_capture.h"

#include "platform/physics/havok.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The sub-file 16-byte aligned, as it lies in a loaded packed file.
struct SubFile {
    // Kept as u32 words because CHavokCollide takes a u32 pointer; the hull goes on pointing at
    // this storage, so a SubFile has to outlive the hull built over it.
    std::vector<u32> words;
    // Rounds up to whole words and adds four zeroed spare ones: 308 bytes give 77 + 4 = 81 words.
    explicit SubFile(const mkdisc::Bytes& b) : words((b.size() + 3) / 4 + 4) {
        std::memcpy(words.data(), b.data(), b.size());
        // The exact byte count, not the padded buffer's, so a cut copy is judged by its true
        // length.
        size = static_cast<u32>(b.size());
    }
    u32* p() { return words.data(); }
    u32 size;
};

// A right triangle in the plane y = 0 with legs of 100 model units, so its farthest corner gives
// 100 for both radii.
mkdisc::HullMesh triangle() {
    mkdisc::HullMesh t;
    t.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
    t.triangles = {{0, 1, 2}};
    return t;
}

TEST(Hull, WriterLayoutInKitUnits) {
    // boxHull takes three half extents and then the centre: this box spans y -150 to -50 in model
    // units.
    const mkdisc::Bytes b = mkdisc::writeHull({triangle(), mkdisc::boxHull(50, 50, 50, 0, -100, 0)});
    SubFile f(b);
    const u32* w = f.p();
    EXPECT_EQ(w[0], 2u);
    EXPECT_EQ(w[4], 3u); // sub-mesh 0 at 16: 3 vertices, 1 triangle
    EXPECT_EQ(w[5], 1u);
    // Its triangles take 8 bytes (3 indices, 2 padding); 16 + 16 + 48 + 8 = 88, so sub-mesh 1 starts at 96.
    EXPECT_EQ(w[24], 8u);
    EXPECT_EQ(w[25], 12u);
    float y;
    std::memcpy(&y, &w[24 + 4 + 1], 4); // first box corner: model y -150 -> kit y 1.5 (half turn)
    EXPECT_FLOAT_EQ(y, 1.5f);
    EXPECT_EQ(b.size(), 320u); // 96 + 16 + 8 x 16 + 72 rounded up to 16
}

// Body-frame hulls are written as they stand; a cylinder prism is convex, its corners on the circle.
TEST(Hull, BodyFrameHullsAndCylinders) {
    const mkdisc::Bytes b =
        mkdisc::writeHull({mkdisc::boxHull(0.5f, 1, 2, 0, 0.25f, -3)}, mkdisc::HullFrame::Body);
    SubFile f(b);
    float corner[3];
    // Word 8 is byte 32: 16 bytes of file header and 16 of sub-mesh header come before the first
    // vertex.
    std::memcpy(corner, &f.p()[8], sizeof corner); // corner 0: (-hx, cy - hy, cz - hz)
    EXPECT_FLOAT_EQ(corner[0], -0.5f);
    EXPECT_FLOAT_EQ(corner[1], -0.75f);
    EXPECT_FLOAT_EQ(corner[2], -5.0f);
    for (u32 sides : {3u, 16u}) {
        SubFile w(mkdisc::writeHull({mkdisc::cylinderHull(0.36f, 0.2f, sides)}, mkdisc::HullFrame::Body));
        EXPECT_EQ(w.p()[4], 2 * sides);
        // For 3 sides that is 6 + 2 x 1 = 8 triangles, for 16 sides 32 + 2 x 14 = 60.
        EXPECT_EQ(w.p()[5], 4 * sides - 4); // two triangles a side, sides - 2 a cap
        PrintCapture cap;
        CHavokCollide h(w.p(), w.size);
        EXPECT_EQ(PrintCapture::text, "") << sides << " sides"; // convex
        // The radius comes back as 100 times the kit length. A corner lies 0.36 from the axis and
        // half the 0.2 width along it, hence 0.1 squared = 0.01 and about 37.4.
        EXPECT_NEAR(h.radius, 100 * std::sqrt(0.36f * 0.36f + 0.01f), 1e-3f);
    }
    EXPECT_THROW(mkdisc::cylinderHull(1, 1, 2), std::invalid_argument);
}

// Both radii are measured from the origin, not from a hull's own centre, and are maxima over all
// sub-meshes. In the two-box case they come from different boxes: the offset one reaches 310 in y,
// the large one is wider in XZ. A sub-mesh that fails the convexity check is reported but still
// kept as a geometry.
TEST(Hull, SubMeshesRadiiAndTheConvexityReport) {
    mkdisc::HullMesh lone;
    lone.vertices = {{30, -400, -40}}; // kit (0.3, 4.0, 0.4)
    mkdisc::HullMesh dented = mkdisc::boxHull(100, 100, 100);
    dented.vertices.push_back({0, 0, 0});  // a ninth vertex inside the box: the box's faces still hold, so
    dented.triangles.push_back({0, 1, 8}); // a face through the centre makes it fail
    struct Case {
        const char* what;
        std::vector<mkdisc::HullMesh> meshes;
        size_t geometries;
        float radius, radiusXZ;
        const char* printed;
    } cases[] = {
        {"no sub-meshes", {}, 0, 0, 0, ""},
        {"one triangle", {triangle()}, 1, 100, 100, ""},
        {"one vertex", {lone}, 1, 100 * std::sqrt(16.25f), 50, ""},
        {"two boxes",
         {mkdisc::boxHull(100, 100, 100), mkdisc::boxHull(10, 10, 10, 0, -300, 0)},
         2,
         std::sqrt(10.0f * 10 + 310 * 310 + 10 * 10),
         std::sqrt(2.0f) * 100,
         ""},
        {"not convex",
         {dented, triangle()},
         2,
         std::sqrt(3.0f) * 100,
         std::sqrt(2.0f) * 100,
         "Object collision is not convex!!\n"},
    };
    for (Case& c : cases) {
        SubFile f(mkdisc::writeHull(c.meshes));
        // Has to exist before the hull, since the report is printed from the constructor.
        PrintCapture cap;
        CHavokCollide hull(f.p(), f.size);
        EXPECT_EQ(PrintCapture::text, c.printed) << c.what;
        EXPECT_EQ(hull.collisionObject, f.p());
        ASSERT_EQ(hull.geometry.size(), c.geometries) << c.what;
        // The tolerance grows with the radius, and the 1 keeps it above zero for the case without
        // sub-meshes.
        EXPECT_NEAR(hull.radius, c.radius, 1e-3f * (1 + c.radius)) << c.what;
        EXPECT_NEAR(hull.radiusXZ, c.radiusXZ, 1e-3f * (1 + c.radiusXZ)) << c.what;
        for (size_t i = 0; i < c.geometries; ++i)
            EXPECT_EQ(hull.geometry[i]->m_vertex_count, static_cast<int>(c.meshes[i].vertices.size()))
                << c.what;
    }
}

// Each sub-mesh becomes one primitive, and each carries the full mass passed in: three primitives
// of 80, not 80 shared out.
TEST(Hull, PrimitivesOnABody) {
    SubFile f(mkdisc::writeHull({mkdisc::boxHull(100, 50, 50), mkdisc::boxHull(20, 20, 20, 0, -100, 0),
                                 mkdisc::boxHull(20, 20, 20, 100, 0, 0)}));
    CHavokCollide hull(f.p(), f.size);
    Havok::RigidBody body;
    hull.addCollisionToRigidBody(&body, 80, 0.3f, 0.7f);
    ASSERT_EQ(body.getCollidableList().size(), 3u);
    for (Havok::Primitive* p : body.getCollidableList()) EXPECT_EQ(p->m_mass, 80);
    EXPECT_EQ(body.m_restitution, 0.3f);
    EXPECT_EQ(body.m_friction, 0.7f);
    Havok::RigidBody single;
    // Valid indices here are 0 to 2; an index outside them adds nothing to the body.
    hull.addSingleCollisionToRigidBody(3, &single, 1, 0, 0); // one past the last
    hull.addSingleCollisionToRigidBody(-1, &single, 1, 0, 0);
    EXPECT_EQ(single.getCollidableList().size(), 0u);
    hull.addSingleCollisionToRigidBody(1, &single, 5, 0.1f, 0.2f);
    EXPECT_EQ(single.getCollidableList().size(), 1u);
}

TEST(Hull, CountsStayInsideTheSubFile) {
    // The box takes bytes 16 to 240 (16 + 128 + 72, padded to 16) and the triangle 240 to 320. A
    // third sub-mesh would therefore start right at the end, and cutting 12 bytes leaves 308 where
    // the triangle's indices need 310.
    const mkdisc::Bytes good = mkdisc::writeHull({mkdisc::boxHull(10, 10, 10), triangle()});
    // Copies the good file and overwrites one 32-bit word: word 0 is the sub-mesh count, word 4
    // the first sub-mesh's vertex count. The value 0x10000000 is chosen because 16 bytes a vertex
    // makes 2^32, which wraps to 0 in 32 bits and would pass a size check done that way.
    auto with = [&](size_t word, u32 v) {
        mkdisc::Bytes b = good;
        std::memcpy(&b[4 * word], &v, 4);
        return b;
    };
    mkdisc::Bytes badIndex = good;
    const u16 far = 9;
    std::memcpy(&badIndex[16 + 16 + 8 * 16], &far, 2); // the box's first triangle names vertex 9 of 8
    struct Case {
        const char* what;
        mkdisc::Bytes bytes;
        size_t geometries;
        int triangles0;
        const char* printed;
    } cases[] = {
        {"whole", good, 2, 12, ""},
        {"short header", mkdisc::Bytes(good.begin(), good.begin() + 8), 0, 0,
         "Object collision: 8 bytes hold no header\n"},
        {"too many sub-meshes", with(0, 3), 2, 12,
         "Object collision: sub-mesh 2 of 3 runs past the hull's 320 bytes\n"},
        {"huge vertex count", with(4, 0x10000000), 0, 0,
         "Object collision: sub-mesh 0 of 2 runs past the hull's 320 bytes\n"},
        {"cut", mkdisc::Bytes(good.begin(), good.end() - 12), 1, 12,
         "Object collision: sub-mesh 1 of 2 runs past the hull's 308 bytes\n"},
        {"vertex out of range", badIndex, 2, 0,
         "Object collision: sub-mesh 0 names vertices beyond its 8; its triangles are left out\n"},
    };
    for (Case& c : cases) {
        SubFile f(c.bytes);
        PrintCapture cap;
        CHavokCollide hull(f.p(), f.size);
        EXPECT_EQ(PrintCapture::text, c.printed) << c.what;
        // A sub-mesh that does not fit ends the walk and those before it are kept, whereas a bad
        // vertex index costs only that sub-mesh's triangles, so both geometries remain.
        ASSERT_EQ(hull.geometry.size(), c.geometries) << c.what;
        // The guard keeps geometry[0] from being read when the list is empty.
        if (c.geometries) { EXPECT_EQ(hull.geometry[0]->m_triangle_count, c.triangles0) << c.what; }
    }
}

TEST(Hull, DamagedCopiesStayInsideTheSubFile) {
    const mkdisc::Bytes good =
        mkdisc::writeHull({mkdisc::boxHull(10, 10, 10), triangle(), mkdisc::boxHull(5, 5, 5, 0, -50, 0)});
    const std::vector<kvtest::Field> fields = {{0, 4}, {16, 4}, {20, 4}, {176, 4}, {180, 4}};
    const kvtest::MutationStats st = kvtest::runMutations(
        "hull", kvtest::Mutator(good, 122, fields), kvtest::mutationCount(3000), [](u8* p, u32 size) {
            CHavokCollide hull(reinterpret_cast<u32*>(p), size);
            // Summed in 64 bits so that large damaged counts cannot wrap and slip under the limit.
            u64 vertexBytes = 0;
            for (Havok::Geometry* g : hull.geometry) vertexBytes += 16ull * g->m_vertex_count;
            // At 16 bytes a vertex, the vertices of all accepted geometries together must fit in
            // the sub-file; a count taken unchecked from damaged data would break this.
            EXPECT_LE(vertexBytes, size);
            return true; // a hull keeps what fits
        });
    // Confirms that the whole requested number of copies was run, so the test cannot pass by
    // trying fewer.
    EXPECT_EQ(st.inputs, kvtest::mutationCount(3000));
}

} // namespace
