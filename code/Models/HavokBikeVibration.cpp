// The human player's pad motors driven by the race's events, and the menu's cheat codes applied to the
// bike. Motor 0 is the small motor (on or off), motor 1 the large one (strength 0..255).
#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "Models/BikeSuspension.h"
#include "Models/HavokBike.h"
#include "Models/PowerBands.h"
#include "Models/SpeedBands.h"
#include "RQGameController.h"
#include "RqGame.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool hasFlag(u32 flags, int bit) { return (flags >> bit) & 1u; }

// Rumble strength of an impact scale x (0..1, 3.5 for collisions): 30 at rest, cut to 16 bits, at most 255.
unsigned strengthOf(float x) {
    // An x of 0.5 gives 175, and 1.0 gives 320, which the next line brings down to 255. A sum
    // below zero has no defined conversion to unsigned, so x has to stay above about -0.1.
    const unsigned v = static_cast<u16>(static_cast<unsigned>(30.0f + 290.0f * x));
    return std::min(255u, v);
}

// Hard shaking of a crash: a burst of (1, 200) while the shock counter runs, then random strength
// scaled by k.
void crashShock(HavokBike& b, CRQGameController& pad, float k) {
    if (b.crashShockCounter > 0) {
        --b.crashShockCounter;
        pad.setActuators(1, 200);
        return;
    }
    // The random part runs from 25 to 314 before scaling, so k = 1.5 gives 37 to 471 with the top
    // cut to 255, and k = 0 leaves the large motor still.
    const unsigned v = static_cast<unsigned>(k * static_cast<float>(25 + std::rand() % 290));
    pad.setActuators(0, std::min(255u, v));
}

} // namespace

// In crash state 0 the causes form a priority chain: the first branch that matches decides about
// the motors and hides those below it. The stop logic sits at the end of that chain, so
// stopActuators is reached only on an update without any other cause.
void HavokBike::dualShockUpdate(float _time) {
    if (isCPU || bikeIndex >= 2) return;
    const CGameOptions* opts = CRqGame::gameOptions;
    CRQGameController* pad = CRqGame::controller[bikeIndex];
    if (!opts || !pad || opts->vibrationEnabled[bikeIndex] == 0) return;

    // Runs from the oldest slot down so each value is copied before it is overwritten; counting up
    // would spread entry 0 over the whole history.
    for (int i = 4; i > 0; --i) {
        lastSuspensionForces[i][0] = lastSuspensionForces[i - 1][0];
        lastSuspensionForces[i][1] = lastSuspensionForces[i - 1][1];
    }
    const float f0 = m_suspension ? m_suspension->wheelForce[0] : 0.0f;
    const float f1 = m_suspension ? m_suspension->wheelForce[1] : 0.0f;
    lastSuspensionForces[0][0] = f0;
    lastSuspensionForces[0][1] = f1;
    const float s0 = f0 + f1;
    // With a sum of 120 now and 100, 80, 95 and 110 before, the rises are 20, 40, 25 and 10, so
    // shock becomes 40; a falling force leaves it at 0.
    float shock = 0.0f; // the largest rise of the summed force over the last four updates
    for (int i = 1; i < 5; ++i)
        shock = std::max(shock, s0 - (lastSuspensionForces[i][0] + lastSuspensionForces[i][1]));

    float force = 0.0f;
    if (crashState == 0) {
        crashShockCounter = 0;
        force = s0;
    }
    auto timedRumble = [&](float hold) {
        motorHoldTime = hold;
        motorUseTime = 1;
        motorSaveTime = _time;
    };

    switch (crashState) {
    case 0:
        if (collidedCounter < 3) {
            // An impact scale of 0.1 becomes 0.35 and a strength of 131. No hold is set until the
            // count is 3, when the small motor goes off; above 3 the other causes get their turn.
            pad->setActuators(1, strengthOf(3.5f * objectCollisionImpactScale));
        } else if (collidedCounter == 3) {
            pad->setActuators(0, strengthOf(3.5f * objectCollisionImpactScale));
            timedRumble(0.3f);
        } else if (hasFlag(flags, BIKE_LAND)) {
            pad->setActuators(0, strengthOf(landingImpactScale));
            timedRumble(0.3f);
        } else if (hasFlag(flags, BIKE_PRELOAD)) {
            if (preLoadReportState == 1) {
                timedRumble(0.1f);
                pad->setActuators(0, 140);
            } else if (preLoadPressedCounter != 0) {
                pad->setActuators(0, 95);
            }
        } else if (nitroState != NO_NITRO) {
            if (nitroState == RAMP_UP_NITRO) {
                pad->setActuators(0, 255);
            } else if (nitroState == MID_NITRO) {
                // A fade over one second from the update the fade starts.
                if (motorUseTime == 0) {
                    // motorUseTime serves here as the mark that the fade has begun. This first
                    // update only stamps the start and leaves the motors at their earlier
                    // strength.
                    motorUseTime = 1;
                    motorSaveTime = _time;
                } else {
                    // Half a second in, 255 * (1 - 0.25) gives 191; the clamp keeps the strength
                    // at 0 after a full second instead of letting it go negative.
                    const float e = std::min(1.0f, _time - motorSaveTime);
                    pad->setActuators(0, static_cast<unsigned>(255.0f * (1.0f - e * e)));
                }
            } else if (nitroState == RAMP_DOWN_NITRO) {
                // Drops the mark so that the next fade takes a new start time.
                motorUseTime = 0;
            }
        } else if (bikeState == 5 || bikeState == 6) {
            pad->setActuators(0, 80);
        } else if (bikeState == 7 || bikeState == 8) {
            pad->setActuators(0, 120);
        } else if (force > 100 && !inAir && shock > 30 && bikeLandCounter >= 31) {
            // force is above 100 here, so the result lies between 120 and 153; a force of 150
            // gives 150.
            pad->setActuators(0, static_cast<unsigned>(0.6f * std::min(255.0f, 100.0f + force)));
            timedRumble(0.05f);
        } else if (terrainType >= 59 && terrainType <= 107) {
            pad->setActuators(0, 85);
        } else if (motorUseTime != 0) {
            // A landing hold of 0.3 begun at 10.0 ends on the first update at or after 10.3.
            if (_time - motorSaveTime >= motorHoldTime) {
                motorUseTime = 0;
                pad->stopActuators();
            }
        } else if (pad->isActuatorAlive()) {
            pad->stopActuators();
        }
        break;
    case 1:
        // The counter is held at 25 while worldEdgeCrashState is 0, so the burst covers the 25
        // updates that follow and the random shaking takes over after it.
        if (worldEdgeCrashState == 0)
            crashShockCounter = 25;
        else
            crashShock(*this, *pad,
                       1.5f * getSlopePoint(0, 1, 15, 1, 90, 0, static_cast<float>(worldEdgeCrashCounter)));
        break;
    case 2:
    case 3:
        if (crashBikeHit || crashRiderHit) crashShockCounter = 15;
        crashShock(*this, *pad, 1.5f * getSlopePoint(0, 1, 15, 1, 90, 0, static_cast<float>(crashCounter)));
        break;
    default: break;
    }
}

// Each cheat is one bit of _cheatList, and the blocks run in a fixed order where later ones
// overwrite earlier ones: with maximum attributes and extra torque both on, maximumSpeed ends at
// 120, not 81.
void HavokBike::cheatInit() {
    const CGameOptions* opts = CRqGame::gameOptions;
    if (!opts) return;
    auto on = [&](CheatName c) { return (opts->_cheatList >> c) & 1u; };
    const bool human = isCPU == 0;

    if (on(CHEAT_MAX_ATTRIBUTES) && human) {
        cheats.maxAttributes = 1;
        attributes.maximumSpeed = 81.0f;
        attributes.nitroMaximumSpeed = 81.0f + 30.0f;
        attributes.cpuMaximumSpeed = 1.6f * 81.0f;
        attributes.cpuMaximumSpeedInAir = 81.0f;
        filteredMaxSpeed = 81.0f;
        maxSpeedFilter.lo0 = filteredMaxSpeed;
        maxSpeedFilter.lo1 = 0.0f;
        if (bikeSpeedBand) {
            bikeSpeedBand->setTurbo(0, 40, 2.0f);
            bikeSpeedBand->setTurbo(40, 65, 2.0f);
            bikeSpeedBand->setTurbo(65, 75, 2.0f);
        }
        attributes.landingSpeedRecoveryJumps = 1.0f;
        attributes.landingSpeedRecoveryWhoops = 1.0f;
        attributes.traction = 2;
        attributes.corneringPercent = 1.2f;
        attributes.corneringPercentAdd1 = 0.1f;
        attributes.corneringPercentAdd1Time = 180.0f;
        attributes.corneringPercentAdd2 = 0.1f;
        attributes.corneringPercentAdd2Time = 240.0f;
        attributes.jumpSpeedTolerance = 30.0f;
        attributes.jumpSpeedPercent = 100;
        attributes.stability = 2.0f;
        const bool rough = opts->trackType == TRACKTYPE_BAJA || opts->trackType == TRACKTYPE_FREESTYLE;
        attributes.stabilityChangeInVel = rough ? 4.0f : 6.0f;
        attributes.objectDeltaSpeedTolerance = 30.0f;
        attributes.otherBikeDeltaSpeedTolerance = 40.0f;
        attributes.stabilityScale = 1.1f;
        attributes.invStabilityScale = 0.9f;
        attributes.stuntAdvantageScale = 1.0f;
        speedScale = 1.0f;
    }
    if (on(CHEAT_MOON_GRAVITY)) {
        cheats.moonGravity = 1;
        // y points down, so a positive value pulls toward the ground. The bike's own copy and the
        // toolkit's vector have to match, since the world-edge throw works out its speed from the
        // bike's copy.
        gravity = 7.5537f; // half of 15.1074
        CModel* model = CModel::getModelPtr();
        if (model && model->havokToolkit)
            model->havokToolkit->getDefaultSubspace()->setGravity(Havok::Vector3(0, gravity, 0));
    }
    if (on(CHEAT_UNLIMITED_NITROS) && human) {
        cheats.unlimitedNitros = 1;
        nitrosAvailable = 5;
    }
    if (on(CHEAT_EXTREME_ACCELERATION) && human) {
        cheats.extremeAcceleration = 1;
        if (bikeSpeedBand) {
            // Bands set by the maximum attributes block would otherwise remain beside the single
            // wide one.
            bikeSpeedBand->clearTurbo();
            bikeSpeedBand->setTurbo(0, 130, 10.0f);
        }
    }
    if (on(CHEAT_BOUNCY_BIKE)) cheats.flubberTires = 1;
    if (on(CHEAT_INVINCIBLE) && !human) cheats.invincible = 1;
    if (on(CHEAT_EXTRA_TORQUE) && human) {
        cheats.extraTorque = 1;
        attributes.maximumSpeed = 120.0f;
        attributes.nitroMaximumSpeed = 120.0f;
        if (bikePowerBand) {
            bikePowerBand->setTorque(0, 0);
            bikePowerBand->setTorque(1000, 3500);
            bikePowerBand->setTorque(9000, 3500);
            bikePowerBand->setTorque(10000, 0);
        }
        if (bikeSpeedBand) {
            static const struct {
                u32 speed;
                f32 boost;
            } boost[] = {{0, 3.0f},   {10, 1.8f},  {20, 1.6f},  {30, 1.4f}, {40, 1.2f},
                         {50, 1.0f},  {60, 1.0f},  {70, 1.0f},  {80, 1.0f}, {90, 1.0f},
                         {100, 0.8f}, {110, 0.5f}, {120, 0.2f}, {130, 0.0f}};
            for (const auto& p : boost) bikeSpeedBand->setBoost(p.speed, p.boost);
        }
    }
}
