// The rider's packets, the rating levels turned into physical values, and the bike's axes.
#include "Models/HavokBike.h"

#include "Common/rqmath.h"
#include "GameOptions.h"
#include "Models/SpeedBands.h"
#include "Network/packet.h"
#include "RqGame.h"
#include "base/x_vector.h"

namespace {

// Turns a rider's packet into action bits and pressed amounts, turns rating levels into the
// physical limits the bike rides with, and takes the bike's axes from the chassis. doAction fills
// bikePacket and pressed together: the bit says whether an action is wanted, pressed says how
// strongly, and checkMessage answers from the bit. setAttributes looks each level up in a table
// and leaves a value alone when its level has no row. getBaseVectors refreshes the axes, so it has
// to run before getCameraForward can hand out a current direction.
constexpr u32 bit(bikeActions a) { return 1u << a; }

// A turn byte onto the turn amount: 0 inside the dead zone below 51, else 51..255 onto 91..255.
s32 turnAmount(u8 b) {
    if (b < 51) return 0;
    // The cast drops the fraction: 128 gives 50 + 102.9, so 152.
    return static_cast<s32>(50.0f + static_cast<f32>(b) * 0.8039216f);
}

rqVector3d cross(const rqVector3d& a, const rqVector3d& b) {
    return rqVector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace

// Amounts are written only for actions found in the packet and the others are not cleared here, so
// test the action's bit before using its pressed value.
void HavokBike::doAction(const CPacket& pkt, float) {
    const u32 bits = static_cast<u32>(pkt._action);
    bikePacket = bits;
    // Taken from the raw packet, so it stays 1 even when braking removes the accelerate bit
    // further down.
    accelPressed = (bits & bit(BIKEACTION_ACCEL)) ? 1 : 0;

    // With the throttle on, 1 moves to 2 and 0 to 3; 2 and 3 are left as they are, so holding the
    // throttle changes nothing more.
    if (canBoost == 1 && (bits & bit(BIKEACTION_ACCEL)))
        canBoost = 2;
    else if (canBoost == 0 && (bits & bit(BIKEACTION_ACCEL)))
        canBoost = 3;

    throttleZero = lastThrottleZero = 1.0f;
    // A computer rider's throttle byte is a percentage; a human's is the pedal pressure.
    auto takeThrottle = [&] {
        if (isCPU) {
            // A byte of 75 becomes a throttleZero of 0.75, while the pedal itself counts as fully
            // pressed.
            throttleZero = lastThrottleZero = static_cast<f32>(pkt._parms[4]) * 0.01f;
            pressed[BIKEACTION_ACCEL] = 255;
        } else {
            pressed[BIKEACTION_ACCEL] = pkt._parms[4];
        }
    };
    if (bikePacket & bit(BIKEACTION_ACCEL)) takeThrottle();

    // Braking wins over the throttle.
    if (bikePacket & bit(BIKEACTION_BRAKE)) {
        pressed[BIKEACTION_BRAKE] = pkt._parms[5];
        // Only the bit goes; the throttle amount stored just above stays in pressed.
        bikePacket &= ~bit(BIKEACTION_ACCEL);
    }

    // Forward is tested first, so a packet with both bits stores only the forward amount. Left and
    // right turns below work the same way.
    if (bikePacket & bit(BIKEACTION_FORWARD))
        pressed[BIKEACTION_FORWARD] = pkt._parms[0];
    else if (bikePacket & bit(BIKEACTION_BACK))
        pressed[BIKEACTION_BACK] = pkt._parms[1];

    // A turn amount inside the dead zone drops the action.
    auto takeTurn = [&](bikeActions a, u8 b) {
        pressed[a] = turnAmount(b);
        if (pressed[a] == 0) bikePacket &= ~bit(a);
    };
    if (bikePacket & bit(BIKEACTION_LEFT_TURN))
        takeTurn(BIKEACTION_LEFT_TURN, pkt._parms[2]);
    else if (bikePacket & bit(BIKEACTION_RIGHT_TURN))
        takeTurn(BIKEACTION_RIGHT_TURN, pkt._parms[3]);

    // Pairs each side's three slide actions with that side's turn byte, so both loops treat left
    // and right alike.
    const struct {
        bikeActions accel, accelBrake, brake;
        u8 amount;
    } sides[2] = {
        {BIKEACTION_LEFT_POWERSLIDE_ACCEL, BIKEACTION_LEFT_POWERSLIDE_ACCEL_BRAKE,
         BIKEACTION_LEFT_POWERSLIDE_BRAKE, pkt._parms[2]},
        {BIKEACTION_RIGHT_POWERSLIDE_ACCEL, BIKEACTION_RIGHT_POWERSLIDE_ACCEL_BRAKE,
         BIKEACTION_RIGHT_POWERSLIDE_BRAKE, pkt._parms[3]},
    };
    for (const auto& s : sides) {
        if (bikePacket & bit(s.accel)) {
            takeTurn(s.accel, s.amount);
            takeThrottle();
            if (!isCPU) throttleZero = 1.0f;
        }
    }
    // A slide with throttle and brake is also a slide with brake.
    for (const auto& s : sides) {
        if (bikePacket & bit(s.accelBrake)) {
            takeTurn(s.accelBrake, s.amount);
            if (pressed[s.accelBrake] != 0) {
                pressed[BIKEACTION_BRAKE] = pkt._parms[5];
                // Setting the bit here lets the next test run for the same side and store the turn
                // amount under the brake slide too. The combined slide must therefore be handled
                // first.
                bikePacket |= bit(s.brake);
            }
        }
        if (bikePacket & bit(s.brake)) {
            takeTurn(s.brake, s.amount);
            // A slide dropped by the dead zone leaves the brake amount untouched.
            if (pressed[s.brake] != 0) pressed[BIKEACTION_BRAKE] = pkt._parms[5];
        }
    }

    if (bikePacket & bit(BIKEACTION_STUNT))
        pressed[BIKEACTION_STUNT] = pkt._parms[9] ? -static_cast<s32>(pkt._parms[8]) : pkt._parms[8];

    // Parked while a crash or a world-edge throw holds the rider's input.
    if (suspendBikePacket) {
        // Copied after all the filtering above, so the parked input is ready to use. Zeroing
        // bikePacket makes checkMessage answer false for every action, though pressed keeps its
        // amounts.
        suspendedBikePacket = bikePacket;
        for (int i = 0; i < BIKEACTION_NUM_STATES; ++i) suspendedPressed[i] = pressed[i];
        bikePacket = 0;
    }
}

bool HavokBike::checkMessage(bikeActions action) const {
    // The range test also protects the shift, which is undefined for a negative or too large
    // count.
    if (action < 0 || action >= BIKEACTION_NUM_STATES) return false;
    return (bikePacket >> action) & 1u;
}

bool HavokBike::checkLastMessage(bikeActions action) const {
    if (action < 0 || action >= BIKEACTION_NUM_STATES) return false;
    return (lastBikePacket >> action) & 1u;
}

void HavokBike::setAttributes() {
    // Overwrites whatever ratings a computer rider had, so the tables below give it their level 6
    // rows and a top speed of 81.
    if (isCPU) {
        bikeAttributes.acceleration = 6;
        bikeAttributes.suspension = 6;
        bikeAttributes.traction = 6;
        bikeAttributes.topSpeed = 13;
        riderAttributes.cornering = 6;
        riderAttributes.jumping = 6;
        riderAttributes.stability = 6;
        riderAttributes.stunt = 6;
    }

    // Levels without a row keep the earlier value.
    const s32 top = bikeAttributes.topSpeed;
    // Level 1 gives 72 and level 11 gives 82.
    if (top >= 1 && top <= 11)
        attributes.maximumSpeed = 71.0f + static_cast<f32>(top);
    else if (top == 13)
        attributes.maximumSpeed = 81.0f;

    attributes.nitroMaximumSpeed = attributes.maximumSpeed + 30.0f;
    // A top speed of 81 becomes 129.6 for a computer rider on the ground; the factor is left out
    // in the air.
    attributes.cpuMaximumSpeed = attributes.maximumSpeed * 1.6f;
    attributes.cpuMaximumSpeedInAir = attributes.maximumSpeed;
    filteredMaxSpeed = isCPU ? attributes.cpuMaximumSpeed : attributes.maximumSpeed;
    // Puts the filter's state on the new limit along with the filtered value, as resetVars does.
    maxSpeedFilter.lo0 = filteredMaxSpeed;
    maxSpeedFilter.lo1 = 0.0f;
    attributes.baseMaximumSpeed = attributes.maximumSpeed;

    // Turbo scales of the speed bands over 0-40, 40-65 and 65-75 display units.
    static const struct {
        s32 level;
        f32 scale[3];
    } turbo[] = {
        {1, {2.0f, 1.0f, 0.5f}}, {2, {1.0f, 2.0f, 1.0f}}, {3, {1.0f, 0.5f, 2.0f}}, {6, {2.0f, 2.0f, 2.0f}}};
    for (const auto& t : turbo) {
        // Levels 4 and 5 have no row, and without speed bands there is nothing to scale.
        if (t.level != bikeAttributes.acceleration || !bikeSpeedBand) continue;
        bikeSpeedBand->setTurbo(0, 40, t.scale[0]);
        bikeSpeedBand->setTurbo(40, 65, t.scale[1]);
        bikeSpeedBand->setTurbo(65, 75, t.scale[2]);
    }

    static const struct {
        s32 level;
        f32 jumps, whoops;
    } suspension[] = {{1, 0.8f, 0.75f}, {2, 0.9f, 0.85f}, {3, 1.0f, 0.95f}, {6, 1.0f, 1.0f}};
    for (const auto& s : suspension) {
        if (s.level != bikeAttributes.suspension) continue;
        attributes.landingSpeedRecoveryJumps = s.jumps;
        attributes.landingSpeedRecoveryWhoops = s.whoops;
    }

    static const struct { s32 level, traction; } traction[] = {{1, 0}, {2, 1}, {3, 2}, {6, 2}};
    for (const auto& t : traction)
        if (t.level == bikeAttributes.traction) attributes.traction = t.traction;

    static const f32 cornering[6][3] = {{0.4f, 0.4f, 0.6f}, {0.5f, 0.4f, 0.5f}, {0.6f, 0.4f, 0.4f},
                                        {0.7f, 0.3f, 0.3f}, {0.8f, 0.2f, 0.2f}, {1.2f, 0.1f, 0.1f}};
    const s32 corner = riderAttributes.cornering;
    if (corner >= 1 && corner <= 6) {
        attributes.corneringPercent = cornering[corner - 1][0];
        attributes.corneringPercentAdd1 = cornering[corner - 1][1];
        attributes.corneringPercentAdd1Time = 180.0f;
        attributes.corneringPercentAdd2 = cornering[corner - 1][2];
        attributes.corneringPercentAdd2Time = 240.0f;
    }

    static const struct {
        f32 tolerance;
        s32 percent;
    } jumping[6] = {{8.0f, 60}, {9.0f, 70}, {10.0f, 80}, {11.0f, 90}, {12.0f, 100}, {30.0f, 100}};
    const s32 jump = riderAttributes.jumping;
    if (jump >= 1 && jump <= 6) {
        // jumpSpeed uses both values: the tolerance lowers the speed from which it helps, and the
        // percent is the chance of a consistent jump, about 80 in 100 at level 3.
        attributes.jumpSpeedTolerance = jumping[jump - 1].tolerance;
        attributes.jumpSpeedPercent = jumping[jump - 1].percent;
    }

    static const f32 stability[6][6] = {
        {0.9f, 12.0f, 30.0f, 20.0f, 0.9f, 1.1f}, {1.0f, 11.0f, 30.0f, 25.0f, 0.95f, 1.05f},
        {1.2f, 10.0f, 30.0f, 30.0f, 1.0f, 1.0f}, {1.4f, 9.0f, 30.0f, 35.0f, 1.05f, 0.95f},
        {1.6f, 8.0f, 30.0f, 40.0f, 1.1f, 0.9f},  {2.0f, 6.0f, 30.0f, 40.0f, 1.1f, 0.9f}};
    const s32 stab = riderAttributes.stability;
    if (stab >= 1 && stab <= 6) {
        const f32* row = stability[stab - 1];
        attributes.stability = row[0];
        attributes.stabilityChangeInVel = row[1];
        attributes.objectDeltaSpeedTolerance = row[2];
        attributes.otherBikeDeltaSpeedTolerance = row[3];
        attributes.stabilityScale = row[4];
        attributes.invStabilityScale = row[5];
    }

    // The scale falls as the level rises, except that level 6 returns to 1.0.
    static const f32 stunt[6] = {1.2f, 1.1f, 1.0f, 0.9f, 0.8f, 1.0f};
    const s32 st = riderAttributes.stunt;
    if (st >= 1 && st <= 6) attributes.stuntAdvantageScale = stunt[st - 1];

    // Rougher tracks tolerate less abrupt change of velocity.
    const CGameOptions* opts = CRqGame::gameOptions;
    // Must follow the stability table, which writes a fresh value for levels 1 to 6; level 3 then
    // ends at 10 - 2 = 8.
    if (opts && (opts->trackType == TRACKTYPE_BAJA || opts->trackType == TRACKTYPE_FREESTYLE))
        attributes.stabilityChangeInVel -= 2.0f;
    speedScale = 1.0f;

    cheatInit();
}

void HavokBike::getBaseVectors() {
    const Havok::Transform t = chassis->getDisplayToWorldTransform();
    rqQuaternion q;
    Q_Set(&q, t.m_rotation.imag.x, t.m_rotation.imag.y, t.m_rotation.imag.z, t.m_rotation.real);
    _matrix4 m;
    Q_SetupMatrix(&q, &m);
    // The matrix rows are the bike's right, forward and up axes in world space.
    rightDir = rqVector3d(m.M[0][0], m.M[0][1], m.M[0][2]);
    forwardDir = rqVector3d(m.M[1][0], m.M[1][1], m.M[1][2]);
    upDir = rqVector3d(m.M[2][0], m.M[2][1], m.M[2][2]);

    // Saved before the flat frame is rebuilt, so these hold the axes of the previous call.
    lastFForwardDir = fForwardDir;
    lastFUpDir = fUpDir;
    lastFRightDir = fRightDir;

    // The flat frame: right levelled, up the world's up; a bike on its side has none (zero vectors).
    fRightDir = rqVector3d(rightDir.x, 0.0f, rightDir.z);
    rqMathVectorNormalize(&fRightDir);
    fUpDir = rqVector3d(0.0f, -1.0f, 0.0f);
    // The order of the operands sets the sign: up (0, -1, 0) and right (1, 0, 0) give forward (0,
    // 0, 1). Swapped, it would point backwards.
    fForwardDir = cross(fUpDir, fRightDir);
}

rqVector3d HavokBike::getCameraForward() {
    // In the air or in a crash the camera keeps the last direction saved while riding, so a
    // tumbling bike does not swing it round.
    if ((flags & (1u << BIKE_INAIR)) || crashing || crashState == 1) return lastForwardDir;
    lastForwardDir = forwardDir;
    lastUpDir = upDir;
    lastRightDir = rightDir;
    return lastForwardDir;
}
