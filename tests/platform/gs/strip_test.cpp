// Awkward strips by name, in every state a strip is drawn in, as one PACKED ST, RGBAQ, XYZ2 run (the strip
// run: positions first, only the triangles that may keep a pixel set up) against the same vertices as
// register writes, each triangle kicked on its own, and against the general path: local memory (frame, Z)
// must come out byte for byte the same, and the rasterizer must count the same triangles.
#include "tests/support/gif_builder.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace gs;
using namespace gstest;

namespace {

// Window positions in 1/16 pixel (XYOFFSET puts 0 at register value 16000: down to -1000 pixels).
struct Pos {
    int32_t x, y;
    bool adc = false; // XYZ3: the vertex makes no triangle
};
constexpr int32_t kOffset = 16000;

struct Shape {
    const char* name;
    std::vector<Pos> (*make)();
};

std::vector<Pos> onCentres() { // every edge through pixel centres, whole and half pixel steps
    std::vector<Pos> v;
    for (int k = 0; k < 24; ++k) {
        const int32_t x = 16 * (10 + k) + (k % 3 == 2 ? 8 : 0);
        v.push_back({x, 16 * 20});
        v.push_back({x + (k % 2 ? 16 : 0), 16 * (21 + k % 3)});
    }
    return v;
}
std::vector<Pos> tiny() { // a walk in sub-pixel steps: most triangles lie between pixel centres
    std::vector<Pos> v;
    std::mt19937 rng(5);
    int32_t x = 16 * 50 + 5, y = 16 * 40 + 11;
    for (int k = 0; k < 90; ++k) {
        x += int32_t(rng() % 13) - 5;
        y += int32_t(rng() % 13) - 6;
        v.push_back({x + int32_t(rng() % 9) - 4, y + int32_t(rng() % 9) - 4});
    }
    return v;
}
std::vector<Pos> degenerate() { // repeated vertices (a strip's restarts) and points on one line
    std::vector<Pos> v;
    for (int k = 0; k < 16; ++k) {
        const int32_t x = 16 * (30 + 3 * k) + k, y = 16 * 70 + 7 * k;
        v.push_back({x, y});
        v.push_back({x, y});
        v.push_back({x + 24, y + 24});
        v.push_back({x + 48, y + 48});
        v.push_back({x + 40, y + 90});
    }
    return v;
}
std::vector<Pos> slivers() { // one row tall and up to 250 pixels long, the row's ends near centres
    std::vector<Pos> v;
    for (int k = 0; k < 30; ++k) {
        const int32_t y = 16 * (100 + k / 6);
        v.push_back({16 * (k * 37 % 250) + k % 16, y + 1 + k % 5});
        v.push_back({16 * ((k * 91 + 13) % 250), y + 15 - k % 3});
    }
    return v;
}
std::vector<Pos> offscreen() { // far outside the scissor, across its edges and the guard band
    std::vector<Pos> v;
    const int32_t far[][2] = {{-900, -900}, {2500, -20}, {-30, 2600}, {3000, 3000}, {150, -700}, {-800, 120}};
    for (int k = 0; k < 36; ++k) {
        const int32_t* f = far[k % 6];
        v.push_back({16 * f[0] + k, 16 * f[1] - k});
        v.push_back({16 * (k % 2 ? 2 : 299) + k % 7, 16 * (k * 13 % 205) + 3});
    }
    return v;
}
std::vector<Pos> windingFlips() { // zigzags that cross themselves: clockwise and back
    std::vector<Pos> v;
    for (int k = 0; k < 40; ++k) {
        const int32_t x = 16 * (120 + 4 * (k / 2)) + (k % 4 == 3 ? 60 : 0);
        v.push_back({k % 2 ? x + 40 : x, 16 * (150 + (k % 2 ? 9 : 0)) + k % 5});
    }
    return v;
}
std::vector<Pos> ribbon() { // 200 vertices in a row, every triangle keeping pixels
    std::vector<Pos> v;
    for (int k = 0; k < 200; ++k) v.push_back({16 * 5 + 22 * k + k % 3, 16 * (k % 2 ? 34 : 30) + k % 5});
    return v;
}
std::vector<Pos> large() { // triangles of many rows, with bottom and top edges flat
    std::vector<Pos> v = {{16 * 5, 16 * 5},     {16 * 200 + 3, 16 * 5},  {16 * 5, 16 * 120 + 9},
                          {16 * 210, 16 * 130}, {16 * 40 + 7, 16 * 199}, {16 * 290, 16 * 60 + 5},
                          {16 * 150, 16 * 198}};
    return v;
}

// Strips one pixel wide down the scissor's first and last columns (3 and 300, setupFor's), across its first
// and last rows (2 and 205), joined by repeated vertices: a triangle there keeps only centres on the edge.
std::vector<Pos> scissorEdges() {
    std::vector<Pos> v;
    const auto column = [&v](int32_t x, int32_t fromRow, int32_t toRow) {
        for (int32_t k = 0; k <= 2 * (toRow - fromRow); ++k)
            v.push_back({16 * x - 8 + 16 * (k % 2), 16 * fromRow + 8 * k});
    };
    column(300, -2, 6);
    v.push_back(v.back());
    v.push_back({16 * 3 - 8, 16 * 199});
    column(3, 199, 209);
    return v;
}

const Shape kShapes[] = {{"on pixel centres", onCentres},
                         {"tiny", tiny},
                         {"degenerate", degenerate},
                         {"slivers", slivers},
                         {"offscreen", offscreen},
                         {"winding flips", windingFlips},
                         {"ribbon", ribbon},
                         {"large", large},
                         {"on the scissor's edges", scissorEdges}};

// The state a strip is drawn in.
struct Variant {
    const char* name;
    bool z, tme, fogAlpha, abe;
    bool qFilter = false; // the filter follows each kick vertex's Q (nearest when magnified, else bilinear)
    bool adc = false;     // every seventh vertex XYZ3
    bool split = false;   // the run cut in two tags, a state register written between them
    bool flat = false;    // the kick vertex's colour for the whole triangle
    bool filterBetween = false; // split: TEX1 written between the tags (the other filter), not ALPHA
};
const Variant kVariants[] = {
    {"flat shaded", false, false, false, false, false, false, false, true},
    {"z", true, false, false, false},
    {"textured", false, true, false, false},
    {"textured z", true, true, false, true},
    {"fog and alpha test", true, true, true, false},
    {"untextured fog and alpha test", false, false, true, true},
    {"filter by q", true, true, false, false, true},
    {"adc vertices", true, true, false, false, false, true},
    {"state change mid-strip", true, true, true, false, false, false, true},
    {"untextured state change mid-strip", true, false, false, true, false, true, true, true},
    {"filter change mid-strip", true, true, false, false, true, true, true, false, true},
};

Packet setupFor(const Variant& var) {
    Packet s;
    s.ad(FRAME_1, frame(0, 10, PSMCT32));
    s.ad(ZBUF_1, reg::Zbuf{200, 0, !var.z}.bits());
    s.ad(XYOFFSET_1, reg::XyOffset{uint32_t(kOffset), uint32_t(kOffset)}.bits());
    s.ad(SCISSOR_1, scissor(3, 300, 2, 205));
    s.ad(TEST_1,
         reg::Test{
             .ate = var.fogAlpha, .atst = 5, .aref = 100, .afail = 1, .zte = true, .ztst = var.z ? 2u : 1u}
             .bits());
    s.ad(ALPHA_1, reg::Alpha{0, 1, 0, 1, 0x80}.bits());
    s.ad(FOGCOL, 0x3060C0);
    s.ad(FOG, uint64_t(0x50) << 56);
    s.ad(TEX0_1, reg::Tex0{.tbp0 = 12800, .tbw = 1, .psm = PSMCT32, .tw = 4, .th = 4, .tcc = true}.bits());
    s.ad(TEX1_1, var.qFilter ? reg::Tex1{.mmag = false, .mmin = 1}.bits()
                             : reg::Tex1{.mmag = true, .mmin = 1}.bits());
    s.ad(CLAMP_1, 0);
    return s;
}

// The strip (or, type, another primitive) as one PACKED run (or two tags with an A+D write between; or, runs
// > 0, tags of 1, 2 .. runs vertices in turn, the queue carrying the last two across each, every third tag's
// vertices four qwords with a NOP; afresh: each of those tags writes PRIM, so each is a strip of its own;
// dirty: SCISSOR written before every other one) and as register writes one by one.
void build(const std::vector<Pos>& pos, const Variant& var, Packet& packed, Packet& writes, uint32_t runs = 0,
           bool afresh = false, uint32_t type = 4, bool dirty = false) {
    const uint64_t prim =
        reg::Prim{.type = type, .iip = !var.flat, .tme = var.tme, .fge = var.fogAlpha, .abe = var.abe}.bits();
    const size_t cut = var.split ? pos.size() / 2 : pos.size();
    const uint64_t between = reg::Alpha{1, 0, 2, 0, 0x40}.bits();
    const uint64_t other = var.qFilter ? reg::Tex1{.mmag = true, .mmin = 1}.bits() : reg::Tex1{}.bits();
    std::mt19937 rng(uint32_t(pos.size()));
    writes.ad(PRIM, prim);
    size_t next = 0; // runs: where the next tag starts
    uint32_t len = 0;
    bool padded = false; // runs: every third tag's vertices kicked one by one (a NOP qword after each)
    for (size_t k = 0; k < pos.size(); ++k) {
        if (runs && k == next) {
            len = len % runs + 1;
            const size_t n = std::min<size_t>(len, pos.size() - k);
            padded = len % 3 == 0;
            const bool pre = k == 0 || afresh;
            if (dirty && len % 2) { // SCISSOR written, every other time with another value
                const uint64_t box = len % 4 == 1 ? scissor(20, 250, 10, 180) : scissor(3, 300, 2, 205);
                packed.ad(SCISSOR_1, box);
                writes.ad(SCISSOR_1, box);
            }
            if (pre && k) writes.ad(PRIM, prim);
            if (padded)
                packed.tag(n, false, 0, 4, 0xF512, pre, prim);
            else
                packed.tag(n, false, 0, 3, 0x512, pre, prim);
            next = k + n;
        } else if (!runs && (k == 0 || k == cut)) {
            if (k == cut) {
                const uint32_t addr = var.filterBetween ? TEX1_1 : ALPHA_1;
                packed.ad(addr, var.filterBetween ? other : between);
                writes.ad(addr, var.filterBetween ? other : between);
            }
            const size_t n = (k == 0 ? cut : pos.size()) - k;
            packed.tag(n, false, 0, 3, 0x512, k == 0, prim);
        }
        const Pos& p = pos[k];
        const bool adc = p.adc || (var.adc && k % 7 == 3);
        const uint32_t x = uint32_t(p.x + kOffset), y = uint32_t(p.y + kOffset), z = uint32_t(rng());
        const float s = float(rng() % 2000) / 1000.0f - 0.5f, t = float(rng() % 2000) / 1000.0f - 0.5f,
                    q = 0.5f + float(rng() % 1000) / 600.0f;
        const uint32_t r = rng() % 256, g = rng() % 256, b = rng() % 256, a = rng() % 256;
        uint32_t qb;
        std::memcpy(&qb, &q, 4);
        packed.qword(reg::St{s, t}.bits(), qb);
        packed.qword(r | uint64_t(g) << 32, b | uint64_t(a) << 32);
        packed.qword(x | uint64_t(y) << 32, z | uint64_t(adc) << 47);
        if (padded) packed.qword(0, 0);
        writes.ad(ST, reg::St{s, t}.bits());
        writes.ad(RGBAQ, reg::Rgbaq{r, g, b, a, q}.bits());
        writes.ad(adc ? XYZ3 : XYZ2, reg::Xyz{x, y, z}.bits());
    }
    writes.ad(FINISH, 0, true);
    packed.ad(FINISH, 0, true);
}

struct Result {
    std::vector<uint8_t> mem;
    uint64_t triangles;
};

Result draw(const Packet& setup, const Packet& p, const std::vector<uint8_t>& start, bool fast) {
    gs::reset();
    std::memcpy(localMemory(), start.data(), kMemBytes);
    setFastPaths(fast);
    setup.send();
    rasterStats() = {};
    p.send();
    setFastPaths(true);
    const uint8_t* m = localMemory();
    return {std::vector<uint8_t>(m, m + kMemBytes), rasterStats().triangles};
}

size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < a.size() && a[i] == b[i]) ++i;
    return i;
}

TEST(GsStripRun, AwkwardStripsMatchTheirTrianglesOneByOne) {
    std::mt19937 rng(99);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (const Shape& shape : kShapes)
        for (const Variant& var : kVariants) {
            const Packet setup = setupFor(var);
            Packet packed, writes;
            build(shape.make(), var, packed, writes);
            const Result strip = draw(setup, packed, start, true),
                         oneByOne = draw(setup, writes, start, true),
                         general = draw(setup, writes, start, false);
            SCOPED_TRACE(std::string(shape.name) + ", " + var.name);
            EXPECT_GT(strip.triangles, 0u);
            EXPECT_NE(firstDifference(strip.mem, start), start.size()) << "nothing drawn";
            EXPECT_EQ(strip.triangles, oneByOne.triangles);
            const size_t d1 = firstDifference(strip.mem, oneByOne.mem),
                         d2 = firstDifference(strip.mem, general.mem);
            EXPECT_EQ(d1, strip.mem.size()) << "first differing byte (one by one) at 0x" << std::hex << d1;
            EXPECT_EQ(d2, strip.mem.size()) << "first differing byte (general path) at 0x" << std::hex << d2;
        }
}

// Runs of every length up to 17 (a window of eight triangles full, cut short, or not reached) in states
// with and without ADC vertices, the queued vertices making the first triangles of each; or each run a
// strip of its own, all but the first in a state ready from the one before (the strip run's commonest), or
// every other one after a state register write (its state made again before its first kick).
TEST(GsStripRun, RunsOfEveryLengthMatchTheirTrianglesOneByOne) {
    std::mt19937 rng(31);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (const Shape& shape : kShapes)
        for (const Variant& var : {kVariants[0], kVariants[6], kVariants[7]})
            for (const int mode : {0, 1, 2}) {
                const bool afresh = mode > 0, dirty = mode == 2;
                const Packet setup = setupFor(var);
                Packet packed, writes;
                build(shape.make(), var, packed, writes, 17, afresh, 4, dirty);
                const Result strip = draw(setup, packed, start, true),
                             oneByOne = draw(setup, writes, start, true);
                SCOPED_TRACE(std::string(shape.name) + ", " + var.name + (afresh ? ", afresh" : "") +
                             (dirty ? ", state written" : ""));
                EXPECT_GT(strip.triangles, 0u);
                EXPECT_EQ(strip.triangles, oneByOne.triangles);
                const size_t d = firstDifference(strip.mem, oneByOne.mem);
                EXPECT_EQ(d, strip.mem.size()) << "first differing byte at 0x" << std::hex << d;
            }
}

// Triangle lists and fans (their vertices kicked in turn, the registers written once at the run's end) the
// same way, and strips, as one run and as tags of every length up to 7 carrying the queue, then one more
// vertex from the registers and queue they leave (an XYZ2 write on its own).
TEST(GsStripRun, ListsAndFansMatchTheirTrianglesOneByOne) {
    std::mt19937 rng(43);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    for (const Shape& shape : kShapes)
        for (const Variant& var : {kVariants[0], kVariants[6], kVariants[7], kVariants[8]})
            for (const uint32_t type : {3u, 4u, 5u})
                for (const uint32_t runs : {0u, 7u}) {
                    const Packet setup = setupFor(var);
                    const std::vector<Pos> pos = shape.make();
                    Packet packed, writes;
                    build(pos, var, packed, writes, runs, false, type);
                    const uint64_t last = reg::Xyz{uint32_t(pos[0].x + kOffset + 16 * 30),
                                                   uint32_t(pos[0].y + kOffset + 16 * 20), 0x123456}
                                              .bits();
                    for (Packet* p : {&packed, &writes}) p->ad(XYZ2, last).ad(FINISH, 0, true);
                    const Result run = draw(setup, packed, start, true),
                                 oneByOne = draw(setup, writes, start, true),
                                 general = draw(setup, writes, start, false);
                    SCOPED_TRACE(std::string(shape.name) + ", " + var.name + ", type " +
                                 std::to_string(type) + (runs ? ", runs" : ""));
                    EXPECT_GT(run.triangles, 0u);
                    EXPECT_EQ(run.triangles, oneByOne.triangles);
                    const size_t d1 = firstDifference(run.mem, oneByOne.mem),
                                 d2 = firstDifference(run.mem, general.mem);
                    EXPECT_EQ(d1, run.mem.size())
                        << "first differing byte (one by one) at 0x" << std::hex << d1;
                    EXPECT_EQ(d2, run.mem.size())
                        << "first differing byte (general path) at 0x" << std::hex << d2;
                }
}

// Local memory and the triangles counted after send(), from start and setup sent on path 3.
template <class Send>
Result sentAfter(const Packet& setup, const std::vector<uint8_t>& start, const Send& send) {
    gs::reset();
    std::memcpy(localMemory(), start.data(), kMemBytes);
    setup.send();
    rasterStats() = {};
    send();
    const uint8_t* m = localMemory();
    return {std::vector<uint8_t>(m, m + kMemBytes), rasterStats().triangles};
}

// A VU program's packet: one PACKED ST, RGBAQ, XYZ2 tag with EOP that sets PRIM (type), the vertices after.
Packet onePacket(const std::vector<Pos>& pos, uint32_t type) {
    Packet p;
    p.tag(pos.size(), true, 0, 3, 0x512, true, reg::Prim{.type = type, .iip = true, .tme = true}.bits());
    std::mt19937 rng(uint32_t(pos.size()));
    for (const Pos& v : pos) {
        const float s = float(rng() % 2000) / 1000.0f - 0.5f, t = float(rng() % 2000) / 1000.0f - 0.5f;
        const uint32_t x = uint32_t(v.x + kOffset), y = uint32_t(v.y + kOffset);
        p.qword(reg::St{s, t}.bits(), 0x3F800000);
        p.qword(rng() % 256 | uint64_t(rng() % 256) << 32, rng() % 256 | uint64_t(rng() % 256) << 32);
        p.qword(x | uint64_t(y) << 32, (rng() & 0xFFFFFF) | uint64_t(v.adc) << 47);
    }
    return p;
}

// Path 1 takes such a packet on its own (strips straight to the strip run, other types through the general
// rounds): the same pixels and triangles as path 3, and the path is ready for the next packet.
TEST(GsStripRun, APathOnePacketOfOneTagDrawsAsOnPathThree) {
    std::mt19937 rng(7);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    const Packet setup = setupFor(kVariants[3]);
    for (const Shape& shape : kShapes)
        for (uint32_t type : {4u, 3u, 5u}) {
            const Packet p = onePacket(shape.make(), type);
            Result on[2];
            for (int k = 0; k < 2; ++k)
                on[k] = sentAfter(setup, start, [&] {
                    p.send(k ? 3 : 1);
                    p.send(k ? 3 : 1);
                });
            SCOPED_TRACE(std::string(shape.name) + ", type " + std::to_string(type));
            EXPECT_GT(on[0].triangles, 0u);
            EXPECT_EQ(on[0].triangles, on[1].triangles);
            const size_t d = firstDifference(on[0].mem, on[1].mem);
            EXPECT_EQ(d, on[0].mem.size()) << "first differing byte at 0x" << std::hex << d;
        }
}

// Path 1 transfers whose tag only looks like a strip's packet (NREG 3: ST, RGBAQ, XYZ2, its NLOOP's vertices
// all in the transfer), first in the transfer or after an A+D tag, PRIM a strip: one without EOP that a
// second strip follows, and REGLIST and IMAGE tags with those descriptors (their data, then padding to the
// length such a strip takes). Each must leave local memory as its plain form does: the strips sent one by
// one, the registers written by A+D tags, the image sent under a tag of NREG 0.
TEST(GsStripRun, PathOneTagsThatOnlyLookLikeAStripsPacketActAsTheirPlainForms) {
    std::mt19937 rng(17);
    std::vector<uint8_t> start(kMemBytes);
    for (auto& b : start) b = uint8_t(rng());
    const uint64_t strip = reg::Prim{.type = 4, .iip = true, .tme = true}.bits();
    Packet setup = setupFor(kVariants[3]);
    setup.ad(PRIM, strip);
    const auto pad = [](Packet& p, uint32_t to) {
        while (p.qwc() < to) p.qword(0, 0);
    };
    Packet noEop = onePacket(large(), 4), second = onePacket(onCentres(), 4);
    noEop.q[0] &= ~(uint64_t(1) << 15);
    Packet twoStrips = noEop;
    twoStrips.q.insert(twoStrips.q.end(), second.q.begin(), second.q.end());
    // REGLIST: each vertex's ST, RGBAQ, XYZ2 as three doublewords; plain, as A+D writes.
    const std::vector<Pos> pos = large();
    const uint32_t n = uint32_t(pos.size());
    Packet regList, regWrites, primFirst;
    primFirst.ad(PRIM, strip);
    regList.tag(n, true, 1, 3, 0x512);
    std::vector<uint64_t> words;
    for (const Pos& v : pos) {
        const uint64_t w[3] = {
            reg::St{float(rng() % 900) / 1000.0f, float(rng() % 900) / 1000.0f}.bits(),
            reg::Rgbaq{uint32_t(rng() % 256), uint32_t(rng() % 256), uint32_t(rng() % 256), 128, 1.0f}.bits(),
            reg::Xyz{uint32_t(v.x + kOffset), uint32_t(v.y + kOffset), uint32_t(rng())}.bits()};
        for (int k = 0; k < 3; ++k) {
            words.push_back(w[k]);
            regWrites.ad(k == 0 ? ST : k == 1 ? RGBAQ : XYZ2, w[k], &v == &pos.back() && k == 2);
        }
    }
    if (words.size() % 2) words.push_back(0);
    for (size_t k = 0; k < words.size(); k += 2) regList.qword(words[k], words[k + 1]);
    pad(regList, 1 + 3 * n);
    Packet primRegList = primFirst;
    primRegList.q.insert(primRegList.q.end(), regList.q.begin(), regList.q.end());
    // IMAGE: 16 x 4 texels into the texture; its tag given NREG 3 and the strip's descriptors.
    std::vector<uint8_t> texels(256);
    for (auto& b : texels) b = uint8_t(rng());
    const Packet upload = uploadPacket(12800, 1, PSMCT32, 0, 0, 16, 4, texels);
    const size_t imageTag = 2 * 4 * 2; // after the four A+D tags of two qwords
    Packet image = upload;
    image.q[imageTag] |= uint64_t(3) << 60;
    image.q[imageTag + 1] = 0x512;
    pad(image, 4 * 2 + 1 + 3 * 16);
    Packet trx(upload), imageAlone;
    trx.q.resize(imageTag);
    imageAlone.q.assign(image.q.begin() + imageTag, image.q.end());
    const Packet first = onePacket(large(), 4);
    struct Case {
        const char* name;
        std::vector<const Packet*> sent, plain; // path 1 transfers in turn
    };
    const Case cases[] = {
        {"no EOP, a strip after it", {&twoStrips}, {&first, &second}},
        {"REGLIST", {&regList}, {&regWrites}},
        {"REGLIST after A+D", {&primRegList}, {&primFirst, &regWrites}},
        {"IMAGE", {&trx, &imageAlone}, {&upload}},
        {"IMAGE after A+D", {&image}, {&upload}},
    };
    for (const Case& c : cases) {
        Result on[2];
        for (int k = 0; k < 2; ++k)
            on[k] = sentAfter(setup, start, [&] {
                for (const Packet* p : k ? c.plain : c.sent) p->send(1);
            });
        SCOPED_TRACE(c.name);
        EXPECT_NE(firstDifference(on[1].mem, start), start.size()) << "nothing drawn or sent";
        EXPECT_EQ(on[0].triangles, on[1].triangles);
        const size_t d = firstDifference(on[0].mem, on[1].mem);
        EXPECT_EQ(d, on[0].mem.size()) << "first differing byte at 0x" << std::hex << d;
    }
}

} // namespace
