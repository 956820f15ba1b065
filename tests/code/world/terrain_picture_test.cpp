// The terrain through the whole stack, headless from the sample disc: the 16-tile world b01 drawn by the
// world view (its subtiles at levels 0, 1 and 2 with their seams) through the DMA controller, VIF1, the
// terrain programs and the GS, and read back from the display as PNG over a magenta clear.
#include "disc_world.h"
#include "Bases/VIEW/camera.h"
#include "Common/rqTexture.h"
#include "base/x_memmap.h"
#include "hal/display.h"
#include "hal/render.h"
#include "tests/support/display_png.h"
#include "world/SubtileModel.h"
#include "world/SubtileViewPS2.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr u32 kMagenta = 0xFF00FF;

struct Picture {
    std::vector<uint32_t> px; // RGBA8, R in the low byte
    int w = 0, h = 0;
    u32 rgb(int x, int y) const { return px[size_t(y) * w + x] & 0xFFFFFF; }
};

std::string outPath(const char* name) {
    const char* dir = getenv("KV_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

// Columns x of rows y0 .. y1 - 1: below the first terrain pixel from the top (the horizon in that column)
// every pixel is terrain. Returns the number of magenta pixels found below it, and the terrain pixels.
int holesBelowHorizon(const Picture& p, int y0, int y1, int* terrain) {
    int holes = 0;
    *terrain = 0;
    for (int x = 0; x < p.w; ++x) {
        bool seen = false;
        for (int y = y0; y < y1; ++y) {
            const bool sky = p.rgb(x, y) == kMagenta;
            if (!sky) ++*terrain, seen = true;
            if (sky && seen) ++holes;
        }
    }
    return holes;
}

// Distance (summed over r, g, b) from c to the nearest colour of the set.
int nearestColour(const std::set<u32>& colours, u32 c) {
    int best = 1 << 30;
    for (u32 k : colours) {
        int d = 0;
        for (int sh = 0; sh < 24; sh += 8) d += std::abs(int((k >> sh) & 255) - int((c >> sh) & 255));
        best = d < best ? d : best;
    }
    return best;
}

// Every colour the subtiles' terrain bitmaps show (palettes in the GS's CSM1 order).
std::set<u32> bitmapColours(DiscWorld& w) {
    std::set<u32> colours;
    for (CSubtileModel* m : w.world->stmList) {
        const _FS_BITMAP& b = m->terrainBitmap->fsBitmap;
        const u8* pix = host_ptr_as<u8>(b.pixdata);
        const u32* pal = host_ptr_as<u32>(b.coldata);
        for (u32 i = 0; i < b.width * b.height; ++i) {
            const u32 c = pix[i], stored = (c & ~0x18u) | (c & 8) << 1 | (c & 16) >> 1;
            colours.insert(pal[stored] & 0xFFFFFF);
        }
    }
    return colours;
}

class TerrainPicture : public DiscWorldTest {
  protected:
    // The race's engine limit of 15000 DMA tags a frame.
    void SetUp() override {
        kvEngineSetDMACountLimit(15000);
        DiscWorldTest::SetUp();
    }
    void TearDown() override {
        CRqGame::dmaPerformance = PERFORMANCE_NORMAL;
        DiscWorldTest::TearDown();
        kvEngineSetDMACountLimit(10000);
    }

    // The race's settings for the picture: terrain only, level 1 from 60 and level 2 from 200 (hundreds of
    // world units), nothing beyond the far distance cut.
    static void raceSettings(s32 players) {
        CRqGame::gameOptions->gameOptions = 0x100;
        CRqGame::gameOptions->numHumanPlayers = players;
        CWorldModel::terrainLod1Depth = 60;
        CWorldModel::terrainLod2Depth = 200;
        CWorldModel::terrainFarClipDepth = 2000;
        CRqGame::viewDistanceTerrainAdjustment = 1000;
        kvDisplaySetBackColor(255, 0, 255);
    }

    // A camera 400 units above the ground at (x, z), looking toward (lx, lz) and a little down.
    static CCamera* addCamera(DiscWorld& w, f32 x, f32 z, f32 lx, f32 lz, s32* id) {
        f32 gy = 0;
        groundY(w.world, x, z, gy);
        auto* cam = new CCamera;
        cam->position = rqVector3d(x, gy - 400, z);
        cam->lookPos = rqVector3d(lx, gy - 400 + 1200, lz);
        *id = static_cast<s32>(CModel::modelPtr->objects.size());
        CModel::modelPtr->objects.push_back(cam);
        return cam;
    }

    // Two frames of the views drawn by the world view, then the one that shows the second, read back as
    // PNG from the display.
    static Picture draw(DiscWorld& w, const std::vector<C3DView*>& views, const char* png) {
        for (int i = 0; i < 2; ++i) {
            kvEngineBeginFrame();
            for (C3DView* v : views) {
                v->setupCamera();
                w.wv->render(v);
            }
            kvEngineEndFrame();
        }
        kvEngineBeginFrame();
        kvEngineEndFrame();
        Picture p;
        p.px = displayThroughPng(outPath(png).c_str(), p.w, p.h);
        return p;
    }
};

TEST_F(TerrainPicture, OneViewHasNoHoleBelowTheHorizonWithAndWithoutSeamFixers) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            raceSettings(1);
            const std::set<u32> colours = bitmapColours(w);
            s32 camId;
            addCamera(w, 2500, 2500, 40000, 30000, &camId);
            C3DView* view = nullptr;
            consoleOf([&] { view = new C3DView(0, 1); });
            view->_cameraID = camId;
            for (Performance dma : {PERFORMANCE_NORMAL, PERFORMANCE_SLOW}) {
                SCOPED_TRACE(dma);
                CRqGame::dmaPerformance = dma;
                const Picture p =
                    draw(w, {view}, dma == PERFORMANCE_NORMAL ? "terrain_one.png" : "terrain_one_slow.png");
                ASSERT_EQ(p.w, 640);
                ASSERT_GE(p.h, 448);
                EXPECT_GT(CWorldView::numSubTilesLOD0Drawing + CWorldView::numSubTilesLOD0ClipDrawing, 0);
                EXPECT_GT(CWorldView::numSubTilesLOD1Drawing, 0);
                EXPECT_GT(CWorldView::numSubTilesLOD2Drawing, 0);
                int terrain = 0;
                EXPECT_EQ(holesBelowHorizon(p, 0, p.h, &terrain), 0);
                EXPECT_GT(terrain, p.w * p.h / 2);
                // With one player the detail texture is blended over the bitmaps.
                int far = 0;
                for (u32 c : p.px)
                    if ((c & 0xFFFFFF) != kMagenta) far += nearestColour(colours, c & 0xFFFFFF) > 12;
                EXPECT_GT(far, terrain / 2);
            }
            consoleOf([&] { delete view; });
        },
        "b01");
}

// Both split views, each from its own camera: no hole in either half; without the detail pass every
// terrain pixel is a colour of the subtile bitmaps.
TEST_F(TerrainPicture, SplitViewsHaveNoHoleAndShowTheSubtileBitmapsColours) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            raceSettings(2);
            const std::set<u32> colours = bitmapColours(w);
            s32 cam0, cam1;
            addCamera(w, 26000, 27000, 50000, 27000, &cam0); // from the middle toward the east edge
            addCamera(w, 27000, 26000, 3000, 26000, &cam1);  // and toward the west edge
            C3DView *top = nullptr, *bottom = nullptr;
            consoleOf([&] {
                top = new C3DView(0, 2);
                bottom = new C3DView(1, 2);
            });
            top->_cameraID = cam0;
            bottom->_cameraID = cam1;
            for (Performance dma : {PERFORMANCE_NORMAL, PERFORMANCE_SLOW}) {
                SCOPED_TRACE(dma);
                CRqGame::dmaPerformance = dma;
                const Picture p =
                    draw(w, {top, bottom},
                         dma == PERFORMANCE_NORMAL ? "terrain_split.png" : "terrain_split_slow.png");
                ASSERT_EQ(p.w, 640);
                // The display shows each 224-line view on half its lines; the lines next to the split mix
                // both.
                const int half = p.h / 2;
                for (int y0 : {0, half + 3}) {
                    SCOPED_TRACE(y0);
                    int terrain = 0;
                    EXPECT_EQ(holesBelowHorizon(p, y0, y0 + half - 3, &terrain), 0);
                    EXPECT_GT(terrain, p.w * half / 3);
                }
            }
            CRqGame::dmaPerformance = PERFORMANCE_NORMAL;
            // The frame itself: every terrain pixel one of the bitmaps' colours.
            const FrameImage frame = drawFrame([&] {
                for (C3DView* v : {top, bottom}) {
                    v->setupCamera();
                    w.wv->render(v);
                }
            });
            // Texels are filtered, so a pixel may mix neighbouring texels of its bitmap; the detail pass
            // would move most pixels far from every bitmap colour.
            int far = 0, terrain = 0;
            for (u32 c : frame) {
                if (c == kMagenta) continue;
                ++terrain;
                far += nearestColour(colours, c) > 12;
            }
            EXPECT_LT(far, terrain / 50) << "of " << terrain;
            EXPECT_GT(terrain, kFrameW * kFrameH / 2);
            consoleOf([&] {
                delete top;
                delete bottom;
            });
        },
        "b01");
}

} // namespace

namespace {

// A subtile made flat (its height rows and its level-1 vertices at one height) looks the same at full
// and at reduced detail (the frames as drawn): the coverage within a pixel, and the colours where both draw.
TEST_F(TerrainPicture, AFlatSubtileLooksTheSameAtLevelsZeroAndOne) {
    forEachDiscWorld(
        0,
        [](DiscWorld& w) {
            raceSettings(2); // no detail pass, which only full detail has
            auto* s = static_cast<CSubtileViewPS2*>(w.wv->stvList[85]);
            _SubtileHeightData* hd = s->subtileModel->heightData;
            const u16 flat = hd->row[0].col[0];
            for (auto& row : hd->row)
                for (u16& h : row.col) h = flat;
            u8* img = static_cast<u8*>(s->lod1);
            u32 batches, qwc;
            std::memcpy(&batches, img + 168, 4);
            std::memcpy(&qwc, img + 176, 4);
            u8* at = img + 192;
            for (u32 b = 0; b < batches; ++b) {
                u32 n, total = 0;
                std::memcpy(&n, at + 16, 4);
                for (u32 i = 0; i < n; ++i) total += at[32 + 16 * i] | (at[33 + 16 * i] & 0x7F) << 8;
                u8* v = at + 48 + 16 * n;
                for (u32 k = 0; k < total; ++k) v[4 * k + 1] = u8(flat & 0xFF), v[4 * k + 3] = u8(flat >> 8);
                at = img + ((v + 4 * total + 4 - img + 15) & ~ptrdiff_t{15});
            }
            ASSERT_LE(at, img + 192 + 16 * qwc);

            // From 3000 units up, 2500 short of the subtile's middle, looking at its middle.
            const f32 mid = 224 * 60 + 56 * 60 + 28 * 60, ground = flat * CWorldModel::scaleHeight;
            auto* cam = new CCamera;
            cam->position = rqVector3d(mid, ground - 3000, mid - 2500);
            cam->lookPos = rqVector3d(mid, ground, mid);
            const s32 camId = static_cast<s32>(CModel::modelPtr->objects.size());
            CModel::modelPtr->objects.push_back(cam);
            C3DView* view = nullptr;
            consoleOf([&] { view = new C3DView(0, 1); });
            view->_cameraID = camId;

            Picture at01[2];
            for (s32 lod : {0, 1}) {
                at01[lod].px = drawFrame([&] {
                    view->setupCamera();
                    _matrix4 identity;
                    M4_Identity(&identity);
                    kvEngineSetLocalToWorld(&identity);
                    kvEngineSetFrustumXY(2047.0f, 2047.0f);
                    kvDisplayActivateView(&view->_view3d);
                    kvEngineDmaViewMatrices();
                    kvSetDefaultTestEnv1(0, 0, 0, 0, 0, 0, 1, 2);
                    s->LOD = lod;
                    s->drawWithClipping = CLIP_TRICULL;
                    s->render(view);
                    kvEngineResetMicroCode();
                });
                at01[lod].w = kFrameW, at01[lod].h = kFrameH;
            }
            const Picture &a = at01[0], &b = at01[1];
            ASSERT_EQ(a.w, b.w);
            ASSERT_EQ(a.h, b.h);
            int drawn = 0, apart = 0, differ = 0, both = 0;
            auto near = [](const Picture& p, int x, int y, bool sky) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int X = x + dx, Y = y + dy;
                        if (X >= 0 && Y >= 0 && X < p.w && Y < p.h && (p.rgb(X, Y) == kMagenta) == sky)
                            return true;
                    }
                return false;
            };
            for (int y = 0; y < a.h; ++y)
                for (int x = 0; x < a.w; ++x) {
                    const bool skyA = a.rgb(x, y) == kMagenta, skyB = b.rgb(x, y) == kMagenta;
                    drawn += !skyA;
                    if (skyA != skyB && !near(b, x, y, skyA)) ++apart;
                    if (!skyA && !skyB) {
                        ++both;
                        const u32 ca = a.rgb(x, y), cb = b.rgb(x, y);
                        int d = 0;
                        for (int sh = 0; sh < 24; sh += 8)
                            d += std::abs(int((ca >> sh) & 255) - int((cb >> sh) & 255));
                        differ += d > 6;
                    }
                }
            EXPECT_GT(drawn, a.w * a.h / 10);
            EXPECT_EQ(apart, 0);
            EXPECT_LT(differ, both / 100) << "of " << both;
            consoleOf([&] { delete view; });
        },
        "b01");
}

} // namespace
