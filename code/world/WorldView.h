// The world's view object and its loader. The constructor reads the loaded world file (a packed file:
// header, placements, cameras and splines in label 0; heights in label 1; bitmaps in labels 2 and 3;
// the terrain-type map in label 4; reduced terrain in label 5; the out-of-bounds tile in label 6; one
// geometry label and one hull label per object type from label 8) into the world model, the
// registries, the subtile models and views, the quad tree, the track camera and the spline manager;
// addObjectsToWorld then makes the placed objects.
//
// A world file is checked before anything is built from it; one that fails a check is refused whole
// (an "ERROR" line naming the check, and an empty world: no tiles, no subtiles, no objects).
#pragma once
#include "Views/3DViewObject.h"
#include "base/x_types.h"
#include "world/WorldQuadTree.h"

#include <vector>

class CSubtileView;

// Object-type record (16 bytes): consumed in table order, each serving numberOf (at least one)
// consecutive object types. The table ends with an objType 0 record.
struct _Info {
    u8 objNum;     // 1-based number of the first type the record describes
    u8 objType;    // behaviour code
    u8 hitSoundId; // world sound of collisions with the type
    u8 ambSoundId; // world sound of code-29 objects, 0 = none
    f32 friction;  // AI timing in code 30-32 records
    f32 elasticity;
    u16 massInKg;
    u8 numberOf;
    u8 flags;
};
static_assert(sizeof(_Info) == 16);

// One placement (32 bytes, world units). The fourth word of the position is 0 in the file; while the
// race runs it holds the streaming marks (bit r: racer r has a collision object for it).
struct _obj_layout {
    f32 position[4];
    f32 orientation[4]; // quaternion S, then the axis x, y, z
};
static_assert(sizeof(_obj_layout) == 32);

// The world header (label 0 sub-file 0); the placement block follows from byte 80.
struct _wlb_file {
    u16 worldMap[16][2]; // tile-grid {x, z} of each tile; the list ends at a 0xFFFF half
    f32 scaleY;          // height scale
    f32 scaleXZ;         // cell size, world units
    u8 numObjects;       // object types
    u8 worldType;
    u8 pad[6];
};
static_assert(sizeof(_wlb_file) == 80);

class CWorldView : public C3DViewObject {
  public:
    // MasterFile: the loaded world file; modId: the world model's id (registered by the race); descId:
    // this view object's description. Needs the race's first track camera and game options.
    CWorldView(void* MasterFile, int modId, int descId);
    // Deletes the subtile views and the lists.
    ~CWorldView() override;
    // The terrain of the visible subtiles and their seams on VU1 (bit 8 of the game options), the
    // subtile object lists (bit 9) and the streamed collision boxes (bit 1), into the view's 3D view.
    void render(C3DView* view) override;
    // The rigid bodies of the first racer's streamed collision objects, in white.
    void renderWorldCollisionBoxes(C3DView* view);

    // Turns every placement into what its object type calls for; the race calls it once the world view
    // is in the players' views.
    void addObjectsToWorld();
    // The closed ring of 2 (W + 2) + 2 D out-of-bounds tiles around the tile rectangle.
    void setupOutOfBoundsTiles(int descId);
    void setupOutOfBoundsTile(int descId, int tileX, int tileZ);
    // Deletes the subtile views and empties the list (the race's teardown, before the bin's delete).
    void clearStvList();

    std::vector<CSubtileView*> stvList; // by subtile number; owned
    s32 offtileDescId;                  // 0 = none
    s32 backtileDescId;
    s32 numGates;
    _wlb_file* wlb; // null for a refused world
    s16 finishGate; // object type of the finish gate, -1 = none
    s16 gateObject; // object type of the first gate, -1 = none
    CWorldQuadTree q;
    std::vector<s32> viewList;
    u32 _flags;
    _Info offtileInfo; // objType 38
    _Info* pObjectTypeInfo;

    static s16 objectTypesAndCount[100]; // placements per object type

    // This frame's drawing, cleared at the start of each render: subtiles by level of detail (LOD 0 split
    // into unclipped and clipped), counted by the terrain renderer, and the object-list instances drawn.
    static s32 numSubTilesLOD0Drawing, numSubTilesLOD0ClipDrawing, numSubTilesLOD1Drawing,
        numSubTilesLOD2Drawing, numObjectDrawing;

  private:
    void* worldFile;
};
