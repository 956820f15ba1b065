// Geometry drawn through the whole engine: draw calls, packet builders, VIF1, the VU1 programs and the
// GS, read back from the frame.
#include "geo_fixture.h"
#include "tests/support/silhouette.h"

#include "hal/display.h"
#include "hal/hardware/geostream.h"
#include "hal/hardware/hlight.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Face colours 0 or 64 per channel: with the white texture (modulate) they show as 0 or 127.
const uint32_t kFaces[6] = {0x80000040u, 0x80004000u, 0x80400000u, 0x80004040u, 0x80400040u, 0x80404000u};
u32 shown(uint32_t rgba) {
    u32 out = 0;
    for (int c = 0; c < 3; ++c) out |= ((((rgba >> (8 * c)) & 0xFF) * 255) >> 7) << (8 * c);
    return out;
}

struct Cube {
    Loaded g;
    explicit Cube(float edge) : g(mkdisc::writeGeometryImage(mkdisc::makeCube(edge, kFaces))) {
        EXPECT_EQ(kvEngineInitGeo(g.p, g.size), 1);
    }
};

void drawAt(void* g, const _matrix4& m) {
    kvEngineSetLocalToWorld(const_cast<_matrix4*>(&m));
    kvDisplayActivateView(&defaultEngineView);
    kvEngineDrawGeometry(g);
}

TEST_F(GeoFrameTest, ObjectBeyondTheFarPlaneQueuesNothing) {
    Cube c(2);
    kvEngineBeginFrame();
    kvDisplayActivateView(&defaultEngineView);
    kvEngineHardwareSetDefaultMicroCode();
    const s32 tasks = kvDmaBuild->numTasks;
    _kv_dma_tag* const tags = kvEngineDmaTagPtr;
    const u32 program = kvEngineMicroCode;
    const _matrix4 far = placed(0, 0, 70000);
    drawAt(c.g.p, far);
    kvDisplaySetMode(0x80000);
    drawAt(c.g.p, far);
    kvDisplaySetMode(0);
    EXPECT_EQ(kvDmaBuild->numTasks, tasks);
    EXPECT_EQ(kvEngineDmaTagPtr, tags);
    EXPECT_EQ(kvEngineMicroCode, program);
    // The same cube in front of the camera is queued.
    drawAt(c.g.p, placed(0, 0, 10));
    EXPECT_GT(kvDmaBuild->numTasks, tasks);
    kvEngineEndFrame();
}

TEST_F(GeoFrameTest, CubeCoversItsSilhouetteAndNearFacesHideFarOnes) {
    Cube c(2);
    const f32 rx = 25, ry = 35, z = 10;
    const _matrix4 m = placed(0, 0, z, rx, ry);
    const Image img = drawFrame([&] { drawAt(c.g.p, m); });

    // The analytic silhouette: the hull of the projected corners.
    std::vector<std::pair<double, double>> corners;
    for (int k = 0; k < 8; ++k) {
        const f32 p[4] = {(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f, 1.0f};
        f32 q[3];
        for (int j = 0; j < 3; ++j) q[j] = p[0] * m.M[0][j] + p[1] * m.M[1][j] + p[2] * m.M[2][j] + m.M[3][j];
        f32 sx, sy;
        project(q, sx, sy);
        corners.emplace_back(sx, sy);
    }
    const auto hull = convexHull(corners);
    // Faces towards the camera (the eye at the origin): normal . (centre - eye) < 0.
    std::map<u32, int> facing; // shown colour -> +1 near, -1 far
    for (int k = 0; k < 6; ++k) {
        f32 n[3] = {0, 0, 0};
        n[k / 2] = (k & 1) ? -1.0f : 1.0f;
        f32 wn[3], centre[3];
        for (int j = 0; j < 3; ++j) {
            wn[j] = n[0] * m.M[0][j] + n[1] * m.M[1][j] + n[2] * m.M[2][j];
            centre[j] = wn[j] + m.M[3][j];
        }
        facing[shown(kFaces[k])] = wn[0] * centre[0] + wn[1] * centre[1] + wn[2] * centre[2] < 0 ? 1 : -1;
    }
    int missing = 0, spilled = 0, farSeen = 0;
    std::map<u32, int> nearSeen;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const u32 px = img[y * W + x];
            const double d = insideBy(hull, x + 0.5, y + 0.5);
            if (d > 1.0 && px == kBack) ++missing;
            if (d < -1.0 && px != kBack) ++spilled;
            if (px == kBack) continue;
            auto f = facing.find(px);
            if (f != facing.end() && f->second < 0) ++farSeen;
            if (f != facing.end() && f->second > 0) ++nearSeen[px];
        }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(spilled, 0);
    EXPECT_EQ(farSeen, 0);
    EXPECT_EQ(nearSeen.size(), 3u); // three faces show, each with its own colour
    for (auto& [colour, count] : nearSeen) EXPECT_GT(count, 200) << std::hex << colour;
}

TEST_F(GeoFrameTest, ClippedObjectNeverDrawsOutsideTheScissor) {
    // A cube the eye sits inside of, drawn with the clipping program in a view that covers the middle.
    Cube c(30);
    _kv_view v{};
    kvDisplayCreateView3D(&v, 160, 112, 320, 224, 1.0f, 65535.0f, 1);
    const _kv_vector3d pos{0, 0, 0, 1}, rot{0, 0, 0, 1};
    kvDisplaySetCameraPositionOrientation(&v, &pos, &rot);
    const Image img = drawFrame([&] {
        kvDisplaySetMode(0x80000);
        _matrix4 m = placed(0, 0, 5, 10, 20);
        kvEngineSetLocalToWorld(&m);
        kvDisplayActivateView(&v);
        kvEngineDrawGeometry(c.g.p);
        kvDisplaySetMode(0);
    });
    int outside = 0, inside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = x >= 160 && x < 480 && y >= 112 && y < 336;
            if (!in && img[y * W + x] != kBack) ++outside;
            if (in && img[y * W + x] != kBack) ++inside;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inside, 320 * 224); // the cube's inside fills the whole view
}

TEST_F(GeoFrameTest, FiveInstancesShowFiveCopiesInTheirColours) {
    const uint32_t white[6] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
    Loaded g(mkdisc::writeGeometryImage(mkdisc::makeCube(1, white)));
    ASSERT_EQ(kvEngineInitGeo(g.p, g.size), 1);
    _matrix4 list[5];
    _RGBA_GEO colours[5] = {
        {128, 0, 0, 128}, {0, 128, 0, 128}, {0, 0, 128, 128}, {128, 128, 0, 128}, {0, 128, 128, 128}};
    for (int i = 0; i < 5; ++i) list[i] = placed(-4.0f + 2.0f * i, 0, 12);
    const Image img = drawFrame([&] {
        kvDisplaySetMode(0x40000);
        kvDisplayActivateView(&defaultEngineView);
        kvEngineDrawInstanceGeometry(g.p, list, colours, 5);
        kvDisplaySetMode(0);
    });
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const f32 centre[3] = {-4.0f + 2.0f * i, 0, 11.5f};
        f32 sx, sy;
        project(centre, sx, sy);
        const f32 rgb[3] = {colours[i].r, colours[i].g, colours[i].b};
        u32 expect = 0; // white vertices times the instance colour, through the white texture
        for (int k = 0; k < 3; ++k) expect |= ((u32(rgb[k]) * 255) >> 7) << (8 * k);
        EXPECT_EQ(img[int(sy) * W + int(sx)], expect);
        // Between the copies the background shows.
        const f32 gap[3] = {-5.0f + 2.0f * i, 0, 11.5f};
        project(gap, sx, sy);
        EXPECT_EQ(img[int(sy) * W + int(sx)], kBack);
    }
}

TEST_F(GeoFrameTest, InstancedDrawsPatchTheImageOnce) {
    const uint32_t white[6] = {0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u, 0x80808080u};
    Loaded g(mkdisc::writeGeometryImage(mkdisc::makeCube(1, white)));
    ASSERT_EQ(kvEngineInitGeo(g.p, g.size), 1);
    const u32 data = 160 + 32 + 16; // first sub-packet's data
    const u32 geometry = g.word(160 + 32 + 4), execute = g.word(160 + 32 + 8);
    ASSERT_NE(g.word(data + 12) & 0x8000, 0u); // TOPS-relative as written
    _matrix4 list[2] = {placed(-1, 0, 12), placed(1, 0, 12)};
    _RGBA_GEO colours[2] = {{128, 128, 128, 128}, {128, 128, 128, 128}};
    std::vector<u8> once;
    for (int frame = 0; frame < 2; ++frame) {
        kvEngineBeginFrame();
        kvDisplaySetMode(0x40000);
        kvDisplayActivateView(&defaultEngineView);
        for (int draw = 0; draw < 2; ++draw) {
            kvEngineDrawInstanceGeometry(g.p, list, colours, 2);
            if (once.empty()) once.assign(g.p, g.p + g.size);
            EXPECT_EQ(0, std::memcmp(once.data(), g.p, g.size)) << "frame " << frame << " draw " << draw;
        }
        EXPECT_EQ(kvInstanceTablePtr - kvInstanceTable[kvEngineFrame & 1], 2); // one table a draw
        kvDisplaySetMode(0);
        kvEngineEndFrame();
    }
    EXPECT_EQ(g.word(data + 12) & 0xFFFF, GEO_INSTANCE_VERTICES);               // absolute, at 522
    EXPECT_EQ(g.word(data + geometry - 4) & 0xC3FF, GEO_INSTANCE_VERTICES + 1); // the vertices after it
    EXPECT_EQ(g.word(data + execute), 0u);                                      // no program start
}

TEST_F(GeoFrameTest, DamagedImagesAreRefusedWithAMessageAndDrawNothing) {
    struct Case {
        const char* what;
        bool skinned;
        u32 offset, value; // a word written over the image before its preparation
    };
    const Case cases[] = {
        {"material count past the file", false, 8, 1000},
        {"material table outside the file", false, 12, 0x7FFFFFF0},
        {"block size past the file", false, 160 + 16, 0x100000},
        {"more bones than the engine holds", true, 160, KV_ENGINE_MAX_BONES + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded g(mkdisc::writeGeometryImage(c.skinned ? mkdisc::makeJointedFigure(false)
                                                      : mkdisc::makeCube(1, kFaces)));
        std::memcpy(g.p + c.offset, &c.value, 4);
        EXPECT_NE(consoleOf([&] { EXPECT_EQ(kvEngineInitGeo(g.p, g.size), 0); }), "");
        kvEngineBeginFrame();
        kvDisplaySetMode(0x40000);
        const s32 tasks = kvDmaBuild->numTasks;
        const std::string said = consoleOf([&] {
            _matrix4 m = placed(0, 0, 10);
            _RGBA_GEO colour{128, 128, 128, 128};
            drawAt(g.p, m);
            kvEngineDrawInstanceGeometry(g.p, &m, &colour, 1);
        });
        EXPECT_NE(said.find("kvEngineDrawGeometry"), std::string::npos) << said;
        EXPECT_NE(said.find("kvEngineDrawInstanceGeometry"), std::string::npos) << said;
        EXPECT_EQ(kvDmaBuild->numTasks, tasks);
        kvDisplaySetMode(0);
        kvEngineEndFrame();
    }
}

// The terrain draw takes its blocks from offset 160; in a skinned image the bones are there, and the first
// bone's name would become a quadword count. Such an image is prepared for geometry draws but refused as
// terrain.
TEST_F(GeoFrameTest, SkinnedImageIsNotDrawnAsTerrain) {
    Loaded fig(mkdisc::writeGeometryImage(mkdisc::makeJointedFigure(false)));
    ASSERT_EQ(kvEngineInitGeo(fig.p, fig.size), 1);
    Loaded cube(mkdisc::writeGeometryImage(mkdisc::makeCube(1, kFaces)));
    ASSERT_EQ(kvEngineInitGeo(cube.p, cube.size), 1);
    kvEngineBeginFrame();
    const s32 tasks = kvDmaBuild->numTasks;
    const std::string said = consoleOf([&] { kvEngineDrawTerrain(fig.p); });
    EXPECT_NE(said.find("kvEngineDrawTerrain"), std::string::npos) << said;
    EXPECT_EQ(kvDmaBuild->numTasks, tasks);
    // A plain image's blocks are where the terrain draw looks: one task of one tag per block.
    EXPECT_EQ(consoleOf([&] { kvEngineDrawTerrain(cube.p); }), "");
    EXPECT_EQ(kvDmaBuild->numTasks, tasks + 1);
    kvEngineEndFrame();
    pumpUntilComplete();
}

// A ribbon along x from 0 to 2 (half-width w): x 0 and 1 on bone 0, the tip at x 2 on bone 1, whose
// joint sits at x 1.
mkdisc::GeoModel twoBoneRibbon(float w, bool lit) {
    mkdisc::GeoModel m;
    m.skinned = true;
    m.lit = lit;
    m.bones.resize(2);
    m.bones[0].name = "root";
    m.bones[1].name = "tip";
    m.bones[1].parent = 0;
    m.bones[1].globalPos[0] = 1;
    mkdisc::GeoMaterial mat;
    mat.bitmap = mkdisc::makeCheckerBitmap(16, 0x80FFFFFFu, 0x80FFFFFFu, 4);
    std::vector<GeoVertex> s;
    for (int i = 0; i < 6; ++i) {
        GeoVertex v{};
        v.x = float(std::min(i / 2, 2));
        v.y = (i & 1) ? w : -w;
        v.weight = 1;
        v.bones = i >= 4 ? 1 : 0;
        v.c[0] = v.c[1] = v.c[2] = v.c[3] = 128;
        s.push_back(v);
    }
    mat.strips.push_back(s);
    m.materials.push_back(mat);
    return m;
}

TEST_F(GeoFrameTest, SkinnedStripFollowsItsSecondBoneTurnedAQuarter) {
    const float w = 0.1f;
    Loaded g(mkdisc::writeGeometryImage(twoBoneRibbon(w, false)));
    ASSERT_EQ(kvEngineInitGeo(g.p, g.size), 1);
    _geo_skeleton skel{};
    ASSERT_EQ(kvEngineGetSkeleton(g.p, &skel), 1);
    // Bone 1 turned 90 degrees about z at its joint: x goes to y.
    _matrix4 pose[2];
    M4_Identity(&pose[0]);
    M4_Identity(&pose[1]);
    pose[1].M[0][0] = 0, pose[1].M[0][1] = 1, pose[1].M[1][0] = -1, pose[1].M[1][1] = 0;
    pose[1].M[3][0] = 1;
    const _matrix4 m = placed(0, 0, 10);
    const Image img = drawFrame([&] {
        kvEngineSetLocalToWorld(const_cast<_matrix4*>(&m));
        kvEngineSetBoneArray(pose, &skel);
        kvDisplayActivateView(&defaultEngineView);
        kvEngineDrawGeometry(g.p);
    });
    // The tip: model (1 -+ w, 1), i.e. x 371.2 +- 5.1 and the lowest covered row ending at y 270.1.
    const f32 tip[3] = {1, 1, 10};
    f32 tx, ty;
    project(tip, tx, ty);
    int lowest = -1, minX = W, maxX = -1, beyond = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (img[y * W + x] == kBack) continue;
            if (y > lowest) lowest = y, minX = W, maxX = -1;
            if (y == lowest) minX = std::min(minX, x), maxX = std::max(maxX, x);
            if (x > tx + 51.2f * w + 1) ++beyond; // nothing where the unturned bone would reach
        }
    EXPECT_NEAR(lowest + 1, ty, 1.0);
    EXPECT_NEAR((minX + maxX + 1) / 2.0, tx, 1.0);
    EXPECT_EQ(beyond, 0);
}

TEST_F(GeoFrameTest, FaceTowardsLightZeroIsBrighterByTheLightingRatio) {
    // Two quads side by side: the left one's normal towards light 0, the right one's away from it.
    mkdisc::GeoModel m = twoBoneRibbon(0.5f, true);
    m.bones.resize(1);
    auto& s = m.materials[0].strips[0];
    s.resize(4);
    for (int i = 0; i < 4; ++i) s[i].bones = 0, s[i].x = float(i / 2) - 1.5f;
    auto right = s;
    for (auto& v : right) v.x += 2;
    for (auto& v : s) v.c[0] = 0, v.c[1] = 0, v.c[2] = -1, v.c[3] = 0;    // towards the camera
    for (auto& v : right) v.c[0] = 0, v.c[1] = 0, v.c[2] = 1, v.c[3] = 0; // away from it
    m.materials[0].strips.push_back(right);
    Loaded g(mkdisc::writeGeometryImage(m));
    ASSERT_EQ(kvEngineInitGeo(g.p, g.size), 1);
    _geo_skeleton skel{};
    ASSERT_EQ(kvEngineGetSkeleton(g.p, &skel), 1);
    _matrix4 pose;
    M4_Identity(&pose);

    // Light 0 shines along +z (from behind the camera); lights 1 and 2 are dark.
    const _kv_vector3d d0{0, 0, 1, 0}, d1{1, 0, 0, 0}, d2{0, 1, 0, 0};
    const _kv_vector3d c0{96, 96, 96, 0}, dark{0, 0, 0, 0}, ambient{16, 16, 16, 0};
    kvLightSetLightDirection(0, &d0);
    kvLightSetLightDirection(1, &d1);
    kvLightSetLightDirection(2, &d2);
    kvLightSetColor(0, &c0);
    kvLightSetColor(1, &dark);
    kvLightSetColor(2, &dark);
    kvLightSetAmbient(&ambient);
    kvLightCreateLightColorMatrix();
    const _matrix4 at = placed(0, 0, 8);
    const Image img = drawFrame([&] {
        kvEngineSetLocalToWorld(const_cast<_matrix4*>(&at));
        kvEngineSetBoneArray(&pose, &skel);
        kvDisplayActivateView(&defaultEngineView);
        kvEngineDrawGeometry(g.p);
    });
    const f32 l[3] = {-1, 0, 8}, r[3] = {1, 0, 8};
    f32 lx, ly, rx, ry;
    project(l, lx, ly);
    project(r, rx, ry);
    const u32 bright = img[int(ly) * W + int(lx)] & 0xFF, dim = img[int(ry) * W + int(rx)] & 0xFF;
    // (colour 0 + ambient) / ambient, through the white texture's modulation (x 255 / 128).
    EXPECT_EQ(bright, (112u * 255) >> 7);
    EXPECT_EQ(dim, (16u * 255) >> 7);
    EXPECT_NEAR(double(bright) / dim, (96.0 + 16.0) / 16.0, 0.25); // 8-bit truncation of both
}

} // namespace
