/*
 * Scores the bikes the snapshot yields by how closely they crowd the rider and steers away from
 * the highest score. For each bike a predicted crossing may first replace the offset to it; the
 * distance along the heading then gives the score, and bikes too far behind or aside are skipped.
 * The best score and its side vector carry over the loop and become speed, direction and a
 * priority of at most 1. Being boxed in from both sides leaves early with 6.
 */
#include "AI/AIAvoidDM.h"

#include "AI/AIControlPacket.h"
#include "AI/AIPreCalc.h"

#include <cmath>

float CAIAvoidDM::createOrders(CAIControlPacket& controlPacket, CAIPreCalc& preCalc) {
    if (preCalc.inAir()) return 0.0f;
    const basicBikeInfo& my = preCalc.bikeInfo;
    const float mySpd = CAIPreCalc::lengthOf(my.bikeVel);
    float biggest = -1.0f;
    rqVector3d best(0, 0, 0);
    bool noBrake = false, yesBrake = false;
    basicBikeInfo B;
    if (mySpd > 0 && std::isfinite(mySpd) && preCalc.firstBike(B)) {
        const rqVector3d N = my.bikeVel / mySpd;
        do {
            rqVector3d vB = B.bikePos - my.bikePos;
            float dist = CAIPreCalc::lengthOf(vB);
            const float away = N * B.bikeVel;
            const float range = 500 + std::fabs(mySpd - away);
            if (away > 0) {
                const float cDenom = N.z * B.bikeVel.x - N.x * B.bikeVel.z;
                if (cDenom < -0.01f || cDenom > 0.01f) {
                    // Time until the other bike crosses this rider's line of travel; checkTime
                    // below is when this rider gets to the same spot.
                    const float collideTime =
                        (N.x * (B.bikePos.z - my.bikePos.z) - N.z * (B.bikePos.x - my.bikePos.x)) / cDenom;
                    if (collideTime > 0.1f) {
                        const float Xx = B.bikePos.x + B.bikeVel.x * collideTime;
                        const float Xz = B.bikePos.z + B.bikeVel.z * collideTime;
                        const float checkTime = std::fabs(N.x) > 0.5f ? (Xx - my.bikePos.x) / my.bikeVel.x
                                                                      : (Xz - my.bikePos.z) / my.bikeVel.z;
                        const float timeDif = std::fabs(checkTime - collideTime);
                        if (timeDif < 800 / mySpd && checkTime * mySpd < dist && collideTime < 1.0f &&
                            dist > 0) {
                            // The offset shrinks to the gap at the crossing: at speed 2000 and 0.1
                            // s apart it is about 200 long. Arriving second also flips it, so the
                            // rider steers behind the other bike.
                            if (checkTime < collideTime) {
                                vB = vB * (mySpd * timeDif / dist) + N;
                                noBrake = true;
                            } else {
                                vB = vB * (-mySpd * timeDif / dist) + N;
                                yesBrake = true;
                            }
                            dist = CAIPreCalc::lengthOf(vB);
                        }
                    }
                }
            }
            const float proj = vB * N;
            float rel;
            if (dist < 0.5f * range) {
                rel = 3.0f;
            } else {
                // At equal speeds and difficulty 2, R is 1500, so a bike 750 ahead scores 1.5.
                const float R = range * static_cast<float>(preCalc.difficulty + 1);
                rel = R - std::fabs(proj);
                float D = R;
                // A bike beyond R but almost dead ahead still counts within half a second of
                // travel.
                if (rel < 0 && 0.96f * dist < proj && proj < 0.5f * mySpd) {
                    rel = 0.5f * mySpd - proj;
                    D = 0.5f * mySpd;
                }
                rel = 3 * rel / D;
            }
            const float side2 = dist * dist - proj * proj;
            // The continue still advances to the next bike; the negated test also drops a NaN
            // score.
            if (!(rel > 0) || proj <= -200 || std::sqrt(side2 > 0 ? side2 : 0) >= 300) continue;
            rqVector3d C(N.z, 0, -N.x); // (0, 1, 0) x N
            if (C * vB > 0) C = C * -1.0f;
            if (std::fabs(proj) < 300) rel = 2 * rel;
            if (biggest > 2 && rel > 2 && C * best < 0) {
                controlPacket.moveVec = my.bikeFor;
                controlPacket.speed = 50;
                return 6.0f;
            }
            if (rel > biggest) {
                biggest = rel;
                best = C;
            }
        } while (preCalc.nextBike(B));
    }
    if (biggest > 0) {
        controlPacket.aiFlags |= AIFLAG_ALT_LINE;
        controlPacket.moveVec = best;
        controlPacket.speed = noBrake        ? 100
                              : yesBrake     ? 0
                              : biggest <= 1 ? 100
                                             : static_cast<int>(100 / biggest);
    }
    // With no bike scored this is -1, which cannot beat the decision maker's starting priority.
    return biggest < 1.0f ? biggest : 1.0f;
}
