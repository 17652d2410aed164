// The owner-orientation script operation: a 4x4 rotation in double precision written
// into a host object's 3x4 float matrix.
#pragma once

#include <cstdint>
#include <span>

#include "host/types.h"

namespace tess {

class OrientationMatrix {
  public:
    static constexpr int kSize = 4;

    OrientationMatrix() { SetIdentity(); }
    virtual ~OrientationMatrix();

    void SetIdentity();
    // Each replaces M by R x M (the rotation applied from the left).
    void RotateX(double degrees);
    void RotateY(double degrees);
    void RotateZ(double degrees);

    void SetElements(std::span<const double, 16> source);
    // Row-major: element (r, c) is number 4r + c.
    const double* Elements() const { return m_; }
    double At(int r, int c) const { return m_[4 * r + c]; }

  private:
    // new row a = ca * row a + sa * row b, new row b = cb * row b + sb * row a
    void MixRows(int a, int b, double ca, double sa, double cb, double sb);

    double m_[16];
};

// Host matrix: 12 floats in three rows of four; columns 0..2 the orientation, column 3 the
// position.
inline constexpr uint32_t kHostMatrixRowBytes = 16;

// Writes Ry(-a1) x Rx(-a2) x Rz(-a3) into columns 0..2 of the host matrix at hostMatrix
// (the owner's +0x30); the position column is left alone.
void SetOwnerOrientation(host::Addr hostMatrix, int32_t a1, int32_t a2, int32_t a3);

// -a as the host's integer negation does it: the most negative value stays itself.
constexpr int32_t NegateAngle(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

}  // namespace tess
