// Software rasterizer of the GS stand-in: points, lines, triangles and sprites, with the pixel pipeline
// (texture, TFX, fog, alpha test, destination alpha test, depth test, blending, dither, FBA, FBMSK).
//
// Coordinates are the hardware's 12.4 fixed point after XYOFFSET; a pixel is sampled at its integer
// position and edges follow the top-left rule: rows ceil(ytop) <= y < ceil(ybottom), and on each row
// ceil(xleft) <= x < ceil(xright), so two triangles sharing an edge never both cover a pixel.
// Single-threaded and deterministic: all arithmetic is integer or IEEE float in a fixed order.
#pragma once
#include <cstdint>

#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"

namespace gs {

struct Vertex {
    int32_t x, y; // window position, 12.4 (may be negative before the scissor)
    uint32_t z;
    uint32_t rgba; // R in the low byte
    float s, t, q;
    uint32_t u, v; // UV register values (texels x16)
    uint32_t fog;  // 0-255
};

// Everything a primitive needs, resolved from the registers of its context once per primitive.
struct DrawState {
    uint8_t* mem = nullptr;
    uint32_t type = 0; // PRIM type 0-6
    bool iip = false, tme = false, fge = false, abe = false, fst = false;

    const Layout* frameLayout = nullptr;
    uint32_t fbp = 0, fbw = 1, fpsm = 0, fbmsk = 0; // fbp in blocks

    const Layout* zLayout = nullptr;
    uint32_t zbp = 0, zpsm = PSMZ32; // zbp in blocks
    bool zmsk = true;
    int ztst = 1; // 0 NEVER, 1 ALWAYS, 2 GEQUAL, 3 GREATER

    bool ate = false, date = false, datm = false;
    int atst = 1, aref = 0, afail = 0;

    int blendA = 0, blendB = 1, blendC = 0, blendD = 1, blendFix = 0x80;
    bool pabe = false, colclamp = true, fba = false;

    const Layout* texLayout = nullptr;
    uint32_t tbp = 0, tbw = 1, tpsm = 0, tw = 0, th = 0; // tw/th log2, at most 10
    bool tcc = false, bilinear = false;
    int tfx = 0;
    int wms = 0, wmt = 0;
    uint32_t minu = 0, maxu = 0, minv = 0, maxv = 0;
    uint32_t ta0 = 0, ta1 = 0;
    bool aem = false;
    uint32_t palette[256] = {};        // indexed formats, RGBA8
    uint64_t paletteHash = 0;          // of the entries in use, for the texture cache
    const uint32_t* decoded = nullptr; // the texture as RGBA8 rows of 2^tw texels, when cached

    int scx0 = 0, scx1 = 2047, scy0 = 0, scy1 = 2047;
    uint32_t fogcol = 0;
    int scanmsk = 0;
    bool dthe = false;
    int8_t dimx[4][4] = {};

    // Nonzero: names this set of register values (the GS renews it whenever it rebuilds the state), so
    // primitives in a row with the same serial, texture and filter share one prepared set-up. 0: never
    // shared (a state filled in by hand may change between calls).
    uint64_t serial = 0;
};

// The rows of the frame buffer a primitive may have written, yMin to yMax (none when yMin > yMax).
struct DrawnRows {
    int yMin, yMax;
};
// Draws one primitive of st.type from its vertices (1 for points, 2 for lines and sprites, 3 for
// triangles; strips and fans arrive here as triangles), and returns its rows (in one register, where
// references would keep two addresses in the caller's and the callee's registers).
DrawnRows drawPrimitiveRows(const DrawState& st, const Vertex* v);
// The same: false when nothing could be drawn; else yMin/yMax give the rows that may have been written.
inline bool drawPrimitive(const DrawState& st, const Vertex* v, int& yMin, int& yMax) {
    const DrawnRows rows = drawPrimitiveRows(st, v);
    yMin = rows.yMin;
    yMax = rows.yMax;
    return rows.yMin <= rows.yMax;
}

namespace raster {
extern bool g_fast;         // setFastPaths
extern RasterStats g_stats; // rasterStats
} // namespace raster

// True when the triangle v[0..2] certainly keeps no pixel: it is degenerate, or its bounding box holds no
// pixel centre inside the scissor (between two rows or two columns of pixel centres, or outside). Then
// drawPrimitive would draw nothing; a triangle it counts is counted here. False on the general path.
// Inline: the vertex kick asks it of most of a distant terrain's triangles before anything else.
// trianglePositionsMissEveryPixel: the same from the three positions alone.
inline bool trianglePositionsMissEveryPixel(const DrawState& st, int32_t x0, int32_t y0, int32_t x1,
                                            int32_t y1, int32_t x2, int32_t y2) {
    if (!raster::g_fast) return false;
    const int64_t ax = x1 - int64_t(x0), ay = y1 - int64_t(y0), bx = x2 - int64_t(x0), by = y2 - int64_t(y0);
    // The rasterizer's determinant in 1/256 pixel units: both are exact, so both are zero together.
    const bool flat = ax * by - bx * ay == 0;
    const auto lo = [](int32_t a, int32_t b, int32_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
    const auto hi = [](int32_t a, int32_t b, int32_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
    // Rows ceil(ymin) .. ceil(ymax) - 1 and on each row pixels from ceil of the left edge (>= xmin) to
    // before ceil of the right one (<= xmax); ceil(a / 16) as (a + 15) >> 4.
    int r0 = (lo(y0, y1, y2) + 15) >> 4, r1 = (hi(y0, y1, y2) + 15) >> 4;
    int c0 = (lo(x0, x1, x2) + 15) >> 4, c1 = (hi(x0, x1, x2) + 15) >> 4;
    r0 = r0 > st.scy0 ? r0 : st.scy0;
    r1 = r1 < st.scy1 + 1 ? r1 : st.scy1 + 1;
    c0 = c0 > st.scx0 ? c0 : st.scx0;
    c1 = c1 < st.scx1 + 1 ? c1 : st.scx1 + 1;
    if (r0 < r1 && c0 < c1) return flat;
    raster::g_stats.triangles += !flat; // the rasterizer counts a triangle it sets up, not a degenerate one
    return true;
}
inline bool triangleMissesEveryPixel(const DrawState& st, const Vertex* v) {
    return trianglePositionsMissEveryPixel(st, v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y);
}

// Tests: false sends every primitive through the general row-by-row pipeline (no fills, no tiled order),
// the reference the fast paths must match bit for bit. On by default.
void setFastPaths(bool on);
// Tests: false keeps the one-pass spans at four pixels even where the processor could do eight. On by
// default.
void setWideSpans(bool on);

// The whole texture of st (2^th rows of 2^tw texels) as RGBA8, palette and TEXA applied.
void decodeTexture(const DrawState& st, uint32_t* out);

} // namespace gs
