/*
 * Turns a draw call on a geometry image into DMA tags, written to this frame's half of the tables,
 * and queues them for VIF1. The three object builders refresh the matrices, drop what lies beyond
 * one clip plane, count the tags needed from the image, and give up before queuing anything if
 * those do not fit. Then they walk the image's blocks, one per material. The terrain builder sends
 * its blocks as they are, with no box test, matrices or texture. Tags refer to image data by
 * address, so an image must stay in place until the DMA has read it.
 */
#include "hal/hardware/hgeometry.h"

#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/geometry.h"
#include "hal/hardware/geostream.h"
#include "hal/hardware/hdma.h"
#include "hal/hardware/hengine.h"
#include "hal/hardware/hlight.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "base/x_memmap.h"
#include "platform/ee/vif1.h"

#include <cstring>

namespace {

using namespace vif1;

// VIF command quadwords of the packets.
const u32 stripVifCommand1[4] = {0, 0, 0, unpackCode(0x0C, 61, 0)};
// Closes a bone view record: the UNPACK of 61 quadwords (3 + 12 matrices and the scale) comes
// first, then MSCAL 0 starts the program on them.
const u32 stripVifCommand2[4] = {0, 0, 0, vifCode(VIF_MSCAL, 0, 0)};
// MSCAL starts the program at 0, FLUSHE waits for it to end, and the UNPACK then loads 55
// quadwords at address 0: the count quadword and 54 colours.
const u32 gVifCommand2[4] = {vifCode(VIF_MSCAL, 0, 0), 0, vifCode(VIF_FLUSHE), unpackCode(0x0C, 55, 0)};
// The last word is a placeholder: the instanced builder overwrites it with the real matrix count
// and address 55, just behind the colours.
const u32 gVifCommand3[4] = {0, 0, vifCode(VIF_FLUSHE), unpackCode(0x0C, 55, 0)};
// Follows the last instance matrix. MSCNT resumes the program, and FLUSH holds back the next
// packet until it and its GIF transfer have finished.
const u32 gVifCommand[4] = {0, 0, vifCode(VIF_MSCNT), vifCode(VIF_FLUSH)};
// UNPACK V4-16 signed of (8, 0, 0, 0) at TOPS+0, then UNPACK V4-32 of 5 quadwords at TOPS+1.
const u32 clipCacheCommand0[4] = {unpackCode(0x0D, 1, 0, true), 8, 0, unpackCode(0x0C, 5, 1, true)};
const u32 clipCacheCommand1[4] = {0, 0, 0, vifCode(VIF_MSCNT)};

constexpr u32 kModeMask = 0x8F0000;
// The bounds-skip, clip-cache and scale bits lie outside kModeMask, so they are acted on here and
// are not passed on to the program selection.
constexpr u32 kModeTCull = 0x40000, kModeBoundsSkip = 0x1000000, kModeClipCache = 0x4000000,
              kModeRgbaScale = 0x8000000, kModeOverWrite = 0xF00000;

u32 half() { return static_cast<u32>(kvEngineFrame & 1); }

u8* image(void* g) { return static_cast<u8*>(g); }
const _FS_GEO_HEADER& header(void* g) { return *static_cast<const _FS_GEO_HEADER*>(g); }

// One message per frame and builder when the tables are full.
bool room(bool ok, const char* builder, u64& saidFrame) {
    if (ok) return true;
    if (saidFrame != kvEngineFrame)
        x_printf("%s: no room left in this frame's packet tables; draw dropped\n", builder);
    // Each builder keeps its own saidFrame, starting at ~0, so its first refusal in a frame prints
    // and later ones in that frame stay silent.
    saidFrame = kvEngineFrame;
    return false;
}

// Does no bounds check: the caller must have compared its whole count with kvEngineDmaTagsLeft
// first. The quadword count is cut to 16 bits.
void putTag(u8 id, u32 qwc, const void* data) {
    *kvEngineDmaTagPtr = _kv_dma_tag{static_cast<u16>(qwc), 0, id, ee_addr(data) & 0x0FFFFFFF, {0, 0}};
    ++kvEngineDmaTagPtr;
}

// Ends the run at startRenderChain and queues it.
void closeRun() {
    // With nothing written since the run opened, the tag before the pointer belongs to someone
    // else and must not be turned into an end tag.
    if (kvEngineDmaTagPtr == startRenderChain) return;
    (kvEngineDmaTagPtr - 1)->id = KV_DMA_REFE;
    kvDmaAddDmaTask(startRenderChain, 1, 1);
}

// Must come before the box test and before any matrix is copied, since both read the matrices that
// kvEngineBuildView brings up to date.
void refreshMatrices() {
    if (kvEngineViewBuildFlag) kvEngineBuildView(kvDisplayGetActiveView());
}

// Opens the material's run with its texture in draw context 1 (even) or 2 (odd).
void openMaterial(void* g, s32 i) {
    const u32 bmp = static_cast<const u32*>(kvEngineGetGeoMaterialTbl(g))[i];
    kv_texture_handle* t = kvTextureLoadTextureMem(host_ptr_as<_FS_BITMAP>(bmp));
    // Set before the environment is sent, so that the tags this adds fall inside the material's
    // run.
    startRenderChain = kvEngineDmaTagPtr;
    if (i & 1) {
        kvSetDrawEnv2Texture(t);
        kvSendDrawEnv2();
    } else {
        kvSetDrawEnv1Texture(t);
        kvSendDrawEnv1();
    }
}

// Blocks start behind the 160-byte header. A skeleton image has a 16-byte bone count record there
// first, then the bones.
u8* firstBlock(void* g) {
    const _FS_GEO_HEADER& h = header(g);
    u8* b = image(g);
    if (!(h.geoType & GEO_TYPE_SKELETON)) return b + 160;
    u32 bones;
    std::memcpy(&bones, b + 160, 4);
    return b + 176 + bones * sizeof(_geo_bone);
}
// The size at offset 16 counts the quadwords behind the 32-byte block header: a value of 10 puts
// the next block 192 bytes on.
u8* nextBlock(u8* block) {
    u32 qwc;
    std::memcpy(&qwc, block + 16, 4);
    return block + 32 + u64{qwc} * 16;
}
_FS_SUBPACKETINFO* info(u8* p) { return reinterpret_cast<_FS_SUBPACKETINFO*>(p); }
u8* dataOf(u8* p) { return p + 16; }
// The offset is measured from the data, not from the 16-byte info record in front of it.
u8* nextSub(u8* p) { return p + 16 + info(p)->offsetToNextSubPacket; }
u16 half16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// Tags and bone packets a draw needs, counted from the image (which kvEngineInitGeo checked).
void countDraw(void* g, bool strip, u32 matrixPackets, bool clipCache, u32& tags, u32& groups) {
    // Must agree with the tags the builders write, or the room check means nothing. A strip image
    // with one material and one group of 4 subpackets needs 1 + 1 + 4 * 2 = 10 tags, or 14 with
    // the clip cache.
    tags = 0;
    groups = 0;
    u8* block = firstBlock(g);
    for (s32 m = 0; m < header(g).numMaterials; ++m, block = nextBlock(block)) {
        const auto* tl = reinterpret_cast<const _FS_TRILIST_HEADER*>(block);
        // The material's draw environment.
        tags += 1;
        if (!strip) {
            // A plain packet takes one tag. An instanced one takes three: vertices, colours,
            // matrices.
            tags += tl->numPackets * (1 + 2 * matrixPackets);
            continue;
        }
        u8* p = block + 32;
        for (u32 k = 0; k < tl->numPackets; ++k) {
            // The first subpacket of a group starts with the number of subpackets in that group.
            const u32 c = half16(dataOf(p));
            tags += 1 + c * (clipCache ? 3 : 2);
            ++groups;
            for (u32 j = 0; j < c; ++j) p = nextSub(p);
        }
    }
}

// Cofactor matrix of the upper 3 x 3 (entry [r][c] = signed minor of [r][c]); identity elsewhere.
void cofactor(_matrix4* n, const _matrix4* m) {
    std::memset(n, 0, sizeof *n);
    const auto& a = m->M;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the indices cyclically builds the sign in: for r = 0, c = 1 it gives a[1][2]
            // * a[2][0] - a[1][0] * a[2][2], which is already the negated minor.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            n->M[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
        }
    n->M[3][3] = 1.0f;
}

} // namespace

bool kvEngineRejectBoundingBox(const _BBOX* box, const _matrix4* m, u32* crossing) {
    // Six bits, two per axis: bit 2k for a coordinate above w, bit 2k + 1 for one below -w. A
    // corner at clip x = -5, w = 4 sets bit 1. A bit that survives the AND over the corners names
    // a plane with the whole box beyond it. A box larger than the frustum has corners beyond
    // different planes, so it is kept.
    u32 all = 0x3F, any = 0;
    for (const auto& p : box->corner) {
        f32 c[4];
        for (int j = 0; j < 4; ++j)
            c[j] = p[0] * m->M[0][j] + p[1] * m->M[1][j] + p[2] * m->M[2][j] + p[3] * m->M[3][j];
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
    // The download moves the pointer past the record it fills, so the old position is kept to find
    // that record; an unmoved pointer means there is none to patch.
    _kv_vu_view2* before = kvNonBonedEngineViewsPtr;
    kvEngineHardwareDownloadMatrices();
    if (kvNonBonedEngineViewsPtr != before)
        std::memcpy(before->vuMats[4].M[0], &kvEngineGeoRGBAOverWrite, 16);
}

void kvEngineHardwareDrawGeometry(void* g) {
    static u64 said = ~0ull;
    const _FS_GEO_HEADER& h = header(g);
    if (h.geoType & GEO_TYPE_STRIP) {
        engineHardwareDrawStripMotion(g);
        return;
    }
    refreshMatrices();
    u32 crossing = 0;
    const u32 mode = kvDisplayGetMode();
    if (kvEngineRejectBoundingBox(&h.bBox, kvEngineLocalToBoundingClip, &crossing)) return;
    // In this mode an object that merely touches a plane is dropped too, not just one wholly
    // outside.
    if ((mode & kModeBoundsSkip) && crossing) return;
    u32 tags, groups;
    countDraw(g, false, 0, false, tags, groups);
    const bool viewRoom =
        kvNonBonedEngineViewsPtr - kvNonBonedEngineViews[half()] < s64{kvEngineNonBonedViewMatrixLimit};
    // The extra tag is for the view matrices, which countDraw leaves out.
    if (!room(viewRoom && kvEngineDmaTagsLeft() >= tags + 1, "kvEngineHardwareDrawGeometry", said)) return;
    kvEngineHardwareSetMicroCode((mode & kModeMask) | 0x800, 1);
    if (mode & kModeOverWrite)
        kvEngineHardwareDownLoadNonBonedPreLitMatrices();
    else
        kvEngineHardwareDownloadMatrices();
    u8* block = firstBlock(g);
    for (s32 i = 0; i < h.numMaterials; ++i, block = nextBlock(block)) {
        openMaterial(g, i);
        // The texture environment is queued as a run of its own, and every vertex packet after it
        // as a further run of one tag.
        closeRun();
        u8* p = block + 32;
        const u32 n = reinterpret_cast<const _FS_TRILIST_HEADER*>(block)->numPackets;
        for (u32 k = 0; k < n; ++k, p = nextSub(p)) {
            startRenderChain = kvEngineDmaTagPtr;
            putTag(KV_DMA_REFE, info(p)->offsetToNextSubPacket / 16, dataOf(p));
            kvDmaAddDmaTask(startRenderChain, 1, 1);
        }
    }
    // Contexts alternate from 1, so an odd count ends on context 1: three materials use 1, 2, 1.
    if (h.numMaterials & 1) kvSyncEnv2();
}

void engineHardwareDrawStripMotion(void* g) {
    static u64 said = ~0ull;
    const _FS_GEO_HEADER& h = header(g);
    refreshMatrices();
    u32 crossing = 0;
    const u32 mode = kvDisplayGetMode();
    if (kvEngineRejectBoundingBox(&h.bBox, kvEngineLocalToBoundingClip, &crossing)) return;
    if ((mode & kModeBoundsSkip) && crossing) return;
    const bool clipCache = mode & kModeClipCache;
    u32 tags, groups;
    countDraw(g, true, 0, clipCache, tags, groups);
    const u32 k = half();
    // Each group takes a view record of its own, so all the groups must fit.
    const bool viewRoom =
        kvBonedEngineViewsPtr - kvBonedEngineViews[k] + s64{groups} <= s64{kvEngineBonedViewMatrixLimit};
    const bool cacheRoom =
        !clipCache || kvMotionInstanceTablePtr - kvMotionInstanceTable[k] < s64{kvEngineInstancedMotionLimit};
    // Everything is checked before any record is taken, so a refused draw leaves the tables as
    // they were.
    if (!room(viewRoom && cacheRoom && kvEngineDmaTagsLeft() >= tags, "engineHardwareDrawStripMotion", said))
        return;

    _motionInstanceData* cache = nullptr;
    if (clipCache) {
        // One record serves the whole draw; every subpacket refers to it.
        cache = kvMotionInstanceTablePtr++;
        std::memcpy(cache->vifCommand0, clipCacheCommand0, 16);
        // The field l2s carries the local-to-clip matrix here.
        cache->l2s = *kvEngineLocalToClip;
        cache->rgbaScale = _RGBA_GEO{0, 0, 0, 0};
        std::memcpy(cache->vifCommand1, clipCacheCommand1, 16);
    }
    // Passing crossing as the clip argument asks for clipping just when a corner lies outside a
    // plane.
    kvEngineHardwareSetMicroCode((mode & kModeMask) | ((h.geoType & GEO_TYPE_PRELIT) ? 0x8800 : 0xA000),
                                 crossing);
    auto* n = reinterpret_cast<_matrix4*>(static_cast<u8*>(ee::scratchpad()) + 0x1680);
    // Row k of the cofactors dotted with a world direction gives its component k in model space,
    // times the determinant. Normalising then removes the size of that factor, and no division is
    // needed even for a flattened matrix.
    cofactor(n, kvEngineLocalToWorld);
    kvLightCreateNormalizedLightMatrix(n);
    const _RGBA_GEO scale = (mode & kModeRgbaScale) ? kvEngineGeoRGBAScale : _RGBA_GEO{1, 1, 1, 1};

    u8* block = firstBlock(g);
    for (s32 i = 0; i < h.numMaterials; ++i, block = nextBlock(block)) {
        openMaterial(g, i);
        u8* p = block + 32;
        const u32 numGroups = reinterpret_cast<const _FS_TRILIST_HEADER*>(block)->numPackets;
        for (u32 grp = 0; grp < numGroups; ++grp) {
            const u8* d = dataOf(p);
            // The group header lies in its first subpacket: subpacket count, bone count, then
            // 16-bit bone indices from byte 4.
            const u32 c = half16(d), nb = half16(d + 2);
            _kv_vu_view* v = kvBonedEngineViewsPtr++;
            std::memcpy(v->vifCommand1, stripVifCommand1, 16);
            v->vuMats[0] = *kvEngineLocalToScreen;
            v->vuMats[1] = *kvLightGetLightMatrix();
            v->vuMats[2] = *kvLightGetColorMatrix();
            // Gathers the group's bones into consecutive slots: indices 7, 3 put bone 7 in slot 0
            // and bone 3 in slot 1. There are 12 slots, so nb must not exceed 12.
            for (u32 b = 0; b < nb; ++b) v->vuBones[b] = kvEngineTempBoneArray[half16(d + 4 + 2 * b)];
            v->rgbaScale = scale;
            std::memcpy(v->vifCommand2, stripVifCommand2, 16);
            putTag(KV_DMA_REFS, sizeof(_kv_vu_view) / 16, v);
            for (u32 j = 0; j < c; ++j, p = nextSub(p)) {
                const _FS_SUBPACKETINFO* s = info(p);
                u8* stream = dataOf(p) + s->offsetToSubPacketGeometry;
                // The subpacket goes out in two pieces, so that the clip-cache record can be sent
                // between the stream and the tail holding its execute command. pad2 is the tail's
                // length in bytes.
                putTag(KV_DMA_REFS, s->offsetToExecuteVifCommand / 16, stream);
                if (cache) putTag(KV_DMA_REFS, sizeof(_motionInstanceData) / 16, cache);
                putTag(KV_DMA_REFS, s->pad2 / 16, stream + s->offsetToExecuteVifCommand);
            }
        }
        closeRun();
    }
    if (h.numMaterials & 1) kvSyncEnv2();
}

void kvEngineHardwareDrawInstancedGeo(void* g, _matrix4* mList, _RGBA_GEO* rgbaGeo, u32 mCount) {
    static u64 said = ~0ull, saidFull = ~0ull;
    if (!kvEngineGeoUsable(g, GEO_OK_BLOCKS | GEO_OK_GEOMETRY | GEO_OK_INSTANCED,
                           "kvEngineDrawInstanceGeometry"))
        return;
    const _FS_GEO_HEADER& h = header(g);
    refreshMatrices();
    const u32 mode = kvDisplayGetMode();
    const u32 k = half();
    if (!room(kvInstanceTablePtr &&
                  kvInstanceTablePtr - kvInstanceTable[k] < s64{kvEngineInstancedObjectLimit},
              "kvEngineHardwareDrawInstancedGeo", said))
        return;
    // The slot is claimed by the increment at the very end, so each early return leaves it free
    // for the next draw.
    _matrixInfoTable* t = kvInstanceTablePtr;
    _matrixPacket& mp = t->matPacket;
    const bool tcull = mode & kModeTCull;
    const u32 per = tcull ? 8 : 4; // matrix quadwords per instance
    u32 count = 0;
    for (u32 i = 0; i < mCount; ++i) {
        // 216 quadwords allow 54 instances of one matrix or 27 of two. The list's 55th matrix
        // leaves room for the closing command quadword.
        if ((count + 1) * per > 216) {
            if (saidFull != kvEngineFrame)
                x_printf("kvEngineHardwareDrawInstancedGeo: more than %u instances in one draw; the rest "
                         "dropped\n",
                         count);
            saidFull = kvEngineFrame;
            break;
        }
        // With two matrices per instance, instance 3 starts at entry 6; with one, at entry 3.
        _matrix4* l2s = &mp.matrixList[count * per / 4];
        kvMathCreateLocalToScreenLocalToClip(l2s, kvEngineTempMatrix, tcull ? l2s + 1 : kvEngineTemp2Matrix,
                                             &mList[i], kvEnginePerspective, kvEngineBoundingClip,
                                             kvEngineClip, kvEngineCamera);
        // A culled instance does not advance count, so the next one overwrites its matrices. The
        // colour is read by i and stored by count, which keeps it with its own instance.
        if (kvEngineRejectBoundingBox(&h.bBox, kvEngineTempMatrix, nullptr)) continue;
        mp.colorList[count] = rgbaGeo[i];
        ++count;
    }
    if (!count) return;
    t->matrixCountPerPacket = count * per;
    t->numMatrixPackets = 1;
    std::memcpy(mp.vifCommand1, gVifCommand2, 16);
    mp.matCount = count;
    mp.pad[0] = per; // tells the program how many matrices each instance has
    mp.pad[1] = mp.pad[2] = 0;
    std::memcpy(mp.vifCommand2, gVifCommand3, 16);
    mp.vifCommand2[3] = unpackCode(0x0C, t->matrixCountPerPacket, 55);
    // Placed straight behind the last matrix used, so it arrives right after the data of the
    // UNPACK.
    std::memcpy(&mp.matrixList[count * per / 4], gVifCommand, 16);

    u32 tags, groups;
    countDraw(g, false, 1, false, tags, groups);
    if (!room(kvEngineDmaTagsLeft() >= tags, "kvEngineHardwareDrawInstancedGeo", said)) return;
    if (tcull)
        kvEngineHardwareSetMicroCode(0x20000, 0);
    else if (mode & kModeBoundsSkip)
        kvEngineHardwareSetMicroCode(0x40000, 0);

    u8* block = firstBlock(g);
    for (s32 i = 0; i < h.numMaterials; ++i, block = nextBlock(block)) {
        openMaterial(g, i);
        u8* p = block + 32;
        const u32 n = reinterpret_cast<const _FS_TRILIST_HEADER*>(block)->numPackets;
        for (u32 j = 0; j < n; ++j, p = nextSub(p)) {
            const _FS_SUBPACKETINFO* s = info(p);
            u8* d = dataOf(p);
            u32 w3, w2;
            std::memcpy(&w3, d + 12, 4);
            if (w3 & 0x8000) { // the stream is still TOPS-relative: make it resident at 522, once
                // Clearing bit 15, the flag that adds TOPS, also marks the packet as done: the
                // change stays in the image and later draws skip this step.
                w3 = (w3 & 0xFFFF0000u) | GEO_INSTANCE_VERTICES;
                std::memcpy(d + 12, &w3, 4);
                std::memcpy(&w2, d + s->offsetToSubPacketGeometry - 4, 4);
                const u32 imm = w2 & 0xFFFF;
                // Moves the vertex UNPACK by the same amount, keeping its unsigned flag and
                // wrapping at 1024 quadwords: address 3 becomes 525.
                w2 = (w2 & 0xFFFF0000u) | (imm & 0x4000) | (((imm & 0x3FF) + GEO_INSTANCE_VERTICES) & 0x3FF);
                std::memcpy(d + s->offsetToSubPacketGeometry - 4, &w2, 4);
            }
            // A zero word is a VIF NOP. The program must not start here, before the colours and
            // matrices that follow have arrived.
            std::memset(d + s->offsetToExecuteVifCommand, 0, 4);
            putTag(KV_DMA_REFS, s->offsetToNextSubPacket / 16, d);
            // The command quadword plus 55 of data; the colour list goes whole, however few
            // instances there are.
            putTag(KV_DMA_REFS, 56, &mp);
            // The two extra quadwords are the UNPACK command in front and the closing command
            // behind.
            putTag(KV_DMA_REFS, t->matrixCountPerPacket + 2, mp.vifCommand2);
        }
        closeRun();
    }
    if (h.numMaterials & 1) kvSyncEnv2();
    ++kvInstanceTablePtr;
}

void kvEngineHardwareDrawTerrain(void* g) {
    static u64 said = ~0ull;
    if (!kvEngineGeoUsable(g, GEO_OK_BLOCKS | GEO_OK_TERRAIN, "kvEngineDrawTerrain")) return;
    const s32 n = header(g).numMaterials;
    // Also keeps a negative count from turning into a huge unsigned one below.
    if (n <= 0) return;
    if (!room(kvEngineDmaTagsLeft() >= u32(n), "kvEngineHardwareDrawTerrain", said)) return;
    startRenderChain = kvEngineDmaTagPtr;
    u8* block = image(g) + 160;
    for (s32 i = 0; i < n; ++i, block = nextBlock(block)) {
        u32 qwc;
        std::memcpy(&qwc, block + 16, 4);
        // Each block's contents go out unchanged under one tag, so n tags are enough for the room
        // check.
        putTag(KV_DMA_REFS, qwc, block + 32);
    }
    closeRun();
}
