/*
 * Keeps one global set of three lights and an ambient colour and builds two matrices from it. The
 * setters change just the inputs, so the colour matrix must be rebuilt after a colour change,
 * while the light matrix is rebuilt for each model.
 */
#include "hal/hardware/hlight.h"

#include "platform/ee/libvu0.h"

#include <cstring>

namespace {
alignas(16) f32 light0[4] = {0.0f, 0.5f, 0.5f, 0.0f};
alignas(16) f32 light1[4] = {0.0f, 0.0f, 0.0f, 0.0f};
alignas(16) f32 light2[4] = {0.0f, 0.0f, 0.0f, 0.0f};
alignas(16) f32 color0[4] = {102.4f, 102.4f, 102.4f, 0.0f};
alignas(16) f32 color1[4] = {76.8f, 76.8f, 76.8f, 0.0f};
// Adds nothing by default, since light 2's direction is zero.
alignas(16) f32 color2[4] = {0.0f, 128.0f, 0.0f, 0.0f};
alignas(16) f32 ambient[4] = {19.2f, 19.2f, 19.2f, 0.0f};
_matrix4 lightMatrix;
_matrix4 colorMatrix;

// A null result makes the setters ignore any other light number.
f32* lightSlot(u32 light, f32* a, f32* b, f32* c) {
    return light == 0 ? a : light == 1 ? b : light == 2 ? c : nullptr;
}
} // namespace

void kvLightSetLightDirection(u32 light, const _kv_vector3d* dir) {
    if (f32* d = lightSlot(light, light0, light1, light2)) std::memcpy(d, dir, 16);
}

void kvLightSetColor(u32 light, const _kv_vector3d* color) {
    if (f32* d = lightSlot(light, color0, color1, color2)) std::memcpy(d, color, 16);
}

void kvLightSetAmbient(const _kv_vector3d* a) { std::memcpy(ambient, a, 16); }

void kvLightCreateLightColorMatrix() {
    const f32* rows[4] = {color0, color1, color2, ambient};
    for (int r = 0; r < 4; ++r) std::memcpy(colorMatrix.M[r], rows[r], 16);
}

void kvLightCreateNormalizedLightMatrix(const _matrix4* r) {
    const f32* lights[3] = {light0, light1, light2};
    alignas(16) sceVu0FVECTOR d[3];
    for (int i = 0; i < 3; ++i) {
        const f32* l = lights[i];
        for (int k = 0; k < 3; ++k) d[i][k] = l[0] * r->M[k][0] + l[1] * r->M[k][1] + l[2] * r->M[k][2];
        d[i][3] = 0.0f;
    }
    sceVu0NormalLightMatrix(lightMatrix.M, d[0], d[1], d[2]);
}

// Points at shared storage that the next model's build overwrites, so callers copy it, as the
// strip builder does.
_matrix4* kvLightGetLightMatrix() { return &lightMatrix; }
_matrix4* kvLightGetColorMatrix() { return &colorMatrix; }
