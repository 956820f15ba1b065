/*
 * Places textures and render targets in a ring of graphics memory that restarts each frame, and
 * builds the DMA and GIF packets that fill it. kvTextureInitTextureManager runs first;
 * kvTextureResetTextureManager then opens each frame by swapping the two record chains and
 * emptying the block list. A load computes its layout, takes a record from the current chain,
 * claims blocks at kvTextureBasePtr and queues the finished packets. The block list tells the
 * cache search which pixel addresses are resident and clears texData in handles whose runs are
 * claimed again.
 */
#include "hal/texture.h"

#include "base/x_memory.h"
#include "base/x_printf.h"
#include "base/x_string.h"
#include "hal/hardware/hdisplay.h"
#include "hal/hardware/hdma.h"
#include "hal/render.h"
#include "base/x_memmap.h"

u32 textureCacheEnabled = 1;
// The block list (file scope: the sound layer keeps block lists of the same names).
static _VramMCB* mcbs;
static _VramMCB* freeMCB;
static _VramMCB* usedMCB;
static _VramMCB* currentMCB;
u32 textureSystemInitialized;
_kv_texture_node* textureNodes[2];
_kv_texture_node* kvTextureExecute;
_kv_texture_node* kvTextureBuild;
u32 kvTextureBasePtr = textureMemBottom;
u32 kvTextureFrame;
u32 kvTextureContextCount;
static u32 nodesCreated;

namespace {

constexpr u32 VIF_DIRECT = 0x51000000;

void setTag(_kv_dma_tag* t, u8 id, u32 qwc, u32 addr, u32 vif1) {
    t->qwc = static_cast<u16>(qwc);
    t->pad = 0;
    t->id = id;
    t->addr = addr;
    t->vif[0] = 0;
    t->vif[1] = vif1;
}

void setGifTag(sceGifTag* g, u32 nloop, u32 eop, u32 flg, u32 nreg, u64 regs) {
    *g = sceGifTag{};
    g->NLOOP = nloop;
    g->EOP = eop;
    g->FLG = flg;
    g->NREG = nreg;
    g->REGS = regs;
}

// Chunk k (0-based) of an upload record: its IMAGE tag and its reference tag; chunks past the first are
// preceded by a cnt tag that carries the IMAGE tag.
sceGifTag* chunkGifTag(_kv_texture_setup* s, u32 k) {
    sceGifTag* tags[KV_TEXTURE_MAX_CHUNKS] = {&s->giftag1, &s->giftag2, &s->giftag3, &s->giftag4,
                                              &s->giftag5};
    return tags[k];
}
_kv_dma_tag* chunkRefTag(_kv_texture_setup* s, u32 k) {
    _kv_dma_tag* tags[KV_TEXTURE_MAX_CHUNKS] = {&s->tag1, &s->tag2, &s->tag3, &s->tag4, &s->tag5};
    return tags[k];
}
_kv_dma_tag* chunkCntTag(_kv_texture_setup* s, u32 k) {
    _kv_dma_tag* tags[KV_TEXTURE_MAX_CHUNKS] = {nullptr, &s->tag12, &s->tag13, &s->tag14, &s->tag15};
    return tags[k];
}

// The fixed parts of an upload record.
void preformat(_kv_texture_setup* s) {
    // Six quadwords follow this tag in memory: giftag0, four data and address pairs, and giftag1,
    // which announces the pixels that tag1 then fetches by reference. Inserting a field among them
    // would break both counts.
    setTag(&s->tag0, KV_DMA_CNT, 6, 0, VIF_DIRECT + 6);
    setGifTag(&s->giftag0, 4, 0, GIF_PACKED, 1, GIF_REG_AD);
    s->bitbltbufaddr = GS_BITBLTBUF;
    s->trxposaddr = GS_TRXPOS;
    s->trxregaddr = GS_TRXREG;
    s->trxdiraddr = GS_TRXDIR;
    for (u32 k = 0; k < KV_TEXTURE_MAX_CHUNKS; ++k) {
        setGifTag(chunkGifTag(s, k), 0, 1, GIF_IMAGE, 0, 0);
        if (k) setTag(chunkCntTag(s, k), KV_DMA_CNT, 1, 0, VIF_DIRECT + 1);
    }
    setTag(&s->ptag0, KV_DMA_CNT, 6, 0, VIF_DIRECT + 6);
    setGifTag(&s->pgiftag0, 4, 0, GIF_PACKED, 1, GIF_REG_AD);
    s->pbitbltbufaddr = GS_BITBLTBUF;
    s->ptrxposaddr = GS_TRXPOS;
    s->ptrxregaddr = GS_TRXREG;
    s->ptrxdiraddr = GS_TRXDIR;
    setGifTag(&s->pgiftag1, 0, 1, GIF_IMAGE, 0, 0);
    setTag(&s->ptag1, KV_DMA_REFE, 0, 0, VIF_DIRECT);
}

// Index of the highest set bit; 32 below 2 (the hardware then gets its field masked).
u16 log2Field(u32 v) {
    if (v < 2) return 32;
    u16 n = 0;
    while (v >>= 1) ++n;
    return n;
}

u32 roundUp(u32 v, u32 to) { return (v + to - 1) / to * to; }

// The next free record of the chain's current node; moves on to (or creates) the next node when full.
_kv_texture_setup* nextRecord() {
    // This only looks the record up. Until countRecord runs, a second call returns the same
    // record.
    _kv_texture_node* head = kvTextureExecute;
    if (!head || !head->cur) return nullptr;
    _kv_texture_node* n = head->cur;
    // countRecord normally leaves a full node at once, so this branch is the retry for when it
    // could not create the next one.
    if (n->texCount >= n->maxCount) {
        if (!n->next) n->next = kvTextureCreateNode();
        if (!n->next) return nullptr;
        n = head->cur = n->next;
        n->texCount = 0;
    }
    return &n->texSetupPtr[n->texCount];
}

// Takes the record that nextRecord returned. Once a node's 256th record is counted, cur moves on,
// reusing a node linked in an earlier frame before allocating another.
void countRecord() {
    _kv_texture_node* head = kvTextureExecute;
    ++head->totalTexCount;
    ++head->cur->texCount;
    if (head->cur->texCount >= head->cur->maxCount) {
        if (!head->cur->next) head->cur->next = kvTextureCreateNode();
        if (head->cur->next) {
            head->cur = head->cur->next;
            head->cur->texCount = 0;
        }
    }
}

// The allocation of the ring: wraps when the texture would reach the top.
void placeInRing(const _kv_texture_configure& c, u32 mainAddress, kv_texture_handle* h) {
    // A texture that would end exactly at 0x4000 also wraps: base 0x3F00 plus 0x100 blocks
    // restarts at 0x3700. Both callers have already refused more than 2304 blocks, so the wrapped
    // placement fits.
    if (kvTextureBasePtr + c.blockSize >= textureMemTop) kvTextureBasePtr = textureMemBottom;
    kvTextureMarkVramUsed(kvTextureBasePtr, kvTextureBasePtr + c.blockSize, mainAddress, h);
}

} // namespace

_kv_texture_node* kvTextureCreateNode() {
    // Node and records share one allocation. The extra 16 bytes cover rounding the node size up to
    // a quadword; only the offset is rounded, so the records' alignment also depends on the
    // address returned.
    const s32 bytes =
        static_cast<s32>(sizeof(_kv_texture_node) + 16 + KV_TEXTURE_NODE_RECORDS * sizeof(_kv_texture_setup));
    auto* mem = static_cast<u8*>(x_fn_malloc(bytes, "", 0));
    if (!mem) {
        x_printf("kvTextureCreateNode: no memory for %u upload records\n", KV_TEXTURE_NODE_RECORDS);
        return nullptr;
    }
    x_memset(mem, 0, bytes);
    auto* n = reinterpret_cast<_kv_texture_node*>(mem);
    n->maxCount = KV_TEXTURE_NODE_RECORDS;
    n->texSetupPtr = reinterpret_cast<_kv_texture_setup*>(mem + roundUp(sizeof(_kv_texture_node), 16));
    n->cur = n;
    for (u32 i = 0; i < KV_TEXTURE_NODE_RECORDS; ++i) preformat(&n->texSetupPtr[i]);
    return n;
}

_VramMCB* kvTextureAllocMCB() {
    _VramMCB* m = freeMCB;
    if (m) {
        freeMCB = m->next;
        m->next = nullptr;
    }
    return m;
}

// Turns the whole area back into one run. The memset leaves the last record's next null, which
// ends the spare list, and one of the 150 records becomes the run, leaving 149 for splits. Handles
// of the former runs are not touched here.
void kvTextureResetTextureMemory() {
    if (!mcbs) return;
    x_memset(mcbs, 0, static_cast<s32>(numMCBS * sizeof(_VramMCB)));
    for (u32 i = 0; i + 1 < numMCBS; ++i) mcbs[i].next = &mcbs[i + 1];
    freeMCB = mcbs;
    usedMCB = kvTextureAllocMCB();
    usedMCB->vramAddress = textureMemBottom;
    usedMCB->size = textureMemTop - textureMemBottom + 1;
    currentMCB = usedMCB;
}

void kvTextureInitTextureManager() {
    static u32 generation;
    if (generation != x_MemoryGeneration()) { // a new heap: what was allocated before is gone
        generation = x_MemoryGeneration();
        nodesCreated = 0;
        textureSystemInitialized = 0;
        mcbs = nullptr;
    }
    if (!nodesCreated) {
        textureNodes[0] = kvTextureCreateNode();
        textureNodes[1] = kvTextureCreateNode();
        nodesCreated = 1;
    }
    kvTextureBasePtr = textureMemBottom;
    kvTextureBuild = textureNodes[0];
    kvTextureExecute = textureNodes[1];
    for (auto* n : textureNodes)
        if (n) n->cur = n;
    kvRenderSetDrawEnvHalf(0);
    kvTextureFrame = 0;
    kvTextureContextCount = 0;
    if (!textureSystemInitialized) {
        mcbs = static_cast<_VramMCB*>(x_fn_malloc(static_cast<s32>(numMCBS * sizeof(_VramMCB)), "", 0));
        if (!mcbs) x_printf("kvTextureInitTextureManager: no memory for the block records\n");
        kvTextureResetTextureMemory();
        textureSystemInitialized = 1;
    }
}

// The swap comes before the counts are cleared, so the chain being emptied is the older one, and
// records the DMA may still be reading keep their contents.
void kvTextureResetTextureManager() {
    _kv_texture_node* t = kvTextureExecute;
    kvTextureExecute = kvTextureBuild;
    kvTextureBuild = t;
    for (_kv_texture_node* n = kvTextureExecute; n; n = n->next) {
        n->texCount = 0;
        n->totalTexCount = 0;
    }
    if (kvTextureExecute) kvTextureExecute->cur = kvTextureExecute;
    if (kvTextureBuild) kvTextureBuild->cur = kvTextureBuild;

    kvTextureBasePtr = textureMemBottom;
    kvTextureContextCount = 0;
    ++kvTextureFrame;
    kvRenderSetDrawEnvHalf(kvTextureFrame & 1);
    kvSetDefaultDrawEnv1();
    kvSetDefaultDrawEnv2();
    kvDisplayResetClearBuffers();
    kvTextureResetTextureMemory();
}

void kvTextureEnableCache() { textureCacheEnabled = 1; }
void kvTextureDisableCache() { textureCacheEnabled = 0; }

// Zero texData marks the handles as stale, and the emptied block list makes the cache search miss,
// so the next load uploads again. texCount stays, because packets already queued still point into
// these records.
void kvTextureFlush() {
    for (_kv_texture_node* n = kvTextureExecute; n; n = n->next)
        for (u32 i = 0; i < n->texCount; ++i) n->texSetupPtr[i].texHandle.texData = 0;
    kvTextureResetTextureMemory();
}

// Works out the layout without touching the ring. shift is the log2 of the pixels in one 256-byte
// block; at 8 bits that is 16 x 16 = 256 pixels, hence 8. Example: 32 x 64 at 8 bits is padded to
// 64 x 64, which is 4096 >> 8 = 16 blocks, plus 4 for the palette: blockSize 20, paletteOffset 16.
void kvTextureConfigure(_kv_texture_configure* c) {
    u32 pageW, pageH, shift, palBlocks = 0;
    const u32 w = c->width, h = c->height;
    bool smallT8 = false;
    switch (c->bitsPerPixel) {
    case 4:
        c->pixelMode = SCE_GS_PSMT4;
        c->dmaSize = w * h / 2;
        pageW = 128;
        pageH = 128;
        shift = 9;
        palBlocks = 2;
        break;
    case 8:
        c->pixelMode = SCE_GS_PSMT8;
        c->dmaSize = w * h;
        pageW = 128;
        pageH = 64;
        shift = 8;
        // Example: 128 x 32 is padded to 128 x 64, or 32 blocks, and the palette goes at offset 32
        // - 8 = 24 without adding any.
        smallT8 = h < 64 && w >= 128; // the palette fits in the free blocks of the padded page
        palBlocks = smallT8 ? 0 : 4;
        break;
    case 16:
        c->pixelMode = SCE_GS_PSMCT16;
        c->dmaSize = 2 * w * h;
        pageW = 64;
        pageH = 64;
        shift = 7;
        break;
    case 24:
        c->pixelMode = SCE_GS_PSMCT24;
        // Pixels arrive packed in 3 bytes but occupy 32 bits each in GS memory, so page size and
        // shift are those of the 32-bit case.
        c->dmaSize = 3 * w * h;
        pageW = 64;
        pageH = 32;
        shift = 6;
        break;
    case 32:
        c->pixelMode = SCE_GS_PSMCT32;
        c->dmaSize = 4 * w * h;
        pageW = 64;
        pageH = 32;
        shift = 6;
        break;
    default:
        c->pixelMode = 0xFFFFFFFF;
        c->dmaSize = c->blockSize = c->paletteOffset = c->zbufferOffset = c->numDma = 0;
        c->pagesWide = 1;
        return;
    }
    const u32 paddedH = roundUp(h, pageH);
    u32 paddedW;
    if (w >= h || w >= pageW)
        paddedW = w;
    else if (h <= pageH)
        paddedW = h;
    else
        paddedW = pageW; // narrower than a page and taller than one: cover whole pages
    u32 blocks = (paddedW * paddedH) >> shift;
    c->zbufferOffset = 0;
    if (c->bitsPerPixelZ) {
        // Depth starts on a page boundary. At 32 bits, 96 x 32 takes 48 colour blocks, so depth
        // begins at 64 and the total is 64 + 48 = 112.
        c->zbufferOffset = roundUp(blocks, 32);
        blocks += c->zbufferOffset;
        palBlocks = 0;
        smallT8 = false;
    }
    c->blockSize = blocks + palBlocks;
    if (palBlocks)
        c->paletteOffset = c->blockSize - palBlocks;
    else if (smallT8)
        c->paletteOffset = c->blockSize - 8;
    else
        c->paletteOffset = 0;
    c->pagesWide = w / 64 ? w / 64 : 1;
    // Rounds up: 512 x 1024 at 8 bits is 524288 bytes, 16 more than one chunk carries, so it needs
    // two.
    c->numDma = c->dmaSize / KV_TEXTURE_CHUNK_BYTES + (c->dmaSize % KV_TEXTURE_CHUNK_BYTES ? 1 : 0);
}

// Claims blocks from currentMCB on, absorbing the following runs until the size suffices and
// splitting off any surplus. Right after a reset, a 20-block claim turns the single 2305-block run
// into 20 blocks at 0x3700 and a free run of 2285 at 0x3714.
void kvTextureMarkVramUsed(u32 startAddr, u32 endAddrPlusOne, u32 mainAddress, kv_texture_handle* tHandle) {
    if (!usedMCB) return;
    // A pass that has used every spare record ends on the last run; begin again at the head.
    if (startAddr == textureMemBottom || !currentMCB) currentMCB = usedMCB;
    _VramMCB* m = currentMCB;
    const u32 want = endAddrPlusOne - startAddr;
    if (m->textureHandle) m->textureHandle->texData = 0;
    m->mainAddress = 0;
    while (m->size < want && m->next) {
        // The run is unlinked before it is cleared, because its next leads to the rest of the
        // list. Its record goes back to the pool, where the split below can pick it up.
        _VramMCB* n = m->next;
        if (n->textureHandle) n->textureHandle->texData = 0;
        m->size += n->size;
        m->next = n->next;
        *n = _VramMCB{};
        n->next = freeMCB;
        freeMCB = n;
    }
    if (m->size > want) {
        // Without a spare record the run simply keeps its surplus blocks.
        if (_VramMCB* rest = kvTextureAllocMCB()) {
            rest->vramAddress = m->vramAddress + want;
            rest->size = m->size - want;
            rest->status = 0;
            rest->mainAddress = 0;
            rest->textureHandle = nullptr;
            rest->next = m->next;
            m->next = rest;
            m->size = want;
        }
    }
    m->status = 1;
    m->textureHandle = tHandle;
    m->mainAddress = mainAddress;
    currentMCB = m->next;
}

kv_texture_handle* kvTextureLoadTextureMem(_FS_BITMAP* b) {
    if (!b) return nullptr;
    // Free runs and render targets have mainAddress 0, so a bitmap without a pixel address must
    // skip the search or it could match one of them.
    if (textureCacheEnabled && b->pixdata) {
        for (_VramMCB* m = usedMCB; m; m = m->next) {
            if (m->mainAddress == b->pixdata) {
                if (m->textureHandle) return m->textureHandle;
                break;
            }
        }
    }
    // An empty texture would queue the record's first tag without chunk tags, and the transfer would run
    // on into whatever tags the record held before; sides past 4096 would wrap the byte counts.
    if (b->width == 0 || b->height == 0 || b->width > 4096 || b->height > 4096) {
        x_printf("kvTextureLoadTextureMem: a %ux%u texture has a side outside 1 to 4096 pixels; not drawn\n",
                 b->width, b->height);
        return nullptr;
    }
    // The palette goes in whole quadwords through a 16-bit count; the GS takes at most 256 colours.
    if (b->palettized && b->numColors > 256) {
        x_printf("kvTextureLoadTextureMem: a palette of %u colours is more than 256; not drawn\n",
                 b->numColors);
        return nullptr;
    }
    _kv_texture_configure c{};
    c.bitsPerPixel = b->bitsPerPixel;
    c.width = b->width;
    c.height = b->height;
    kvTextureConfigure(&c);
    if (c.pixelMode == 0xFFFFFFFF) {
        x_printf("kvTextureLoadTextureMem: %u bits per pixel are not supported (%ux%u); not drawn\n",
                 b->bitsPerPixel, b->width, b->height);
        return nullptr;
    }
    // Refusing here, before a record or any blocks are taken, leaves the ring as it was for the
    // next load.
    if (c.blockSize > textureMemTop - textureMemBottom || c.numDma > KV_TEXTURE_MAX_CHUNKS) {
        x_printf(
            "kvTextureLoadTextureMem: a %ux%u texture needs %u blocks, more than the %u of the texture area; "
            "not drawn\n",
            b->width, b->height, c.blockSize, textureMemTop - textureMemBottom);
        return nullptr;
    }
    _kv_texture_setup* s = nextRecord();
    if (!s) {
        x_printf("kvTextureLoadTextureMem: no upload record left; not drawn\n");
        return nullptr;
    }
    kv_texture_handle* h = &s->texHandle;
    // Must run before DBP is set, because a wrap changes kvTextureBasePtr.
    placeInRing(c, b->pixdata, h);

    sceGsBitbltbuf bb{};
    bb.DBP = kvTextureBasePtr;
    bb.DBW = c.pagesWide;
    bb.DPSM = c.pixelMode;
    s->bitbltbuf = bb.value;
    s->trxpos = 0;
    sceGsTrxreg rr{};
    rr.RRW = b->width;
    rr.RRH = b->height;
    s->trxreg = rr.value;
    s->trxdir = 0;

    const u32 pixels = ee_phys(b->pixdata);
    // For the 524288-byte example, chunk 0 sends 32767 quadwords behind a REF tag and chunk 1
    // sends a single one from offset 0x7FFF0 behind REFE. REFE ends the chain, so tags left in
    // later chunks by an earlier use of the record are not reached.
    for (u32 k = 0, left = c.dmaSize; k < c.numDma; ++k) {
        const u32 bytes = left < KV_TEXTURE_CHUNK_BYTES ? left : KV_TEXTURE_CHUNK_BYTES;
        const u32 qwc = bytes / 16;
        left -= bytes;
        const bool last = k + 1 == c.numDma;
        sceGifTag* g = chunkGifTag(s, k);
        g->NLOOP = qwc;
        g->EOP = last ? 1 : 0;
        setTag(chunkRefTag(s, k), last ? KV_DMA_REFE : KV_DMA_REF, qwc, pixels + k * KV_TEXTURE_CHUNK_BYTES,
               VIF_DIRECT + qwc);
    }

    // Computed on the first upload of a bitmap; values already present are kept and passed to the
    // handle.
    if (b->deviceInfo[0] == 0 && b->deviceInfo[1] == 0) {
        b->deviceInfo[0] = log2Field(b->width);
        b->deviceInfo[1] = log2Field(b->height);
    }
    kvDmaAddDmaTask(&s->tag0, 1, 1);

    u32 palette = 0;
    if (b->palettized) {
        // Four 32-bit colours fill a quadword, so 16 colours give 4 and 256 give 64.
        const u32 qwc = (b->numColors + 3) / 4;
        palette = kvTextureBasePtr + c.paletteOffset;
        s->pgiftag1.NLOOP = qwc;
        setTag(&s->ptag1, KV_DMA_REFE, qwc, ee_phys(b->coldata), VIF_DIRECT + qwc);
        sceGsBitbltbuf pb{};
        pb.DBP = palette;
        s->pbitbltbuf = pb.value;
        s->ptrxpos = 0;
        sceGsTrxreg pr{};
        pr.RRW = b->bitsPerPixel == 8 ? 16 : 8;
        pr.RRH = b->bitsPerPixel == 8 ? 16 : 2;
        s->ptrxreg = pr.value;
        s->ptrxdir = 0;
        // The palette needs its own task, since the pixel chain has already ended at its REFE tag.
        kvDmaAddDmaTask(&s->ptag0, 1, 1);
    }

    h->width = static_cast<u16>(b->width);
    h->height = static_cast<u16>(b->height);
    h->texAdr = kvTextureBasePtr;
    h->zBuffAddr = 0;
    h->palAdr = palette;
    h->bufWidth = c.pagesWide;
    h->width2 = static_cast<u16>(b->deviceInfo[0]);
    h->height2 = static_cast<u16>(b->deviceInfo[1]);
    h->texType = static_cast<u16>(c.pixelMode);
    h->texData = b->pixdata;
    h->flags = 1;

    countRecord();
    kvTextureBasePtr += c.blockSize;
    return h;
}

// Reserves blocks but queues no upload; the record serves only to hold the handle.
kv_texture_handle* kvTextureCreateRenderBuffer(u32 width, u32 height, u16 bitsPerPixel, u16 enableZTest) {
    _kv_texture_configure c{};
    c.bitsPerPixel = bitsPerPixel;
    c.bitsPerPixelZ = enableZTest ? bitsPerPixel : 0;
    c.width = width;
    c.height = height;
    kvTextureConfigure(&c);
    if (c.pixelMode == 0xFFFFFFFF || c.blockSize > textureMemTop - textureMemBottom) {
        x_printf(
            "kvTextureCreateRenderBuffer: a %ux%u render target of %u bits does not fit the texture area\n",
            width, height, bitsPerPixel);
        return nullptr;
    }
    _kv_texture_setup* s = nextRecord();
    if (!s) {
        x_printf("kvTextureCreateRenderBuffer: no upload record left\n");
        return nullptr;
    }
    // Frame and depth buffers are addressed in whole pages of 32 blocks, so the base moves to the
    // next page start: 0x3714 becomes 0x3720. A wrap in placeInRing keeps the alignment, since
    // 0x3700 is a multiple of 32.
    kvTextureBasePtr += 32 - kvTextureBasePtr % 32;
    kv_texture_handle* h = &s->texHandle;
    // Main address 0 keeps the target out of the cache search, which requires a nonzero pixdata.
    placeInRing(c, 0, h);
    h->width = static_cast<u16>(width);
    h->height = static_cast<u16>(height);
    h->texAdr = kvTextureBasePtr;
    h->zBuffAddr = enableZTest ? kvTextureBasePtr + c.zbufferOffset : 0;
    h->palAdr = 0;
    h->bufWidth = c.pagesWide;
    h->width2 = log2Field(width);
    h->height2 = log2Field(height);
    h->texType = static_cast<u16>(c.pixelMode);
    h->texData = 0;
    h->flags = 1;
    countRecord();
    kvTextureBasePtr += c.blockSize;
    return h;
}
