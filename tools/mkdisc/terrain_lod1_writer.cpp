/*
 * Packs strips into one terrain image in two passes. The batches are built in their own buffer
 * first, because the header ahead of them holds their size and totals. The material entry and
 * bitmap follow.
 */
#include "terrain_lod1_writer.h"

#include "bitmap_writer.h"

#include "code/world/TerrainLod1.h"

#include <algorithm>

namespace mkdisc {

Bytes writeTerrainLod1(const std::vector<TerrainStrip>& strips, float span, float hi) {
    Writer s;
    uint32_t batches = 0, verts = 0, triangles = 0;
    for (size_t first = 0; first < strips.size(); first += TERRAIN_LOD1_BATCH_STRIPS) {
        const size_t n = std::min<size_t>(TERRAIN_LOD1_BATCH_STRIPS, strips.size() - first);
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v += uint32_t(strips[first + i].size());
        // Three no-ops put the unpack tag in the last word of 16 bytes, so its data starts
        // aligned; the closing align keeps this true for the next batch.
        s.u32(TERRAIN_VIF_NOP), s.u32(TERRAIN_VIF_NOP), s.u32(TERRAIN_VIF_NOP),
            s.u32(terrainLod1UnpackTags(uint32_t(1 + n), 0));
        s.u32(uint32_t(n)), s.u32(0), s.u32(0), s.u32(0);
        for (size_t i = 0; i < n; ++i) {
            const uint64_t lo = terrainLod1GifTagLow(uint32_t(strips[first + i].size()));
            s.u32(uint32_t(lo)), s.u32(uint32_t(lo >> 32)), s.u32(uint32_t(TERRAIN_LOD1_GIF_REGS)), s.u32(0);
            // Guarded because the unsigned subtraction would wrap for a strip of 0 or 1 vertices.
            triangles += strips[first + i].size() >= 2 ? uint32_t(strips[first + i].size()) - 2 : 0;
        }
        s.u32(TERRAIN_VIF_NOP), s.u32(TERRAIN_VIF_NOP), s.u32(TERRAIN_VIF_NOP),
            s.u32(terrainLod1UnpackVerts(v, uint32_t(1 + n)));
        for (size_t i = 0; i < n; ++i)
            for (uint32_t q : strips[first + i]) s.u32(q);
        s.u32(TERRAIN_LOD1_MSCAL);
        s.align(16);
        ++batches;
        verts += v;
    }
    BitmapImage bm;
    bm.width = bm.height = 4;
    bm.bitsPerPixel = 32;
    bm.rgba.assign(16, 0x80808080u);
    bm.id = bm.texName = "lod1";
    const Bytes bitmap = writeFsBitmap(bm);
    // Header and corners take 160 bytes and the block's counts 32: with 1600 bytes of batches, the
    // table entry starts at 1792 and the bitmap at 1808.
    const uint32_t blockEnd = 160 + 32 + uint32_t(s.size());
    Writer w;
    w.u16(0), w.u16(1), w.s32(int32_t(triangles)), w.s32(1);
    w.u32(blockEnd), w.f32(1.0f), w.u32(0), w.u32(0), w.u32(0);
    // Bits 0, 1 and 2 pick x, y and z; y is negative upwards, so corner 6 is (0, -hi, span).
    for (int corner = 0; corner < 8; ++corner) {
        w.f32((corner & 1) ? span : 0), w.f32((corner & 2) ? -hi : 0), w.f32((corner & 4) ? span : 0),
            w.f32(1);
    }
    w.u32(0), w.u32(0), w.u32(batches), w.u32(verts);
    w.u32(uint32_t(s.size() / 16)), w.u32(0), w.u32(0), w.u32(0);
    w.raw(s.bytes.data(), s.size());
    w.u32(blockEnd + 16), w.u32(0), w.u32(0), w.u32(0); // the table entry (the address is set at load)
    w.raw(bitmap.data(), bitmap.size());
    w.align(16);
    return w.bytes;
}

} // namespace mkdisc
