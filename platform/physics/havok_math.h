// The physics kit's own small math types. Kit units throughout (1 kit unit = 100 world units); the
// kit's world has y pointing down, so gravity is +y. Quaternions are stored vector part first
// (`imag`), then the scalar (`real`), and are kept exactly as written.
#pragma once
#include <cmath>

namespace Havok {

// Four floats so that a vertex array of the collision sub-files (x, y, z, w) maps onto it; w is unused.
struct Vector3 {
    float x = 0, y = 0, z = 0, w = 0;
    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    void set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }
    void setZero() { x = y = z = 0; }
    Vector3 operator+(const Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vector3 operator-(const Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3& operator+=(const Vector3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    float dot(const Vector3& b) const { return x * b.x + y * b.y + z * b.z; }
    Vector3 cross(const Vector3& b) const {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    float length() const { return std::sqrt(dot(*this)); }
    float length2() const { return dot(*this); }
    // Unit length; a zero vector stays zero.
    Vector3 normalized() const {
        float l = length();
        return l > 0 ? *this * (1.0f / l) : Vector3();
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

// Row-major 3x3; `m[r][c]`.
struct Matrix3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static Matrix3 diagonal(float a, float b, float c) {
        Matrix3 r;
        r.m[0][0] = a;
        r.m[1][1] = b;
        r.m[2][2] = c;
        return r;
    }
    static Matrix3 zero() {
        Matrix3 r = diagonal(0, 0, 0);
        return r;
    }
    Vector3 operator*(const Vector3& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    Matrix3 operator*(const Matrix3& b) const {
        Matrix3 r = zero();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }
    Matrix3 transposed() const {
        Matrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
        return r;
    }
    Vector3 getColumn(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
};

struct Quaternion {
    Vector3 imag;      // x, y, z
    float real = 1.0f; // scalar
    Quaternion() = default;
    Quaternion(float x, float y, float z, float w) : imag(x, y, z), real(w) {}
    static Quaternion identity() { return {}; }
    // Rotation of `angle` radians about the unit `axis`.
    static Quaternion fromAxisAngle(const Vector3& axis, float angle) {
        float s = std::sin(angle * 0.5f);
        return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
    }
    Quaternion operator*(const Quaternion& b) const {
        Vector3 v = b.imag * real + imag * b.real + imag.cross(b.imag);
        return {v.x, v.y, v.z, real * b.real - imag.dot(b.imag)};
    }
    Quaternion conjugate() const { return {-imag.x, -imag.y, -imag.z, real}; }
    bool isFinite() const { return imag.isFinite() && std::isfinite(real); }
    // Body-to-world rotation matrix; columns are the body axes in world space. Not assumed unit length.
    Matrix3 toMatrix() const {
        float x = imag.x, y = imag.y, z = imag.z, w = real;
        float n = x * x + y * y + z * z + w * w;
        float s = n > 0 ? 2.0f / n : 0.0f;
        float xs = x * s, ys = y * s, zs = z * s;
        Matrix3 r;
        r.m[0][0] = 1 - (y * ys + z * zs);
        r.m[0][1] = x * ys - w * zs;
        r.m[0][2] = x * zs + w * ys;
        r.m[1][0] = x * ys + w * zs;
        r.m[1][1] = 1 - (x * xs + z * zs);
        r.m[1][2] = y * zs - w * xs;
        r.m[2][0] = x * zs - w * ys;
        r.m[2][1] = y * zs + w * xs;
        r.m[2][2] = 1 - (x * xs + y * ys);
        return r;
    }
    Vector3 rotate(const Vector3& v) const { return toMatrix() * v; }
};

struct Transform {
    Quaternion m_rotation;
    Vector3 m_translation;
    Transform() = default;
    Transform(const Vector3& t, const Quaternion& q) : m_rotation(q), m_translation(t) {}
    const Vector3& getTranslation() const { return m_translation; }
    const Quaternion& getRotation() const { return m_rotation; }
    void setTranslation(const Vector3& t) { m_translation = t; }
    void setRotation(const Quaternion& q) { m_rotation = q; }
    Vector3 transformPoint(const Vector3& p) const { return m_rotation.rotate(p) + m_translation; }
};

} // namespace Havok
