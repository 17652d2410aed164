/*
 * Column-major 4x4 matrix operations and conversions to and from the host's 3x4 row layout; At
 * maps (row, column) to index 4c + r, and every method here goes through it or through those
 * indices directly.
 */
#include "vkr/matrix.h"

#include <cmath>

namespace vkr {

void Matrix4::SetIdentity() {
    // Indices 0, 5, 10 and 15 are the diagonal, the multiples of five below 16.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Matrix4::FromHost3x4(const Host3x4& h) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) At(r, c) = h.q[4 * r + c];
    // Elements 3, 7 and 11 are row 3's first three columns; with 15 set to 1, the last row becomes
    // (0, 0, 0, 1).
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

Matrix4& Matrix4::Multiply(const Matrix4& b, Matrix4& result) const {
    // Accumulated into a local first, so the result may share storage with either factor.
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            // Row r of b against column c of this gives b x this; with b the identity, out equals
            // this.
            for (int k = 0; k < 4; ++k) sum += b.At(r, k) * At(k, c);
            out.At(r, c) = sum;
        }
    result = out;
    return result;
}

Vec3 Matrix4::TransformPoint(const Vec3& p) const {
    float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    // A w of zero gives infinite or NaN components.
    return {x / w, y / w, z / w};
}

void Matrix4::SetView(const Vec3& right, const Vec3& up, const Vec3& forward, const Vec3& eye) {
    const Vec3 back{-forward.x, -forward.y, -forward.z};
    const Vec3* rows[3] = {&right, &up, &back};
    for (int r = 0; r < 3; ++r) {
        At(r, 0) = rows[r]->x;
        At(r, 1) = rows[r]->y;
        At(r, 2) = rows[r]->z;
        // The translation column is minus each axis dotted with eye, so eye maps to the origin:
        // for right = (1,0,0) and eye = (5,0,0), At(0,3) is -5.
        At(r, 3) = -Dot(*rows[r], eye);
    }
    At(3, 0) = At(3, 1) = At(3, 2) = 0.0f;
    At(3, 3) = 1.0f;
}

void Matrix4::CopyFrom(const Matrix4& other) { *this = other; }

void Matrix4::Transpose() {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            float t = At(r, c);
            At(r, c) = At(c, r);
            At(c, r) = t;
        }
}

void Matrix4::SetDiagonal(const Vec3& v) {
    m[0] = v.x;
    m[5] = v.y;
    m[10] = v.z;
}

void Matrix4::Rotate(float ax, float ay, float az, Matrix4& second) {
    const float sx = std::sin(ax), cx = std::cos(ax);
    const float sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    Matrix4 rx, ry, rz;
    rx.SetIdentity();
    rx.At(1, 1) = cx; rx.At(1, 2) = -sx;
    rx.At(2, 1) = sx; rx.At(2, 2) = cx;
    ry.SetIdentity();
    ry.At(0, 0) = cy; ry.At(0, 2) = sy;
    ry.At(2, 0) = -sy; ry.At(2, 2) = cy;
    rz.SetIdentity();
    rz.At(0, 0) = cz; rz.At(0, 1) = -sz;
    rz.At(1, 0) = sz; rz.At(1, 1) = cz;
    Matrix4 rotation;
    // Multiply puts its argument on the left, so rx.Multiply(ry) forms ry x rx.
    rx.Multiply(ry, rotation);          // Ry x Rx
    rotation.Multiply(rz, rotation);    // Rz x Ry x Rx
    rotation.Multiply(*this, *this);    // this x R
    second = *this;
}

void SetHost3x4(Host3x4& out, const Vec3& right, const Vec3& up, const Vec3& forward, const Vec3& eye) {
    const float rv[3] = {right.x, right.y, right.z};
    const float uv[3] = {up.x, up.y, up.z};
    const float fv[3] = {forward.x, forward.y, forward.z};
    const float ev[3] = {eye.x, eye.y, eye.z};
    for (int r = 0; r < 3; ++r) {
        out.q[4 * r + 0] = rv[r];
        out.q[4 * r + 1] = uv[r];
        // Forward is negated so the host's third column holds the back axis, the same axis SetView
        // uses for its third row.
        out.q[4 * r + 2] = -fv[r];
        out.q[4 * r + 3] = ev[r];
    }
}

}  // namespace vkr
