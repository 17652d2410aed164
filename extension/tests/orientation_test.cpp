// The orientation matrix and its writing into a host object's matrix.
#include "orientation.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "hostsim/sim_host.h"

namespace tess {
namespace {

using host::Addr;
using Mat = std::array<double, 16>;

// Degrees-to-radians factor, so the reference rotations take the same degree arguments as the code
// under test.
constexpr double kRad = 0.017453292519943295;
constexpr Addr kObject = 0x5c0000;
// The host matrix lies 0x30 bytes into the object, as four rows of four floats, 16 bytes per row.
constexpr Addr kMatrix = kObject + 0x30;

// Reference rotations built from the rows of R, multiplied out in full.
Mat Rotation(char axis, double degrees) {
    const double c = std::cos(degrees * kRad), s = std::sin(degrees * kRad);
    // Row-major, element (r, c) at index 4 * r + c; any axis other than 'x' or 'y' falls to the z
    // case.
    switch (axis) {
        case 'x':
            return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        case 'y':
            return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
        default:
            return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
}

// Row-major product, m[r][c] = sum over k of a[r][k] * b[k][c], so a rotation on the left mixes
// the rows of b.
Mat Multiply(const Mat& a, const Mat& b) {
    Mat m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) m[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    return m;
}

float HostAt(sim::SimHost& sim, int r, int c) {
    // The raw 32 bits are reinterpreted through memcpy, so the test sees exactly the float bits
    // the code wrote.
    const uint32_t bits = sim.Mem().Peek32(kMatrix + 16 * r + 4 * c);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class OrientationTest : public ::testing::Test {
  protected:
    // A host matrix with recognisable values everywhere, position included.
    void SeedHostMatrix() {
        // Rows 0 to 2 hold 100 to 111, so row r's column-3 entry is 103 + 4r; clearing the write
        // log leaves only the code's own writes to check.
        for (int i = 0; i < 12; ++i) sim.Mem().SeedFloat(kMatrix + 4 * i, 100.0f + static_cast<float>(i));
        sim.Mem().ClearWrites();
    }
    void ExpectPositionUntouched() {
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(HostAt(sim, r, 3), 103.0f + 4 * r);
            EXPECT_FALSE(sim.Mem().Written(kMatrix + 16 * r + 12, 4));
        }
        // No write may touch the 64 bytes from the start of row 3.
        EXPECT_FALSE(sim.Mem().Written(kMatrix + 48, 64));
    }
    void ExpectHostRotation(const Mat& want, float tolerance = 0.0f) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                SCOPED_TRACE(::testing::Message() << "row " << r << " column " << c);
                // Zero tolerance demands the exact float of the double reference; otherwise float
                // rounding of the trigonometry is allowed.
                if (tolerance == 0.0f)
                    EXPECT_EQ(HostAt(sim, r, c), static_cast<float>(want[4 * r + c]));
                else
                    EXPECT_NEAR(HostAt(sim, r, c), want[4 * r + c], tolerance);
            }
    }

    sim::SimHost sim;
};

TEST(OrientationMatrixTest, EachRotationIsAppliedFromTheLeft) {
    // A matrix without symmetry, so a wrong row mix or a right multiplication shows.
    Mat start{};
    // For example entries 0, 1 and 5 are -3, -1.5 and 1.5.
    for (int i = 0; i < 16; ++i) start[i] = 0.5 * i - 3.0 + (i % 3);
    for (char axis : {'x', 'y', 'z'}) {
        for (double deg : {30.0, -75.0, 90.0}) {
            SCOPED_TRACE(::testing::Message() << axis << " " << deg);
            OrientationMatrix m;
            m.SetElements(start);
            if (axis == 'x') m.RotateX(deg);
            if (axis == 'y') m.RotateY(deg);
            if (axis == 'z') m.RotateZ(deg);
            // The rotation must premultiply: Rotation(axis, deg) times the start, checked on all
            // 16 entries.
            const Mat want = Multiply(Rotation(axis, deg), start);
            for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.Elements()[i], want[i], 1e-12);
        }
    }
}

TEST(OrientationMatrixTest, ConstructionAndSetIdentityGiveTheIdentity) {
    OrientationMatrix m;
    Mat ones;
    ones.fill(7.0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.Elements()[i], i % 5 == 0 ? 1.0 : 0.0);
    m.SetElements(ones);
    m.SetIdentity();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.Elements()[i], i % 5 == 0 ? 1.0 : 0.0);
}

TEST_F(OrientationTest, NinetyAboutZTurnsRowsZeroAndOne) {
    SeedHostMatrix();
    // The third angle drives z, negated: Rotation('z', -90) has c = cos(-90°) and s = -1, giving
    // row 0 (c, -1) and row 1 (1, c).
    SetOwnerOrientation(kMatrix, 0, 0, 90);
    const double tiny = std::cos(-90.0 * kRad);  // about 6e-17, kept as a float, not 0
    EXPECT_EQ(HostAt(sim, 0, 0), static_cast<float>(tiny));
    EXPECT_NE(HostAt(sim, 0, 0), 0.0f);
    EXPECT_EQ(HostAt(sim, 0, 1), -1.0f);
    EXPECT_EQ(HostAt(sim, 0, 2), 0.0f);
    EXPECT_EQ(HostAt(sim, 1, 0), 1.0f);
    EXPECT_EQ(HostAt(sim, 1, 1), static_cast<float>(tiny));
    EXPECT_EQ(HostAt(sim, 2, 2), 1.0f);
    ExpectPositionUntouched();
}

TEST_F(OrientationTest, NinetyAboutYTurnsRowsZeroAndTwo) {
    SeedHostMatrix();
    SetOwnerOrientation(kMatrix, 90, 0, 0);
    // The first angle drives y, negated: Rotation('y', -90) gives row 0 (0, 0, 1) and row 2 (-1,
    // 0, 0); the tolerance absorbs the near-zero cosine, the exact checks below pin the ±1
    // entries.
    ExpectHostRotation({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}, 1e-7f);
    EXPECT_EQ(HostAt(sim, 0, 2), 1.0f);
    EXPECT_EQ(HostAt(sim, 2, 0), -1.0f);
    ExpectPositionUntouched();
}

TEST_F(OrientationTest, TheOrderOfTheRotationsMatters) {
    SeedHostMatrix();
    SetOwnerOrientation(kMatrix, 30, 45, 0);
    // Expected is Ry(-a1) times Rx(-a2); the reversed product must differ somewhere by more than
    // 1e-3, so a swapped order fails.
    const Mat want = Multiply(Rotation('y', -30), Rotation('x', -45));
    const Mat swapped = Multiply(Rotation('x', -45), Rotation('y', -30));
    ExpectHostRotation(want);
    bool differs = false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) differs |= std::fabs(HostAt(sim, r, c) - swapped[4 * r + c]) > 1e-3;
    EXPECT_TRUE(differs);
    ExpectPositionUntouched();

    SetOwnerOrientation(kMatrix, 10, 20, 30);
    // Without reseeding, a second call overwrites the first; with all three angles the order is y,
    // x, then z, each negated.
    ExpectHostRotation(Multiply(Multiply(Rotation('y', -10), Rotation('x', -20)), Rotation('z', -30)), 1e-6f);
}

TEST_F(OrientationTest, FullTurnsAndTheMostNegativeAngleStayDefined) {
    const Mat identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        int32_t a1, a2, a3;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{360, 0, 0}, Case{0, -720, 0}, Case{360, -720, 1080}}) {
        SCOPED_TRACE(::testing::Message() << c.a1 << " " << c.a2 << " " << c.a3);
        SeedHostMatrix();
        SetOwnerOrientation(kMatrix, c.a1, c.a2, c.a3);
        ExpectHostRotation(identity, 1e-6f);
        ExpectPositionUntouched();
    }
    // -INT_MIN has no int value, so NegateAngle must hand INT_MIN back, while -90 still becomes
    // 90.
    EXPECT_EQ(NegateAngle(INT_MIN), INT_MIN);
    EXPECT_EQ(NegateAngle(-90), 90);
    SeedHostMatrix();
    SetOwnerOrientation(kMatrix, INT_MIN, INT_MIN, INT_MIN);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(HostAt(sim, r, c)));
    ExpectPositionUntouched();
}

TEST_F(OrientationTest, AnUnmappedHostMatrixIsAFaultNotACrash) {
    sim.Mem().ClearFaults();
    // An unmapped address: at least one fault must be recorded and no write logged.
    SetOwnerOrientation(0x30, 1, 2, 3);
    EXPECT_GT(sim.Mem().FaultCount(), 0u);
    EXPECT_TRUE(sim.Mem().Writes().empty());
}

}  // namespace
}  // namespace tess
