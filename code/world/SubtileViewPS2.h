// The console's subtile view: draws one terrain subtile on vector unit 1 with the terrain programs,
// from the height rows in place (full detail) or the subtile's pre-built VU data (reduced detail), and
// stitches it to its right and bottom neighbours. The loader builds it and calls the set-up below once
// every subtile exists; the drawing fills in the rest.
#pragma once
#include "world/SubtileView.h"
#include "base/x_types.h"

#include <vector>

class CCamera;
class C3DView;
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

// The distance bands of one object type of the object lists, in depth units (squared world distance /
// 10000 compared with the squares; the plain distances in hundreds of world units). Squares of fades are
// the band's square less the square of the fade width.
struct _ObjectLodDistances {
    f32 lod0, lod1, lod2;             // OBJECT_LOD0_DISTANCE ..
    f32 lod0Fade, lod1Fade, lod2Fade; // OBJECT_LOD0_FADE_DISTANCE ..
    f32 lod0Sq, lod1Sq, lod2Sq;       // OBJECT_LOD0_DISTANCE2 ..
    f32 lod0FadeSq, lod1FadeSq, lod2FadeSq;
    bool drawLod1and2; // reduced and far geometry are the same
    bool noLod2;       // no far geometry
};

class alignas(16) CSubtileViewPS2 : public CSubtileView {
  public:
    // lod1: the subtile's VU data in the world file (not owned), lod1Bytes its sub-file length, which the
    // engine's preparation checks the image against; lod2 is always null.
    CSubtileViewPS2(CSubtileModel* subtileModel, void* lod1, void* lod2, u32 lod1Bytes = 0);
    ~CSubtileViewPS2() override {}

    // Neighbour ids and the edge strips of both detail levels.
    void setupEdgeStrips(CWorldView* wv);
    // The four edge set-up blocks.
    void setupEdgeSetup(CWorldView* wv);
    // The detail texture's 16 colours into the terrain texture's palette.
    void setupTerrainPalettes();

    // The subtile's terrain at its level of detail, then its seams with its right and bottom neighbours.
    void render(C3DView* view) override;
    void renderStitching(C3DView* view, CWorldView* wv);

    // The scenery of the visible subtiles' object lists: every object type, opaque pass then
    // translucent pass. viewList: this frame's visible subtile ids.
    static void renderObjects(CWorldView* wv, const std::vector<s32>& viewList, C3DView* v);
    // One object type over the first count collected subtiles; alpha 0 opaque, 1 translucent.
    static void buildObjectList(CWorldView* wv, int instanceIndex, int count, C3DView* v, CCamera* camera,
                                int alpha);
    // The first objectCount batch entries with the type's geometry of level lod (alpha is not used).
    static void renderObjectList(CWorldView* wv, int instanceIndex, int objectCount, int lod, C3DView* v,
                                 int alpha);
    // The bands of a type with behaviour code objType and geometry ids G (by level, -1 for none).
    static _ObjectLodDistances objectDistances(s32 objType, const std::vector<s32>& G);
    // Whether an instance at depth D joins the batch of level lod in the pass alpha (0 opaque, 1
    // translucent), and with which alpha (*a, 128 opaque).
    static bool objectJoins(const _ObjectLodDistances& d, f32 D, int lod, int alpha, f32* a);

    // The height rows' VIF tags (in the world file), the subtile's set-up block, the shared GIF tags and
    // the shared one-quadword VIF blocks.
    void setupSubtileViftags();
    void setupSubtileSetup();
    void setupSubtileStripGifTag();
    void setDummyBuffer();
    // One reference tag of one quadword to flusha, mscal or mscnt at the tag pointer.
    static void sendFlushA();
    static void sendMscal();
    static void sendMscnt();
    void setupEdgeStripsLOD0(CWorldView* wv);
    void setupEdgeStripsLOD1(CWorldView* wv);

    // DMA sources: each block starts on a quadword.
    alignas(16) u32 subtileSetup[80];
    alignas(16) u32 rightEdgeSetup[80];
    alignas(16) u32 bottomEdgeSetup[80];
    alignas(16) u32 rightSeamFixerSetup[80];
    alignas(16) u32 bottomSeamFixerSetup[80];
    _TerrainVertStrip rightEdgeSeamFixer, leftEdgeSeamFixer, topEdgeSeamFixer, bottomEdgeSeamFixer;
    _TerrainVertStrip rightEdgeStripLOD0, leftEdgeStripLOD0, topEdgeStripLOD0, bottomEdgeStripLOD0;
    _TerrainVertStrip rightEdgeStripLOD1, leftEdgeStripLOD1, topEdgeStripLOD1, bottomEdgeStripLOD1;
    s32 rightEdgeId, bottomEdgeId; // neighbour subtile ids, -1 for none
    void* lod1;                    // null when the engine refused the image
    void* lod2;
    u32 lod1Size; // bytes of lod1's sub-file; the edge walk stays inside it

    // Shared by every subtile view (DMA sources): the two strip GIF tags with their unpack, and the
    // one-quadword VIF blocks.
    alignas(16) static u32 gifTagBuffer[12];
    alignas(16) static u32 flusha[4];
    alignas(16) static u32 mscal[4];
    alignas(16) static u32 mscnt[4];
};
