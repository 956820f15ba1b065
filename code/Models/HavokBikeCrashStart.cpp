// Entry into a crash and the services the crash state machine uses: accepting a crash request, stopping
// the riding physics for the world-edge throw, damping the crash body, looking for world objects near a
// reset position and undoing the crash's collision and constraint changes at the reset.
// World units, y down (up = (0, -1, 0)); kit units per second.
#include "Bases/MODEL/model.h"
#include "Bases/VIEW/camera.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "GameOptions.h"
#include "Models/AngularConstraint1D.h"
#include "Models/BikeDriverInput.h"
#include "Models/BikeSuspension.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "Models/HavokBikeCrash.h"
#include "RqGame.h"
#include "base/x_math.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

namespace bikecrash {

void setPhantom(Havok::RigidBody* body, bool phantom) {
    if (!body) return;
    for (Havok::Primitive* p : body->getCollidableList()) p->m_isPhantom = phantom;
}

void suspendRidingInput(HavokBike* b) {
    if (Havok::DriverInputComponent* in = b->vehicle ? b->vehicle->m_driverInput : nullptr)
        in->m_steeringWheelInput = in->m_brakePedalInput = in->m_acceleratorPedalInput = 0;
    b->suspendBikePacket = 1;
    // The packet is copied before the end of this method clears it; in the other order a zero
    // packet would be parked.
    b->suspendedBikePacket = b->bikePacket;
    for (int i = 0; i < 19; ++i) b->suspendedPressed[i] = b->pressed[i];
    b->bikePacket = 0;
}

// Hands setCenterOfMass the stored shift negated, so (0, 0.2, 0) is answered with (0, -0.2, 0).
// The stored shift is cleared afterwards, so a second call passes a zero shift.
void undoCentreOfMassShift(HavokBike* b) {
    b->setCenterOfMass(b->centerOfMass * -1.0f);
    b->centerOfMass = rqVector3d(0, 0, 0);
    b->comShiftState = b->lastComShiftState = 0;
}

// Pairs this racer's two groups with both groups of each other racer, straight and crossed, for at
// most 8 racers. recover() takes these pairs and the world groups off again.
void crashCollisionsOn(HavokBike* b) {
    Havok::CollisionDetector* cd = CModel::getModelPtr()->havokToolkit->getDefaultCollisionDetector();
    const int B = static_cast<int>(b->bikeCollisionGroup), R = static_cast<int>(b->riderCollisionGroup);
    const u32 racers = CRqGame::numOfTotalRacers < 8 ? CRqGame::numOfTotalRacers : 8;
    for (u32 i = 0; i < racers; ++i) {
        if (i == b->bikeIndex) continue;
        const int oB = static_cast<int>(bikeCollisionGroups[i]),
                  oR = static_cast<int>(riderCollisionGroups[i]);
        cd->enableCollisionGroups(B, oB), cd->enableCollisionGroups(R, oR);
        cd->enableCollisionGroups(B, oR), cd->enableCollisionGroups(R, oB);
    }
    cd->enableCollisionGroups(R, 3), cd->enableCollisionGroups(R, 5);
    if (!b->isCPU) cd->enableCollisionGroups(R, 2), cd->enableCollisionGroups(R, 4);
}

void releaseCrashBody(HavokBike* b) {
    b->crashBike->setPinned(false);
    b->crashBike->setActive(true, true);
    b->setCrashBikeCollision(true); // a computer bike's crash body stops being a phantom
}

void setRaceCameraMode(HavokBike* b, int mode) {
    const bool own = CRqGame::splitScreen ? b->bikeIndex <= 1 : b->bikeIndex == 0;
    CModel* model = CModel::getModelPtr();
    if (!own || b->cameraId < 0 || static_cast<size_t>(b->cameraId) >= model->objects.size()) return;
    if (CCamera* camera = dynamic_cast<CCamera*>(model->objects[b->cameraId])) camera->SetMode(mode);
}

// Closes the time account before the tag goes: with startTimeIt 100 and globalTime 460,
// totalTimeIt grows by 360. whosIt becomes -1 last because the comparisons need it. Choosing the
// next bike is left to the caller: startCrash resets the icon, checkForWorldEdgeCrash names the
// other bike of the pair.
bool dropTag(HavokBike* b) {
    const CGameOptions* options = CRqGame::gameOptions;
    if (!options || !options->tagMode || CRqGame::whosIt != static_cast<s32>(b->bikeIndex)) return false;
    if (static_cast<s32>(b->bikeStats.index) == CRqGame::whosIt)
        b->bikeStats.totalTimeIt += globalTime - b->bikeStats.startTimeIt;
    b->bikeStats.startTimeIt = -1;
    CRqGame::whosIt = -1;
    return true;
}

Havok::Vector3 capped(const Havok::Vector3& v, f32 max) {
    const f32 len = v.length();
    return len > max ? v * (max / len) : v;
}

} // namespace bikecrash

namespace {

rqVector3d rq(const Havok::Vector3& v) { return rqVector3d(v.x, v.y, v.z); }
Havok::Vector3 kit(const rqVector3d& v) { return Havok::Vector3(v.x, v.y, v.z); }

f32 clampAbs(f32 v, f32 max) { return v > max ? max : v < -max ? -max : v; }

// The hull of a world object type, or none when its description or hull is missing.
CHavokCollide* typeHull(s32 descId) {
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descId);
    if (!desc || desc->collisionIdList.empty()) return nullptr;
    return CResourceStorage<CHavokCollide>::instance.get(static_cast<s32>(desc->collisionIdList[0]));
}

} // namespace

// Types 5 and 6 pass the invincible cheat and the limit on computer bikes, but like the others
// they are refused while a crash or world-edge throw runs and until postCrashCounter reaches 180.
// An accepted request sets crashState to 2, so later requests in the same step return early.
void HavokBike::startCrash(unsigned type) {
    const bool forced = type == 5 || type == 6;
    if (crashState == 1) return;
    if (cheats.invincible && !forced) return;
    if (isCPU && !forced) {
        int others = 0;
        for (u32 i = 0; i < CRqGame::numOfTotalRacers && i < 8; ++i)
            if (CRqGame::bike[i] && CRqGame::bike[i] != this && CRqGame::bike[i]->crashState != 0) ++others;
        if (others >= 2) return;
    }
    if (crashState != 0) return;
    if (postCrashCounter < 180) return;

    if (isCPU && chassis && crashBike)
        crashBike->setDisplayToWorldTransform(chassis->getDisplayToWorldTransform());
    // Speed and direction come from different samples: the largest stored speed, so that speed
    // already lost in the impact does not shorten the result, along the direction of
    // lastVelocity[5].
    f32 preCrashVelocityMag = 0;
    for (f32 m : lastVelocityMag)
        if (m > preCrashVelocityMag) preCrashVelocityMag = m;
    rqVector3d dir = lastVelocity[5];
    rqMathVectorNormalize(&dir);
    preCrashVelocity = dir * preCrashVelocityMag;
    crashUpDir = upDir, crashForwardDir = forwardDir, crashRightDir = rightDir;
    crashState = 2;
    // A nonzero collisionObjectCounter turns the requested type into 2, so a request of 0 or 5 is
    // stored as 2. The counter may be cleared only after this line.
    crashType = type != 2 && collisionObjectCounter != 0 ? 2 : type;
    collisionObjectCounter = 0, willCrashFlag = 0, inStunt = 0, lockSuspension = 1;

    if (bikecrash::dropTag(this)) CRqGame::resetTagIcon(); // the next to take the icon is it
}

// Zeroes both copies of the wheel spin, the bike's own and the kit's, and takes the csolver action
// out until recover() adds it back.
void HavokBike::crash() {
    for (int i = 0; i < 2; ++i) wheelInfo[i].m_spinVelocity = 0;
    if (m_wheels)
        for (int i = 0; i < 2; ++i) m_wheels->m_wheelInfo[i].m_spinVelocity = 0;
    if (rc && csolver) rc->removeAction(csolver);
    crashExtraGravity = 0;
}

// Splits the spin into parts about the bike's up, forward and right axes, bounds each part and
// puts the sum back. This keeps an unbounded spin unchanged only while the axes are perpendicular
// unit vectors.
void HavokBike::dampenCrashVelocity(Havok::RigidBody* rb) {
    if (!rb) return;
    const rqVector3d w = rq(rb->m_angularVelocity);
    f32 up = w * upDir, forward = w * forwardDir, right = w * rightDir;
    // For the first 10 counts the spin about the forward axis is raised to at least 9.26 (20 /
    // 2.16) with its sign kept; a zero spin turns positive. The limit below comes after this and
    // can cut it again.
    if (crashCounter < 10 && x_fabs(forward) < 9.259259f) forward = forward < 0 ? -9.259259f : 9.259259f;
    // The pairs are count and limit: 20 at 0, 10 at 60 and 5 at 180, which divided by 2.16 are
    // 9.26, 4.63 and 2.31.
    const f32 maxAngVel = getSlopePoint(0, 20, 60, 10, 180, 5, static_cast<f32>(crashCounter)) / 2.16f;
    up = clampAbs(up, maxAngVel), forward = clampAbs(forward, maxAngVel), right = clampAbs(right, maxAngVel);
    rb->m_angularVelocity = kit(upDir * up + forwardDir * forward + rightDir * right);
    rb->m_friction = getSlopePoint(0, 1, 120, 1, 300, 0.25f, static_cast<f32>(crashCounter));

    Havok::Vector3 v = rb->m_linearVelocity;
    if (v.y < -6.944444f) v.y = -6.944444f; // 7.5 / 1.08 upward
    if (v.y > 13.888888f) v.y = 13.888888f; // 15 / 1.08 downward
    f32 maxVelocity = 13.888888f;
    if (crashState != 1) {
        f32 d2 = 0;
        rqMathVectorDistanceSquared(&d2, &bikePos, &crashPos);
        rqVector3d now(linearVelocity.x, 0, linearVelocity.z),
            before(preCrashVelocity.x, 0, preCrashVelocity.z);
        rqMathVectorNormalize(&now);
        rqMathVectorNormalize(&before);
        // 3240000 is 1800 squared, and a dot product under -0.5 means the two flat directions are
        // more than 120 degrees apart.
        if (d2 > 3240000.0f && now * before < -0.5f) maxVelocity = 4.6296296f; // sliding back: 5 / 1.08
    }
    const f32 horizontal = x_sqrt(v.x * v.x + v.z * v.z);
    if (horizontal > 13.888888f) {
        v.x *= maxVelocity / horizontal;
        v.z *= maxVelocity / horizontal;
    }
    rb->m_linearVelocity = v;

    // Until there is a valid rest position the spin is kept at 2.31 or more, equal to the lowest
    // limit above (5 / 2.16). A zero spin has no direction to scale, so it gets one about x.
    if (!validCrashRestPos) {
        const f32 len = rb->m_angularVelocity.length();
        if (len == 0)
            rb->m_angularVelocity = Havok::Vector3(2.3148148f, 0, 0);
        else if (len < 2.3148148f)
            rb->m_angularVelocity = rb->m_angularVelocity * (2.3148148f / len);
    }
    // Multiplying by the mass makes the pull an acceleration of 5 whatever the body weighs;
    // positive y is down.
    if (crashDistToGround < 100 && crashMoving) rb->m_forceAccum.y -= 5.0f * rb->m_mass;
}

// Searches the subtiles under pos and under four points 1000 units away on both axes. Distances
// are measured from pos itself, so the offsets only choose which subtiles are searched.
bool HavokBike::nearObjects(rqVector3d pos) {
    CModel* model = CModel::getModelPtr();
    CWorldModel* world = getWorldModel(model->worldId);
    const s32 tile = CSubtileModel::tileSize, sub = CSubtileModel::subtileSize;
    if (!world || tile <= 0 || sub <= 0) return false;
    const f32 offsets[5][2] = {{0, 0}, {1000, 1000}, {-1000, -1000}, {1000, -1000}, {-1000, 1000}};
    s32 seen[5] = {-1, -1, -1, -1, -1};
    int recorded = 0;
    bool near = false;
    for (const auto& o : offsets) {
        const f32 x = pos.x + o[0], z = pos.z + o[1];
        // A point off the world's low edges names no subtile of its own.
        if (!(x >= 0 && z >= 0 && x < 2.1e9f && z < 2.1e9f)) continue;
        const s32 X = static_cast<s32>(x), Z = static_cast<s32>(z);
        const s32 column = X / tile, row = Z / tile;
        s32 index = -1;
        // A tile holds 16 subtiles in 4 rows of 4. In a world 4 tiles wide, column 2, row 1,
        // subtile row 3 and subtile column 1 give (2 + 4) * 16 + 12 + 1 = 109.
        if (column < CWorldModel::worldWidthInTiles && row < CWorldModel::worldDepthInTiles)
            index = (column + row * CWorldModel::worldWidthInTiles) * 16 + ((Z - row * tile) / sub) * 4 +
                    (X - column * tile) / sub;
        bool again = false;
        // Four slots are enough, since at the fifth point at most four subtiles are recorded. An
        // index of -1 matches an empty slot and is skipped too; with no slot empty, the range test
        // below stops it.
        for (int k = 0; k < 4; ++k) again = again || seen[k] == index;
        if (again) continue;
        if (recorded < 5) seen[recorded++] = index;
        if (index < 0 || index > 255 || static_cast<size_t>(index) >= world->stmList.size()) continue;
        const CSubtileModel* stm = world->stmList[index];
        if (!stm) continue;
        for (s32 t = 0; t < CSubtileModel::numObjects && static_cast<size_t>(t) < stm->objectList.size();
             ++t) {
            const u32* first = stm->objectList[t];
            if (!first) continue;
            const CHavokCollide* hull = typeHull(CSubtileModel::firstObjectId + t);
            if (!hull) continue;
            // Squares are added, not lengths: 40000 is 200 squared, so a hull radius of 300 gives
            // 130000, a reach of about 361 units rather than 500.
            const f32 limit = 40000.0f + hull->radius * hull->radius;
            const u32 count = first[-4]; // the block's count stands 16 bytes before its first record
            for (u32 k = 0; k < count; ++k) {
                const f32* place = reinterpret_cast<const f32*>(first + 8 * k);
                const f32 dx = place[0] - pos.x, dy = place[1] - pos.y, dz = place[2] - pos.z;
                if (dx * dx + dy * dy + dz * dz < limit) near = true;
            }
        }
    }
    return near;
}

// Undoes crashCollisionsOn, crash() and the suspension lock of startCrash. Groups 2 and 4 go off
// for a computer bike as well, though crashCollisionsOn does not switch them on there.
void HavokBike::recover() {
    leanPercent = 0;
    Havok::CollisionDetector* cd = CModel::getModelPtr()->havokToolkit->getDefaultCollisionDetector();
    const int B = static_cast<int>(bikeCollisionGroup), R = static_cast<int>(riderCollisionGroup);
    cd->disableCollisionGroups(B, R);
    const u32 racers = CRqGame::numOfTotalRacers < 8 ? CRqGame::numOfTotalRacers : 8;
    for (u32 i = 0; i < racers; ++i) {
        if (i == bikeIndex) continue;
        const int oB = static_cast<int>(bikeCollisionGroups[i]),
                  oR = static_cast<int>(riderCollisionGroups[i]);
        cd->disableCollisionGroups(B, oB), cd->disableCollisionGroups(B, oR);
        cd->disableCollisionGroups(R, oR), cd->disableCollisionGroups(R, oB);
    }
    for (int g : {2, 4, 3, 5}) cd->disableCollisionGroups(R, g);
    if (rc && csolver) rc->addAction(csolver, 0);
    if (constraint) constraint->setAngle(0);
    lockSuspension = 0;
    crashExtraGravity = 0;
}
