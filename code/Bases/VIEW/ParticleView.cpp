#include "Bases/VIEW/ParticleView.h"
#include "Bases/VIEW/ParticleViewCull.h"

#include "Common/ResourceStorage.h"
#include "Common/rqTexture.h"
#include "GameOptions.h"
#include "RqGame.h"
#include "base/x_printf.h"
#include "base/x_vector.h"
#include "hal/display.h"
#include "hal/engine.h"
#include "hal/hardware/hprim.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "particle/particleSystem.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

void setVertex(_kv_vertex& v, const rqVector3d& p, const CColorRGBA& c) {
#ifdef __SSE2__
    // Three stores: x y z 1 (the point's fourth float dropped), s t q pad = 0 0 1 0, and the four
    // channel bytes widened to words.
    const __m128 keepXyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)), wOne = _mm_set_ps(1.0f, 0, 0, 0);
    _mm_store_ps(&v.x, _mm_or_ps(_mm_and_ps(_mm_load_ps(&p.x), keepXyz), wOne));
    _mm_store_ps(&v.s, _mm_set_ps(0.0f, 1.0f, 0.0f, 0.0f));
    static_assert(sizeof(CColorRGBA) == 4);
    u32 rgba;
    std::memcpy(&rgba, &c, 4);
    const __m128i zero = _mm_setzero_si128();
    _mm_store_si128(
        reinterpret_cast<__m128i*>(&v.r),
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(rgba)), zero), zero));
#else
    v.x = p.x, v.y = p.y, v.z = p.z, v.w = 1.0f;
    v.s = 0, v.t = 0, v.q = 1.0f, v.pad = 0;
    v.r = c.r, v.g = c.g, v.b = c.b, v.a = c.a;
#endif
}

// What the render has bound: a texture id, or -1; plain once the untextured state is set, until a
// texture is bound (nothing else in the render changes the render context). missing: the first id the
// registry does not hold, kept for the render's report.
struct Bound {
    s32 texture = -1, missing = -1;
    bool plain = false;
};

void setUntextured(Bound& b) {
    b.texture = -1;
    if (b.plain) return; // set already: the calls would store the same values
    b.plain = true;
    kvRenderContextEnable(KV_RENDER_ALPHA);
    kvRenderContextDisable(KV_RENDER_TEXTURE);
}

// Binds texID unless it is bound already. False (untextured state set) for -1 and for an id the registry
// does not hold.
bool bindTexture(s32 texID, Bound& bound) {
    if (texID == -1) {
        setUntextured(bound);
        return false;
    }
    if (texID == bound.texture) return true;
    CTexture* tex = CResourceStorage<CTexture>::instance.get(texID);
    kv_texture_handle* h = tex ? kvTextureLoadTextureMem(&tex->fsBitmap) : nullptr;
    if (!h) {
        if (bound.missing == -1) bound.missing = texID;
        setUntextured(bound);
        return false;
    }
    kvRenderContextEnable(KV_RENDER_ALPHA | KV_RENDER_TEXTURE);
    bound.texture = texID;
    bound.plain = false;
    kvDisplaySetActiveTexture(h);
    return true;
}

// n vertices of p: corner order[i] of world, texture coordinates st[i] when textured.
void fillVertices(_kv_vertex* v, u32 n, const CParticle* p, const rqVector3d* world, const int* order,
                  const f32 (*st)[2], bool textured) {
    for (u32 i = 0; i < n; ++i) {
        setVertex(v[i], world[order[i]], p->color);
        if (textured) v[i].s = st[i][0], v[i].t = st[i][1];
    }
}

} // namespace

CParticleView::CParticleView(int modelId, int descId) : C3DViewObject(modelId, descId) {}

void CParticleView::render(C3DView* view) {
    if (!CRqGame::gameOptions || !(CRqGame::gameOptions->gameOptions & 0x10000)) return;
    CParticleSystem* ps = CParticleSystem::getInstance();
    _matrix4 identity;
    M4_Identity(&identity);
    kvEngineSetLocalToWorld(&identity);
    ps->viewUpdate();
    s32 vi = -1;
    for (u32 i = 0; i < CParticleSystem::numViews(); ++i)
        if (ps->viewPtr[i] == &view->_view3d) {
            vi = static_cast<s32>(i);
            break;
        }
    kvDisplayActivateView(&view->_view3d);
    kvEngineBuildView(&view->_view3d);
    if (vi < 0) {
        x_printf("ParticleView: WARNING: view has no particle list, nothing drawn\n");
        return;
    }
    const std::vector<CParticle*>& list = ps->sortPList[vi];
    const u32 n =
        list.size() < ps->maxParticleNumDraw ? static_cast<u32>(list.size()) : ps->maxParticleNumDraw;
    Bound bound;
    const PrimViewReach reaches(&view->_view3d);
    for (u32 k = 0; k < n; ++k) {
        CParticle* p = list[k];
        switch (p->type) {
        case LINE_PARTICLE: {
            auto* l = static_cast<CLineParticle*>(p);
            setUntextured(bound);
            _kv_line line;
            setVertex(line.v1, l->worldVerts[0], p->color);
            setVertex(line.v2, l->worldVerts[1], p->color);
            if (reaches(&line.v1, 2)) kvPrimDrawLine(&line);
            break;
        }
        case TRI_PARTICLE: {
            auto* t = static_cast<CTriParticle*>(p);
            static const int order[3] = {0, 1, 2};
            const f32 st[3][2] = {{t->u[0], t->v[0]}, {t->u[1], t->v[1]}, {t->u[2], t->v[2]}};
            _kv_triangle tri;
            fillVertices(&tri.v1, 3, p, t->worldVerts, order, st, bindTexture(p->texID, bound));
            if (reaches(&tri.v1, 3)) kvPrimDrawTri(&tri);
            break;
        }
        case QUAD_PARTICLE: {
            auto* q = static_cast<CQuadParticle*>(p);
            static const int order[4] = {3, 0, 1, 2};
            static const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            _kv_quad quad;
            fillVertices(&quad.v1, 4, p, q->worldVerts, order, st, bindTexture(p->texID, bound));
            if (reaches(&quad.v1, 4)) kvPrimDrawQuad(&quad);
            break;
        }
        default: break;
        }
    }
    if (bound.missing != -1)
        x_printf("ParticleView: WARNING: texture %d is not in the registry, drawn untextured\n",
                 bound.missing);
}
