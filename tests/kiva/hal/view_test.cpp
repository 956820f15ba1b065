/*
 * Checks how views are created, activated and given a camera, by calling the display functions and
 * comparing the _kv_view fields and engine globals with worked-out values. One parameterised test
 * sends the same rectangle and flags through 3D and 2D creation. The others run on the plain
 * HalTest fixture, and where a view is activated the order of calls matters, since activation
 * depends on which view is active.
 */
#include "tests/support/hal_fixture.h"

namespace {

struct ViewCase {
    u16 x, y, w, h, flags;
    f32 offsetX, offsetY, aspectX, aspectY;
};

class ViewOffsetTest : public HalTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ViewOffsetTest, OffsetsAndAspects) {
    const ViewCase& c = GetParam();
    _kv_view v3{}, v2{};
    kvDisplayCreateView3D(&v3, c.x, c.y, c.w, c.h, 1.0f, 1000.0f, c.flags);
    kvDisplayCreateView2D(&v2, c.x, c.y, c.w, c.h, 0.5f, c.flags);
    for (const _kv_view* v : {&v3, &v2}) {
        EXPECT_EQ(v->offsetX, c.offsetX);
        EXPECT_EQ(v->offsetY, c.offsetY);
        EXPECT_EQ(v->kvViewAspectRatioX, c.aspectX);
        EXPECT_EQ(v->kvViewAspectRatioY, c.aspectY);
        EXPECT_EQ(v->kvViewPlaneDist, 512.0f);
    }
    // The caller's flags must survive creation, with the bits of the view kind added: 0x0011
    // becomes 0x8015 for 3D and 0x001D for 2D.
    EXPECT_EQ(v3.sytemFlags, c.flags | 0x8004);
    EXPECT_EQ(v2.sytemFlags, c.flags | 0x000C);
}

// The offsets fit 2048 - 320 + x and 2048 - 224 + y when bit 0x0001 is clear. When it is set they
// fit 2048 plus the distance from the screen centre to the view centre: y 224, h 224 has its
// centre at 336, so 2048 + 336 - 224 = 2160. Bit 0x0010 turns the aspects into w / 640 and h /
// 448.
INSTANTIATE_TEST_SUITE_P(Views, ViewOffsetTest,
                         ::testing::Values(ViewCase{0, 0, 640, 448, 0x0001, 2048, 2048, 1.0f, 0.9f},
                                           ViewCase{0, 0, 640, 448, 0x0000, 1728, 1824, 1.0f, 0.9f},
                                           ViewCase{0, 0, 640, 224, 0x0001, 2048, 1936, 1.0f, 0.9f},
                                           ViewCase{0, 224, 640, 224, 0x0001, 2048, 2160, 1.0f, 0.9f},
                                           ViewCase{0, 0, 640, 224, 0x0011, 2048, 1936, 1.0f, 0.5f},
                                           ViewCase{320, 0, 320, 448, 0x0010, 2048, 1824, 0.5f, 1.0f}));

TEST_F(HalTest, TwoDDepthClampsAndUsesSinglePrecision) {
    _kv_view v{};
    const struct {
        f32 zpos, depth;
    } cases[] = {
        {0.001f, 16760438.0f}, {-1.0f, 16777215.0f}, {2.0f, 0.0f}, {0.0f, 16777215.0f}, {1.0f, 0.0f}};
    // Depth runs backwards from 16777215 at 0 to 0 at 1. For 0.001 the product is about
    // 16760437.8, and floats of this size are whole numbers, hence 16760438.
    for (const auto& c : cases) {
        kvConvertZviewport2D(&v, c.zpos);
        EXPECT_EQ(v.zplane2d, c.depth) << c.zpos;
        EXPECT_EQ(v.zbump, c.depth) << c.zpos;
    }
}

TEST_F(HalTest, ActivatingATwoDViewRestartsItsDepthOnlyWhenNotActive) {
    _kv_view v{};
    kvDisplayCreateView2D(&v, 0, 0, 640, 448, 0.25f, 0); // a depth where +1 steps are exact
    kvDisplayActivateView(&v);
    kvChangeZviewport2D(&v);
    kvChangeZviewport2D(&v);
    kvDisplayActivateView(&v); // already active: depth goes on
    EXPECT_EQ(v.zbump, v.zplane2d + 2.0f);
    // Making another view active is what allows the next activation of v to set zbump back to
    // zplane2d.
    kvDisplayActivateView(&defaultEngineView);
    kvDisplayActivateView(&v);
    EXPECT_EQ(v.zbump, v.zplane2d);
    EXPECT_EQ(kvEngineScreenOffsetX, 1728.0f);
    EXPECT_EQ(kvEngineAspectRatioY, 0.9f);
    EXPECT_EQ(kvEngineViewBuildFlag, 1u);
}

TEST_F(HalTest, ViewportOffTheScreenIsClippedWithAMessage) {
    _kv_view v{};
    // Both edges overshoot: 600 + 200 = 800 against 640, and 400 + 100 = 500 against 448.
    kvDisplayCreateView2D(&v, 600, 400, 200, 100, 0.0f, 0);
    const std::string out = consoleOf([&] { kvDisplayActivateView(&v); });
    EXPECT_NE(out.find("leaves the 640 x 448 display"), std::string::npos);
    EXPECT_EQ(kvDisplayGetActiveView(), &v);
}

TEST_F(HalTest, CameraFromPositionAndAngles) {
    _kv_view v{};
    const _kv_vector3d pos{10.0f, 20.0f, 30.0f, 0.0f}, rot{0.0f, 90.0f, 0.0f, 0.0f};
    kvDisplaySetCameraPositionOrientation(&v, &pos, &rot);
    EXPECT_EQ(v.cameraPosition.w, 1.0f);
    EXPECT_EQ(v.cameraOrientation.y, 90.0f);
    _matrix4 expect;
    M4_Identity(&expect);
    const _vector3d t{10.0f, 20.0f, 30.0f};
    M4_TranslateBy(&expect, &t);
    // The comparison below is bit for bit, so the translate-then-rotate order and this exact
    // degree-to-radian factor both matter.
    M4_RotateYOn(&expect, 90.0f * 0.017453292f);
    EXPECT_EQ(std::memcmp(&v.cameraMatrix, &expect, sizeof expect), 0);
    EXPECT_NEAR(v.cameraMatrix.M[0][2], -1.0f, 1e-3f); // a quarter turn about Y
}

TEST_F(HalTest, LocalToWorldSurvivesViewActivation) {
    _matrix4 m;
    M4_Identity(&m);
    m.M[3][0] = 5.0f;
    kvEngineSetLocalToWorld(&m);
    kvDisplayActivateView(&defaultEngineView);
    EXPECT_EQ(kvEngineLocalToWorld->M[3][0], 5.0f);
}

} // namespace
