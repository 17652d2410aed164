// Vectors and 4x4 matrices in the layout OpenGL loads directly (column-major:
// element (row r, column c) at index 4c + r).
#pragma once

#include <cstdint>

namespace vkr {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3 Subtract(const Vec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vec3 DivideScalar(float s) const { return {x / s, y / s, z / s}; }
};
static_assert(sizeof(Vec3) == 12, "vertex records begin with a packed Vec3");

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The host's 3x4 matrix: three rows of four floats, row r = (right[r], up[r], forward[r], position[r]).
struct Host3x4 {
    float q[12] = {};
};
static_assert(sizeof(Host3x4) == 48, "host record is 48 bytes");

struct Matrix4 {
    float m[16] = {};

    float& At(int row, int col) { return m[4 * col + row]; }
    float At(int row, int col) const { return m[4 * col + row]; }

    void SetIdentity();
    // Rows 0..2 from the host's rows, row 3 = (0, 0, 0, 1).
    void FromHost3x4(const Host3x4& q);
    // result := b x (*this); result may be *this or b.
    Matrix4& Multiply(const Matrix4& b, Matrix4& result) const;
    // (*this) applied to (p, 1), divided by the resulting w.
    Vec3 TransformPoint(const Vec3& p) const;
    // World-to-eye matrix of a camera looking along forward (which becomes -z).
    void SetView(const Vec3& right, const Vec3& up, const Vec3& forward, const Vec3& eye);

    void CopyFrom(const Matrix4& other);
    void Transpose();
    // Sets elements 0, 5 and 10 from v; the others stay.
    void SetDiagonal(const Vec3& v);
    // (*this) := (*this) x R with R = Rz(az) x Ry(ay) x Rx(ax) (angles in radians);
    // the product is also stored into second.
    void Rotate(float ax, float ay, float az, Matrix4& second);
};

// Writes a host matrix with rows (right[r], up[r], -forward[r], eye[r]).
void SetHost3x4(Host3x4& out, const Vec3& right, const Vec3& up, const Vec3& forward, const Vec3& eye);

}  // namespace vkr
