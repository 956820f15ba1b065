// Collision shape of the heightfield primitive: the game's own triangle split over row heights read
// once from the game.
#include "platform/physics/havok_heightfield.h"

#include "platform/physics/havok_hull.h"
#include "platform/physics/havok_internal.h"
#include "platform/physics/physics_control.h"

#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#ifdef __SSE2__
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

namespace Havok {
namespace {

// The hull the compound collision is about to test against the ground: noted by the child-pair filter
// just before Bullet walks the ground's triangles for it, taken by that walk.
struct GroundProbe {
    const btCollisionShape* ground = nullptr;
    const btConvexHullShape* hull = nullptr;
};
GroundProbe g_probe;
bool g_skipping = true;
uint64_t g_skipped = 0;

// A hull's box in heightfield space, for the triangle walk's separation test. Bullet's convex test
// against one triangle adds a contact only while the hulls' cores lie closer than twice the margins
// plus the manifold's breaking threshold (kit units); a triangle that some axis shows to lie farther
// than `sep` from the hull cannot add one, and skipping it leaves the manifold as it was. The hull is
// bounded by its box along its own axes (the hull itself when it is a box), so every axis is tested
// against the box: a box's reach along an axis is three products, where the points take a loop.
class HullNearGround {
  public:
    bool set(const btConvexHullShape* hull, const btTransform& toGround, float threshold) {
        const int n = hull->getNumPoints();
        if (n <= 0) return false;
        const btVector3* pts = hull->getUnscaledPoints();
        const btVector3& scale = hull->getLocalScaling();
        // The box of the hull's own points, moved along each axis by where its origin lies: the basis is
        // a rotation, so a point's place along axis k is its own coordinate k.
        btVector3 lo = pts[0] * scale, hi = lo;
        for (int i = 1; i < n; ++i) {
            const btVector3 q = pts[i] * scale;
            lo.setMin(q);
            hi.setMax(q);
        }
        const btMatrix3x3& basis = toGround.getBasis();
        for (int k = 0; k < 3; ++k) {
            m_axis[k] = basis.getColumn(k);
            const float o = m_axis[k].dot(toGround.getOrigin());
            m_lo[k] = lo[k] + o;
            m_hi[k] = hi[k] + o;
        }
        for (int k = 0; k < 3; ++k) {
            m_mid[k] = 0.5f * (m_lo[k] + m_hi[k]);
            m_half[k] = 0.5f * (m_hi[k] - m_lo[k]);
        }
        // Generous slack over the exact bound: a skipped triangle must be far beyond any rounding.
        m_sep = (2.0f * hull->getMargin() + threshold) * 1.25f + 1e-3f;
        return true;
    }

    bool separated(const btVector3* t) const {
        // The hull's own axes (its faces, for a box); the triangle's corners in those axes, from the
        // middle of the box, for the others.
        float p[3][3];
        for (int k = 0; k < 3; ++k) {
            float a = m_axis[k].dot(t[0]), b = m_axis[k].dot(t[1]), c = m_axis[k].dot(t[2]);
            if (std::min(std::min(a, b), c) - m_hi[k] > m_sep ||
                m_lo[k] - std::max(std::max(a, b), c) > m_sep)
                return true;
            p[0][k] = a - m_mid[k];
            p[1][k] = b - m_mid[k];
            p[2][k] = c - m_mid[k];
        }
        const btVector3 v[3] = {btVector3(p[0][0], p[0][1], p[0][2]), btVector3(p[1][0], p[1][1], p[1][2]),
                                btVector3(p[2][0], p[2][1], p[2][2])};
        btVector3 e0 = v[1] - v[0], e1 = v[2] - v[1], e2 = v[0] - v[2];
        btVector3 n = e0.cross(-e2);
#ifdef __SSE2__
        // The four axes side by side: the normal, then the normal across each edge.
        const __m128 nx = _mm_set1_ps(n.x()), ny = _mm_set1_ps(n.y()), nz = _mm_set1_ps(n.z());
        const __m128 ex = _mm_set_ps(e2.x(), e1.x(), e0.x(), 0), ey = _mm_set_ps(e2.y(), e1.y(), e0.y(), 0),
                     ez = _mm_set_ps(e2.z(), e1.z(), e0.z(), 0);
        const __m128 ax = _mm_move_ss(_mm_sub_ps(_mm_mul_ps(ny, ez), _mm_mul_ps(nz, ey)), nx);
        const __m128 ay = _mm_move_ss(_mm_sub_ps(_mm_mul_ps(nz, ex), _mm_mul_ps(nx, ez)), ny);
        const __m128 az = _mm_move_ss(_mm_sub_ps(_mm_mul_ps(nx, ey), _mm_mul_ps(ny, ex)), nz);
        return apart4(ax, ay, az, v);
#else
        if (apart(n, v)) return true;
        for (const btVector3& e : {e0, e1, e2})
            if (apart(n.cross(e), v)) return true;
        return false;
#endif
    }

  private:
    // Whether the box's and the triangle's projections on `axis` (any length) lie farther apart than
    // m_sep; it may round differently from Bullet's products in the last place, far inside the slack.
    bool apart(const btVector3& axis, const btVector3* v) const {
        const float r = std::fabs(axis.x()) * m_half[0] + std::fabs(axis.y()) * m_half[1] +
                        std::fabs(axis.z()) * m_half[2];
        const float a = axis.dot(v[0]), b = axis.dot(v[1]), c = axis.dot(v[2]);
        const float gap = std::max(std::min(std::min(a, b), c) - r, -r - std::max(std::max(a, b), c));
        return gap > 0 && gap * gap > m_sep * m_sep * axis.length2();
    }

#ifdef __SSE2__
    // apart for four axes, one a lane: whether any of them parts the box and the triangle.
    bool apart4(__m128 ax, __m128 ay, __m128 az, const btVector3* v) const {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(ax, magnitude), _mm_set1_ps(m_half[0])),
                                               _mm_mul_ps(_mm_and_ps(ay, magnitude), _mm_set1_ps(m_half[1]))),
                                    _mm_mul_ps(_mm_and_ps(az, magnitude), _mm_set1_ps(m_half[2])));
        __m128 d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = _mm_add_ps(
                _mm_add_ps(_mm_mul_ps(ax, _mm_set1_ps(v[i].x())), _mm_mul_ps(ay, _mm_set1_ps(v[i].y()))),
                _mm_mul_ps(az, _mm_set1_ps(v[i].z())));
        const __m128 lo = _mm_min_ps(_mm_min_ps(d[0], d[1]), d[2]),
                     hi = _mm_max_ps(_mm_max_ps(d[0], d[1]), d[2]);
        const __m128 zero = _mm_setzero_ps();
        const __m128 gap = _mm_max_ps(_mm_sub_ps(lo, r), _mm_sub_ps(_mm_sub_ps(zero, r), hi));
        const __m128 len2 =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, ax), _mm_mul_ps(ay, ay)), _mm_mul_ps(az, az));
        const __m128 far =
            _mm_and_ps(_mm_cmpgt_ps(gap, zero),
                       _mm_cmpgt_ps(_mm_mul_ps(gap, gap), _mm_mul_ps(_mm_set1_ps(m_sep * m_sep), len2)));
        return _mm_movemask_ps(far) != 0;
    }
#endif

    btVector3 m_axis[3];
    float m_lo[3], m_hi[3], m_mid[3], m_half[3];
    float m_sep = 0;
};

class HeightFieldShape : public btConcaveShape {
  public:
    explicit HeightFieldShape(HeightField* hf) : m_hf(hf) {
        m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE; // the custom concave type is taken by SDF shapes
        m_nx = std::max(hf->m_resolution_x, 0);
        m_nz = std::max(hf->m_resolution_z, 0);
        m_dx = m_nx > 0 ? hf->m_size.x / float(m_nx) : 1.0f;
        m_dz = m_nz > 0 ? hf->m_size.z / float(m_nz) : 1.0f;
        m_heights = static_cast<float*>(
            std::calloc(size_t(std::max(m_nx, 1)) * size_t(std::max(m_nz, 1)), sizeof(float)));
        m_rowLoaded = static_cast<bool*>(std::calloc(size_t(std::max(m_nz, 1)), sizeof(bool)));
        m_rowBuffer = static_cast<float*>(std::calloc(size_t(std::max(m_nx, 1)) + 64, sizeof(float)));
        m_collisionMargin = 0;
        // Heights span the kit's 0..16000 model range around the 160 offset, generously.
        m_minY = -1000.0f;
        m_maxY = 1000.0f;
    }
    ~HeightFieldShape() override {
        std::free(m_heights);
        std::free(m_rowLoaded);
        std::free(m_rowBuffer);
    }

    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override {
        btVector3 lo(0, m_minY, 0), hi(m_nx * m_dx, m_maxY, m_nz * m_dz);
        btVector3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f;
        btMatrix3x3 ab = t.getBasis().absolute();
        btVector3 wc = t(c), we(ab[0].dot(e), ab[1].dot(e), ab[2].dot(e));
        aabbMin = wc - we;
        aabbMax = wc + we;
    }

    void processAllTriangles(btTriangleCallback* cb, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override {
        if (m_nx < 2 || m_nz < 2) return;
        // A hull's contact walk (not a ray's) skips the triangles that lie beyond its reach.
        const btConvexHullShape* hull = g_probe.ground == this ? g_probe.hull : nullptr;
        g_probe = {};
        HullNearGround near;
        bool filter = false;
        if (hull && g_skipping) {
            // Bullet's convex-concave pair hands its own callback type: its exact type first.
            auto* cc = typeid(*cb) == typeid(btConvexTriangleCallback)
                           ? static_cast<btConvexTriangleCallback*>(cb)
                           : dynamic_cast<btConvexTriangleCallback*>(cb);
            if (cc) {
                btTransform toGround;
                if (hullToGround(hull, toGround))
                    filter = near.set(hull, toGround, cc->m_manifoldPtr->getContactBreakingThreshold());
            }
        }
        int x0 = int(std::floor(aabbMin.x() / m_dx)), x1 = int(std::floor(aabbMax.x() / m_dx));
        int z0 = int(std::floor(aabbMin.z() / m_dz)), z1 = int(std::floor(aabbMax.z() / m_dz));
        x0 = std::max(x0, 0);
        z0 = std::max(z0, 0);
        x1 = std::min(x1, m_nx - 2);
        z1 = std::min(z1, m_nz - 2);
        for (int gz = z0; gz <= z1; ++gz) {
            const float* r0 = row(gz);
            const float* r1 = row(gz + 1);
            for (int gx = x0; gx <= x1; ++gx) {
                btVector3 c00(gx * m_dx, r0[gx], gz * m_dz), c10((gx + 1) * m_dx, r0[gx + 1], gz * m_dz);
                btVector3 c01(gx * m_dx, r1[gx], (gz + 1) * m_dz),
                    c11((gx + 1) * m_dx, r1[gx + 1], (gz + 1) * m_dz);
                float lo = std::min(std::min(c00.y(), c10.y()), std::min(c01.y(), c11.y()));
                float hi = std::max(std::max(c00.y(), c10.y()), std::max(c01.y(), c11.y()));
                if (hi < aabbMin.y() || lo > aabbMax.y()) continue;
                int index = (gz * m_nx + gx) * 2;
                btVector3 tri[3];
                auto emit = [&](const btVector3& a, const btVector3& b, const btVector3& c, int i) {
                    tri[0] = a;
                    tri[1] = b;
                    tri[2] = c;
                    if (filter && near.separated(tri))
                        ++g_skipped;
                    else
                        cb->processTriangle(tri, 0, i);
                };
                if ((gz & 1) == 0) {
                    emit(c00, c10, c01, index);
                    emit(c11, c01, c10, index + 1);
                } else {
                    emit(c00, c10, c11, index);
                    emit(c00, c11, c01, index + 1);
                }
            }
        }
    }

    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setValue(0, 0, 0); }
    void setLocalScaling(const btVector3&) override {}
    const btVector3& getLocalScaling() const override { return m_scaling; }
    const char* getName() const override { return "KITHEIGHTFIELD"; }

  private:
    // The hull's frame in this shape's frame: ground body, hull's body and the hull's place in it.
    bool hullToGround(const btConvexHullShape* hull, btTransform& out) const {
        const auto* hp = static_cast<const Primitive*>(hull->getUserPointer());
        const auto* gp = static_cast<const Primitive*>(getUserPointer());
        if (!hp || !gp || !hp->m_entity || !gp->m_entity) return false;
        const BodyInternal* bi = hp->m_entity->m_internal;
        const btCompoundShape* compound = bi->compound;
        if (!compound || hp->m_index < 0 || hp->m_index >= compound->getNumChildShapes() ||
            compound->getChildShape(hp->m_index) != hull)
            return false;
        out = gp->m_entity->m_internal->bt->getWorldTransform().inverse() * bi->bt->getWorldTransform() *
              compound->getChildTransform(hp->m_index);
        return true;
    }

    // Kit heights of one sample row, read from the game on first use.
    const float* row(int r) const {
        float* dst = m_heights + size_t(r) * size_t(m_nx);
        if (!m_rowLoaded[r]) {
            for (int i = 0; i < m_nx; ++i) m_rowBuffer[i] = 0;
            m_hf->getRowHeights(r, m_rowBuffer);
            for (int i = 0; i < m_nx; ++i) {
                float h = m_rowBuffer[i];
                dst[i] = std::isfinite(h) ? 0.01f * (16000.0f + h) : 160.0f;
            }
            m_rowLoaded[r] = true;
        }
        return dst;
    }

    HeightField* m_hf;
    int m_nx, m_nz;
    float m_dx, m_dz;
    float m_minY, m_maxY;
    float* m_heights;
    bool* m_rowLoaded;
    float* m_rowBuffer;
    btVector3 m_scaling{1, 1, 1};
};

} // namespace

btCollisionShape* createHeightFieldShape(HeightField* hf) { return new HeightFieldShape(hf); }

void noteGroundPair(const btCollisionShape* a, const btCollisionShape* b) {
    g_probe = {};
    const btCollisionShape* ground = a->getShapeType() == FAST_CONCAVE_MESH_PROXYTYPE   ? a
                                     : b->getShapeType() == FAST_CONCAVE_MESH_PROXYTYPE ? b
                                                                                        : nullptr;
    const btCollisionShape* other = ground == a ? b : a;
    if (ground && other->getShapeType() == KitHullShape::kShapeType)
        g_probe = {ground, static_cast<const btConvexHullShape*>(other)};
}

void forgetGroundPair() { g_probe = {}; }

void setGroundTriangleSkipping(bool on) { g_skipping = on; }
uint64_t groundTrianglesSkipped() { return g_skipped; }

} // namespace Havok
