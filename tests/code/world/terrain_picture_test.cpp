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
            const Picture p = draw(w, {top, bottom}, "terrain_split.png");
            ASSERT_EQ(p.w, 640);
            // The display shows each 224-line view on half its lines; the lines next to the split mix both.
            const int half = p.h / 2;
            for (int y0 : {0, half + 3}) {
                SCOPED_TRACE(y0);
                int terrain = 0;
                EXPECT_EQ(holesBelowHorizon(p, y0, y0 + half - 3, &terrain), 0);
                EXPECT_GT(terrain, p.w * half / 3);
            }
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
