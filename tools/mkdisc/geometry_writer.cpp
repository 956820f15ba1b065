/*
 * Serialises a GeoModel into one contiguous image: header, optional skeleton, a block of vertex
 * sub-packets per material, a zeroed table, then the bitmaps. writeGeometryImage appends to a
 * single Writer, so the order of its calls is the file layout. materialPackets cuts strips into
 * pieces that fit a sub-packet, gathers them and emits each batch in the plain or skinned form.
 * Counts and sizes known only after the data exists are patched into space reserved earlier; the
 * 160-byte header is built last and copied over the start.
 */
#include "geometry_writer.h"

#include "platform/ee/vif1.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <stdexcept>
#include <cstring>
#include <set>

namespace mkdisc {
namespace {

using vif1::unpackCode;

// Models the engine cannot draw are refused with std::invalid_argument, like the other writers.
template <class... A> [[noreturn]] void bad(const char* fmt, A... args) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, args...);
    throw std::invalid_argument(std::string("geometry: ") + text);
}
void putBytes(Writer& w, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    w.bytes.insert(w.bytes.end(), b, b + n);
}
void f32(Writer& w, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    w.u32(u);
}
// Overwrites four bytes that were already appended; it does not grow the buffer, so the space at
// `at` must have been reserved first.
void put32(Writer& w, size_t at, uint32_t v) { std::memcpy(w.bytes.data() + at, &v, 4); }

// The struct's memory layout is the file format: the unpack codes below count three 16-byte units
// per vertex, so GeoVertex has to stay 48 bytes.
void vertex(Writer& w, const GeoVertex& v) { putBytes(w, &v, sizeof v); }

// Strips cut into pieces of at most max vertices; a piece after a cut repeats the two vertices before
// it. The first two vertices of every piece start the strip (no triangle ends there).
std::vector<std::vector<GeoVertex>> pieces(const std::vector<GeoVertex>& strip, uint32_t max) {
    if (strip.size() < 3) bad("a strip needs at least three vertices (it has %zu)", strip.size());
    std::vector<std::vector<GeoVertex>> out;
    // Stepping by max - 2 makes the overlap. With max 10, 20 vertices become 0-9, 8-17 and 16-19:
    // 8 + 8 + 2 triangles, the same 18 as the uncut strip. max must exceed 2 or the loop would not
    // advance.
    for (size_t at = 0; at + 2 < strip.size(); at += max - 2) {
        size_t end = std::min(strip.size(), at + max);
        out.emplace_back(strip.begin() + at, strip.begin() + end);
        for (size_t i = 0; i < out.back().size(); ++i) {
            if (i < 2)
                out.back()[i].flags |= GEO_VTX_NOKICK;
            else
                out.back()[i].flags &= ~GEO_VTX_NOKICK;
        }
        if (end == strip.size()) break;
    }
    return out;
}

void streamHeader(Writer& w, uint32_t n, uint32_t prim, uint32_t flags) {
    w.u32(n);
    w.u32(prim);
    w.u32(flags);
    w.u32(GEO_STREAM_MAGIC);
}

// The 12 zero bytes before each unpack code are VIF NOPs that push the code into the last word of
// its 16-byte unit, so the data after it starts on a 16-byte boundary.
void plainSubPacket(Writer& w, const std::vector<GeoVertex>& v, uint32_t prim) {
    const uint32_t n = static_cast<uint32_t>(v.size());
    w.s32(static_cast<int32_t>(geoPlainDataBytes(n)));
    w.s32(static_cast<int32_t>(geoPlainGeometryOffset()));
    w.s32(static_cast<int32_t>(geoPlainExecuteOffset(n)));
    w.s32(0);
    w.zeros(12);
    w.u32(unpackCode(0x0C, 1, GEO_PLAIN_HEADER, true));
    streamHeader(w, n, prim, 0);
    w.zeros(12);
    w.u32(unpackCode(0x0C, 3 * n, GEO_PLAIN_HEADER + 1, true));
    for (const auto& x : v) vertex(w, x);
    w.u32(vif1::vifCode(vif1::VIF_MSCNT));
    w.zeros(12);
}

// Unlike the plain form, one unpack covers the stream header and the vertices together, hence 1 +
// 3 * n. boneList is null for every sub-packet of a group but the first, and lead is then 0.
void skinnedSubPacket(Writer& w, const std::vector<GeoVertex>& v, uint32_t prim, uint32_t flags,
                      const std::vector<uint32_t>* boneList, uint32_t groupCount) {
    const uint32_t n = static_cast<uint32_t>(v.size());
    const uint32_t lead = boneList ? geoBoneListBytes(static_cast<uint32_t>(boneList->size())) : 0;
    w.s32(static_cast<int32_t>(lead + geoSkinnedStreamBytes(n)));
    w.s32(static_cast<int32_t>(lead));
    w.s32(static_cast<int32_t>(geoSkinnedExecuteOffset(n)));
    w.s32(16);
    if (boneList) {
        size_t at = w.size();
        w.u16(static_cast<uint16_t>(groupCount));
        w.u16(static_cast<uint16_t>(boneList->size()));
        for (uint32_t b : *boneList) w.u16(static_cast<uint16_t>(b));
        // Fills the list up to the size already announced in lead. The list itself takes 4 + 2
        // bytes a bone, 14 for five bones; lead must not be smaller or this subtraction wraps.
        w.zeros(lead - (w.size() - at));
    }
    w.zeros(12);
    w.u32(unpackCode(0x0C, 1 + 3 * n, GEO_SKINNED_HEADER, true));
    streamHeader(w, n, prim, flags);
    for (const auto& x : v) vertex(w, x);
    w.u32(vif1::vifCode(vif1::VIF_MSCNT));
    w.zeros(12);
}

// The second bone counts only when the weight gives it a share, so a leftover index in bits 8-15
// of a one-bone vertex neither takes a slot nor fails the range check.
std::set<uint32_t> bonesOf(const std::vector<GeoVertex>& strip) {
    std::set<uint32_t> s;
    for (const auto& v : strip) {
        s.insert(v.bones & 0xFF);
        if (v.weight != 1.0f) s.insert((v.bones >> 8) & 0xFF);
    }
    return s;
}

// One material's sub-packets; returns numPackets (sub-packets, or groups when skinned).
uint32_t materialPackets(Writer& w, const GeoModel& m, const GeoMaterial& mat, uint32_t index,
                         uint32_t& verts) {
    const uint32_t prim = geoStripPrim(index, mat.blended);
    verts = 0;
    if (!m.skinned) {
        std::vector<GeoVertex> packet;
        uint32_t count = 0;
        // Empty batches write nothing, so the final flush is harmless for a material without
        // strips.
        auto flush = [&] {
            if (packet.empty()) return;
            plainSubPacket(w, packet, prim);
            packet.clear();
            ++count;
        };
        for (const auto& s : mat.strips)
            for (auto& piece : pieces(s, GEO_MAX_PLAIN_VERTICES)) {
                // A piece is never split here; if it does not fit, the batch is closed first.
                // Separate strips can share a sub-packet because the first two vertices of each
                // piece draw no triangle.
                if (packet.size() + piece.size() > GEO_MAX_PLAIN_VERTICES) flush();
                packet.insert(packet.end(), piece.begin(), piece.end());
                verts += static_cast<uint32_t>(piece.size());
            }
        flush();
        return count;
    }
    // Skinned: strips gathered into groups of at most 12 bones, each group cut into sub-packets.
    struct Group {
        std::vector<uint32_t> bones;
        std::vector<std::vector<GeoVertex>> packets;
    };
    std::vector<Group> groups;
    std::set<uint32_t> current;
    for (const auto& s : mat.strips) {
        std::set<uint32_t> b = bonesOf(s);
        if (b.size() > GEO_MAX_GROUP_BONES) bad("a strip uses %zu bones (at most 12)", b.size());
        for (uint32_t x : b)
            if (x >= m.bones.size()) bad("a vertex names bone %u of %zu", x, m.bones.size());
        // Only the newest group is open to further strips. With strips on bones 0-7, then 8-11,
        // then 3 and 12, the first two share a group of 12; the third would make 13 and starts a
        // new group holding just 3 and 12.
        std::set<uint32_t> u = current;
        u.insert(b.begin(), b.end());
        if (groups.empty() || u.size() > GEO_MAX_GROUP_BONES) {
            groups.push_back({});
            current = b;
        } else {
            current = u;
        }
        Group& g = groups.back();
        // Rewritten in full for each strip because the set is sorted and a new bone can shift the
        // others: adding 5 to {2, 7} moves bone 7 from slot 1 to slot 2.
        g.bones.assign(current.begin(), current.end());
        for (auto& piece : pieces(s, GEO_MAX_SKINNED_VERTICES)) {
            if (g.packets.empty() || g.packets.back().size() + piece.size() > GEO_MAX_SKINNED_VERTICES)
                g.packets.push_back({});
            g.packets.back().insert(g.packets.back().end(), piece.begin(), piece.end());
            verts += static_cast<uint32_t>(piece.size());
        }
    }
    // Slots are final only once every strip has been gathered, so the indices are translated in
    // this second pass.
    for (auto& g : groups) {
        for (auto& p : g.packets)
            for (auto& v : p) { // skeleton bones -> slots of the group
                auto slot = [&](uint32_t b) {
                    return static_cast<uint32_t>(std::find(g.bones.begin(), g.bones.end(), b) -
                                                 g.bones.begin());
                };
                const uint32_t b0 = slot(v.bones & 0xFF);
                // A one-bone vertex gets its own slot twice, since its second index may not be in
                // the group. In group {2, 5, 7}, bones 0x0702 at weight 0.5 become 0x0200.
                const uint32_t b1 = v.weight != 1.0f ? slot((v.bones >> 8) & 0xFF) : b0;
                v.bones = b0 | b1 << 8;
            }
        for (size_t k = 0; k < g.packets.size(); ++k)
            skinnedSubPacket(w, g.packets[k], prim, m.lit ? GEO_STREAM_LIT : 0, k == 0 ? &g.bones : nullptr,
                             static_cast<uint32_t>(g.packets.size()));
    }
    return static_cast<uint32_t>(groups.size());
}

// The bitmap writer's image with the palette moved up to directly after the pixels: inside a geometry
// image the engine finds each palette, and the next bitmap, by counting pixel bytes.
void bitmap(Writer& w, const BitmapImage& b) {
    const size_t px = size_t{b.width} * b.height;
    const bool pal = b.bitsPerPixel == 4 || b.bitsPerPixel == 8;
    if (b.bitsPerPixel != 4 && b.bitsPerPixel != 8 && b.bitsPerPixel != 32)
        bad("bitmap %s: %u bits per pixel", b.id.c_str(), b.bitsPerPixel);
    // Indices are one byte per pixel even for 4-bit bitmaps; the packing to two pixels a byte
    // shows only in pixBytes.
    if ((pal ? b.indices.size() : b.rgba.size()) != px)
        bad("bitmap %s does not have %zu pixels", b.id.c_str(), px);
    if (b.bitsPerPixel == 4 && px % 2)
        bad("bitmap %s: a 4-bit bitmap needs an even pixel count", b.id.c_str());
    if (pal && (b.palette.empty() || b.palette.size() > (b.bitsPerPixel == 4 ? 16u : 256u)))
        bad("bitmap %s palette size %zu", b.id.c_str(), b.palette.size());
    const Bytes fs = writeFsBitmap(b);
    const size_t pixBytes = b.bitsPerPixel == 4 ? px / 2 : px * (b.bitsPerPixel / 8);
    const size_t start = w.size();
    putBytes(w, fs.data(), 64 + pixBytes);
    if (!pal) return;
    // The palette's length and its place, counted from the end of the 64-byte header, are read
    // from the bytes writeFsBitmap made. The copied header's offset is then changed to the pixel
    // size, where the palette now starts.
    uint32_t colours, colOffset;
    std::memcpy(&colours, fs.data() + 8, 4);
    std::memcpy(&colOffset, fs.data() + 52, 4);
    putBytes(w, fs.data() + 64 + colOffset, size_t{colours} * 4);
    put32(w, start + 52, static_cast<uint32_t>(pixBytes));
}

} // namespace

Bytes writeGeometryImage(const GeoModel& m) {
    if (m.materials.empty()) bad("a model needs a material");
    if (m.skinned && (m.bones.empty() || m.bones.size() > 40)) bad("%zu bones (1 to 40)", m.bones.size());
    Writer w;
    // Room for the header: 32 bytes of fields and eight box corners of 16 bytes. Offsets stored in
    // the image count from here.
    w.zeros(160);
    if (m.skinned) {
        w.u32(static_cast<uint32_t>(m.bones.size()));
        w.zeros(12);
        for (size_t i = 0; i < m.bones.size(); ++i) {
            const GeoBone& b = m.bones[i];
            char name[16] = {};
            std::strncpy(name, b.name.c_str(), 15);
            putBytes(w, name, 16);
            // A parent index outside the list, such as the 0xFFFFFFFF default, means a root, whose
            // offset is its global position. Otherwise the offset is a plain difference: parent at
            // y 1.0 and bone at 1.5 give 0.5.
            const float* pp = b.parent < m.bones.size() ? m.bones[b.parent].globalPos : nullptr;
            for (int k = 0; k < 3; ++k) f32(w, pp ? b.globalPos[k] - pp[k] : b.globalPos[k]);
            for (int k = 0; k < 3; ++k) f32(w, b.globalPos[k]);
            w.u32(static_cast<uint32_t>(i));
            w.u32(b.parent);
            w.u32(b.mirror);
            w.zeros(12);
        }
    }
    uint32_t triangles = 0;
    for (size_t i = 0; i < m.materials.size(); ++i) {
        const size_t block = w.size();
        w.zeros(32);
        uint32_t verts = 0;
        const uint32_t packets = materialPackets(w, m, m.materials[i], static_cast<uint32_t>(i), verts);
        uint32_t tris = 0;
        // Counted from the uncut strips, as cuts add no triangles, while verts includes the
        // repeated vertices. materialPackets must run first: it refuses strips under three
        // vertices, for which this subtraction would wrap.
        for (const auto& s : m.materials[i].strips) tris += static_cast<uint32_t>(s.size() - 2);
        triangles += tris;
        put32(w, block, static_cast<uint32_t>(i));
        put32(w, block + 4, tris);
        put32(w, block + 8, packets);
        put32(w, block + 12, verts);
        // Block size in 16-byte units, without its own 32-byte head.
        put32(w, block + 16, static_cast<uint32_t>((w.size() - block - 32) / 16));
    }
    w.align(16);
    const size_t table = w.size();
    // One word per material, rounded up to a multiple of four: 5 materials take 8 words, 32 bytes.
    // The bitmaps follow in material order with no padding between them.
    w.zeros(4 * ((m.materials.size() + 3) & ~size_t{3}));
    for (const auto& mat : m.materials) bitmap(w, mat.bitmap);
    w.align(16);

    // Header: bounding box around every vertex (skinned models get room to move their limbs).
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const auto& mat : m.materials)
        for (const auto& s : mat.strips)
            for (const auto& v : s) {
                const float p[3] = {v.x, v.y, v.z};
                for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
            }
    if (m.skinned) {
        // The longest side is added at both ends of every axis: a box of 2 x 2 x 1 grows to 6 x 6
        // x 5.
        float ext = 0;
        for (int k = 0; k < 3; ++k) ext = std::max(ext, hi[k] - lo[k]);
        for (int k = 0; k < 3; ++k) lo[k] -= ext, hi[k] += ext;
    }
    Writer h;
    // Skinned gives 0x0050 when lit and 0x0051 when not; the scale bit 0x0008 is set for plain
    // models only, though the scale itself is written for both.
    uint16_t type = m.skinned ? (0x0050 | (m.lit ? 0 : 0x0001)) : (m.scale != 1.0f ? 0x0008 : 0);
    h.u16(type);
    h.u16(static_cast<uint16_t>(m.materials.size()));
    h.s32(static_cast<int32_t>(triangles));
    h.s32(static_cast<int32_t>(m.materials.size()));
    h.u32(static_cast<uint32_t>(table));
    f32(h, m.scale);
    h.u32(0);                            // xref
    h.u32(static_cast<uint32_t>(table)); // vertex information: none, kept inside the image
    h.u32(0);
    // The bits of c pick the high side of x, y and z: corner 5 is high x, low y, high z.
    for (int c = 0; c < 8; ++c) {
        f32(h, (c & 1) ? hi[0] : lo[0]);
        f32(h, (c & 2) ? hi[1] : lo[1]);
        f32(h, (c & 4) ? hi[2] : lo[2]);
        f32(h, 1.0f);
    }
    std::memcpy(w.bytes.data(), h.bytes.data(), 160);
    return w.bytes;
}

} // namespace mkdisc
