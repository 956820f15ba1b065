// A bike without kit objects (but with the wheel component, radius 0.36) over a hand-made world of 2 x 2
// tiles (22400 units square, 50-unit cells) whose ground the test shapes; indoor track.
#pragma once
#include "GameOptions.h"
#include "Models/HavokBike.h"
#include "Models/Ramps.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "tests/code/world/world_fixture.h"

#include <cmath>
#include <functional>

constexpr float kDeg = 57.29578f;
constexpr float kGroundY = -100.0f; // the flat ground
constexpr float kRadius = 36.0f;    // wheel radius, world units

inline float slopeDeg(float risePerCell) { return std::atan(risePerCell / 50.0f) * kDeg; }

class BikeWorld : public WorldFixture {
  protected:
    CGameOptions options;
    HavokBike bike;
    Havok::DefaultWheels* wheels = nullptr;

    void SetUp() override {
        x_InitMATH();
        options.trackType = TRACKTYPE_INDOOR;
        CRqGame::gameOptions = &options;
        Havok::hkDefaultWheelsBP bp;
        bp.m_numWheels = 2;
        bp.m_wheelsAxle[1] = 1;
        bp.m_wheelsRadius[0] = bp.m_wheelsRadius[1] = 0.36f;
        wheels = new Havok::DefaultWheels(bp);
        bike.m_wheels = wheels;
        build(2, 2);
        setGround([](float, float) { return kGroundY; });
    }
    void TearDown() override {
        bike.m_wheels = nullptr;
        delete wheels;
        CRqGame::gameOptions = nullptr;
        delete CRamps::instance;
        CRamps::instance = nullptr;
        WorldFixture::TearDown();
    }

    // Every height sample from the ground y at its world (x, z); heights keep 0.1 units (y = -0.1 raw).
    void setGround(const std::function<float(float, float)>& groundY) {
        for (size_t t = 0; t < tiles.size(); ++t) {
            const s32 tx = static_cast<s32>(t) % 2, tz = static_cast<s32>(t) / 2;
            for (s32 j = 0; j < 4; ++j)
                for (s32 k = 0; k < 4; ++k)
                    for (s32 r = 0; r < 56; ++r)
                        for (s32 c = 0; c < 56; ++c) {
                            const float x = 50.0f * (224 * tx + 56 * k + c),
                                        z = 50.0f * (224 * tz + 56 * j + r);
                            tiles[t]->subtile[4 * j + k].row[r].col[c] =
                                static_cast<u16>(std::lround(-groundY(x, z) * 10.0f));
                        }
        }
    }
    // Level bike heading +z, back wheel at (x, z), each wheel's lowest point `above` the ground there.
    void placeWheels(float x, float z, float frontAbove, float backAbove, float frontGround = kGroundY,
                     float backGround = kGroundY) {
        bike.wheelPos[1] = rqVector3d(x, backGround - backAbove - kRadius, z);
        bike.wheelPos[0] = rqVector3d(x, frontGround - frontAbove - kRadius, z + 168.0f);
    }
    void setAxes(rqVector3d f, rqVector3d u, rqVector3d r) {
        bike.forwardDir = f, bike.upDir = u, bike.rightDir = r;
    }
};
