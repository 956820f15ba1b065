/*
 * Moves the rider's body through a crash and names its posture. update runs one step function per
 * call, chosen by riderState: 0 follows the bike's orientation, 2 waits beside the crashed bike, 3
 * launches, 4 tumbles freely, 5 stays frozen until the bike's crashState is 0 and leads back to 0;
 * 1 is the world-edge tumble and joins at 4. Each free step reads the body's pose, refreshes the
 * axes, measures the ground and only then judges the posture, since each stage uses the one
 * before. Poses copied either way pass validPositionOrientationCheck, which can put body and model
 * back.
 */
#include "Models/RiderModel.h"

#include "Bases/MODEL/model.h"
#include "Common/CastMemo.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Models/GroundSample.h"
#include "Models/HavokBike.h"
#include "base/x_math.h"
#include "base/x_printf.h"
#include "base/x_vector.h"
#include "particle/random.h"

namespace {

constexpr f32 kMaxThrowSpeed = 13.888889f; // 30 / 2.16, kit units/s
constexpr f32 kMaxRise = -4.6296296f;      // -10 / 2.16
constexpr f32 kMaxFall = 9.2592592f;       // 20 / 2.16
constexpr f32 kSlow = 2.3148148f;          // 5 / 2.16
constexpr f32 kRollStart = 6.9444444f;     // 15 / 2.16
constexpr f32 kMoving = 0.46296296f;       // 1 / 2.16
constexpr f32 kMaxSpin = 37.037037f;       // 80 / 2.16, rad/s
constexpr f32 kStill = 0.9259259f;         // 2 / 2.16

Havok::Vector3 kit(const rqVector3d& v) { return Havok::Vector3(v.x, v.y, v.z); }
rqVector3d rq(const Havok::Vector3& v) { return rqVector3d(v.x, v.y, v.z); }
f32 lengthOf(const rqVector3d& v) { return x_sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// v scaled down to at most max long.
Havok::Vector3 capped(const Havok::Vector3& v, f32 max) {
    const f32 l = v.length();
    return l > max ? v * (max / l) : v;
}

rqVector3d flatUnit(rqVector3d v) {
    v.y = 0;
    const f32 l = lengthOf(v);
    return l > 0 ? v * (1.0f / l) : v;
}

} // namespace

CRiderModel::CRiderModel(int bkid, int descId) : HavokRigidObject(descId) {
    bikeId = bkid;
    position = rqVector3d(0, 0, 0);
    Q_Set(&qOrientation, 0, 0, 0, 1);
    Q_Set(&lastValidRqOrient, 0, 0, 0, 1);
    Q_Set(&lastValidCrashOrient, 0, 0, 0, 1);
    for (int i = 0; i < 8; ++i) crashCorner[i] = rqVector3d(0, 0, 0);
    CModel::getModelPtr();
    CObjectDescription* desc = CResourceStorage<CObjectDescription>::instance.get(descId);
    if (desc && !desc->collisionIdList.empty())
        collide = CResourceStorage<CHavokCollide>::instance.get(static_cast<s32>(desc->collisionIdList[0]));
    if (!collide) x_printf("CRiderModel: description %d names no rider hull, the body is empty\n", descId);
    rider = new Havok::RigidBody;
    if (collide) collide->addCollisionToRigidBody(rider, 100, 0.25f, 1.0f);
    rider->setPinned(false);
    rider->setActive(true, true);
    HavokBike* b = bike();
    // Group n becomes bit n - 1, so group 3 gives word 4; without a bike or a group the word is 0.
    const u32 group = b && b->riderCollisionGroup > 0 ? 1u << (b->riderCollisionGroup - 1) : 0;
    for (Havok::Primitive* p : rider->getCollidableList()) p->m_collisionGroups = group;
    setRigidBody(rider);
    rider->m_userInfo = static_cast<CDynamicObject*>(this);
    // Called during construction, this resolves to this class's version. The mass and inertia set
    // below replace what the hull brought with its mass of 100; the inertia's off-diagonal terms
    // stay as read.
    updateModelWorld();
    rider->setMass(3000);
    rider->m_restitution = 0;
    Havok::Matrix3 inertia = rider->getInertia();
    inertia.m[0][0] = 150, inertia.m[1][1] = 150, inertia.m[2][2] = 100;
    rider->setInertia(inertia);
    rider->m_volume = 20000;
    riderFromBikeDist = 0;
    riderCenterOfMassPos = rq(rider->m_position) * 100.0f;
    validCrashRestPos = 0;
}

CRiderModel::~CRiderModel() {
    if (!rider) return;
    if (CModel* model = CModel::modelPtr) model->havokToolkit->removeRigidBody(rider);
    rider->m_userInfo = nullptr;
    delete rider;
    rider = nullptr;
    rigidBody = nullptr;
}

HavokBike* CRiderModel::bike() {
    CModel* model = CModel::modelPtr;
    if (!model || bikeId < 0 || static_cast<size_t>(bikeId) >= model->objects.size()) return nullptr;
    return castExact<HavokBike>(model->objects[bikeId]);
}

void CRiderModel::updateModelWorld() {
    if (!rider) return;
    CModel* model = CModel::getModelPtr();
    model->havokToolkit->addRigidBody(rider, Havok::Vector3(0, 0, 0), Havok::Quaternion::identity());
    updateHavokFromModelObject();
    // The resolver's event pipe is the model's collision filter: events of every primitive, with anything.
    auto* filter = dynamic_cast<Havok::CollisionEventFilter*>(
        model->havokToolkit->getDefaultSubspace()->getResolver()->getEventPipe());
    if (filter)
        for (Havok::Primitive* p : rider->getCollidableList())
            filter->registerInterest(p, nullptr, 1.0f, 0.0f, Havok::CollisionEvent::defaultID);
}

// The rider body takes the model orientation as it is (no half turn).
void CRiderModel::updateHavokFromModelObject() {
    if (!rider) return;
    const Havok::Vector3 pos(position.x * 0.01f, position.y * 0.01f, position.z * 0.01f);
    const Havok::Quaternion q(qOrientation.Axis.x, qOrientation.Axis.y, qOrientation.Axis.z, qOrientation.S);
    rider->setDisplayToWorldTransform(Havok::Transform(pos, q));
    // The check may overrule the pose just written: outside riderState 0 a rejected one is
    // replaced in both the body and the model.
    validPositionOrientationCheck(pos, q);
}

void CRiderModel::updateModelObjectFromHavok() {
    if (!rider) return;
    const Havok::Transform t = rider->getDisplayToWorldTransform();
    // Nothing is copied here directly. The check writes position and qOrientation only when
    // riderState is not 0; on the bike the pose is merely remembered.
    validPositionOrientationCheck(t.getTranslation(), t.getRotation());
}

void CRiderModel::restartBody() {
    rider->setPinned(true);
    rider->setActive(false, true);
    rider->setPinned(false);
    rider->setActive(true, true);
}

void CRiderModel::validPositionOrientationCheck(Havok::Vector3 pos, Havok::Quaternion quat) {
    rqQuaternion q;
    Q_Set(&q, quat.imag.x, quat.imag.y, quat.imag.z, quat.real);
    const rqVector3d p(pos.x * 100, pos.y * 100, pos.z * 100);
    if (riderState == 0) {
        lastValidPos = p, lastValidRqOrient = q, lastValidHavokOrient = quat;
        return;
    }
    f32 d2 = 0;
    // In riderState 1 the distance stays 0, so the tumble off the world edge may cover any
    // distance in one step. Otherwise a move of 5000 model units or more, 50 in the kit, from the
    // last valid position is refused.
    if (riderState != 1) rqMathVectorDistanceSquared(&d2, &p, &lastValidPos);
    // crashDistToGround dates from the last findDistancesToGround call, not from the pose under
    // test.
    const bool underground = crashDistToGround < -60;
    // A non-finite pose is never accepted (its distance compares false).
    const bool finite =
        std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(quat.real);
    if (finite && d2 < 5000.0f * 5000.0f && !underground) {
        lastValidPos = p;
        // A body up to 60 deep is let through as it is, but the remembered position is raised: at
        // -20 with normal (0, -1, 0) its y drops by 20, which is up.
        if (crashDistToGround < 0) lastValidPos = lastValidPos + crashCornerNormal * -crashDistToGround;
        lastValidRqOrient = q, lastValidHavokOrient = quat;
        position = p, qOrientation = q;
        return;
    }
    if (!rider) return;
    restartBody();
    findDistancesToGround();
    if (crashDistToGround < 0) lastValidPos = lastValidPos + crashCornerNormal * -crashDistToGround;
    position = lastValidPos, qOrientation = lastValidRqOrient;
    rider->m_linearVelocity.setZero();
    rider->m_angularVelocity.setZero();
    // Written straight to the body, since updateHavokFromModelObject would call this check again.
    rider->setDisplayToWorldTransform(Havok::Transform(
        Havok::Vector3(lastValidPos.x * 0.01f, lastValidPos.y * 0.01f, lastValidPos.z * 0.01f),
        lastValidHavokOrient));
}

void CRiderModel::getBaseVectors() {
    if (!rider) return;
    const Havok::Quaternion r = rider->getDisplayToWorldTransform().getRotation();
    _quaternion q;
    Q_Set(&q, r.imag.x, r.imag.y, r.imag.z, r.real);
    _matrix4 m;
    Q_SetupMatrix(&q, &m);
    // The matrix rows are the body's right, forward and up axes. They come from the body's
    // rotation, and findDistancesToGround uses them, so this has to run first whenever the body
    // has turned.
    rightDir = rqVector3d(m.M[0][0], m.M[0][1], m.M[0][2]);
    forwardDir = rqVector3d(m.M[1][0], m.M[1][1], m.M[1][2]);
    upDir = rqVector3d(m.M[2][0], m.M[2][1], m.M[2][2]);
}

void CRiderModel::findDistancesToGround() {
    const rqVector3d c =
        position + rightDir * waistOffset.x + upDir * waistOffset.y + forwardDir * waistOffset.z;
    const rqVector3d R = rightDir * 35, F = forwardDir * 35, U = upDir * 70;
    // The box is 70 wide, 70 deep and 140 tall around the waist point; corners 0 to 3 are the head
    // end, 4 to 7 the foot end, which the rest test below relies on.
    const rqVector3d corner[8] = {c + U + F + R, c + U - F + R, c + U - F - R, c + U + F - R,
                                  c - U + F + R, c - U - F + R, c - U - F - R, c - U + F - R};
    f32 height[8], ground[8];
    rqVector3d normal[8];
    for (int i = 0; i < 8; ++i) {
        normal[i] = rqVector3d(0, -1, 0); // no terrain under the corner: ground at 0, straight up
        if (!getGroundSample(corner[i].x, corner[i].z, &ground[i], &normal[i])) ground[i] = 0;
        // Positive is above the ground because y points down: ground at 0 and a corner at -30 give
        // 30.
        height[i] = ground[i] - corner[i].y;
    }
    int order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i)
        for (int j = i + 1; j < 8; ++j)
            if (height[order[j]] < height[order[i]]) {
                const int t = order[i];
                order[i] = order[j], order[j] = t;
            }
    validCrashRestPos = 0;
    for (int i = 0; i < 4; ++i) {
        const int k = order[i];
        // A rest needs a head-end corner among the four lowest and the up axis nearly along the
        // ground: for unit vectors a product below 0.25 means within about 14.5 degrees of it.
        if (k < 4 && x_fabs(normal[k] * upDir) < 0.25f) {
            validCrashRestPos = 1;
            break;
        }
    }
    crashDistToGround = height[order[0]];
    crashCornerNormal = normal[order[0]];
    // The arrays are filled by rank, lowest first, so index 0 is the corner deepest in or nearest
    // to the ground and need not be the same body corner as in the last call. The contact flag is
    // set before its distance is overwritten and so lags one call.
    for (int i = 0; i < 8; ++i) {
        const int k = order[i];
        crashCorner[i] = corner[k];
        crashCornerOnGround[i] = crashCornerDistToGround[i] <= 0; // as the previous test left it
        crashCornerDistToGround[i] = height[k];
        heightAtCorner[i] = ground[k];
    }
    crashOnGround = crashDistToGround <= 0;
}

void CRiderModel::collisionHandler(CModelObject*, const Havok::CollisionEvent& event) {
    auto ownerOf = [](Havok::Primitive* p) -> CModelObject* {
        Havok::RigidBody* b = p ? p->getEntity() : nullptr;
        return b ? static_cast<CModelObject*>(static_cast<CDynamicObject*>(b->m_userInfo)) : nullptr;
    };
    Havok::RigidBody* other = nullptr;
    if (dynamic_cast<CRiderModel*>(ownerOf(event.m_objectA)))
        other = event.m_objectB ? event.m_objectB->getEntity() : nullptr;
    else if (dynamic_cast<CRiderModel*>(ownerOf(event.m_objectB)))
        other = event.m_objectA ? event.m_objectA->getEntity() : nullptr;
    if (!other) return;
    // The limit is written into the other body and stays there after the contact: a restitution of
    // 0.8 becomes 0.25, -1 becomes 0.
    if (other->m_restitution < 0) other->m_restitution = 0;
    if (other->m_restitution > 0.25f) other->m_restitution = 0.25f;
}

// ---------------------------------------------------------------- the step

void CRiderModel::update(float) {
    if (riderState != 0) position = internalRiderPos; // the last step's draw offset off
    HavokBike* b = bike();
    drawOffset = rqVector3d(0, 0, 0);
    if (b && rider) {
        // This overrides the current state, and while the bike keeps these two values each step
        // starts the world-edge tumble from its first sub-state again.
        if (b->crashState == 1 && b->worldEdgeCrashState == 0) riderState = 1, worldEdgeCrashState = 0;
        switch (riderState) {
        case 0: stepOnBike(b); break;
        case 1: stepWorldEdge(b); break;
        case 2: stepBesideBike(b); break;
        case 3: stepRelease(b); break;
        case 4: stepThrown(b); break;
        case 5: stepFrozen(b); break;
        default: break;
        }
    }
    // internalRiderPos keeps the simulated position while position carries the drawing offset
    // until the next step; without the split the offset would add up step by step.
    internalRiderPos = position;
    position = internalRiderPos + drawOffset;
    if (rider) riderCenterOfMassPos = rq(rider->m_position) * 100.0f;
}

void CRiderModel::stepOnBike(HavokBike* b) {
    lastValidPos = position, lastValidRqOrient = qOrientation;
    qOrientation = b->qOrientation;
    updateHavokFromModelObject();
    if (!b->crashing) return;
    qOrientation = b->qOrientation;
    riderFromBikeDist = 0;
    updateHavokFromModelObject();
    // Points to the side crashUpDir leans to. With crashUpDir (0.6, -0.8, 0) and pitch 10 the
    // blend is (0.15, -0.95, 0), which at distance 25 moves the rider by (3.75, -23.75, 0).
    const rqVector3d vertical(0, b->crashUpDir.y < 0 ? -1.0f : 1.0f, 0);
    riderFromBikeDist += 25;
    if (riderFromBikeDist > 50) riderFromBikeDist = 50;
    const rqVector3d dir =
        x_fabs(b->bikePitch) > 25 ? b->crashUpDir : vertical * 0.75f + b->crashUpDir * 0.25f;
    rqVector3d at = b->position + dir * riderFromBikeDist;
    if (b->crashType == 2) at = at + b->fRightDir * (30 * (b->collisionNormal * b->fRightDir));
    position = at;
    updateHavokFromModelObject();
    // Changed only after the move: in riderState 0 the check accepts the jump whatever its length
    // and remembers it as valid.
    riderState = 2;
}

void CRiderModel::stepBesideBike(HavokBike* b) {
    getBaseVectors();
    findDistancesToGround();
    updateHavokFromModelObject();
    if (b->riderCrashing) riderState = 3;
}

void CRiderModel::keepValidSpeeds() {
    lastValidCrashLinearVel = rq(capped(rider->m_linearVelocity, kMaxThrowSpeed));
    lastValidCrashAngularVel = rq(capped(rider->m_angularVelocity, kMaxThrowSpeed));
}

void CRiderModel::stepRelease(HavokBike* b) {
    riderState = 4, crashing = 1, riderFromBikeDist = 0;
    rider->setPinned(false);
    rider->setActive(true, true);
    crashPos = position;
    Havok::Vector3 v = kit(b->preCrashVelocity);
    crashVelocityMag = v.length();
    // A speed of 20 is scaled by 0.694 to 13.89. crashVelocityMag keeps the length before the
    // vertical clamp and later limits the horizontal speed in dampenCrashVelocity.
    if (crashVelocityMag > kMaxThrowSpeed)
        v = v * (kMaxThrowSpeed / crashVelocityMag), crashVelocityMag = kMaxThrowSpeed;
    v.y = v.y < kMaxRise ? kMaxRise : v.y > kMaxFall ? kMaxFall : v.y;
    rider->m_linearVelocity = v;
    getBaseVectors();
    findDistancesToGround();
    lastValidCrashPos = position;
    if (crashDistToGround < 0) lastValidCrashPos = lastValidCrashPos + crashCornerNormal * -crashDistToGround;
    position = lastValidCrashPos;
    updateHavokFromModelObject();
    lastValidCrashOrient = qOrientation;
    keepValidSpeeds();
    crashCount = 0;
}

void CRiderModel::stepThrown(HavokBike* b) {
    updateModelObjectFromHavok();
    getBaseVectors();
    findDistancesToGround();
    // Has to precede the damping, which reads the crashMoving it sets.
    setRiderCrashState();
    dampenCrashVelocity();
    f32 d = 0;
    rqMathVectorDistance(&d, &position, &lastValidCrashPos);
    rqVector3d p = position;
    // Close to or under the ground the remembered position is put on it: on level ground, 6 above
    // moves it down by 6, 4 below up by 4.
    if (crashDistToGround < 10) p = p + crashCornerNormal * -crashDistToGround;
    // Going back takes the bike's penetration flag as well as a jump of 500 or a depth of 75; in
    // other cases the present pose and speeds become the saved ones.
    if (b->riderPenetrating && (d >= 500 || crashDistToGround <= -75)) {
        restartBody();
        position = lastValidCrashPos, qOrientation = lastValidCrashOrient;
        rider->m_linearVelocity = kit(lastValidCrashLinearVel);
        rider->m_angularVelocity = kit(lastValidCrashAngularVel);
        updateHavokFromModelObject();
    } else {
        lastValidCrashPos = p, lastValidCrashOrient = qOrientation;
        keepValidSpeeds();
    }
    if (b->crashState == 4) {
        crashing = 0;
        rider->setPinned(true);
        rider->setActive(false, true);
        riderState = 5;
    }
    if (crashMoving)
        for (int i = 0; i < 4; ++i)
            if (crashCornerOnGround[i])
                b->emitDust(rqVector3d(crashCorner[i].x, heightAtCorner[i] - 20, crashCorner[i].z),
                            &numBackDustParticles, 1.0f);
}

void CRiderModel::stepFrozen(HavokBike* b) {
    CModel* model = CModel::modelPtr;
    if (!model || !model->lastUpdateThisFrame || b->crashState != 0) return;
    position = b->position;
    // Set before the body is moved, so the check measures a distance of 0; the way back to the
    // bike could otherwise reach 5000 and be refused.
    lastValidPos = position, lastValidRqOrient = qOrientation;
    qOrientation = b->qOrientation;
    updateHavokFromModelObject();
    riderState = 0;
}

void CRiderModel::stepWorldEdge(HavokBike* b) {
    switch (worldEdgeCrashState) {
    case 0:
        worldEdgeCrashStateCounter = 0;
        worldEdgeCrashState = 1;
        break;
    case 1:
        // The counter is 1 on the second call, which throws the rider in a random direction with a
        // random spin. The bike's speed is copied to him for ten steps, counts 1 to 10, and from
        // 61 on the tumble may end.
        if (worldEdgeCrashStateCounter == 1) {
            qOrientation = b->qOrientation;
            riderFromBikeDist = 0;
            updateHavokFromModelObject();
            riderFromBikeDist = GetRandomNumber(250, 350);
            rqVector3d dir(GetRandomNumber(-1, 1), GetRandomNumber(-1, 1), GetRandomNumber(-1, 1));
            rqMathVectorNormalize(&dir);
            position = b->position + dir * riderFromBikeDist;
            updateHavokFromModelObject();
            rider->setPinned(false);
            rider->setActive(true, true);
            crashCount = 0;
            f32 w[3];
            for (f32& c : w) {
                c = GetRandomNumber(2, 5) / 2.16f;
                if (GetRandomNumber(0, 1) < 0.5f) c = -c;
            }
            rider->m_angularVelocity = Havok::Vector3(w[0], w[1], w[2]);
        }
        if (worldEdgeCrashStateCounter <= 10) rider->m_linearVelocity = kit(b->linearVelocity);
        if (worldEdgeCrashStateCounter > 60 && (crashDistToGround < 100 || b->crashState == 3))
            worldEdgeCrashState = 2;
        break;
    case 2:
        lastValidCrashPos = position, lastValidCrashOrient = qOrientation;
        crashVelocityMag = rider->m_linearVelocity.length();
        riderState = 4;
        break;
    default: break;
    }
    updateModelObjectFromHavok();
    getBaseVectors();
    findDistancesToGround();
    setRiderCrashState();
    ++worldEdgeCrashStateCounter;
}

// ---------------------------------------------------------------- damping and posture

void CRiderModel::dampenCrashVelocity() {
    HavokBike* b = bike();
    if (!b || !rider) return;
    const f32 t = static_cast<f32>(b->crashCounter);
    rider->m_friction = getSlopePoint(0, 0.5f, 60, 0.25f, 120, 0.125f, t);
    // The whole vector is limited first, which keeps its direction; the limits per axis below can
    // then turn it. They tighten as the bike's crashCounter grows.
    const Havok::Vector3 w = capped(rider->m_angularVelocity, kMaxSpin);
    const rqVector3d wr = rq(w);
    f32 aUp = wr * upDir, aFwd = wr * forwardDir, aRight = wr * rightDir;
    auto clampTo = [](f32 v, f32 lim) { return v > lim ? lim : v < -lim ? -lim : v; };
    aUp = clampTo(aUp, getSlopePoint(0, 50, 300, 30, 360, 20, t));
    aRight = clampTo(aRight, getSlopePoint(0, 25, 300, 20, 360, 10, t));
    aFwd = clampTo(aFwd, getSlopePoint(0, 25, 300, 25, 360, 10, t));
    const rqVector3d spun = (rightDir * aRight + upDir * aUp + forwardDir * aFwd) * 0.98f *
                            getSlopePoint(0, 1.0f, 120, 1.0f, 300, 0.95f, t);
    rider->m_angularVelocity = kit(spun);
    Havok::Vector3 v = rider->m_linearVelocity;
    // Negative y is rising. Above 100 the rise is held to 2.31, below 100 the fall to 9.26; at
    // exactly 100 neither applies.
    if (crashDistToGround > 100 && v.y < -kSlow) v.y = -kSlow;
    if (crashDistToGround < 100 && v.y > kMaxFall) v.y = kMaxFall;
    const f32 flat = x_sqrt(v.x * v.x + v.z * v.z);
    if (flat > crashVelocityMag && flat > 0) v.x *= crashVelocityMag / flat, v.z *= crashVelocityMag / flat;
    f32 fromRelease = 0;
    rqMathVectorDistance(&fromRelease, &position, &crashPos);
    // Applied on every step, so beyond 2000 from the release point a speed of 10 goes to 8, then
    // 6.4.
    const f32 slow = fromRelease > 2000 ? 0.8f : fromRelease > 1000 ? 0.98f : 1.0f;
    v.x *= slow, v.z *= slow;
    rider->m_linearVelocity = v;
    if (crashDistToGround < 100 && crashMoving) // a push up: (0, -5 m, 0) / 60 as an impulse
        rider->m_linearVelocity.y += -5 * rider->m_mass * 0.0166667f * rider->m_massInv;
    if (rider->m_linearVelocity.length() < kStill)
        rider->m_linearVelocity.x = 0, rider->m_linearVelocity.z = 0;
    // Until the rider lies flat he is kept turning at 2.31 at least: a spin of 1 is scaled up, and
    // a spin of 0, which has no axis to scale, starts about x.
    if (!validCrashRestPos) {
        const Havok::Vector3& a = rider->m_angularVelocity;
        const f32 spin = a.length();
        if (spin < kSlow)
            rider->m_angularVelocity = spin > 0 ? a * (kSlow / spin) : Havok::Vector3(kSlow, 0, 0);
    }
}

void CRiderModel::setRiderCrashState() {
    if (!rider) return;
    const rqVector3d w = rq(rider->m_angularVelocity), v = rq(rider->m_linearVelocity);
    const f32 aUp = w * upDir, aFwd = w * forwardDir, aRight = w * rightDir;
    const f32 s = lengthOf(v);
    drawOffset = rqVector3d(0, 15, 0);
    const f32 f = -forwardDir.y, u = -upDir.y, r = -rightDir.y; // dot products with up (0, -1, 0)
    // Postures as the first value of their blocks of four (FORWARD, BACKWARD, SIDEWAYS, still), on the
    // ground; the in-air block follows each (except on the back and side, whose head-down blocks come
    // first).
    enum Posture {
        STANDING,
        UPSIDEDOWN,
        ONBACK_HEADDOWN,
        ONBACK_HEADUP,
        ONFRONT_HEADUP,
        ONFRONT_HEADDOWN,
        ONSIDE_HEADDOWN,
        ONSIDE_HEADUP
    };
    Posture posture;
    // Beyond 0.5 the body is within 60 degrees of upright or upside down. Otherwise r above 0.5 in
    // size means a side, and the sign of f tells back from front: a forward axis pointing up is a
    // rider on his back.
    if (u > 0.5f)
        posture = STANDING;
    else if (u < -0.5f)
        posture = UPSIDEDOWN;
    else if (u > 0 && u < 0.5f)
        posture = x_fabs(r) > 0.5f ? ONSIDE_HEADUP : f > 0 ? ONBACK_HEADUP : ONFRONT_HEADUP;
    else
        posture = x_fabs(r) > 0.5f ? ONSIDE_HEADDOWN : f > 0 ? ONBACK_HEADDOWN : ONFRONT_HEADDOWN;
    rqVector3d D = forwardDir;
    if (posture == ONBACK_HEADDOWN || posture == ONFRONT_HEADDOWN || posture == ONSIDE_HEADUP ||
        posture == ONSIDE_HEADDOWN)
        D = upDir;
    else if (posture == ONBACK_HEADUP || posture == ONFRONT_HEADUP)
        D = upDir * -1.0f;
    D = flatUnit(D);
    const rqVector3d R = flatUnit(rightDir);
    // The value is added to a posture's first enum value, so the order forward, backward,
    // sideways, still has to match the enum. Forward and backward are tested before sideways and
    // win on a diagonal.
    int motion = 3; // still
    if (v * D > kSlow)
        motion = 0;
    else if (v * D < -kSlow)
        motion = 1;
    else if (x_fabs(v * R) > kSlow)
        motion = 2;
    crashMoving = s >= kMoving;
    const bool fast = s >= kSlow;
    // A roll starts above 6.94 but lasts down to 2.31, so a spin of 4 keeps a roll going yet
    // starts none.
    const f32 T = lastRiderCrashRolling ? kSlow : kRollStart;
    const bool ground = crashOnGround != 0;
    int candidate;
    // Spin about the up axis is the log, about the right axis the somersault, about forward the
    // cartwheel. The right axis only has to beat the up axis: with up 0, right 8 and forward 10
    // the result is a somersault.
    if (x_fabs(aUp) > x_fabs(aFwd) && x_fabs(aUp) > x_fabs(aRight) && x_fabs(aUp) > T)
        candidate = ground ? ONGROUND_ROLLING_LOG : INAIR_ROLLING_LOG;
    else if (x_fabs(aRight) > x_fabs(aUp) && x_fabs(aRight) > T)
        candidate = ground ? ONGROUND_ROLLING_SOMMERSAULT : INAIR_ROLLING_SOMMERSAULT;
    else if (x_fabs(aFwd) > T)
        candidate = ground ? ONGROUND_ROLLING_CARTWHEEL : INAIR_ROLLING_CARTWHEEL;
    else {
        // On the ground unless airborne and moving fast (a slow body in the air counts as landed).
        const bool inAir = !ground && fast;
        // Both tables are indexed by Posture and must keep its order.
        static const int onGroundBlock[8] = {
            ONGROUND_STANDING_FORWARD,        ONGROUND_UPSIDEDOWN_FORWARD,
            ONGROUND_ONBACK_HEADDOWN_FORWARD, ONGROUND_ONBACK_HEADUP_FORWARD,
            ONGROUND_ONFRONT_HEADUP_FORWARD,  ONGROUND_ONFRONT_HEADDOWN_FORWARD,
            ONGROUND_ONSIDE_HEADDOWN_FORWARD, ONGROUND_ONSIDE_HEADUP_FORWARD};
        static const int inAirBlock[8] = {INAIR_STANDING_FORWARD,        INAIR_UPSIDEDOWN_FORWARD,
                                          INAIR_ONBACK_HEADDOWN_FORWARD, INAIR_ONBACK_HEADUP_FORWARD,
                                          INAIR_ONFRONT_HEADUP_FORWARD,  INAIR_ONFRONT_HEADDOWN_FORWARD,
                                          INAIR_ONSIDE_HEADDOWN_FORWARD, INAIR_ONSIDE_HEADUP_FORWARD};
        candidate = (inAir ? inAirBlock : onGroundBlock)[posture] + motion;
    }
    // Relies on the enum listing the rolling values before all the others.
    const u8 rolling = candidate <= INAIR_ROLLING_CARTWHEEL;
    // A change of ground contact or rolling counts at once; a mere change of posture waits until
    // the present one has held for seven steps, which stops flicker. With crashCount 0 the
    // candidate is taken whatever it is.
    if (crashCount == 0 || crashOnGround != lastRiderCrashOnGround || rolling != lastRiderCrashRolling ||
        (candidate != riderCrashState && riderCrashStateCounter >= 7)) {
        riderCrashState = static_cast<RiderCrashState>(candidate);
        riderCrashStateCounter = 0;
        lastRiderCrashOnGround = crashOnGround;
        lastRiderCrashRolling = rolling;
    }
    ++riderCrashStateCounter;
    ++crashCount;
}
