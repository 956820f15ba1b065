/*
 * Turns a loaded model image into one that can be drawn in place, and passes it to the packet
 * builders. checkImage and a dry walkBitmaps first test the image against its length; only then
 * does a second walkBitmaps turn offsets into addresses. The outcome is kept in the header's xref,
 * which kvEngineGeoUsable reads before a plain draw. That draw also combines the palette stored by
 * kvEngineSetBoneArray with the skeleton, so the palette has to be set before a skinned image is
 * drawn.
 */
#include "hal/geometry.h"

#include "base/x_printf.h"
#include "hal/hardware/geostream.h"
#include "hal/hardware/hgeometry.h"
#include "base/x_memmap.h"

#include <cstring>

namespace {

// Bounds-checked reads inside [0, size) of the image.
struct Image {
    u8* base;
    u64 size;
    // Compares n with what is left after off instead of adding the two, so a huge n cannot wrap
    // past the test. The accessors below check nothing; has() must cover the bytes first.
    bool has(u64 off, u64 n) const { return off <= size && n <= size - off; }
    template <class T> T* at(u64 off) const { return reinterpret_cast<T*>(base + off); }
    u32 word(u64 off) const {
        u32 v;
        std::memcpy(&v, base + off, 4);
        return v;
    }
    u16 half(u64 off) const {
        u16 v;
        std::memcpy(&v, base + off, 2);
        return v;
    }
};

bool bad(const char* what, u32 value) {
    x_printf("kvEngineInitGeo: damaged geometry image (%s %u); it is not drawn\n", what, value);
    return false;
}

// Pixel bytes in the image's layout: what the next bitmap's place is counted from.
u64 pixelBytes(const _FS_BITMAP& b) {
    const u64 px = u64{b.width} * b.height;
    // With a palette, 64 by 32 pixels at 4 bits take 1024 bytes. Without one the depth is cut to
    // whole bytes, so 4 bits count as 0 here but as half a byte in uploadPixelBytes; walkBitmaps
    // tests both ranges.
    if (b.palettized) return b.bitsPerPixel == 4 ? px / 2 : px;
    return px * (b.bitsPerPixel >> 3);
}

// Pixel bytes the texture upload sends: by the depth alone, palettized or not.
u64 uploadPixelBytes(const _FS_BITMAP& b) {
    const u64 px = u64{b.width} * b.height;
    switch (b.bitsPerPixel) {
    case 4: return px / 2;
    case 8: return px;
    case 16: return 2 * px;
    case 24: return 3 * px;
    case 32: return 4 * px;
    default: return 0; // refused by the upload
    }
}

// The material table and bitmaps; with write the addresses go in (only after a pass without).
bool walkBitmaps(const Image& im, const _FS_GEO_HEADER& h, bool write) {
    const u64 n = static_cast<u64>(h.numMaterials);
    const u64 table = h.materialOffset;
    // The table is padded to a multiple of four words: 5 materials take 8 entries, so the first
    // bitmap starts 32 bytes after the table.
    const u64 entries = (n + 3) & ~u64{3};
    if (table % 4 || table < sizeof(_FS_GEO_HEADER) || !im.has(table, entries * 4))
        return bad("material table at", h.materialOffset);
    const u32 base = ee_addr(im.base);
    u64 at = table + entries * 4;
    for (u64 i = 0; i < n; ++i) {
        // Records are read in place as words: one that the sizes before it left unaligned is damage.
        if (at % 4 || !im.has(at, sizeof(_FS_BITMAP))) return bad("bitmap of material", static_cast<u32>(i));
        _FS_BITMAP* b = im.at<_FS_BITMAP>(at);
        u64 pix;
        // A small value is an offset from the end of the 64-byte record: a record at 0x400 with
        // 0x10 has its pixels at 0x450. A larger one must be an address inside this image and is
        // turned back into an offset, so both kinds meet the same range checks.
        if (b->pixdata < 0x80)
            pix = at + 64 + b->pixdata;
        else if (b->pixdata >= base && b->pixdata - base < im.size)
            pix = b->pixdata - base; // prepared before
        else
            return bad("pixel address of material", static_cast<u32>(i));
        const u64 pixBytes = pixelBytes(*b);
        const u64 palBytes = b->palettized ? u64{b->numColors} * 4 : 0;
        // The upload reads by the depth, and the palette in whole quadwords (at most 256 colours).
        const u64 palUpload = b->palettized ? (u64{b->numColors} + 3) / 4 * 16 : 0;
        if (b->width == 0 || b->height == 0 || b->width > 4096 || b->height > 4096 ||
            (b->palettized && b->numColors > 256) || !im.has(pix, pixBytes) ||
            !im.has(pix, uploadPixelBytes(*b)) || !im.has(pix + pixBytes, palBytes) ||
            !im.has(pix + pixBytes, palUpload))
            return bad("bitmap size of material", static_cast<u32>(i));
        // The pixel place is worked out before pixdata is overwritten, so this pass finds the same
        // places as the dry one.
        if (write) {
            im.at<u32>(table)[i] = base + static_cast<u32>(at);
            b->pixdata = base + static_cast<u32>(pix);
            if (b->palettized) b->coldata = base + static_cast<u32>(pix + pixBytes);
        }
        at = pix + pixBytes + palBytes;
    }
    return true;
}

// Offset of the first material block.
u64 firstBlock(const _FS_GEO_HEADER& h, const Image& im) {
    // The bone count comes straight from the image, so checkImage tests that its bytes exist
    // before calling this. With 10 bones the blocks start at 176 + 640 = 816.
    return (h.geoType & GEO_TYPE_SKELETON) ? 176 + u64{im.word(160)} * sizeof(_geo_bone)
                                           : sizeof(_FS_GEO_HEADER);
}

bool subPacketFits(const _FS_SUBPACKETINFO& s, u64 at, u64 end) {
    // Room for the 16-byte record is tested before end - at - 16 is formed, as that unsigned
    // difference would otherwise wrap. The data may be at most 0xFFFF quadwords, 1048560 bytes.
    return s.offsetToNextSubPacket >= 0 && s.offsetToNextSubPacket % 16 == 0 && at + 16 <= end &&
           u64(s.offsetToNextSubPacket) <= end - at - 16 && s.offsetToNextSubPacket / 16 <= 0xFFFF;
}

// Sub-packets of one block [at, end); returns the GEO_OK bits beyond the framing, or 0.
u32 checkBlock(const Image& im, const _FS_GEO_HEADER& h, u64 at, u64 end, u32 bones) {
    const auto* tl = im.at<_FS_TRILIST_HEADER>(at);
    u64 p = at + 32;
    u32 ok = GEO_OK_GEOMETRY | GEO_OK_INSTANCED;
    const bool strip = h.geoType & GEO_TYPE_STRIP;
    // Each sub-packet moves p on by at least 16 bytes and a group size of 0 is refused, so a
    // damaged count runs into end instead of looping on.
    for (u32 k = 0; k < tl->numPackets; ++k) {
        u32 inGroup = 1;
        for (u32 j = 0; j < inGroup; ++j) {
            if (p + 16 > end) return 0;
            const auto* s = im.at<_FS_SUBPACKETINFO>(p);
            if (!subPacketFits(*s, p, end)) return 0;
            const u64 len = u64(s->offsetToNextSubPacket), data = p + 16;
            if (strip) {
                if (j == 0) {
                    if (len < 4) return 0;
                    // The first sub-packet of a strip group starts with the group size, the bone
                    // count and that many 16-bit bone indices; 3 bones need 10 bytes. Setting
                    // inGroup here lengthens the loop that is already running.
                    inGroup = im.half(data);
                    const u32 n = im.half(data + 2);
                    if (inGroup == 0 || n == 0 || n > GEO_MAX_GROUP_BONES || 4 + 2 * n > len) return 0;
                    for (u32 b = 0; b < n; ++b)
                        if (im.half(data + 4 + 2 * b) >= bones) return 0;
                }
                // Widened to 64 bits so that the sum of three large offsets cannot overflow before
                // it is compared with len.
                const s64 g0 = s->offsetToSubPacketGeometry, ex = s->offsetToExecuteVifCommand,
                          tail = s->pad2;
                if (g0 < 0 || ex < 0 || tail < 0 || g0 % 16 || ex % 16 || tail % 16 ||
                    u64(g0 + ex + tail) > len)
                    return 0;
            } else {
                const s64 g0 = s->offsetToSubPacketGeometry, ex = s->offsetToExecuteVifCommand;
                // Failing these tests only takes the instanced bit away; the plain draw stays
                // allowed.
                if (len < 16 || g0 < 8 || g0 % 4 || u64(g0) > len || ex < 0 || ex % 4 || u64(ex) + 4 > len)
                    ok &= ~u32{GEO_OK_INSTANCED};
            }
            p = data + len;
        }
    }
    return strip ? GEO_OK_GEOMETRY : ok;
}

u32 checkImage(const Image& im) {
    const auto& h = *im.at<_FS_GEO_HEADER>(0);
    // A negative count must be refused here, because walkBitmaps widens it to u64, where it would
    // become enormous.
    if (h.numMaterials < 0 || h.numMaterials > 0x10000)
        return bad("material count", static_cast<u32>(h.numMaterials)), 0;
    if (!im.has(h.vertexInfoOffset, h.vertexInfoSize))
        return bad("vertex information at", h.vertexInfoOffset), 0;
    u32 bones = 0;
    if (h.geoType & GEO_TYPE_SKELETON) {
        if (!im.has(160, 16)) return bad("skeleton", 0), 0;
        bones = im.word(160);
        if (bones > KV_ENGINE_MAX_BONES) return bad("bone count", bones), 0;
        if (!im.has(176, u64{bones} * sizeof(_geo_bone))) return bad("bones", bones), 0;
    }
    // Block framing, then each block as geometry.
    u32 ok = GEO_OK_GEOMETRY | GEO_OK_INSTANCED;
    // Strip geometry names bones, so without a skeleton neither draw bit is left; the blocks are
    // still framed for terrain use.
    if ((h.geoType & GEO_TYPE_STRIP) && !(h.geoType & GEO_TYPE_SKELETON)) ok = 0;
    u64 at = firstBlock(h, im);
    for (s32 i = 0; i < h.numMaterials; ++i) {
        if (!im.has(at, 32)) return bad("block of material", static_cast<u32>(i)), 0;
        // A block at 160 with a count of 10 ends at 160 + 32 + 160 = 352. The 64-bit sum lets a
        // large count fail the range test instead of wrapping.
        const u64 end = at + 32 + u64{im.word(at + 16)} * 16;
        if (!im.has(at, end - at)) return bad("block size of material", static_cast<u32>(i)), 0;
        // A bad sub-packet clears the draw bits without a message, and framing goes on because it
        // alone decides GEO_OK_BLOCKS. kvEngineInitGeo can therefore return 1 for an image that
        // kvEngineDrawGeometry refuses.
        if (ok) ok &= checkBlock(im, h, at, end, bones);
        at = end;
    }
    if (!(h.geoType & GEO_TYPE_SKELETON)) return GEO_OK_BLOCKS | GEO_OK_TERRAIN | ok;
    // The terrain draw takes its blocks from offset 160 whatever the type: with a skeleton they are
    // framed again from there, and the image is no terrain unless that framing holds too.
    at = sizeof(_FS_GEO_HEADER);
    for (s32 i = 0; i < h.numMaterials; ++i) {
        if (!im.has(at, 32)) return GEO_OK_BLOCKS | ok;
        const u64 end = at + 32 + u64{im.word(at + 16)} * 16;
        if (!im.has(at, end - at)) return GEO_OK_BLOCKS | ok;
        at = end;
    }
    return GEO_OK_BLOCKS | GEO_OK_TERRAIN | ok;
}

} // namespace

s32 kvEngineInitGeo(void* g, u32 imageBytes) {
    if (!g || reinterpret_cast<uintptr_t>(g) % 16) {
        x_printf("kvEngineInitGeo: geometry image missing or not 16-byte aligned; it is not drawn\n");
        return 0;
    }
    auto* h = static_cast<_FS_GEO_HEADER*>(g);
    Image im{static_cast<u8*>(g), imageBytes};
    // Nothing of an image shorter than its header is read, the mark included.
    if (!im.has(0, sizeof(_FS_GEO_HEADER))) {
        x_printf(
            "kvEngineInitGeo: a geometry image of %u bytes is shorter than its header; it is not drawn\n",
            imageBytes);
        return 0;
    }
    // Has to come before the checks: in a prepared image vertexInfoOffset is an address, no longer
    // an offset that checkImage could test.
    if ((h->xref & GEO_MARK_MASK) == GEO_MARK) return (h->xref & GEO_OK_BLOCKS) ? 1 : 0;
    u32 ok = checkImage(im);
    if (ok && !walkBitmaps(im, *h, false)) ok = 0;
    if (!ok) {
        // The bare mark records the failure, so later calls return 0 at once and draws report the
        // image as damaged.
        h->xref = GEO_MARK;
        return 0;
    }
    walkBitmaps(im, *h, true);
    h->vertexInfoOffset = ee_addr(im.base + h->vertexInfoOffset);
    // The mark goes in last, once the addresses are in place. materialOffset stays an offset, as
    // kvEngineGetGeoMaterialTbl adds it to the image start.
    h->xref = GEO_MARK | ok;
    return 1;
}

bool kvEngineGeoUsable(const void* g, u32 need, const char* caller) {
    const auto* h = static_cast<const _FS_GEO_HEADER*>(g);
    if (g && (h->xref & GEO_MARK_MASK) == GEO_MARK && (h->xref & need) == need) return true;
    x_printf("%s: geometry image %s; not drawn\n", caller,
             !g                                      ? "missing"
             : (h->xref & GEO_MARK_MASK) != GEO_MARK ? "not prepared by kvEngineInitGeo"
                                                     : "damaged");
    return false;
}

f32 kvEngineGetGeoScale(void* g) { return static_cast<_FS_GEO_HEADER*>(g)->scaleXYZ; }
_BBOX* kvEngineGetGeoBoundingBox(void* g) { return &static_cast<_FS_GEO_HEADER*>(g)->bBox; }
s32 kvEngineGetGeoNumMaterials(void* g) { return static_cast<_FS_GEO_HEADER*>(g)->numMaterials; }
void* kvEngineGetGeoMaterialTbl(void* g) {
    return static_cast<u8*>(g) + static_cast<_FS_GEO_HEADER*>(g)->materialOffset;
}

s32 kvEngineGetSkeleton(void* g, _geo_skeleton* skel) {
    auto* h = static_cast<_FS_GEO_HEADER*>(g);
    if (!(h->geoType & GEO_TYPE_SKELETON)) return 0;
    u8* b = static_cast<u8*>(g);
    std::memcpy(&skel->boneCount, b + 160, 4);
    // Points into the image, so the bones last only as long as it does.
    skel->bones = reinterpret_cast<_geo_bone*>(b + 176);
    return 1;
}

void kvEngineSetBoneArray(const void* bonePalette, const _geo_skeleton* skel) {
    if (skel->boneCount > KV_ENGINE_MAX_BONES) {
        x_printf("kvEngineSetBoneArray: %u bones are more than the engine's %u; palette not set\n",
                 skel->boneCount, KV_ENGINE_MAX_BONES);
        return;
    }
    std::memcpy(kvEngineBoneArray, bonePalette, skel->boneCount * sizeof(_matrix4));
}

void kvEngineDrawGeometry(void* g) {
    if (!kvEngineGeoUsable(g, GEO_OK_BLOCKS | GEO_OK_GEOMETRY, "kvEngineDrawGeometry")) return;
    auto* h = static_cast<_FS_GEO_HEADER*>(g);
    _geo_skeleton skel;
    if (kvEngineGetSkeleton(g, &skel)) {
        const f32 s = h->scaleXYZ;
        for (u32 i = 0; i < skel.boneCount; ++i) {
            const f32* gp = skel.bones[i].globalPos;
            *kvEngineTempVector = _kv_vector3d{-gp[0], -gp[1], -gp[2], 1.0f};
            // The scale goes on the diagonal and the negated bind-pose position, itself unscaled,
            // into row 3: scale 0.5 and a bone at (0, 2, 0) give row 3 as (0, -2, 0, 1). The
            // product goes to a separate array, leaving the palette as it was set.
            kvMathSetIdentityMatrix(kvEngineTempMatrix);
            kvEngineTempMatrix->M[0][0] = kvEngineTempMatrix->M[1][1] = kvEngineTempMatrix->M[2][2] = s;
            std::memcpy(kvEngineTempMatrix->M[3], kvEngineTempVector, 16);
            mathMatrixMultiply(&kvEngineTempBoneArray[i], &kvEngineBoneArray[i], kvEngineTempMatrix);
        }
    } else if (h->geoType & GEO_TYPE_UNISCALE) {
        // Reached only without a skeleton, as skinned images get the scale through their bone
        // matrices. It works on the shared kvEngineLocalToWorld itself, not on a copy.
        kvMathUniScaleZeroTranslation(kvEngineLocalToWorld, &h->scaleXYZ);
    }
    kvEngineHardwareDrawGeometry(g);
}

void kvEngineDrawInstanceGeometry(void* g, _matrix4* mList, _RGBA_GEO* rgbaGeo, u32 mCount) {
    kvEngineHardwareDrawInstancedGeo(g, mList, rgbaGeo, mCount);
}

void kvEngineSetUniScaleInstanceGeo(void* g, _matrix4* mList, u32 mCount) {
    const f32 s = kvEngineGetGeoScale(g);
    // GEO_TYPE_UNISCALE is not looked at here, so whether to scale is the caller's decision.
    for (u32 i = 0; i < mCount; ++i) kvMathUniScaleZeroTranslation(&mList[i], &s);
}

void kvEngineDrawTerrain(void* g) { kvEngineHardwareDrawTerrain(g); }

void kvEngineGetGeoRGBAOverWrite(_RGBA_GEO* out) { *out = kvEngineGeoRGBAOverWrite; }
void kvEngineSetGeoRGBAOverWrite(const _RGBA_GEO* in) { kvEngineGeoRGBAOverWrite = *in; }
