// A pad script through the pad library's stand-in and the HAL's virtual pads into a race pad controller
// riding a bike: the packets the bike receives for the accelerate button at low pressure and for the
// left stick at full and half deflection.
#include "Bases/MODEL/model.h"
#include "Common/FileManager.h"
#include "Models/HavokBike.h"
#include "RQGameController.h"
#include "RqGame.h"
#include "hal/control.h"
#include "platform/ee/ee_pump.h"
#include "platform/host/options.h"
#include "platform/iop/libpad.h"
#include "platform/iop/libpad_control.h"
#include "tests/support/pads.h"
#include "tests/support/hal_fixture.h"
#include "tests/support/racers.h"
#include "stunts/StuntMgr.h"
#include "base/x_math.h"

#include "base/x_memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

TEST(PadScriptRace, TheScriptedPadReachesTheBikesPacket) {
    const std::string path = host::options().memcard + "/race.pad";
    std::ofstream(path) << "20 0 cross=60\n"
                           "24 0 lx=255\n"
                           "28 0 lx=0\n"
                           "32 0 lx=192\n"
                           "36 0\n";
    host::options().padScript = path;
    kvtest::startPads();

    CModel* model = CModel::getModelPtr();
    model->objects.push_back(new HavokBike);
    const s32 bikeId = static_cast<s32>(model->objects.size()) - 1;
    CRqGame::numOfHumanRacers = 1;
    {
        CRQGameController g(0, 0);
        g.setBikeId(bikeId);
        g._activeObject = bikeId;
        g.setState(STATE_BIKE);
        std::map<uint64_t, std::vector<CPacket>> byField;
        std::map<uint64_t, s32> stickX;
        while (ee::fieldCount() < 40) {
            const uint64_t f = ee::fieldCount();
            while (ee::fieldCount() == f) ee::pump();
            std::vector<CPacket> packets;
            g.ProcessInput(packets);
            byField[ee::fieldCount()] = packets;
            stickX[ee::fieldCount()] = g._currentAnalogData[0];
        }
        auto only = [&](uint64_t f) -> const CPacket& {
            EXPECT_EQ(byField[f].size(), 1u) << "field " << f;
            static unsigned char zeros[10] = {};
            static CPacket none(-1, PKT_INVALID, 0, zeros);
            return byField[f].empty() ? none : byField[f][0];
        };
        const CPacket& accel = only(20);
        EXPECT_EQ(accel._affectedObject, bikeId);
        EXPECT_EQ(accel._action, 1 << BIKEACTION_ACCEL);
        EXPECT_EQ(accel._parms[4], 255); // a button is full whatever its pressure
        const CPacket& right = only(24);
        EXPECT_EQ(right._action, (1 << BIKEACTION_RIGHT_TURN));
        EXPECT_EQ(right._parms[3], 234);
        const CPacket& left = only(28);
        EXPECT_EQ(left._action, (1 << BIKEACTION_LEFT_TURN));
        EXPECT_EQ(left._parms[2], 234);
        const CPacket& half = only(32);
        const s32 v = stickX[32];
        EXPECT_GT(v, 10);
        EXPECT_LT(v, 127);
        EXPECT_EQ(half._parms[3], 2 * (v - 10)) << "stick " << v;
        EXPECT_EQ(only(36)._action, 0);
    }
    delete model;
    kvControlDestroyVirtualPads();
    host::options().padScript.clear();
}

} // namespace

namespace {

// The same path into a real bike on "o01.bin": the amounts the bike takes from the packets, and a stunt
// asked for in the air through the disc's stunt tree.
class PadScriptBike : public HalTest {};

TEST_F(PadScriptBike, TheBikeTakesThePadsAmountsAndItsStunt) {
    const std::string path = host::options().memcard + "/bike.pad";
    // Fields: accelerate; full right, full left, half right; then in the air stunt A (l2) with a flick
    // left (Barhop), held on its node until it commits.
    std::ofstream(path) << "20 0 cross=60\n"
                           "24 0 lx=255\n"
                           "28 0 lx=0\n"
                           "32 0 lx=192\n"
                           "36 0\n"
                           "80 0 l2\n"
                           "84 0 l2 lx=0\n"
                           "88 0 l2\n"
                           "120 0\n";
    host::options().padScript = path;
    kvtest::startPads();
    {
        x_InitMATH();
        RaceTrack track("o01.bin", 1);
        ASSERT_TRUE(track.ok());
        Racers& racers = *track.racers;
        ASSERT_NE(racers.pack, nullptr);
        HavokBike* bike = racers.initRacer(0, 0);
        racers.placeOnSpline(0, 2000);
        CFileManager& fm = *CFileManager::fileManagerPtr;
        int bikeId = racers.bikeId[0];
        ASSERT_NE(CStuntMgr::initialize(fm.loadSubFile(racers.pack, 244), 1, &bikeId,
                                        fm.getSubFileLength(racers.pack, 244)),
                  nullptr);
        CModel* model = CModel::modelPtr;
        model->updatesPerFrame = 2;
        CRQGameController g(0, 0);
        g.setBikeId(bikeId);
        g._activeObject = bikeId;
        g.setState(STATE_BIKE);
        std::map<uint64_t, s32> accel, right, left, stick;
        s32 stunt = -1;
        while (ee::fieldCount() < 130) {
            const uint64_t f = ee::fieldCount();
            while (ee::fieldCount() == f) ee::pump();
            if (ee::fieldCount() == 60) { // up in the air, 30 kit units above the ground
                bike->position.y -= 3000;
                bike->updateHavokFromModelObject();
            }
            std::vector<CPacket> packets;
            g.ProcessInput(packets);
            model->updateCount = 0;
            for (int step = 0; step < 2; ++step) {
                model->processPackets(packets, globalTime);
                model->update(globalTime);
                globalTime += 0.02f;
            }
            const uint64_t now = ee::fieldCount();
            accel[now] = bike->checkMessage(BIKEACTION_ACCEL) ? bike->pressed[BIKEACTION_ACCEL] : -1;
            right[now] =
                bike->checkMessage(BIKEACTION_RIGHT_TURN) ? bike->pressed[BIKEACTION_RIGHT_TURN] : -1;
            left[now] = bike->checkMessage(BIKEACTION_LEFT_TURN) ? bike->pressed[BIKEACTION_LEFT_TURN] : -1;
            stick[now] = g._currentAnalogData[0];
            if (stunt < 0 && bike->checkMessage(BIKEACTION_STUNT)) stunt = bike->pressed[17];
        }
        EXPECT_EQ(accel[20], 255);
        EXPECT_EQ(right[24], 238); // trunc(50 + 0.8039216 x 234)
        EXPECT_EQ(left[28], 238);
        const s32 b = 2 * (stick[32] - 10);
        EXPECT_EQ(right[32], b < 51 ? 0 : static_cast<s32>(50 + 0.8039216f * b)) << "stick " << stick[32];
        EXPECT_EQ(stunt, STUNT_BARHOP);
        delete CStuntMgr::theStuntMgr;
        CStuntMgr::theStuntMgr = nullptr;
    }
    kvControlDestroyVirtualPads();
    host::options().padScript.clear();
}

} // namespace
