/*
 * Starts a connection with no children and both points at zero.
 */
#include "Bases/MODEL/ObjectSystem.h"

CObjectConnection::CObjectConnection() : connectedChildren{nullptr, nullptr} {
    connectionPoints[0] = rqVector3d(0, 0, 0);
    connectionPoints[1] = rqVector3d(0, 0, 0);
}
