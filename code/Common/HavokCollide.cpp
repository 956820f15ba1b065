/*
 * Turns the bytes of a collision sub-file into physics geometries and hangs them on rigid bodies.
 * The constructor parses everything at once, measuring the two radii from the same vertices;
 * afterwards the geometries are only read, until the destructor deletes them. Attaching wraps a
 * geometry in a primitive blueprint, so one hull can serve several bodies.
 */
#include "Common/HavokCollide.h"

#include "base/x_math.h"
#include "base/x_printf.h"
#include "platform/physics/havok.h"

#include <cstring>

CHavokCollide::CHavokCollide(u32* collide, u32 length) : collisionObject(collide), collisionLength(length) {
    if (!createCollisionGeometry()) x_printf("Object collision is not convex!!\n");
}

CHavokCollide::~CHavokCollide() {
    for (Havok::Geometry* g : geometry) delete g;
    geometry.clear();
}

// Meant to run once, from the constructor: it appends to geometry without clearing it. The result
// speaks of convexity alone, so a block too short for a header still gives 1 and leaves both radii
// at 0.
s32 CHavokCollide::createCollisionGeometry() {
    s32 valid = 1;
    f32 maxRadius = 0, maxRadiusXZ = 0;
    const u8* base = reinterpret_cast<const u8*>(collisionObject);
    if (!base || collisionLength < 16) {
        x_printf("Object collision: %u bytes hold no header\n", base ? collisionLength : 0);
        return valid;
    }
    const u32 numSubmeshes = collisionObject[0];
    // 64-bit, as are the byte counts below, so that large counts in the data cannot wrap the sums
    // compared with the length.
    u64 at = 16;
    for (u32 m = 0; m < numSubmeshes; ++m) {
        u32 head[2] = {0, 0};
        if (at + 16 <= collisionLength) std::memcpy(head, base + at, 8);
        const u32 numVerticies = head[0], numConnections = head[1];
        const u64 vertBytes = 16ull * numVerticies;
        // Three 2-byte indices a triangle, rounded up to whole 4-byte words: 3 triangles have 9
        // indices, 18 bytes, and (9 + 1) / 2 = 5 words, 20 bytes.
        const u64 connBytes = 4ull * ((3ull * numConnections + 1) / 2);
        if (at + 16 > collisionLength || at + 16 + vertBytes + connBytes > collisionLength) {
            x_printf("Object collision: sub-mesh %u of %u runs past the hull's %u bytes\n", m, numSubmeshes,
                     collisionLength);
            // The next sub-mesh's position depends on this one's counts, so nothing after it can
            // be found. Sub-meshes already built stay and still set the radii.
            break;
        }
        const auto* vertArray = reinterpret_cast<const Havok::Vector3*>(base + at + 16);
        const auto* connArray = reinterpret_cast<const Havok::TriangleIndices*>(base + at + 16 + vertBytes);
        bool inRange = true;
        for (u32 t = 0; t < numConnections && inRange; ++t)
            inRange = connArray[t].m_a < numVerticies && connArray[t].m_b < numVerticies &&
                      connArray[t].m_c < numVerticies;
        if (!inRange)
            x_printf(
                "Object collision: sub-mesh %u names vertices beyond its %u; its triangles are left out\n", m,
                numVerticies);

        auto* g = new Havok::Geometry;
        g->addVertices(vertArray, static_cast<int>(numVerticies));
        if (inRange) g->addTriangles(connArray, static_cast<int>(numConnections));
        geometry.push_back(g);
        // Fewer than 4 vertices cannot enclose a volume, so the convexity test is skipped for
        // them.
        if (numVerticies >= 4 && !Havok::GeometryUtil::isConvex(g)) valid = 0;

        // Every vertex counts, even one that no triangle uses. A lone vertex at (3, 4, 0) gives
        // distances 5 and 3, hence radius 500 and radiusXZ 300.
        for (u32 v = 0; v < numVerticies; ++v) {
            const Havok::Vector3& p = vertArray[v];
            const f32 r = x_sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            const f32 rXZ = x_sqrt(p.x * p.x + p.z * p.z);
            if (r > maxRadius) maxRadius = r;
            if (rXZ > maxRadiusXZ) maxRadiusXZ = rXZ;
        }
        // Steps to the next 16-byte boundary: a sub-mesh at 16 with 4 vertices and 4 triangles
        // ends at 16 + 16 + 64 + 24 = 120, so the next starts at 128.
        at = (at + 16 + vertBytes + connBytes + 15) & ~15ull;
    }
    radius = 100.0f * maxRadius;
    radiusXZ = 100.0f * maxRadiusXZ;
    return valid;
}

void CHavokCollide::addSingleCollisionToRigidBody(s32 geometryIndex, Havok::RigidBody* RBody, f32 mass,
                                                  f32 restitution, f32 friction) {
    if (!RBody || geometryIndex < 0 || static_cast<u32>(geometryIndex) >= geometry.size()) return;
    Havok::GeometricPrimitiveBlueprint bp;
    bp.m_type = Havok::GEOMETRIC_PRIMITIVE;
    // The blueprint only borrows the geometry; this hull keeps ownership.
    bp.m_geometry = geometry[geometryIndex];
    bp.m_offsetTransform = Havok::Transform(); // at the body's origin
    bp.m_mass = mass;
    bp.m_isConvex = true; // also for a hull that failed the test
    RBody->addPrimitive(bp);
    RBody->m_restitution = restitution;
    RBody->m_friction = friction;
}

void CHavokCollide::addCollisionToRigidBody(Havok::RigidBody* RBody, f32 mass, f32 restitution,
                                            f32 friction) {
    // Each primitive is given the full mass, not a share of it: three sub-meshes at mass 10 pass
    // 10 three times. A hull without geometries leaves the body's restitution and friction as they
    // were.
    for (u32 i = 0; i < geometry.size(); ++i)
        addSingleCollisionToRigidBody(static_cast<s32>(i), RBody, mass, restitution, friction);
}
