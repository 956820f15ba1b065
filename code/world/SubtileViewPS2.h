// The console's subtile view: draws one terrain subtile on vector unit 1 with the terrain programs,
// from the height rows in place (full detail) or the subtile's pre-built VU data (reduced detail), and
// stitches it to its right and bottom neighbours. The loader builds it and calls the set-up below once
// every subtile exists; the drawing fills in the rest.
#pragma once
#include "world/SubtileView.h"
#include "base/x_types.h"

class CWorldView;

// An edge vertex: x and z in grid steps from a subtile origin, raw height yLow + 256 yHi.
struct _TerrainVertData {
    u8 x, yLow, z, yHi;
};
static_assert(sizeof(_TerrainVertData) == 4);

// One edge strip as the stitching programs receive it (a DMA source, 16-byte aligned).
struct alignas(16) _TerrainVertStrip {
    u32 viftag[4]; // the count's unpack
    s32 numVerts;
    s32 pad1, pad2, pad3;
    u32 viftag2[4]; // the vertices' unpack
    _TerrainVertData data[57];
};
static_assert(sizeof(_TerrainVertStrip) == 288);

class alignas(16) CSubtileViewPS2 : public CSubtileView {
  public:
    // lod1: the subtile's VU data in the world file (not owned); lod2 is always null.
    CSubtileViewPS2(CSubtileModel* subtileModel, void* lod1, void* lod2);
    ~CSubtileViewPS2() override {}

    // Neighbour ids and the edge strips of both detail levels.
    void setupEdgeStrips(CWorldView* wv);
    // The four edge set-up blocks.
    void setupEdgeSetup(CWorldView* wv);
    // The detail texture's 16 colours into the terrain texture's palette.
    void setupTerrainPalettes();

    u32 subtileSetup[80];
    u32 rightEdgeSetup[80], bottomEdgeSetup[80], rightSeamFixerSetup[80], bottomSeamFixerSetup[80];
    _TerrainVertStrip rightEdgeSeamFixer, leftEdgeSeamFixer, topEdgeSeamFixer, bottomEdgeSeamFixer;
    _TerrainVertStrip rightEdgeStripLOD0, leftEdgeStripLOD0, topEdgeStripLOD0, bottomEdgeStripLOD0;
    _TerrainVertStrip rightEdgeStripLOD1, leftEdgeStripLOD1, topEdgeStripLOD1, bottomEdgeStripLOD1;
    s32 rightEdgeId, bottomEdgeId; // neighbour subtile ids, -1 for none
    void* lod1;
    void* lod2;
};
