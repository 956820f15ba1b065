/*
 * Draws a terrain subtile and the seams to its right and bottom neighbours by queuing DMA tags
 * that refer to prepared memory. The constructor builds the constant blocks. setupEdgeStrips then
 * finds the neighbours and fills the strips, and has to run before setupEdgeSetup and
 * renderStitching, which use the neighbour ids. In a frame, render sends the raw height rows at
 * LOD 0 or the prepared image at the other levels, and renderStitching pairs this subtile's right
 * and bottom strips with the neighbours' left and top ones. The tags hold addresses and not
 * copies, so the memory behind them must stay unchanged until it has been sent.
 */
#include "world/SubtileViewPS2.h"

#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_memmap.h"
#include "base/x_printf.h"
#include "Common/rqTexture.h"
#include "hal/geometry.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "world/SubtileModel.h"
#include "world/TerrainMicroCode.h"
#include "world/WorldModel.h"
#include "world/WorldView.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

// Shared by all subtiles; each constructor writes the same constants again. The alignment is
// needed because DMA moves whole 16-byte quadwords.
alignas(16) u32 CSubtileViewPS2::gifTagBuffer[12];
alignas(16) u32 CSubtileViewPS2::flusha[4];
alignas(16) u32 CSubtileViewPS2::mscal[4];
alignas(16) u32 CSubtileViewPS2::mscnt[4];

namespace {

// VIF codes with the command in the top byte. FLUSHE waits for the running VU1 program, FLUSHA
// also for transfers to the GS; MSCAL starts a program and MSCNT resumes it where it stopped.
constexpr u32 FLUSHE = 0x10000000, FLUSHA = 0x13000000, MSCAL1 = 0x14000001, MSCNT = 0x17000000, NOP = 0;

// What one subtile's queue can take at the most: tags and tasks (texture uploads included).
constexpr u32 kLod0Tags = 160, kLod1Tags = 16, kStitchTags = 40;
constexpr s32 kSubtileTasks = 16;

// Gives the bit pattern of a float for blocks built as u32 words: 1.0 becomes 0x3F800000.
u32 floatWord(f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    return u;
}

// qwc counts quadwords of 16 bytes. There is no check for space here, so roomFor must have agreed
// beforehand.
void putRef(u8 id, u32 qwc, const void* data) {
    *kvEngineDmaTagPtr = _kv_dma_tag{static_cast<u16>(qwc), 0, id, ee_addr(data) & 0x0FFFFFFF, {0, 0}};
    ++kvEngineDmaTagPtr;
}

// The tags put from here to closeRun form one task. There is a single start pointer, so runs
// cannot be nested.
void openRun() { startRenderChain = kvEngineDmaTagPtr; }

void closeRun() {
    // An empty run must stop here, as the next line would otherwise change the last tag of the run
    // before it.
    if (kvEngineDmaTagPtr == startRenderChain) return;
    (kvEngineDmaTagPtr - 1)->id = KV_DMA_REFE;
    // The last tag has just become a REFE, which sends its data and ends the chain, so a run has
    // to finish on a reference tag.
    kvDmaAddDmaTask(startRenderChain, 1, 1);
}

// A one-quadword run of block.
void queueBlock(const u32* block) {
    openRun();
    putRef(KV_DMA_REFS, 1, block);
    closeRun();
}

// A strip's two tags: the count, then the vertices.
void putStrip(const _TerrainVertStrip& s) {
    // The first reference covers two quadwords, the tag and the count. The second has four
    // vertices to a quadword plus one for its own tag: 57 vertices give 60 / 4 + 1 = 16.
    putRef(KV_DMA_REFS, 2, s.viftag);
    putRef(KV_DMA_REF, static_cast<u32>(s.numVerts + 3) / 4 + 1, s.viftag2);
}

// Whether this frame's tags and tasks can take another subtile's queue; once they cannot, the frame's
// remaining subtiles are skipped with one message.
bool roomFor(u32 tags) {
    static u64 skipFrame = ~0ull;
    // Comparing frame numbers makes the refusal lapse by itself once kvEngineFrame moves on.
    if (skipFrame == kvEngineFrame) return false;
    if (kvEngineDmaTagsLeft() >= tags && kvDmaBuild &&
        KV_DMA_MAX_TASKS - kvDmaBuild->numTasks >= kSubtileTasks)
        return true;
    x_printf("CSubtileViewPS2: no room left in this frame's DMA tags or tasks; remaining subtiles skipped\n");
    skipFrame = kvEngineFrame;
    return false;
}

// Without game options the game counts as one-player.
bool onePlayer() { return !CRqGame::gameOptions || CRqGame::gameOptions->numHumanPlayers == 1; }

// Texture of tex into draw context 1 (or 2), as one run.
kv_texture_handle* upload(CTexture* tex) { return tex ? kvTextureLoadTextureMem(&tex->fsBitmap) : nullptr; }

void setVert(_TerrainVertData& v, u32 x, u32 raw, u32 z) {
    // Splits the height around z: x 5, raw 0x1234 and z 7 give the bytes 05 34 07 12.
    v = _TerrainVertData{static_cast<u8>(x), static_cast<u8>(raw & 0xFF), static_cast<u8>(z),
                         static_cast<u8>(raw >> 8)};
}

// The tags of a strip: count and vertices to 0x1B8 / 0x1B9 (top, left) or 0x027 / 0x028 (bottom, right).
void setStripTags(_TerrainVertStrip& s, bool topOrLeft, u32 p) {
    s.viftag[0] = s.viftag[1] = s.viftag[2] = NOP;
    s.viftag[3] = topOrLeft ? 0x6C0101B8 : 0x6C010027;
    s.viftag2[0] = s.viftag2[1] = s.viftag2[2] = NOP;
    // p is the number of vertices to unpack and goes into the tag's count byte. Callers pass a
    // multiple of four so that the data fills whole quadwords.
    s.viftag2[3] = (topOrLeft ? 0x6E0041B9 : 0x6E004028) | (p & 0xFF) << 16;
}

u32 roundUp4(s32 n) { return static_cast<u32>(n + 3) & ~3u; }

// Null stands for a missing neighbour, whatever the cause. The cast relies on stvList holding
// views of this class.
const CSubtileViewPS2* viewOf(CWorldView* wv, s32 id) {
    if (!wv || id < 0 || static_cast<size_t>(id) >= wv->stvList.size()) return nullptr;
    return static_cast<const CSubtileViewPS2*>(wv->stvList[id]);
}

const _SubtileHeightData* heightsOf(const CSubtileViewPS2* v) {
    return v && v->subtileModel ? v->subtileModel->heightData : nullptr;
}

} // namespace

// setupSubtileSetup reads gridSize and scaleHeight, so both must be set before a view is made. An
// image the engine refuses becomes a null lod1 with size 0, which render and setupEdgeStripsLOD1
// test for.
CSubtileViewPS2::CSubtileViewPS2(CSubtileModel* model, void* lod1_, void* lod2_, u32 lod1Bytes)
    : CSubtileView(model), rightEdgeId(-1), bottomEdgeId(-1), lod1(lod1_), lod2(lod2_) {
    std::memset(subtileSetup, 0, sizeof subtileSetup);
    for (u32* b : {rightEdgeSetup, bottomEdgeSetup, rightSeamFixerSetup, bottomSeamFixerSetup})
        std::memset(b, 0, sizeof rightEdgeSetup);
    for (_TerrainVertStrip* s :
         {&rightEdgeSeamFixer, &leftEdgeSeamFixer, &topEdgeSeamFixer, &bottomEdgeSeamFixer,
          &rightEdgeStripLOD0, &leftEdgeStripLOD0, &topEdgeStripLOD0, &bottomEdgeStripLOD0,
          &rightEdgeStripLOD1, &leftEdgeStripLOD1, &topEdgeStripLOD1, &bottomEdgeStripLOD1})
        std::memset(s, 0, sizeof *s);
    registerTerrainMicroCode();
    setupSubtileSetup();
    setupSubtileStripGifTag();
    // The engine draws terrain only from prepared images: the header's mark and vertex-information
    // address, the material-table entry and its bitmap's addresses change; the batch count, the stream's
    // length and the stream itself, which the renderer reads, do not.
    if (lod1 && !kvEngineInitGeo(lod1, lod1Bytes)) lod1 = nullptr;
    lod1Size = lod1 ? lod1Bytes : 0;
    setDummyBuffer();
}

// Writes into the tag slots of the loaded height rows and leaves the samples alone. Slot and
// samples are 16 + 112 = 128 bytes, which render sends as one reference of 8 quadwords.
void CSubtileViewPS2::setupSubtileViftags() {
    if (!subtileModel || !subtileModel->heightData) return;
    // Each row's tag as one store: even rows to 0x027, odd rows to 0x1BE.
    const __m128i even = _mm_setr_epi32(s32(FLUSHE), NOP, NOP, 0x6D0E4027),
                  odd = _mm_setr_epi32(s32(FLUSHE), NOP, NOP, 0x6D0E41BE);
    _StripHeightData* const row = subtileModel->heightData->row;
    for (u32 r = 0; r < 56; r += 2) {
        // The count in each tag is 0x0E: 14 groups of four 16-bit values, the 56 samples of a row.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row[r].viftag), even);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row[r + 1].viftag), odd);
    }
}

void CSubtileViewPS2::setupSubtileSetup() {
    setupSubtileViftags();
    // Counted in cells, not world units: subtile 1 of tile 2 starts at 56 + 448 = 504.
    const s32 startX = subtileModel ? 56 * subtileModel->subX + 224 * subtileModel->tx : 0;
    const s32 startZ = subtileModel ? 56 * subtileModel->subZ + 224 * subtileModel->tz : 0;
    const f32 g = static_cast<f32>(CSubtileModel::gridSize);
    // The first four constants follow the byte order of a strip vertex: x, low height byte, z,
    // high height byte. The high byte is worth 256 raw steps, hence the larger scale in the fourth
    // place.
    const u32 q[20] = {FLUSHE,
                       NOP,
                       NOP,
                       0x6C040020,
                       floatWord(g),
                       floatWord(CWorldModel::scaleHeight),
                       floatWord(g),
                       floatWord(256.0f * CWorldModel::scaleHeight),
                       floatWord(static_cast<f32>(startX)),
                       floatWord(128.0f),
                       floatWord(static_cast<f32>(startZ)),
                       0x3C924925,
                       0,
                       0,
                       0,
                       0,
                       floatWord(64.0f),
                       0,
                       floatWord(8.0f),
                       floatWord(-4.0f)};
    std::memcpy(subtileSetup, q, sizeof q);
}

void CSubtileViewPS2::setupSubtileStripGifTag() {
    const u32 q[12] = {FLUSHE,     NOP, NOP,        0x6C020024, 0x00008070, 0x300A4000,
                       0x00000512, 0,   0x00008070, 0x312A4000, 0x00000512, 0};
    std::memcpy(gifTagBuffer, q, sizeof q);
}

// Each block is padded with NOPs to a full quadword. The waits in mscal and mscnt let the running
// program end before it is started again or resumed.
void CSubtileViewPS2::setDummyBuffer() {
    const u32 f[4] = {FLUSHA, NOP, NOP, NOP}, c[4] = {FLUSHE, NOP, NOP, MSCAL1},
              n[4] = {FLUSHE, NOP, NOP, MSCNT};
    std::memcpy(flusha, f, 16);
    std::memcpy(mscal, c, 16);
    std::memcpy(mscnt, n, 16);
}

void CSubtileViewPS2::sendFlushA() { putRef(KV_DMA_REFS, 1, flusha); }
void CSubtileViewPS2::sendMscal() { putRef(KV_DMA_REFS, 1, mscal); }
void CSubtileViewPS2::sendMscnt() { putRef(KV_DMA_REFS, 1, mscnt); }

void CSubtileViewPS2::setupTerrainPalettes() {
    CTexture* detail = CSubtileModel::detailBitmap;
    CTexture* terrain = subtileModel ? subtileModel->terrainBitmap : nullptr;
    if (!detail || !terrain || !detail->fsBitmap.coldata || !terrain->fsBitmap.coldata) return;
    // The detail's 16 colours need 64 stored bytes, the terrain's stored bytes 64-95 a palette of 24.
    if (detail->fsBitmap.numColors < 16 || terrain->fsBitmap.numColors < 24) return;
    const u8* d = host_ptr_as<u8>(detail->fsBitmap.coldata);
    u8* t = host_ptr_as<u8>(terrain->fsBitmap.coldata);
    // At four bytes per colour, the 16 detail colours land in stored entries 0-7 and 16-23 of the
    // terrain palette; the terrain's own entries 8-15, between them, are kept.
    std::memcpy(t, d, 32);
    std::memcpy(t + 64, d + 32, 32);
}

void CSubtileViewPS2::render(C3DView*) {
    if (LOD == -1) return;
    if (LOD != 0 && !lod1) return; // an image the engine refused draws nothing
    if (!roomFor(LOD == 0 ? kLod0Tags : kLod1Tags)) return;
    // Waits for earlier drawing before the textures and the VU1 program are replaced.
    queueBlock(flusha);
    CTexture* terrain = subtileModel ? subtileModel->terrainBitmap : nullptr;
    if (LOD == 0) {
        ++(drawWithClipping == CLIP_NONE ? CWorldView::numSubTilesLOD0Drawing
                                         : CWorldView::numSubTilesLOD0ClipDrawing);
        // The same flag decides on the detail texture and, below, on the program, so the
        // multi-texture program runs only after its second texture has been set up.
        const bool one = onePlayer();
        if (one) {
            kv_texture_handle* h = upload(CSubtileModel::detailBitmap);
            openRun();
            kvSetDrawEnv2Texture(h);
            kvSetTextureEnv2Wrap(0);
            kvSetAlphaEnv2(1, -1);
            kvSendDrawEnv2();
            closeRun();
        }
        kv_texture_handle* h = upload(terrain);
        openRun();
        kvSetDrawEnv1Texture(h);
        kvSendDrawEnv1();
        closeRun();
        kvSetDefaultTestEnv2(1, 6, 8, 0, 0, 0, 1, 2);
        kvDmaSendVuMicroCode(one ? vu1TerrainLod0ClipNew : vu1TerrainLod0ClipNoMtex);
        if (!subtileModel || !subtileModel->heightData) return;
        const _SubtileHeightData* hd = subtileModel->heightData;
        // This run takes 114 tags: the strip tag, the setup, row 0 and the start, then 55 more
        // rows with a resume for each. Changes here must stay within kLod0Tags.
        openRun();
        putRef(KV_DMA_REFS, 3, gifTagBuffer);
        putRef(KV_DMA_REFS, 5, subtileSetup);
        putRef(KV_DMA_REFS, 8, &hd->row[0]);
        // Only the first row starts the program; later rows resume it, so that it continues from
        // where it stopped.
        sendMscal();
        for (u32 r = 1; r < 56; ++r) {
            putRef(KV_DMA_REFS, 8, &hd->row[r]);
            sendMscnt();
        }
        closeRun();
        return;
    }
    // Levels 1 and 2 draw the same image here and differ only in the counter.
    ++(LOD == 1 ? CWorldView::numSubTilesLOD1Drawing : CWorldView::numSubTilesLOD2Drawing);
    kv_texture_handle* h = upload(terrain);
    openRun();
    kvSetDrawEnv1Texture(h);
    kvSendDrawEnv1();
    closeRun();
    kvDmaSendVuMicroCode(drawWithClipping == CLIP_NONE ? vu1TerrainLod1New : vu1TerrainLod1Clip);
    openRun();
    putRef(KV_DMA_REFS, 5, subtileSetup);
    // Closed before kvEngineDrawTerrain, so the setup is queued ahead of the image that depends on
    // it.
    closeRun();
    kvEngineDrawTerrain(lod1);
}

// Each subtile draws its right and bottom seams only; the other two belong to the neighbours on
// those sides, so no seam is drawn twice. A neighbour with LOD -1 gets no seam. The neighbours'
// LOD values must therefore be settled for the frame before this is called.
void CSubtileViewPS2::renderStitching(C3DView*, CWorldView* wv) {
    if (LOD == -1) return;
    if (!roomFor(kStitchTags)) return;
    const CSubtileViewPS2* R = viewOf(wv, rightEdgeId);
    const CSubtileViewPS2* B = viewOf(wv, bottomEdgeId);
    const s32 rightLOD = R ? R->LOD : -1, bottomLOD = B ? B->LOD : -1;
    queueBlock(flusha);
    u32* program = LOD == 0 ? (onePlayer() ? vu1TerrainStitchingMultiTexture : vu1TerrainStitchingClip)
                   : drawWithClipping == CLIP_NONE ? vu1TerrainStitching0
                                                   : vu1TerrainStitchingCull;
    kvDmaSendVuMicroCode(program);
    // Sends one seam: own must be a bottom or right strip and other a top or left one, because the
    // tags from setStripTags unpack the two kinds to different addresses. The closing flush lets
    // the seam finish before the next one overwrites them.
    auto seam = [](const u32* setup, const _TerrainVertStrip& own, const _TerrainVertStrip& other) {
        openRun();
        putRef(KV_DMA_REFS, 3, gifTagBuffer);
        putRef(KV_DMA_REFS, 5, setup);
        putStrip(own);
        putStrip(other);
        sendMscal();
        sendFlushA();
        closeRun();
    };
    // Each side uses the strip for its own level, so a full-detail edge may meet one with fewer
    // vertices.
    if (B && bottomLOD != -1)
        seam(bottomEdgeSetup, LOD == 0 ? bottomEdgeStripLOD0 : bottomEdgeStripLOD1,
             bottomLOD == 0 ? B->topEdgeStripLOD0 : B->topEdgeStripLOD1);
    if (R && rightLOD != -1)
        seam(rightEdgeSetup, LOD == 0 ? rightEdgeStripLOD0 : rightEdgeStripLOD1,
             rightLOD == 0 ? R->leftEdgeStripLOD0 : R->leftEdgeStripLOD1);
    // The fixers are a second pass over the same seams, left out once dmaPerformance reaches
    // PERFORMANCE_SLOW. They are built from full-detail heights alone, so there is no level to
    // choose.
    if (CRqGame::dmaPerformance < PERFORMANCE_SLOW) {
        kvDmaSendVuMicroCode(vu1TerrainStitchingCull);
        if (B && bottomLOD != -1) seam(bottomSeamFixerSetup, bottomEdgeSeamFixer, B->topEdgeSeamFixer);
        if (R && rightLOD != -1) seam(rightSeamFixerSetup, rightEdgeSeamFixer, R->leftEdgeSeamFixer);
    }
}

// ---- edge strips

void CSubtileViewPS2::setupEdgeStrips(CWorldView* wv) {
    // Cleared first so that a repeated call keeps no old neighbour. Both strip builders look up
    // the right neighbour through rightEdgeId, so the ids must be settled before they run.
    rightEdgeId = bottomEdgeId = -1;
    if (subtileModel) {
        const s32 id = subtileModel->id, n = id % 16, tx = subtileModel->tx, tz = subtileModel->tz;
        const s32 W = CWorldModel::worldWidthInTiles, D = CWorldModel::worldDepthInTiles;
        // Ids run 16 to a tile, in rows of four. From the last row the neighbour is in the first
        // row of the tile below: with W = 3, id 14 gives 14 + 48 - 12 = 50, subtile 2 of tile 3.
        if (n + 4 < 16)
            bottomEdgeId = id + 4;
        else if (tx < W && tz + 1 < D)
            bottomEdgeId = n + 16 * (tx + (tz + 1) * W) - 12;
        // From the last column the neighbour is in the first column of the next tile: id 7 gives 7
        // + 16 - 3 = 20, subtile 4 of tile 1.
        if (n % 4 != 3)
            rightEdgeId = id + 1;
        else if (tx + 1 < W && tz < D)
            rightEdgeId = n + 16 * ((tx + 1) + tz * W) - 3;
        // A neighbour the view list does not hold is no neighbour.
        if (wv && !viewOf(wv, bottomEdgeId)) bottomEdgeId = -1;
        if (wv && !viewOf(wv, rightEdgeId)) rightEdgeId = -1;
    }
    setupEdgeStripsLOD0(wv);
    setupEdgeStripsLOD1(wv);
}

// Builds the full-detail strips in the coordinates of the subtile that draws them. Bottom and
// right strips are this subtile's own and lie at 55. Top and left strips are drawn by the
// neighbour above or to the left, for which this subtile's cell 0 is cell 56.
void CSubtileViewPS2::setupEdgeStripsLOD0(CWorldView* wv) {
    const _SubtileHeightData* hd = subtileModel ? subtileModel->heightData : nullptr;
    if (!hd) return;
    const _SubtileHeightData* R = heightsOf(viewOf(wv, rightEdgeId));
    // With a right neighbour the horizontal strips get a 57th vertex, which reaches across to that
    // neighbour's first column.
    const s32 width = R ? 57 : 56;
    for (_TerrainVertStrip* s :
         {&topEdgeStripLOD0, &bottomEdgeStripLOD0, &topEdgeSeamFixer, &bottomEdgeSeamFixer})
        s->numVerts = width;
    for (_TerrainVertStrip* s :
         {&leftEdgeStripLOD0, &rightEdgeStripLOD0, &leftEdgeSeamFixer, &rightEdgeSeamFixer})
        s->numVerts = 56;
    setStripTags(topEdgeStripLOD0, true, roundUp4(width));
    setStripTags(bottomEdgeStripLOD0, false, roundUp4(width));
    setStripTags(leftEdgeStripLOD0, true, 56);
    setStripTags(rightEdgeStripLOD0, false, 56);
    auto copyTags = [](_TerrainVertStrip& to, const _TerrainVertStrip& from) {
        std::memcpy(to.viftag, from.viftag, 16);
        std::memcpy(to.viftag2, from.viftag2, 16);
    };
    copyTags(topEdgeSeamFixer, topEdgeStripLOD0);
    copyTags(bottomEdgeSeamFixer, bottomEdgeStripLOD0);
    copyTags(leftEdgeSeamFixer, leftEdgeStripLOD0);
    copyTags(rightEdgeSeamFixer, rightEdgeStripLOD0);

    // Eight places at a time in 16-bit lanes (x, z and the raw heights), each vertex's bytes as setVert
    // puts them; fixers step inward where gentle (an inner step under 75 world units of height).
    const f32 T = std::fabs(75.0f / CWorldModel::scaleHeight);
    // The limit is in raw height steps: a scale of -0.5 gives T = 150.
    const __m128 Tv = _mm_set1_ps(T);
    const __m128i zero = _mm_setzero_si128();
    // All ones where |a - b| (raw heights, so below 65536 and exact as a float) is under T.
    const auto gentle = [&](__m128i a, __m128i b) {
        // Unsigned absolute difference: one saturating subtraction gives 0 and the other the
        // distance, as 300 and 500 give 0 and 200.
        const __m128i d = _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
        const __m128 lo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(d, zero)),
                     hi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(d, zero));
        // The 32-bit masks are 0 or -1, which the signed pack carries over to 16-bit lanes
        // unchanged.
        return _mm_packs_epi32(_mm_castps_si128(_mm_cmplt_ps(lo, Tv)),
                               _mm_castps_si128(_mm_cmplt_ps(hi, Tv)));
    };
    const auto pick = [](__m128i m, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    };
    // Vertices i .. i + 7 of s: x, z and raw in lanes.
    const auto put = [](_TerrainVertStrip& s, s32 i, __m128i x, __m128i raw, __m128i z) {
        // Each lane holds two bytes, x with the low height byte and z with the high one.
        // Interleaving the two registers gives x, low, z, high in memory.
        const __m128i xLow = _mm_or_si128(x, _mm_slli_epi16(raw, 8)),
                      zHi = _mm_or_si128(z, _mm_and_si128(raw, _mm_set1_epi16(s16(0xFF00))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.data + i), _mm_unpacklo_epi16(xLow, zHi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.data + i + 4), _mm_unpackhi_epi16(xLow, zHi));
    };
    const auto row = [hd](s32 r, s32 i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(hd->row[r].col + i));
    };
    // Columns c and c + 1 of rows i .. i + 7.
    const auto columns = [hd](s32 i, s32 c, __m128i& a, __m128i& b) {
        __m128i w[8];
        // One 4-byte load per row takes both samples, with column c in the low half and c + 1 in
        // the high half.
        for (s32 k = 0; k < 8; ++k) {
            u32 pair;
            std::memcpy(&pair, hd->row[i + k].col + c, 4);
            w[k] = _mm_cvtsi32_si128(s32(pair));
        }
        const __m128i lo = _mm_unpacklo_epi64(_mm_unpacklo_epi32(w[0], w[1]), _mm_unpacklo_epi32(w[2], w[3])),
                      hi = _mm_unpacklo_epi64(_mm_unpacklo_epi32(w[4], w[5]), _mm_unpacklo_epi32(w[6], w[7]));
        // The two shifts sign-extend the low half. Without them the signed pack would clip raw
        // heights above 32767; with them the 16 bits pass through unchanged.
        a = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16),
                            _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
        b = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    };
    const __m128i k54 = _mm_set1_epi16(54), k55 = _mm_set1_epi16(55), k56 = _mm_set1_epi16(56),
                  k57 = _mm_set1_epi16(57);
    for (s32 i = 0; i < 56; i += 8) {
        const __m128i at = _mm_add_epi16(_mm_set1_epi16(s16(i)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        const __m128i r0 = row(0, i), r1 = row(1, i), r54 = row(54, i), r55 = row(55, i);
        __m128i c0, c1, c54, c55;
        columns(i, 0, c0, c1);
        columns(i, 54, c54, c55);
        put(topEdgeStripLOD0, i, at, r0, k56);
        put(bottomEdgeStripLOD0, i, at, r55, k55);
        put(leftEdgeStripLOD0, i, k56, c0, at);
        put(rightEdgeStripLOD0, i, k55, c55, at);
        const __m128i t = gentle(r1, r0), b = gentle(r54, r55), l = gentle(c1, c0), r = gentle(c54, c55);
        // A gentle place moves one cell inward and takes the height found there: the top goes from
        // 56 to 57 with row 1, the bottom from 55 to 54 with row 54. A steep place keeps the edge
        // vertex, so the fixer stays on the edge there.
        put(topEdgeSeamFixer, i, at, pick(t, r1, r0), pick(t, k57, k56));
        put(bottomEdgeSeamFixer, i, at, pick(b, r54, r55), pick(b, k54, k55));
        put(leftEdgeSeamFixer, i, pick(l, k57, k56), pick(l, c1, c0), at);
        put(rightEdgeSeamFixer, i, pick(r, k54, k55), pick(r, c54, c55), at);
    }
    // Reads through R, so it may be called only where R is not null.
    const auto hr = [&](s32 r) -> u32 { return R->row[r].col[0]; };
    if (R) {
        setVert(topEdgeStripLOD0.data[56], 56, hr(0), 56);
        setVert(bottomEdgeStripLOD0.data[56], 56, hr(55), 55);
    }
    // Scalar form of gentle, so that the corner vertex follows the same rule as the 56 before it.
    const auto gentle1 = [T](u32 a, u32 b) { return static_cast<f32>(a > b ? a - b : b - a) < T; };
    if (R) {
        const bool t = gentle1(R->row[1].col[0], hr(0)), b = gentle1(R->row[54].col[0], hr(55));
        setVert(topEdgeSeamFixer.data[56], 56, t ? R->row[1].col[0] : hr(0), t ? 57 : 56);
        setVert(bottomEdgeSeamFixer.data[56], 56, b ? R->row[54].col[0] : hr(55), b ? 54 : 55);
    }
}

namespace {

// One reduced-detail edge while it is gathered: at most cap vertices are kept (57 along x, 56 along z);
// further distinct ones are only counted, for the message.
struct EdgeBuild {
    _TerrainVertStrip* strip;
    bool byX; // keyed (and sorted) by x
    s32 cap;
    s32 seen = 0;
    // k >> 6 picks the word and k & 63 the bit, which covers every byte value: key 70 is bit 6 of
    // held[1].
    u64 held[4] = {0, 0, 0, 0}; // the keys in the strip, one bit each
    u8 key(const _TerrainVertData& v) const { return byX ? v.x : v.z; }
    void add(const _TerrainVertData& v) {
        const u8 k = key(v);
        if (held[k >> 6] >> (k & 63) & 1) return;
        ++seen;
        if (strip->numVerts < cap) {
            strip->data[strip->numVerts++] = v;
            held[k >> 6] |= u64{1} << (k & 63);
        }
    }
    // Keeps equal keys in their order (as qsort's merge sort does): the strips hold at most 57
    // vertices, mostly in order already.
    void sort() const {
        _TerrainVertData* d = strip->data;
        for (s32 i = 1; i < strip->numVerts; ++i) {
            const _TerrainVertData v = d[i];
            s32 j = i;
            // The strict comparison stops at an equal key, which is what keeps equal keys in their
            // order.
            for (; j > 0 && key(d[j - 1]) > key(v); --j) d[j] = d[j - 1];
            d[j] = v;
        }
    }
};

} // namespace

// Gathers the vertices of the image that lie on the subtile's border, where x or z is 0 or 55,
// into four strips. It then adds the right neighbour's corner, sorts, moves the top and left
// strips into the coordinates of the subtile that draws them, and writes the tags.
void CSubtileViewPS2::setupEdgeStripsLOD1(CWorldView* wv) {
    const s32 id = subtileModel ? subtileModel->id : -1;
    EdgeBuild top{&topEdgeStripLOD1, true, 57}, bottom{&bottomEdgeStripLOD1, true, 57};
    EdgeBuild left{&leftEdgeStripLOD1, false, 56}, right{&rightEdgeStripLOD1, false, 56};
    EdgeBuild* edges[4] = {&top, &bottom, &left, &right};
    // Emptied before the early return, so that a subtile without an image shows no vertices from
    // an earlier call.
    for (EdgeBuild* e : edges) e->strip->numVerts = 0;
    if (!lod1) return; // a refused image (already reported) has no reduced-detail edges

    // The batches, inside the stream (whose length the engine's preparation checked against the file).
    const u8* img = static_cast<const u8*>(lod1);
    if (lod1Size >= 192) {
        u32 batches, qwc;
        std::memcpy(&batches, img + 168, 4);
        std::memcpy(&qwc, img + 176, 4);
        // Computed in 64 bits so that a large qwc cannot wrap, and held to the size of the image.
        const u64 end = u64{192} + u64{qwc} * 16 <= lod1Size ? u64{192} + u64{qwc} * 16 : lod1Size;
        u64 at = 192;
        for (u32 b = 0; b < batches && at + 32 <= end; ++b) {
            u32 n;
            std::memcpy(&n, img + at + 16, 4);
            // A batch has a 32-byte head, n records of 16 bytes and one more quadword before its
            // vertices. This test must pass before the records are read.
            if (at + 48 + u64{n} * 16 > end) break;
            u64 total = 0;
            // The low 15 bits of a record are its vertex count and the top bit is masked off:
            // bytes 0C 80 give 12.
            for (u32 i = 0; i < n; ++i) total += img[at + 32 + 16 * i] | (img[at + 33 + 16 * i] & 0x7F) << 8;
            const u64 verts = at + 48 + u64{n} * 16;
            // Vertices take four bytes each and are followed by one closing word.
            if (verts + 4 * total + 4 > end) break;
            u64 m = 0; // the vertices up to the first empty strip
            for (u32 i = 0; i < n; ++i) {
                const u32 count = img[at + 32 + 16 * i] | (img[at + 33 + 16 * i] & 0x7F) << 8;
                if (count == 0) {
                    x_printf("id= %d  numVerts= %d\n", id, 0);
                    break;
                }
                if (count > 100) x_printf("id=%d Error Too Many Verts # of verts(%d)\n", id, count);
                m += count;
            }
            // Four vertices at a time: bit 4 k of a mask is vertex k's x, bit 4 k + 2 its z. Each edge
            // takes its vertices in their order.
            const __m128i zero = _mm_setzero_si128(), k55 = _mm_set1_epi8(55);
            for (u64 k = 0; k < m; k += 4) {
                const u8* const four = img + verts + 4 * k;
                __m128i w;
                u32 valid = 0xFFFF;
                if (m - k >= 4) {
                    w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four));
                } else { // the last one to three: nothing past them is read
                    u8 tail[16] = {};
                    std::memcpy(tail, four, 4 * (m - k));
                    w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
                    // The zero padding would match coordinate 0, so the mask keeps only the bytes
                    // of real vertices: two left over give 0xFF.
                    valid = (1u << (4 * (m - k))) - 1;
                }
                const u32 is0 = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(w, zero))) & valid,
                          is55 = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(w, k55))) & valid;
                // 0x5555 selects the x and z bytes, so a height byte that happens to be 0 or 55
                // does not count as a border hit.
                if (!((is0 | is55) & 0x5555)) continue;
                const auto take = [four](EdgeBuild& e, u32 bits) {
                    // Each pass clears the lowest set bit. Rounding its position down to a
                    // multiple of four gives the vertex's byte offset: bit 6 leads to offset 4,
                    // vertex 1.
                    for (; bits; bits &= bits - 1) {
                        _TerrainVertData d;
                        std::memcpy(&d, four + (__builtin_ctz(bits) & ~3), 4);
                        e.add(d);
                    }
                };
                // The tests are independent, so a corner vertex with x and z both 0 goes into the
                // top and the left strip.
                take(top, is0 & 0x4444);
                take(bottom, is55 & 0x4444);
                take(left, is0 & 0x1111);
                take(right, is55 & 0x1111);
            }
            // Steps by total and not by m, so strips after an empty one are passed over too. The
            // next batch begins on a quadword: an end at 228 leads to 240.
            at = (verts + 4 * total + 4 + 15) & ~u64{15};
        }
    }

    const _SubtileHeightData* R = heightsOf(viewOf(wv, rightEdgeId));
    if (R) {
        _TerrainVertData d;
        // z is 0 here, as for the other top vertices; the shift by 56 further down moves them all
        // together.
        setVert(d, 56, R->row[0].col[0], 0);
        top.add(d);
        setVert(d, 56, R->row[55].col[0], 55);
        bottom.add(d);
    }
    for (EdgeBuild* e : edges) {
        // add keeps the first vertex of each key only: the sorted keys are distinct.
        e->sort();
        if (e->seen < 2 || e->seen > e->cap) x_printf("ERROR -- bad # of verts %d\n", e->seen);
    }
    // Moves top vertices from z 0 to 56, and the next loop does the same for the left strip's x.
    // Neither is the strip's key, so the sorted order holds.
    for (s32 i = 0; i < top.strip->numVerts; ++i)
        top.strip->data[i].z = static_cast<u8>(top.strip->data[i].z + 56);
    for (s32 i = 0; i < left.strip->numVerts; ++i)
        left.strip->data[i].x = static_cast<u8>(left.strip->data[i].x + 56);

    // The horizontal strips end at the neighbour's first column when there is one, otherwise at
    // the subtile's last.
    const u8 endX = R ? 56 : 55;
    auto repair = [](_TerrainVertStrip& s, bool byX, u8 want, const char* what) {
        if (s.numVerts == 0) return;
        // After the sort the last vertex has the largest key. If it falls short it is stretched to
        // the end and keeps its height: a last x of 48 becomes 55 when there is no right
        // neighbour.
        u8& k = byX ? s.data[s.numVerts - 1].x : s.data[s.numVerts - 1].z;
        if (k < want) {
            x_printf(what, k);
            k = want;
        }
    };
    repair(topEdgeStripLOD1, true, endX, "ERROR -- bad x position on top %d\n");
    repair(bottomEdgeStripLOD1, true, endX, "ERROR -- bad x position on bottom %d\n");
    repair(leftEdgeStripLOD1, false, 55, "ERROR -- bad z position on left %d\n");
    repair(rightEdgeStripLOD1, false, 55, "ERROR -- bad z position on right %d\n");

    // Comes last because the tags carry the final counts, rounded up: 13 vertices are sent as 16.
    setStripTags(topEdgeStripLOD1, true, roundUp4(topEdgeStripLOD1.numVerts));
    setStripTags(bottomEdgeStripLOD1, false, roundUp4(bottomEdgeStripLOD1.numVerts));
    setStripTags(leftEdgeStripLOD1, true, roundUp4(leftEdgeStripLOD1.numVerts));
    setStripTags(rightEdgeStripLOD1, false, roundUp4(rightEdgeStripLOD1.numVerts));
}

// Makes the setup blocks of the two seams and their fixers from subtileSetup, so setupSubtileSetup
// and setupEdgeStrips must both have run. The bottom seam ends at 56 when a right neighbour
// supplies the corner vertex, and otherwise at 55 like the right seam.
void CSubtileViewPS2::setupEdgeSetup(CWorldView* wv) {
    const u32 last = viewOf(wv, rightEdgeId) ? 56 : 55;
    struct Block {
        u32* b;
        f32 factor;
        u32 last, axis;
    };
    const Block blocks[4] = {{rightEdgeSetup, 1.0f, 55, 0},
                             {bottomEdgeSetup, 1.0f, last, 1},
                             {rightSeamFixerSetup, 0.75f, 55, 0},
                             {bottomSeamFixerSetup, 0.75f, last, 1}};
    for (const Block& k : blocks) {
        std::memcpy(k.b, subtileSetup, 20 * 4);
        // Replaces the last two of the five quadwords; the scales and the starting cell in front
        // stay those of the subtile.
        k.b[12] = floatWord(k.factor), k.b[13] = 0, k.b[14] = 0, k.b[15] = k.last;
        k.b[16] = floatWord(64.0f), k.b[17] = k.axis, k.b[18] = floatWord(8.0f), k.b[19] = floatWord(-4.0f);
    }
}
