/*
 * Normalises and negates three light directions into local rows, then writes them transposed, so m
 * is untouched until every input is read.
 */
#include "platform/ee/libvu0.h"

#include <cmath>

void sceVu0NormalLightMatrix(sceVu0FMATRIX m, const sceVu0FVECTOR d0, const sceVu0FVECTOR d1,
                             const sceVu0FVECTOR d2) {
    const float* d[3] = {d0, d1, d2};
    float rows[4][4] = {};
    for (int i = 0; i < 3; ++i) {
        float len = std::sqrt(d[i][0] * d[i][0] + d[i][1] * d[i][1] + d[i][2] * d[i][2]);
        if (len == 0.0f) continue;
        // For example, (0, 3, 4) has length 5 and gives (0, -0.6, -0.8).
        for (int k = 0; k < 3; ++k) rows[i][k] = -d[i][k] / len;
    }
    rows[3][3] = 1.0f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = rows[c][r];
}
