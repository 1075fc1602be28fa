/*
 * Builds rotations, multiplies and inverts matrices, and converts them to and from fixed point.
 * The functions share no state and write results through a reference. Product and inverse are
 * finished in a local copy first, because writing straight into an output that is also an input
 * would corrupt elements still to be read.
 */
#include "core/matrix3.h"

#include <cmath>

#include "core/detmath.h"

void MatrixMultiply(const Matrix3& a, const Matrix3& b, Matrix3& out)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
    }
    out = r;
}

void MatrixRotationZ(Matrix3& m, float a)
{
    float s, c;
    DetSinCos(a, s, c);
    m = {{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

void MatrixRotationXY(Matrix3& m, float a, float b)
{
    float sa, ca, sb, cb;
    DetSinCos(a, sa, ca);
    DetSinCos(b, sb, cb);
    // The product is written out: a column vector turns about y first, then about x.
    m = {{{cb, 0.0f, sb}, {sa * sb, ca, -(sa * cb)}, {-(ca * sb), sa, ca * cb}}};
}

void MatrixAxisAngle(Matrix3& m, const Vec3& axis, float a)
{
    float s, c;
    DetSinCos(a, s, c);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    // Nothing normalises the axis, and these terms give a rotation only for unit length. Axis (0,
    // 0, 1) yields the matrix of MatrixRotationZ.
    m.m[0][0] = x * x + c * (1.0f - x * x);
    m.m[1][1] = y * y + c * (1.0f - y * y);
    m.m[2][2] = z * z + c * (1.0f - z * z);
    m.m[0][1] = t * x * y - s * z;
    m.m[1][0] = t * x * y + s * z;
    m.m[0][2] = t * x * z + s * y;
    m.m[2][0] = t * x * z - s * y;
    m.m[1][2] = t * y * z - s * x;
    m.m[2][1] = t * y * z + s * x;
}

bool MatrixInverse(const Matrix3& in, Matrix3& out)
{
    const float(&m)[3][3] = in.m;
    // First-row cofactors, signs included, serve both the determinant and the inverse's first
    // column.
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    float det = m[0][0] * c00 + m[0][1] * c10 + m[0][2] * c20;
    // Dividing before the test is harmless: zero gives infinity, and a determinant of 1e-39
    // overflows to it too.
    float r = 1.0f / det;
    // A zero determinant would fill the result with infinities and NaNs that then spread
    // through the dynamics; a tiny one overflows the reciprocal the same way.
    if (det == 0.0f || !std::isfinite(r)) {
        out = {};
        return false;
    }
    Matrix3 a;
    a.m[0][0] = c00 * r;
    a.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * r;
    a.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * r;
    a.m[1][0] = c10 * r;
    a.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * r;
    a.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * r;
    a.m[2][0] = c20 * r;
    a.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * r;
    a.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * r;
    out = a;
    return true;
}

void MatrixToFx(const Matrix3& m, FxMatrix& out)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = FxFromFloat(m.m[i][j]);
    }
}

void MatrixFromFx(Matrix3& m, const FxMatrix& fx)
{
    for (int i = 0; i < 3; ++i) {
        // Scaling by a power of two is exact, so 98304 gives 1.5; only the cast can round, for
        // magnitudes above 2^24.
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = static_cast<float>(fx.m[i][j]) * (1.0f / 65536.0f);
    }
}
