#include "physics/physobj.h"

#include <new>

#include "core/detmath.h"
#include "physics/car.h"
#include "physics/cargraphics.h"
#include "physics/contactforce.h"
#include "physics/physworld.h"
#include "physics/racehooks.h"
#include "track/cellgrid.h"
#include "track/entity.h"
#include "track/layout.h"
#include "track/material.h"
#include "track/modelobject.h"
#include "track/world.h"

int ExtrapolationStep = 0;
Car* CollidingCar = nullptr;

namespace {

// Fixed gather lists of the cell-grid queries; further candidates are ignored.
constexpr int kGatherMax = 64;
// Below this |w| dt (radians) a rotation is not applied.
constexpr float kMinTurn = 0.00001f;

Vec3 Zero3()
{
    return {0.0f, 0.0f, 0.0f};
}

// World angular velocity: Orient InvInertia Orient^T AngMom.
Vec3 AngularVelocity(const PhysObj& obj)
{
    Vec3 body = MatrixApplyTransposed(obj.Orient, obj.AngMom);
    return MatrixApply(obj.Orient, MatrixApply(obj.InvInertia, body));
}

// The rotation by |w| dt about w, or false when it is too small to apply.
bool TurnFor(const Vec3& w, float dt, Matrix3& q)
{
    float len = Vec3Length(w);
    float angle = len * dt;
    if (!(angle > kMinTurn))
        return false;
    Vec3 axis = {w.x / len, w.y / len, w.z / len};
    MatrixAxisAngle(q, axis, angle);
    return true;
}

#if defined(__SSE2__)
// Vectors in lanes x, y, z (lane 3 is never stored). Every lane below takes the operations of
// MatrixApply, MatrixApplyTransposed, MatrixAxisAngle and MatrixProduct in their order, so the
// bits are theirs at every optimisation level.
__m128 Load3(const Vec3& v)
{
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)),
                         _mm_load_ss(&v.z));
}

void Store3(Vec3& v, __m128 a)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), a);
    _mm_store_ss(&v.z, _mm_movehl_ps(a, a));
}

template <int i>
__m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}

// a v.x + b v.y + c v.z, lane by lane, left to right.
__m128 Combine(__m128 a, __m128 b, __m128 c, __m128 v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, Splat<0>(v)), _mm_mul_ps(b, Splat<1>(v))),
                      _mm_mul_ps(c, Splat<2>(v)));
}

struct Lanes3 {
    __m128 a, b, c;
};

// The rows of m, from four-float loads that stay inside the matrix.
Lanes3 LoadRows(const Matrix3& m)
{
    const float* f = &m.m[0][0];
    const __m128 t = _mm_loadu_ps(f + 5);
    return {_mm_loadu_ps(f), _mm_loadu_ps(f + 3), _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 1))};
}

// Rows to columns (or back).
Lanes3 Transpose(const Lanes3& r)
{
    const __m128 lo = _mm_unpacklo_ps(r.a, r.b);  // m00 m10 m01 m11
    const __m128 hi = _mm_unpackhi_ps(r.a, r.b);  // m02 m12
    return {_mm_movelh_ps(lo, r.c), _mm_shuffle_ps(lo, r.c, _MM_SHUFFLE(3, 1, 3, 2)),
            _mm_shuffle_ps(hi, r.c, _MM_SHUFFLE(3, 2, 1, 0))};
}

// MatrixApply from the columns of the matrix.
__m128 ApplyColumns(const Lanes3& col, __m128 v)
{
    return Combine(col.a, col.b, col.c, v);
}
#endif

bool SpheresOverlap(const PhysObj& a, const PhysObj& b)
{
    Vec3 d = FxDiffMetres(b.PredPos, a.PredPos);
    float reach = a.Radius + b.Radius;
    return reach * reach > Vec3LengthSq(d);
}

// Round posts push an awake object horizontally, as impulses for this prepare to apply.
void PushFromPosts(PhysObj& obj, float dt)
{
    int64_t r16 = FxFromFloat(obj.Radius);
    WorldEntity* posts[kGatherMax];
    int n = GatherNearPosts(*TrackWorld, obj.Pos.x, obj.Pos.y, static_cast<int32_t>(r16), posts,
                            kGatherMax);
    Vec3 cmRel = MatrixApply(obj.Orient, obj.CentreOfMass);
    for (int i = 0; i < n; ++i) {
        const WorldEntity* post = posts[i];
        float rp = static_cast<float>(post->PostSize) * 0.01f;
        float reach = rp + obj.Radius;
        // Horizontal vector from the post's centre to the centre of mass.
        float hx = static_cast<float>(FxWrapSub(obj.Pos.x, post->X)) * FX_TO_METRES + cmRel.x;
        float hy = static_cast<float>(FxWrapSub(obj.Pos.y, post->Y)) * FX_TO_METRES + cmRel.y;
        float dh2 = hx * hx + hy * hy;
        if (!(dh2 > 0.0001f))
            continue;  // the post is right under the centre
        float dh = std::sqrt(dh2);
        Vec3 u = {hx / dh, hy / dh, 0.0f};
        // Probe from the far side of the post's reach to the centre of mass against our hull.
        ContactProbe probe = {};
        probe.WorldPos = FxAdd(obj.Pos, FxFromVec3(cmRel));
        probe.Probe = FxFromVec3(Vec3Scale(u, reach));
        probe.Probe.z = 0;
        PhysObjTriangleContact(obj, probe);
        if (!probe.HitObject)
            continue;
        Vec3 nrm = probe.HitNormal;
        float nu = nrm.x * u.x + nrm.y * u.y;
        if (!(nu < 0.0f))
            continue;
        float fraction = static_cast<float>(probe.HitDepth) * FX_TO_METRES;
        float grip = -nu > 0.5f ? -nu : 0.5f;
        float depth = fraction * reach - dh + rp / grip;
        if (!(depth > 0.0f))
            continue;
        float push = dt * obj.Stiffness * depth;
        float damp = dt * obj.Damping * (obj.Vel.x * u.x + obj.Vel.y * u.y);
        Vec3 j = {push * nrm.x + damp * u.x, push * nrm.y + damp * u.y, push * nrm.z};
        Vec3 r = FxDiffMetres(probe.HitPos, obj.Pos);
        obj.ImpulseIn = Vec3Sub(obj.ImpulseIn, j);
        obj.AngImpulseIn = Vec3Sub(obj.AngImpulseIn, Vec3Cross(r, j));
    }
}

// Edge test of the triangle probe: ((b - a) x (x - a)) . n > 0, 16.16 with 64-bit sums.
bool InsideEdge(const FxVector& a, const FxVector& b, const FxVector& x, const FxVector& n)
{
    int64_t ex = FxWrapSub(b.x, a.x), ey = FxWrapSub(b.y, a.y), ez = FxWrapSub(b.z, a.z);
    int64_t wx = FxWrapSub(x.x, a.x), wy = FxWrapSub(x.y, a.y), wz = FxWrapSub(x.z, a.z);
    int64_t cx = (ey * wz - ez * wy) >> 16;
    int64_t cy = (ez * wx - ex * wz) >> 16;
    int64_t cz = (ex * wy - ey * wx) >> 16;
    return ((cx * n.x + cy * n.y + cz * n.z) >> 16) > 0;
}

}  // namespace

PhysObj::~PhysObj()
{
    PhysObjFreePoints(*this);
}

// --- Setup ---

void PhysObjInitCommon(PhysObj& obj, int collides, int awake, ModelObject* owner)
{
    obj.Collides = static_cast<uint8_t>(collides);
    obj.Awake = static_cast<uint8_t>(awake);
    obj.Mass = 0.0f;
    obj.CentreOfMass = Zero3();
    obj.Inertia = {};
    obj.Owner = owner;
}

bool PhysObjAllocPoints(PhysObj& obj, int pointCount, int triangleCount)
{
    PhysObjFreePoints(obj);
    if (pointCount < 0 || triangleCount < 0)
        return false;
    ContactPoint* points = pointCount ? new (std::nothrow) ContactPoint[pointCount]() : nullptr;
    HullTriangle* triangles =
        triangleCount ? new (std::nothrow) HullTriangle[triangleCount]() : nullptr;
    if ((pointCount && !points) || (triangleCount && !triangles)) {
        delete[] points;
        delete[] triangles;
        return false;
    }
    obj.Points = points;
    obj.PointCount = pointCount;
    obj.Triangles = triangles;
    obj.TriangleCount = triangleCount;
    return true;
}

void PhysObjHullNormals(PhysObj& obj)
{
    for (int i = 0; i < obj.TriangleCount; ++i) {
        HullTriangle& t = obj.Triangles[i];
        Vec3 e1 = Vec3Sub(t.Corners[1]->BodyPos, t.Corners[0]->BodyPos);
        Vec3 e2 = Vec3Sub(t.Corners[2]->BodyPos, t.Corners[0]->BodyPos);
        Vec3 n = Vec3Cross(e1, e2);
        float len = Vec3Length(n);
        t.BodyNormal = len > 0.0f ? Vec3{n.x / len, n.y / len, n.z / len} : Zero3();
    }
}

void PhysObjBounds(PhysObj& obj)
{
    obj.MaxY = obj.MinY = obj.MaxX = obj.MinX = obj.MaxZ = 0.0f;
    for (int i = 0; i < obj.PointCount; ++i) {
        const Vec3& p = obj.Points[i].BodyPos;
        if (p.y > obj.MaxY)
            obj.MaxY = p.y;
        if (p.y < obj.MinY)
            obj.MinY = p.y;
        if (p.x > obj.MaxX)
            obj.MaxX = p.x;
        if (p.x < obj.MinX)
            obj.MinX = p.x;
        if (p.z > obj.MaxZ)
            obj.MaxZ = p.z;
    }
}

void PhysObjFromShape(PhysObj& obj, float density)
{
    // Pass 1: each triangle's mass is density x area, at its centroid.
    float mass = 0.0f;
    Vec3 moment = Zero3();
    for (int i = 0; i < obj.TriangleCount; ++i) {
        const HullTriangle& t = obj.Triangles[i];
        const Vec3& c0 = t.Corners[0]->BodyPos;
        const Vec3& c1 = t.Corners[1]->BodyPos;
        const Vec3& c2 = t.Corners[2]->BodyPos;
        float m = density * (0.5f * Vec3Length(Vec3Cross(Vec3Sub(c1, c0), Vec3Sub(c2, c0))));
        Vec3 centroid = Vec3Scale(Vec3Add(Vec3Add(c0, c1), c2), 1.0f / 3.0f);
        mass += m;
        moment = Vec3Add(moment, Vec3Scale(centroid, m));
    }
    obj.Mass = mass;
    obj.CentreOfMass = {moment.x / mass, moment.y / mass, moment.z / mass};

    // Pass 2: inertia about the body origin. Each triangle adds its centroid as a point mass
    // and its own spread about the centroid: for a uniform triangle the second moment about
    // the centroid is m/12 x the sum over the corners, formed here as m/18 x (sum of squares
    // minus sum of pairwise corner products), which is the same.
    float in[3][3] = {};
    for (int i = 0; i < obj.TriangleCount; ++i) {
        const HullTriangle& t = obj.Triangles[i];
        const Vec3& c0 = t.Corners[0]->BodyPos;
        const Vec3& c1 = t.Corners[1]->BodyPos;
        const Vec3& c2 = t.Corners[2]->BodyPos;
        float m = density * (0.5f * Vec3Length(Vec3Cross(Vec3Sub(c1, c0), Vec3Sub(c2, c0))));
        Vec3 cv = Vec3Scale(Vec3Add(Vec3Add(c0, c1), c2), 1.0f / 3.0f);
        Vec3 dv[3] = {Vec3Sub(c0, cv), Vec3Sub(c1, cv), Vec3Sub(c2, cv)};
        float c[3] = {cv.x, cv.y, cv.z};
        float d[3][3];
        for (int k = 0; k < 3; ++k) {
            d[k][0] = dv[k].x;
            d[k][1] = dv[k].y;
            d[k][2] = dv[k].z;
        }
        float q = m / 18.0f;
        // s[a][b]: sum over corners of d_a d_b minus the pairwise products across corners.
        float s[3][3];
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                float own = d[0][a] * d[0][b] + d[1][a] * d[1][b] + d[2][a] * d[2][b];
                float cross = (d[0][a] * d[1][b] + d[1][a] * d[0][b]) +
                              (d[0][a] * d[2][b] + d[2][a] * d[0][b]) +
                              (d[1][a] * d[2][b] + d[2][a] * d[1][b]);
                s[a][b] = own - 0.5f * cross;
            }
        }
        for (int j = 0; j < 3; ++j) {
            int k = (j + 1) % 3, l = (j + 2) % 3;
            in[j][j] += m * (c[k] * c[k] + c[l] * c[l]);
            in[j][j] += q * (s[k][k] + s[l][l]);
        }
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                if (j == k)
                    continue;
                in[j][k] -= m * c[j] * c[k];
                in[j][k] -= q * s[j][k];
            }
        }
    }
    // Parallel axes: from the body origin to the centre of mass.
    float cm[3] = {obj.CentreOfMass.x, obj.CentreOfMass.y, obj.CentreOfMass.z};
    for (int j = 0; j < 3; ++j) {
        int k = (j + 1) % 3, l = (j + 2) % 3;
        in[j][j] -= mass * (cm[k] * cm[k] + cm[l] * cm[l]);
    }
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            if (j != k)
                in[j][k] += mass * cm[j] * cm[k];
        }
    }
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k)
            obj.Inertia.m[j][k] = in[j][k];
    }
    MatrixInverse(obj.Inertia, obj.InvInertia);

    float radiusSq = 0.0f;
    for (int i = 0; i < obj.PointCount; ++i) {
        float r2 = Vec3LengthSq(obj.Points[i].BodyPos);
        if (r2 > radiusSq)
            radiusSq = r2;
    }
    obj.Radius = std::sqrt(radiusSq);
}

void PhysObjReset(PhysObj& obj)
{
    obj.Touched = 0;
    obj.Active = 1;
    obj.QuietCount = 0;
    obj.Vel = obj.AngMom = obj.ForceSum = obj.TorqueSum = Zero3();
    obj.ImpulseIn = obj.AngImpulseIn = obj.Disp = Zero3();
    for (int i = 0; i < obj.PointCount; ++i) {
        Vec3 body = obj.Points[i].BodyPos;
        obj.Points[i] = ContactPoint{};
        obj.Points[i].BodyPos = body;
    }
    for (int i = 0; i < obj.TriangleCount; ++i) {
        obj.Triangles[i].WorldNormal = MatrixApply(obj.Orient, obj.Triangles[i].BodyNormal);
    }
}

void PhysObjFreePoints(PhysObj& obj)
{
    delete[] obj.Points;
    delete[] obj.Triangles;
    PhysObjClearPoints(obj);
}

void PhysObjClearPoints(PhysObj& obj)
{
    obj.Points = nullptr;
    obj.PointCount = 0;
    obj.Triangles = nullptr;
    obj.TriangleCount = 0;
}

// --- Queries ---

int PhysObjBoxTest(const PhysObj& obj, const PhysObj& other)
{
    Vec3 ax = {obj.Orient.m[0][0], obj.Orient.m[1][0], obj.Orient.m[2][0]};
    Vec3 ay = {obj.Orient.m[0][1], obj.Orient.m[1][1], obj.Orient.m[2][1]};
    Vec3 d = FxDiffMetres(other.PredPos, obj.PredPos);
    float x = Vec3Dot(d, ax), y = Vec3Dot(d, ay);
    // One bit per face of the box that the other centre lies beyond.
    unsigned beyond = 0;
    if (y > obj.MaxY)
        beyond |= 1;
    if (y < obj.MinY)
        beyond |= 2;
    if (x > obj.MaxX)
        beyond |= 4;
    if (x < obj.MinX)
        beyond |= 8;
    if (!beyond)
        return 1;
    for (int i = 0; i < other.PointCount; ++i) {
        d = FxDiffMetres(other.Points[i].Contact.WorldPos, obj.PredPos);
        x = Vec3Dot(d, ax);
        y = Vec3Dot(d, ay);
        if (y < obj.MaxY)
            beyond &= ~1u;
        if (y > obj.MinY)
            beyond &= ~2u;
        if (x < obj.MaxX)
            beyond &= ~4u;
        if (x > obj.MinX)
            beyond &= ~8u;
        if (!beyond)
            return 1;
    }
    return 0;
}

int PhysObjNear(const PhysObj& obj, int32_t x, int32_t y, int r)
{
    float dx = static_cast<float>(FxWrapSub(x, obj.Pos.x)) * FX_TO_METRES;
    float dy = static_cast<float>(FxWrapSub(y, obj.Pos.y)) * FX_TO_METRES;
    float d2 = dx * dx + dy * dy;
    if (d2 > 6400.0f)
        return 0;
    if (d2 < 1.0f)
        return 1;
    float d = std::sqrt(d2);
    float closing = (dx * obj.Vel.x + dy * obj.Vel.y) / d;  // m/s, counted as metres
    if (closing < 0.0f)
        closing = 0.0f;
    return d - obj.Radius - static_cast<float>(r) - closing < 0.0f ? 1 : 0;
}

void PhysObjTriangleContact(PhysObj& target, ContactProbe& probe)
{
    for (int i = 0; i < target.TriangleCount; ++i) {
        const HullTriangle& t = target.Triangles[i];
        FxVector n = FxFromVec3(t.WorldNormal);
        int64_t b = FxDot(probe.Probe, n);
        if (b >= -64)
            continue;  // parallel to the face, or leaving it
        const FxVector& c0 = t.Corners[0]->Contact.WorldPos;
        const FxVector& c1 = t.Corners[1]->Contact.WorldPos;
        const FxVector& c2 = t.Corners[2]->Contact.WorldPos;
        int64_t v = FxDot(n, FxSub(probe.WorldPos, c0));
        // The point must be behind the plane, and the crossing within the probe.
        if (!(v < 0) || !(b < v))
            continue;
        int64_t f = v * 65536 / b;
        if (f <= probe.HitDepth)
            continue;
        FxVector x = {FxWrapSub(probe.WorldPos.x, static_cast<int32_t>((f * probe.Probe.x) >> 16)),
                      FxWrapSub(probe.WorldPos.y, static_cast<int32_t>((f * probe.Probe.y) >> 16)),
                      FxWrapSub(probe.WorldPos.z, static_cast<int32_t>((f * probe.Probe.z) >> 16))};
        // Strictly inside: a crossing on an edge is no hit.
        if (!InsideEdge(c0, c1, x, n) || !InsideEdge(c1, c2, x, n) || !InsideEdge(c2, c0, x, n)) {
            continue;
        }
        probe.HitNormal = t.WorldNormal;
        probe.HitPos = x;
        probe.HitSurface = nullptr;
        probe.HitObject = &target;
        probe.HitDepth = static_cast<int32_t>(f);
    }
}

void ContactGroundTest(ContactProbe& probe)
{
    int32_t pz = probe.Probe.z;
    int32_t z = probe.WorldPos.z;
    if (!(pz < -64 && z < 0 && pz < z))
        return;
    int64_t f = static_cast<int64_t>(z) * 65536 / pz;
    if (f <= probe.HitDepth)
        return;
    probe.HitNormal = {0.0f, 0.0f, 1.0f};
    probe.HitPos = {probe.WorldPos.x, probe.WorldPos.y, 0};
    probe.HitSurface = nullptr;
    probe.HitObject = nullptr;
    probe.HitDepth = static_cast<int32_t>(f);
}

// --- Dynamics ---

// Depth rates are clamped to this (m/s) for the contact damping.
constexpr float kMaxDepthRate = 4.0f;

void ContactPointPush(ContactPoint& p, const ContactBody& b, Vec3 pos, float depth, float dt)
{
    pos = Vec3Add(pos, Vec3Scale(p.Normal, depth));  // onto the surface
    PhysObj* hit = p.Contact.HitObject;
    float k = b.stiffness, c = b.damping;
    if (hit) {
        if (hit->Stiffness < k)
            k = hit->Stiffness;
        if (hit->Damping < c)
            c = hit->Damping;
    }
    float grow = depth - p.PrevDepth;
    float rate = grow / dt;
    if (rate > kMaxDepthRate)
        rate = kMaxDepthRate;
    if (rate < -kMaxDepthRate)
        rate = -kMaxDepthRate;
    p.PrevDepth = depth;
    // Not clamped at 0: a contact opening quickly pulls for that sub-step.
    float normal = c * rate + k * depth;
    p.Force = Vec3Scale(p.Normal, normal);
    // Friction: a spring to the anchor, limited to the grip times the normal force.
    Vec3 h = Vec3Scale(Vec3Sub(p.Anchor, pos), k);
    float limit = normal * p.Grip * b.frictionScale;
    if (limit * limit < 0.0001f) {
        p.Anchor = pos;
        h = Vec3{0.0f, 0.0f, 0.0f};
    } else {
        float h2 = Vec3LengthSq(h);
        if (h2 > limit * limit) {
            float len = std::sqrt(h2);
            h = {h.x * limit / len, h.y * limit / len, h.z * limit / len};
            p.Anchor = {pos.x + h.x / k, pos.y + h.y / k, pos.z + h.z / k};
            p.Sliding = 1;
        }
    }
    p.Force = Vec3Add(p.Force, h);
    if (hit) {
        Vec3 impulse = Vec3Scale(p.Force, dt);
        Vec3 r = FxDiffMetres(p.Contact.WorldPos, hit->PredPos);
        hit->ImpulseIn = Vec3Sub(hit->ImpulseIn, impulse);
        hit->AngImpulseIn = Vec3Sub(hit->AngImpulseIn, Vec3Cross(r, impulse));
    }
    if (grow > 0.0f) {
        p.State = CONTACT_GROWING;
    } else if (p.State == CONTACT_GROWING) {
        p.State = CONTACT_HELD;
    }
}

void PhysObjContactForces(PhysObj& obj, float dt)
{
    // The body's pose and material in locals: the stores into the points would otherwise
    // send them back to memory for every point.
    const ContactBody body = ContactBodyOf(obj);
    ContactPoint* const points = obj.Points;
    const int count = obj.PointCount;
    for (int i = 0; i < count; ++i)
        ContactPointForce(points[i], body, dt);
}

Vec3 PhysObjIntegrate(PhysObj& obj, float dt)
{
#if defined(__SSE2__)
    // AngularVelocity, TurnFor and the turn about the centre of mass with the orientation and
    // the turn kept in registers.
    const Lanes3 rows = LoadRows(obj.Orient);
    const Lanes3 cols = Transpose(rows);
    const Lanes3 inertia = Transpose(LoadRows(obj.InvInertia));
    const __m128 body = Combine(rows.a, rows.b, rows.c, Load3(obj.AngMom));
    const __m128 wv = ApplyColumns(cols, ApplyColumns(inertia, body));
    Vec3 w;
    Store3(w, wv);
    __m128 disp = _mm_add_ps(Load3(obj.Disp), _mm_mul_ps(Load3(obj.Vel), _mm_set1_ps(dt)));
    const float len = Vec3Length(w);
    const float angle = len * dt;
    if (angle > kMinTurn) {
        const __m128 axis = _mm_div_ps(wv, _mm_set1_ps(len));
        float s, c;
        DetSinCos(angle, s, c);
        const __m128 t = _mm_set1_ps(1.0f - c);
        // Rodrigues: the diagonal x x + c (1 - x x); off it t x y -+ s z and its likes.
        const __m128 xx = _mm_mul_ps(axis, axis);
        const __m128 diag =
            _mm_add_ps(xx, _mm_mul_ps(_mm_set1_ps(c), _mm_sub_ps(_mm_set1_ps(1.0f), xx)));
        const __m128 txyz =
            _mm_mul_ps(_mm_mul_ps(t, _mm_shuffle_ps(axis, axis, _MM_SHUFFLE(3, 1, 0, 0))),
                       _mm_shuffle_ps(axis, axis, _MM_SHUFFLE(3, 2, 2, 1)));  // t x y, t x z, t y z
        const __m128 szyx =
            _mm_mul_ps(_mm_set1_ps(s), _mm_shuffle_ps(axis, axis, _MM_SHUFFLE(3, 0, 1, 2)));
        const __m128 plus = _mm_add_ps(txyz, szyx);   // q10, q02, q21
        const __m128 minus = _mm_sub_ps(txyz, szyx);  // q01, q20, q12
        const __m128 r0 = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(Splat<0>(diag), rows.a), _mm_mul_ps(Splat<0>(minus), rows.b)),
            _mm_mul_ps(Splat<1>(plus), rows.c));
        const __m128 r1 = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(Splat<0>(plus), rows.a), _mm_mul_ps(Splat<1>(diag), rows.b)),
            _mm_mul_ps(Splat<2>(minus), rows.c));
        const __m128 r2 = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(Splat<1>(minus), rows.a), _mm_mul_ps(Splat<2>(plus), rows.b)),
            _mm_mul_ps(Splat<2>(diag), rows.c));
        float* o = &obj.Orient.m[0][0];
        _mm_storeu_ps(o, r0);      // its fourth lane is overwritten by the next row
        _mm_storeu_ps(o + 3, r1);  // likewise by the last
        _mm_storel_pi(reinterpret_cast<__m64*>(o + 6), r2);
        _mm_store_ss(o + 8, _mm_movehl_ps(r2, r2));
        // Turn about the centre of mass, not the body origin.
        const __m128 cm = Load3(obj.CentreOfMass);
        const __m128 c0 = ApplyColumns(cols, cm);
        const __m128 c1 = ApplyColumns(Transpose({r0, r1, r2}), cm);
        disp = _mm_add_ps(disp, _mm_sub_ps(c0, c1));
    }
    Store3(obj.Disp, disp);
    return w;
#else
    obj.Disp = Vec3Add(obj.Disp, Vec3Scale(obj.Vel, dt));
    Vec3 w = AngularVelocity(obj);
    Matrix3 q;
    if (TurnFor(w, dt, q)) {
        // Turn about the centre of mass, not the body origin.
        Vec3 c0 = MatrixApply(obj.Orient, obj.CentreOfMass);
        MatrixProduct(q, obj.Orient, obj.Orient);
        obj.Disp = Vec3Add(obj.Disp, Vec3Sub(c0, MatrixApply(obj.Orient, obj.CentreOfMass)));
    }
    return w;
#endif
}

void PhysObjCollide(PhysObj& obj, float /*dt*/, int frameLast)
{
    if (!obj.Active)
        return;
    if (!TrackWorld) {
        obj.PhysObjCollideGround();
        obj.PhysObjUpdateContacts();
        return;
    }
    int64_t r16 = FxFromFloat(obj.Radius);
    const FxVector& at = obj.PredPos;
    WorldEntity* bodies[kGatherMax];
    int n =
        GatherGroundBodies(*TrackWorld, at.x, at.y, static_cast<int32_t>(r16), bodies, kGatherMax);
    if (frameLast && CollidingCar && CarGraphics.nearClear)
        CarGraphics.nearClear(CollidingCar);
    if (n == 0) {
        obj.PhysObjCollideGround();
    } else {
        for (int i = 0; i < n; ++i) {
            if (!bodies[i]->SurfaceInReach(at.x, at.y, static_cast<int32_t>(r16)))
                continue;
            obj.PhysObjCollideSurface(bodies[i], 1, 1, 1);
            if (frameLast && CollidingCar && CarGraphics.nearAdd)
                CarGraphics.nearAdd(CollidingCar, bodies[i]);
        }
    }
    if (!ExtrapolationStep && CurrentPhysList) {
        const PhysList& list = *CurrentPhysList;
        for (int i = 0; i < list.Count; ++i) {
            PhysObj* other = list.Entries[i];
            if (other == &obj || !other->Active)
                continue;
            if (!obj.Awake && !other->Awake)
                continue;
            if (!SpheresOverlap(obj, *other))
                continue;
            if (!PhysObjBoxTest(obj, *other) || !PhysObjBoxTest(*other, obj))
                continue;
            obj.PhysObjCollideObject(other, FxSub(other->PredPos, obj.PredPos));
        }
    }
    obj.PhysObjUpdateContacts();
}

// --- The eight operations of a plain object ---

int PhysObj::PhysObjType()
{
    return 0;
}

void PhysObj::PhysObjCollideSurface(WorldEntity* body, int upper, int front, int rear)
{
    for (int i = 0; i < PointCount; ++i) {
        ContactPoint& p = Points[i];
        int ask = p.BodyPos.z > CentreOfMass.z ? upper : (p.BodyPos.y > 0.0f ? front : rear);
        if (ask) {
            body->ProbeSurface(p.Contact.WorldPos, p.Contact.Probe, p.Contact, nullptr, nullptr,
                               nullptr);
        }
    }
}

void PhysObj::PhysObjCollideObject(PhysObj* other, const FxVector& offset)
{
    for (int i = 0; i < PointCount; ++i) {
        // Only points whose probe heads towards the other object.
        if (FxDot(Points[i].Contact.Probe, offset) > 0) {
            PhysObjTriangleContact(*other, Points[i].Contact);
        }
    }
}

void PhysObj::PhysObjCollideGround()
{
    for (int i = 0; i < PointCount; ++i)
        ContactGroundTest(Points[i].Contact);
}

void PhysObj::PhysObjUpdateContacts()
{
    int wallPoints = 0;
    for (int i = 0; i < PointCount; ++i) {
        ContactPoint& p = Points[i];
        const ContactProbe& c = p.Contact;
        if (c.HitDepth < 1) {
            p.Touching = 0;
            continue;
        }
        // A contact that goes on starts from where the last step's surface ended.
        if (p.State != CONTACT_NONE) {
            p.SurfPosA = p.SurfPosB;
            p.NormalA = p.NormalB;
        }
        p.SurfPosB = FxDiffMetres(c.HitPos, Pos);
        p.NormalB = c.HitNormal;
        if (p.State == CONTACT_NONE) {
            p.SurfPosA = p.SurfPosB;
            p.NormalA = p.NormalB;
        }
        p.GripA = p.GripB;
        p.GripB = 1.0f;
        PhysObj* hit = c.HitObject;
        if (hit && (Awake || hit->Awake)) {
            if (Collides)
                Touched = 1;
            if (hit->Collides) {
                if (CollidingCar && hit->PhysObjType() == 1 && CarRaceHooks.carsTouched)
                    CarRaceHooks.carsTouched(hit, CollidingCar);
                hit->Touched = 1;
            }
            p.Touching = 1;
        } else if (c.HitSurface) {
            p.Touching = static_cast<uint8_t>(1 + (c.HitSurface->Flags & 1));
            int kind = c.HitSurface->Kind;
            if (kind == 6 || kind == 10 || kind == 11)
                ++wallPoints;  // wall surfaces
        } else {
            p.Touching = 1;
        }
    }
    if (wallPoints > 2 && CarRaceHooks.wallContact)
        CarRaceHooks.wallContact();
}

void PhysObj::PhysObjStep(float dt, float gravity)
{
    // Air drag, fixed for the whole step: coefficient 1, in newtons.
    Vec3 wind = TrackWorld ? Vec3{TrackWorld->WindX, TrackWorld->WindY, 0.0f} : Zero3();
    Vec3 air = Vec3Sub(Vel, wind);
    Vec3 drag = Vec3Scale(air, -Vec3Length(air));

    float h = dt * 0.05f;
    for (int l = 0; l < 20; ++l) {
        if (Awake)
            PhysObjIntegrate(*this, h);
        // Blend the contact surfaces from the step's start towards its end.
        float a = static_cast<float>(20 - l) * 0.05f;
        float b = static_cast<float>(l) * 0.05f;
        for (int i = 0; i < PointCount; ++i) {
            ContactPoint& p = Points[i];
            if (!p.Touching)
                continue;
            p.Normal = Vec3Add(Vec3Scale(p.NormalA, a), Vec3Scale(p.NormalB, b));
            p.SurfPos = Vec3Add(Vec3Scale(p.SurfPosA, a), Vec3Scale(p.SurfPosB, b));
            p.Grip = a * p.GripA + b * p.GripB;
        }
        PhysObjContactForces(*this, h);
        if (!Awake && !Touched)
            continue;
        Vec3 force = drag;
        Vec3 torque = Zero3();  // about the body origin
        for (int i = 0; i < PointCount; ++i) {
            const ContactPoint& p = Points[i];
            if (p.State == CONTACT_NONE)
                continue;
            force = Vec3Add(force, p.Force);
            torque = Vec3Add(torque, Vec3Cross(Vec3Sub(p.Anchor, Disp), p.Force));
        }
        Vec3 weight = {0.0f, 0.0f, gravity * Mass};
        Vec3 cm = MatrixApply(Orient, CentreOfMass);
        force.z += weight.z;
        torque = Vec3Add(torque, Vec3Cross(cm, weight));
        ForceSum = force;
        TorqueSum = torque;
        Vel = Vec3Add(Vel, Vec3{h * force.x / Mass, h * force.y / Mass, h * force.z / Mass});
        // Torque about the centre of mass.
        AngMom = Vec3Add(AngMom, Vec3Scale(Vec3Sub(torque, Vec3Cross(cm, force)), h));
    }

    if (Owner) {
        // A track object sleeps below 0.02 m/s and wakes above it.
        bool moving = Vec3LengthSq(Vel) > 0.0004f;
        if (Awake && !moving) {
            PredOrient = Orient;
            Awake = 0;
            AddObjectToCells(Owner);
        } else if (!Awake && moving) {
            Awake = 1;
            if (AutocrossActive && CarRaceHooks.objectHit)
                CarRaceHooks.objectHit(Pos, Radius);
            if (CarRaceHooks.objectMoved)
                CarRaceHooks.objectMoved();
            Owner->Disturbed = 1;
            RemoveObjectFromCells(Owner);
        }
        if (!Awake)
            Vel = AngMom = ImpulseIn = AngImpulseIn = Zero3();
    }
    if (Awake)
        PhysObjRebase();
}

void PhysObj::PhysObjPrepare(float dt)
{
    if (!Awake && !Touched) {
        for (int i = 0; i < PointCount; ++i) {
            Points[i].Contact.HitSurface = nullptr;
            Points[i].Contact.HitObject = nullptr;
        }
        return;
    }
    Touched = 0;
    if (TrackWorld && Awake)
        PushFromPosts(*this, dt);

    // Impulses received from other objects' contact points.
    Vel = Vec3Add(Vel, Vec3{ImpulseIn.x / Mass, ImpulseIn.y / Mass, ImpulseIn.z / Mass});
    Vec3 cmRel = MatrixApply(Orient, CentreOfMass);
    AngMom = Vec3Add(AngMom, Vec3Sub(AngImpulseIn, Vec3Cross(cmRel, ImpulseIn)));
    ImpulseIn = AngImpulseIn = Zero3();

    // Predicted pose at the end of the step, turning about the centre of mass.
    PredPos = FxAdd(Pos, FxFromVec3(Vec3Scale(Vel, dt)));
    Matrix3 q;
    if (TurnFor(AngularVelocity(*this), dt, q)) {
        MatrixProduct(q, Orient, PredOrient);
        Vec3 shift = Vec3Sub(cmRel, MatrixApply(PredOrient, CentreOfMass));
        PredPos = FxAdd(PredPos, FxFromVec3(shift));
    } else {
        PredOrient = Orient;
    }
    Disp = Zero3();

    // Every probe runs from the predicted centre of mass to its point.
    const FxVector origin = {0, 0, 0};
    FxVector cm;
    MatrixApplyToFx(PredOrient, CentreOfMass, origin, cm);
    for (int i = 0; i < PointCount; ++i) {
        ContactPoint& p = Points[i];
        FxVector rel;
        MatrixApplyToFx(PredOrient, p.BodyPos, origin, rel);
        p.Contact = ContactProbe{};
        p.Contact.WorldPos = FxAdd(PredPos, rel);
        p.Contact.Probe = FxSub(rel, cm);
    }
    for (int i = 0; i < TriangleCount; ++i) {
        Triangles[i].WorldNormal = MatrixApply(PredOrient, Triangles[i].BodyNormal);
    }
}

void PhysObj::PhysObjRebase()
{
    Pos = FxAdd(Pos, FxFromVec3(Disp));
    for (int i = 0; i < PointCount; ++i) {
        Points[i].Anchor = Vec3Sub(Points[i].Anchor, Disp);
        Points[i].SurfPosB = Vec3Sub(Points[i].SurfPosB, Disp);
    }
}
