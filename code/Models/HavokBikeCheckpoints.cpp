// Progress around the course: checkpoints of the terrain map (gates on desert courses), off-track
// ground, laps and the wrong-way warning, with the display codes the in-race display reads.
#include "Bases/MODEL/model.h"
#include "Common/DemoLoopManager.h"
#include "GameOptions.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "Physics/TerrainType.h"
#include "RqGame.h"
#include "base/x_printf.h"
#include "base/x_vector.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

namespace {

// Without game options the course counts as desert: gates are tested instead of map checkpoints,
// and the wrong-way warning cannot start.
TrackType trackType() { return CRqGame::gameOptions ? CRqGame::gameOptions->trackType : TRACKTYPE_BAJA; }

bool racingCourse() { return trackType() == TRACKTYPE_INDOOR || trackType() == TRACKTYPE_OUTDOOR; }

bool freeRide() {
    return CRqGame::gameOptions && (CRqGame::gameOptions->_cheatList & (1u << CHEAT_FREE_RIDE));
}

bool demoRunning() {
    return CDemoLoopManager::DLManPtr && CDemoLoopManager::DLManPtr->getDemoLoopState() != DL_DISABLED;
}

// p carried into the frame whose rotation is `rot` (row vectors) and whose origin is `origin`.
rqVector3d intoFrame(const _matrix4& rot, const rqVector3d& origin, const rqVector3d& p) {
    const rqVector3d d = p - origin;
    rqVector3d out(0, 0, 0);
    out.x = rot.M[0][0] * d.x + rot.M[0][1] * d.y + rot.M[0][2] * d.z;
    out.y = rot.M[1][0] * d.x + rot.M[1][1] * d.y + rot.M[1][2] * d.z;
    out.z = rot.M[2][0] * d.x + rot.M[2][1] * d.y + rot.M[2][2] * d.z;
    out.pad = 0;
    return out;
}

} // namespace

// Runs the gate or the map test on the path from lastPos to bikePos. isOffTrack has to be set
// before that test, because passing a map checkpoint clears it again.
void HavokBike::checkPoint() {
    CTerrainType* map = getTerrainTypePtr();
    const u32 type = map->getTypeAtPoint(bikePos.x, bikePos.z);
    // Off-track ground is 59 .. 107 (offHardpack up to the last off-track wet surface); 58 is not.
    isOffTrack = crashState == 0 && type >= CTerrainType::offHardpack && type < CTerrainType::special ? 1 : 0;
    if (trackType() == TRACKTYPE_BAJA)
        checkCurrentGate();
    else
        checkTerrainPoint();
    // Must come last: both tests read lastPos as the start of the path.
    lastPos = bikePos;
}

// Walks the level path from lastPos in strides of half a grid cell and looks up the checkpoint
// number and ground type under each sample.
void HavokBike::checkTerrainPoint() {
    CTerrainType* map = getTerrainTypePtr();
    const f32 grid = static_cast<f32>(CSubtileModel::gridSize > 0 ? CSubtileModel::gridSize : 1);
    rqVector3d path = bikePos - lastPos;
    path.y = 0;
    f32 d;
    rqMathVectorLength(&d, &path);
    rqVector3d step(0, 0, 0);
    s32 samples = 1;
    // A bike that has not moved is sampled once, at lastPos; the test also avoids dividing by
    // zero.
    if (d > 0) {
        step = path * (0.5f * grid / d);
        samples = static_cast<s32>(0.5f * d / grid) + 1;
    }
    const TrackType kind = trackType();
    rqVector3d at = lastPos;
    for (s32 i = 0; i < samples; ++i, at = at + step) {
        const u32 c = map->getCheckPoint(at.x, at.z);
        // currentCheckPoint may rise inside the loop, so one call can pass several consecutive
        // checkpoints.
        if (c == currentCheckPoint) {
            bool counts = true;
            if (kind == TRACKTYPE_BAJA) { // not in flight high over the ground (y is down)
                f32 ground;
                getGroundSample(bikePos.x, bikePos.z, &ground, nullptr);
                counts = bikePos.y >= ground - 500.0f;
            }
            if (counts) {
                currentCheckPoint += 1;
                checkPointAdvance = 0, isOffTrack = 0, silentCount = 0;
                trackToHudOffTrack = 8;
                trackToHudMissedCheckPoint = 12;
            }
        } else if (c < 255 && c > currentCheckPoint) {
            // Only a bike still waiting for checkpoint 0 gets here: meeting 9 sets _dropDead to 9,
            // while meeting 3 is a miss.
            if (currentCheckPoint == 0 && c >= 6) {
                map->_dropDead = c; // the numbers from c on belong to the lap's end: they no longer count
            } else if (kind == TRACKTYPE_INDOOR || kind == TRACKTYPE_OUTDOOR) {
                checkPointAdvance = 1;
                if (!isCPU) {
                    if (freeRide()) {
                        checkPointAdvance = 0;
                    } else {
                        x_printf("Missed checkpoint: %d, at %d\n", static_cast<s32>(currentCheckPoint),
                                 static_cast<s32>(c));
                        trackToHudMissedCheckPoint = 10;
                    }
                } else {
                    // The frame count restarts only when silentCount was clear, so repeated misses
                    // extend one running count.
                    if (!silentCount) silentCountFrames = 0;
                    silentCount = 1;
                }
            }
        }
        // Each sample overwrites crashTerrainType, so the last one decides.
        const u32 here = map->getTypeAtPoint(at.x, at.z);
        crashTerrainType =
            (here == CTerrainType::crash_begin || here == CTerrainType::crash_end) ? here : terrainType;
    }
}

// Tests the path against the box of the next gate only, and passes at most one gate per call.
void HavokBike::checkCurrentGate() {
    CModel* model = CModel::modelPtr;
    CWorldModel* world = model ? getWorldModel(model->worldId) : nullptr;
    const s32 gates = world ? world->gateSize : 0;
    // The negative test comes first because the cast would turn a negative count into a huge one.
    // With no model or world the count is 0, so the function returns here before world is used.
    if (gates < 0 || currentCheckPoint >= static_cast<u32>(gates) || currentCheckPoint >= 25) {
        getTerrainTypePtr()->_dropDead = currentCheckPoint - 1; // every gate ridden
        return;
    }
    CBoundingModelObject& gate = world->gateObjects[currentCheckPoint];
    const CBoundingBox* box = gate.getBounds();
    _matrix4 rot;
    Q_SetupMatrix(&gate.qOrientation, &rot);
    // The box limits are in the gate's own axes, so both ends of the path are carried there before
    // comparing.
    const rqVector3d now = intoFrame(rot, gate.position, bikePos);
    const rqVector3d before = intoFrame(rot, gate.position, lastPos);

    const bool xLong = box->maxX - box->minX > box->maxZ - box->minZ;
    const f32 longMin = xLong ? box->minX : box->minZ, longMax = xLong ? box->maxX : box->maxZ;
    const f32 shortMin = xLong ? box->minZ : box->minX, shortMax = xLong ? box->maxZ : box->maxX;
    // t runs back from the present position (0) to the last one (1) in tenths. The limit is 1.1
    // because the rounded sum can land just above 1, which would drop the last sample.
    for (f32 t = 0; t < 1.1f; t += 0.1f) {
        const rqVector3d p = now * (1.0f - t) + before * t;
        // The first two limits are drawn in by 150 at both ends: -600 to 600 leaves -450 to 450,
        // and a span of 300 or less can't be passed.
        if (p.x > longMin + 150.0f && p.x < longMax - 150.0f && p.y > box->minY && p.z > shortMin &&
            p.z < shortMax) {
            currentCheckPoint += 1;
            flags |= 1u << BIKE_PASSED_GATE;
            return;
        }
    }
}

// Lap 0 resets just the lap number; any other value also closes the running lap and restarts the
// checkpoints.
void HavokBike::setCurLap(int lapNum) {
    if (lapNum == 0) {
        curLap = 0;
        return;
    }
    bikeStats.setLapTime(globalTime);
    bikeStats._currentLapTimeStamp = globalTime;
    // Has to read currentCheckPoint before it is zeroed: after 12 gates _dropDead becomes 11.
    if (trackType() == TRACKTYPE_BAJA) getTerrainTypePtr()->_dropDead = currentCheckPoint - 1;
    currentCheckPoint = 0;
    // Equality means the finish time is taken on reaching that lap number, not on later ones.
    if (CRqGame::gameOptions && lapNum == CRqGame::gameOptions->duration)
        bikeStats.finishTime = bikeStats.raceTime;
    curLap = lapNum;
}

// Starting and clearing the warning use different limits, so it doesn't flicker at the edge.
void HavokBike::maybeFlashWrongWay(const rqVector3d& rightWay, const rqVector3d& rightPos) {
    const f32 p = forwardDir * rightWay;
    f32 d2;
    rqMathVectorDistanceSquared(&d2, &position, &rightPos);
    // Distances are squared: 9000000 is 3000 units and 12250000 is 3500. This branch precedes the
    // crash and course tests, so a warning can clear in any state.
    if (p > 0 && d2 < 9000000.0f) {
        silentCount = 0;
        flashWrong = 0;
        trackToHudWrongWay = 4;
        return;
    }
    if (crashing || recovering) return;
    // A set flashWrong keeps the warning up until the branch above clears it. At 3200 units with p
    // = 0.5, nothing starts and nothing clears.
    if (!(p < -0.7f || flashWrong || d2 > 12250000.0f)) return;
    if (!racingCourse() || demoRunning() || inAir) return;
    // Computer riders get the silent count instead of a display code.
    if (isCPU) {
        if (!silentCount) silentCountFrames = 0;
        silentCount = 1;
    } else if (!freeRide()) {
        flashWrong = 1;
        trackToHudWrongWay = 1;
    }
}
