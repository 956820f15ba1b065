// The reduced-detail terrain data of a subtile (world file label 5): what the disc builder writes and the
// reduced-detail terrain programs read. Header-only, so the disc builder shares it.
//
// The image is an engine geometry image with one material and no skeleton: the 160-byte header, then at
// 160 the material's 32-byte lead-in (u32 batch count at +8, u32 quadwords of the stream at +16), the
// stream, then the material table (one entry, padded to four words) and a small bitmap that only keeps the
// engine's checks content (the subtile's own terrain bitmap is what the terrain draws with).
//
// The mesh keeps every TERRAIN_LOD1_STEP-th row and column of the 56 x 56 samples, always with rows and
// columns 0 and 55, so its edges meet the full-detail edge strips: TERRAIN_LOD1_SIDE samples a side, one
// triangle strip between each pair of kept rows (2 x TERRAIN_LOD1_SIDE vertices, z of the first of each
// pair first). Strips are grouped into batches of at most TERRAIN_LOD1_BATCH_STRIPS.
//
// A batch, from a 16-byte boundary (addresses TOPS-relative, so the VIF's double buffer takes turns):
//   NOP, NOP, NOP, UNPACK V4-32 of 1 + n quadwords to TOPS+0      the count quadword and the n GIF tags
//   n (u32), 0, 0, 0                                              count quadword
//   n GIF tags (NLOOP = the strip's vertices, EOP 1, PRE 1, PRIM 0x14, packed, NREG 3: ST, RGBAQ, XYZ2)
//   NOP, NOP, NOP, UNPACK V4-8 unsigned of V vectors to TOPS+1+n  V = all vertices of the batch (<= 256;
//                                                                 the count field holds V mod 256)
//   V vertices (_TerrainVertData: u8 x, u8 yLow, u8 z, u8 yHi)
//   MSCAL to TERRAIN_LOD1_ENTRY                                   starts the program on the batch
//   NOPs to the next 16-byte boundary
#pragma once
#include <cstdint>

constexpr uint32_t TERRAIN_LOD1_STEP = 5;                            // grid steps between kept samples
constexpr uint32_t TERRAIN_LOD1_SIDE = 55 / TERRAIN_LOD1_STEP + 1;   // 12 kept samples a side
constexpr uint32_t TERRAIN_LOD1_STRIP_VERTS = 2 * TERRAIN_LOD1_SIDE; // 24
constexpr uint32_t TERRAIN_LOD1_STRIPS = TERRAIN_LOD1_SIDE - 1;      // 11
constexpr uint32_t TERRAIN_LOD1_BATCH_STRIPS = 8;                    // 192 vertices at most a batch
constexpr uint32_t TERRAIN_LOD1_ENTRY = 1;                           // program start address

constexpr uint32_t TERRAIN_VIF_NOP = 0x00000000;
constexpr uint32_t TERRAIN_VIF_TOPS = 0x8000; // UNPACK address flag: relative to TOPS
// UNPACK V4-32 of `qwords` quadwords to TOPS + addr.
constexpr uint32_t terrainLod1UnpackTags(uint32_t qwords, uint32_t addr) {
    return 0x6C000000u | (qwords & 0xFF) << 16 | TERRAIN_VIF_TOPS | (addr & 0x3FF);
}
// UNPACK V4-8 unsigned of `verts` vectors to TOPS + addr.
constexpr uint32_t terrainLod1UnpackVerts(uint32_t verts, uint32_t addr) {
    return 0x6E000000u | (verts & 0xFF) << 16 | 0x4000 | TERRAIN_VIF_TOPS | (addr & 0x3FF);
}
constexpr uint32_t TERRAIN_LOD1_MSCAL = 0x14000000u | TERRAIN_LOD1_ENTRY;

// The GIF tag of one strip of `verts` vertices, as two 64-bit words.
constexpr uint64_t terrainLod1GifTagLow(uint32_t verts) {
    return uint64_t(verts & 0x7FFF) | 1ull << 15 | 1ull << 46 | 0x14ull << 47 | 3ull << 60;
}
constexpr uint64_t TERRAIN_LOD1_GIF_REGS = 0x512; // ST, RGBAQ, XYZ2
