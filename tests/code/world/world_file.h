// World files for the tests, in the disc's layout: a header with the tile map, the placement blocks,
// cameras and splines in label 0 with the object-type records and the award texts; heights, bitmaps, the
// terrain-type map, reduced terrain, the out-of-bounds tile and one cube geometry (and optionally a
// hull) per object type.
#pragma once
#include "geometry_writer.h"
#include "hull_writer.h"
#include "packed_writer.h"
#include "world/WorldView.h"

#include <cstring>
#include <functional>
#include <vector>

namespace worldfile {

using mkdisc::Bytes;

struct Placement {
    u32 type, subtile; // subtile number n = 16 t + 4 j + k
    float x, y, z;
};

struct Type {
    u8 objType;
    u8 numberOf = 1;
    u8 objNum = 0; // 0: the type's own number (1-based)
    u8 ambSoundId = 0;
    float hullHalf = 0;           // > 0: a box hull of that half extent; < 0: a hull of radius 0
    bool threeSharedLods = false; // three entries with one offset, instead of one geometry
};

struct WorldDesc {
    std::vector<std::pair<u16, u16>> tiles = {{0, 0}, {1, 0}};
    float scaleY = 65.535f, scaleXZ = 50;
    u8 worldType = 0;
    std::vector<Type> types;
    std::vector<Placement> placements;
    u32 cameras = 2;
    bool cameraEnd = true;
    s16 wayPoints = 4, reconnect = 0;
    float wayZ = 200; // stored z of the way points (the even ones; the odd ones 30 more)
    u32 heightBytes = 114688;
    u32 terrainBitmaps = 0xFFFFFFFF; // all
    bool outOfBoundsTile = true;
    // Last word on the bytes of label 0 sub-file 0 (the header and what follows it).
    std::function<void(Bytes&)> editHeader;
};

template <class T> void put(Bytes& b, const T& v) {
    const size_t at = b.size();
    b.resize(at + sizeof(T));
    std::memcpy(b.data() + at, &v, sizeof(T));
}

inline Bytes bitmap8(u32 size) {
    mkdisc::BitmapImage img;
    img.width = img.height = size, img.bitsPerPixel = 8;
    img.indices.assign(size * size, 1);
    img.palette = {0x80808080u, 0x80326496u};
    return mkdisc::writeFsBitmap(img);
}

inline Bytes build(const WorldDesc& s) {
    const u32 n = static_cast<u32>(s.tiles.size());
    const u32 numTypes = static_cast<u32>(s.types.size());
    Bytes head;
    for (u32 t = 0; t < 16; ++t) {
        put<u16>(head, t < n ? s.tiles[t].first : 0xFFFF);
        put<u16>(head, t < n ? s.tiles[t].second : 0xFFFF);
    }
    put(head, s.scaleY);
    put(head, s.scaleXZ);
    put<u8>(head, static_cast<u8>(numTypes));
    put<u8>(head, s.worldType);
    head.resize(80, 0);
    for (u32 i = 0; i < numTypes; ++i)
        for (u32 b = 0; b < 16 * n; ++b) {
            std::vector<Placement> here;
            for (const Placement& p : s.placements)
                if (p.type == i && p.subtile == b) here.push_back(p);
            put<u32>(head, static_cast<u32>(here.size()));
            head.resize(head.size() + 12, 0);
            for (const Placement& p : here) {
                const float rec[8] = {p.x, p.y, p.z, 0, 1, 0, 0, 0};
                for (float f : rec) put(head, f);
            }
        }
    for (u32 c = 0; c <= s.cameras; ++c) {
        const bool end = c == s.cameras;
        if (end && !s.cameraEnd) break;
        const float cam[8] = {1000.0f * c, -500, 1000, 0, 0, 0, 1, 0};
        for (float f : cam) put(head, f);
        put<s32>(head, end ? 0 : 1);
        head.resize(head.size() + 12, 0);
    }
    for (int line = 0; line < 9; ++line) {
        const s16 pts = line == 0 ? s.wayPoints : -1;
        put<s16>(head, pts);
        put<s16>(head, line == 0 ? s.reconnect : 0);
        if (pts < 0) continue;
        put<s16>(head, 0); // lap knot
        put<s16>(head, 1); // starting lapped
        for (s16 k = 0; k < pts; ++k) {
            const float wp[4] = {100.0f + 40 * k, 0, s.wayZ + 30 * (k % 2), 10};
            for (float f : wp) put(head, f);
        }
        head.resize(head.size() + 12 * static_cast<size_t>(pts), 0);
    }
    if (s.editHeader) s.editHeader(head);

    Bytes info;
    for (u32 i = 0; i < numTypes;) {
        const Type& t = s.types[i];
        _Info rec{};
        rec.objNum = t.objNum ? t.objNum : static_cast<u8>(i + 1);
        rec.objType = t.objType, rec.ambSoundId = t.ambSoundId, rec.numberOf = t.numberOf;
        rec.friction = 0.5f, rec.elasticity = 0.2f, rec.massInKg = 100;
        put(info, rec);
        i += t.numberOf ? t.numberOf : 1;
    }
    put(info, _Info{}); // the end record

    mkdisc::PackedFile f;
    f.beginLabel(0);
    f.add(head);
    f.add(info);
    for (int l = 0; l < 5; ++l) f.add(Bytes(1040, 0));
    f.beginLabel(1);
    for (u32 t = 0; t < n; ++t) {
        Bytes h(s.heightBytes, 0);
        for (u32 i = 16; i + 1 < h.size(); i += 128) h[i] = static_cast<u8>(t + 1); // column 0 of each row
        f.add(h);
    }
    f.beginLabel(2);
    f.add(bitmap8(4));
    f.add(Bytes(16, 1)); // sky
    f.add(bitmap8(8));   // map
    f.beginLabel(3);
    for (u32 k = 0; k < 16 * n && k < s.terrainBitmaps; ++k) f.add(bitmap8(8));
    f.beginLabel(4);
    {
        Bytes map(114688, 0);
        put<u8>(map, 111);
        put<u8>(map, 0);
        f.add(map);
    }
    f.beginLabel(5);
    for (u32 k = 0; k < 16 * n; ++k) {
        Bytes l1(192, 0);
        const s32 one = 1;
        std::memcpy(l1.data() + 8, &one, 4);
        f.add(l1);
    }
    f.beginLabel(6);
    const uint32_t colours[6] = {0x80FF0000u, 0x8000FF00u, 0x800000FFu,
                                 0x80FFFF00u, 0x8000FFFFu, 0x80FF00FFu};
    if (s.outOfBoundsTile) f.add(mkdisc::writeGeometryImage(mkdisc::makeCube(100, colours)));
    f.beginLabel(7);
    for (u32 i = 0; i < numTypes; ++i) {
        f.beginLabel(8 + 2 * i);
        f.add(mkdisc::writeGeometryImage(mkdisc::makeCube(50, colours)));
        if (s.types[i].threeSharedLods) {
            f.addSameAsPrevious(); // three entries, one geometry
            f.addSameAsPrevious();
        }
        f.beginLabel(9 + 2 * i);
        if (s.types[i].hullHalf != 0) {
            const float h = s.types[i].hullHalf > 0 ? s.types[i].hullHalf : 0;
            f.add(mkdisc::writeHull({mkdisc::boxHull(h, h, h)}));
        }
    }
    f.beginLabel(8 + 2 * numTypes);
    return f.bytes();
}

} // namespace worldfile
