// The geometry packet builders: one draw call becomes DMA chains for VIF1 (view or bone matrices, then
// per material a draw-environment packet binding its texture and the image's vertex packets by
// reference). Tags go to kvEngineDmaTagPtr; each run ends with a refe tag and is queued with
// kvDmaAddDmaTask. Objects whose bounding box lies wholly beyond one plane of the bounding frustum queue
// nothing.
//
// Table space is checked: a draw that would pass the end of this frame's DMA tags or packet tables is
// dropped whole, with one console message per frame.
#pragma once
#include "base/x_types.h"
#include "base/x_vector.h"
#include "hal/engine.h"

struct _BBOX;

void kvEngineHardwareDrawGeometry(void* g);  // plain images; strip images go on to the strip builder
void engineHardwareDrawStripMotion(void* g); // skinned strip images
void kvEngineHardwareDrawInstancedGeo(void* g, _matrix4* mList, _RGBA_GEO* rgbaGeo, u32 mCount);
void kvEngineHardwareDrawTerrain(void* g);
// The view matrices with the over-write colour in row 0 of the colour matrix.
void kvEngineHardwareDownLoadNonBonedPreLitMatrices();

// Bounding-box clip test of the eight corners against m: returns true when all lie beyond one plane;
// *crossing = some corner is outside some plane.
bool kvEngineRejectBoundingBox(const _BBOX* box, const _matrix4* m, u32* crossing);
