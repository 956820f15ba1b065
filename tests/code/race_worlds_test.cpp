// A race on every world of the sample disc: one player and three computer riders ride 200 frames with no
// error line, and the frame the race draws last shows the bikes' and riders' colours (which no terrain
// uses) where each racer in view projects. The worlds come in groups, one test each, so they run side by
// side.
#include "Bases/VIEW/3DView.h"
#include "Common/FileManager.h"
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/RiderModel.h"
#include "PauseObj.h"
#include "RqGame.h"
#include "base/x_memory.h"
#include "base/x_vector.h"
#include "hal/hardware/ps2sound.h"
#include "tests/support/hal_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class RaceWorlds : public HalTest {
  protected:
    void SetUp() override {
        HalTest::SetUp();
        gs::setTransferObserver(nullptr, nullptr); // a race sends far too much to keep
        consoleOf([] {
            kvSoundSetMaxSamples(120);
            kvSoundInit();
        });
        if (!CFileManager::fileManagerPtr) CFileManager::fileManagerPtr = new CFileManager;
        consoleOf([&] { pack = CFileManager::fileManagerPtr->loadFile("COMMON\\rq02dat.bin"); });
        ASSERT_NE(pack, nullptr);
        CPauseObj::pauseSwitch = CPauseObj::wantToPause = 0;
    }
    void TearDown() override {
        if (pack) x_free(pack);
        CRqGame::gameOptions = nullptr;
        HalTest::TearDown();
    }

    // The bike's magenta, the rider's cyan or his helmet's orange, whatever the lighting (r in the low byte).
    // Far away a bike's few pixels may be its rider's: either counts.
    static bool racerColour(uint32_t p) {
        const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
        return (r > 2 * g + 20 && b > 2 * g + 20) || (g > 2 * r + 20 && b > 2 * r + 20) ||
               (r > 2 * b + 20 && r > g && g > b);
    }

    // The picture the last race frame drew (its packets go out with the next frame's start).
    static FrameImage lastFrame() {
        kvEngineBeginFrame();
        pumpUntilComplete();
        FrameImage img(kFrameW * kFrameH);
        const gs::Layout& l = *gs::layoutOf(gs::PSMCT32);
        for (int y = 0; y < kFrameH; ++y)
            for (int x = 0; x < kFrameW; ++x)
                img[y * kFrameW + x] = gs::readPixel(gs::localMemory(), gs::PSMCT32,
                                                     gs::pixelAddress(l, kvFrameFBP * 32, kvFrameFBW,
                                                                      uint32_t(x), uint32_t(y))) &
                                       0xFFFFFF;
        kvEngineEndFrame();
        return img;
    }

    // One world's race; returns how many of racer 0's points were in view on the picture, -1 after a failure.
    int race(const char* world) {
        CGameOptions options;
        std::strncpy(options.WorldFile, world, sizeof options.WorldFile - 1);
        options.trackType = world[0] == 'b'   ? TRACKTYPE_BAJA
                            : world[0] == 'f' ? TRACKTYPE_FREESTYLE
                            : world[0] == 'i' ? TRACKTYPE_INDOOR
                                              : TRACKTYPE_OUTDOOR;
        options.cpuRiders = 3;
        std::unique_ptr<CRqGame> game;
        std::string said = consoleOf([&] { game = std::make_unique<CRqGame>(&options, pack, 0); });
        s32 result = 0;
        said += consoleOf([&] {
            for (int i = 0; i < 200 && result == 0; ++i) result = game->updateGame();
        });
        EXPECT_EQ(result, 0) << world;
        EXPECT_EQ(said.find("ERROR"), std::string::npos) << world << "\n" << said;
        int checked = -1;
        if (result == 0) {
            const _matrix4 toCamera = CRqGame::view[0]->_view3d.cameraMatrix;
            // Each racer's bike 40 above its position (world y points down; the frame between the wheels) and
            // its rider 120 above it (the chest), for an upright racer.
            struct Point {
                rqVector3d at;
                const char* what;
                u32 racer;
            };
            std::vector<Point> points;
            for (u32 i = 0; i < CRqGame::numOfTotalRacers; ++i) {
                const rqVector3d& p = CRqGame::bike[i]->position;
                points.push_back({rqVector3d(p.x, p.y - 40.0f, p.z), "bike", i});
                points.push_back({rqVector3d(p.x, p.y - 120.0f, p.z), "rider", i});
            }
            const FrameImage img = lastFrame();
            checked = 0;
            for (const Point& pt : points) {
                const _vector3d p = {pt.at.x, pt.at.y, pt.at.z};
                _vector3d c;
                M4_TransformVerts(&toCamera, &c, &p, 1);
                if (c.z < 50.0f) continue; // behind the camera or too near to tell
                const f32 sx = 320.0f + 512.0f * c.x / c.z, sy = 224.0f + 512.0f * 0.9f * c.y / c.z;
                // Look within 60 units around the point (about a rider's reach: a leaning rider is still
                // found).
                const int r = std::max(3, static_cast<int>(512.0f * 60.0f / c.z));
                if (sx < 0 || sx >= kFrameW || sy < 0 || sy >= kFrameH) continue;
                const int x0 = std::max(0, static_cast<int>(sx) - r),
                          x1 = std::min(kFrameW - 1, static_cast<int>(sx) + r);
                const int y0 = std::max(0, static_cast<int>(sy) - r),
                          y1 = std::min(kFrameH - 1, static_cast<int>(sy) + r);
                bool seen = false;
                for (int y = y0; y <= y1 && !seen; ++y)
                    for (int x = x0; x <= x1 && !seen; ++x) seen = racerColour(img[y * kFrameW + x]);
                EXPECT_TRUE(seen) << world << " racer " << pt.racer << " " << pt.what << " at (" << sx << ", "
                                  << sy << ") depth " << c.z;
                checked += pt.racer == 0 ? 1 : 0;
            }
        }
        consoleOf([&] { game.reset(); });
        return checked;
    }
    void races(std::initializer_list<const char*> worlds) {
        for (const char* w : worlds) EXPECT_EQ(race(w), 2) << w; // the chase camera shows racer 0
    }

    void* pack = nullptr;
};

TEST_F(RaceWorlds, Baja) { races({"b01.bin", "b02.bin", "b03.bin", "b04.bin", "b05.bin"}); }
TEST_F(RaceWorlds, Freestyle) { races({"f01.bin", "f02.bin", "f03.bin", "f04.bin"}); }
TEST_F(RaceWorlds, IndoorFirstHalf) { races({"i02.bin", "i03.bin", "i04.bin", "i05.bin"}); }
TEST_F(RaceWorlds, IndoorSecondHalf) { races({"i07.bin", "i08.bin", "i09.bin", "i10.bin"}); }
TEST_F(RaceWorlds, OutdoorFirstHalf) { races({"o01.bin", "o03.bin", "o04.bin", "o05.bin"}); }
TEST_F(RaceWorlds, OutdoorSecondHalf) { races({"o06.bin", "o07.bin", "o08.bin", "o09.bin"}); }

} // namespace
