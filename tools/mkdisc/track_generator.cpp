// The track generator: one course description to a whole world file (layout in track_generator.h and the
// world loader's headers). Deterministic: every random choice comes from the description's seed.
#include "track_generator.h"

#include "bitmap_writer.h"
#include "geometry_writer.h"
#include "hull_writer.h"
#include "packed_writer.h"
#include "sound_banks.h"
#include "terrain_lod1_writer.h"

#include "code/world/TerrainLod1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace mkdisc {
namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kMap = 1792;   // terrain-type map cells a side (16 x 112)
constexpr float kScaleY = 100.0f; // raw 65535 = 100 x kScaleY world units
constexpr float kRawPerUnit = 655.35f / kScaleY;
constexpr float kFar = 1e30f;

// Terrain types.
enum : uint8_t {
    T_HARDPACK = 0,
    T_LOAM = 2,
    T_CLAY = 3,
    T_SAND = 4,
    T_OIL = 7,
    T_WET = 30,
    T_OFF = 59,
    T_SPECIAL = 108,
    T_CRASH_END = 109,
    T_CRASH_BEGIN = 110,
    T_NITRO = 121,
    T_HOLESHOT = 124,
    T_AUTOCRASH = 126,
    T_CHECKPOINT = 128,
};

struct TakeoffKind {
    const char* name;
    uint8_t type, landing;
};
constexpr TakeoffKind kTakeoffs[] = {
    {"aiPreLoad", 122, 120}, {"preload2", 116, 119},    {"preload3", 115, 118},    {"preload4", 114, 117},
    {"jumpLand", 123, 120},  {"jump_skill2", 113, 119}, {"jump_skill3", 112, 118}, {"jump_skill4", 111, 117},
};
uint8_t landingOf(uint8_t takeoff) {
    for (const auto& k : kTakeoffs)
        if (k.type == takeoff) return k.landing;
    throw std::invalid_argument("not a take-off kind");
}

const char* const kWorldTypes[] = {"NORMAL", "NIGHT",       "WINTER", "SUNSET",
                                   "DESERT", "DARK_INDOOR", "INDOOR", "FOREST"};
enum : uint8_t { WT_NORMAL, WT_NIGHT, WT_WINTER, WT_SUNSET, WT_DESERT, WT_DARK_INDOOR, WT_INDOOR, WT_FOREST };

struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float unit() { return float(next() >> 8) / 16777216.0f; }
};

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Object-type codes.
enum : uint8_t {
    OBJ_PLAIN = 0,
    OBJ_STATIC = 1,
    OBJ_GATE = 2,
    OBJ_FINISH = 3,
    OBJ_MOVABLE = 6,
    OBJ_JUMP = 7,
    OBJ_LANDING = 8,
    OBJ_PICKUP = 22,
    OBJ_SCENERY = 27,
    OBJ_AMBIENT = 29,
    OBJ_STATIC33 = 33,
    OBJ_STATIC34 = 34,
    OBJ_STATIC35 = 35,
};

struct Placement {
    float x, y, z; // y: world y (down)
    float yaw;     // about the vertical
};

struct ObjType {
    uint8_t code;
    float sx, sy, sz; // box size; the box stands on y = 0 and rises to -sy
    uint32_t colour;
    uint32_t lods;
    bool hull;
    uint8_t hitSound = kWorldHitSoundByte, ambSound = 0; // world sound bank indices (sound_banks.h)
    float friction = 0.8f, elasticity = 0.2f;
    uint16_t mass = 0;
    std::vector<Placement> at;
};
ObjType objType(uint8_t code, float sx, float sy, float sz, uint32_t colour, uint32_t lods, bool hull) {
    ObjType o;
    o.code = code, o.sx = sx, o.sy = sy, o.sz = sz, o.colour = colour, o.lods = lods, o.hull = hull;
    return o;
}

// ---------------------------------------------------------------------------------------------------
// The course line and the features laid along it.

// A jump by course distance: the kicker rises at 8 degrees from up0 to the lip, the landing slope falls
// as steeply from the lip to down1, and the landing marker runs from the slope's lower half over the flat
// to land1, past where a bike leaving the lip at the assisted jump speeds comes down (about 2000 to 2750
// beyond the lip: 62 to 72 display units, 28.7 to 33.3 kit units a second, under 15.1074 kit units a
// second squared). Between the markers lies a plain strip (the ramp walk records a take-off at the first
// plain point after it) and then a band of `special` (class 0, no rule reads it): the walk also looks up to
// 810 beside its line for a marker, its line a chord up to 15 degrees off the course, and a landing marker
// seen from plain ground is recorded there, at its near edge, where the in-air correction would then
// bring the bikes down; seen from the band, it is recorded at its far end.
struct Bump {
    float up0, lip, down1, land1, height;
    uint8_t takeoff;
};
constexpr float kLipHeight = 100;
constexpr float kKicker = 711.5f;                      // kLipHeight / tan 8 degrees
constexpr float kTakeoffFrom = 400, kTakeoffTo = 30;   // the take-off marker, before the lip
constexpr float kPlainTo = 100;                        // the plain strip after the lip
constexpr float kLandingFrom = 400, kLandingTo = 2850; // the landing marker, past the lip
constexpr float kJumpSlot = 5100;                      // the least course length a jump's slot takes
constexpr float kJumpFade = 4000;                      // the level ground under a jump fades out over this
constexpr float kApronFrom = -1500, kApronTo = 12000;  // the open area along a stadium's start straight
struct Zone {
    float s0, s1, dmax;
    uint8_t type;
};

struct Course {
    float step = 0, length = 0;
    std::vector<float> px, pz, fx, fz, bank; // per sample every `step` units
    std::vector<float> centreH;              // ground height at the centre (before the start is flattened)
    std::vector<float> sideSlope;            // the open ground's slope across the line, to the right

    size_t index(float s) const {
        float w = s >= 0 && s < length ? s : std::fmod(s, length);
        if (w < 0) w += length;
        return std::min(px.size() - 1, size_t(w / step));
    }
    // Signed distance from a (with wrap), in (-L/2, L/2].
    float delta(float s, float a) const {
        float d = s - a;
        if (d >= length || d <= -length) d = std::fmod(d, length);
        if (d > length / 2) d -= length;
        if (d <= -length / 2) d += length;
        return d;
    }
};

// ---------------------------------------------------------------------------------------------------

struct Builder {
    const TrackDesc& d;
    TrackStats stats;
    uint32_t side = 0; // tiles a side
    float g = 0;       // cell size
    float width = 0;   // world width
    float mc = 0;      // map cell
    float stretch = 1; // map stretch
    float reach = 0;   // the course's band: beyond it the ground is the open land
    Course c;
    std::vector<Bump> bumps;
    std::vector<float> jumpLevel; // the level ground under each bump
    std::vector<Zone> zones;
    std::vector<RampLayout> ramps;
    std::vector<float> checkpointS, gateS;
    std::vector<float> fieldS, fieldD; // nearest course distance and signed offset, per map cell
    std::vector<uint16_t> raw;         // height samples, (224 side)^2
    std::vector<uint8_t> types;        // terrain type per map cell
    float hillPhase[3] = {0, 0, 0};
    float startX = 0, startZ = 0; // the course at distance 0
    Rng rng;

    explicit Builder(const TrackDesc& desc) : d(desc), rng{desc.seed * 2654435761u + 1} {}

    uint32_t samples() const { return 224 * side; }

    float openGround(float x, float z) const {
        if (d.hills <= 0) return 800.0f;
        // The hills die away around the start, so the grid lies flat without steep edges.
        const float hills = d.hills * smooth((std::hypot(x - startX, z - startZ) - 4500) / 9000);
        return 800.0f +
               hills * std::sin(2 * kPi * x / 24000 + hillPhase[0]) *
                   std::cos(2 * kPi * z / 27000 + hillPhase[1]) +
               0.6f * hills * std::sin(2 * kPi * (x + z) / 33000 + hillPhase[2]);
    }

    // A stadium: straights of length 2 (rx - rz) x width along x, half circles of radius rz x width; the
    // course starts 2000 into the lower straight, which it rides in +x.
    float straight() const { return 2 * (d.rx - d.rz) * width; }
    void stadiumPoint(float u, float& x, float& z) const {
        const float cx = width / 2, cz = width / 2, S = straight(), R = d.rz * width, arc = kPi * R;
        u = std::fmod(u + 2000, 2 * S + 2 * arc); // from the lower straight's start
        if (u < S) {
            x = cx - S / 2 + u, z = cz - R;
        } else if (u < S + arc) {
            const float a = -kPi / 2 + (u - S) / R;
            x = cx + S / 2 + R * std::cos(a), z = cz + R * std::sin(a);
        } else if (u < 2 * S + arc) {
            x = cx + S / 2 - (u - S - arc), z = cz + R;
        } else {
            const float a = kPi / 2 + (u - 2 * S - arc) / R;
            x = cx - S / 2 + R * std::cos(a), z = cz + R * std::sin(a);
        }
    }

    void layoutCourse() {
        const float cx = width / 2, cz = width / 2;
        const int n0 = 8192;
        std::vector<float> ax(n0 + 1), az(n0 + 1), as(n0 + 1);
        const float stadiumLength = 2 * straight() + 2 * kPi * d.rz * width;
        for (int i = 0; i <= n0; ++i) {
            if (d.stadium) {
                stadiumPoint(stadiumLength * float(i) / n0, ax[i], az[i]);
            } else {
                const float a = 2 * kPi * float(i) / n0;
                const float r = 1 + d.amp * std::sin(d.lobes * a + d.phase);
                ax[i] = cx + d.rx * width * r * std::cos(a);
                az[i] = cz + d.rz * width * r * std::sin(a);
            }
            as[i] = i ? as[i - 1] + std::hypot(ax[i] - ax[i - 1], az[i] - az[i - 1]) : 0;
        }
        c.length = as[n0];
        c.step = std::max(2.0f, mc / 2);
        const size_t n = size_t(c.length / c.step);
        c.step = c.length / float(n);
        int j = 0;
        for (size_t i = 0; i < n; ++i) {
            const float s = float(i) * c.step;
            while (j < n0 - 1 && as[j + 1] < s) ++j;
            const float t = (s - as[j]) / std::max(1e-6f, as[j + 1] - as[j]);
            c.px.push_back(ax[j] + t * (ax[j + 1] - ax[j]));
            c.pz.push_back(az[j] + t * (az[j + 1] - az[j]));
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t a = (i + n - 1) % n, b = (i + 1) % n;
            const float dx = c.px[b] - c.px[a], dz = c.pz[b] - c.pz[a], l = std::hypot(dx, dz);
            c.fx.push_back(dx / l);
            c.fz.push_back(dz / l);
        }
        // Banking from the curvature: the outside of a curve (the right-hand side on this anticlockwise
        // line) rises; full bank at a radius of 8000 units.
        const size_t span = std::max<size_t>(1, size_t(800 / c.step));
        for (size_t i = 0; i < n; ++i) {
            const size_t a = (i + n - span) % n, b = (i + span) % n;
            float turn =
                std::atan2(c.fx[a] * c.fz[b] - c.fz[a] * c.fx[b], c.fx[a] * c.fx[b] + c.fz[a] * c.fz[b]);
            const float curv = turn / (2 * span * c.step);
            c.bank.push_back(d.bank * std::clamp(curv * 8000.0f, -1.0f, 1.0f));
        }
        startX = c.px[0], startZ = c.pz[0];
        for (size_t i = 0; i < n; ++i) {
            c.centreH.push_back(openGround(c.px[i], c.pz[i]));
            const float rx = -c.fz[i] * 50, rz = c.fx[i] * 50;
            c.sideSlope.push_back(
                (openGround(c.px[i] + rx, c.pz[i] + rz) - openGround(c.px[i] - rx, c.pz[i] - rz)) / 100);
        }
    }

    // Features: the start (flat grid, hole shot) and one slot each for the jumps and the plain features;
    // a jump's slot holds at least kJumpSlot, the plain features share what is left. A stadium keeps its
    // start straight and first curve free: its features begin on the far straight, jumps first.
    void layoutFeatures() {
        const float L = c.length, end = 3000;
        const float start = d.stadium ? straight() - 2000 + kPi * d.rz * width : 2500;
        std::vector<int> feats;
        for (size_t i = 0; i < d.jumps.size(); ++i) feats.push_back(int(i));
        const int kCrash = -1, kWet = -2, kOil = -3, kNitro = -4;
        for (int f : {kCrash, kWet, kOil, kNitro}) feats.push_back(f);
        const float room = L - start - end, jumps = float(d.jumps.size());
        float jumpSlot = room / float(feats.size());
        if (jumpSlot < kJumpSlot) jumpSlot = kJumpSlot;
        const float plainSlot = (room - jumps * jumpSlot) / float(feats.size() - d.jumps.size());
        if (plainSlot < 2200)
            throw std::invalid_argument(d.name + ": the course is too short for its features");
        const float hw = d.halfWidth;
        float a = start;
        for (size_t k = 0; k < feats.size(); ++k) {
            const int f = feats[k];
            const float slot = f >= 0 ? jumpSlot : plainSlot, m = a + slot / 2;
            checkpointS.push_back(a);
            a += slot;
            if (f >= 0) {
                // The jump from 100 before the kicker to 100 past the landing marker, centred in the slot.
                float lip = m - (kLandingTo - kKicker - 100) / 2;
                // The ramp walk looks at the line in stretches of 2000 way-time units from 1; a take-off area
                // that a stretch ends in is measured from the next stretch's first point, so each lies
                // inside one stretch, moved by the shorter way (way time here is the distance along the
                // line).
                const float lo = lip - kTakeoffFrom - 150, hi = lip - kTakeoffTo + 200; // with margins
                const float edge = 1 + 2000 * std::floor((hi - 1) / 2000);
                if (edge > lo) lip += (edge - lo < hi - edge) ? edge - lo : edge - hi;
                Bump b;
                b.up0 = lip - kKicker, b.lip = lip, b.down1 = lip + kKicker, b.land1 = lip + kLandingTo;
                b.height = kLipHeight, b.takeoff = d.jumps[size_t(f)];
                bumps.push_back(b);
                zones.push_back({lip - kTakeoffFrom, lip - kTakeoffTo, hw, b.takeoff});
                zones.push_back({lip + kPlainTo, lip + kLandingFrom, hw, T_SPECIAL});
                zones.push_back({lip + kLandingFrom, lip + kLandingTo, hw, landingOf(b.takeoff)});
                ramps.push_back(layoutOf(zones[zones.size() - 3], zones.back()));
                const size_t at = c.index(lip);
                ramps.back().lipX = c.px[at], ramps.back().lipZ = c.pz[at];
                ramps.back().dirX = c.fx[at], ramps.back().dirZ = c.fz[at];
            } else if (f == kCrash) {
                zones.push_back({m - 600, m - 100, hw, T_CRASH_BEGIN});
                zones.push_back({m + 100, m + 600, hw, T_CRASH_END});
                zones.push_back({m - 300, m + 300, -(hw + 900), T_AUTOCRASH}); // beside the track, right
            } else if (f == kWet) {
                zones.push_back({m - 800, m + 800, hw, uint8_t(T_WET + surfaceClass())});
            } else if (f == kOil) {
                zones.push_back({m - 300, m + 300, hw * 0.5f, T_OIL});
            } else {
                const float half = std::min(1000.0f, slot / 2 - 250);
                zones.push_back({m - half, m + half, hw, T_NITRO});
            }
        }
        if (d.kind() == WorldKind::Desert) {
            checkpointS.clear();
            const uint32_t n = std::min<uint32_t>(d.gates, 24);
            for (uint32_t k = 0; k < n; ++k) {
                float s = start + (L - start - end) * float(k) / float(n);
                for (const Bump& b : bumps)
                    if (s > b.up0 - 300 && s < b.land1 + 300) s = b.land1 + 400;
                gateS.push_back(s);
            }
        }
    }

    RampLayout layoutOf(const Zone& up, const Zone& land) const {
        RampLayout r;
        const size_t i = c.index((up.s0 + up.s1) / 2), j = c.index((land.s0 + land.s1) / 2);
        r.takeoffX = c.px[i], r.takeoffZ = c.pz[i], r.takeoffReach = std::max((up.s1 - up.s0) / 2, up.dmax);
        r.landingX = c.px[j], r.landingZ = c.pz[j];
        r.landingReach = std::max((land.s1 - land.s0) / 2, land.dmax);
        return r;
    }

    uint8_t surfaceClass() const {
        switch (d.worldType) {
        case WT_DESERT: return T_SAND;
        case WT_INDOOR:
        case WT_DARK_INDOOR: return T_CLAY;
        case WT_FOREST: return T_LOAM;
        default: return T_HARDPACK;
        }
    }
    uint8_t offTrack() const {
        switch (d.worldType) {
        case WT_DESERT: return T_OFF + T_SAND;
        case WT_INDOOR:
        case WT_DARK_INDOOR: return T_OFF + 1; // cement
        case WT_WINTER: return T_OFF + 6;      // gravel
        default: return T_OFF + 5;             // grass
        }
    }

    // Start weight: 1 on the grid (from 3000 before the line to 2000 after it), fading over 2500.
    float startWeight(float s) const {
        const float t = c.delta(s, 0);
        if (t >= -3000 && t <= 2000) return 1;
        const float out = t < -3000 ? -3000 - t : t - 2000;
        return std::max(0.0f, 1 - out / 2500);
    }
    float profile(float s) const {
        for (const Bump& b : bumps) {
            if (s < b.up0 || s > b.down1) continue;
            if (s < b.lip) return b.height * (s - b.up0) / (b.lip - b.up0);
            return b.height * (b.down1 - s) / (b.down1 - b.lip);
        }
        return 0;
    }
    // The open area beside the start straight, kept free of objects.
    bool inApron(float s, float off) const {
        const float t = c.delta(s, 0);
        return d.apron > 0 && t >= kApronFrom && t <= kApronTo && std::fabs(off) <= d.apron;
    }
    // No object stands on a stadium's start straight, nor in the open area beside it.
    bool keepClear(float s, float off) const {
        const float t = c.delta(s, 0);
        return inApron(s, off) ||
               (d.stadium && t >= kApronFrom && t <= straight() - 2000 && std::fabs(off) <= d.halfWidth);
    }
    bool onRamp(float s) const {
        for (const Bump& b : bumps)
            if (s > b.up0 - 100 && s < b.land1 + 100) return true;
        return false;
    }

    // The line's own height: the open ground's, flattened over the start grid and over each jump (to
    // the mean height of its stretch, so the ground beside it needs little blending), whose kicker and
    // landing are thus 8 degrees against the level whatever the hills do.
    float baseCentre(float s) const {
        const float w = startWeight(s);
        return w * c.centreH[0] + (1 - w) * c.centreH[c.index(s)];
    }
    float centreAt(float s) const {
        float h = baseCentre(s);
        for (size_t k = 0; k < bumps.size(); ++k) {
            const Bump& b = bumps[k];
            const float t = c.delta(s, b.lip), from = b.up0 - b.lip - 100, to = b.land1 - b.lip + 100;
            const float out = t < from ? from - t : t > to ? t - to : 0;
            if (out >= kJumpFade) continue;
            const float jw = 1 - smooth(out / kJumpFade);
            h = jw * jumpLevel[k] + (1 - jw) * h;
        }
        return h;
    }
    void levelJumps() {
        jumpLevel.clear();
        for (const Bump& b : bumps) {
            float sum = 0;
            int n = 0;
            for (float s = b.up0 - 100; s <= b.land1 + 100; s += 50, ++n) sum += baseCentre(s);
            jumpLevel.push_back(sum / float(n));
        }
    }

    // Height over the course band at course distance s and offset off.
    float trackHeight(float s, float off) const {
        const size_t i = c.index(s);
        const float w = startWeight(s);
        const float centre = centreAt(s);
        const float hw = d.halfWidth;
        // Beyond the edges the band keeps the open ground's slope across the line, so the blend into the
        // open ground below only has to take up its curvature.
        const float edge = std::clamp(off, -hw, hw);
        return centre + profile(s) + (1 - w) * c.bank[i] * edge + c.sideSlope[i] * (off - edge);
    }

    void buildField() {
        fieldS.assign(size_t(kMap) * kMap, 0);
        fieldD.assign(size_t(kMap) * kMap, kFar);
        const float lat = mc / 2;
        const int nl = int(reach / lat) + 1;
        for (size_t i = 0; i < c.px.size(); ++i) {
            const float rx = -c.fz[i], rz = c.fx[i], s = float(i) * c.step;
            for (int k = -nl; k <= nl; ++k) {
                const float off = float(k) * lat;
                const int cx = int(std::floor((c.px[i] + rx * off) / mc));
                const int cz = int(std::floor((c.pz[i] + rz * off) / mc));
                if (cx < 0 || cz < 0 || cx >= int(kMap) || cz >= int(kMap)) continue;
                const size_t at = size_t(cz) * kMap + size_t(cx);
                if (std::fabs(off) < std::fabs(fieldD[at])) fieldD[at] = off, fieldS[at] = s;
            }
        }
    }
    size_t cellOf(float x, float z) const {
        const int cx = std::clamp(int(std::floor(x / mc)), 0, int(kMap) - 1);
        const int cz = std::clamp(int(std::floor(z / mc)), 0, int(kMap) - 1);
        return size_t(cz) * kMap + size_t(cx);
    }

    float heightAt(float x, float z) const {
        const size_t at = cellOf(x, z);
        const float off = fieldD[at], s = fieldS[at], hw = d.halfWidth;
        if (std::fabs(off) >= reach) return openGround(x, z);
        const float tr = trackHeight(s, off);
        if (std::fabs(off) <= hw) return tr;
        const float w = smooth(1 - (std::fabs(off) - hw) / (reach - hw));
        return w * tr + (1 - w) * openGround(x, z);
    }

    void buildHeights() {
        const uint32_t n = samples();
        raw.assign(size_t(n) * n, 0);
        for (uint32_t z = 0; z < n; ++z)
            for (uint32_t x = 0; x < n; ++x) {
                const float h = heightAt(float(x) * g, float(z) * g);
                raw[size_t(z) * n + x] = uint16_t(std::clamp(std::lround(h * kRawPerUnit), 0L, 65535L));
            }
        // Grades between neighbouring samples away from the jump bumps.
        float worst = 0;
        for (uint32_t z = 0; z + 1 < n; ++z)
            for (uint32_t x = 0; x + 1 < n; ++x) {
                const size_t at = cellOf(float(x) * g, float(z) * g);
                if (std::fabs(fieldD[at]) < reach && onRamp(fieldS[at])) continue;
                const float h = sample(x, z);
                worst = std::max(
                    {worst, std::fabs(sample(x + 1, z) - h) / g, std::fabs(sample(x, z + 1) - h) / g});
            }
        stats.maxGradeOffRamps = worst;
    }
    float sample(uint32_t x, uint32_t z) const { return float(raw[size_t(z) * samples() + x]) / kRawPerUnit; }

    // The ground under (x, z) as the world model's terrain triangles give it (height up).
    float ground(float x, float z) const {
        const uint32_t n = samples();
        const float fx = std::clamp(x / g, 0.0f, float(n) - 1.001f),
                    fz = std::clamp(z / g, 0.0f, float(n) - 1.001f);
        const uint32_t cx = uint32_t(fx), cz = uint32_t(fz);
        const float lx = fx - float(cx), lz = fz - float(cz);
        const float h00 = sample(cx, cz), h10 = sample(cx + 1, cz), h01 = sample(cx, cz + 1),
                    h11 = sample(cx + 1, cz + 1);
        if (cz % 2 == 0) {
            if (lx + lz < 1) return h00 + lx * (h10 - h00) + lz * (h01 - h00);
            return h11 + (1 - lx) * (h01 - h11) + (1 - lz) * (h10 - h11);
        }
        if (lz < lx) return h00 + lx * (h10 - h00) + lz * (h11 - h10);
        return h00 + lz * (h01 - h00) + lx * (h11 - h01);
    }

    uint8_t typeAt(size_t at) const {
        const float off = fieldD[at], s = fieldS[at], hw = d.halfWidth, a = std::fabs(off);
        // Nothing is marked further out than the autoCrash patches (hw + 900 to hw + 1600).
        if (a >= reach || (a >= hw + 1600 && !inApron(s, off))) return offTrack();
        if (a <= hw + 800)
            for (size_t k = 0; k < checkpointS.size(); ++k)
                if (std::fabs(c.delta(s, checkpointS[k])) <= std::max(g, 150.0f))
                    return uint8_t(T_CHECKPOINT + k);
        for (const Zone& z : zones) {
            if (s < z.s0 || s > z.s1) continue;
            if (z.dmax >= 0 ? a <= z.dmax : (off > -z.dmax && off < -z.dmax + 700)) return z.type;
        }
        if (a > hw) return inApron(s, off) ? surfaceClass() : offTrack();
        const float t = c.delta(s, 0);
        if (t >= 0 && t <= 1200) return T_HOLESHOT;
        return surfaceClass();
    }
    void buildTypes() {
        types.resize(size_t(kMap) * kMap);
        for (size_t i = 0; i < types.size(); ++i) types[i] = typeAt(i);
        stats.checkpoints = uint32_t(checkpointS.size());
        stats.checkpointS = checkpointS;
    }

    Bytes typeMap() const {
        Writer table, rows;
        std::unordered_map<std::string, uint32_t> seen;
        for (uint32_t t = 0; t < 256; ++t)
            for (uint32_t r = 0; r < 112; ++r) {
                const uint32_t row = (t / 16) * 112 + r, col0 = (t % 16) * 112;
                std::string runs;
                uint32_t c0 = 0;
                while (c0 < 112) {
                    const uint8_t ty = types[size_t(row) * kMap + col0 + c0];
                    uint32_t c1 = c0 + 1;
                    while (c1 < 112 && types[size_t(row) * kMap + col0 + c1] == ty) ++c1;
                    runs.push_back(char(runs.empty() ? c1 - c0 - 1 : c1 - c0));
                    runs.push_back(char(ty));
                    c0 = c1;
                }
                auto [it, fresh] = seen.emplace(runs, uint32_t(rows.size()));
                if (fresh) rows.raw(runs.data(), runs.size());
                table.u32(it->second);
            }
        table.raw(rows.bytes.data(), rows.size());
        return table.bytes;
    }

    // -----------------------------------------------------------------------------------------------
    // Images.

    uint32_t groundColour() const {
        switch (d.worldType) {
        case WT_DESERT: return 0xD7B982;
        case WT_INDOOR:
        case WT_DARK_INDOOR: return 0x6E6E6E;
        case WT_WINTER: return 0xE6E6F0;
        case WT_SUNSET: return 0x78643C;
        case WT_FOREST: return 0x325A28;
        default: return 0x466E32;
        }
    }
    // 240 terrain colours in six groups of 40 shades: track, off track, wet, markers, dark, lines.
    std::vector<uint32_t> terrainPalette() const {
        const uint32_t base[6] = {d.worldType == WT_DESERT ? 0xC8AA6Eu : 0x785A3Cu,
                                  groundColour(),
                                  0x4A3A2Au,
                                  0x9A7A52u,
                                  0x202020u,
                                  0xE0E0E0u};
        std::vector<uint32_t> pal(256, 0x80808080u);
        for (int g6 = 0; g6 < 6; ++g6)
            for (int s = 0; s < 40; ++s) {
                const float f = 0.7f + 0.6f * float(s) / 39;
                uint32_t rgb = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const float v = float((base[g6] >> (16 - 8 * ch)) & 0xFF) * f;
                    rgb |= uint32_t(std::min(255.0f, v)) << (8 * ch);
                }
                pal[size_t(16 + g6 * 40 + s)] = 0x80000000u | rgb;
            }
        return pal;
    }
    static int groupOf(uint8_t t) {
        if (t < 8) return t == T_OIL ? 4 : 0;
        if (t >= 29 && t <= 36) return 2;
        if (t >= 58 && t <= 107) return 1;
        if (t == T_AUTOCRASH) return 4;
        if (t == T_SPECIAL) return 0;
        if (t >= 109 && t <= 120) return 3;
        return 5;
    }
    Bytes terrainBitmap(uint32_t tx, uint32_t tz, uint32_t j, uint32_t k) {
        BitmapImage bm;
        bm.width = bm.height = 32;
        bm.bitsPerPixel = 8;
        bm.id = bm.texName = "terrain";
        bm.palette = terrainPalette();
        const float span = 56 * g, x0 = float(tx * 4 + k) * span, z0 = float(tz * 4 + j) * span;
        for (uint32_t v = 0; v < 32; ++v)
            for (uint32_t u = 0; u < 32; ++u) {
                const float x = x0 + (float(u) + 0.5f) * span / 32, z = z0 + (float(v) + 0.5f) * span / 32;
                const int grp = groupOf(types[cellOf(x, z)]);
                const int shade =
                    12 + int(rng.next() % 20) + int(std::clamp((heightAt(x, z) - 800) / 40, -8.0f, 8.0f));
                bm.indices.push_back(uint8_t(16 + grp * 40 + std::clamp(shade, 0, 39)));
            }
        return writeFsBitmap(bm);
    }
    Bytes detailBitmap() {
        BitmapImage bm;
        bm.width = bm.height = 64;
        bm.bitsPerPixel = 8;
        bm.id = bm.texName = "detail";
        // Colours 0-15 carry the detail. The palette merge copies the first 64 stored bytes, which in the
        // GS's order of a 256-colour palette are colours 0-7 and 16-23: 16-23 repeat 8-15, so the terrain
        // palette gets all sixteen whichever way it is read, and the upload sends a whole palette.
        bm.palette.assign(256, 0x40808080u);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t v = 96 + 4 * i;
            bm.palette[i] = 0x40000000u | v << 16 | v << 8 | v;
        }
        for (uint32_t i = 8; i < 16; ++i) bm.palette[i + 8] = bm.palette[i];
        for (uint32_t i = 0; i < 64 * 64; ++i) bm.indices.push_back(uint8_t(rng.next() % 16));
        return writeFsBitmap(bm);
    }
    // The whole world at 256 pixels a side, as the display's map reads it: column u shows x = (u + 0.5)
    // / 256 of the world width, row r z = 1 - (r + 0.5) / 256 (the top row the far edge), so that north
    // is up on the screen. Land off the course is a faint shade, so the course stands out over any scene.
    Bytes mapBitmap() const {
        constexpr uint32_t kSide = 256, kCells = kMap / kSide; // 7 cells a pixel
        BitmapImage bm;
        bm.width = bm.height = kSide;
        bm.bitsPerPixel = 8;
        bm.id = bm.texName = "map";
        bm.palette.assign(256, 0);
        bm.palette[0] = 0x30203020u; // land
        bm.palette[1] = 0x80FFFFFFu; // track
        bm.palette[2] = 0x8000D0FFu; // checkpoints and the start, yellow
        bm.palette[3] = 0x80FF8040u; // ramps, blue
        for (uint32_t r = 0; r < kSide; ++r)
            for (uint32_t u = 0; u < kSide; ++u) {
                const uint8_t t =
                    types[size_t((kSide - 1 - r) * kCells + kCells / 2) * kMap + u * kCells + kCells / 2];
                bm.indices.push_back(t >= T_CHECKPOINT || t == T_HOLESHOT     ? 2
                                     : (t >= 111 && t <= 123 && t != T_NITRO) ? 3
                                     : groupOf(t) == 1                        ? 0
                                                                              : 1);
            }
        return writeFsBitmap(bm);
    }

    // Level-1 data of subtile (tx, tz, j, k).
    Bytes lod1Image(uint32_t tx, uint32_t tz, uint32_t j, uint32_t k) const {
        std::vector<uint32_t> keep;
        for (uint32_t i = 0; i < TERRAIN_LOD1_SIDE; ++i) keep.push_back(std::min(55u, i * TERRAIN_LOD1_STEP));
        keep.back() = 55;
        const uint32_t gx = 224 * tx + 56 * k, gz = 224 * tz + 56 * j;
        std::vector<TerrainStrip> strips;
        for (uint32_t i = 0; i + 1 < TERRAIN_LOD1_SIDE; ++i) {
            TerrainStrip strip;
            for (uint32_t col : keep)
                for (uint32_t r : {keep[i], keep[i + 1]}) {
                    const uint16_t h = raw[size_t(gz + r) * samples() + gx + col];
                    strip.push_back(col | uint32_t(h & 0xFF) << 8 | r << 16 | uint32_t(h >> 8) << 24);
                }
            strips.push_back(strip);
        }
        return writeTerrainLod1(strips, 56 * g, 65535 / kRawPerUnit);
    }

    // -----------------------------------------------------------------------------------------------
    // Objects.

    static GeoModel box(float sx, float sy, float sz, uint32_t colour, uint32_t texSize) {
        const uint32_t faces[6] = {colour, colour, colour, colour, colour, colour};
        GeoModel m = makeCube(1.0f, faces);
        m.materials[0].bitmap =
            makeCheckerBitmap(texSize, 0x80000000u | colour, 0x80FFFFFFu, texSize > 16 ? 8 : 4);
        m.materials[0].bitmap.id = m.materials[0].bitmap.texName = "box";
        for (auto& strip : m.materials[0].strips)
            for (auto& v : strip) v.x *= sx, v.y = (v.y - 0.5f) * sy, v.z *= sz;
        return m;
    }
    static GeoModel gate(float span, float tall, uint32_t colour) {
        GeoModel m = box(60, tall, 60, colour, 16);
        auto& strips = m.materials[0].strips;
        const auto post = strips;
        strips.clear();
        for (float dx : {-span / 2, span / 2})
            for (auto s : post) {
                for (auto& v : s) v.x += dx;
                strips.push_back(s);
            }
        const GeoModel banner = box(span, 120, 40, 0xFFFFFF, 16);
        for (auto s : banner.materials[0].strips) {
            for (auto& v : s) v.y -= tall - 120;
            strips.push_back(s);
        }
        return m;
    }
    // The type's box as its hull: standing on y = 0, rising to -sy (model units).
    static Bytes hull(const ObjType& o) {
        return writeHull({boxHull(o.sx / 2, o.sy / 2, o.sz / 2, 0, -o.sy / 2, 0)});
    }

    Placement onCourse(float s, float off, float lift) const {
        const size_t i = c.index(s);
        const float x = c.px[i] - c.fz[i] * off, z = c.pz[i] + c.fx[i] * off;
        return {x, -(ground(x, z) + lift), z, std::atan2(-c.fx[i], -c.fz[i])};
    }
    // The yaw that turns a type's x axis across the course at s.
    float acrossYaw(float s) const {
        const size_t i = c.index(s);
        return std::atan2(-c.fx[i], -c.fz[i]);
    }

    std::vector<ObjType> objectTypes() {
        const float hw = d.halfWidth, L = c.length;
        const bool arena = d.kind() == WorldKind::Arena;
        std::vector<ObjType> t;
        // 0: one large static object standing over a subtile edge, away from the course.
        ObjType big = objType(OBJ_STATIC, 700, 500, 700, 0x707070, 3, true);
        const float span = 56 * g;
        for (uint32_t e = 1; e < 4 * side && big.at.empty(); ++e)
            for (uint32_t q = 1; q < 4 * side && big.at.empty(); ++q) {
                const float x = float(e) * span + 2 * g, z = float(q) * span + span / 2;
                if (x < 1500 || z < 1500 || x > width - 1500 || z > width - 1500) continue;
                if (std::fabs(fieldD[cellOf(x, z)]) < reach + 700) continue;
                big.at.push_back({x, -ground(x, z), z, 0});
            }
        if (big.at.empty()) throw std::invalid_argument(d.name + ": no room for the large object");
        t.push_back(big);
        // 1-3: trackside scenery with streamed collision.
        ObjType bales = objType(OBJ_STATIC33, 200, 100, 120, 0xC8B040, 1, true);
        ObjType tyres = objType(OBJ_STATIC34, 120, 120, 120, 0x202020, 2, true);
        ObjType posts = objType(OBJ_STATIC35, 40, 300, 40, 0xE0E0E0, 1, true);
        for (float s = 1500; s < L - 1500; s += 3000) {
            const float off = (int(s / 3000) & 1) ? hw + 300 : -(hw + 300);
            if (onRamp(s) || keepClear(s, off) || keepClear(s + 700, hw + 200)) continue;
            Placement p = onCourse(s, off, 0);
            p.yaw = acrossYaw(s) + kPi / 2;
            bales.at.push_back(p);
            posts.at.push_back(onCourse(s + 700, hw + 200, 0));
        }
        for (float s = 2200; s < L; s += 7000)
            if (!keepClear(s, -(hw + 500))) tyres.at.push_back(onCourse(s, -(hw + 500), 0));
        t.push_back(bales), t.push_back(tyres), t.push_back(posts);
        // 4: scenery without physics: trees outdoors, flags in the arenas.
        ObjType trees =
            objType(OBJ_SCENERY, 120, arena ? 600.0f : 900.0f, 120, arena ? 0xD02020u : 0x206020u, 2, false);
        for (int i = 0; i < (arena ? 12 : 60); ++i) {
            const float x = rng.unit() * (width - 2000) + 1000, z = rng.unit() * (width - 2000) + 1000;
            if (std::fabs(fieldD[cellOf(x, z)]) < hw + 800) continue;
            trees.at.push_back({x, -ground(x, z), z, rng.unit() * 2 * kPi});
        }
        if (trees.at.empty()) trees.at.push_back(onCourse(L / 2, hw + 900, 0));
        t.push_back(trees);
        // 5: a static object with its own view and an ambient sound (loudspeakers, a generator).
        ObjType amb = objType(OBJ_AMBIENT, 200, 300, 200, 0x303060, 1, true);
        amb.ambSound = kWorldAmbientSoundByte;
        for (float f : {0.25f, 0.75f})
            amb.at.push_back(
                onCourse(L * f + (keepClear(L * f, -(hw + 900)) ? kApronTo : 0), -(hw + 900), 0));
        t.push_back(amb);
        // 6: movable barrels.
        ObjType barrels = objType(OBJ_MOVABLE, 80, 120, 80, 0x2040C0, 1, true);
        barrels.mass = 30;
        for (float s = 4000; s < L - 2000; s += 9000)
            if (!keepClear(s, hw - 150)) barrels.at.push_back(onCourse(s, hw - 150, 0));
        t.push_back(barrels);
        // 7, 8: jump and landing triggers across the track at each bump.
        ObjType jt = objType(OBJ_JUMP, 2 * hw, 400, 300, 0xFF0000, 1, true);
        ObjType lt = objType(OBJ_LANDING, 2 * hw, 400, 600, 0x00FF00, 1, true);
        for (const Bump& b : bumps) {
            Placement p = onCourse((b.up0 + b.lip) / 2, 0, 0);
            p.yaw = acrossYaw(b.up0);
            jt.at.push_back(p);
            const float land = b.lip + 2300; // where the assisted jumps come down
            Placement q = onCourse(land, 0, 0);
            q.yaw = acrossYaw(land);
            lt.at.push_back(q);
        }
        if (jt.at.empty()) { // courses without bumps still carry both trigger types
            jt.at.push_back(onCourse(L / 3, 0, 0));
            lt.at.push_back(onCourse(L / 3 + 1500, 0, 0));
        }
        t.push_back(jt), t.push_back(lt);
        // 9: pickups along the line, in several subtiles.
        // A trail's pickups are wide (400, ground to 200 up) and lie on the line, off the jumps (the air
        // goes over them), so that riding the line takes them.
        const bool trail = d.pickupStep > 0;
        ObjType pick = trail ? objType(OBJ_PICKUP, 400, 200, 400, 0xFFD000, 1, true)
                             : objType(OBJ_PICKUP, 100, 100, 100, 0xFFD000, 1, true);
        if (trail) {
            for (float s = 1000; s < L - 500; s += d.pickupStep)
                if (!onRamp(s) && !keepClear(s, 0)) pick.at.push_back(onCourse(s, 0, 100));
        } else {
            for (float s = 3500; s < L - 2000; s += std::max(2500.0f, L / 12))
                if (!keepClear(s, 300)) pick.at.push_back(onCourse(s, 300, 90));
        }
        t.push_back(pick);
        // Gates, one type each, then the finish gate.
        if (d.kind() == WorldKind::Desert) {
            // A gate's bounds (span plus its 60-wide posts) are 300 wider than the track: the 150 a bike
            // must keep from either end leaves the whole track width.
            for (float s : gateS) {
                ObjType gt = objType(OBJ_GATE, 2 * hw + 240, 600, 200, 0x0060FF, 2, false);
                gt.at.push_back(onCourse(s, 0, 0));
                gt.at.back().yaw = acrossYaw(s);
                t.push_back(gt);
            }
            ObjType fin = objType(OBJ_FINISH, 2 * hw + 240, 700, 200, 0xFF2020, 2, false);
            fin.at.push_back(onCourse(L - 1200, 0, 0));
            fin.at.back().yaw = acrossYaw(L - 1200);
            t.push_back(fin);
        }
        return t;
    }

    Bytes geometry(const ObjType& o, uint32_t lod) const {
        const uint32_t tex = lod == 0 ? 32 : lod == 1 ? 16 : 8;
        if (o.code == OBJ_GATE || o.code == OBJ_FINISH) return writeGeometryImage(gate(o.sx, o.sy, o.colour));
        if (o.code == OBJ_SCENERY && d.kind() != WorldKind::Arena && lod == 0) {
            GeoModel m = box(o.sx, o.sy * 0.4f, o.sz, 0x604020, tex); // trunk and crown
            const GeoModel crown = box(o.sx * 4, o.sy * 0.6f, o.sz * 4, o.colour, tex);
            for (auto s : crown.materials[0].strips) {
                for (auto& v : s) v.y -= o.sy * 0.4f;
                m.materials[0].strips.push_back(s);
            }
            return writeGeometryImage(m);
        }
        return writeGeometryImage(box(o.sx, o.sy, o.sz, o.colour, tex));
    }

    // -----------------------------------------------------------------------------------------------
    // Label 0: header, placements, cameras, splines; type records; awards.

    Bytes header(const std::vector<ObjType>& objs) const {
        Writer w;
        for (uint32_t t = 0; t < 16; ++t) {
            if (t < side * side)
                w.u16(uint16_t(t % side)), w.u16(uint16_t(t / side));
            else
                w.u16(0xFFFF), w.u16(0xFFFF);
        }
        w.f32(kScaleY), w.f32(float(d.scaleXZ)), w.u8(uint8_t(objs.size())), w.u8(d.worldType), w.zeros(6);
        const float tileSize = 224 * g, subSize = 56 * g;
        for (const ObjType& o : objs) {
            std::vector<std::vector<const Placement*>> per(size_t(side * side * 16));
            for (const Placement& p : o.at) {
                const uint32_t tx = std::min(side - 1, uint32_t(std::max(0.0f, p.x) / tileSize));
                const uint32_t tz = std::min(side - 1, uint32_t(std::max(0.0f, p.z) / tileSize));
                const uint32_t k = std::min(3u, uint32_t((p.x - float(tx) * tileSize) / subSize));
                const uint32_t j = std::min(3u, uint32_t((p.z - float(tz) * tileSize) / subSize));
                per[size_t(16 * (tx + tz * side) + 4 * j + k)].push_back(&p);
            }
            for (const auto& block : per) {
                w.u32(uint32_t(block.size())), w.zeros(12);
                for (const Placement* p : block) {
                    w.f32(p->x), w.f32(p->y), w.f32(p->z), w.f32(0);
                    w.f32(std::cos(p->yaw / 2)), w.f32(0), w.f32(std::sin(p->yaw / 2)), w.f32(0);
                }
            }
        }
        // Camera stands along the course, fixed and turning in turn, looking at the track.
        const bool arena = d.kind() == WorldKind::Arena;
        const uint32_t cams = std::clamp(uint32_t(c.length / 6000), 4u, 16u);
        for (uint32_t k = 0; k < cams; ++k) {
            const float s = c.length * (float(k) + 0.5f) / float(cams);
            const float off = (k & 1 ? 1 : -1) * (d.halfWidth + (arena ? 700.0f : 1200.0f));
            const Placement at = onCourse(s, off, 500);
            const Placement look = onCourse(s + 1500, 0, 100);
            float dx = look.x - at.x, dy = look.y - at.y, dz = look.z - at.z;
            const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
            w.f32(at.x), w.f32(at.y), w.f32(at.z), w.f32(0);
            w.f32(dx / l), w.f32(dy / l), w.f32(dz / l), w.f32(0);
            w.s32(k & 1 ? 2 : 1), w.zeros(12);
        }
        w.zeros(48); // closing record, camType 0
        // Nine lines: the way-point line on the centre, then the computer riders' lines inside the track.
        // Their speed values are percent of a bike's top speed (the riders' target speeds): 100 on the
        // straights of the fastest lines, less in the turns and over the bumps, the beginners' lines
        // slowest.
        // Each line runs once round and on over its first kLoopOverlap way points, its last way point lying
        // where way point kLoopOverlap lies: that is its loop point, so a way time or a look-ahead that runs
        // off the end carries on at the same place (the point at time 0 itself cannot be evaluated). The
        // lap way point is way point n, the start line come round again: the grid (way times from 1) lies
        // short of it, so the lines do not start lapped, a lap counts at the start line, and the way
        // times past it up to the wrap read as the new lap's start, so progress rises all round the lap.
        const float zFlip = side == 2 ? 447.0f : side == 3 ? 671.0f : 895.0f;
        const uint32_t n = lineKnots(), total = n + kLoopOverlap + 1;
        for (uint32_t line = 0; line < 9; ++line) {
            w.u16(uint16_t(total)), w.u16(uint16_t(kLoopOverlap)), w.u16(uint16_t(n)), w.u16(0);
            for (uint32_t i = 0; i < total; ++i) {
                const float s = c.length * float(i % n) / float(n);
                const Placement p = onCourse(s, kLineOffset[line] * d.halfWidth, 0);
                w.f32(p.x / g), w.f32(-p.y / 100), w.f32(zFlip - p.z / g), w.f32(lineSpeed(line, s));
            }
            w.zeros(size_t(12) * total); // no tangent tweaks
        }
        return w.bytes;
    }
    // Way points once round a line (about 600 apart), and those it runs on past the start line.
    static constexpr uint32_t kLoopOverlap = 1;
    uint32_t lineKnots() const { return std::max(8u, uint32_t(c.length / 600)); }
    // The course's lap time at full throttle (seconds, the award times' base): kFullSpeed world units a
    // second on the straights, slower where it banks into a turn and over the bumps.
    static constexpr float kFullSpeed = 3200;
    float speedAt(float s) const {
        const size_t i = c.index(s);
        const float curve = std::fabs(d.bank > 0 ? c.bank[i] / d.bank : 0);
        return (onRamp(s) ? 2200.0f : kFullSpeed) - 600.0f * curve;
    }
    float lapTime() const {
        float t = 0;
        for (float s = 0; s < c.length; s += 100) t += 100 / speedAt(s);
        return t;
    }
    // The nine lines by SplineType: the way-point line on the centre, then the beginner, medium, advanced
    // and extra lines in pairs, each offset across the track (fractions of the half width, positive right)
    // and ridden at a share of what the bike holds there, the beginners' least.
    static constexpr float kLineOffset[9] = {0, 0.45f, -0.45f, 0.3f, -0.3f, 0.15f, -0.15f, 0.05f, -0.05f};
    static constexpr float kLinePace[9] = {1, 0.8f, 0.8f, 0.9f, 0.9f, 1, 1, 1, 1};
    // A mid bike's top speed (world units a second, 100 percent of the lines' speed values), the sideways
    // acceleration it holds through a turn on the computer riders' full-lock steering, and what it brakes
    // at, both in world units a second squared. Faster through the turns, the riders' full lock leans the
    // bikes past 75 degrees, where both wheels read sunk and the bike crashes as stuck.
    static constexpr float kTopSpeed = 3700, kTurnGrip = 700, kBraking = 1000;
    // The jumps are taken at 69 percent (about 2550 a second: the assisted take-off speeds).
    static constexpr float kJumpPercent = 69;
    // The schedules about a line's lap: a rider riding its line at its speed values stays between them.
    static constexpr float kFastestLap = 0.85f, kSlowestLap = 1.4f;
    // Radius of a line (offset off, world units) at course distance s: the circle through its points 400
    // before, at and 400 after s.
    float lineRadius(float s, float off) const {
        const Placement a = onCourse(s - 400, off, 0), b = onCourse(s, off, 0), e = onCourse(s + 400, off, 0);
        const float abx = b.x - a.x, abz = b.z - a.z, bex = e.x - b.x, bez = e.z - b.z;
        const float cross = std::fabs(abx * bez - abz * bex);
        if (cross < 1e-3f) return kFar;
        const float ab = std::hypot(abx, abz), be = std::hypot(bex, bez),
                    ae = std::hypot(e.x - a.x, e.z - a.z);
        return ab * be * ae / (2 * cross);
    }
    // What a mid bike holds at s on a line of offset off (world units a second): the turn's grip limit,
    // lowered ahead of a tighter turn or a jump by what the bike can brake away over the distance to it.
    float holdSpeed(float s, float off) const {
        float v = kTopSpeed;
        for (float ahead = 0; ahead <= 2400; ahead += 100) {
            float limit = std::sqrt(kTurnGrip * lineRadius(s + ahead, off));
            if (onRamp(std::fmod(s + ahead, c.length)))
                limit = std::min(limit, kTopSpeed * kJumpPercent / 100);
            v = std::min(v, std::sqrt(limit * limit + 2 * kBraking * ahead));
        }
        return std::min(v, kTopSpeed);
    }
    // The speed value of a line's way point at s: percent of the top speed.
    float lineSpeed(uint32_t line, float s) const {
        return 100 * kLinePace[line] * holdSpeed(s, kLineOffset[line] * d.halfWidth) / kTopSpeed;
    }
    // A line's lap at its speed values (seconds): its length over its speeds, in steps of 100 along the
    // course.
    float lineLapTime(uint32_t line) const {
        float t = 0;
        const float off = kLineOffset[line] * d.halfWidth;
        for (float s = 0; s < c.length; s += 100) {
            const Placement a = onCourse(s, off, 0), b = onCourse(s + 100, off, 0);
            t += std::hypot(b.x - a.x, b.z - a.z) / (lineSpeed(line, s + 50) / 100 * kTopSpeed);
        }
        return t;
    }

    Bytes typeRecords(const std::vector<ObjType>& objs) const {
        Writer w;
        for (size_t i = 0; i < objs.size(); ++i) {
            const ObjType& o = objs[i];
            uint8_t count = 1;
            if (o.code == OBJ_GATE) {
                count = uint8_t(gateS.size());
                if (i > 0 && objs[i - 1].code == OBJ_GATE) continue; // one record serves every gate type
            }
            w.u8(uint8_t(i + 1)), w.u8(o.code), w.u8(o.hitSound), w.u8(o.ambSound);
            w.f32(o.friction), w.f32(o.elasticity), w.u16(o.mass), w.u8(count), w.u8(0);
        }
        // The computer riders' schedules, codes 30 to 32 for difficulties 1 to 3: the fastest and the slowest
        // lap (seconds) about the lap of the difficulty's line (beginner, medium, advanced). A rider ahead of
        // the fastest slows down, one behind the slowest speeds up.
        for (uint32_t k = 0; k < 3; ++k) {
            const float lap = lineLapTime(1 + 2 * k);
            w.u8(0), w.u8(uint8_t(30 + k)), w.u8(0), w.u8(0), w.f32(lap * kFastestLap),
                w.f32(lap * kSlowestLap), w.u16(0);
            w.u8(1), w.u8(0);
        }
        w.zeros(16); // the closing record, objType 0
        return w.bytes;
    }

    Bytes award(uint32_t language, uint32_t pickups) const;
};

// Award texts by TRACK_BONUS_TYPE (0-9), per language: English, Spanish, Italian, German, French. %g
// takes the value.
struct AwardText {
    const char* flavor[5];
    const char* rec[5];
};
const AwardText kAwardTexts[10] = {
    {{"Take the hole shot", "Toma la salida en cabeza", "Prendi la partenza in testa", "Hol dir den Holeshot",
      "Prends le holeshot"},
     {"Hole shot!", "Salida en cabeza!", "Partenza in testa!", "Holeshot!", "Holeshot !"}},
    {{"Ride a lap under %g seconds", "Vuelta en menos de %g segundos", "Giro sotto i %g secondi",
      "Runde unter %g Sekunden", "Tour en moins de %g secondes"},
     {"Fast lap!", "Vuelta rapida!", "Giro veloce!", "Schnelle Runde!", "Tour rapide !"}},
    {{"Finish the race under %g seconds", "Termina en menos de %g segundos", "Finisci sotto i %g secondi",
      "Ziel unter %g Sekunden", "Course en moins de %g secondes"},
     {"Fast race!", "Carrera rapida!", "Gara veloce!", "Schnelles Rennen!", "Course rapide !"}},
    {{"Stay %g seconds in the air", "Vuela %g segundos", "Vola per %g secondi", "%g Sekunden in der Luft",
      "Vole %g secondes"},
     {"Big air!", "Gran salto!", "Gran salto!", "Weiter Sprung!", "Grand saut !"}},
    {{"Land stunt number %g", "Haz la acrobacia %g", "Esegui l'acrobazia %g", "Stunt Nummer %g",
      "Reussis la figure %g"},
     {"Stunt landed!", "Acrobacia!", "Acrobazia!", "Stunt geschafft!", "Figure reussie !"}},
    {{"Land %g stunts", "Haz %g acrobacias", "Esegui %g acrobazie", "%g Stunts", "Reussis %g figures"},
     {"Stunt count!", "Acrobacias!", "Acrobazie!", "Stunts geschafft!", "Figures reussies !"}},
    {{"Chain a combo of %g", "Combo de %g", "Combo da %g", "Kombo aus %g", "Combo de %g"},
     {"Combo!", "Combo!", "Combo!", "Kombo!", "Combo !"}},
    {{"Score %g stunt points", "Consigue %g puntos", "Fai %g punti", "%g Stuntpunkte", "Marque %g points"},
     {"Stunt score!", "Puntuacion!", "Punteggio!", "Punktzahl!", "Score !"}},
    {{"Find all %g icons", "Encuentra los %g iconos", "Trova le %g icone", "Finde alle %g Symbole",
      "Trouve les %g icones"},
     {"All icons found!", "Todos los iconos!", "Tutte le icone!", "Alle Symbole!", "Toutes les icones !"}},
    {{"Clear the target jump", "Supera el salto", "Supera il salto", "Schaff den Zielsprung",
      "Franchis le saut"},
     {"Target jump!", "Salto logrado!", "Salto riuscito!", "Zielsprung!", "Saut reussi !"}},
};

Bytes Builder::award(uint32_t language, uint32_t pickups) const {
    struct Entry {
        int32_t type;
        float value;
    };
    // Lap and race times 20% over the line's own lap time, which a scripted rider at full throttle beats.
    const float lap = lapTime();
    std::vector<Entry> e;
    const bool freestyle = d.name[0] == 'f';
    if (freestyle)
        e = {{7, 5000}, {5, 10}, {6, 3}, {4, 2}, {8, float(pickups)}};
    else if (d.kind() == WorldKind::Desert)
        e = {{0, 0}, {1, std::round(lap * 1.2f)}, {3, 2}, {8, float(pickups)}, {9, 0}};
    else if (d.kind() == WorldKind::Arena)
        e = {{0, 0}, {1, std::round(lap * 1.2f)}, {3, 1.5f}, {8, float(pickups)}, {9, 0}};
    else
        e = {{0, 0}, {1, std::round(lap * 1.2f)}, {2, std::round(lap * 3.6f)}, {3, 2}, {8, float(pickups)}};
    Writer w;
    for (const Entry& x : e) w.s32(x.type);
    for (const Entry& x : e) w.f32(x.value);
    for (int pass = 0; pass < 2; ++pass)
        for (const Entry& x : e) {
            char text[100] = {};
            if (x.type >= 0) {
                const AwardText& t = kAwardTexts[x.type];
                std::string msg = pass ? t.rec[language] : t.flavor[language];
                const size_t at = msg.find("%g");
                if (at != std::string::npos) {
                    char num[32];
                    std::snprintf(num, sizeof num, "%g", double(x.value));
                    msg.replace(at, 2, num);
                }
                std::memcpy(text, msg.data(), std::min(msg.size(), sizeof text - 1));
            }
            w.raw(text, sizeof text);
        }
    return w.bytes;
}

} // namespace

WorldKind TrackDesc::kind() const {
    if (worldType == WT_DESERT) return WorldKind::Desert;
    if (worldType == WT_INDOOR || worldType == WT_DARK_INDOOR) return WorldKind::Arena;
    return WorldKind::Outdoor;
}

std::vector<TrackDesc> parseTrackDescs(const std::string& text) {
    std::vector<TrackDesc> out;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        TrackDesc d;
        std::string type;
        if (!(ls >> d.name)) continue;
        float tiles, scale;
        if (!(ls >> type >> tiles >> scale >> d.rx >> d.rz >> d.lobes >> d.amp >> d.phase >> d.halfWidth >>
              d.bank >> d.hills))
            fail("tracks.txt line %d: expected name, type and eleven numbers", lineNo);
        const auto wt = std::find(std::begin(kWorldTypes), std::end(kWorldTypes), type);
        if (wt == std::end(kWorldTypes))
            fail("tracks.txt line %d: unknown world type %s", lineNo, type.c_str());
        d.worldType = uint8_t(wt - std::begin(kWorldTypes));
        d.tiles = uint32_t(tiles), d.scaleXZ = uint32_t(scale);
        if ((d.tiles != 4 && d.tiles != 9 && d.tiles != 16) || float(d.tiles) != tiles)
            fail("tracks.txt line %d: a world has 4, 9 or 16 tiles", lineNo);
        if (d.scaleXZ < 1 || float(d.scaleXZ) != scale)
            fail("tracks.txt line %d: scaleXZ is a whole number", lineNo);
        std::string tok;
        while (ls >> tok) {
            if (tok.rfind("jump:", 0) == 0) {
                const auto k = std::find_if(std::begin(kTakeoffs), std::end(kTakeoffs),
                                            [&](const TakeoffKind& t) { return tok.substr(5) == t.name; });
                if (k == std::end(kTakeoffs))
                    fail("tracks.txt line %d: unknown take-off %s", lineNo, tok.c_str());
                d.jumps.push_back(k->type);
            } else if (tok == "stadium") {
                d.stadium = true;
            } else if (tok.rfind("apron:", 0) == 0) {
                d.apron = std::stof(tok.substr(6));
                if (!(d.apron > d.halfWidth))
                    fail("tracks.txt line %d: an apron is wider than the track", lineNo);
            } else if (tok.rfind("pickups:", 0) == 0) {
                d.pickupStep = std::stof(tok.substr(8));
                if (!(d.pickupStep >= 200)) fail("tracks.txt line %d: pickups at least 200 apart", lineNo);
            } else if (tok.rfind("gates:", 0) == 0) {
                d.gates = uint32_t(std::stoul(tok.substr(6)));
                if (d.gates < 1 || d.gates > 24) fail("tracks.txt line %d: 1 to 24 gates", lineNo);
            } else {
                fail("tracks.txt line %d: unknown item %s", lineNo, tok.c_str());
            }
        }
        if (d.kind() == WorldKind::Desert && d.gates == 0)
            fail("tracks.txt line %d: a desert course has gates", lineNo);
        if (d.stadium && !(d.rx > d.rz)) fail("tracks.txt line %d: a stadium is longer than wide", lineNo);
        d.seed = uint32_t(out.size() + 1);
        out.push_back(d);
    }
    return out;
}

// The course and its features.
static void layOut(Builder& b, const TrackDesc& d) {
    b.side = d.tiles == 16 ? 4 : d.tiles == 9 ? 3 : 2;
    b.g = float(d.scaleXZ);
    b.width = float(224 * b.side) * b.g;
    b.stretch = d.tiles == 16 ? 1.0f : d.tiles == 9 ? 4.0f / 3.0f : 2.0f;
    b.mc = b.width / float(kMap);
    b.reach = std::max(d.halfWidth + (d.kind() == WorldKind::Arena ? 2000.0f : 2500.0f), d.apron + 500);
    for (float& p : b.hillPhase) p = b.rng.unit() * 2 * kPi;
    b.layoutCourse();
    b.layoutFeatures();
    b.levelJumps();
}

std::vector<RampLayout> rampLayouts(const TrackDesc& d) {
    Builder b(d);
    layOut(b, d);
    return b.ramps;
}

TrackWorld buildTrackWorld(const TrackDesc& d) {
    Builder b(d);
    layOut(b, d);
    b.buildField();
    b.buildHeights();
    b.buildTypes();
    const std::vector<ObjType> objs = b.objectTypes();

    PackedFile pf;
    pf.beginLabel(0);
    pf.add(b.header(objs));
    pf.add(b.typeRecords(objs));
    uint32_t pickups = 0, pickupBlocks = 0;
    for (const ObjType& o : objs)
        if (o.code == OBJ_PICKUP) pickups += uint32_t(o.at.size());
    for (uint32_t lang = 0; lang < 5; ++lang) pf.add(b.award(lang, pickups));

    const uint32_t n = b.samples();
    pf.beginLabel(1);
    for (uint32_t t = 0; t < d.tiles; ++t) {
        const uint32_t tx = t % b.side, tz = t / b.side;
        Writer w;
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t k = 0; k < 4; ++k)
                for (uint32_t r = 0; r < 56; ++r) {
                    w.zeros(16); // the row's VIF tag, written at load
                    const size_t row = size_t(224 * tz + 56 * j + r) * n + 224 * tx + 56 * k;
                    for (uint32_t col = 0; col < 56; ++col) w.u16(b.raw[row + col]);
                }
        pf.add(w.bytes);
    }
    pf.beginLabel(2);
    pf.add(b.detailBitmap());
    {
        const uint32_t sky[6] = {0xC08040, 0xC08040, 0xE0A060, 0x806040, 0xC08040, 0xC08040};
        GeoModel m = makeCube(200000.0f, sky);
        pf.add(writeGeometryImage(m));
    }
    pf.add(b.mapBitmap());
    pf.beginLabel(3);
    for (uint32_t t = 0; t < d.tiles; ++t)
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t k = 0; k < 4; ++k) pf.add(b.terrainBitmap(t % b.side, t / b.side, j, k));
    pf.beginLabel(4);
    pf.add(b.typeMap());
    pf.beginLabel(5);
    for (uint32_t t = 0; t < d.tiles; ++t)
        for (uint32_t j = 0; j < 4; ++j)
            for (uint32_t k = 0; k < 4; ++k) pf.add(b.lod1Image(t % b.side, t / b.side, j, k));
    pf.beginLabel(6);
    if (d.kind() != WorldKind::Arena) { // the out-of-bounds tile: a plain patch of open land
        const float tile = 224 * b.g;
        GeoModel m = makeGroundPatch(8, tile / 8);
        for (auto& s : m.materials[0].strips)
            for (auto& v : s) v.x -= tile / 2, v.z -= tile / 2, v.y = -800;
        pf.add(writeGeometryImage(m));
    }
    pf.beginLabel(7);
    if (d.kind() == WorldKind::Arena) { // stands around the arena floor, one hull piece a wall
        // The race puts the arena at the world's middle, (w / 2, y, w / 2), with y -750 on f01.bin and 0
        // on every other arena: the walls are modelled about that middle, and f01's 750 lower (y down),
        // so that every arena's stands line the world's edges from its floor.
        const float w = b.width, t = 300, h = 1500, e = w / 2;
        const float lift = d.name == "f01.bin" ? 750.0f : 0.0f;
        const float walls[4][4] = {
            {-e, e, -e, t - e}, {-e, e, e - t, e}, {-e, t - e, -e, e}, {e - t, e, -e, e}};
        GeoModel m;
        std::vector<HullMesh> pieces;
        for (const auto& wl : walls) {
            GeoModel bx = Builder::box(wl[1] - wl[0], h, wl[3] - wl[2], 0x505068, 32);
            for (auto& s : bx.materials[0].strips)
                for (auto& v : s) v.x += (wl[0] + wl[1]) / 2, v.z += (wl[2] + wl[3]) / 2, v.y += lift - 800;
            if (m.materials.empty())
                m = bx;
            else
                for (auto& s : bx.materials[0].strips) m.materials[0].strips.push_back(s);
            pieces.push_back(boxHull((wl[1] - wl[0]) / 2, (h + 200) / 2, (wl[3] - wl[2]) / 2,
                                     (wl[0] + wl[1]) / 2, lift - 800 - h / 2 + 100, (wl[2] + wl[3]) / 2));
        }
        pf.add(writeGeometryImage(m));
        pf.add(writeHull(pieces));
    }
    for (size_t i = 0; i < objs.size(); ++i) {
        pf.beginLabel(uint32_t(8 + 2 * i));
        for (uint32_t l = 0; l < objs[i].lods; ++l) pf.add(b.geometry(objs[i], l));
        pf.beginLabel(uint32_t(9 + 2 * i));
        if (objs[i].hull) pf.add(Builder::hull(objs[i]));
    }
    pf.beginLabel(uint32_t(8 + 2 * objs.size()));

    TrackWorld out;
    out.file = pf.bytes();
    out.stats = b.stats;
    out.stats.length = b.c.length;
    out.stats.pickups = pickups;
    for (const ObjType& o : objs)
        if (o.code == OBJ_PICKUP) {
            std::vector<int> seen;
            for (const Placement& p : o.at) {
                const int st = int(p.x / (56 * b.g)) + 1000 * int(p.z / (56 * b.g));
                if (std::find(seen.begin(), seen.end(), st) == seen.end()) seen.push_back(st);
            }
            pickupBlocks = uint32_t(seen.size());
        }
    out.stats.pickupSubtiles = pickupBlocks;
    out.stats.objectTypes = uint32_t(objs.size());
    out.stats.cameras = std::clamp(uint32_t(b.c.length / 6000), 4u, 16u);
    out.stats.wayPoints = std::max(8u, uint32_t(b.c.length / 600));
    // The start grid: the spread of the ground over +-1200 beside the line, from 2000 behind to 500 after.
    float lo = kFar, hi = -kFar;
    for (float s = -2000; s <= 500; s += 100)
        for (float off = -1200; off <= 1200; off += 100) {
            const Placement p = b.onCourse(s, off, 0);
            lo = std::min(lo, -p.y), hi = std::max(hi, -p.y);
        }
    out.stats.maxStartSlope = hi - lo;
    return out;
}

} // namespace mkdisc
