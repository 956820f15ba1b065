#include "Models/HavokBike.h"

#include "Network/packet.h"

void HavokBike::doAction(const CPacket& pkt, float) {
    lastBikePacket = bikePacket;
    bikePacket = pkt._action;
}

bool HavokBike::checkMessage(bikeActions action) const {
    if (action < 0 || action >= BIKEACTION_NUM_STATES) return false;
    return (bikePacket >> action) & 1u;
}

bool HavokBike::checkLastMessage(bikeActions action) const {
    if (action < 0 || action >= BIKEACTION_NUM_STATES) return false;
    return (lastBikePacket >> action) & 1u;
}

void HavokBike::setAttributes() {}
void HavokBike::getBaseVectors() {}

rqVector3d HavokBike::getCameraForward() {
    if ((flags & (1u << BIKE_INAIR)) || crashing || crashState == 1) return lastForwardDir;
    lastForwardDir = forwardDir;
    lastUpDir = upDir;
    lastRightDir = rightDir;
    return forwardDir;
}
