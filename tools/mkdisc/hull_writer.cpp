/*
 * Turns triangle meshes into the bytes of a collision sub-file, and builds box and prism meshes to
 * feed it. writeHull converts vertices on the way out if the frame asks for it, and checks each
 * mesh as it goes; a bad mesh throws and the partly filled local Writer is dropped.
 */
#include "hull_writer.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace mkdisc {

// Negating two axes is a rotation, not a mirror, so triangle winding survives and indices need no
// reordering. (100, 50, -20) becomes (1, -0.5, 0.2).
std::array<float, 3> toKitUnits(const std::array<float, 3>& model) {
    return {model[0] * 0.01f, -model[1] * 0.01f, -model[2] * 0.01f};
}

Bytes writeHull(const std::vector<HullMesh>& meshes, HullFrame frame) {
    Writer w;
    w.u32(static_cast<uint32_t>(meshes.size()));
    w.zeros(12);
    for (size_t m = 0; m < meshes.size(); ++m) {
        const HullMesh& mesh = meshes[m];
        // The limit follows from the u16 indices, which reach vertex 65535 at most.
        if (mesh.vertices.size() > 65536)
            throw std::invalid_argument("hull: sub-mesh " + std::to_string(m) +
                                        " has more than 65536 vertices");
        w.u32(static_cast<uint32_t>(mesh.vertices.size()));
        w.u32(static_cast<uint32_t>(mesh.triangles.size()));
        w.zeros(8);
        for (const auto& v : mesh.vertices) {
            const auto k = frame == HullFrame::Model ? toKitUnits(v) : v;
            w.f32(k[0]);
            w.f32(k[1]);
            w.f32(k[2]);
            w.f32(0);
        }
        for (const auto& t : mesh.triangles)
            for (uint16_t i : t) {
                if (i >= mesh.vertices.size())
                    throw std::invalid_argument("hull: sub-mesh " + std::to_string(m) + " names vertex " +
                                                std::to_string(i));
                w.u16(i);
            }
        w.align(4);
        // Puts the next sub-mesh on its boundary and pads the last one too. A box takes 16 + 128 +
        // 72 = 216 bytes, padded to 224.
        w.align(16);
    }
    return w.bytes;
}

HullMesh boxHull(float hx, float hy, float hz, float cx, float cy, float cz) {
    HullMesh h;
    for (int i = 0; i < 8; ++i)
        h.vertices.push_back({cx + (i & 1 ? hx : -hx), cy + (i & 2 ? hy : -hy), cz + (i & 4 ? hz : -hz)});
    // Corner i has x from bit 0, y from bit 1, z from bit 2; each face as two triangles.
    h.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return h;
}

HullMesh cylinderHull(float radius, float width, uint32_t sides) {
    if (sides < 3) throw std::invalid_argument("hull: a cylinder has at least 3 sides");
    HullMesh h;
    // Corner k of the cap at -width / 2 is vertex k, its partner on the other cap vertex sides + k.
    for (float x : {-width / 2, width / 2})
        for (uint32_t k = 0; k < sides; ++k) {
            const double a = 2 * 3.14159265358979 * double(k) / double(sides);
            h.vertices.push_back({x, float(radius * std::cos(a)), float(radius * std::sin(a))});
        }
    // The highest index is 2 * sides - 1; beyond 65535 it would wrap here, and writeHull refuses
    // such a mesh by its vertex count.
    const auto at = [](uint32_t i) { return static_cast<uint16_t>(i); };
    for (uint32_t k = 0; k < sides; ++k) {
        // Wraps the last side back to corner 0: with 16 sides, k = 15 gives n = 0.
        const uint32_t n = (k + 1) % sides;
        h.triangles.push_back({at(k), at(sides + k), at(sides + n)});
        h.triangles.push_back({at(k), at(sides + n), at(n)});
        if (k >= 1 && k + 1 < sides) { // the caps as fans from corner 0
            h.triangles.push_back({at(0), at(n), at(k)});
            h.triangles.push_back({at(sides), at(sides + k), at(sides + n)});
        }
    }
    return h;
}

} // namespace mkdisc
