// Vectors, 4x4 matrices and quaternions, and the conventions every user of them relies on:
//  - points are row vectors multiplied on the left: p' = (x, y, z, 1) M; row 3 is the translation;
//  - the row-major product A B applies A first, then B;
//  - rotations are right-handed (about Z, +X turns toward +Y); angle triples apply X, then Y, then Z;
//  - quaternions are stored scalar first and multiplied by Hamilton's rule; q r rotates by r, then q.
// Angles are radians.
#pragma once
#include "base/x_types.h"

struct _vector3d {
    f32 x, y, z;
};

// S = cos(theta / 2), Axis = sin(theta / 2) * unit axis.
struct alignas(16) _quaternion {
    f32 S;
    _vector3d Axis;
};

// M[row][column], row after row.
struct alignas(16) _matrix4 {
    f32 M[4][4];
};

// Compressed animation quaternion: 16384 stands for 1.0.
struct _fixed_quaternion {
    s16 S, x, y, z;
};

static_assert(sizeof(_vector3d) == 12 && sizeof(_quaternion) == 16 && sizeof(_matrix4) == 64 &&
              sizeof(_fixed_quaternion) == 8);

// Quaternions: dst may be the same record as a source.
void Q_Identity(_quaternion* q);
void Q_Set(_quaternion* q, f32 x, f32 y, f32 z, f32 w);
void Q_Copy(_quaternion* dst, const _quaternion* src);
void Q_Negate(_quaternion* dst, const _quaternion* src);
void Q_NegateX(_quaternion* dst, const _quaternion* src); // mirror across x = 0; y and z of dst unwritten
void Q_Scale(_quaternion* dst, const _quaternion* src, f32 f);
void Q_Add(_quaternion* dst, const _quaternion* a, const _quaternion* b);
void Q_Normalize(_quaternion* q);                        // a zero quaternion stays as it is
void Q_PostMultOn(_quaternion* q, const _quaternion* r); // q = q r
void Q_SetupFromAngles(_quaternion* q, f32 ax, f32 ay, f32 az);
void Q_SetupFromFixed(_quaternion* q, const _fixed_quaternion* fixed);
void Q_SetupMatrix(const _quaternion* q, _matrix4* m); // q of unit length
void Q_TransformVect(const _quaternion* q, _vector3d* out, const _vector3d* v);
f32 Q_GetAngle(const _quaternion* q);
void Q_GetAxis(const _quaternion* q, _vector3d* axis); // not normalised; zero for no rotation
void Q_BlendSpherical(_quaternion* out, const _quaternion* a, const _quaternion* b, f32 t);

// Matrices. The rotations use the table sine and cosine.
void M4_Identity(_matrix4* m);
void M4_Copy(_matrix4* dst, const _matrix4* src);
void M4_Mult(_matrix4* dst, const _matrix4* a, const _matrix4* b); // dst = b a: b first, then a
void M4_RotateXOn(_matrix4* m, f32 angle); // m = m Rx; an angle of exactly 0 leaves m untouched
void M4_RotateYOn(_matrix4* m, f32 angle);
void M4_RotateZOn(_matrix4* m, f32 angle);
void M4_TranslateBy(_matrix4* m, const _vector3d* v);          // m = m T
void M4_SetRotationsXYZ(_matrix4* m, const _vector3d* angles); // Rx Ry Rz, zero angles skipped
void M4_SetRows(_matrix4* m, const _vector3d* a, const _vector3d* b, const _vector3d* c); // into columns 0-2
void M4_TransformVerts(const _matrix4* m, _vector3d* dst, const _vector3d* src, s32 n);   // dst may be src

// Vectors.
f32 V3_Dot(const _vector3d* a, const _vector3d* b);
void V3_RotateX(_vector3d* dst, const _vector3d* src, f32 angle);
void V3_RotateY(_vector3d* dst, const _vector3d* src, f32 angle);
void V3_RotateZ(_vector3d* dst, const _vector3d* src, f32 angle);
// The X then Y angles that turn +Z toward v.
void V3_ZToVecRot(const _vector3d* v, f32* rotX, f32* rotY);
