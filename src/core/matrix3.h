// Float 3x3 matrices of the dynamics (SI units, radians) and their conversions to and from the
// 16.16 forms of fixed.h. Sines and cosines come from detmath.h, so the results are the same
// bits on every machine.
#pragma once

#include "core/fixed.h"

struct Vec3 {
    float x, y, z;
};

// Row-major: m[row][column], applied as matrix times column vector.
struct Matrix3 {
    float m[3][3];
};

// out = a x b. out may be a or b.
void MatrixMultiply(const Matrix3& a, const Matrix3& b, Matrix3& out);
// Rows (cos a, -sin a, 0), (sin a, cos a, 0), (0, 0, 1).
void MatrixRotationZ(Matrix3& m, float a);
// Rotation about x by a times rotation about y by b.
void MatrixRotationXY(Matrix3& m, float a, float b);
// Rotation by a radians about the unit axis (Rodrigues form).
void MatrixAxisAngle(Matrix3& m, const Vec3& axis, float a);
// Adjugate times 1 / determinant (the reciprocal rounded to single precision). A singular
// matrix (determinant 0, or so small that its reciprocal is not finite) has no inverse: out
// becomes all zeros and false is returned. out may be m.
bool MatrixInverse(const Matrix3& m, Matrix3& out);
// Each element times 65536, rounded to single precision, then to the nearest integer
// (RoundToInt: halves to even, saturating).
void MatrixToFx(const Matrix3& m, FxMatrix& out);
// Each element times 2^-16.
void MatrixFromFx(Matrix3& m, const FxMatrix& fx);
// A float vector in metres through m, to a 16.16 point: round(m v 65536) + origin. In line:
// the contact points' probes take the point straight from registers, where a call hands it
// over through stores that the caller's wider loads would wait on.
inline void MatrixApplyToFx(const Matrix3& m, const Vec3& v, const FxVector& origin, FxVector& out)
{
    auto row = [&](int i) {
        return FxFromFloat(m.m[i][0] * v.x + m.m[i][1] * v.y + m.m[i][2] * v.z);
    };
    const int32_t dx = row(0), dy = row(1), dz = row(2);
    // The origin is added with 32-bit wrap, as every 16.16 position sum.
    out.x = static_cast<int32_t>(static_cast<uint32_t>(dx) + static_cast<uint32_t>(origin.x));
    out.y = static_cast<int32_t>(static_cast<uint32_t>(dy) + static_cast<uint32_t>(origin.y));
    out.z = static_cast<int32_t>(static_cast<uint32_t>(dz) + static_cast<uint32_t>(origin.z));
}
