#include "hull_writer.h"

#include <stdexcept>
#include <string>

namespace mkdisc {

std::array<float, 3> toKitUnits(const std::array<float, 3>& model) {
    return {model[0] * 0.01f, -model[1] * 0.01f, -model[2] * 0.01f};
}

Bytes writeHull(const std::vector<HullMesh>& meshes) {
    Writer w;
    w.u32(static_cast<uint32_t>(meshes.size()));
    w.zeros(12);
    for (size_t m = 0; m < meshes.size(); ++m) {
        const HullMesh& mesh = meshes[m];
        if (mesh.vertices.size() > 65536)
            throw std::invalid_argument("hull: sub-mesh " + std::to_string(m) +
                                        " has more than 65536 vertices");
        w.u32(static_cast<uint32_t>(mesh.vertices.size()));
        w.u32(static_cast<uint32_t>(mesh.triangles.size()));
        w.zeros(8);
        for (const auto& v : mesh.vertices) {
            const auto k = toKitUnits(v);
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

} // namespace mkdisc
