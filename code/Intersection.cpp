/*
 * Stores the shared pointer; only the instance it names resets it.
 */
#include "Intersection.h"

CIntersection* CIntersection::intersectionPtr = nullptr;

CIntersection::~CIntersection() {
    if (intersectionPtr == this) intersectionPtr = nullptr;
}
