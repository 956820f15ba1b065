// The racers' models and motions (rider_bike.h).
#include "rider_bike.h"

#include <cmath>

namespace mkdisc {
namespace {

// One row of a skeleton table. The row's position is the bone number that parents, motions and
// vertices refer to, so inserting or moving a row means renumbering all of those.
struct Joint {
    const char* name;
    int parent;
    float x, y, z;    // joint, model space (cm, y up, z forward, x > 0 the rider's left)
    float tx, ty, tz; // tip of a bone without children, relative to its joint
    float r;          // half width of its box
};

// Bike: chassis at the root, wheels of radius 33 on y = 33, wheelbase 144.
const Joint kBike[kBikeBones] = {
    {"chassis", -1, 0, 60, 0, 0, 0, 0, 14},     {"frame", 0, 0, 75, 10, 0, 0, 0, 10},
    {"steerhead", 1, 0, 95, 45, 0, 0, 0, 6},    {"frontslider", 2, 0, 60, 62, 0, 0, 0, 4},
    {"frontwheel", 3, 0, 33, 72, 0, 0, 0, 0},   {"bars", 2, 0, 105, 42, 0, 0, 0, 4},
    {"seat", 1, 0, 88, -20, 0, 0, -30, 9},      {"engine", 0, 0, 50, 5, 0, 0, 12, 12},
    {"exhaust", 0, 12, 70, -40, 0, -5, -30, 4}, {"rearframe", 1, 0, 80, -50, 0, 0, -25, 7},
    {"swingarm", 0, 0, 45, -5, 0, 0, 0, 5},     {"rearwheel", 10, 0, 33, -72, 0, 0, 0, 0},
};

// Rider seated on the bike above.
const Joint kRider[kRiderBones] = {
    {"pelvis", -1, 0, 95, -15, 0, 0, 0, 12},      {"waist", 0, 0, 105, -12, 0, 0, 0, 12},
    {"spine", 1, 0, 118, -8, 0, 0, 0, 13},        {"chest", 2, 0, 132, -2, 0, 0, 0, 14},
    {"neck", 3, 0, 150, 2, 0, 0, 0, 5},           {"lclavicle", 3, 6, 145, 0, 0, 0, 0, 4},
    {"lupperarm", 5, 18, 145, 2, 0, 0, 0, 5},     {"lforearm", 6, 30, 118, 10, 0, 0, 0, 4},
    {"lhand", 7, 35, 106, 42, 0, 0, 0, 4},        {"lfingers", 8, 38, 104, 48, 1, -1, 5, 3},
    {"rclavicle", 3, -6, 145, 0, 0, 0, 0, 4},     {"rupperarm", 10, -18, 145, 2, 0, 0, 0, 5},
    {"rforearm", 11, -30, 118, 10, 0, 0, 0, 4},   {"rhand", 12, -35, 106, 42, 0, 0, 0, 4},
    {"rfingers", 13, -38, 104, 48, -1, -1, 5, 3}, {"head", 4, 0, 158, 4, 0, 0, 0, 11},
    {"visor", 15, 0, 165, 14, 0, 6, 6, 6},        {"lhip", 0, 9, 95, -15, 0, 0, 0, 6},
    {"lthigh", 17, 12, 93, -10, 0, 0, 0, 7},      {"lshin", 18, 16, 80, 18, 0, 0, 0, 6},
    {"lfoot", 19, 16, 42, 2, 0, 0, 0, 5},         {"ltoe", 20, 16, 40, 14, 0, 0, 6, 4},
    {"rhip", 0, -9, 95, -15, 0, 0, 0, 6},         {"rthigh", 22, -12, 93, -10, 0, 0, 0, 7},
    {"rshin", 23, -16, 80, 18, 0, 0, 0, 6},       {"rfoot", 24, -16, 42, 2, 0, 0, 0, 5},
    {"rtoe", 25, -16, 40, 14, 0, 0, 6, 4},
};
// Limb bones' left/right partners; centre bones have none (0).
uint32_t riderMirror(unsigned i) {
    // The two arms lie five rows apart, as do the two legs: 7 gives 12 and 12 gives 7, 19 gives
    // 24.
    if (i >= 5 && i <= 14) return i < 10 ? i + 5 : i - 5;
    if (i >= 17 && i <= 26) return i < 22 ? i + 5 : i - 5;
    return 0;
}

// Packs one vertex. The low byte of bones is the bone itself and the next byte its second bone, as
// the callers build it. The four c values hold either a neutral 128 each or, when lit, the normal
// followed by 0.
GeoVertex vertex(const float p[3], float s, float t, uint32_t bones, float weight, const float n[3],
                 bool lit) {
    GeoVertex v{};
    v.x = p[0], v.y = p[1], v.z = p[2];
    v.s = s, v.t = t;
    v.weight = weight;
    v.bones = bones;
    for (int k = 0; k < 4; ++k) v.c[k] = 128.0f;
    if (lit) v.c[0] = n[0], v.c[1] = n[1], v.c[2] = n[2], v.c[3] = 0;
    return v;
}

// A four-sided box from the joint to the tip, the joint ring shared half with the parent.
std::vector<GeoVertex> boneBox(const Joint* js, unsigned count, unsigned i, bool lit) {
    const Joint& j = js[i];
    float tip[3] = {j.x + j.tx, j.y + j.ty, j.z + j.tz};
    // The first child in table order sets the tip, so row order matters for bones with several
    // children: the chassis points at the frame, not at the engine. The row's own tip offset
    // counts only when no child is found.
    for (unsigned c = i + 1; c < count; ++c)
        if (js[c].parent == static_cast<int>(i)) {
            tip[0] = js[c].x, tip[1] = js[c].y, tip[2] = js[c].z;
            break;
        }
    // The bars have neither a child nor a tip offset, so with r = 4 their box runs from y = 105 to
    // 113. Without this the box would have no length.
    if (tip[0] == j.x && tip[1] == j.y && tip[2] == j.z) tip[1] += 2 * j.r; // a stub, upwards
    const float a[3] = {j.x, j.y, j.z};
    const float d[3] = {tip[0] - a[0], tip[1] - a[1], tip[2] - a[2]};
    // The box's cross-section lies in the two axes the bone runs least along.
    int major = 0;
    // The strict comparison keeps the lower axis on a tie. The frame bone runs (0, 20, 35), so z
    // is major and the cross-section lies in x and y.
    for (int k = 1; k < 3; ++k)
        if (std::fabs(d[k]) > std::fabs(d[major])) major = k;
    const int u = (major + 1) % 3, w = (major + 2) % 3;
    // The fifth corner repeats the first, which closes the strip while letting s run on to 1. The
    // two ends of the box stay open.
    static const float ring[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    // The root has no parent and names itself as second bone, so the packed byte is still a valid
    // index; its weight is 1 throughout.
    const uint32_t parent = j.parent < 0 ? i : static_cast<uint32_t>(j.parent);
    std::vector<GeoVertex> strip;
    for (int k = 0; k < 5; ++k)
        for (int e = 0; e < 2; ++e) {
            const float* c = e ? tip : a;
            float p[3] = {c[0], c[1], c[2]}, n[3] = {0, 0, 0};
            p[u] += ring[k][0] * j.r, p[w] += ring[k][1] * j.r;
            n[u] = ring[k][0] * 0.7071f, n[w] = ring[k][1] * 0.7071f;
            strip.push_back(vertex(p, k / 4.0f, static_cast<float>(e), i | parent << 8,
                                   (e == 0 && j.parent >= 0) ? 0.5f : 1.0f, n, lit));
        }
    return strip;
}

// A wheel of radius 33 and width 10 about the bone's x axis: the tyre as one strip of `segments` quads.
std::vector<GeoVertex> wheel(const Joint& j, unsigned bone, unsigned segments, bool lit) {
    std::vector<GeoVertex> strip;
    // One more pair than there are segments, because the last pair lies on the first with s = 1
    // instead of 0. Sixteen segments give 34 vertices.
    for (unsigned k = 0; k <= segments; ++k) {
        const float a = 2.0f * static_cast<float>(M_PI) * k / segments;
        const float n[3] = {0, std::cos(a), std::sin(a)};
        for (int e = 0; e < 2; ++e) {
            const float p[3] = {j.x + (e ? 5.0f : -5.0f), j.y + 33 * n[1], j.z + 33 * n[2]};
            // Both bone slots name the wheel with full weight, so the tyre turns rigidly and does
            // not bend towards the suspension.
            strip.push_back(vertex(p, static_cast<float>(k) / segments, static_cast<float>(e),
                                   bone | bone << 8, 1.0f, n, lit));
        }
    }
    return strip;
}

// The wheel's disc in its middle plane, as one strip round the hub (every other triangle has area).
std::vector<GeoVertex> wheelDisc(const Joint& j, unsigned bone, unsigned segments, bool lit) {
    std::vector<GeoVertex> strip;
    const float side[3] = {1, 0, 0}, hub[3] = {j.x, j.y, j.z};
    for (unsigned k = 0; k <= segments; ++k) {
        const float a = 2.0f * static_cast<float>(M_PI) * k / segments;
        const float rim[3] = {j.x, j.y + 33 * std::cos(a), j.z + 33 * std::sin(a)};
        // The hub is repeated before each rim point, so the strip works as a fan.
        strip.push_back(vertex(hub, 0.5f, 0.5f, bone | bone << 8, 1.0f, side, lit));
        strip.push_back(
            vertex(rim, static_cast<float>(k) / segments, 1.0f, bone | bone << 8, 1.0f, side, lit));
    }
    return strip;
}

GeoMaterial material(const char* name, uint32_t a, uint32_t b) {
    GeoMaterial m;
    m.bitmap = makeCheckerBitmap(16, a, b, 8);
    m.bitmap.id = m.bitmap.texName = name;
    return m;
}

// N is deduced from the table, so the model gets exactly one bone per row, in row order. The
// root's -1 becomes 0xFFFFFFFF, and a null mirror function leaves each mirror at 0.
template <unsigned N> void addBones(GeoModel& m, const Joint (&js)[N], uint32_t (*mirror)(unsigned)) {
    for (unsigned i = 0; i < N; ++i) {
        GeoBone b;
        b.name = js[i].name;
        b.globalPos[0] = js[i].x, b.globalPos[1] = js[i].y, b.globalPos[2] = js[i].z;
        b.parent = js[i].parent < 0 ? 0xFFFFFFFF : static_cast<uint32_t>(js[i].parent);
        b.mirror = mirror ? mirror(i) : 0;
        m.bones.push_back(b);
    }
}

// Unit quaternion with the real part first. Dividing by 360 rather than 180 gives the half angle:
// 90 degrees about x yields about (0.7071, 0.7071, 0, 0).
std::array<float, 4> axisAngle(int axis, float degrees) {
    const float h = degrees * static_cast<float>(M_PI) / 360.0f;
    std::array<float, 4> q{std::cos(h), 0, 0, 0};
    q[1 + axis] = std::sin(h);
    return q;
}

// Quaternion product a * b, which is not commutative. Under the usual rule for rotating a vector,
// b acts first and a second.
std::array<float, 4> mul(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

enum Shape { HOLD, RAMP, PEAK, TURN }; // constant; 0 -> 1 over the motion; 0 -> 1 -> 0; 0 -> 360 degrees
// One bone's rotation within a motion. The degrees are those reached at full weight; the TURN
// shape ignores them and runs through 360.
struct Turn {
    unsigned bone;
    int axis; // 0 x (pitch), 1 y (yaw), 2 z (roll about the forward axis)
    float degrees;
};
struct MotionDef {
    float seconds;
    Shape shape;
    std::vector<Turn> turns;
    // The default lets motions that do not move the root leave this out of their initializer.
    std::array<float, 3> shift{}; // root offset at full weight (cm)
};

// Samples a motion at 60 frames a second with both ends included: 0.5 s gives 31 frames and 1 s
// gives 61, so t runs from exactly 0 to exactly 1. The duration must round to at least one step,
// or t would divide by zero. Halfway through, at t = 0.5, a RAMP has weight 0.5, a PEAK has 1 and
// a TURN stands at 180 degrees.
std::vector<AnimFrame> build(const MotionDef& d, unsigned bones, const Joint& root) {
    const unsigned frames = static_cast<unsigned>(std::lround(d.seconds * 60)) + 1;
    std::vector<AnimFrame> out(frames);
    for (unsigned k = 0; k < frames; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(frames - 1);
        const float wgt = d.shape == HOLD   ? 1.0f
                          : d.shape == PEAK ? std::sin(static_cast<float>(M_PI) * t)
                                            : t;
        AnimFrame& f = out[k];
        f.root = {root.x + d.shift[0] * wgt, root.y + d.shift[1] * wgt, root.z + d.shift[2] * wgt};
        // Each bone starts unrotated, so a motion lists only the bones it moves. Several turns of
        // one bone multiply up in the order listed.
        f.rotations.assign(bones, {1, 0, 0, 0});
        for (const Turn& tn : d.turns)
            f.rotations[tn.bone] = mul(f.rotations[tn.bone],
                                       axisAngle(tn.axis, d.shape == TURN ? 360.0f * t : tn.degrees * wgt));
    }
    return out;
}

// Poses for the rider skeleton, with bone numbers taken from kRider. RAMP motions end in their
// full pose, while PEAK motions come back to the rest pose.
MotionDef riderMotion(unsigned n) {
    switch (n) {
    case 0: return {1.0f, HOLD, {}};
    case 1: return {1.0f, RAMP, {{17, 2, -35}, {19, 0, 40}, {2, 2, 8}}};
    case 3: return {1.0f, RAMP, {{2, 1, -20}, {3, 2, -8}}};
    case 5: return {1.0f, RAMP, {{2, 1, 20}, {3, 2, 8}}};
    case 7: return {1.0f, PEAK, {{0, 2, 35}, {3, 1, 15}}};
    case 9: return {1.0f, RAMP, {{0, 2, 30}}}; // the last frame leans 30 degrees
    case 10: return {0.5f, RAMP, {{3, 0, 20}, {2, 0, 10}}};
    // The 0 degrees are a placeholder, since TURN takes its angle from t; the entry is needed to
    // name the bone and axis.
    case 17: return {1.0f, TURN, {{0, 0, 0}}}; // a roll that loops
    case 23: return {0.5f, HOLD, {}, {10, 0, 0}};
    case 25: return {0.5f, HOLD, {}, {0, 0, 12}};
    case 69: return {0.5f, PEAK, {{2, 0, 15}}, {0, -8, 0}};
    case 71: return {1.0f, RAMP, {{0, 2, 40}, {17, 2, -30}}};
    case 75: return {1.0f, RAMP, {{3, 0, -15}, {2, 0, -10}}};
    default: break;
    }
    // The remainders make neighbouring numbers differ. Number 13 lasts 1.3 s, turns the left thigh
    // by -20 - 5 = -25 degrees and pitches the pelvis by 10.
    if ((n >= 12 && n <= 16) || n == 19 || n == 21) // crashes: arms up, legs loose
        return {
            1.0f + 0.1f * (n % 5),
            RAMP,
            {{6, 2, -70}, {11, 2, 70}, {18, 0, -20 - 5.0f * (n % 3)}, {23, 0, 25}, {0, 0, 10.0f * (n % 4)}}};
    // Even numbers from 38 up belong to the bike and do not come here through makeRacerMotion.
    // Number 29 lasts 1.5 s, with the arms at -80 and 50 degrees, the left thigh at -60, the right
    // at 20, the waist at -10 and the pelvis at 20.
    if (n >= 27 && n <= 68) // stunts: a clear pose at the middle
        return {1.0f + 0.1f * (n % 6),
                PEAK,
                {{6, 2, -40 - 10.0f * (n % 5)},
                 {11, 2, 40 + 10.0f * (n % 4)},
                 {18, 0, -30.0f * (n % 3)},
                 {23, 2, 20.0f * (n % 2)},
                 {1, 0, -15 + 5.0f * (n % 7)},
                 {0, 2, n % 2 ? 20.0f : -10.0f}}};
    return {0.5f, HOLD, {}}; // unused numbers: neutral
}

// Poses for the bike skeleton, with bone numbers taken from kBike: bone 2 steers, bone 10 moves
// the rear suspension and bone 0 tilts the whole bike.
MotionDef bikeMotion(unsigned n) {
    switch (n) {
    case 2: return {1.0f, RAMP, {{0, 2, 10}}};
    case 4: return {1.0f, RAMP, {{2, 1, -30}}};
    case 6: return {1.0f, RAMP, {{2, 1, 30}}};
    case 8: return {1.0f, PEAK, {{0, 2, 35}}};
    case 22: return {1.0f, HOLD, {}};
    case 24: return {0.5f, HOLD, {{2, 1, 5}}};
    case 26: return {0.5f, HOLD, {{10, 0, 4}}};
    case 70: return {0.5f, PEAK, {{10, 0, 8}}, {0, -8, 0}};
    case 72: return {1.0f, RAMP, {{0, 2, 40}, {2, 1, -20}}};
    case 76: return {1.0f, RAMP, {{0, 0, -25}}};
    default: break;
    }
    // The roll is -15, 0 or 15 degrees and, as n is even, the pitch is 0 or -20. Number 42 lasts 1
    // s with roll -15 and pitch -20. Both turn the root, so their order in the list matters.
    if (n >= 38 && n <= 68 && n % 2 == 0 && n != 54)
        return {1.0f + 0.1f * (n % 6),
                PEAK,
                {{0, 2, 15.0f * (n % 3) - 15}, {0, 0, -10.0f * (n % 4)}, {2, 1, 20}}};
    // Of the numbers isBikeMotion accepts, 18, 20, 54 and 74 end here and hold the rest pose for
    // half a second.
    return {0.5f, HOLD, {}};
}

} // namespace

// Builds one material with a box strip per bone and two strips per wheel. The shadow version has
// the same shape, but is unlit and gets one colour for both checker fields.
GeoModel makeBikeModel(unsigned level, bool shadow) {
    static const unsigned segments[3] = {16, 10, 6};
    GeoModel m;
    m.skinned = true;
    m.lit = !shadow;
    addBones(m, kBike, nullptr);
    GeoMaterial mat = shadow ? material("shadow", kShadowColour, kShadowColour)
                             : material("bike", kBikeColourA, kBikeColourB);
    // Levels above 2 fall back to the coarsest wheel instead of reading past the table.
    const unsigned n = segments[level > 2 ? 2 : level];
    for (unsigned i = 0; i < kBikeBones; ++i) {
        // These are the wheel rows of kBike. Their half width is 0, so boneBox would collapse to
        // nothing for them.
        const bool isWheel = i == 4 || i == 11;
        mat.strips.push_back(isWheel ? wheel(kBike[i], i, n, m.lit) : boneBox(kBike, kBikeBones, i, m.lit));
        if (isWheel) mat.strips.push_back(wheelDisc(kBike[i], i, n, m.lit));
    }
    m.materials.push_back(mat);
    return m;
}

// Adds one box strip per bone. With two materials the 27 strips split into 25 for the body and 2
// for the helmet; the bones are the same either way.
GeoModel makeRiderModel(unsigned materials, bool shadow) {
    GeoModel m;
    m.skinned = true;
    m.lit = !shadow;
    addBones(m, kRider, riderMirror);
    m.materials.push_back(shadow ? material("shadow", kShadowColour, kShadowColour)
                                 : material("rider", kRiderColourA, kRiderColourB));
    if (materials > 1) m.materials.push_back(material("helmet", kHelmetColourA, kHelmetColourB));
    for (unsigned i = 0; i < kRiderBones; ++i) {
        const bool helmet = (i == 15 || i == 16) && materials > 1;
        // Material 1 exists only when more than one was asked for, which the helmet test already
        // includes.
        m.materials[helmet ? 1 : 0].strips.push_back(boneBox(kRider, kRiderBones, i, m.lit));
    }
    return m;
}

// Decides the skeleton, and so how many rotations each frame holds. It must accept each number
// that bikeMotion poses, or that number would play a rider motion instead.
bool isBikeMotion(unsigned n) {
    switch (n) {
    case 2:
    case 4:
    case 6:
    case 8:
    case 18:
    case 20:
    case 22:
    case 24:
    case 26:
    case 70:
    case 72:
    case 74:
    case 76: return true;
    default: return n >= 38 && n <= 68 && n % 2 == 0;
    }
}

// The root position comes from row 0 of the same table, so an unshifted motion keeps the chassis
// at (0, 60, 0) or the pelvis at (0, 95, -15).
std::vector<AnimFrame> makeRacerMotion(unsigned n) {
    return isBikeMotion(n) ? build(bikeMotion(n), kBikeBones, kBike[0])
                           : build(riderMotion(n), kRiderBones, kRider[0]);
}

} // namespace mkdisc
