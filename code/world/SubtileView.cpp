/*
 * Decides how a subtile is drawn in one view and leaves the answer in LOD, drawWithClipping and
 * drawTerrain. calculateLodDepthClip comes first; calculateDrawWithClipping then repeats the
 * corner test for a subtile the first left drawable.
 */
#include "world/SubtileView.h"

#include "Bases/MODEL/model.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "world/SubtileModel.h"
#include "world/WorldModel.h"

u32 terrainDepthSquared(u32 d) {
    // The division drops its remainder before the squaring: 15 with an adjustment of 950 gives 14,
    // hence 196.
    const u32 scaled = (d * static_cast<u32>(CRqGame::viewDistanceTerrainAdjustment)) / 1000u;
    return scaled * scaled;
}

CSubtileView::CSubtileView(CSubtileModel* model) : subtileModel(model), drawTerrain(0) {}

void CSubtileView::calculateLodDepthClip(C3DView* view, CModelObject* object) {
    CBoundingBox* box = object ? object->getBounds() : nullptr;
    if (!box || !box->bboxValid || !box->b) return;
    if (!depthFromCamera(view, &box->centerPoint)) {
        drawTerrain = 0;
        return;
    }

    const u32 farSq = terrainDepthSquared(CWorldModel::terrainFarClipDepth);
    // With this option bit set, a subtile beyond the far distance stays at the coarsest level
    // instead of being dropped.
    const bool keepFar = CRqGame::gameOptions && (CRqGame::gameOptions->gameOptions & 0x1000000);
    if (farSq < depth) {
        if (!keepFar) {
            LOD = -1;
            drawWithClipping = CLIP_OFFSCREEN;
            drawTerrain = 0;
            return;
        }
        LOD = 2;
    } else {
        LOD = terrainDepthSquared(CWorldModel::terrainLod2Depth) < depth   ? 2
              : terrainDepthSquared(CWorldModel::terrainLod1Depth) < depth ? 1
                                                                           : 0;
    }

    const ClipFlags c = clipTestCorners(box->b);
    if (c == CLIP_OFFSCREEN) {
        LOD = -1;
        drawWithClipping = CLIP_OFFSCREEN;
        // Places the hidden subtile beyond the far limit for whoever compares depths later.
        depth = farSq + 100;
        drawTerrain = 0;
        return;
    }
    if (c == CLIP_NONE) {
        drawWithClipping = CLIP_NONE;
        drawTerrain = 1;
        return;
    }
    drawWithClipping = CLIP_TRICULL;
    // The object box reaches far above the ground, so a partly visible one needs this second test.
    CBoundingBox& terrain = subtileModel ? subtileModel->terrainBBox : *box;
    if (!terrain.bboxValid || !terrain.b) return;
    drawTerrain = clipTestCorners(terrain.b) == CLIP_OFFSCREEN ? 0 : 1;
}

void CSubtileView::calculateDrawWithClipping(C3DView*, CModelObject* object) {
    if (LOD == -1 || drawTerrain == 0) return;
    CBoundingBox* box = object ? object->getBounds() : nullptr;
    if (!box || !box->bboxValid || !box->b) return;
    drawWithClipping = clipTestCorners(box->b);
}
