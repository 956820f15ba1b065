/*
 * Looks for a bike more than 300 behind that rides fast along this rider's heading but up to 500
 * slower, and heads for a point in front of it. The first match ends the walk.
 */
#include "AI/AIBlockDM.h"

#include "AI/AIControlPacket.h"
#include "AI/AIPreCalc.h"

#include <cmath>

float CAIBlockDM::createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) {
    if (preCalc.inAir()) return 0.0f;
    const basicBikeInfo& my = preCalc.bikeInfo;
    const float mySpd = CAIPreCalc::lengthOf(my.bikeVel);
    basicBikeInfo B;
    if (!(mySpd > 0) || !std::isfinite(mySpd) || !preCalc.firstBike(B)) return 0.0f;
    const rqVector3d N = my.bikeVel / mySpd;
    const rqVector3d C(N.z, 0, -N.x); // (0, 1, 0) x N
    do {
        const rqVector3d vB = B.bikePos - my.bikePos;
        const float dist = CAIPreCalc::lengthOf(vB);
        const float proj = vB * N;
        const float oSpd = N * B.bikeVel;
        const float rel = mySpd - oSpd;
        if (!(dist < 1000 && proj < -300 && oSpd > 1500 && rel > 0 && rel < 500)) continue;
        const float bSpd = CAIPreCalc::lengthOf(B.bikeVel);
        const rqVector3d dirB = B.bikeVel * (1000 / bSpd);
        // The aim point is half a second plus 1000 units ahead of the other bike, relative to this
        // rider.
        const rqVector3d M = B.bikePos + B.bikeVel * 0.5f + dirB - my.bikePos;
        // Both must lie on the same side of the heading, so the rider never cuts across. A speed
        // difference of 100 gives priority 1.6.
        if ((C * vB) * (C * M) > 0) {
            controlPacket.speed = 100;
            controlPacket.moveVec = M;
            controlPacket.tolerance = 0.001f;
            return 0.004f * (500 - rel);
        }
    } while (preCalc.nextBike(B));
    return 0.0f;
}
