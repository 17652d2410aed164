/*
 * Tests for Matrix4, a column-major 4x4 matrix whose At(row, col) lands at m[col * 4 + row], so
 * the translation sits in m[12] to m[14]. The tests also check conversion from the row-major
 * Host3x4, view set-up, multiplication order and aliasing, point transforms, and Vec3 arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vkr/matrix.h"

using vkr::Host3x4;
using vkr::Matrix4;
using vkr::Vec3;

namespace {

// Rows are written as they read on paper and compared through At, so each test also checks the
// layout.
void ExpectRows(const Matrix4& m, const float (&rows)[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.At(r, c), rows[r][c]) << "row " << r << " col " << c;
}

Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
}

// m[12], m[13] and m[14] are rows 0 to 2 of column 3.
Matrix4 Translation(float x, float y, float z) {
    Matrix4 m = Identity();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Matrix4 CameraAtZ10() {
    Matrix4 view;
    view.SetView({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 10});
    return view;
}

}  // namespace

TEST(VkrMatrix4, ColumnMajorLayoutAndIdentity) {
    Matrix4 m = Identity();
    ExpectRows(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    m.At(0, 3) = 7;  // translation x lives at index 12
    EXPECT_EQ(m.m[12], 7);
    EXPECT_EQ(Vec3().x, 0);
}

// The host's four-float rows become the first three rows, so q[3], q[7] and q[11] end up in m[12],
// m[13] and m[14], and a bottom row of 0 0 0 1 is added.
TEST(VkrMatrix4, FromHost3x4PlacesRowsAndAddsBottomRow) {
    Host3x4 identity;
    identity.q[0] = identity.q[5] = identity.q[10] = 1;
    Matrix4 m;
    m.FromHost3x4(identity);
    ExpectRows(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});

    Host3x4 h;
    for (int i = 0; i < 12; ++i) h.q[i] = static_cast<float>(i + 1);
    m.FromHost3x4(h);
    ExpectRows(m, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {0, 0, 0, 1}});
    EXPECT_EQ(m.m[12], 4);
    EXPECT_EQ(m.m[13], 8);
    EXPECT_EQ(m.m[14], 12);
}

TEST(VkrMatrix4, SetViewMovesEyeToOriginAndLooksDownNegativeZ) {
    Matrix4 view = CameraAtZ10();
    // The z row (0, 0, -1, 10) maps z to 10 - z, so the point at z = 10 lands at the origin and z
    // = 20 goes to -10, in front of the camera.
    ExpectRows(view, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 10}, {0, 0, 0, 1}});
    Vec3 eye = view.TransformPoint({0, 0, 10});
    EXPECT_FLOAT_EQ(eye.z, 0);
    EXPECT_FLOAT_EQ(view.TransformPoint({0, 0, 20}).z, -10);
}

TEST(VkrMatrix4, MultiplyModelByViewAppliesModelFirst) {
    Matrix4 model = Translation(1, 2, 3);
    Matrix4 view = CameraAtZ10();
    Matrix4 viewModel;
    // model.Multiply(view, out) gives the product view × model. Tracing the origin, the model
    // moves it to (1, 2, 3) and the view then takes it to (1, 2, 7).
    model.Multiply(view, viewModel);
    Vec3 viaProduct = viewModel.TransformPoint({0, 0, 0});
    Vec3 viaSteps = view.TransformPoint({1, 2, 3});
    EXPECT_FLOAT_EQ(viaProduct.x, viaSteps.x);
    EXPECT_FLOAT_EQ(viaProduct.y, viaSteps.y);
    EXPECT_FLOAT_EQ(viaProduct.z, viaSteps.z);
    EXPECT_FLOAT_EQ(viaProduct.z, 7);  // -(3) + 10
}

// Writing the product into either of its own factors must give the same result as writing it into
// a separate matrix.
TEST(VkrMatrix4, MultiplyIntoOneOfItsFactorsGivesTheSameProduct) {
    Matrix4 a;
    Matrix4 b;
    for (int i = 0; i < 16; ++i) {
        a.m[i] = static_cast<float>(i % 7) - 2;
        b.m[i] = static_cast<float>((i * 3) % 5) + 1;
    }
    Matrix4 expected;
    a.Multiply(b, expected);
    Matrix4 intoA = a;
    intoA.Multiply(b, intoA);
    Matrix4 intoB = b;
    a.Multiply(intoB, intoB);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(intoA.m[i], expected.m[i]);
        EXPECT_EQ(intoB.m[i], expected.m[i]);
    }
    // result(r, c) = sum over k of B(r, k) A(k, c)
    float r1c2 = 0;
    for (int k = 0; k < 4; ++k) r1c2 += b.At(1, k) * a.At(k, 2);
    EXPECT_EQ(expected.At(1, 2), r1c2);
}

TEST(VkrMatrix4, TransformPointOfAffineMatrixEqualsHostProduct) {
    Host3x4 h;
    const float q[12] = {0, -1, 0, 5, 1, 0, 0, -2, 0, 0, 2, 0.5f};
    for (int i = 0; i < 12; ++i) h.q[i] = q[i];
    Matrix4 m;
    m.FromHost3x4(h);
    const Vec3 p{3, 4, -1};
    Vec3 t = m.TransformPoint(p);
    EXPECT_FLOAT_EQ(t.x, q[0] * p.x + q[1] * p.y + q[2] * p.z + q[3]);
    EXPECT_FLOAT_EQ(t.y, q[4] * p.x + q[5] * p.y + q[6] * p.z + q[7]);
    EXPECT_FLOAT_EQ(t.z, q[8] * p.x + q[9] * p.y + q[10] * p.z + q[11]);

    Matrix4 projective = Identity();
    // With w = 2, the point (2, 4, 6) comes out as (1, 2, 3).
    projective.At(3, 3) = 2;  // w = 2 halves every coordinate
    Vec3 half = projective.TransformPoint({2, 4, 6});
    EXPECT_FLOAT_EQ(half.x, 1);
    EXPECT_FLOAT_EQ(half.z, 3);
}

TEST(VkrMatrix4, HelpersNotUsedByTheDriver) {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i);
    Matrix4 t;
    t.CopyFrom(m);
    t.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.At(r, c), m.At(c, r));

    // Only m[0], m[5] and m[10] are overwritten, so m[15] keeps 15 and the off-diagonal m[1] keeps
    // 1.
    m.SetDiagonal({7, 8, 9});
    EXPECT_EQ(m.m[0], 7);
    EXPECT_EQ(m.m[5], 8);
    EXPECT_EQ(m.m[10], 9);
    EXPECT_EQ(m.m[15], 15);
    EXPECT_EQ(m.m[1], 1);

    // A quarter turn about z takes x to y; both matrices hold the product.
    Matrix4 r = Identity();
    Matrix4 second;
    r.Rotate(0, 0, static_cast<float>(M_PI / 2), second);
    Vec3 p = r.TransformPoint({1, 0, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(second.m[i], r.m[i]);

    Host3x4 h;
    vkr::SetHost3x4(h, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    // q[4] to q[7] take the y component of each of the four vectors, and the third one is negated:
    // 2, 5, -8, 11.
    const float rowY[4] = {2, 5, -8, 11};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(h.q[4 + c], rowY[c]);

    // (4, 6, 8) - (1, 2, 3) = (3, 4, 5), and dividing by 2 gives (1.5, 2, 2.5).
    Vec3 d = Vec3{4, 6, 8}.Subtract({1, 2, 3}).DivideScalar(2);
    EXPECT_FLOAT_EQ(d.x, 1.5f);
    EXPECT_FLOAT_EQ(d.y, 2);
    EXPECT_FLOAT_EQ(d.z, 2.5f);
}
