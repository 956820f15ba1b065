#include "world/SubtileViewPS2.h"

CSubtileViewPS2::CSubtileViewPS2(CSubtileModel* model, void* lod1_, void* lod2_)
    : CSubtileView(model), rightEdgeId(-1), bottomEdgeId(-1), lod1(lod1_), lod2(lod2_) {}

void CSubtileViewPS2::setupEdgeStrips(CWorldView*) {}

void CSubtileViewPS2::setupEdgeSetup(CWorldView*) {}

void CSubtileViewPS2::setupTerrainPalettes() {}

void CSubtileViewPS2::render(C3DView*) {}

void CSubtileViewPS2::renderStitching(C3DView*, CWorldView*) {}
