// The vertex streams inside geometry sub-packets: what mkdisc writes and the engine's VU1 geometry
// programs read. Header-only, so the disc builder shares it.
//
// Every vertex is three quadwords, unpacked V4-32 (no conversion):
//   q0  x, y, z (float, model space)   flags (u32: GEO_VTX_NOKICK = the triangle ending here is not drawn;
//                                             set on the first two vertices of every strip)
//   q1  s, t (float texture coordinates, 0-1 across the bitmap), weight of bone 0 (float, skinned only),
//       bones (u32: palette slot of bone 0 in bits 0-7, of bone 1 in bits 8-15; slots 0-11 of the group)
//   q2  r, g, b, a (float, 0-255, 128 = full) or, in lit skinned images, the normal nx, ny, nz, 0
// A sub-packet's vertices form triangle strips (GIF PRIM 4). A stream header quadword precedes them:
//   count (u32 vertices), prim (u32: the GS PRIM value of the strip: IIP, TME, ABE and CTXT as the
//   material's draw context needs: even materials context 1, odd materials context 2), flags (u32,
//   GEO_STREAM_LIT), magic (GEO_STREAM_MAGIC). A program consumes a stream by overwriting its header
//   (it writes its GIF tag there), so a program start that finds no magic at its header address has
//   nothing new to draw; this is how the skinned clip-cache double start draws once.
//
// Plain (and instanced-ready) sub-packet data, 64 + 48 n bytes:
//   +0   NOP, NOP, NOP, UNPACK V4-32 1 qword at TOPS+0 (TOPS-relative)     <- the instanced builder makes it
//   522 +16  stream header +32  NOP, NOP, NOP, UNPACK V4-32 3n qwords at TOPS+1 (TOPS-relative)    <- ... and
//   this one 523 +48  the vertices (offsetToSubPacketGeometry = 48) +48+48n  MSCNT, NOP, NOP, NOP  (draw)
//   (offsetToExecuteVifCommand)
// At most GEO_MAX_PLAIN_VERTICES vertices, so one UNPACK carries them and the instanced program's output
// (one GIF packet per instance) fits between the instance matrices and the resident vertices.
//
// Skinned strip sub-packet data: the first sub-packet of a group starts with u16 sub-packet count, u16
// bone count n (1-12), n u16 bone indices (0-39), zero-padded to a quadword (offsetToSubPacketGeometry;
// 0 in the group's other sub-packets). Then the stream:
//   +0   NOP, NOP, NOP, UNPACK V4-32 1 + 3n qwords at TOPS+6 (TOPS-relative): header and vertices
//   +32+48n  MSCNT, NOP, NOP, NOP                   (offsetToExecuteVifCommand, from the stream start)
//   pad2 = 16 (the stream from the execute command to its end)
// TOPS+0 to TOPS+5 are left for the clip-cache packet.
//
// Program starts: MSCAL 0 (after the view-matrix, bone or first instance packet) only prepares; MSCNT
// draws the stream at TOP (the instanced program: the resident vertices at 522, once per instance).
#pragma once
#include <cstdint>

constexpr uint32_t GEO_STREAM_MAGIC = 0x5347564B; // "KVGS" in memory order
constexpr uint32_t GEO_STREAM_LIT = 1;            // q2 holds normals
constexpr uint32_t GEO_VTX_NOKICK = 0x8000;
constexpr uint32_t GEO_VERTEX_QWORDS = 3;

constexpr uint32_t GEO_MAX_PLAIN_VERTICES = 81;
constexpr uint32_t GEO_MAX_SKINNED_VERTICES = 61; // 7 + 3n qwords in the 192-qword buffer
constexpr uint32_t GEO_MAX_GROUP_BONES = 12;

// VU addresses (qwords) the streams use.
constexpr uint32_t GEO_PLAIN_HEADER = 0;        // TOPS-relative
constexpr uint32_t GEO_SKINNED_HEADER = 6;      // TOPS-relative
constexpr uint32_t GEO_INSTANCE_VERTICES = 522; // absolute, after the instanced rewrite

// Byte offsets inside plain sub-packet data for n vertices.
constexpr uint32_t geoPlainGeometryOffset() { return 48; }
constexpr uint32_t geoPlainExecuteOffset(uint32_t n) { return 48 + 48 * n; }
constexpr uint32_t geoPlainDataBytes(uint32_t n) { return 64 + 48 * n; }
// Skinned: bytes of the bone list (first sub-packet of a group) and of the stream.
constexpr uint32_t geoBoneListBytes(uint32_t bones) { return (4 + 2 * bones + 15) & ~15u; }
constexpr uint32_t geoSkinnedExecuteOffset(uint32_t n) { return 32 + 48 * n; }
constexpr uint32_t geoSkinnedStreamBytes(uint32_t n) { return 48 + 48 * n; }

// GS PRIM values for the strips.
constexpr uint32_t GEO_PRIM_STRIP = 4, GEO_PRIM_IIP = 0x8, GEO_PRIM_TME = 0x10, GEO_PRIM_ABE = 0x40,
                   GEO_PRIM_CTXT2 = 0x200;
constexpr uint32_t geoStripPrim(uint32_t material, bool blended) {
    return GEO_PRIM_STRIP | GEO_PRIM_IIP | GEO_PRIM_TME |
           ((material & 1) ? GEO_PRIM_CTXT2 | GEO_PRIM_ABE : 0) | (blended ? GEO_PRIM_ABE : 0);
}

struct GeoStreamHeader {
    uint32_t count, prim, flags, magic;
};
struct GeoVertex {
    float x, y, z;
    uint32_t flags;
    float s, t, weight;
    uint32_t bones;
    float c[4]; // colour, or normal
};
static_assert(sizeof(GeoStreamHeader) == 16 && sizeof(GeoVertex) == 48);
