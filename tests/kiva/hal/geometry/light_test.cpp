/*
 * Loads three lights' colours and directions plus an ambient colour, builds the two matrices and
 * compares every entry. Each test calls the setters, then the create call, then reads the result
 * through the returned pointer.
 */
#include "hal/hardware/hlight.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

_matrix4 identity() {
    _matrix4 m{};
    for (int i = 0; i < 4; ++i) m.M[i][i] = 1.0f;
    return m;
}

TEST(Lights, ColourMatrixRowsAreTheColoursThenAmbient) {
    const _kv_vector3d c[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}, amb = {10, 11, 12, 13};
    for (u32 i = 0; i < 3; ++i) kvLightSetColor(i, &c[i]);
    // There are three light slots, 0 to 2. Had index 3 been stored, 99 would show up in the
    // ambient row.
    const _kv_vector3d ignored = {99, 99, 99, 99};
    kvLightSetColor(3, &ignored);
    kvLightSetAmbient(&amb);
    kvLightCreateLightColorMatrix();
    const _matrix4* m = kvLightGetColorMatrix();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(m->M[r][k], (&c[r].x)[k]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m->M[3][k], (&amb.x)[k]);
}

TEST(Lights, LightMatrixColumnsPointTowardsTheLightsInModelSpace) {
    const _kv_vector3d d0 = {0, -2, 0, 0}, d1 = {3, 0, 4, 0}, zero = {0, 0, 0, 0}, ignored = {1, 1, 1, 0};
    kvLightSetLightDirection(0, &d0);
    kvLightSetLightDirection(1, &d1);
    kvLightSetLightDirection(2, &zero);
    kvLightSetLightDirection(3, &ignored); // changes nothing
    _matrix4 r = identity();
    kvLightCreateNormalizedLightMatrix(&r);
    const _matrix4* l = kvLightGetLightMatrix();
    // Each row is -d / |d|: (0, -2, 0) has length 2 and gives (0, 1, 0); (3, 0, 4) has length 5
    // and gives (-0.6, 0, -0.8).
    const float want[3][3] = {
        {0, 1, 0}, {-0.6f, 0, -0.8f}, {0, 0, 0}}; // towards light i, zero light adds nothing
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(l->M[k][i], want[i][k]) << i << "," << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(l->M[3][k], 0.0f);
    EXPECT_EQ(l->M[3][3], 1.0f);

    // A model turned 90 degrees about z (R takes world directions into model space): light 0 shining down
    // world -y comes from model +x.
    _matrix4 rz{};
    rz.M[0][1] = 1, rz.M[1][0] = -1, rz.M[2][2] = 1, rz.M[3][3] = 1;
    kvLightCreateNormalizedLightMatrix(&rz);
    // Towards light 0 is world (0, 1, 0), so M[0][1] = 1 alone feeds this entry.
    EXPECT_FLOAT_EQ(l->M[0][0], 1.0f);
    EXPECT_NEAR(l->M[1][0], 0.0f, 1e-7f);
}

} // namespace
