// The terrain renderer's eight VU1 programs, as native programs of the VU1 stand-in (platform/ee/vu1.h),
// and their ready DMA chains for kvDmaSendVuMicroCode.
//
// Each chain: a cnt tag whose data sets STCYCL 4/4, STMASK 0, STMOD 0, STROW 1.0 x 4, BASE 0x024 and
// OFFSET (0x1F4 for the two full-detail programs and vu1TerrainLod1Clip, 0x212 for the others), then
// unpacks the program's own GIF tags to 0x370, 0x392-0x393 and 0x3FF (V4-32, absolute); then an end tag
// whose VIF words are NOP, MPG 2 at 0 with the program's marker as its data.
//
// VU1 memory as the programs read it: 0x000-0x003 local-to-screen, 0x004-0x007 local-to-clip (with the
// 2047 x 2047 frustum: the graphics synthesizer's coordinate range), 0x008-0x00B clip-to-screen (the view
// block kvEngineDmaViewMatrices downloads); 0x020-0x023 the set-up block:
//   0x020  gridSize, scaleHeight, gridSize, 256 scaleHeight    a vertex (x, yLow, z, yHi) to world units
//                                                              (the height as (yLow + 256 yHi) scaleHeight,
//                                                              exactly as a full-detail row's sample)
//   0x021  startX, 128.0, startZ, 1/56                         origin in grid steps, vertex colour, s and t
//   0x022  subtile blocks 0; edge blocks: f, 0, 0, last (int)  depth factor, last coordinate along the seam
//   0x023  64.0, axis (int, edge blocks), 8.0, -4.0            detail alpha, seam axis, grid steps a detail
//                                                              repeat; -4.0 is not read
// A vertex is drawn at ((startX + x) gridSize, (yLow + 256 yHi) scaleHeight, (startZ + z)
// gridSize), texture (x / 56, z / 56) over the subtile's terrain bitmap in context 1, colour 128 (the
// texel as it is), and in the detail pass texture (x / 8, z / 8) with alpha 64, blended in context 2.
//
// Stitching programs join strip A (this subtile's edge: count at 0x027, vertices from 0x028) and strip B
// (the neighbour's, in this subtile's frame: 0x1B8, 0x1B9), both sorted along the seam (x when the axis
// word is 1, z when 0) and of any lengths, into one strip: each next vertex is the one of either row that
// lies first along the seam, and where one row advances twice the other row's newest vertex is repeated
// (its triangle not drawn). Coordinates along the seam past `last` are clamped to it. The depth of every
// vertex (GS Z, larger is nearer) is multiplied by f: the seam fixers' 0.75 lays them behind the ground,
// so they show only where a crack lets them through.
//
// Clipping programs (vu1TerrainLod0ClipNew, ...NoMtex, vu1TerrainLod1Clip, vu1TerrainStitchingClip,
// vu1TerrainStitchingMultiTexture): triangles wholly inside the clip volume of local-to-clip stay in the
// strip; triangles wholly outside one plane are dropped; the rest are clipped against all six planes (the
// near plane included) and drawn as fans through the tag at 0x393 (0x370 for the detail pass). The tags
// at 0x392 and, in the full-detail programs, 0x3FF are laid down by the chains and not read. The others
// draw every triangle whose vertices lie in front of the eye and inside the coordinate range
// (vu1TerrainLod1New, vu1TerrainStitching0) or only triangles wholly inside the clip volume
// (vu1TerrainStitchingCull). A dropped triangle, and one the GS would draw no pixel of (no area, or no
// pixel's sample point in its bounding box; the draw offsets are whole pixels), keeps its vertices in the
// strip with the ADC bit on its last; a strip too long for its output area is kicked in pieces that repeat
// the two vertices before the cut; within a piece only the runs around drawn triangles are kicked (a gap of
// two or more undrawn vertices splits them), and a piece that draws no triangle is not kicked.
#pragma once
#include "base/x_types.h"

enum : u32 {
    TERRAIN_VU1_LOD0_CLIP_NEW = 0x54520001,
    TERRAIN_VU1_LOD0_CLIP_NO_MTEX,
    TERRAIN_VU1_LOD1_NEW,
    TERRAIN_VU1_LOD1_CLIP,
    TERRAIN_VU1_STITCHING_MULTI_TEXTURE,
    TERRAIN_VU1_STITCHING_CLIP,
    TERRAIN_VU1_STITCHING_0,
    TERRAIN_VU1_STITCHING_CULL,
};

// The programs' ready chains (null until registerTerrainMicroCode has run).
extern u32* vu1TerrainLod0ClipNew;
extern u32* vu1TerrainLod0ClipNoMtex;
extern u32* vu1TerrainLod1New;
extern u32* vu1TerrainLod1Clip;
extern u32* vu1TerrainStitchingMultiTexture;
extern u32* vu1TerrainStitchingClip;
extern u32* vu1TerrainStitching0;
extern u32* vu1TerrainStitchingCull;

// The programs make their grid vertices eight at a time where the processor has AVX2, else four at a time;
// false makes them take four at a time anyway (the same words; the tests compare the two).
void setTerrainWideVertices(bool on);

// Registers the eight native programs and builds their chains. Idempotent.
void registerTerrainMicroCode();
