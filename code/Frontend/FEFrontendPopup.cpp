// The popup box the memory-card screens draw over the menu (kept apart from the sound layer's header,
// whose names clash with the texture layer's).
#include "Common/rqTexture.h"
#include "Frontend/FEFrontend.h"
#include "hal/display.h"
#include "hal/render.h"
#include "hal/texture.h"
#include "hal/hardware/hprim.h"

void fe_popup(CTexture* t) {
    if (!t) return;
    kv_texture_handle* h = kvTextureLoadTextureMem(&t->fsBitmap);
    kvDisplaySetActiveTexture(h);
    _kv_quad q = {};
    _kv_vertex* v[4] = {&q.v1, &q.v2, &q.v3, &q.v4};
    static const f32 xy[4][2] = {{16, 32}, {626, 32}, {626, 420}, {16, 420}};
    static const f32 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        v[i]->x = xy[i][0];
        v[i]->y = xy[i][1];
        v[i]->s = st[i][0];
        v[i]->t = st[i][1];
        v[i]->q = 1.0f;
        v[i]->r = v[i]->g = v[i]->b = v[i]->a = 128;
    }
    kvDisplaySetActiveTexture(h);
    kvRenderContextEnable(14); // alpha blending, texturing, shading
    kvPrimDrawQuad(&q);
}
