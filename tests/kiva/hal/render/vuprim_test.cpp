/*
 * Draws quads and lines and compares the vertices that the VU1 program kicks to the GS with values
 * worked out here. Each test draws in one frame, ends it, clears the recorder, and begins another
 * frame, which starts the DMA list; pumpUntilComplete then lets it finish. Only after that do
 * kicks and vertexOut have packets to read.
 */
#include "hal2d_fixture.h"

#include <cmath>

namespace {

// The GS packets VU1 kicked (path 1) since the recorder was cleared.
std::vector<const GsPiece*> kicks() {
    // The result points into HalTest::sent, so it must not be used after sent is cleared.
    std::vector<const GsPiece*> out;
    for (const GsPiece& p : HalTest::sent)
        if (p.path == 1) out.push_back(&p);
    return out;
}

struct Out {
    f32 s, t, q;
    u32 r, g, b, a;
    u32 x, y, z;
};
// Vertex i of a kicked primitive: tag, then ST, RGBAQ, XYZ2 per vertex.
Out vertexOut(const GsPiece& p, u32 i) {
    // Counts in 32-bit words, four to a quadword: vertex 2 starts at 4 * (1 + 6) = 28.
    const u32* w = p.words.data() + 4 * (1 + 3 * i);
    Out o{};
    std::memcpy(&o.s, &w[0], 4);
    std::memcpy(&o.t, &w[1], 4);
    std::memcpy(&o.q, &w[2], 4);
    o.r = w[4];
    o.g = w[5];
    o.b = w[6];
    o.a = w[7];
    o.x = w[8];
    o.y = w[9];
    o.z = w[10];
    return o;
}

TEST_F(Hal2dTest, ThePrimitiveProgramPlacesTwoDVerticesAtTheViewsDepth) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&view2d);
    _kv_quad q = flatQuad(10, 20, 30.5f, 40.25f, 1, 2, 300);
    q.v3.s = 0.5f;
    kvPrimDrawQuad(&q);
    kvEngineEndFrame();
    sent.clear();
    kvEngineBeginFrame(); // starts the frame's DMA list
    pumpUntilComplete();
    const auto k = kicks();
    ASSERT_EQ(k.size(), 1u);
    const sceGifTag* tag = reinterpret_cast<const sceGifTag*>(k[0]->words.data());
    EXPECT_EQ(tag->NLOOP, 4u);
    EXPECT_EQ(tag->PRIM & 7, 5u);
    const Out a = vertexOut(*k[0], 0), c = vertexOut(*k[0], 2);
    // Positions are fixed point with 16 steps to a pixel, so x = 10 gives 1738 * 16 = 27808 and a
    // quarter pixel is exactly 4 steps.
    EXPECT_EQ(a.x, (1728u + 10) * 16);
    EXPECT_EQ(a.y, (1824u + 20) * 16);
    EXPECT_EQ(c.x, static_cast<u32>((1728 + 30.5f) * 16));
    EXPECT_EQ(c.y, static_cast<u32>((1824 + 40.25f) * 16));
    EXPECT_EQ(a.z, static_cast<u32>(view2d.zplane2d));
    EXPECT_EQ(c.s, 0.5f);
    EXPECT_EQ(a.q, 1.0f);
    // Colours keep their low 8 bits: 300 comes out as 44.
    EXPECT_EQ(a.b, 300u & 0xFF);
    EXPECT_EQ(a.a, 128u);
}

TEST_F(Hal2dTest, TwoDDepthPastTheBufferIsClampedToItsTop) {
    _kv_view front{};
    kvDisplayCreateView2D(&front, 0, 0, 640, 448, 0.0f, KV_VIEW_ASPECT_FROM_SIZE);
    kvEngineBeginFrame();
    kvDisplayActivateView(&front);
    for (int i = 0; i < 3; ++i) {
        _kv_quad q = flatQuad(0, 0, 4, 4, 0, 0, 0);
        kvPrimDrawQuad(&q);
    }
    kvEngineEndFrame();
    sent.clear();
    kvEngineBeginFrame();
    pumpUntilComplete();
    const auto k = kicks();
    ASSERT_EQ(k.size(), 3u);
    // 16777215 is 2 to the 24th less 1, the largest 24-bit depth.
    for (const GsPiece* p : k) EXPECT_EQ(vertexOut(*p, 0).z, 16777215u);
}

TEST_F(Hal2dTest, ThePrimitiveProgramProjectsThreeDVerticesAndDropsThoseBehindTheCamera) {
    kvEngineBeginFrame();
    kvDisplayActivateView(&defaultEngineView);
    _kv_line l{};
    l.v1 = _kv_vertex{10, 20, 100, 1, 0.5f, 0.25f, 1, 0, 128, 128, 128, 128};
    l.v2 = _kv_vertex{-10, 5, 200, 1, 1, 1, 1, 0, 128, 128, 128, 128};
    kvPrimDrawLine(&l);
    const _matrix4 m = *kvEngineGetLocalToScreen();
    _kv_line behind{};
    // One vertex behind the camera and one in front: the line is dropped whole, not cut at the
    // camera.
    behind.v1 = _kv_vertex{0, 0, -50, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    behind.v2 = _kv_vertex{0, 0, 100, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    kvPrimDrawLine(&behind);
    kvEngineEndFrame();
    sent.clear();
    kvEngineBeginFrame();
    pumpUntilComplete();
    const auto k = kicks();
    ASSERT_EQ(k.size(), 1u); // the second line has a vertex behind the camera
    const f32* r = &m.M[0][0];
    const f32 x = 10, y = 20, z = 100, w = 1;
    f32 p[4];
    for (int j = 0; j < 4; ++j) p[j] = x * r[j] + y * r[4 + j] + z * r[8 + j] + w * r[12 + j];
    ASSERT_GT(p[3], 0.0f);
    const Out a = vertexOut(*k[0], 0);
    // Multiplies by the reciprocal instead of dividing by p[3], since the two can round
    // differently and the comparison is exact.
    EXPECT_EQ(a.x, static_cast<u32>(p[0] * (1.0f / p[3]) * 16.0f));
    EXPECT_EQ(a.y, static_cast<u32>(p[1] * (1.0f / p[3]) * 16.0f));
    EXPECT_EQ(a.z, static_cast<u32>(std::min(16777215.0f, std::max(0.0f, p[2] * (1.0f / p[3])))));
    EXPECT_EQ(a.s, 0.5f * (1.0f / p[3]));
    EXPECT_EQ(a.q, 1.0f / p[3]);
}

} // namespace
