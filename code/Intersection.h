// The one holder of the kit's intersection solver: the bodies the bikes' wheel rays may hit (the ground,
// the static and complex world objects, the racers' bodies at set-up).
#pragma once
#include "platform/physics/havok.h"

class CIntersection {
  public:
    CIntersection() {}
    // Clears the singleton pointer, then the solver goes and every listed body drops its reference.
    ~CIntersection();

    Havok::IntersectionSolver m_raycaster;

    static CIntersection* intersectionPtr;
};

// The shared solver holder, made empty on first use.
inline CIntersection* getIntersectionPtr() {
    if (!CIntersection::intersectionPtr) CIntersection::intersectionPtr = new CIntersection;
    return CIntersection::intersectionPtr;
}
