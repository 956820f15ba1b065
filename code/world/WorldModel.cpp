/*
 * Answers terrain height and colour queries for a world of at most 16 tiles, each 4 x 4 subtiles
 * of 56 x 56 raw samples, and streams static collision objects in and out around the racers'
 * bikes. Point queries go through locate, which keeps the last subtile found so that repeated
 * queries nearby skip the lookup; block and row queries index the samples directly and leave that
 * cache alone. Raw samples become world heights through scaleHeight wherever they are read. The
 * streaming pass keeps up to 20 objects for a racer and marks each loaded placement with that
 * racer's bit, in the placement record itself.
 */
#include "world/WorldModel.h"

#include "Bases/MODEL/model.h"
#include "Common/HavokCollide.h"
#include "Common/ObjectDescription.h"
#include "Common/ResourceStorage.h"
#include "Models/ColorHSV.h"
#include "Models/HavokBike.h"
#include "RqGame.h"
#include "Models/HavokStaticRigidObject.h"
#include "Common/rqTexture.h"
#include "world/SubtileModel.h"

#include <cmath>

s32 CWorldModel::worldWidth = 0;
s32 CWorldModel::worldDepth = 0;
s32 CWorldModel::worldWidthInTiles = 0;
s32 CWorldModel::worldDepthInTiles = 0;
// World units for one step of a raw 16-bit height sample.
f32 CWorldModel::scaleHeight = 0;
s32 CWorldModel::worldType = WORLD_TYPE_NORMAL;
_RGBA_GEO CWorldModel::worldRGBA = {83, 83, 83, 128};
s32 CWorldModel::bonus1Count = 0;
u32 CWorldModel::terrainLod1Depth = 0;
u32 CWorldModel::terrainLod2Depth = 0;
u32 CWorldModel::terrainFarClipDepth = 0;
u32 CWorldModel::terrainLod1DepthSquared = 0;
u32 CWorldModel::terrainLod2DepthSquared = 0;
u32 CWorldModel::terrainFarClipDepthSquared = 0;
// What locate found last, null where it found nothing. Point queries read both pointers right
// after calling locate, so another locate in between would switch them to a different subtile.
_SubtileHeightData* CWorldModel::lastSubtileHeightDataPtr = nullptr;
CSubtileModel* CWorldModel::lastSubtileModel = nullptr;

// The cached subtile coordinates start at -1, which locate can never compute from a point it
// accepts, so the first query always does a real lookup.
CWorldModel::CWorldModel()
    : worldMap(nullptr), tileData{}, numTiles(0), lastSubtileX(-1), lastSubtileZ(-1), lastXSubtile(-1),
      lastZSubtile(-1), lastXTile(-1), lastZTile(-1), gateSize(0),
      quadTree(nullptr), collisionObjects{}, collisionsOn{}, aiCollisions(0), collisionMarks{} {}

CWorldModel::~CWorldModel() {
    bonus1Count = 0;
    gateSize = 0;
    if (quadTree) {
        CWorldQuadTree policy;
        CWorldTree::DelTree(quadTree, policy);
        quadTree = nullptr;
    }
    // The marks point into placement records reached through the subtile models, so each racer's
    // bits are taken back before stmList is emptied. Without this a placement would still count as
    // loaded after its object is gone.
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 20; ++i) {
            if (collisionMarks[r][i]) *collisionMarks[r][i] &= ~(1u << r);
            collisionMarks[r][i] = nullptr;
            delete collisionObjects[r][i];
            collisionObjects[r][i] = nullptr;
        }
    stmList.clear();
    lastSubtileHeightDataPtr = nullptr;
    lastSubtileModel = nullptr;
}

// Maps world-wide subtile coordinates to their samples, or null outside the world or where the
// tile is not loaded. For example, in a world at least two tiles wide, subtile (5, 2) lies in tile
// column 1, row 0, and is entry 4 * 2 + 1 = 9 of that tile.
_SubtileHeightData* CWorldModel::heightsAt(s32 sx, s32 sz) {
    if (sx < 0 || sz < 0) return nullptr;
    const s32 col = sx / 4, row = sz / 4;
    if (col >= worldWidthInTiles || row >= worldDepthInTiles) return nullptr;
    const s32 t = col + row * worldWidthInTiles;
    if (t >= numTiles || t >= 16 || !tileData[t]) return nullptr;
    return &tileData[t]->subtile[4 * (sz % 4) + sx % 4];
}

// Points the cache at the subtile under a world position and succeeds only if it has both height
// data and a model. A miss is cached too: asking again within the same subtile returns false
// without a new lookup.
bool CWorldModel::locate(s32 xpos, s32 zpos) {
    const s32 size = CSubtileModel::subtileSize;
    // Negative coordinates have no data; they are refused before the division, which would round a
    // point just off the world into subtile 0.
    if (xpos < 0 || zpos < 0 || size <= 0) return false;
    const s32 sx = xpos / size, sz = zpos / size;
    if (sx != lastSubtileX || sz != lastSubtileZ) {
        lastSubtileX = sx, lastSubtileZ = sz;
        lastXTile = sx / 4, lastZTile = sz / 4;
        lastXSubtile = sx % 4, lastZSubtile = sz % 4;
        lastSubtileHeightDataPtr = heightsAt(sx, sz);
        lastSubtileModel = nullptr;
        if (lastSubtileHeightDataPtr) {
            // stmList runs tile by tile, 16 subtiles each, row by row within the tile; the size
            // check covers a list shorter than the world.
            const size_t n = 16 * static_cast<size_t>(lastXTile + lastZTile * worldWidthInTiles) +
                             4 * static_cast<size_t>(lastZSubtile) + static_cast<size_t>(lastXSubtile);
            if (n < stmList.size()) lastSubtileModel = stmList[n];
        }
    }
    return lastSubtileHeightDataPtr && lastSubtileModel;
}

// Writes the three corners of the ground triangle under the point to v, in world units. It returns
// 0 if the subtile is unknown or a corner needs a neighbour that does not exist, as at the far
// edge of the world; v may then be partly written.
s32 CWorldModel::getLocation(rqVector3d* v, s32 xpos, s32 zpos) {
    if (!locate(xpos, zpos)) return 0;
    const s32 g = CSubtileModel::gridSize;
    const s32 ox = lastSubtileX * CSubtileModel::subtileSize, oz = lastSubtileZ * CSubtileModel::subtileSize;
    // A fractional cell size makes the subtile a little longer than 56 cells: the overhang belongs to
    // the last cell.
    s32 cx = (xpos - ox) / g, cz = (zpos - oz) / g;
    cx = cx > 55 ? 55 : cx;
    cz = cz > 55 ? 55 : cz;
    const s32 lx = xpos - ox - cx * g, lz = zpos - oz - cz * g;
    static const s32 corners[4][3][2] = {{{0, 0}, {1, 0}, {0, 1}},
                                         {{1, 1}, {0, 1}, {1, 0}},
                                         {{0, 0}, {1, 0}, {1, 1}},
                                         {{0, 0}, {1, 1}, {0, 1}}};
    // The diagonal alternates by row. Even rows split from (1, 0) to (0, 1), so lx + lz tells the
    // side; odd rows split from (0, 0) to (1, 1), so comparing lx with lz does. With g = 100, the
    // point (70, 20) gives triangle 0 in an even row and 2 in an odd one.
    const s32 tri = (cz & 1) == 0 ? (lx + lz < g ? 0 : 1) : (lz < lx ? 2 : 3);
    const _SubtileHeightData* own = lastSubtileHeightDataPtr;
    for (int i = 0; i < 3; ++i) {
        const s32 px = cx + corners[tri][i][0], pz = cz + corners[tri][i][1];
        u16 raw;
        // A subtile stores samples 0 to 55 only; corner 56 is sample 0 of the next subtile in x,
        // in z or, at the far corner, in both.
        if (px < 56 && pz < 56) {
            raw = own->row[pz].col[px];
        } else {
            const _SubtileHeightData* n = heightsAt(lastSubtileX + (px == 56), lastSubtileZ + (pz == 56));
            if (!n) return 0;
            raw = n->row[pz == 56 ? 0 : pz].col[px == 56 ? 0 : px];
        }
        v[i].x = static_cast<f32>(ox + px * g);
        v[i].y = static_cast<f32>(raw) * scaleHeight;
        v[i].z = static_cast<f32>(oz + pz * g);
    }
    return 1;
}

// Fills ptr with one world-wide sample row across four tiles, always 4 * 4 * 56 = 896 floats; a
// negative row or a missing tile gives zeros. Row 300 is tile row 1, then 300 % 224 = 76, which is
// subtile row 1, sample row 20.
void CWorldModel::getRowHeights(s32 row, f32* ptr) {
    const s32 tileRow = row >= 0 ? row / 224 : -1;
    const s32 subRow = row >= 0 ? (row % 224) / 56 : 0, sampleRow = row >= 0 ? row % 56 : 0;
    for (s32 tc = 0; tc < 4; ++tc) {
        const _TileData* tile = nullptr;
        if (tileRow >= 0 && tc < worldWidthInTiles && tileRow < worldDepthInTiles) {
            const s32 t = tc + tileRow * worldWidthInTiles;
            if (t < numTiles && t < 16) tile = tileData[t];
        }
        for (s32 sc = 0; sc < 4; ++sc, ptr += 56) {
            if (!tile) {
                for (int i = 0; i < 56; ++i) ptr[i] = 0.0f;
                continue;
            }
            const u16* s = tile->subtile[4 * subRow + sc].row[sampleRow].col;
            for (int i = 0; i < 56; ++i) ptr[i] = static_cast<f32>(s[i]) * scaleHeight;
        }
    }
}

// Copies a w x d block of heights from a single subtile, coordinates in samples. skipW floats are
// stepped over after each row, so the block can land inside a wider output. All refusals come
// before the first write, and an existing subtile model is required as well as the samples.
s32 CWorldModel::getAreaHeightsWithinSubtile(s32 x, s32 z, s32 w, s32 d, s32 skipW, f32* ptr) {
    if (x < 0 || z < 0 || w < 0 || d < 0) return 0;
    const s32 x0 = x % 56, z0 = z % 56;
    if (x0 + w > 56 || z0 + d > 56) return 0; // the block must not cross the subtile's edge
    const s32 sx = x / 56, sz = z / 56;
    const _SubtileHeightData* h = heightsAt(sx, sz);
    if (!h) return 0;
    const size_t n = 16 * static_cast<size_t>(sx / 4 + (sz / 4) * worldWidthInTiles) +
                     4 * static_cast<size_t>(sz % 4) + static_cast<size_t>(sx % 4);
    if (n >= stmList.size() || !stmList[n]) return 0;
    for (s32 i = 0; i < d; ++i) {
        const u16* s = h->row[z0 + i].col + x0;
        for (s32 j = 0; j < w; ++j) *ptr++ = static_cast<f32>(s[j]) * scaleHeight;
        ptr += skipW;
    }
    return 1;
}

// Reads a block that may straddle subtile borders by splitting it into up to four parts. The limit
// of 56 a side ensures that it touches at most two subtiles along each axis.
s32 CWorldModel::getAreaHeights(s32 x, s32 z, s32 w, s32 d, f32* ptr) {
    if (x < 0 || z < 0 || w < 1 || d < 1 || w > 56 || d > 56) return 0;
    // w0 is what fits before the border and w1 the rest: x = 50 with w = 10 gives w0 = 56 - 50 = 6
    // and w1 = 4.
    const s32 w0 = (x % 56 + w < 56 ? x % 56 + w : 56) - x % 56;
    const s32 d0 = (z % 56 + d < 56 ? z % 56 + d : 56) - z % 56;
    const s32 w1 = w - w0, d1 = d - d0;
    // Every part must read: a block at the world's edge would otherwise leave parts of the output
    // unwritten behind a good result.
    if (!getAreaHeightsWithinSubtile(x, z, w0, d0, w1, ptr)) return 0;
    // Each part skips the width of its horizontal neighbour, so every output row advances by w0 +
    // w1 = w floats.
    if (w1 > 0 && !getAreaHeightsWithinSubtile(x + w0, z, w1, d0, w0, ptr + w0)) return 0;
    if (d1 > 0 && !getAreaHeightsWithinSubtile(x, z + d0, w0, d1, w1, ptr + d0 * w)) return 0;
    if (w1 > 0 && d1 > 0 && !getAreaHeightsWithinSubtile(x + w0, z + d0, w1, d1, w0, ptr + d0 * w + w0))
        return 0;
    return 1;
}

// Writes six vertices for each grid cell from the one holding (x, z), so ptr needs room for 6 *
// width * depth of them. The result is the number of cells, not triangles; a zero w or d gives 0,
// just as a failure does.
s32 CWorldModel::getAreaTris(f32 x, f32 z, f32 w, f32 d, rqVector3d* ptr, s32& width, s32& depth) {
    const f32 g = static_cast<f32>(CSubtileModel::gridSize);
    width = depth = 0;
    if (!(g > 0) || !(w >= 0) || !(d >= 0) || !(w / g < 56) || !(d / g < 56)) return 0;
    const s32 x0 = static_cast<s32>(x / g), z0 = static_cast<s32>(z / g);
    // Samples are one more than cells: w = 250 with g = 100 gives 3 cells and 4 samples. Past 55
    // cells a side the count reaches 57, which getAreaHeights refuses.
    const s32 sw = 1 + static_cast<s32>(std::ceil(w / g)), sd = 1 + static_cast<s32>(std::ceil(d / g));
    f32* h = new f32[static_cast<size_t>(sw) * static_cast<size_t>(sd)];
    if (!h) return 0;
    if (!getAreaHeights(x0, z0, sw, sd, h)) {
        delete[] h;
        return 0;
    }
    for (s32 i = 0; i < sd - 1; ++i)
        for (s32 j = 0; j < sw - 1; ++j) {
            const f32 xa = static_cast<f32>((x0 + j) * CSubtileModel::gridSize);
            const f32 xb = static_cast<f32>((x0 + j + 1) * CSubtileModel::gridSize);
            const f32 za = static_cast<f32>((z0 + i) * CSubtileModel::gridSize);
            const f32 zb = static_cast<f32>((z0 + i + 1) * CSubtileModel::gridSize);
            const f32 h00 = h[i * sw + j], h10 = h[i * sw + j + 1];
            const f32 h01 = h[(i + 1) * sw + j], h11 = h[(i + 1) * sw + j + 1];
            // Cells in a subtile's last row or column take the even split whatever their row.
            // Elsewhere parity decides, and since 56 is even, the world-wide row has the same
            // parity as the row within the subtile.
            const bool even = (z0 + i + 1) % 56 == 0 || (x0 + j + 1) % 56 == 0 || (z0 + i) % 2 == 0;
            auto put = [&ptr](f32 px, f32 py, f32 pz) {
                ptr->x = px, ptr->y = py, ptr->z = pz;
                ++ptr;
            };
            if (even) {
                // The two triangles of a cell wind in opposite directions, in both splits, so
                // winding cannot tell a caller which side is up.
                put(xa, h00, za), put(xa, h01, zb), put(xb, h10, za);
                put(xa, h01, zb), put(xb, h10, za), put(xb, h11, zb);
            } else {
                put(xa, h01, zb), put(xa, h00, za), put(xb, h11, zb);
                put(xa, h00, za), put(xb, h11, zb), put(xb, h10, za);
            }
        }
    delete[] h;
    width = sw - 1;
    depth = sd - 1;
    return width * depth;
}

// Samples the terrain bitmap at eight points around pos and returns the colour whose hue is
// nearest 50, with alpha 0. All zeros means no subtile or no bitmap there.
_RGBA_GEO CWorldModel::getLocationPixelColor(rqVector3d pos) {
    const _RGBA_GEO none = {0, 0, 0, 0};
    // Written so that a NaN also fails, and bounded below 2^31 so that the casts to s32 are
    // defined. Values between -1 and 0 truncate to 0.
    if (!(pos.x > -1.0f && pos.z > -1.0f && pos.x < 2.1e9f && pos.z < 2.1e9f)) return none;
    const s32 xpos = static_cast<s32>(pos.x), zpos = static_cast<s32>(pos.z);
    if (!locate(xpos, zpos) || !lastSubtileModel->terrainBitmap) return none;
    const s32 span = 56 * CSubtileModel::gridSize;
    const f32 fspan = static_cast<f32>(span);
    const f32 u = static_cast<f32>(xpos % span) / fspan, v = static_cast<f32>(zpos % span) / fspan;
    // The samples lie 60 world units around the point; the texture keeps those past the subtile's
    // border on its edge texels.
    const f32 a = 60.0f / fspan;
    const f32 offsets[8][2] = {{a, 0}, {-a, 0}, {0, a}, {0, -a}, {a, a}, {a, -a}, {-a, -a}, {-a, a}};
    int best = -1, bestH = 0, bestS = 0, bestV = 0;
    for (int i = 0; i < 8; ++i) {
        const _RGBA_GEO c =
            lastSubtileModel->terrainBitmap->getPixelColor(u + offsets[i][0], v + offsets[i][1]);
        int h, s, val;
        rgb_to_hsv(static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b), &h, &s, &val);
        // Hue distance is a plain difference with no wrap-around: hue 340 counts as 290 away. On
        // equal distances the earlier sample stays.
        const int dist = h > 50 ? h - 50 : 50 - h;
        const int bestDist = bestH > 50 ? bestH - 50 : 50 - bestH;
        if (best < 0 || dist < bestDist) best = i, bestH = h, bestS = s, bestV = val;
    }
    int r, g, b;
    hsv_to_rgb(bestH, bestS, bestV, &r, &g, &b);
    return _RGBA_GEO{static_cast<f32>(r), static_cast<f32>(g), static_cast<f32>(b), 0.0f};
}

namespace {
// The first hull of a description, or null.
CHavokCollide* hullOf(s32 descId) {
    CObjectDescription* d = CResourceStorage<CObjectDescription>::instance.get(descId);
    if (!d || d->collisionIdList.empty()) return nullptr;
    return CResourceStorage<CHavokCollide>::instance.get(d->collisionIdList[0]);
}

f32 distanceSquared(const f32* a, const rqVector3d& b) {
    const f32 dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The range and the radius are added as squares: a hull radius of 300 gives 2,250,000 + 90,000, a
// reach of about 1530 units.
constexpr f32 kStreamRange = 1500.0f; // world units, plus the hull's radius
} // namespace

// For each human racer, first drops objects out of range, then loads placements in range from the
// subtiles near the bike. Dropping first lets the freed slots be filled in the same call.
void CWorldModel::update(float) {
    const u32 racers = CRqGame::numOfHumanRacers < 8 ? CRqGame::numOfHumanRacers : 8;
    for (u32 r = 0; r < racers; ++r) {
        HavokBike* bike = CRqGame::bike[r];
        if (!bike) continue;
        const rqVector3d p = bike->position;
        const rqVector3d s = bike->linearVelocity * 100.0f;

        // Drop the far ones; the placement's mark goes with the object, so it streams in again later.
        for (int i = 0; i < 20; ++i) {
            CHavokStaticRigidObject* o = collisionObjects[r][i];
            CHavokCollide* hull = o ? hullOf(o->descriptionId) : nullptr;
            if (!hull) continue;
            const f32 pos[3] = {o->position.x, o->position.y, o->position.z};
            if (distanceSquared(pos, p) < kStreamRange * kStreamRange + hull->radius * hull->radius) continue;
            delete o;
            collisionObjects[r][i] = nullptr;
            if (collisionMarks[r][i]) *collisionMarks[r][i] &= ~(1u << r);
            collisionMarks[r][i] = nullptr;
        }

        // The bike's position and where 100 times its velocity would take it, in x, in z and in
        // both. The probes only choose which subtiles to search; distance is still measured from
        // the bike itself.
        const f32 probes[4][2] = {{p.x, p.z}, {p.x + s.x, p.z}, {p.x, p.z + s.z}, {p.x + s.x, p.z + s.z}};
        s32 visited[4];
        int nVisited = 0;
        for (const auto& pr : probes) {
            const s32 size = CSubtileModel::tileSize;
            if (size <= 0 || !(pr[0] >= 0 && pr[1] >= 0 && pr[0] < 2.1e9f && pr[1] < 2.1e9f)) continue;
            const s32 X = static_cast<s32>(pr[0]), Z = static_cast<s32>(pr[1]);
            const s32 tx = X / size, tz = Z / size;
            if (tx >= worldWidthInTiles || tz >= worldDepthInTiles) continue;
            // The same order as stmList: tile 1, subtile row 2, column 3 gives 16 + 8 + 3 = 27.
            const s32 n = 16 * (tx + tz * worldWidthInTiles) + 4 * ((Z % size) / CSubtileModel::subtileSize) +
                          (X % size) / CSubtileModel::subtileSize;
            bool seen = false;
            // At low speed several probes fall into one subtile; each is searched once.
            for (int v = 0; v < nVisited; ++v) seen = seen || visited[v] == n;
            if (seen) continue;
            visited[nVisited++] = n;
            if (n < 0 || n > 255 || static_cast<size_t>(n) >= stmList.size() || !stmList[n]) continue;
            CSubtileModel* stm = stmList[n];
            for (size_t t = 0; t < stm->objectList.size(); ++t) {
                u32* first = stm->objectList[t];
                // A list's position in objectList stands for its description, so all placements in
                // one list share a hull and a range.
                const s32 descId = CSubtileModel::firstObjectId + static_cast<s32>(t);
                CHavokCollide* hull = first ? hullOf(descId) : nullptr;
                if (!hull) continue;
                const f32 limit = kStreamRange * kStreamRange + hull->radius * hull->radius;
                const u32 count = first[-4]; // the block's count stands 16 bytes before its first record
                for (u32 k = 0; k < count; ++k) {
                    // A placement record is eight 32-bit words: position in 0 to 2, the racers'
                    // mark bits in 3, and the orientation in 4 to 7, scalar first.
                    f32* place = reinterpret_cast<f32*>(first + 8 * k);
                    u32* mark = first + 8 * k + 3;
                    if (distanceSquared(place, p) >= limit) {
                        *mark &= ~(1u << r);
                        continue;
                    }
                    // This racer already has the object; without the test each update would add a
                    // duplicate.
                    if (*mark & (1u << r)) continue;
                    int slot = 0;
                    while (slot < 20 && collisionObjects[r][slot]) ++slot;
                    if (slot == 20) continue; // full: it comes when a slot frees
                    // The bike's static group g (24 + racer) as a group word: bit g - 1, that bike only.
                    const u32 g = bike->staticCollisionGroup;
                    // Group 25 gives bit 24, 0x01000000. A group outside 1 to 32 gives an empty
                    // word, since shifting by it would be undefined.
                    const u32 word = g >= 1 && g <= 32 ? 1u << (g - 1) : 0u;
                    auto* o = new CHavokStaticRigidObject(descId, word);
                    setFileAndLine(o, __FILE__, __LINE__);
                    if (!o) continue;
                    *mark |= 1u << r;
                    o->position = rqVector3d(place[0], place[1], place[2]);
                    o->position.pad = 0;
                    o->qOrientation.S = place[4];
                    o->qOrientation.Axis.x = place[5];
                    o->qOrientation.Axis.y = place[6];
                    o->qOrientation.Axis.z = place[7];
                    o->updateModelWorld();
                    // The object and its mark share a slot number, which is how the drop pass and
                    // the destructor find the bit to clear.
                    collisionObjects[r][slot] = o;
                    collisionMarks[r][slot] = mark;
                    collisionsOn[r] = 1;
                }
            }
        }
    }
}
