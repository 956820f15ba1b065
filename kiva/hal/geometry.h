// Geometry images: the engine's 3D models, used in place inside their loaded file after a one-time
// relocation, and the draw calls that hand them to the packet builders (hal/hardware/hgeometry.h).
//
// Image layout (offsets from the image start, little-endian, 16-byte aligned): the 160-byte header; with
// geoType 0x0040 the skeleton (u32 bone count at 160, bones of 64 bytes from 176); one block per material
// (16-byte _FS_TRILIST_HEADER, 16 bytes whose first word is the quadwords of the rest of the block, then
// the sub-packets: _FS_SUBPACKETINFO + VIF data, laid out as hal/hardware/geostream.h says); the material
// table at materialOffset ((numMaterials + 3) & ~3 words); the bitmaps directly after it (_FS_BITMAP,
// pixels, palette; no alignment between them). A terrain image has the same header and numMaterials
// blocks of a 32-byte lead-in (quadwords of its data at +16) and the data.
//
// kvEngineInitGeo checks the whole image against its length before it changes anything (bitmaps as the
// texture upload reads them: pixels by depth, the palette in whole quadwords). The xref field
// (which the image does not otherwise use) keeps the outcome, so a second call changes nothing and draws
// of an image that failed (or was never prepared) are refused with a console message.
#pragma once
#include "base/x_bitmap.h"
#include "base/x_types.h"
#include "base/x_vector.h"
#include "hal/engine.h"

struct _BBOX {
    f32 corner[8][4]; // x, y, z, w (w = 1), model space
};

struct _FS_GEO_HEADER {
    u16 geoType;
    u16 numMeshes;
    s32 numTriangles;
    s32 numMaterials; // materials (blocks, table entries); blocks in a terrain image
    u32 materialOffset;
    f32 scaleXYZ;
    u32 xref;             // the preparation mark (GEO_MARK_*)
    u32 vertexInfoOffset; // an address once prepared
    u32 vertexInfoSize;
    _BBOX bBox;
};
static_assert(sizeof(_FS_GEO_HEADER) == 160);

enum : u16 {
    GEO_TYPE_PRELIT = 0x0001,   // skinned with vertex colours (the unlit vertex-cache program)
    GEO_TYPE_UNISCALE = 0x0008, // scale the local-to-world matrix by scaleXYZ before drawing
    GEO_TYPE_STRIP = 0x0010,    // skinned strip geometry
    GEO_TYPE_SKELETON = 0x0040,
};

struct _geo_bone {
    char name[16];
    f32 parentToBone[3];
    f32 globalPos[3]; // bind-pose position, model space
    u32 boneID, parentID, mirrorID;
    u32 pad1, pad2, pad3;
};
static_assert(sizeof(_geo_bone) == 64);

struct _geo_skeleton {
    u32 boneCount;
    _geo_bone* bones;
};

struct _FS_TRILIST_HEADER {
    s32 materialId, numTriangles;
    u32 numPackets; // sub-packets, or sub-packet groups in skinned strip images
    u32 numVerts;
};
struct _FS_SUBPACKETINFO {
    s32 offsetToNextSubPacket;     // bytes of data
    s32 offsetToSubPacketGeometry; // strip: VIF stream after the bone list; instanced: the vertex data
    s32 offsetToExecuteVifCommand; // strip: from the stream start; instanced: from the data start
    s32 pad2;                      // strip: bytes of the stream from the execute command
};
static_assert(sizeof(_FS_TRILIST_HEADER) == 16 && sizeof(_FS_SUBPACKETINFO) == 16);

constexpr u32 KV_ENGINE_MAX_BONES = 40;

// Preparation mark in xref: GEO_MARK | what the checks allowed.
enum : u32 {
    GEO_MARK = 0x4B564700,
    GEO_MARK_MASK = 0xFFFFFF00,
    GEO_OK_BLOCKS = 1,    // header, table, bitmaps and block framing (terrain draws)
    GEO_OK_GEOMETRY = 2,  // sub-packets and skeleton (plain and skinned draws)
    GEO_OK_INSTANCED = 4, // every sub-packet carries the instanced offsets
    GEO_OK_TERRAIN = 8,   // blocks framed from offset 160, where the terrain draw takes them
};

// Prepares a freshly loaded image of imageBytes bytes (the loaded file's length; nothing outside it is
// read). Returns 1 when the image can be drawn, 0 (with a console message) when it is damaged; a second
// call returns the first call's result and changes nothing.
s32 kvEngineInitGeo(void* g, u32 imageBytes);
f32 kvEngineGetGeoScale(void* g);
_BBOX* kvEngineGetGeoBoundingBox(void* g);
s32 kvEngineGetGeoNumMaterials(void* g);
void* kvEngineGetGeoMaterialTbl(void* g);              // numMaterials u32 addresses of _FS_BITMAP records
s32 kvEngineGetSkeleton(void* g, _geo_skeleton* skel); // 1 with geoType 0x0040, else 0 (skel untouched)
// Copies boneCount matrices into kvEngineBoneArray; more than 40 are refused with a message.
void kvEngineSetBoneArray(const void* bonePalette, const _geo_skeleton* skel);
void kvEngineDrawGeometry(void* g);
void kvEngineDrawInstanceGeometry(void* g, _matrix4* mList, _RGBA_GEO* rgbaGeo, u32 mCount);
void kvEngineSetUniScaleInstanceGeo(void* g, _matrix4* mList, u32 mCount);
void kvEngineDrawTerrain(void* g);
void kvEngineGetGeoRGBAOverWrite(_RGBA_GEO* out);
void kvEngineSetGeoRGBAOverWrite(const _RGBA_GEO* in);

// True when g was prepared and passed the checks in need (GEO_OK_*); otherwise one console message
// naming the caller.
bool kvEngineGeoUsable(const void* g, u32 need, const char* caller);
