/*
 * Turns the line data into a direction, a speed and a priority. In the air it follows the line's
 * direction at a low fixed priority. On the ground the pull towards the far point is mixed in, and
 * the sideways offset from the heading decides the priority band.
 */
#include "AI/AISplineDM.h"

#include "AI/AIControlPacket.h"
#include "AI/AIPreCalc.h"
#include "Physics/TerrainType.h"
#include "world/SplineManager.h"

#include <cmath>

float CAISplineDM::createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) {
    const basicBikeInfo& me = preCalc.bikeInfo;
    const splineReturnInfo& line = preCalc.splineData;
    const float g = CSplineManager::getSplineManager()->gameScale;
    // gSmall is the outer limit and gBig the inner one, at half the distance.
    const float gSmall = 5 * g, gBig = 2.5f * g;
    const rqVector3d relPos = line.forwardFarPos - me.bikePos;
    const float farDist = CAIPreCalc::lengthOf(relPos);
    ++offPowerSlide;

    if (preCalc.inAir()) {
        const rqVector3d& v = preCalc.aboveGround <= 500 ? line.AtVel : line.NearVel;
        controlPacket.moveVec = preCalc.direction(v);
        controlPacket.speed = static_cast<int>(0.5f + CAIPreCalc::lengthOf(v));
        return 0.05f;
    }

    const float nearSpd = CAIPreCalc::lengthOf(line.NearVel);
    float atSpd = CAIPreCalc::lengthOf(line.AtVel);
    float priority = 0;
    rqVector3d v = line.NearVel;
    if (nearSpd > 0) {
        v = line.NearVel + relPos / (0.05f * g);
        const rqVector3d vN = preCalc.direction(v);
        // Taking away the part of relPos along the heading leaves the sideways offset; height is
        // then dropped.
        rqVector3d side = relPos - me.bikeFor * (me.bikeFor * relPos);
        side.y = 0;
        const float offsetMag = CAIPreCalc::lengthOf(side);
        if (CAIPreCalc::lengthOf(me.bikeVel) > 0) {
            const float c = std::fabs(vN * me.bikeFor);
            // 0.707107 is the cosine of 45 degrees, so a slide needs a course more than 45 degrees
            // off the heading.
            if (c < 0.707107f && preCalc.difficulty >= 2 && offPowerSlide >= 31) {
                if (preCalc.preFlags & PREFLAG_BREAKAWAY)
                    offPowerSlide = 0;
                else
                    controlPacket.aiFlags |= AIFLAG_POWERSLIDE;
            } else if (preCalc.terrTypeStorage == CTerrainType::nitroOK && c > 0.95f && offsetMag < gBig) {
                controlPacket.aiFlags |= AIFLAG_NITRO;
            }
        }
        // With g at 100 the bands begin above 250 and 499: an offset of 375 gives priority 1.5 and
        // tolerance 0.051, while 750 gives 2 + 249 / 250, just under 3.
        if (offsetMag > gSmall - 1) {
            controlPacket.aiFlags |= AIFLAG_OFF_LINE;
            controlPacket.tolerance = 0.0001f;
            atSpd = 0.98f * atSpd;
            priority = 2.0f + (offsetMag - gSmall - 1) / gBig;
        } else if (offsetMag > gBig) {
            priority = 1.0f + (offsetMag - gBig) / gBig;
            controlPacket.tolerance = 0.201f - 0.1f * priority;
        } else {
            const float cosine = farDist > 0 ? (line.NearVel * relPos) / (nearSpd * farDist) : 1.0f;
            priority = 1.0f - cosine;
        }
        v = vN;
    } else {
        v = preCalc.direction(v);
    }
    controlPacket.moveVec = v;
    controlPacket.speed = static_cast<int>(0.5f + (atSpd > 10 ? atSpd : 10));
    return priority;
}
