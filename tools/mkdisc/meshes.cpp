// Procedural meshes for the engine's geometry images.
#include "geometry_writer.h"

#include <cmath>

namespace mkdisc {
namespace {

// The colour is unpacked from the low byte up and stays on the 0 to 255 scale: 0x80406040 gives c
// = 64, 96, 64, 128. Fields not set here stay zero, so a vertex of an unskinned mesh refers to
// bone 0 with weight 1.
GeoVertex vtx(float x, float y, float z, float s, float t, uint32_t rgba) {
    GeoVertex v{};
    v.x = x, v.y = y, v.z = z;
    v.s = s, v.t = t;
    v.weight = 1.0f;
    for (int k = 0; k < 4; ++k) v.c[k] = static_cast<float>((rgba >> (8 * k)) & 0xFF);
    return v;
}

} // namespace

BitmapImage makeCheckerBitmap(uint32_t size, uint32_t a, uint32_t b, uint16_t bpp) {
    BitmapImage bm;
    bm.id = bm.texName = "checker";
    bm.width = bm.height = size;
    bm.bitsPerPixel = bpp;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Squares are 4 pixels wide: at x = 5, y = 2 the quotients are 1 and 0, their XOR is
            // odd, and the pixel takes colour b.
            const bool odd = ((x / 4) ^ (y / 4)) & 1;
            // Only 32 bits stores colours per pixel; every other depth stores index 0 or 1 into
            // the two-entry palette set after the loop.
            if (bpp == 32)
                bm.rgba.push_back(odd ? b : a);
            else
                bm.indices.push_back(odd ? 1 : 0);
        }
    if (bpp != 32) bm.palette = {a, b};
    return bm;
}

GeoModel makeCube(float edge, const uint32_t faceColours[6]) {
    const float h = edge / 2;
    GeoMaterial mat;
    mat.bitmap = makeCheckerBitmap(16, 0x80FFFFFFu, 0x80FFFFFFu, 4); // plain white: the colours show as given
    mat.bitmap.id = mat.bitmap.texName = "cube";
    // Face k: normal axis k / 2, sign + for even k; four corners as a strip.
    for (int k = 0; k < 6; ++k) {
        const int axis = k / 2;
        const float sgn = (k & 1) ? -1.0f : 1.0f;
        std::vector<GeoVertex> strip;
        for (int c = 0; c < 4; ++c) {
            // Bit 0 of c moves along u and bit 1 along v, giving (-,-), (+,-), (-,+), (+,+). This
            // zigzag lets four strip vertices cover the square; walking round its edge would make
            // the two triangles overlap.
            const float u = (c & 1) ? h : -h, v = (c & 2) ? h : -h;
            float p[3];
            p[axis] = sgn * h;
            // The other two axes follow cyclically. Face 3 has axis 1 and sign -1, so y is -h, u
            // goes to z and v to x.
            p[(axis + 1) % 3] = u;
            p[(axis + 2) % 3] = v;
            strip.push_back(
                vtx(p[0], p[1], p[2], (c & 1) ? 1.0f : 0.0f, (c & 2) ? 1.0f : 0.0f, faceColours[k]));
        }
        mat.strips.push_back(strip);
    }
    GeoModel m;
    m.materials.push_back(mat);
    return m;
}

// The patch lies at y = 0 with one corner at the origin and reaches cells * cell along x and z.
// Each row is its own strip, so neighbouring rows repeat their common edge. With cells = 4 there
// are 4 strips of 10 vertices; with 0 the material has no strips.
GeoModel makeGroundPatch(uint32_t cells, float cell) {
    GeoMaterial mat;
    mat.bitmap = makeCheckerBitmap(32, 0x80406040u, 0x80305030u, 32);
    mat.bitmap.id = mat.bitmap.texName = "ground";
    for (uint32_t row = 0; row < cells; ++row) {
        std::vector<GeoVertex> strip;
        // The bound is inclusive because n cells need n + 1 pairs of vertices to close the last
        // one.
        for (uint32_t col = 0; col <= cells; ++col)
            for (uint32_t r = 0; r < 2; ++r)
                strip.push_back(vtx(col * cell, 0.0f, (row + r) * cell, static_cast<float>(col),
                                    static_cast<float>(row + r), 0x80808080u));
        mat.strips.push_back(strip);
    }
    GeoModel m;
    m.materials.push_back(mat);
    return m;
}

GeoModel makeJointedFigure(bool lit) {
    // name, parent, joint position (model space, y up).
    struct B {
        const char* name;
        int parent;
        float x, y, z;
    };
    // A row's position is its bone number, used by the parent column and by the vertices, so
    // inserting or moving a row means renumbering parents and the loops' 27. Sibling order matters
    // too: the box of "hips" points at "spine1" because that row comes before the thighs.
    static const B bones[27] = {
        {"hips", -1, 0, 1.0f, 0},
        {"spine1", 0, 0, 1.15f, 0},
        {"spine2", 1, 0, 1.3f, 0},
        {"spine3", 2, 0, 1.45f, 0},
        {"neck", 3, 0, 1.55f, 0},
        {"head", 4, 0, 1.65f, 0},
        {"jaw", 5, 0, 1.7f, 0.05f},
        {"lclav", 3, 0.08f, 1.5f, 0},
        {"luparm", 7, 0.2f, 1.5f, 0},
        {"lfore", 8, 0.45f, 1.5f, 0},
        {"lhand", 9, 0.7f, 1.5f, 0},
        {"lfing", 10, 0.8f, 1.5f, 0},
        {"lthumb", 10, 0.75f, 1.5f, 0.04f},
        {"rclav", 3, -0.08f, 1.5f, 0},
        {"ruparm", 13, -0.2f, 1.5f, 0},
        {"rfore", 14, -0.45f, 1.5f, 0},
        {"rhand", 15, -0.7f, 1.5f, 0},
        {"rfing", 16, -0.8f, 1.5f, 0},
        {"rthumb", 16, -0.75f, 1.5f, 0.04f},
        {"lthigh", 0, 0.1f, 0.95f, 0},
        {"lshin", 19, 0.1f, 0.5f, 0},
        {"lfoot", 20, 0.1f, 0.08f, 0},
        {"ltoe", 21, 0.1f, 0.02f, 0.15f},
        {"rthigh", 0, -0.1f, 0.95f, 0},
        {"rshin", 23, -0.1f, 0.5f, 0},
        {"rfoot", 24, -0.1f, 0.08f, 0},
        {"rtoe", 25, -0.1f, 0.02f, 0.15f},
    };
    GeoModel m;
    m.skinned = true;
    m.lit = lit;
    for (int i = 0; i < 27; ++i) {
        GeoBone b;
        b.name = bones[i].name;
        b.globalPos[0] = bones[i].x, b.globalPos[1] = bones[i].y, b.globalPos[2] = bones[i].z;
        b.parent = bones[i].parent < 0 ? 0xFFFFFFFF : static_cast<uint32_t>(bones[i].parent);
        m.bones.push_back(b);
    }
    GeoMaterial mat;
    mat.bitmap = makeCheckerBitmap(16, 0x80C0A080u, 0x80806040u, 8);
    mat.bitmap.id = mat.bitmap.texName = "figure";
    // Each bone: a box from its joint to the joint of its first child (or a short stub), the joint ring
    // shared half with the parent.
    for (int i = 0; i < 27; ++i) {
        // A bone without children, such as "jaw", keeps this tip 0.08 above its joint.
        float tip[3] = {bones[i].x, bones[i].y + 0.08f, bones[i].z};
        for (int c = 0; c < 27; ++c)
            if (bones[c].parent == i) {
                tip[0] = bones[c].x, tip[1] = bones[c].y, tip[2] = bones[c].z;
                break;
            }
        const float a[3] = {bones[i].x, bones[i].y, bones[i].z};
        const float r = 0.04f;
        std::vector<GeoVertex> strip;
        // The fifth corner repeats the first so that the strip closes round the box; the two ends
        // stay open.
        static const float ring[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        // Only x and y are compared, to choose the plane of the ring: xz for a mostly upright
        // bone, yz for a sideways one. "luparm" to "lfore" moves 0.25 in x and 0 in y, so its ring
        // lies in yz.
        const bool vertical = std::fabs(tip[1] - a[1]) > std::fabs(tip[0] - a[0]);
        for (int k = 0; k < 5; ++k)
            for (int e = 0; e < 2; ++e) {
                const float* c = e ? tip : a;
                float p[3] = {c[0], c[1], c[2]};
                if (vertical)
                    p[0] += ring[k][0] * r, p[2] += ring[k][1] * r;
                else
                    p[1] += ring[k][0] * r, p[2] += ring[k][1] * r;
                GeoVertex v = vtx(p[0], p[1], p[2], k / 4.0f, static_cast<float>(e), 0x80808080u);
                const int parent = bones[i].parent;
                // The low byte holds this bone and the next byte its parent: "lfore" is 9 with
                // parent 8, giving 0x0809. The root has no parent and names itself twice.
                v.bones = static_cast<uint32_t>(i) | static_cast<uint32_t>(parent < 0 ? i : parent) << 8;
                v.weight = (e == 0 && parent >= 0) ? 0.5f : 1.0f;
                // A lit figure carries a unit normal in c instead of the colour given to vtx.
                // Normals point out through the box corners, so ring (-1, -1) becomes about -0.707
                // on both axes; no ring entry is zero, so len cannot be zero.
                if (lit) {
                    float n[3] = {0, 0, 0};
                    if (vertical)
                        n[0] = ring[k][0], n[2] = ring[k][1];
                    else
                        n[1] = ring[k][0], n[2] = ring[k][1];
                    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    v.c[0] = n[0] / len, v.c[1] = n[1] / len, v.c[2] = n[2] / len, v.c[3] = 0;
                }
                strip.push_back(v);
            }
        mat.strips.push_back(strip);
    }
    m.materials.push_back(mat);
    return m;
}

} // namespace mkdisc
