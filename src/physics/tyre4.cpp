#include "physics/tyre4.h"

#include <cstddef>
#include <type_traits>

#include "core/detmath.h"
#include "physics/physobj.h"
#include "physics/tyrework.h"
#include "physics/wheel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace tyrework;

namespace {

bool EachAlone(WheelState* const w[4], const WheelDef* const d[4], const TyreStep& st,
               const Vec3 mount[4], const float brakeTorque[4], Vec3 force[4])
{
    for (int i = 0; i < 4; i++)
        TyreForces(*w[i], *d[i], st, mount[i], brakeTorque[i], force[i]);
    return false;
}

}  // namespace

#if !defined(__SSE2__)

bool TyreForces4(WheelState* const w[4], const WheelDef* const d[4], const TyreStep& st,
                 const Vec3 mount[4], const float brakeTorque[4], Vec3 force[4], Tyre4Frame*)
{
    return EachAlone(w, d, st, mount, brakeTorque, force);
}

void Tyre4Flush(Tyre4Frame&) {}

#else

namespace {

// Four floats, one per wheel. The operators are the single-precision SSE2 operations, each
// rounded exactly as its scalar counterpart, so a lane computes what the one-wheel code
// computes as long as the expressions keep the one-wheel code's order.
struct F4 {
    __m128 v;
    F4() = default;
    F4(__m128 x) : v(x) {}
    F4(float c) : v(_mm_set1_ps(c)) {}
};
// A per-lane condition: all ones where it holds.
struct M4 {
    __m128 v;
};

inline F4 operator+(F4 a, F4 b)
{
    return _mm_add_ps(a.v, b.v);
}
inline F4 operator-(F4 a, F4 b)
{
    return _mm_sub_ps(a.v, b.v);
}
inline F4 operator*(F4 a, F4 b)
{
    return _mm_mul_ps(a.v, b.v);
}
inline F4 operator/(F4 a, F4 b)
{
    return _mm_div_ps(a.v, b.v);
}
// Flips the sign bit, as the scalar negation does (NaN and zero included).
inline F4 operator-(F4 a)
{
    return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f));
}
inline F4 Sqrt(F4 a)
{
    return _mm_sqrt_ps(a.v);
}
// The ordered comparisons are false for NaN, as in C; != is true for NaN.
inline M4 operator<(F4 a, F4 b)
{
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline M4 operator>(F4 a, F4 b)
{
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline M4 operator<=(F4 a, F4 b)
{
    return {_mm_cmple_ps(a.v, b.v)};
}
inline M4 operator>=(F4 a, F4 b)
{
    return {_mm_cmpge_ps(a.v, b.v)};
}
inline M4 operator==(F4 a, F4 b)
{
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline M4 operator!=(F4 a, F4 b)
{
    return {_mm_cmpneq_ps(a.v, b.v)};
}
inline M4 And(M4 a, M4 b)
{
    return {_mm_and_ps(a.v, b.v)};
}
inline M4 Or(M4 a, M4 b)
{
    return {_mm_or_ps(a.v, b.v)};
}
inline bool All(M4 m)
{
    return _mm_movemask_ps(m.v) == 15;
}
inline bool Any(M4 m)
{
    return _mm_movemask_ps(m.v) != 0;
}
// m ? a : b per lane.
inline F4 Sel(M4 m, F4 a, F4 b)
{
    return _mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v));
}
// m ? a : +0 and m ? +0 : b per lane.
inline F4 If(M4 m, F4 a)
{
    return _mm_and_ps(m.v, a.v);
}
inline F4 Unless(M4 m, F4 b)
{
    return _mm_andnot_ps(m.v, b.v);
}
// wheelmath::Clamp: NaN passes through.
inline F4 Clamp(F4 v, F4 lo, F4 hi)
{
    return Sel(v < lo, lo, Sel(v > hi, hi, v));
}
// Clamp for values that seldom pass their bounds: the blend only when some lane does.
inline F4 ClampSeldom(F4 v, F4 lo, F4 hi)
{
    const M4 below = v<lo, above = v> hi;
    if (Any(Or(below, above)))
        return Sel(below, lo, Sel(above, hi, v));
    return v;
}
// x < 0 ? -x : x, which keeps -0 and NaN as they are: the sign bit flipped where x < 0.
inline F4 Abs(F4 x)
{
    return _mm_xor_ps(x.v, _mm_and_ps((x < 0.0f).v, _mm_set1_ps(-0.0f)));
}

template <class F>
inline F4 Lanes(F f)
{
    return _mm_setr_ps(f(0), f(1), f(2), f(3));
}

struct Out4 {
    alignas(16) float f[4];
    explicit Out4(F4 a) { _mm_store_ps(f, a.v); }
    float operator[](int i) const { return f[i]; }
};

struct V4 {
    F4 x, y, z;
};

inline V4 Add(const V4& a, const V4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V4 Sub(const V4& a, const V4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V4 Scale(const V4& a, F4 s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline F4 Dot(const V4& a, const V4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V4 Cross(const V4& a, const V4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V4 Sel(M4 m, const V4& a, const V4& b)
{
    return {Sel(m, a.x, b.x), Sel(m, a.y, b.y), Sel(m, a.z, b.z)};
}
// wheelmath::Normalise.
inline V4 Normalise(const V4& a)
{
    F4 l = Sqrt(Dot(a, a));
    const M4 nonZero = l > 0.0f;
    if (All(nonZero))
        return Scale(a, 1.0f / l);
    return Sel(nonZero, Scale(a, 1.0f / l), a);
}

template <class F>
inline V4 LanesV(F f)
{
    const Vec3 a = f(0), b = f(1), c = f(2), e = f(3);
    return {_mm_setr_ps(a.x, b.x, c.x, e.x), _mm_setr_ps(a.y, b.y, c.y, e.y),
            _mm_setr_ps(a.z, b.z, c.z, e.z)};
}

struct OutV4 {
    Out4 x, y, z;
    explicit OutV4(const V4& a) : x(a.x), y(a.y), z(a.z) {}
    Vec3 operator[](int i) const { return {x[i], y[i], z[i]}; }
};

// A matrix per lane.
struct Mat4 {
    F4 m[3][3];
};

inline V4 Apply(const Mat4& m, const V4& v)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// One matrix in every lane.
inline Mat4 Broadcast(const Matrix3& a)
{
    Mat4 r;
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++)
#pragma GCC unroll 3
        for (int j = 0; j < 3; j++)
            r.m[i][j] = a.m[i][j];
    return r;
}
// a b: the operations of MatrixMultiply.
inline Mat4 Product(const Mat4& a, const Mat4& b)
{
    Mat4 r;
#pragma GCC unroll 3
    for (int i = 0; i < 3; i++) {
        const F4 a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2];
#pragma GCC unroll 3
        for (int j = 0; j < 3; j++)
            r.m[i][j] = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j];
    }
    return r;
}

// Stores four columns as four consecutive floats of each wheel, from the field at the byte
// offset on: one transposition instead of sixteen single stores.
template <class T>
inline void PutRow(T* const base[4], size_t offset, F4 a, F4 b, F4 c, F4 e)
{
    __m128 r0 = a.v, r1 = b.v, r2 = c.v, r3 = e.v;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    auto at = [&](int i) {
        return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(base[i]) + offset);
    };
    _mm_storeu_ps(at(0), r0);
    _mm_storeu_ps(at(1), r1);
    _mm_storeu_ps(at(2), r2);
    _mm_storeu_ps(at(3), r3);
}

// Four consecutive floats of each wheel (or record) from the byte offset on, as four columns.
struct Row {
    F4 c[4];
    F4 operator[](int j) const { return c[j]; }
    V4 Vec() const { return {c[0], c[1], c[2]}; }
};
template <class T>
inline Row GetRow(const T* const base[4], size_t offset)
{
    auto at = [&](int i) {
        return reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(base[i]) +
                                              offset);
    };
    __m128 r0 = _mm_loadu_ps(at(0)), r1 = _mm_loadu_ps(at(1)), r2 = _mm_loadu_ps(at(2)),
           r3 = _mm_loadu_ps(at(3));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {{r0, r1, r2, r3}};
}
// A row of a wheel's fields; the four floats must lie inside the wheel.
template <size_t Offset>
inline Row WheelRow(WheelState* const w[4])
{
    static_assert(Offset + 4 * sizeof(float) <= sizeof(WheelState));
    return GetRow(w, Offset);
}

// The four vectors of an array of four, as columns, and back.
inline V4 Columns(const Vec3 v[4])
{
    const float* f = &v[0].x;
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 x =
        _mm_shuffle_ps(a, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 y =
        _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                       _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 z =
        _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)),
                       _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    return {x, y, z};
}
inline void PutColumns(Vec3 v[4], const V4& c)
{
    const __m128 x = c.x.v, y = c.y.v, z = c.z.v;
    float* f = &v[0].x;
    _mm_storeu_ps(f, _mm_shuffle_ps(_mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 0, 0, 0)),
                                    _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0)),
                                    _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(_mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1)),
                                        _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 2, 2, 2)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(_mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2)),
                                        _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
}

// The runs of fields the path writes together; each must be floats one after the other.
constexpr size_t OutputsAt = offsetof(WheelState, WheelForce);
static_assert(sizeof(Vec3) == 3 * sizeof(float));
static_assert(offsetof(WheelState, GripFactor) == OutputsAt + 28 * sizeof(float));
constexpr size_t SpinAt = offsetof(WheelState, AngVel);
static_assert(offsetof(WheelState, CompressionVel) == SpinAt + 3 * sizeof(float));
static_assert(offsetof(WheelState, SpinStep) == SpinAt + sizeof(float));
constexpr size_t RotAt = offsetof(WheelState, RotAngle);
static_assert(offsetof(WheelState, SpareSlip) == RotAt + 3 * sizeof(float));
constexpr size_t SteerAt = offsetof(WheelState, SteerAngle);
static_assert(RotAt == SteerAt + sizeof(float));
constexpr size_t SpareAt = offsetof(WheelState, SpareSlip);
// A tread segment is twelve floats: thicknesses, bulk heats, surface heats, carcass heats,
// dirt.
static_assert(sizeof(TreadSegment) == 12 * sizeof(float));
static_assert(offsetof(TreadSegment, Dirt) == 11 * sizeof(float));
constexpr size_t LoadsAt = offsetof(WheelState, SectionLoad);  // then the temperature display
constexpr size_t SideAt = offsetof(WheelState, SideAnchor);
static_assert(offsetof(WheelState, SidePrevDepth) == SideAt + 3 * sizeof(float));
constexpr size_t PressureAt = offsetof(WheelState, Pressure);
static_assert(SpinAt == PressureAt + sizeof(float));
static_assert(PressureAt == SpareAt + sizeof(float));
// The runs the path reads together.
constexpr size_t CacheAt = offsetof(WheelState, Cache) + offsetof(WheelStepCache, Pressure);
constexpr size_t PressureKeyAt =
    offsetof(WheelState, Cache) + offsetof(WheelStepCache, PressureKey);
static_assert(sizeof(WheelStepCache::PressureKey) == 5 * sizeof(uint32_t));
// The air heat, cold pressure and air mass one after the other.
constexpr size_t AirAt = offsetof(WheelState, AirHeat);
static_assert(offsetof(WheelState, ColdPressure) == AirAt + sizeof(float));
static_assert(offsetof(WheelState, AirMass) == AirAt + 2 * sizeof(float));
static_assert(offsetof(WheelStepCache, InvStiffness) ==
              offsetof(WheelStepCache, Pressure) + 2 * sizeof(float));
constexpr size_t DeflectionAt = offsetof(WheelState, TyreDeflection);
static_assert(offsetof(WheelState, LatDefl) == DeflectionAt + 3 * sizeof(float));
constexpr size_t TravelAt = offsetof(WheelState, MaxCompression);
static_assert(offsetof(WheelState, SideProbeSide) == TravelAt + 3 * sizeof(float));
constexpr size_t SpringAt = offsetof(WheelState, SpringRate);
static_assert(offsetof(WheelState, ReboundDamping) == SpringAt + 2 * sizeof(float));
constexpr size_t TorqueAt = offsetof(WheelState, Compression);
static_assert(offsetof(WheelState, WheelTorque) == TorqueAt + 3 * sizeof(float));
constexpr size_t LimitsAt = offsetof(WheelState, VertImpactLimit);
static_assert(offsetof(WheelState, SideImpactLimit) == LimitsAt + 2 * sizeof(float));
constexpr size_t NormalAt = offsetof(WheelState, TyreSurface) + offsetof(WheelSurface, Normal);
constexpr size_t SurfPosAt = offsetof(WheelState, TyreSurface) + offsetof(WheelSurface, SurfPos);

void FillFrame(Tyre4Frame& f, WheelState* const w[4], const WheelDef* const d[4])
{
    f.SideBySide = 1;
    f.PressureValid = f.RowsValid = f.TurnValid = f.CarryValid = f.Pending = f.SegValid = 0;
    f.Steered = 0;
    for (int i = 0; i < 4; i++) {
        const WheelState& wi = *w[i];
        const WheelDef& di = *d[i];
        const SurfaceKind& surface = SurfaceKindTable[SurfaceKindIndex(wi.SurfaceKind)];
        const TyreType& type = TyreTypeTable[TyreTypeIndex(di.TyreType)];
        if (!wi.ProbeTouch || surface.Loose || surface.Drag != 0.0f || wi.SuspensionType == 0 ||
            di.TyreWidth == 0.0f)
            f.SideBySide = 0;
        f.Type[i] = &type;
        const float r = di.TyreRadius;
        f.Radius[i] = r;
        f.Crown[i] = di.CrownRadius;
        f.Width[i] = di.TyreWidth;
        f.Half[i] = di.TyreWidth * 0.5f;
        f.Sidewall[i] = r - di.RimRadius;
        f.Tread[i] = r * 0.03f;
        f.MinTread[i] = f.Tread[i] * 0.3f;
        f.Bottoming[i] = f.Sidewall[i] - 0.02f;
        f.CrownRadius[i] = di.CrownRadius * r;
        f.EdgeWidth[i] = di.TyreWidth * 0.02f;
        f.CarcassDepth[i] = r * 0.015f;
        f.Damping[i] = di.TyreDamping;
        f.SectionArea[i] = di.SectionArea;
        f.PatchAreaRate[i] = di.PatchAreaRate;
        f.HubWidth[i] = di.HubWidth;
        f.Stiffness[i] = di.StiffnessPerPa;
        f.OptimalTemp[i] = type.OptimalTemp + 273.15f;
        f.HeatFactor[i] = type.HeatFactor;
        f.WearRate[i] = type.WearRate;
        f.Locked[i] = di.LockedDiff ? -1 : 0;
        f.Steered |= wi.AxleIndex != 0 ? 1 << i : 0;
    }
    f.Valid = 1;
}

// The geometry and suspension rows into the frame. They stay valid for the later sub-steps
// only when no wheel has a linkage.
void FillRows(Tyre4Frame& f, WheelState* const w[4], float dt)
{
    auto keep = [](float(&to)[3][4], const Row& r) {
        _mm_store_ps(to[0], r[0].v);
        _mm_store_ps(to[1], r[1].v);
        _mm_store_ps(to[2], r[2].v);
    };
    keep(f.CentreOffset, WheelRow<offsetof(WheelState, CentreOffset)>(w));
    keep(f.AxleDir, WheelRow<offsetof(WheelState, AxleDir)>(w));
    keep(f.TravelAxis, WheelRow<offsetof(WheelState, TravelAxis)>(w));
    keep(f.SteerAxis, WheelRow<offsetof(WheelState, SteerAxis)>(w));
    keep(f.Spring, WheelRow<SpringAt>(w));
    const Row limits = WheelRow<LimitsAt>(w);
    _mm_store_ps(f.ImpactLimit[0], limits[0].v);
    _mm_store_ps(f.ImpactLimit[1], limits[2].v);
    _mm_store_ps(f.SpinRate, Lanes([&](int i) { return SpinRate(*w[i], dt); }).v);
    uint8_t fixed = 1;
    for (int i = 0; i < 4; i++)
        if (w[i]->SuspensionType == 3 || w[i]->SuspensionType == 4)
            fixed = 0;
    f.RowsValid = fixed;
    f.TurnValid = 0;
}

// WheelSteerTurn's caches brought up to date side by side: the wheels whose cache key (the
// steering axis' and the steer angle's bits) has changed get MatrixAxisAngle's operations in
// lanes, with the sines and cosines of DetSinCos4. Returns the wheels whose caches now hold
// their turns; the others (an angle outside the fast sine's reach) go through WheelSteerTurn.
// The turns made here are also left in made, lanes madeLanes: read back from the caches just
// written, they would wait on the stores. Out of line: inlined, it crowds the registers of the
// whole sub-step.
__attribute__((noinline)) int TurnSideBySide(WheelState* const w[4], __m128i angle, Mat4& made,
                                             int& madeLanes)
{
    constexpr size_t KeyAt = offsetof(WheelState, Cache) + offsetof(WheelStepCache, TurnKey);
    static_assert(offsetof(WheelStepCache, Turn) >= offsetof(WheelStepCache, TurnKey) + 16);
    const Row axisRow = WheelRow<offsetof(WheelState, SteerAxis)>(w);
    const Row key = WheelRow<KeyAt>(w);
    auto same = [](F4 a, __m128i b) { return _mm_cmpeq_epi32(_mm_castps_si128(a.v), b); };
    const __m128i hit = _mm_and_si128(
        _mm_and_si128(same(key[0], _mm_castps_si128(axisRow[0].v)),
                      same(key[1], _mm_castps_si128(axisRow[1].v))),
        _mm_and_si128(same(key[2], _mm_castps_si128(axisRow[2].v)), same(key[3], angle)));
    int valid = 0;
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++)
        valid |= w[i]->Cache.TurnValid ? 1 << i : 0;
    const int stale = ~(_mm_movemask_ps(_mm_castsi128_ps(hit)) & valid) & 15;
    madeLanes = 0;
    if (!stale)
        return 15;
    __m128 sn, cs;
    const int todo = DetSinCos4Lanes(_mm_castsi128_ps(angle), sn, cs, stale);
    if (!todo)
        return 15 & ~stale;
    // MatrixAxisAngle in lanes, operation for operation.
    const F4 x = axisRow[0], y = axisRow[1], z = axisRow[2];
    const F4 s = sn, c = cs;
    const F4 t = 1.0f - c;
    const F4 tx = t * x, ty = t * y;
    made.m[0][0] = x * x + c * (1.0f - x * x);
    made.m[1][1] = y * y + c * (1.0f - y * y);
    made.m[2][2] = z * z + c * (1.0f - z * z);
    made.m[0][1] = tx * y - s * z;
    made.m[1][0] = tx * y + s * z;
    made.m[0][2] = tx * z + s * y;
    made.m[2][0] = tx * z - s * y;
    made.m[1][2] = ty * z - s * x;
    made.m[2][1] = ty * z + s * x;
    madeLanes = todo;
    const Out4 m00(made.m[0][0]), m11(made.m[1][1]), m22(made.m[2][2]), m01(made.m[0][1]),
        m10(made.m[1][0]), m02(made.m[0][2]), m20(made.m[2][0]), m12(made.m[1][2]),
        m21(made.m[2][1]);
    // The keys as bits, which no float move can change.
    alignas(16) uint32_t kx[4], ky[4], kz[4], ka[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(kx), _mm_castps_si128(axisRow[0].v));
    _mm_store_si128(reinterpret_cast<__m128i*>(ky), _mm_castps_si128(axisRow[1].v));
    _mm_store_si128(reinterpret_cast<__m128i*>(kz), _mm_castps_si128(axisRow[2].v));
    _mm_store_si128(reinterpret_cast<__m128i*>(ka), angle);
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        if (!((todo >> i) & 1))
            continue;
        WheelStepCache& cache = w[i]->Cache;
        cache.Turn = {
            {{m00[i], m01[i], m02[i]}, {m10[i], m11[i], m12[i]}, {m20[i], m21[i], m22[i]}}};
        cache.TurnKey[0] = kx[i];
        cache.TurnKey[1] = ky[i];
        cache.TurnKey[2] = kz[i];
        cache.TurnKey[3] = ka[i];
        cache.TurnValid = 1;
    }
    return (15 & ~stale) | todo;
}

// The carried tread segments back to the segments they came from.
void PutSegments(Tyre4Frame& f, WheelState* const w[4])
{
    TreadSegment* seg[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++)
        seg[i] = &w[i]->TreadSegments[f.SegIndex[i]];
    auto at = [&](int j) { return F4(_mm_load_ps(f.Seg[j])); };
    PutRow(seg, 0, at(0), at(1), at(2), at(3));
    PutRow(seg, 4 * sizeof(float), at(4), at(5), at(6), at(7));
    PutRow(seg, 8 * sizeof(float), at(8), at(9), at(10), at(11));
    f.SegValid = 0;
}

}  // namespace

void Tyre4Flush(Tyre4Frame& f)
{
    if (!f.Pending)
        return;
    WheelState* const* w = f.PendingWheels;
    if (f.SegValid)
        PutSegments(f, w);
    auto row = [&](size_t offset, int r) {
        const float(&v)[4][4] = f.PendingRows[r];
        PutRow(w, offset, _mm_load_ps(v[0]), _mm_load_ps(v[1]), _mm_load_ps(v[2]),
               _mm_load_ps(v[3]));
    };
    row(OutputsAt + 4 * sizeof(float), 0);
    row(OutputsAt + 8 * sizeof(float), 1);
    row(OutputsAt + 12 * sizeof(float), 2);
    row(OutputsAt + 20 * sizeof(float), 3);
    row(OutputsAt + 24 * sizeof(float), 4);
    row(LoadsAt, 5);
    for (int i = 0; i < 4; i++) {
        w[i]->FrictionLimit = f.PendingFriction[i];
        w[i]->GripFactor = f.PendingGrip[i];
    }
    f.Pending = 0;
}

bool TyreForces4(WheelState* const w[4], const WheelDef* const d[4], const TyreStep& st,
                 const Vec3 mount[4], const float brakeTorque[4], Vec3 force[4], Tyre4Frame* frame)
{
    if (st.Mode != TyreMode::Full || ExtrapolationStep != 0) {
        if (frame) {
            Tyre4Flush(*frame);
            frame->RowsValid = frame->TurnValid = frame->CarryValid = 0;
        }
        return EachAlone(w, d, st, mount, brakeTorque, force);
    }
    Tyre4Frame own;
    if (!frame) {
        own.Valid = 0;
        frame = &own;
    }
    if (!frame->Valid)
        FillFrame(*frame, w, d);
    Tyre4Frame& fr = *frame;
    // The one-wheel code may damage the suspension: the kept rows go with it.
    auto alone = [&] {
        Tyre4Flush(fr);
        fr.RowsValid = fr.TurnValid = fr.CarryValid = 0;
        return EachAlone(w, d, st, mount, brakeTorque, force);
    };
    // A puncture can come during the step, so it is asked at every sub-step.
    if (!fr.SideBySide || (w[0]->Punctured | w[1]->Punctured | w[2]->Punctured | w[3]->Punctured))
        return alone();
    if (!fr.RowsValid)
        FillRows(fr, w, st.Dt);
    const TyreType* const* type = fr.Type;
    auto lanes = [](const float* f) { return F4(_mm_load_ps(f)); };
    auto wf = [&](float WheelState::*f) { return Lanes([&](int i) { return w[i]->*f; }); };
    auto rowsV = [&](const float(&r)[3][4]) { return V4{lanes(r[0]), lanes(r[1]), lanes(r[2])}; };

    // Pressure, stiffness and the steering turn from the wheels' caches. Until the contact
    // test below nothing but these caches and the pressure (which the one-wheel code sets
    // to the same value) is written, so a wheel off the ground can still send all four
    // through the one-wheel code.
    // The pressure caches are checked side by side, once per car step (the frame keeps the
    // values for the later sub-steps): the key's first four words against the air heat, air
    // mass, cold pressure and stiffness bits, its fifth (the puncture, which none of the four
    // has) against 0. A stale wheel refreshes its cache through the one-wheel helper; a fresh
    // one needs nothing, as the pressure is stored at the end or, for four that go alone, by
    // the one-wheel code.
    TyreWork k[4];
    if (!fr.PressureValid) {
        const Row air = WheelRow<AirAt>(w);
        const Row key = WheelRow<PressureKeyAt>(w);
        const F4 stiffness = lanes(fr.Stiffness);
        auto same = [](F4 a, F4 b) {
            return _mm_cmpeq_epi32(_mm_castps_si128(a.v), _mm_castps_si128(b.v));
        };
        const __m128i fresh =
            _mm_and_si128(_mm_and_si128(same(key[0], air[0]), same(key[1], air[2])),
                          _mm_and_si128(same(key[2], air[1]), same(key[3], stiffness)));
        const int stale = ~_mm_movemask_ps(_mm_castsi128_ps(fresh)) & 15;
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++) {
            const WheelStepCache& c = w[i]->Cache;
            if (((stale >> i) & 1) || !c.PressureValid || c.PressureKey[4] != 0)
                PressureAndStiffness(k[i], *w[i], *d[i]);
        }
        const Row cacheRow = WheelRow<CacheAt>(w);
        _mm_store_ps(fr.Pressure, cacheRow[0].v);
        _mm_store_ps(fr.VertStiffness, cacheRow[1].v);
        _mm_store_ps(fr.InvVertStiffness, cacheRow[2].v);
        const F4 kt = cacheRow[1];
        _mm_store_ps(fr.ForceLimit, (lanes(fr.Sidewall) * kt * 0.999f).v);
        _mm_store_ps(fr.SlipDenom, (2.0f * lanes(fr.Radius) * kt).v);
        fr.PressureValid = 1;
    }
    const F4 p = lanes(fr.Pressure), kt = lanes(fr.VertStiffness),
             invK = lanes(fr.InvVertStiffness);
    // The steering turns: the frame's while the steer angles repeat bit for bit (the axes
    // are fixed while the rows are kept), otherwise from the wheels' caches.
    // The steer and turn angles, and the spin and its step, as the sub-step finds them: the
    // path writes them only at its end.
    const Row steerRow = WheelRow<SteerAt>(w);
    const Row spinRow = WheelRow<SpareAt>(w);
    Mat4 turn;
    {
        const __m128i angle = _mm_castps_si128(steerRow[0].v);
        const __m128i same =
            _mm_cmpeq_epi32(angle, _mm_load_si128(reinterpret_cast<const __m128i*>(fr.TurnKey)));
        if (fr.TurnValid && _mm_movemask_ps(_mm_castsi128_ps(same)) == 15) {
#pragma GCC unroll 3
            for (int i = 0; i < 3; i++)
#pragma GCC unroll 3
                for (int j = 0; j < 3; j++)
                    turn.m[i][j] = lanes(fr.Turn[3 * i + j]);
        } else {
            Mat4 made;
            int madeLanes = 0;
            const int fresh = TurnSideBySide(w, angle, made, madeLanes);
            // The turns made just now come from made; their lanes of the rows read below are
            // replaced (read from a blank matrix rather than the caches just written).
            static const Matrix3 kBlank = {};
            const Matrix3* turns[4];
#pragma GCC unroll 4
            for (int i = 0; i < 4; i++)
                turns[i] = ((madeLanes >> i) & 1) ? &kBlank
                           : ((fresh >> i) & 1)   ? &w[i]->Cache.Turn
                                                  : &SteerTurn(*w[i]);
            const Row a = GetRow(turns, 0), b = GetRow(turns, 4 * sizeof(float));
            turn.m[0][0] = a[0];
            turn.m[0][1] = a[1];
            turn.m[0][2] = a[2];
            turn.m[1][0] = a[3];
            turn.m[1][1] = b[0];
            turn.m[1][2] = b[1];
            turn.m[2][0] = b[2];
            turn.m[2][1] = b[3];
            turn.m[2][2] = Lanes([&](int i) { return turns[i]->m[2][2]; });
            if (madeLanes) {
                const __m128i bit = _mm_setr_epi32(1, 2, 4, 8);
                const M4 m{_mm_castsi128_ps(
                    _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(madeLanes), bit), bit))};
#pragma GCC unroll 3
                for (int i = 0; i < 3; i++)
#pragma GCC unroll 3
                    for (int j = 0; j < 3; j++)
                        turn.m[i][j] = Sel(m, made.m[i][j], turn.m[i][j]);
            }
            if (fr.RowsValid) {
#pragma GCC unroll 3
                for (int i = 0; i < 3; i++)
#pragma GCC unroll 3
                    for (int j = 0; j < 3; j++)
                        _mm_store_ps(fr.Turn[3 * i + j], turn.m[i][j].v);
                _mm_store_si128(reinterpret_cast<__m128i*>(fr.TurnKey), angle);
                fr.TurnValid = 1;
            }
        }
    }

    // Wheel frame.
    // The body's orientation in lanes once: read through its pointer, which the stores to
    // the wheels may alias, each use would load and spread it again.
    const Mat4 orient = Broadcast(*st.Orient);
    const Mat4 m = Product(orient, turn);
    const V4 mnt = Columns(mount);
    const F4 r = lanes(fr.Radius);
    const V4 centre = Add(mnt, Apply(m, rowsV(fr.CentreOffset)));
    // Without the carry the rows below come from the wheels, which must hold the outputs
    // of the last sub-step.
    if (!fr.CarryValid)
        Tyre4Flush(fr);
    const bool carried = fr.CarryValid;
    // The carried values in the rows the outputs wait in (see the end of this function).
    const auto held = [&](int row, int column) { return lanes(fr.PendingRows[row][column]); };
    const Row deflectionRow =
        carried ? Row{{held(4, 0), held(4, 1), held(4, 2), held(4, 3)}} : WheelRow<DeflectionAt>(w);
    F4 LatDefl = deflectionRow[3];
    const F4 t = If(r > 0.0f, ClampSeldom(LatDefl / (2.0f * r), -1.0f, 1.0f));
    const F4 ct = Sqrt(1.0f - t * t);
    const V4 axleDir = rowsV(fr.AxleDir);
    const V4 axle =
        Apply(m, V4{ct * axleDir.x - t * axleDir.z, 0.0f, t * axleDir.x + ct * axleDir.z});

    V4 frc = Columns(force);
    const Row travelRow = carried ? Row{{lanes(fr.Travel[0]), lanes(fr.Travel[1]),
                                         lanes(fr.PendingFriction), lanes(fr.Travel[2])}}
                                  : WheelRow<TravelAt>(w);
    const F4 unsprung = travelRow[1];
    frc.z = frc.z + st.Gravity * unsprung;
    const V4 forceIn = frc;

    const F4 tyreWidth = lanes(fr.Width);
    const F4 h = lanes(fr.Half);
    const F4 tread0 = lanes(fr.Tread);
    const F4 minTread = lanes(fr.MinTread);
    const F4 bottoming = lanes(fr.Bottoming);
    const F4 spinStep = spinRow[3];
    const F4 sr = r * spinStep;
    F4 FrictionLimit = travelRow[2];
    const F4 rot = steerRow[1];
    TreadSegment* seg[4];
    alignas(16) int32_t at[4] = {0, 0, 0, 0};
    {
        // SegmentOf per lane: the turn in sixteenths rounded half to even (|x| + 2^23 - 2^23
        // with x's sign), segment 0 for NaN and beyond +-1e6 (2^23 and above included).
        if (!st.Remote) {
            const F4 x = rot * 16.0f / TWO_PI_F;
            const __m128 sign = _mm_and_ps(x.v, _mm_set1_ps(-0.0f));
            const F4 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), x.v);
            const F4 rounded = (a + 8388608.0f) - 8388608.0f;
            const M4 valid = And(a < 8388608.0f, rounded <= 1.0e6f);
            const __m128i n = _mm_cvttps_epi32(_mm_or_ps(rounded.v, sign));
            _mm_store_si128(
                reinterpret_cast<__m128i*>(at),
                _mm_and_si128(_mm_and_si128(n, _mm_castps_si128(valid.v)), _mm_set1_epi32(15)));
        }
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++)
            seg[i] = &w[i]->TreadSegments[at[i]];
    }
    // The segments' twelve floats in lanes: carried while every wheel's segment stays, else
    // read from the wheels after the carried ones went back.
    F4 tread[12];
    {
        const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i kept = _mm_load_si128(reinterpret_cast<const __m128i*>(fr.SegIndex));
        if (fr.SegValid && _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(index, kept))) == 15) {
#pragma GCC unroll 12
            for (int j = 0; j < 12; j++)
                tread[j] = _mm_load_ps(fr.Seg[j]);
        } else {
            if (fr.SegValid)
                PutSegments(fr, w);
            const Row a = GetRow(seg, 0), b = GetRow(seg, 4 * sizeof(float)),
                      c = GetRow(seg, 8 * sizeof(float));
#pragma GCC unroll 4
            for (int j = 0; j < 4; j++) {
                tread[j] = a[j];
                tread[4 + j] = b[j];
                tread[8 + j] = c[j];
            }
        }
    }
    const F4 dirt = tread[11];
    const F4 gd = 1.0f - dirt;

    // Contact frame and the patch under the crown.
    const V4 normal = WheelRow<NormalAt>(w).Vec();
    const V4 fwd = Normalise(Cross(normal, axle));
    const V4 lat = Cross(fwd, normal);
    const F4 ca = Dot(axle, normal);
    const F4 sinC = Sqrt(ClampSeldom(1.0f - ca * ca, 0.0f, 1.0f));
    const F4 crown = lanes(fr.Crown);
    V4 o = Scale(Sub(Sub(Scale(normal, sinC), Scale(lat, ca)), normal), crown);
    const F4 acrossAbs = Abs(Dot(lat, o));
    // The two limits below seldom act: a lane they leave alone keeps its bits either way.
    const M4 across = acrossAbs > h;
    if (Any(across))
        o = Sel(across, Scale(o, h / acrossAbs), o);
    const F4 caAbs = Abs(ca);
    const M4 steep = caAbs > 0.866f;
    if (Any(steep))
        o = Sel(steep, Scale(o, (1.0f - caAbs) * 7.4626865f), o);
    const V4 patch = Add(centre, o);
    const F4 thick[TREAD_SECTIONS] = {tread[0], tread[1], tread[2]};
    const V4 surfPos = WheelRow<SurfPosAt>(w).Vec();
    const F4 depth =
        Dot(normal, Sub(surfPos, patch)) + (thick[0] + thick[1] + thick[2]) * 0.333333f - tread0;
    if (!All(depth > 0.0f))
        return alone();

    const F4 damping = lanes(fr.Damping);
    const F4 prevDeflection = deflectionRow[0];
    F4 TyreLoad = If(prevDeflection != 0.0f, (depth - prevDeflection) * damping * st.InvDt);
    const F4 TyreDeflection = depth;
    const F4 PatchWidth = tyreWidth;
    V4 PatchPos = Add(patch, Scale(normal, depth));

    // Tread grip, heating the tread sections and the carcass.
    const F4 s = Abs(sr);
    F4 LongDefl = deflectionRow[2];
    const F4 q = 0.4f * (Abs(LatDefl) + Abs(LongDefl));
    const F4 tOpt = lanes(fr.OptimalTemp);
    const F4 mu = Lanes([&](int i) { return w[i]->TyreSurface.Grip; });
    const F4 heatFactor = lanes(fr.HeatFactor);
    const F4 sectionArea = lanes(fr.SectionArea);
    F4 load[TREAD_SECTIONS];
    {
        const F4 b = lanes(fr.EdgeWidth);
        load[1] = TyreDeflection;
        load[0] = h * ca + (TyreDeflection - b) * 1.6f;
        load[2] = (TyreDeflection - b) * 1.6f - h * ca;
        load[0] = Unless(load[0] < 0.0f, load[0]);
        load[2] = Unless(load[2] < 0.0f, load[2]);
    }
    F4 heatAdded = 0.0f;
    F4 g[TREAD_SECTIONS];
    F4 bulkHeat[TREAD_SECTIONS];
#pragma GCC unroll 4
    for (int j = 0; j < TREAD_SECTIONS; j++) {
        const F4 in = (load[j] + q) * thick[j] * heatFactor * tyreWidth * s * 260.0f;
        const F4 bulk = tread[3 + j] + in;
        bulkHeat[j] = bulk;
        heatAdded = heatAdded + in;
        const F4 cap = thick[j] * sectionArea * RUBBER_VOLUME_HEAT;
        const F4 ti = Sel(cap > 0.0f, bulk / cap, tOpt);
        const F4 x = (ti - tOpt) * (1.0f / 60.0f);
        g[j] = 0.5f / (x * x + 1.0f) + 0.5f;
    }
    const F4 loadSum = load[0] + load[1] + load[2];
    const M4 loaded = loadSum > 0.0f;
    const F4 invLoadSum = If(loaded, 1.0f / loadSum);
    F4 grip;
    {
        const F4 mean = loadSum * (1.0f / 3.0f);
        const F4 d0 = load[0] - mean, d1 = load[1] - mean, d2 = load[2] - mean;
        const F4 sd = Sqrt((d0 * d0 + d1 * d1 + d2 * d2) * (1.0f / 6.0f));
        grip = If(loaded, (g[0] * load[0] * mu + g[1] * load[1] * mu + g[2] * load[2] * mu) *
                              invLoadSum * (1.0f - sd * 3.0f * invLoadSum * 0.25f) * gd);
    }
    const F4 display = carried ? held(5, 3) : WheelRow<LoadsAt>(w)[3];
    const F4 load0 = load[0], load1 = load[1], load2 = load[2];
    F4 carcassHeat[2];
    {
        const F4 hc = s * heatFactor * 280.0f;
        const F4 tc = lanes(fr.CarcassDepth);
        const F4 c0 = (q + load[0]) * tc * hc, c1 = (q + load[2]) * tc * hc;
        carcassHeat[0] = tread[9] + c0;
        carcassHeat[1] = tread[10] + c1;
        heatAdded = heatAdded + (c0 + c1);
    }

    // The rolling loss, the centre's motion, the vertical force.
    // Compression, its speed, the anti-roll force and the drive torque: only this path
    // writes them from here on.
    const Row torqueRow = WheelRow<TorqueAt>(w);
    F4 WheelTorque = torqueRow[3];
    WheelTorque = Sel(s > 0.000001f, WheelTorque - heatAdded / spinStep, WheelTorque);
    const V4 u = Sub(centre, carried ? V4{held(0, 2), held(0, 3), held(1, 0)}
                                     : WheelRow<offsetof(WheelState, PrevCentre)>(w).Vec());
    const V4 PrevCentre = centre;
    const F4 fMax = lanes(fr.ForceLimit);

    const F4 defl = TyreDeflection;
    const F4 area = lanes(fr.PatchAreaRate) * defl;
    const F4 pEff = p / (lanes(fr.CrownRadius) / (defl * defl) * 0.001f + 1.0f);
    const F4 fz = pEff * area;
    TyreLoad = TyreLoad + fz;
    const M4 unbottomed = defl <= bottoming;
    const F4 PatchLength = If(unbottomed, area / PatchWidth);
    F4 GripFactor = grip * PRESSURE_GRIP / (pEff + PRESSURE_GRIP_OFFSET);
    if (!All(unbottomed))
        GripFactor = Sel(unbottomed, GripFactor, 0.25f);
    if (!All(unbottomed))
        TyreLoad = Sel(unbottomed, TyreLoad, TyreLoad + (defl - bottoming) * unsprung * 50000.0f);
    V4 WheelForce = Scale(normal, TyreLoad);
    FrictionLimit = fz * GripFactor;

    // Slip thresholds on hard ground.
    const ResponseCurve& longCurve = LongitudinalCurves[0];
    const ResponseCurve& latCurve = LateralCurves[0];
    F4 ts;
    {
        const F4 denom = lanes(fr.SlipDenom);
        const F4 ratio = If(And(denom > 0.0f, FrictionLimit > 0.0f), FrictionLimit / denom);
        ts = Sqrt(ratio) * longCurve.SlopeProduct * 0.35f;
        ts = Sel(ts >= 0.001f, ts, 0.001f);
    }
    const F4 SlipThreshold = ts;

    const F4 v = Dot(u, fwd);
    const F4 vAbs = Abs(v);
    const F4 omegaG = If(r > 0.0f, vAbs * st.InvDt / r);
    const V4 e = carried ? V4{held(2, 0), held(2, 1), held(2, 2)}
                         : WheelRow<offsetof(WheelState, TyreDefl)>(w).Vec();
    const F4 ef = Dot(fwd, e), el = Dot(lat, e);
    const M4 anchored = Or(omegaG < TWO_PI_F, PatchLength == 0.0f);

    // Both tread models where some lane needs each, then each lane takes its own.
    F4 GripCurve = 0.0f, SlipMark = 0.0f, fmag = 0.0f, slide = 0.0f;
    F4 CombinedSlip = carried ? lanes(fr.CombinedSlip) : wf(&WheelState::CombinedSlip);
    F4 newLong = 0.0f, newLat = 0.0f, newLimit = FrictionLimit;
    if (Any(anchored)) {
        // Low speed: the tread anchored to the road, limited by friction.
        const F4 rs = Sel(sr < 0.0f, -r, r);
        const F4 kk = If(rs != 0.0f, sr / rs);
        const V4 du = Sub(Add(Scale(lat, -kk * el), Scale(fwd, (rs - ef) * kk)), u);
        F4 aLong = Dot(du, fwd) + ef;
        F4 aLat = Dot(du, lat) + el;
        const F4 fx = 2.0f * kt * aLong, fy = kt * aLat;
        const F4 limit = FrictionLimit * 0.95f;
        const F4 aLimit = Sel(limit < fMax, limit, fMax);
        const F4 mag2 = fx * fx + fy * fy;
        const M4 sliding = mag2 > aLimit * aLimit;
        const F4 mag = Sqrt(mag2);
        const F4 aFmag = Sel(sliding, aLimit, mag);
        const F4 aSlide = If(sliding, If(kt > 0.0f, (1.0f - aFmag / mag) * mag / kt));
        aLong = Sel(sliding, aLong * (aFmag / mag), aLong);
        aLat = Sel(sliding, aLat * (aFmag / mag), aLat);
        newLong = aLong;
        newLat = aLat;
        newLimit = aLimit;
        GripCurve = 0.95f;
        SlipMark = If(sliding, 2.0f * SlipThreshold);
        fmag = aFmag;
        slide = aSlide;
    }
    if (!All(anchored)) {
        // Rolling: the combined slip against the slip curves.
        const F4 invV = 1.0f / vAbs;
        const F4 sx = sr - v;
        F4 sigX = 2.0f * sx * invV;
        const F4 sigY = -0.1f * ca - Dot(lat, u) * invV;
        F4 sigma = Sqrt(sigX * sigX + sigY * sigY);
        const F4 rCombined = sigma;
        const M4 over = sigma > ts;
        if (Any(over)) {
            F4 sigX2 = sx * invV;
            const F4 excess = sigma - ts;
            const F4 f = excess / (3.0f * ts);
            sigX2 =
                Sel(excess < 3.0f * ts, sigX + (sigX2 - sigX) * (3.0f - 2.0f * f) * f * f, sigX2);
            sigX = Sel(over, sigX2, sigX);
            sigma = Sel(over, Sqrt(sigX * sigX + sigY * sigY), sigma);
        }
        F4 rSlide = vAbs * sigma;
        const F4 mark = 2.0f * SlipThreshold;
        const F4 rSlipMark = Sel(sigma < mark, sigma, mark);
        const F4 x = longCurve.PeakPos * sigma / ts;
        F4 a, b;
        if (longCurve.Step == latCurve.Step) {
            // ResponseCurveLookupPair side by side: the two curves share the sample spacing.
            const F4 f = x / longCurve.Step;
            const M4 start = f <= 1.0f;
            M4 end = {_mm_cmpnlt_ps(f.v, _mm_set1_ps(float(CURVE_SAMPLES + 1)))};
            // RoundHalfEven of a positive value below 2^23, valid where neither holds.
            const F4 rounded = ((f - 0.499999f) + 8388608.0f) - 8388608.0f;
            const __m128i index = _mm_cvttps_epi32(rounded.v);
            end =
                Or(end,
                   M4{_mm_castsi128_ps(_mm_cmpgt_epi32(index, _mm_set1_epi32(CURVE_SAMPLES - 1)))});
            // Only lanes between the first and last samples read the tables; the others
            // read sample 1.
            const __m128i outside = _mm_castps_si128(Or(Or(start, end), anchored).v);
            alignas(16) int32_t at[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(at),
                            _mm_or_si128(_mm_and_si128(outside, _mm_set1_epi32(1)),
                                         _mm_andnot_si128(outside, index)));
            // The two samples either side of each lane's slip, read as one pair per lane.
            auto samples = [&](const ResponseCurve& c, F4& before, F4& after) {
                __m128 pair[4];
#pragma GCC unroll 4
                for (int i = 0; i < 4; i++)
                    pair[i] = _mm_loadl_pi(_mm_setzero_ps(),
                                           reinterpret_cast<const __m64*>(&c.Samples[at[i] - 1]));
                const __m128 p01 = _mm_unpacklo_ps(pair[0], pair[1]);
                const __m128 p23 = _mm_unpacklo_ps(pair[2], pair[3]);
                before = _mm_movelh_ps(p01, p23);
                after = _mm_movehl_ps(p23, p01);
            };
            const F4 t = f - F4(_mm_cvtepi32_ps(index));
            F4 a0, a1, b0, b1;
            samples(longCurve, a0, a1);
            samples(latCurve, b0, b1);
            const F4 ai = a0 + (a1 - a0) * t;
            const F4 bi = b0 + (b1 - b0) * t;
            a = ai;
            b = bi;
            if (Any(Or(start, end))) {
                a = Sel(start, f * longCurve.Samples[0],
                        Sel(end, longCurve.Samples[CURVE_SAMPLES - 1], ai));
                b = Sel(start, f * latCurve.Samples[0],
                        Sel(end, latCurve.Samples[CURVE_SAMPLES - 1], bi));
            }
        } else {
            alignas(16) float la[4], lb[4];
            const Out4 xo(x);
            const int anchoredBits = _mm_movemask_ps(anchored.v);
#pragma GCC unroll 4
            for (int i = 0; i < 4; i++) {
                la[i] = lb[i] = 0.0f;
                if (!((anchoredBits >> i) & 1))
                    ResponseCurveLookupPair(longCurve, latCurve, xo[i], la[i], lb[i]);
            }
            a = _mm_load_ps(la);
            b = _mm_load_ps(lb);
        }
        const F4 rho = 0.05f;
        const M4 sliding = sigma >= 0.0001f;
        const F4 invSigma = 1.0f / sigma;
        const F4 kappa = sigY * invSigma;
        const F4 muC = a + (b - a) * kappa * kappa;
        const F4 y = x * (longCurve.Samples[0] / longCurve.Step);
        const M4 scaled = And(x > 0.001f, y != 0.0f);
        rSlide = All(scaled) ? rSlide * (y - muC) / y : Sel(scaled, rSlide * (y - muC) / y, rSlide);
        const F4 limit = muC * FrictionLimit;
        const F4 rFmag = If(sliding, Sel(limit < fMax, limit, fMax));
        const F4 perSlip = rFmag * invSigma * invK;
        const F4 longT = perSlip * sigX * 0.5f;
        const F4 latT = perSlip * sigY;
        // Blends only where the lanes differ: at speed all four roll and slide.
        F4 rLong = ef + (longT - ef) * rho, rLat = el + (latT - el) * rho, rGrip = muC;
        if (!All(sliding)) {
            rLong = Sel(sliding, rLong, ef * (1.0f - rho));
            rLat = Sel(sliding, rLat, el * (1.0f - rho));
            rGrip = Sel(sliding, muC, a);
            rSlide = If(sliding, rSlide);
        }
        if (Any(anchored)) {
            newLong = Sel(anchored, newLong, rLong);
            newLat = Sel(anchored, newLat, rLat);
            GripCurve = Sel(anchored, GripCurve, rGrip);
            SlipMark = Sel(anchored, SlipMark, rSlipMark);
            fmag = Sel(anchored, fmag, rFmag);
            slide = Sel(anchored, slide, rSlide);
            CombinedSlip = Sel(anchored, CombinedSlip, rCombined);
            newLimit = Sel(anchored, newLimit, FrictionLimit);
        } else {
            newLong = rLong;
            newLat = rLat;
            GripCurve = rGrip;
            SlipMark = rSlipMark;
            fmag = rFmag;
            slide = rSlide;
            CombinedSlip = rCombined;
        }
    }
    LongDefl = newLong;
    LatDefl = newLat;
    FrictionLimit = newLimit;

    // Wear and surface heat from the sliding work. A clean tread wears side by side; one
    // carrying dirt (which the work rubs off) goes through the one-wheel code.
    int punctured = 0;  // bits 0..3
    {
        // A NaN dirt counts as dirt: it goes alone and does not wear side by side.
        const M4 hasArea = sectionArea > 0.0f;
        const int alone = _mm_movemask_ps(And(hasArea, dirt != 0.0f).v);
        const M4 wears = And(hasArea, dirt == 0.0f);
        const M4 working = And(wears, loadSum > 0.0f);
        F4 surfaceHeat[TREAD_SECTIONS] = {tread[6], tread[7], tread[8]};
        F4 thickness[TREAD_SECTIONS] = {thick[0], thick[1], thick[2]};
        // In one copy for four working lanes, the usual case, which need no blend of the
        // working lanes' values with the others'.
        auto wear = [&](auto allWorking) {
            constexpr bool all = decltype(allWorking)::value;
            const F4 wearRate = lanes(fr.WearRate);
            M4 through = {_mm_setzero_ps()};
#pragma GCC unroll 4
            for (int j = 0; j < TREAD_SECTIONS; j++) {
                const F4 work = load[j] * fmag * slide * invLoadSum;
                const F4 heat = surfaceHeat[j] + work * heatFactor * 0.00032f;
                surfaceHeat[j] = all ? heat : Sel(working, heat, surfaceHeat[j]);
                if (st.Remote)
                    continue;
                F4 th = thick[j] - work * wearRate;
                const M4 worn = And(working, th < minTread);
                if (Any(worn)) {
                    th = Sel(worn, minTread, th);
                    through = Or(through, worn);
                }
                thickness[j] = all ? th : Sel(working, th, thick[j]);
            }
            punctured = _mm_movemask_ps(through.v);
        };
        if (All(working))
            wear(std::true_type{});
        else if (Any(working))
            wear(std::false_type{});
        // The segments' new heats and thicknesses stay in the frame for the next sub-step; a
        // tread carrying dirt wears in the one-wheel code on top of them, so then they go back
        // to the wheels as whole rows.
        const F4 next[12] = {thickness[0],   thickness[1],   thickness[2],   bulkHeat[0],
                             bulkHeat[1],    bulkHeat[2],    surfaceHeat[0], surfaceHeat[1],
                             surfaceHeat[2], carcassHeat[0], carcassHeat[1], dirt};
        if (!alone) {
#pragma GCC unroll 12
            for (int j = 0; j < 12; j++)
                _mm_store_ps(fr.Seg[j], next[j].v);
            _mm_store_si128(reinterpret_cast<__m128i*>(fr.SegIndex),
                            _mm_load_si128(reinterpret_cast<const __m128i*>(at)));
            fr.SegValid = 1;
        } else {
            PutRow(seg, 0, next[0], next[1], next[2], next[3]);
            PutRow(seg, 4 * sizeof(float), next[4], next[5], next[6], next[7]);
            PutRow(seg, 8 * sizeof(float), next[8], next[9], next[10], next[11]);
            fr.SegValid = 0;
            const Out4 limitO(FrictionLimit), sO(s), loadSumO(loadSum), fmagO(fmag), slideO(slide),
                invO(invLoadSum), minO(minTread), l0(load[0]), l1(load[1]), l2(load[2]);
#pragma GCC unroll 4
            for (int i = 0; i < 4; i++) {
                if (!((alone >> i) & 1))
                    continue;
                TyreWork& ki = k[i];
                ki.loose = false;
                ki.seg = seg[i];
                ki.FrictionLimit = limitO[i];
                ki.s = sO[i];
                ki.Punctured = 0;
                ki.loadSum = loadSumO[i];
                ki.load[0] = l0[i];
                ki.load[1] = l1[i];
                ki.load[2] = l2[i];
                ki.fmag = fmagO[i];
                ki.slide = slideO[i];
                ki.invLoadSum = invO[i];
                ki.minTread = minO[i];
                WearAndDirt(ki, *d[i], *type[i],
                            SurfaceKindTable[SurfaceKindIndex(w[i]->SurfaceKind)], st.Remote);
                punctured = (punctured & ~(1 << i)) | (ki.Punctured ? 1 << i : 0);
            }
        }
    }

    // The tyre force from the tread deflection, with the tread's damping.
    const V4 dv = Add(Scale(lat, LatDefl), Scale(fwd, LongDefl));
    V4 tf = Add(Scale(fwd, 2.0f * kt * LongDefl), Scale(lat, kt * LatDefl));
    tf = Add(tf, Scale(Sub(dv, e), F4(st.InvDt) * damping));
    const V4 TyreDefl = dv;
    WheelForce = Add(WheelForce, tf);
    frc = Add(frc, WheelForce);
    WheelTorque = WheelTorque - Dot(tf, fwd) * r;
    PatchPos = Add(PatchPos, dv);

    // Wheel by wheel in order: the reaction on an object under the tyre, then the contact at
    // the wheel's outer face (with its own reaction). Without a surface at any wheel's face
    // the four only set their side anchors.
    const F4 side = travelRow[3];
    if (!(w[0]->SideTouch | w[1]->SideTouch | w[2]->SideTouch | w[3]->SideTouch)) {
        if (w[0]->TyreProbe.HitObject || w[1]->TyreProbe.HitObject || w[2]->TyreProbe.HitObject ||
            w[3]->TyreProbe.HitObject) {
            const OutV4 forceO(WheelForce);
#pragma GCC unroll 4
            for (int i = 0; i < 4; i++)
                Reaction(w[i]->TyreProbe, forceO[i], st.Dt);
        }
        const V4 anchor = Add(mnt, Scale(axle, side * (h + lanes(fr.HubWidth))));
        PutRow(w, SideAt, anchor.x, anchor.y, anchor.z, 0.0f);
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++)
            w[i]->SideContact = 0;
    } else {
        const OutV4 forceO(WheelForce), axleO(axle);
        const Out4 hO(h);
        Vec3 sideForce[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++) {
            Reaction(w[i]->TyreProbe, forceO[i], st.Dt);
            TyreWork& ki = k[i];
            ki.axle = axleO[i];
            ki.h = hO[i];
            ki.WheelForce = forceO[i];
            SideContact(ki, *w[i], *d[i], st, mount[i]);
            sideForce[i] = ki.WheelForce;
        }
        WheelForce = LanesV([&](int i) { return sideForce[i]; });
    }

    // The suspension's share along its travel, which moves the unsprung mass.
    const V4 travel = Apply(orient, rowsV(fr.TravelAxis));
    F4 CompressionVel;
    const F4 compression = torqueRow[0];
    {
        F4 compressionVel = torqueRow[1];
        const F4 cs = Sel(compressionVel > 0.0f, lanes(fr.Spring[1]), lanes(fr.Spring[2]));
        F4 n = Dot(travel, frc) -
               (cs * compressionVel + lanes(fr.Spring[0]) * compression - torqueRow[2]);
        n = Unless(
            Or(And(n <= 0.0f, compression <= 0.0f), And(n > 0.0f, compression >= travelRow[0])), n);
        WheelForce = Sub(WheelForce, Scale(travel, n));
        const M4 hasMass = unsprung > 0.0f;
        const F4 moved = ClampSeldom(compressionVel + n / unsprung * st.Dt, -16.0f, 16.0f);
        compressionVel =
            All(hasMass)
                ? moved
                : Sel(hasMass, moved, Sel(n != 0.0f, Sel(n > 0.0f, 16.0f, -16.0f), compressionVel));
        CompressionVel = compressionVel;
    }
    // Impacts: only a wheel whose force passes one of its limits goes on to the damage.
    const M4 impact = Or(Dot(travel, WheelForce) > lanes(fr.ImpactLimit[0]),
                         -Dot(Scale(axle, side), WheelForce) > lanes(fr.ImpactLimit[1]));
    const bool impacted = Any(impact);
    if (impacted) {
        fr.RowsValid = fr.TurnValid = 0;
        const OutV4 forceO(WheelForce), travelO(travel), axleO(axle);
        const Out4 rO(r);
        const int bits = _mm_movemask_ps(impact.v);
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++) {
            if (!((bits >> i) & 1))
                continue;
            TyreWork& ki = k[i];
            ki.r = rO[i];
            ki.axle = axleO[i];
            ki.WheelForce = forceO[i];
            ImpactDamage(ki, *w[i], *d[i], st, travelO[i]);
        }
    }
    WheelForce = Add(WheelForce, forceIn);

    // The steering torque of the front wheels, summed in wheel order.
    {
        const F4 torque =
            Dot(Cross(Sub(PatchPos, mnt), WheelForce), Apply(orient, rowsV(fr.SteerAxis)));
        const Out4 to(torque);
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++)
            if ((fr.Steered >> i) & 1)
                *st.SteerTorque += to[i];
    }

    // Spin under drive, tyre and brake torques.
    {
        // dt / WheelInertia as the wheels' caches hold it, gathered with the rows.
        const F4 a = lanes(fr.SpinRate);
        F4 omega = spinRow[2] + a * WheelTorque;
        const F4 b = a * F4(_mm_loadu_ps(brakeTorque));
        omega = If(Abs(omega) > b, Sel(omega > 0.0f, omega - b, omega + b));
        const F4 step = omega * st.Dt;
        F4 angle = rot + step;
        const M4 over = angle > ANGLE_WRAP, under = angle < -ANGLE_WRAP;
        if (Any(Or(over, under)))
            angle =
                Sel(over, angle - 2.0f * ANGLE_WRAP, Sel(under, angle + 2.0f * ANGLE_WRAP, angle));
        const M4 locked = {_mm_load_ps(reinterpret_cast<const float*>(fr.Locked))};
        PutRow(w, PressureAt, p, omega, step, compression);
        PutRow(w, TorqueAt, compression, CompressionVel, torqueRow[2], WheelTorque);
        PutRow(w, RotAt, Sel(locked, rot, angle), SlipThreshold, SlipThreshold, spinRow[0]);
    }

    // The wheel force and the combined slip are read within the car step (the body's force
    // sums, the traction control); the rest waits in the frame.
    PutRow(w, OutputsAt, WheelForce.x, WheelForce.y, WheelForce.z, fwd.x);
    PutRow(w, OutputsAt + 16 * sizeof(float), PrevCentre.y, PrevCentre.z, CombinedSlip, SlipMark);
    {
        auto hold = [&](int row, F4 a, F4 b, F4 c, F4 e) {
            _mm_store_ps(fr.PendingRows[row][0], a.v);
            _mm_store_ps(fr.PendingRows[row][1], b.v);
            _mm_store_ps(fr.PendingRows[row][2], c.v);
            _mm_store_ps(fr.PendingRows[row][3], e.v);
        };
        hold(0, fwd.y, fwd.z, PrevCentre.x, PrevCentre.y);
        hold(1, PrevCentre.z, PatchPos.x, PatchPos.y, PatchPos.z);
        hold(2, TyreDefl.x, TyreDefl.y, TyreDefl.z, PrevCentre.x);
        hold(3, TyreLoad, PatchWidth, PatchLength, GripCurve);
        hold(4, TyreDeflection, ca, LongDefl, LatDefl);
        hold(5, load0, load1, load2, display);
        _mm_store_ps(fr.PendingFriction, FrictionLimit.v);
        _mm_store_ps(fr.PendingGrip, GripFactor.v);
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++)
            fr.PendingWheels[i] = w[i];
        fr.Pending = 1;
    }
    PutColumns(force, frc);
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++)
        w[i]->InContact = 1;
    // None was punctured on the way in.
    if (punctured) {
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++)
            w[i]->Punctured = uint8_t((punctured >> i) & 1);
    }
    // The rest of the carry is in the held-back rows.
    auto keep = [](float(&to)[4], F4 v) { _mm_store_ps(to, v.v); };
    keep(fr.Travel[0], travelRow[0]);
    keep(fr.Travel[1], travelRow[1]);
    keep(fr.Travel[2], travelRow[3]);
    keep(fr.CombinedSlip, CombinedSlip);
    fr.CarryValid = !impacted;
    // A frame of this call alone ends with it.
    if (frame == &own)
        Tyre4Flush(fr);
    return true;
}

#endif
