// Collision shape of the heightfield primitive: the game's own triangle split over row heights read
// once from the game.
#include "platform/physics/havok_heightfield.h"

#include "platform/physics/havok_internal.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include <algorithm>
#include <cmath>

namespace Havok {
namespace {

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
                if ((gz & 1) == 0) {
                    tri[0] = c00;
                    tri[1] = c10;
                    tri[2] = c01;
                    cb->processTriangle(tri, 0, index);
                    tri[0] = c11;
                    tri[1] = c01;
                    tri[2] = c10;
                    cb->processTriangle(tri, 0, index + 1);
                } else {
                    tri[0] = c00;
                    tri[1] = c10;
                    tri[2] = c11;
                    cb->processTriangle(tri, 0, index);
                    tri[0] = c00;
                    tri[1] = c11;
                    tri[2] = c01;
                    cb->processTriangle(tri, 0, index + 1);
                }
            }
        }
    }

    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setValue(0, 0, 0); }
    void setLocalScaling(const btVector3&) override {}
    const btVector3& getLocalScaling() const override { return m_scaling; }
    const char* getName() const override { return "KITHEIGHTFIELD"; }

  private:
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

} // namespace Havok
