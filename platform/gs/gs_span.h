// Shared between the rasterizer's own sources only: the per-primitive context, a span's attributes and
// buffers, and the calls between the rasterizer's parts.
//   gs_raster.cpp  set-up and clipping: the context from the draw state, edges, rows, tiles, block fills
//   gs_pixels.cpp  the general pixel pipeline, stage by stage over a span
//   gs_span4.cpp   the common case in one pass, four pixels at a time
//   gs_span8.cpp   the same eight pixels at a time: built for AVX2, called only where the processor has it
// Types and declarations only, no code: gs_span8.cpp includes this header, and an inline function or
// template it compiled too could be the copy the linker keeps for every caller.
#pragma once
#include <cstdint>
#include <immintrin.h>

namespace gs {
struct DrawState;
struct Layout;
} // namespace gs

namespace gs::raster {

// Texel fetchers, one span routine each; chosen once per primitive.
enum Fetch { kNone, k32, k24, k16, k8, k4, k8H, k4HL, k4HH, kLinear };

struct Attr {
    __m128 c;    // r, g, b, a (0-255)
    __m128 stqf; // s, t prescaled to texels (STQ: s * 2^TW) or texels (UV), q, fog 0-255
    double z;
};

// Per-primitive prepared state: everything the pixel loop reads, as plain values. The span routine keeps
// a local copy, so the frame-buffer stores (through byte pointers) cannot force reloads.
struct Ctx {
    const DrawState* st;
    uint8_t* mem;
    int frameKind; // 0 32-bit, 1 24-bit, 2 16-bit
    const Layout* frameLayout;
    uint32_t fbp, fbw;            // in blocks, in 64 pixels
    const uint32_t* frameColumns; // the frame layout's column table
    uint32_t frameWrap;           // address wrap mask of the frame format
    uint32_t fbmsk, fbmsk16;      // FBMSK, and as a 16-bit pixel
    bool needDst;                 // the frame is read before it is written

    int zKind; // 0 32, 1 24, 2 16
    const Layout* zLayout;
    uint32_t zbp;
    const uint32_t* zColumns;
    uint32_t zWrap, zmax; // address wrap mask; the format's largest value
    bool zread, zwrite;
    int ztst;

    // Texel addresses: row v starts at texBase + (v >> texPageHeightShift) * texPageRowStride +
    // texRows[v & texPageRowMask], column u adds texColumns[u]; the sum wraps with texWrap.
    const uint32_t* texColumns;
    const uint32_t* texRows;
    uint32_t texBase, texPageRowStride, texWrap, texPageRowMask;
    int texPageHeightShift;
    const uint32_t* palette;
    const uint32_t* decoded; // decoded texture (kLinear)
    int decodedShift;        // log2 of its row length
    uint32_t ta0, ta1;
    bool aem;
    // Wrap modes per axis: repeat (x & and | or) or clamp to [min, max].
    bool uRepeat, vRepeat;
    int uAnd, uOr, uMin, uMax, vAnd, vOr, vMin, vMax;

    bool iip, fst, bilinear, tcc, fge, ate, date, datm, blend, pabe, colclamp;
    int tfx, atst, aref, afail, blendA, blendB, blendC, blendD, blendFix;
    uint32_t fogcol, fbaBits;
    const int8_t* dither; // DIMX [4][4] or null when not dithering

    uint32_t flatColour; // colour of the kick vertex (flat shading)
    bool fill;           // a sprite that only stores one colour (and one Z): see fillSpan
    // UV-addressed bilinear texels stored as they are (DECAL with the texture's alpha) into a 32-bit frame,
    // with no Z, no test that can fail and nothing read from the frame: the display copy.
    bool direct;
    bool fused; // see fusedSpan
    // The eight-pixel spans' states: fusedSpan's, and also fog and an alpha test that keeps or drops the
    // frame or Z write of a failing pixel (not RGB_ONLY).
    bool wide;
    // The frame's and Z's words come in pixel pairs (Layout::pairs; Z: only when Z is read or written).
    bool framePairs, zPairs;
    // Names this context's values apart from the primitive's own (flatColour, fill): renewed each time
    // they are prepared (0: never the same as another).
    uint64_t serial;
};

// A span is processed in stages (depth and destination alpha, colour, texture, TFX, fog, alpha test,
// Z write, blend and store), each a tight loop over the pixels still alive, so the primitive's switches
// are tested once per span instead of once per pixel. Pixel k of a stage is span pixel idx[k].
constexpr int kMaxSpan = 2048 + 1; // one spare for the paired Z conversion
// One array of a span, padded to 8384 bytes (192 more than two 4 KiB pages) so that the arrays of a span
// start 192 bytes apart modulo 4 KiB: a load whose low 12 address bits match an older store's waits for
// that store (4K aliasing), and the stages load one array while they store another at the same index.
// The span stages work four or eight pixels at a time, from up to 7 before the span: every array has room
// for kMaxSpan + 16 entries.
constexpr int kSlotBytes = 8384;
struct alignas(4096) SpanBuffers {
    uint16_t idx[kSlotBytes / 2];
    int32_t u[kSlotBytes / 4], v[kSlotBytes / 4];   // wrapped texel columns / rows
    int32_t u1[kSlotBytes / 4], v1[kSlotBytes / 4]; // the next ones
    int32_t fu[kSlotBytes / 4], fv[kSlotBytes / 4]; // bilinear weights, 1/128
    uint8_t flags[kSlotBytes];                      // what may be written: kFb, kZ, kRgbOnly
    uint32_t col[kSlotBytes / 4], tex[kSlotBytes / 4], z[kSlotBytes / 4], zold[kSlotBytes / 4],
        dst[kSlotBytes / 4];
    // Z and frame addresses of span pixel i, computed before any store.
    uint32_t zAddr[kSlotBytes / 4], frameAddr[kSlotBytes / 4];
    uint32_t blendedColumns[kSlotBytes / 4]; // one row's texel columns blended vertically (see bilinearRow)
};
static_assert(kSlotBytes / 4 >= kMaxSpan + 16);
static_assert(sizeof(SpanBuffers) / kSlotBytes * (kSlotBytes % 4096) <= 4096);
enum : uint8_t { kFb = 1, kZ = 2, kRgbOnly = 4 };

extern SpanBuffers g_span; // single-threaded rasterizer: every span works in these
extern bool g_fast;        // setFastPaths
extern bool g_wide;        // setWideSpans

// ---- the general pipeline (gs_pixels.cpp)

// Pixels x0 + i0 .. x0 + n - 1 of row y; a0 holds the attributes at x0 (a span may be drawn in pieces: every
// pixel's values depend only on its offset from x0). F is the primitive's Fetch.
template <int F> void pixels(const Ctx& c, int y, int x0, int i0, int n, const Attr& a0, const Attr& d);

// Stores value (keeping the bits of keep) into pixels [x0, x1) x [y0, y1) of a 32- or 16-bit buffer.
void fillRect(uint8_t* mem, const Layout& L, uint32_t bp, uint32_t bw, int x0, int x1, int y0, int y1,
              uint32_t value, uint32_t keep);

// ---- one pass, four pixels at a time (gs_span4.cpp)

// The common case of Ctx::fused: F is kNone (Stq and Bilinear false) or kLinear.
template <int F, bool Stq, bool Bilinear>
void fusedSpan(const Ctx& c, int i0, int n, const Attr& a0, const Attr& d);
// The display copy's rows (Ctx::direct); F is k32 or kLinear. False (nothing done) when the row is not
// of that shape.
template <int F>
bool directRow(const Ctx& c, const Attr& a0, const Attr& d, int i0, int n, uint32_t frow,
               const uint32_t* fcol);

// ---- eight pixels at a time (gs_span8.cpp, AVX2: only where the processor has it)

// fusedSpan for pixels x0 + i0 .. x0 + n - 1 of the row at frame row address frow (Z: zrow); textured:
// F is kLinear, else kNone.
void fusedSpan8(const Ctx& c, bool textured, int x0, int i0, int n, const Attr& a0, const Attr& d,
                uint32_t frow, uint32_t zrow);
// The same for every row of one primitive: the values the rows share are set up once, from c; they stay in
// gs_span8.cpp until the next call, and the function returned draws a row. It is kept in g_preparedRows:
// the rasterizer calls again only for another context, and sets each primitive's own values (setStep).
using WideRowFn = void (*)(int x0, int i0, int n, const Attr& a0, uint32_t frow, uint32_t zrow);
WideRowFn prepareWideRows(const Ctx& c, bool textured);
// The row function prepared for the last context (Ctx::serial, never 0) and textured.
struct PreparedRows {
    uint64_t serial;
    bool textured;
    WideRowFn row;
};
// The primitive being drawn: its context and its steps across (colour, s t q fog, Z), the same for every
// kind of span (the rasterizer is single-threaded).
struct WideStep {
    const Ctx* ctx;
    bool zFlat; // Z does not step across
    __m256 cg;  // the colour's step, r g b a in both halves
    alignas(16) float tg[4];
    __m256 ds, dt, dq; // tg's s, t, q in every lane
    __m256d dz;
};
extern PreparedRows g_preparedRows;
extern WideStep g_step;
// g_step for a primitive of context c with steps d across (gs_raster.cpp).
void setStep(const Ctx& c, const Attr& d);
// Rows of an untextured primitive in the dust's states (plainRowsOf), drawn several at a time with one
// set-up: each of rows[0 .. count - 1] as the primitive's row function would draw it from pixel 0.
struct PlainRow {
    __m128 c; // the colour at x (Gouraud only)
    double z; // Z at x
    int x, n; // pixels [x, x + n)
    uint32_t frow, zrow;
};
using PlainRowsFn = void (*)(const PlainRow* rows, int count);
// The rows function for row (prepareWideRows's) when it is one of the dust's states' rows, else null.
PlainRowsFn plainRowsOf(WideRowFn row);
// directRow's columns from j on, eight at a time (linear: a decoded texture, else a 32-bit one; column k
// is cu[k], or with cu null u0 + k clamped to [cmin, cmax], u0 + j even for a 32-bit texture), into t0, and
// its pixels across from them: pixel k's frame word at fa[k], or with fa null at (frow + fcol[k]) & fwrap,
// the words in pairs from pixel 0.
void copyColumns8(const Ctx& c, bool linear, const int32_t* cu, int u0, int cmin, int cmax, int j, int m,
                  uint32_t r0, uint32_t r1, int fv, uint32_t* t0);
void copyAcross8(uint8_t* mem, const uint32_t* t0, const uint32_t* fa, int m, int fu, uint32_t fba,
                 const uint32_t* fcol, uint32_t frow, uint32_t fwrap);

} // namespace gs::raster
