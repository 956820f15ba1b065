// Textures and graphics memory. The texture manager owns GS blocks 0x3700-0x3FFF (2304 blocks of 256
// bytes; a page is 32 blocks) and refills them every frame as a ring: each load places a bitmap at the
// next free block, queues the DMA packet that copies its pixels and palette, and hands back a handle whose
// fields go into TEX0. Within one frame a bitmap still resident is not uploaded twice (the cache); the
// cache is empty at every frame start.
//
// Upload records are DMA + GIF packets read by the hardware one frame later: they are written into the
// chain of the current frame while the DMA reads the other chain.
#pragma once
#include "base/x_bitmap.h"
#include "base/x_types.h"
#include "hal/hardware/hengine.h"
#include "platform/ee/libgraph.h"

struct kv_texture_handle {
    u16 width, height;   // pixels
    u32 texAdr;          // base block (TBP0)
    u32 zBuffAddr;       // depth area of a render target, else 0
    u32 palAdr;          // palette block (CBP), 0 without a palette
    u32 bufWidth;        // width in 64s, at least 1 (TBW / FBW)
    u16 width2, height2; // log2 of width and height (TW, TH)
    u16 texType;         // PSM
    u16 flags;           // 1 for every handle the manager made
    u32 texData;         // pixel address the texture came from; 0 once its blocks are reused or flushed
};
static_assert(sizeof(kv_texture_handle) == 32);

// One contiguous run of texture blocks.
struct _VramMCB {
    u32 vramAddress; // first block
    u32 mainAddress; // pixdata resident in the run (the cache key); 0 when free or invalidated
    u32 size;        // blocks
    _VramMCB* next;  // next run in address order, or next spare record
    u32 status;      // 1 in use, 0 free
    kv_texture_handle* textureHandle;
};

struct _kv_texture_configure {
    u32 bitsPerPixel, bitsPerPixelZ, width, height; // filled by the caller
    u32 pagesWide, blockSize, paletteOffset, zbufferOffset, pixelMode, dmaSize, numDma;
};

// The 480-byte upload record. The pixels go in up to five IMAGE chunks of at most 0x7FFF0 bytes; chunk 1
// is giftag1/tag1, chunk k > 1 is the cnt tag tag1k carrying giftagk, then the reference tagk.
struct alignas(16) _kv_texture_setup {
    _kv_dma_tag tag0; // cnt 6: DIRECT 6
    sceGifTag giftag0;
    u64 bitbltbuf, bitbltbufaddr;
    u64 trxpos, trxposaddr;
    u64 trxreg, trxregaddr;
    u64 trxdir, trxdiraddr;
    sceGifTag giftag1;
    _kv_dma_tag tag1;
    _kv_dma_tag tag12;
    sceGifTag giftag2;
    _kv_dma_tag tag2;
    _kv_dma_tag tag13;
    sceGifTag giftag3;
    _kv_dma_tag tag3;
    _kv_dma_tag tag14;
    sceGifTag giftag4;
    _kv_dma_tag tag4;
    _kv_dma_tag tag15;
    sceGifTag giftag5;
    _kv_dma_tag tag5;
    _kv_dma_tag ptag0; // palette: cnt 6, DIRECT 6
    sceGifTag pgiftag0;
    u64 pbitbltbuf, pbitbltbufaddr;
    u64 ptrxpos, ptrxposaddr;
    u64 ptrxreg, ptrxregaddr;
    u64 ptrxdir, ptrxdiraddr;
    sceGifTag pgiftag1;
    _kv_dma_tag ptag1;
    kv_texture_handle texHandle;
};
static_assert(sizeof(_kv_texture_setup) == 480);

struct _kv_texture_node {
    u32 texCount; // records used in this node
    u32 maxCount; // 256
    _kv_texture_setup* texSetupPtr;
    _kv_texture_node* cur;  // (head node) the node being filled
    _kv_texture_node* next; // next node of the chain
    u32 totalTexCount;      // (head node) records used in the whole chain
};

constexpr u32 numMCBS = 150;
constexpr u32 textureMemBottom = 0x3700;
constexpr u32 textureMemTop = 0x4000;
constexpr u32 KV_TEXTURE_NODE_RECORDS = 256;
constexpr u32 KV_TEXTURE_CHUNK_BYTES = 0x7FFF0; // the most one GIF IMAGE tag carries
constexpr u32 KV_TEXTURE_MAX_CHUNKS = 5;

extern u32 textureCacheEnabled;
extern u32 textureSystemInitialized;
extern _kv_texture_node* textureNodes[2];
extern _kv_texture_node* kvTextureExecute; // filled during this frame
extern _kv_texture_node* kvTextureBuild;   // filled during the previous frame; the DMA may still read it
extern u32 kvTextureBasePtr;               // next free block of the ring
extern u32 kvTextureFrame;
extern u32 kvTextureContextCount; // draw-environment packets sent this frame

void kvTextureInitTextureManager();
void kvTextureResetTextureManager(); // frame start
// Uploads b (or finds it resident this frame). Null, with a console message, for a bit depth other than
// 4, 8, 16, 24 or 32 or a texture larger than the whole texture area: the caller skips its draw.
kv_texture_handle* kvTextureLoadTextureMem(_FS_BITMAP* b);
kv_texture_handle* kvTextureCreateRenderBuffer(u32 width, u32 height, u16 bitsPerPixel, u16 enableZTest);
void kvTextureEnableCache();
void kvTextureDisableCache();
void kvTextureFlush(); // forget every texture of this frame; the ring position stays

// Internal.
void kvTextureConfigure(_kv_texture_configure* c); // returns with pixelMode 0xFFFFFFFF for other depths
void kvTextureMarkVramUsed(u32 startAddr, u32 endAddrPlusOne, u32 mainAddress, kv_texture_handle* tHandle);
_VramMCB* kvTextureAllocMCB(); // null when the pool is empty
void kvTextureResetTextureMemory();
_kv_texture_node* kvTextureCreateNode();
