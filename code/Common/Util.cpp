/*
 * Stateless helpers for number conversion, debug drawing and camera updates. Drawing a body's mesh
 * turns each triangle into three separate line draws, and each of those sets the render context,
 * transform and view again, so it relies on no earlier setup.
 */
#include "Common/Util.h"

#include "Bases/MODEL/model.h"
#include "Bases/VIEW/3DView.h"
#include "RqGame.h"
#include "base/x_printf.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "platform/physics/havok.h"

s32 CUtil::f32_to_s32(f32 value) {
    // Only not-a-number differs from itself. It would fail both range tests below and reach the
    // cast, whose result would then be undefined.
    if (!(value == value)) return 0;
    // The bound is 2^31 because 2^31 - 1 has no float form; the largest float below it,
    // 2147483520, still casts exactly.
    if (value >= 2147483648.0f) return 0x7FFFFFFF;
    if (value < -2147483648.0f) return static_cast<s32>(0x80000000u);
    return static_cast<s32>(value);
}

void CUtil::drawLine(_kv_view* pView, _vector3d* from, _vector3d* to, int r, int g, int b) {
    kvRenderContextDisable(4);
    kvRenderContextEnable(2);
    _kv_line line = {};
    _kv_vertex* ends[2] = {&line.v1, &line.v2};
    const _vector3d* at[2] = {to, from};
    for (int i = 0; i < 2; ++i) {
        ends[i]->x = at[i]->x, ends[i]->y = at[i]->y, ends[i]->z = at[i]->z, ends[i]->w = 1.0f;
        ends[i]->r = static_cast<u32>(r), ends[i]->g = static_cast<u32>(g), ends[i]->b = static_cast<u32>(b);
        ends[i]->a = 255;
    }
    // The end points are already in world space, so identity must replace the transform of
    // whatever was drawn before.
    _matrix4 identity;
    M4_Identity(&identity);
    kvEngineSetLocalToWorld(&identity);
    kvDisplayActivateView(pView);
    kvPrimDrawLine(&line);
}

void CUtil::drawDebugRigidBody(Havok::RigidBody* body, _kv_view* v, int r, int g, int b) {
    for (Havok::Primitive* p : body->m_primitives) {
        if (p->m_type != Havok::CD_GEOMETRIC && p->m_type != Havok::CD_CXGEOMETRIC) continue;
        auto* gp = static_cast<Havok::GeometricPrimitive*>(p);
        for (int f = 0; f < gp->m_geometry.m_triangle_count; ++f) {
            _vector3d c[3];
            for (int k = 0; k < 3; ++k) {
                const Havok::Vector3 w = gp->getWorldFaceVertex(f, k);
                c[k] = {w.x * 100.0f, w.y * 100.0f, w.z * 100.0f}; // kit units to game units
            }
            // An edge shared by two triangles is drawn twice.
            drawLine(v, &c[0], &c[1], r, g, b);
            drawLine(v, &c[1], &c[2], r, g, b);
            drawLine(v, &c[2], &c[0], r, g, b);
        }
    }
}

void CUtil::UpdateCamera(float _time) {
    CModel* model = CModel::getModelPtr();
    const s32 id = CRqGame::view[0]->_cameraID;
    // The sign is tested before the cast, since a negative id would become a huge size_t; an empty
    // slot counts as no camera too.
    if (id < 0 || static_cast<size_t>(id) >= model->objects.size() || !model->objects[id]) {
        x_printf("CUtil::UpdateCamera: no camera (object_id=%d)\n", id);
        return;
    }
    model->objects[id]->update(_time);
}
