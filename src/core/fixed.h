// 16.16 fixed-point vectors, matrices and transforms, the 16-bit angle tables, and small 2D
// float vector helpers.
//
// A 16.16 value is an int32_t where 65536 stands for 1.0; world positions are metres in this
// form (x and y horizontal, z up) and unit directions have length 65536. Every product, and
// every three-term row sum, is formed exactly in 64 bits and shifted right by 16 (an
// arithmetic shift, so it rounds toward minus infinity); the low 32 bits are the result.
// Angles are 16 bits: 65536 steps make one turn, and a wider value is taken modulo 65536.
// Nothing here computes a sine at run time: angles index SinTable and CosTable.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct DataFile;

struct FxVector {
    int32_t x, y, z;  // 16.16
};

// Row-major, applied as matrix times column vector: m[row][column].
struct FxMatrix {
    int32_t m[3][3];  // 16.16
};

// p' = M p + origin.
struct FxTransform {
    FxMatrix m;
    FxVector origin;
};

// The item of a float-pair list; also the 2D vector of the helpers below.
struct Vec2 {
    float x, y;
};

inline constexpr int kAngleSteps = 65536;

// Built by BuildTrigTables at start-up, read-only afterwards. Entry i is the angle
// i * 2^-16 * 6.2831855 (2 pi in single precision), in 16.16.
extern int32_t SinTable[kAngleSteps];
extern int32_t CosTable[kAngleSteps];
// (cos, sin) in 16.16 of -s degrees, indexed by a byte taken as a signed s in -90..90;
// the entries for s outside that range are (0, 0). For small per-object tilts.
extern int32_t DegreeCosSin[256][2];

// Reference axes: unit vectors along x, y, z, the zero origin, the identity matrix (the axes
// as columns) and the identity transform. Set by ResetReferenceAxes.
extern FxVector ReferenceAxisX;
extern FxVector ReferenceAxisY;
extern FxVector ReferenceAxisZ;
extern FxVector ReferenceOrigin;
extern FxMatrix IdentityFxMatrix;
extern FxTransform IdentityFxTransform;

void BuildTrigTables();
void ResetReferenceAxes();

// 16.16 sums and differences wrap at 32 bits, as every position sum does: a position far out
// gives a strange place, never undefined arithmetic.
inline int32_t FxWrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t FxWrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t SinAngle(int32_t angle)
{
    return SinTable[static_cast<uint32_t>(angle) & 0xFFFF];
}
inline int32_t CosAngle(int32_t angle)
{
    return CosTable[static_cast<uint32_t>(angle) & 0xFFFF];
}

// RoundToInt without the conversion instruction: NaN, values out of range and -2^31 itself.
int32_t RoundToIntSaturating(float v);
// Float to integer, rounding to nearest with halves to even. Saturates at the int32_t limits;
// NaN gives 0 (a float outside the range has no integer, and converting it is undefined).
// The conversion instruction rounds in the current mode, which the simulation keeps at the
// default (nearest, halves to even); it gives INT32_MIN for NaN and for values out of range,
// and those (with -2^31 itself) take the saturating path.
inline int32_t RoundToInt(float v)
{
#if defined(__SSE2__)
    const int32_t r = _mm_cvtss_si32(_mm_set_ss(v));
    if (r != INT32_MIN)
        return r;
#endif
    return RoundToIntSaturating(v);
}
// Float metres to 16.16: the value times 65536 rounded to single precision, then RoundToInt.
inline int32_t FxFromFloat(float metres)
{
    return RoundToInt(metres * 65536.0f);
}

// --- Fixed-point vectors ---

// round(sqrt(a^2 + b^2)): the exact root rounded to single precision, then to the nearest
// integer (halves to even). The sum of squares is exact for every int32_t input, and the
// result (up to about 3.7e9 for IntLength3) is returned in 64 bits so it cannot overflow.
int64_t IntLength2(int32_t a, int32_t b);
int64_t IntLength3(int32_t a, int32_t b, int32_t c);

// In place to length 65536: each component times 65536 divided by IntLength3 (64-bit,
// truncating toward zero). Returns false and leaves v when its length is 0.
bool FxNormalise(FxVector& v);
// out = v normalised as above; (0, 0, 65536) when the length is below 256 (1/256 m).
void FxNormaliseTo(const FxVector& v, FxVector& out);
// The cross product a x b in floats from the raw integers, scaled to length 65536 and rounded;
// (0, 0, 0) when its squared length is at most 0.0001 (parallel or zero inputs).
void FxCrossNormalised(const FxVector& a, const FxVector& b, FxVector& out);
// Float metres between two 16.16 points; the differences are 32-bit (they wrap).
float FxDistance(const FxVector& a, const FxVector& b);
// Its square, m^2, for comparing distances without the root.
float FxDistanceSq(const FxVector& a, const FxVector& b);
float FxDistance2D(const FxVector& a, const FxVector& b);
// Raises maxSq to the squared length of v in square metres when that is larger.
void MaxLengthSq(float& maxSq, const FxVector& v);

// x, y, z as three ReadInt or WriteInt. A read that runs past the end of the data leaves v
// as it was and returns false (the file's overrun flag stays set for the caller's check).
bool ReadFxVector(DataFile& file, FxVector& v);
void WriteFxVector(const FxVector& v, DataFile& file);

// --- Fixed-point matrices and transforms ---

void FxMatrixSet(FxMatrix& m, int32_t m00, int32_t m01, int32_t m02, int32_t m10, int32_t m11,
                 int32_t m12, int32_t m20, int32_t m21, int32_t m22);
void FxMatrixFromColumns(FxMatrix& m, const FxVector& c0, const FxVector& c1, const FxVector& c2);
void FxMatrixScale(FxMatrix& m, const FxVector& diagonal);
// out = a x b. out may be a or b.
void FxMatrixMultiply(const FxMatrix& a, const FxMatrix& b, FxMatrix& out);
// out = m x v. out may be v.
void FxMatrixApply(const FxMatrix& m, const FxVector& v, FxVector& out);

// Rotations from 16-bit angles. X: rows (1, 0, 0), (0, c, -s), (0, s, c); Y: rows (c, 0, s),
// (0, 1, 0), (-s, 0, c); Z: rows (c, -s, 0), (s, c, 0), (0, 0, 1) (turns x toward y).
void FxRotationX(FxMatrix& m, int32_t angle);
void FxRotationY(FxMatrix& m, int32_t angle);
void FxRotationZ(FxMatrix& m, int32_t angle);
// FxRotationX(a) x FxRotationY(b), written out with each product shifted before negation.
void FxRotation2(FxMatrix& m, int32_t a, int32_t b);
// FxRotationZ(heading) x FxRotationX(pitch).
void FxHeadingPitch(FxMatrix& m, int32_t heading, int32_t pitch);
// FxRotationZ(heading) x FxRotation2(pitch, roll): pitch about x, then roll about y.
void FxHeadingPitchRoll(FxMatrix& m, int32_t heading, int32_t pitch, int32_t roll);

// Nine ReadInt in row order; the matrix, then the origin. Same failure rule as ReadFxVector.
bool ReadFxMatrix(DataFile& file, FxMatrix& m);
bool ReadFxTransform(DataFile& file, FxTransform& t);

void InitFxTransform(FxTransform& t, const FxMatrix& m, const FxVector& origin);
// out = M p + origin (the origin added with 32-bit wrap). out may be p.
void FxTransformPoint(const FxTransform& t, const FxVector& p, FxVector& out);
// out = transpose(M) (p - origin): the inverse for rotation matrices. out may be p.
void FxInverseTransformPoint(const FxTransform& t, const FxVector& p, FxVector& out);
// Applying out equals applying inner, then outer. out may be either input.
void FxCombineTransforms(const FxTransform& outer, const FxTransform& inner, FxTransform& out);

// --- 2D float vectors ---

float Vec2Length(const Vec2& v);
float Vec2LengthSq(const Vec2& v);
// Scales v to the length len; a zero vector stays zero (it has no direction).
void Vec2SetLength(Vec2& v, float len);
// Divides v by its length and returns the former length; a zero vector stays zero and 0 is
// returned.
float Vec2Normalise(Vec2& v);
