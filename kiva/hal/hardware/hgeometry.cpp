#include "hal/hardware/hgeometry.h"

#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/geometry.h"
#include "hal/hardware/geostream.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "hal/hardware/hlight.h"
#include "hal/hardware/vugeo.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "platform/ee/ee_memory.h"
#include "platform/ee/vif1.h"

#include <cstring>

namespace {

using namespace vif1;

// VIF command quadwords of the packets.
const u32 stripVifCommand1[4] = {0, 0, 0, unpackCode(0x0C, 61, 0)};
const u32 stripVifCommand2[4] = {0, 0, 0, vifCode(VIF_MSCAL, 0, 0)};
const u32 gVifCommand2[4] = {vifCode(VIF_MSCAL, 0, 0), 0, vifCode(VIF_FLUSHE), unpackCode(0x0C, 55, 0)};
const u32 gVifCommand3[4] = {0, 0, vifCode(VIF_FLUSHE), unpackCode(0x0C, 55, 0)};
const u32 gVifCommand[4] = {0, 0, vifCode(VIF_MSCNT), vifCode(VIF_FLUSH)};
// UNPACK V4-16 signed of (8, 0, 0, 0) at TOPS+0, then UNPACK V4-32 of 5 quadwords at TOPS+1.
const u32 clipCacheCommand0[4] = {unpackCode(0x0D, 1, 0, true), 8, 0, unpackCode(0x0C, 5, 1, true)};
const u32 clipCacheCommand1[4] = {0, 0, 0, vifCode(VIF_MSCNT)};

constexpr u32 kModeMask = 0x8F0000;
constexpr u32 kModeTCull = 0x40000, kModeBoundsSkip = 0x1000000, kModeClipCache = 0x4000000,
              kModeRgbaScale = 0x8000000, kModeOverWrite = 0xF00000;

u8* image(void* g) { return static_cast<u8*>(g); }
const _FS_GEO_HEADER& header(void* g) { return *static_cast<const _FS_GEO_HEADER*>(g); }

// One message per frame and builder when the tables are full.
bool room(bool ok, const char* builder, u64& saidFrame) {
    if (ok) return true;
    if (saidFrame != kvEngineFrame) x_printf("%s: no room left in this frame's packet tables; draw dropped\n", builder);
    saidFrame = kvEngineFrame;
    return false;
}

void putTag(u8 id, u32 qwc, const void* data) {
    *kvEngineDmaTagPtr = _kv_dma_tag{static_cast<u16>(qwc), 0, id, ee_addr(data) & 0x0FFFFFFF, {0, 0}};
    ++kvEngineDmaTagPtr;
}

// Ends the run at startRenderChain and queues it.
void closeRun() {
    if (kvEngineDmaTagPtr == startRenderChain) return;
    (kvEngineDmaTagPtr - 1)->id = KV_DMA_REFE;
    kvDmaAddDmaTask(startRenderChain, 1, 1);
}

u8* nextBlock(u8* block) {
    u32 qwc;
    std::memcpy(&qwc, block + 16, 4);
    return block + 32 + u64{qwc} * 16;
}
} // namespace

bool kvEngineRejectBoundingBox(const _BBOX* box, const _matrix4* m, u32* crossing) {
    u32 all = 0x3F, any = 0;
    for (const auto& p : box->corner) {
        f32 c[4];
        for (int j = 0; j < 4; ++j) c[j] = p[0] * m->M[0][j] + p[1] * m->M[1][j] + p[2] * m->M[2][j] + p[3] * m->M[3][j];
        u32 f = 0;
        for (int k = 0; k < 3; ++k) {
            if (c[k] > c[3]) f |= 1u << (2 * k);
            if (c[k] < -c[3]) f |= 2u << (2 * k);
        }
        all &= f;
        any |= f;
    }
    if (crossing) *crossing = any != 0;
    return all != 0;
}

void kvEngineHardwareDownLoadNonBonedPreLitMatrices() {
    _kv_vu_view2* before = kvNonBonedEngineViewsPtr;
    kvEngineHardwareDownloadMatrices();
    if (kvNonBonedEngineViewsPtr != before) std::memcpy(before->vuMats[4].M[0], &kvEngineGeoRGBAOverWrite, 16);
}

void kvEngineHardwareDrawTerrain(void* g) {
    static u64 said = ~0ull;
    if (!kvEngineGeoUsable(g, GEO_OK_BLOCKS, "kvEngineDrawTerrain")) return;
    const s32 n = header(g).numMaterials;
    if (n <= 0) return;
    if (!room(kvEngineDmaTagsLeft() >= u32(n), "kvEngineHardwareDrawTerrain", said)) return;
    startRenderChain = kvEngineDmaTagPtr;
    u8* block = image(g) + 160;
    for (s32 i = 0; i < n; ++i, block = nextBlock(block)) {
        u32 qwc;
        std::memcpy(&qwc, block + 16, 4);
        putTag(KV_DMA_REFS, qwc, block + 32);
    }
    closeRun();
}
