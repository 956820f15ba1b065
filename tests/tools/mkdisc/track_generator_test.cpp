// The generated track worlds read back: the packed layout and every label's count, the header, placement
// block, camera list and the nine lines filling their sub-file exactly, the type records, awards and
// height sub-files, the terrain-type rows, the way-point line on the ground and on the track, checkpoints
// and jumps met in course order, the grades, and every engine image accepted by the engine.
#include "track_generator.h"

#include "Common/FileManager.h"
#include "hal/geometry.h"
#include "tests/support/hal_fixture.h"

#include "base/x_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using mkdisc::Bytes;

std::vector<mkdisc::TrackDesc> descs() {
    std::ifstream in(TRACKS_TXT);
    std::stringstream text;
    text << in.rdbuf();
    return mkdisc::parseTrackDescs(text.str());
}

template <class T> T at(const uint8_t* p, size_t off) {
    T v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

// A packed file as its layout says: entries with padding counts, the closing entry, the label table.
struct Packed {
    const Bytes& b;
    uint32_t count() const { return at<uint32_t>(b.data(), 0); }
    uint32_t entry(uint32_t i) const { return at<uint32_t>(b.data(), 4 + 4 * size_t(i)); }
    uint32_t offset(uint32_t i) const { return entry(i) & ~15u; }
    uint32_t size(uint32_t i) const { return offset(i + 1) - offset(i) - (entry(i) & 15); }
    uint32_t first(uint32_t label) const {
        return at<uint32_t>(b.data(), 4 + 4 * (size_t(count()) + 1 + label));
    }
    uint32_t inLabel(uint32_t label) const { return first(label + 1) - first(label); }
    const uint8_t* sub(uint32_t label, uint32_t k) const { return b.data() + offset(first(label) + k); }
    uint32_t subSize(uint32_t label, uint32_t k) const { return size(first(label) + k); }
};

// The world as the sample disc holds it.
Bytes discWorld(const std::string& name) {
    std::ifstream in(std::string(std::getenv("KV_TEST_DISC")) + "/WORLD/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct World {
    mkdisc::TrackDesc d;
    Bytes file;
    uint32_t pickupSubtiles = 0;
    uint32_t side = 0, numObjects = 0;
    float g = 0, scaleY = 0;
    std::vector<uint8_t> codes;                           // object-type code per type
    std::vector<std::vector<float>> placements;           // x, y, z per placement, per type
    std::vector<std::array<float, 8>> cams;               // pos, dir, type
    std::vector<std::vector<std::array<float, 4>>> lines; // world x, y, z, speed
    std::vector<int16_t> lineHeader[9];

    Packed pf() const { return Packed{file}; }
};

World load(const mkdisc::TrackDesc& d) {
    World w;
    w.d = d;
    w.file = discWorld(d.name);
    const Packed pf = w.pf();
    EXPECT_GT(w.file.size(), 4u) << d.name << " is on the disc";
    if (w.file.size() < 4) return w;
    const uint8_t* h = pf.sub(0, 0);
    const uint32_t hsize = pf.subSize(0, 0);
    uint32_t tiles = 0;
    while (tiles < 16 && at<uint16_t>(h, 4 * tiles) != 0xFFFF) ++tiles;
    w.side = uint32_t(std::lround(std::sqrt(float(tiles))));
    w.scaleY = at<float>(h, 64);
    w.g = at<float>(h, 68);
    w.numObjects = h[72];
    const uint8_t* info = pf.sub(0, 1);
    for (uint32_t i = 0, r = 0, rep = 0; i < w.numObjects; ++i) {
        w.codes.push_back(info[16 * r + 1]);
        if (++rep >= std::max<uint32_t>(1, info[16 * r + 14])) rep = 0, ++r;
    }
    size_t o = 80;
    w.placements.resize(w.numObjects);
    for (uint32_t i = 0; i < w.numObjects; ++i)
        for (uint32_t b = 0; b < tiles * 16; ++b) {
            const uint32_t n = at<uint32_t>(h, o);
            if (n && w.codes[i] == 22) ++w.pickupSubtiles;
            o += 16;
            for (uint32_t p = 0; p < n; ++p, o += 32)
                for (int k = 0; k < 3; ++k) w.placements[i].push_back(at<float>(h, o + 4 * size_t(k)));
        }
    for (;; o += 48) {
        std::array<float, 8> c{};
        for (int k = 0; k < 7; ++k)
            c[size_t(k)] = at<float>(h, o + (k < 3 ? 4 * size_t(k) : 4 * size_t(k + 1)));
        c[7] = float(at<int32_t>(h, o + 32));
        if (c[7] == 0) break;
        w.cams.push_back(c);
    }
    o += 48;
    const float zFlip = tiles == 4 ? 447.0f : tiles == 9 ? 671.0f : 895.0f;
    for (int line = 0; line < 9; ++line) {
        const int16_t n = at<int16_t>(h, o);
        w.lineHeader[line] = {n, at<int16_t>(h, o + 2)};
        if (n < 0) {
            o += 4;
            w.lines.emplace_back();
            continue;
        }
        w.lineHeader[line].push_back(at<int16_t>(h, o + 4));
        w.lineHeader[line].push_back(at<int16_t>(h, o + 6));
        std::vector<std::array<float, 4>> pts;
        for (int i = 0; i < n; ++i) {
            const size_t p = o + 8 + 16 * size_t(i);
            pts.push_back({at<float>(h, p) * w.g, -100 * at<float>(h, p + 4),
                           w.g * (zFlip - at<float>(h, p + 8)), at<float>(h, p + 12)});
        }
        w.lines.push_back(pts);
        o += 8 + 28 * size_t(n);
    }
    EXPECT_EQ(o, hsize) << d.name << ": the spline block ends the header sub-file";
    return w;
}

class TrackWorlds : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const auto& d : descs()) worlds().push_back(load(d));
    }
    static std::vector<World>& worlds() {
        static std::vector<World> w;
        return w;
    }
};

TEST_F(TrackWorlds, EveryWorldOfTheGameIsDescribed) {
    const char* names[] = {"b01.bin", "b02.bin", "b03.bin", "b04.bin", "b05.bin", "f01.bin", "f02.bin",
                           "f03.bin", "f04.bin", "i02.bin", "i03.bin", "i04.bin", "i05.bin", "i07.bin",
                           "i08.bin", "i09.bin", "i10.bin", "o01.bin", "o03.bin", "o04.bin", "o05.bin",
                           "o06.bin", "o07.bin", "o08.bin", "o09.bin"};
    ASSERT_EQ(worlds().size(), std::size(names));
    std::set<uint32_t> sizes, types;
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(worlds()[i].d.name, names[i]);
        sizes.insert(worlds()[i].side * worlds()[i].side);
        types.insert(worlds()[i].d.worldType);
    }
    EXPECT_EQ(sizes, (std::set<uint32_t>{4, 9, 16}));
    EXPECT_EQ(types.size(), 8u); // every world type
    // The generator is deterministic: built again, a world is the disc's byte for byte.
    EXPECT_EQ(mkdisc::buildTrackWorld(worlds()[5].d).file, worlds()[5].file);
}

// The arena's hull (label 7, entry 1) is placed by the race at the world's middle, at height -750 on
// f01.bin and 0 elsewhere: about that middle its walls reach out to the world's edges on every side, and
// their bottoms meet one world height on every arena. Hull vertices are kit units with y and z negated.
TEST_F(TrackWorlds, ArenaWallsLineTheWorldsEdgesFromItsFloor) {
    float bottom[2] = {0, 0}; // world y of the walls' lowest point: f01.bin, the others
    bool seen[2] = {false, false};
    for (const World& w : worlds()) {
        if (w.d.kind() != mkdisc::WorldKind::Arena) continue;
        SCOPED_TRACE(w.d.name);
        const Packed pf = w.pf();
        ASSERT_EQ(pf.inLabel(7), 2u);
        const uint8_t* hull = pf.sub(7, 1);
        const uint32_t meshes = at<uint32_t>(hull, 0);
        ASSERT_EQ(meshes, 4u);
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        size_t off = 16;
        for (uint32_t m = 0; m < meshes; ++m) {
            const uint32_t nv = at<uint32_t>(hull, off), nt = at<uint32_t>(hull, off + 4);
            for (uint32_t v = 0; v < nv; ++v) {
                const float model[3] = {100 * at<float>(hull, off + 16 + 16 * v),
                                        -100 * at<float>(hull, off + 20 + 16 * v),
                                        -100 * at<float>(hull, off + 24 + 16 * v)};
                for (int a = 0; a < 3; ++a)
                    lo[a] = std::min(lo[a], model[a]), hi[a] = std::max(hi[a], model[a]);
            }
            off += 16 + 16 * size_t(nv) + (6 * size_t(nt) + 3) / 4 * 4;
            off = (off + 15) / 16 * 16;
        }
        const float half = 0.5f * 224 * float(w.side) * w.g; // half the world's width
        for (int a : {0, 2}) {
            EXPECT_NEAR(lo[a], -half, 1.0f) << "axis " << a;
            EXPECT_NEAR(hi[a], half, 1.0f) << "axis " << a;
        }
        const bool f01 = w.d.name == "f01.bin";
        const float placedBottom = hi[1] + (f01 ? -750.0f : 0.0f);
        if (seen[f01]) { EXPECT_NEAR(placedBottom, bottom[f01], 1.0f); }
        bottom[f01] = placedBottom, seen[f01] = true;
    }
    ASSERT_TRUE(seen[0] && seen[1]);
    EXPECT_NEAR(bottom[1], bottom[0], 1.0f) << "f01's walls stand where every arena's stand";
}

TEST_F(TrackWorlds, LabelsAndSubFiles) {
    for (const World& w : worlds()) {
        SCOPED_TRACE(w.d.name);
        const Packed pf = w.pf();
        const uint32_t tiles = w.side * w.side, subtiles = 16 * tiles;
        const bool arena = w.d.kind() == mkdisc::WorldKind::Arena;
        EXPECT_EQ(pf.first(8 + 2 * w.numObjects), pf.count()); // the entry after the last type's hull label
        EXPECT_EQ(pf.inLabel(0), 7u);
        EXPECT_EQ(pf.inLabel(1), tiles);
        for (uint32_t t = 0; t < tiles; ++t) EXPECT_EQ(pf.subSize(1, t), 114688u);
        EXPECT_EQ(pf.inLabel(2), 3u);
        EXPECT_EQ(pf.inLabel(3), subtiles);
        EXPECT_EQ(pf.inLabel(4), 1u);
        EXPECT_EQ(pf.inLabel(5), subtiles);
        EXPECT_EQ(pf.inLabel(6), arena ? 0u : 1u);
        EXPECT_EQ(pf.inLabel(7), arena ? 2u : 0u);
        for (uint32_t i = 0; i < w.numObjects; ++i) {
            EXPECT_GE(pf.inLabel(8 + 2 * i), 1u);
            EXPECT_LE(pf.inLabel(8 + 2 * i), 3u);
            EXPECT_LE(pf.inLabel(9 + 2 * i), 1u);
        }
        for (uint32_t l = 0; l < 5; ++l) {
            ASSERT_EQ(pf.subSize(0, 2 + l), 1040u);
            const uint8_t* a = pf.sub(0, 2 + l);
            for (int k = 0; k < 5; ++k) {
                const int32_t type = at<int32_t>(a, 4 * size_t(k));
                EXPECT_GE(type, -1);
                EXPECT_LE(type, 9);
                EXPECT_EQ(a[40 + 100 * k + 99], 0); // texts are zero-terminated
                EXPECT_EQ(a[540 + 100 * k + 99], 0);
                if (type >= 0) { EXPECT_NE(a[40 + 100 * k], 0); }
            }
        }
        // Terrain bitmaps on colours 16-255; the detail bitmap on 0-15 (the palette merge keeps both).
        auto pixels = [&](uint32_t label, uint32_t k) {
            const uint8_t* bm = pf.sub(label, k);
            EXPECT_EQ(at<uint16_t>(bm, 12), 8); // 8-bit
            const uint8_t* px = bm + 64 + at<uint32_t>(bm, 48);
            return std::vector<uint8_t>(px, px + size_t(at<uint32_t>(bm, 0)) * at<uint32_t>(bm, 4));
        };
        for (uint32_t k = 0; k < pf.inLabel(3); k += 7)
            for (uint8_t v : pixels(3, k)) ASSERT_GE(v, 16);
        for (uint8_t v : pixels(2, 0)) ASSERT_LT(v, 16);
        // The loader's palette merge (detail stored bytes 0-31 and 32-63 over the terrain's 0-31 and 64-95)
        // leaves the terrain's colours 0-15 those of the detail bitmap (stored in the GS's order, colour c
        // of 0-15 at entry c < 8 ? c : c + 8).
        auto palette = [&](uint32_t label, uint32_t k) {
            const uint8_t* bm = pf.sub(label, k);
            EXPECT_EQ(at<uint32_t>(bm, 8), 256u);
            return bm + 64 + at<uint32_t>(bm, 52);
        };
        uint8_t merged[1024];
        std::memcpy(merged, palette(3, 0), sizeof merged);
        std::memcpy(merged, palette(2, 0), 32);
        std::memcpy(merged + 64, palette(2, 0) + 32, 32);
        for (uint32_t c = 0; c < 16; ++c) {
            const uint32_t e = c < 8 ? c : c + 8;
            EXPECT_EQ(at<uint32_t>(merged, 4 * e), at<uint32_t>(palette(2, 0), 4 * e)) << "colour " << c;
        }
    }
}

TEST_F(TrackWorlds, TypeRecordsAndPlacements) {
    for (const World& w : worlds()) {
        SCOPED_TRACE(w.d.name);
        const bool desert = w.d.kind() == mkdisc::WorldKind::Desert;
        std::set<uint8_t> codes(w.codes.begin(), w.codes.end());
        std::set<uint8_t> want = {1, 6, 7, 8, 22, 27, 29, 33, 34, 35};
        if (desert) want.insert({2, 3});
        EXPECT_EQ(codes, want);
        // The AI timings follow the types' records, then the closing record.
        const Packed pf = w.pf();
        const uint8_t* info = pf.sub(0, 1);
        const uint32_t records = pf.subSize(0, 1) / 16;
        ASSERT_GE(records, 4u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(info[16 * (records - 4 + uint32_t(k)) + 1], 30 + k);
            EXPECT_GT(at<float>(info, 16 * (records - 4 + size_t(k)) + 4), 10.0f); // a lap takes seconds
        }
        EXPECT_EQ(info[16 * (records - 1) + 1], 0);
        for (uint32_t i = 0; i < w.numObjects; ++i) {
            const auto& p = w.placements[i];
            EXPECT_FALSE(p.empty()) << "type " << i;
            if (w.codes[i] == 2 || w.codes[i] == 3) {
                EXPECT_EQ(p.size(), 3u); // one placement a gate
            }
        }
        const size_t gates = size_t(std::count(w.codes.begin(), w.codes.end(), 2));
        EXPECT_LE(gates, 24u);
        EXPECT_EQ(std::count(w.codes.begin(), w.codes.end(), 3), desert ? 1 : 0);
        // The large code-1 object stands alone in its block across a subtile edge (more than 5 cells from its
        // centre to the edge).
        ASSERT_EQ(w.placements[0].size(), 3u);
        const int gx = int(w.placements[0][0] / w.g) % 56;
        EXPECT_LT(gx, 5);
        EXPECT_GE(w.pickupSubtiles, 3u);
        // Camera stands of both kinds, at the ground or above it.
        std::set<int> camTypes;
        for (const auto& c : w.cams) camTypes.insert(int(c[7]));
        EXPECT_EQ(camTypes, (std::set<int>{1, 2}));
    }
}

// A world with a trail (f01, f02) lays its pickups on the line at least the step apart, enough of them
// (500 points each) to outscore the best rival Amateur can generate in a 2-minute race (2 x 8000 + 800);
// the others keep about a dozen.
TEST_F(TrackWorlds, ATrailsPickupsOutscoreAmateursRivals) {
    int trails = 0;
    for (const World& w : worlds()) {
        SCOPED_TRACE(w.d.name);
        std::vector<float> at;
        for (uint32_t i = 0; i < w.numObjects; ++i)
            if (w.codes[i] == 22) at.insert(at.end(), w.placements[i].begin(), w.placements[i].end());
        const size_t n = at.size() / 3;
        if (w.d.pickupStep <= 0) {
            EXPECT_LE(n, 13u);
            continue;
        }
        ++trails;
        EXPECT_GT(500 * n, 2 * 8000 + 800u);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                EXPECT_GE(std::hypot(at[3 * i] - at[3 * j], at[3 * i + 2] - at[3 * j + 2]),
                          0.95f * w.d.pickupStep)
                    << i << " " << j;
    }
    EXPECT_EQ(trails, 2);
}

TEST_F(TrackWorlds, TerrainTypeRowsCoverTheirColumns) {
    for (const World& w : worlds()) {
        SCOPED_TRACE(w.d.name);
        const Packed pf = w.pf();
        const uint8_t* map = pf.sub(4, 0);
        const uint32_t size = pf.subSize(4, 0);
        for (uint32_t i = 0; i < 256 * 112; ++i) {
            uint32_t o = at<uint32_t>(map, 4 * size_t(i));
            ASSERT_LT(0x1C000 + o + 1, size);
            uint32_t cols = map[0x1C000 + o] + 1u;
            while (cols < 112) {
                o += 2;
                ASSERT_LT(0x1C000 + o + 1, size);
                ASSERT_GT(map[0x1C000 + o], 0);
                cols += map[0x1C000 + o];
            }
            ASSERT_EQ(cols, 112u) << "row " << i;
        }
    }
}

// The nine lines: the way-point line loops to way point 1; its lap knot is the way point where it comes back
// to its first (the start line, two before its last) and it does not start lapped, the grid lying short of
// that knot; every line has as many points as it, each with a speed. (On the ground and on the track: the
// disc-track-lines test, through the world model and the terrain-type table.)
TEST_F(TrackWorlds, NineLines) {
    for (const World& w : worlds()) {
        SCOPED_TRACE(w.d.name);
        ASSERT_EQ(w.lines.size(), 9u);
        ASSERT_GE(w.lines[0].size(), 8u);
        EXPECT_EQ(w.lineHeader[0][1], 1); // loops to way point 1, where the line's last lies
        const auto& wp = w.lines[0];
        const size_t knot = size_t(w.lineHeader[0][2]);
        EXPECT_EQ(knot, wp.size() - 2);
        ASSERT_LT(knot, wp.size());
        EXPECT_LT(std::hypot(wp[knot][0] - wp[0][0], wp[knot][2] - wp[0][2]), 1.0f); // at the start line
        EXPECT_EQ(w.lineHeader[0][3], 0); // the grid is not past the lap line
        for (const auto& line : w.lines) {
            ASSERT_EQ(line.size(), w.lines[0].size());
            for (size_t i = 0; i < line.size(); ++i) {
                EXPECT_GT(line[i][3], 0.0f);
                const auto& n = line[(i + 1) % line.size()];
                EXPECT_GT(std::hypot(n[0] - line[i][0], n[2] - line[i][2]), 1.0f); // at least 1 apart
            }
        }
    }
}

// What the generator measured: grades under 25% off the ramps (the level ground under the jumps fades
// into the hills along the line and beside it), a flat grid. Every world.
TEST(TrackGenerator, GradesAndTheStartGrid) {
    for (const auto& d : descs()) {
        SCOPED_TRACE(d.name);
        const mkdisc::TrackStats st = mkdisc::buildTrackWorld(d).stats;
        EXPECT_LT(st.maxGradeOffRamps, 0.25f);
        EXPECT_LT(st.maxStartSlope, 1.0f);
    }
}

// Every engine image of the worlds passes the engine's own checks: the sky, the out-of-bounds tile, the
// arena, each object type's geometries and every subtile's level-1 data (as terrain).
class TrackImages : public HalTest {};

TEST_F(TrackImages, EngineAcceptsEveryImage) {
    uint32_t images = 0;
    for (const auto& d : descs()) {
        if (d.name != "b04.bin" && d.name != "i02.bin" && d.name != "o01.bin") continue;
        SCOPED_TRACE(d.name);
        // Loaded through the system's own file manager, from the disc.
        CFileManager fm;
        void* file = nullptr;
        const std::string said = consoleOf([&] { file = fm.loadFile(("WORLD\\" + d.name).c_str()); });
        ASSERT_NE(file, nullptr) << said;
        EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
        const Bytes bytes(static_cast<u8*>(file), static_cast<u8*>(file) + discWorld(d.name).size());
        const Packed pf{bytes};
        for (uint32_t i = 0; i < pf.count(); ++i) EXPECT_EQ(u32(fm.getSubFileLength(file, i)), pf.size(i));
        auto check = [&](uint32_t index, u32 need) {
            ++images;
            void* g = static_cast<u8*>(file) + pf.offset(index);
            EXPECT_EQ(kvEngineInitGeo(g, pf.size(index)), 1) << "sub-file " << index;
            EXPECT_TRUE(kvEngineGeoUsable(g, need, "test")) << "sub-file " << index;
        };
        check(pf.first(2) + 1, GEO_OK_GEOMETRY);
        for (uint32_t k = 0; k < pf.inLabel(5); ++k) {
            check(pf.first(5) + k, GEO_OK_TERRAIN);
            EXPECT_EQ(at<uint32_t>(pf.sub(5, k), 168), 2u); // batches
        }
        if (pf.inLabel(6)) check(pf.first(6), GEO_OK_GEOMETRY);
        if (pf.inLabel(7)) check(pf.first(7), GEO_OK_GEOMETRY);
        for (uint32_t l = 8; pf.first(l) < pf.count(); ++l)
            if (l % 2 == 0)
                for (uint32_t k = 0; k < pf.inLabel(l); ++k) check(pf.first(l) + k, GEO_OK_GEOMETRY);
        x_free(file);
    }
    EXPECT_GT(images,
              16u * 16 + 16 * 4 + 16 * 9); // every subtile's level-1 data of the three worlds, and more
}

} // namespace
