// Shared between the GS stand-in's own sources only: the state behind gs.h (local memory, the register
// file, the GIF paths, the image transfers, the display bookkeeping) and the calls between its parts.
//   gs.cpp           registers, draw state and vertex kicks, privileged registers, start-up and reset
//   gs_gif.cpp       the GIF paths: tags, PACKED / REGLIST / IMAGE data
//   gs_transfer.cpp  image transfers: host to local, local to host, local to local
//   gs_display.cpp   display read-out and the pages it shows
#pragma once
#include "platform/gs/gs.h"
#include "platform/gs/gs_clut.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_raster.h"
#include "platform/gs/gs_regs.h"
#include "platform/gs/gs_texcache.h"

#include <cstdint>

#include <emmintrin.h>

namespace gs::detail {

struct Path {
    bool inTag = false;
    uint32_t flg = 0, nreg = 0, nloop = 0, regIdx = 0;
    uint64_t regs = 0;
    bool eop = false;
    bool reported = false; // one message per packet
};

struct Transfer {
    bool active = false;
    const Layout* layout = nullptr;
    uint32_t bp = 0, bw = 0, psm = 0, bpp = 0;
    uint32_t x0 = 0, y0 = 0, w = 0, h = 0, cx = 0, cy = 0;
    unsigned __int128 acc = 0;
    uint32_t accBits = 0;
};

// The filter choice of a draw state (its attributes and its context's TEX1; no mipmaps, so the LOD only
// chooses between the magnification and minification filter): one answer for all its primitives unless the
// filters differ and the LOD comes from each kick vertex's Q (perQ).
struct Filter {
    bool perQ = false, bilinear = false; // bilinear: the answer unless perQ
    bool mag = false, min = false;       // bilinear when magnified, when minified
    float lod = 0, scale = 0;            // K / 16, 2^L
};

struct State {
    uint8_t* mem = nullptr;
    uint64_t reg[0x80] = {};
    Clut clut;
    Path path[4];
    Path* cur = nullptr; // path being processed (for its message flag)
    float q = 1.0f;      // PACKED internal Q
    // Vertices of the primitive being built: queue[head .. head + queued - 1]. A strip's next triangle moves
    // head on by one instead of copying its two kept vertices down (a copy just after the vertex was
    // written field by field waits for those stores); at the end the kept ones go back to the start.
    static constexpr int kQueue = 64;
    Vertex queue[kQueue];
    int head = 0, queued = 0;
    // keptPending: a strip run's last two vertices are queue[0], queue[1] (head 0, queued 2) but still its
    // qwords (kept), with what packedVertex takes from outside the run; built when a kick or a run reads
    // them (most strips end at the run, the next PRIM starting the queue again).
    bool keptPending = false;
    uint64_t kept[12] = {};
    __m128i keptOff{}, keptU{};
    uint64_t keptVFog = 0;
    Transfer toLocal, toHost;
    bool uploadPending = false; // host-to-local pixels written since the texture cache last heard
    TexCache texCache;
    // Rows primitives drew since their pages were last marked (flushDrawn): bit k is rows 32k .. 32k + 31
    // of the frame buffer and, with z, of the Z buffer. A page is at least 32 rows high, so the marks made
    // from these bands are those of the primitives one by one. reach: the pages they cover, found again
    // when rows has grown since (reachRows).
    // clearRows, clearSerial: the texture cache answered that state's lookup despite those rows (see
    // flushDrawnFor); nothing else can change that answer until they are marked.
    // bandLo .. bandHi: pixel rows whose bands are all in rows (empty: 2048 .. -1), so a primitive drawn
    // within them leaves rows as it is; kept until rows is cleared.
    struct Drawn {
        uint64_t rows = 0, serial = 0, reachRows = 0, clearRows = 0, clearSerial = 0;
        int bandLo = 2048, bandHi = -1;
        const Layout *frame = nullptr, *z = nullptr;
        uint32_t fbp = 0, fbw = 0, zbp = 0;
        uint32_t reachFirst[2] = {}, reachCount[2] = {};
    } drawn;

    // A draw state and what it was last built from (see buildDrawState): the attribute bits, the registers
    // it reads and the CLUT's version; its scissor as two 16-bit pairs for the strip run's box tests, (x0,
    // y0) and (x1 + 1, y1 + 1); and the key of the palette it holds (TEX0's PSM, CPSM and CSA, TEXA, the
    // CLUT's version).
    struct Built {
        DrawState st;
        bool built = false;
        uint64_t inputs[17] = {};
        uint32_t scissorLo = 0, scissorHi = 2048u | 2048u << 16;
        bool paletteBuilt = false;
        uint64_t paletteKey[3] = {}, paletteHash = 0;
    };
    // Two kept: draw is built[live], the other the state before it, found again with its serial when its
    // inputs come back (the terrain's two passes take turns, each in its own state); a new state is built
    // over the older one.
    Built built[2];
    int live = 0;
    DrawState* draw = &built[0].st;
    bool drawDirty = true;
    uint64_t drawAttrs = ~0ull;
    // Of drawAttrs and TEX1 while drawDirty is false (a TEX1 write makes it true).
    Filter filter;
    // draw's scissor pairs (its Built's).
    uint32_t scissorLo = 0, scissorHi = 2048u | 2048u << 16;
    // The last primitive found draw usable and up to date, and no register has been written since (but
    // PRIM with the same attributes and type, drawAttrs): the next kick may test its triangle against draw
    // before anything else.
    bool kickReady = false;

    uint64_t priv[16] = {}; // 0x12000000-0x120000F0 by (addr >> 4) & 15
    uint64_t csr = 0, imr = 0x7F00, busdir = 0, siglblid = 0;
    uint64_t lastVblankField = ~0ull;

    uint64_t displayGen = 0;
    bool displayDirty = false;
    uint32_t dispFirst[2] = {}, dispCount[2] = {};
    uint32_t dispCol[2][640] = {}; // read-out: each circuit's buffer column per output pixel
    uint32_t dispRow[640] = {};    // read-out: circuit 1's pixels of the row

    TransferObserver obs = nullptr;
    void* obsCtx = nullptr;
};

// The stand-in's state, made by ensure() on first use.
extern State* g;

void ensure();
// One console message per packet while a path is processed, else every time.
void report(const char* fmt, uint32_t a = 0, uint32_t b = 0);

// PACKED qwords as register values: RGBAQ's colour (the low 32 bits; Q comes from ST: the low bytes of the
// qword's four words, qw its two doublewords) and XYZ2 / XYZ3 (lo, hi; ADC, bit 47 of hi, picks the
// register). Shared by the GIF path and the strip run.
// packedRgbaLanes: the colour in every 32-bit lane.
inline __m128i packedRgbaLanes(const uint64_t* qw) {
    const __m128i words =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(qw)), _mm_set1_epi32(0xFF));
    const __m128i halves = _mm_packs_epi32(words, words);
    return _mm_packus_epi16(halves, halves);
}
inline uint32_t packedRgba(const uint64_t* qw) { return uint32_t(_mm_cvtsi128_si32(packedRgbaLanes(qw))); }
inline uint64_t packedXyz(uint64_t lo, uint64_t hi) {
    return (lo & 0xFFFF) | ((lo >> 32) & 0xFFFF) << 16 | (hi & 0xFFFFFFFF) << 32;
}

// --- registers (gs.cpp) ---

// A general-purpose register write with its side effects (vertex kick, transfer start, CLUT load...).
void writeRegister(uint32_t addr, uint64_t v);
// PRIM written (writeRegister's, in place for the GIF tags that set it): the vertex queue starts again.
inline void writePrim(uint64_t v) {
    State& s = *g;
    s.reg[reg::PRIM] = v & 0x7FF;
    s.head = s.queued = 0;
    // The next strip of the same kind keeps the draw state (and drawQueued would find it so).
    const uint64_t attrs = (s.reg[reg::PRMODECONT] & 1) ? s.reg[reg::PRIM] : s.reg[reg::PRMODE];
    s.kickReady = s.kickReady & (attrs == s.drawAttrs);
}
// XYZ2 / XYZF2 / XYZ3 / XYZF3 (addr) written with v (already in the register file): the vertex kick.
void vertexKick(uint32_t addr, uint64_t v);
// count whole vertices of a PACKED run of ST, RGBAQ, XYZ2 qwords (w: 6 * count words) of a triangle strip,
// with what their kicks one by one would do: while kickReady, only the triangles that may keep a pixel are
// set up. False (nothing done) on the general path or when the primitive is no strip.
// Its AVX2 bodies (only where the processor has it, else the one-by-one kicks): for a run with nothing
// queued, three vertices or more and the state ready on the fast path (the commonest), and for any other.
// endsPacket: the run is a whole path 1 packet, ended after it as endWholePacket ends it (gifTransfer's
// commonest packet, one call).
extern const bool g_stripRunAvx2;
bool stripRunFreshReady(const uint64_t* w, uint32_t count, bool endsPacket);
bool stripRunAny(const uint64_t* w, uint32_t count);
// A strip run whose first kick (nothing queued, its third vertex no ADC one) comes before anything else:
// the draw state that kick would find, made ready now when usable (else false, the kick reports it).
bool readyForStrip();
// The same for a run of a triangle list or fan (a path 1 packet of a clipped polygon, most of them), its
// vertices kicked in turn without going through the register file.
bool triangleRun(const uint64_t* w, uint32_t count);
// Whether a strip run of count vertices is the one stripRunFreshReady takes: on the fast path, nothing
// queued, three vertices or more, the state ready. ready() is asked last: kickReady, or (stripRun's) what
// makes the state ready when it can.
template <class Ready> inline bool freshReadyRun(const State& s, uint32_t count, const Ready& ready) {
    return raster::g_fast && s.queued == 0 && count > 2 && ready();
}
// Inline in the GIF path, which has just started the queue again for most runs. Runs of other primitives
// are turned back here.
inline bool stripRun(const uint64_t* w, uint32_t count) {
    const State& s = *g;
    const uint32_t type = reg::Prim::of(s.reg[reg::PRIM]).type;
    if (type == 3 || type == 5) return triangleRun(w, count);
    if (!g_stripRunAvx2 || type != 4) return false;
    if (freshReadyRun(s, count, [&] { return s.kickReady || (!((w[17] >> 47) & 1) && readyForStrip()); }))
        return stripRunFreshReady(w, count, false);
    return stripRunAny(w, count);
}
// Drawing registers and paths to their reset values (local memory and display registers stay).
void resetDrawing();

// --- image transfers (gs_transfer.cpp) ---

// TRXDIR written: starts the transfer BITBLTBUF, TRXPOS and TRXREG describe.
void startTransfer(uint32_t xdir);
// One doubleword of HWREG or IMAGE data.
void hostToLocal(uint64_t data);
// n doublewords of IMAGE data in a row.
void hostToLocalRun(const uint64_t* data, uint32_t n);
// Pages of an unfinished host-to-local transfer, reported before anything samples them.
void flushUpload();
// A path 1 packet taken whole: its message flag cleared, an upload it made reported, no path in process.
inline void endWholePacket() {
    State& s = *g;
    s.path[1].reported = false;
    if (s.uploadPending) flushUpload();
    s.cur = nullptr;
}

// --- display bookkeeping (gs_display.cpp) ---

// The pages each enabled circuit shows, after a display register changed.
void displayedPages();
// Rows y0..y1 of a buffer were written: the texture cache forgets them, the display notes a change
// when they are shown.
void noteWrite(const Layout& L, uint32_t bp, uint32_t bw, uint32_t y0, uint32_t y1);
// The frame and Z buffers of st become State::drawn's (the rows noted for others marked first).
void startDrawn(const DrawState& st);
// Rows y0..y1 (0-2047) were drawn under st: noted in State::drawn and marked by flushDrawn before anything
// reads the marks (a texture lookup that could see them, a transfer, the display's pages or generation,
// other frame or Z buffers).
inline void noteDrawn(const DrawState& st, int y0, int y1) {
    if (g->drawn.serial != st.serial) startDrawn(st);
    g->drawn.rows |= (~0ull >> (63 - (y1 >> 5))) & (~0ull << (y0 >> 5));
}
void flushDrawn();
// Before a texture lookup for st: the rows drawn so far are marked unless the lookup cannot see them.
void checkDrawnFor(const DrawState& st);
inline void flushDrawnFor(const DrawState& st) {
    const State::Drawn& d = g->drawn;
    if (d.rows && (d.rows != d.clearRows || st.serial != d.clearSerial || !raster::g_fast)) checkDrawnFor(st);
}

} // namespace gs::detail
