/*
 * Builds a rotation in a row-major array of sixteen doubles and writes its upper-left 3×3 block
 * into a host matrix as floats. Each of RotateX, RotateY and RotateZ converts degrees to radians
 * and mixes two rows with the cosine and sine through MixRows, so the rotations compose in the
 * order they are called.
 */
#include "orientation.h"

#include <cmath>
#include <cstring>

#include "host/memory.h"

namespace tess {

namespace {

// π/180.
constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

OrientationMatrix::~OrientationMatrix() = default;

void OrientationMatrix::SetIdentity() {
    // In a row-major 4×4 array, indices 0, 5, 10 and 15 form the diagonal, and they are the only
    // indices divisible by 5.
    for (int i = 0; i < 16; ++i) m_[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void OrientationMatrix::SetElements(std::span<const double, 16> source) {
    std::memcpy(m_, source.data(), sizeof m_);
}

void OrientationMatrix::MixRows(int a, int b, double ca, double sa, double cb, double sb) {
    // Both new rows come from the old ones only.
    double next[16];
    std::memcpy(next, m_, sizeof next);
    for (int c = 0; c < kSize; ++c) {
        next[4 * a + c] = ca * m_[4 * a + c] + sa * m_[4 * b + c];
        next[4 * b + c] = cb * m_[4 * b + c] + sb * m_[4 * a + c];
    }
    std::memcpy(m_, next, sizeof m_);
}

void OrientationMatrix::RotateX(double degrees) {
    const double t = degrees * kRadiansPerDegree;
    const double c = std::cos(t), s = std::sin(t);
    // At 90°, c is 0 and s is 1, so row 1 becomes old row 2 and row 2 becomes minus old row 1.
    MixRows(1, 2, c, s, c, -s);
}

void OrientationMatrix::RotateY(double degrees) {
    const double t = degrees * kRadiansPerDegree;
    const double c = std::cos(t), s = std::sin(t);
    // new row 0 = c row 0 - s row 2; new row 2 = c row 2 + s row 0
    MixRows(0, 2, c, -s, c, s);
}

void OrientationMatrix::RotateZ(double degrees) {
    const double t = degrees * kRadiansPerDegree;
    const double c = std::cos(t), s = std::sin(t);
    MixRows(0, 1, c, s, c, -s);
}

void SetOwnerOrientation(host::Addr hostMatrix, int32_t a1, int32_t a2, int32_t a3) {
    OrientationMatrix m;
    // The order is Z, then X, then Y, each with its negated angle; row mixes do not commute, so a
    // different order gives a different matrix.
    m.RotateZ(static_cast<double>(NegateAngle(a3)));
    m.RotateX(static_cast<double>(NegateAngle(a2)));
    m.RotateY(static_cast<double>(NegateAngle(a1)));
    host::HostMemory& mem = host::Memory();
    // Rows lie kHostMatrixRowBytes apart and columns 4 bytes apart, and each double is narrowed to
    // float.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mem.WriteFloat(
                hostMatrix + kHostMatrixRowBytes * static_cast<uint32_t>(r) + 4u * static_cast<uint32_t>(c),
                static_cast<float>(m.At(r, c)));
}

}  // namespace tess
