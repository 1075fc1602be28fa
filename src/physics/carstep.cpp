#include "physics/carstep.h"

#include <cmath>
#include <cstddef>

#include "core/detmath.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/cargauges.h"
#include "physics/carrest.h"
#include "physics/condition.h"
#include "physics/contactforce.h"
#include "physics/drivetrain.h"
#include "physics/gearshift.h"
#include "physics/racehooks.h"
#include "physics/services.h"
#include "physics/settings.h"
#include "physics/skids.h"
#include "physics/sparks.h"
#include "physics/tyre.h"
#include "physics/tyre4.h"
#include "physics/vec3.h"
#include "track/pathfollow.h"
#include "track/world.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kGravity = 9.81f;
// Remote cars stop dead-reckoning this many steps after their last state record.
constexpr int kRemoteTimeoutSteps = 150;
// Fuel used per joule of engine output, litres (1.75 / 30 MJ).
constexpr float kFuelPerJoule = 1.75f * 3.3333333e-08f;

Vec3 Zero3()
{
    return {0.0f, 0.0f, 0.0f};
}
Vec3 Column(const Matrix3& m, int c)
{
    return {m.m[0][c], m.m[1][c], m.m[2][c]};
}
void SetColumn(Matrix3& m, int c, const Vec3& v)
{
    m.m[0][c] = v.x;
    m.m[1][c] = v.y;
    m.m[2][c] = v.z;
}
Vec3 Normalise(const Vec3& v)
{
    float len = Vec3Length(v);
    return len > 0.0f ? Vec3Scale(v, 1.0f / len) : v;
}

float Word(const Car& car, int index)
{
    return static_cast<float>(car.CarInputs[index]) * CAR_WORD_SCALE;
}

// A pedal moves towards its target by at most CAR_PEDAL_RATE per step.
float MoveTowards(float value, float target)
{
    if (target > value + CAR_PEDAL_RATE)
        return value + CAR_PEDAL_RATE;
    if (target < value - CAR_PEDAL_RATE)
        return value - CAR_PEDAL_RATE;
    return target;
}

float Max(float a, float b)
{
    return a > b ? a : b;
}
float Min(float a, float b)
{
    return a < b ? a : b;
}

// The total ratio of the current gear; a gear beyond the gearbox (say from a damaged state
// record) drives nothing.
float GearTotalRatio(const Car& car)
{
    if (car.Gear >= GEAR_RATIO_SLOTS || car.Gear >= car.GearCount)
        return 0.0f;
    return car.GearRatios[car.Gear] * car.FinalDrive;
}

void SetLight(Car& car, uint8_t& state, bool on, int light)
{
    uint8_t v = on ? 1 : 0;
    if (state == v)
        return;
    state = v;
    CarLightChanged(car, light, v);
}

// The four aerodynamic elements; the force and torque (about the body origin) that
// act on the body, the up-force of wings at the wheels kept apart.
void AeroForces(Car& car, Vec3& force, Vec3& torque)
{
    force = torque = Zero3();
    Vec3 X = Column(car.Orient, 0), Y = Column(car.Orient, 1), Z = Column(car.Orient, 2);
    for (int i = 0; i < 4; ++i) {
        AeroElement& el = car.Aero[i];
        if (!(el.Flags & AERO_PRESENT))
            continue;
        Vec3 a = Vec3Sub(car.Vel, el.AirMotion);
        float q = Vec3LengthSq(a);
        if (q <= 0.001f) {
            el.Force = el.UpForce = Zero3();
            if (i == 3)
                car.AirSpeed = 0.0f;
            continue;
        }
        float speed = std::sqrt(q);
        Vec3 d = Vec3Scale(a, 1.0f / speed);
        if (i == 3)
            car.AirSpeed = speed;
        float dy = Vec3Dot(d, Y);
        float k = dy > 0.0f ? dy * dy : 0.0f;
        Vec3 n = Normalise(Vec3Cross(X, d));
        float s = Vec3Dot(n, Y);
        float phi = s >= 1.0f ? kPi * 0.5f : s <= -1.0f ? -kPi * 0.5f : DetAsin(s);
        float L, D;
        if (i < 2) {
            float alpha = 2.0f * (el.WingAngle - phi);
            L = (1.03923f * DetSin(alpha) + 0.1f) * el.LiftFactor;
            D = (1.8f * (1.0f - DetCos(alpha)) + 0.1f) * el.DragFactor;
        } else {
            L = el.LiftCoefficient;
            D = el.DragCoefficient;
        }
        float B = el.BaseDrag;
        float lift = L * k * q;
        float drag = ((D - B) * k + B) * q;
        Vec3 f = Vec3Add(Vec3Scale(d, -drag), Vec3Scale(n, lift));
        if (el.Flags & (AERO_UPFORCE_FRONT | AERO_UPFORCE_REAR)) {
            float up = Vec3Dot(f, Z);
            el.UpForce = Vec3Scale(Z, up);
            f = Vec3Sub(f, el.UpForce);
        } else {
            el.UpForce = Zero3();
        }
        el.Force = f;
        force = Vec3Add(force, f);
        Vec3 r = MatrixApply(car.Orient, el.Position);
        torque = Vec3Add(torque, Vec3Cross(r, f));
    }
}

// Traction control of one (sub-)step: the throttle cut from the driven wheels' slip over the
// free-rolling wheels.
void TractionControl(Car& car, float th0)
{
    EngineRecord& e = car.Engine;
    float r = 0.0f;
    for (int i = 0; i < car.WheelCount; ++i) {
        if (!car.Wheels[i].Driven && car.Wheels[i].AngVel > r)
            r = car.Wheels[i].AngVel;
    }
    if (!(r > 0.001f))
        return;
    float s = car.AxleRadiusRatio * e.EngineSpeed / (r * e.TotalRatio);
    float sigma = static_cast<float>(car.Setup.tcSlip) * 0.001f;
    if (!(s > 1.0f + sigma))
        return;
    float cut = s > 1.0f + 1.5f * sigma ? 1.0f : (s - 1.0f - sigma) / (0.5f * sigma);
    float minSpeed = static_cast<float>(car.Setup.tcMinSpeed);
    if (car.Speed < 1.5f * minSpeed)
        cut *= (car.Speed - minSpeed) / (0.5f * minSpeed);
    car.TcFactor = 1.0f - cut;
    e.Throttle = (1.0f - cut) * th0;
}

// A car whose engine was never set up (no setup applied) has no engine to step.
bool HasEngine(const Car& car)
{
    return car.Engine.EngineInertia > 0.0f;
}

// Blends a contact surface of the step for sub-step weights u (start) and w (end).
#if defined(__SSE2__)
// A start, end and result triple of vectors one after the other: the blend is taken on four
// lanes read from the start and end vectors on (the fourth lane is the next field along and
// is never stored), each lane with the scalar operations in their order.
inline void BlendTriple(Vec3* v, __m128 u, __m128 w)
{
    const __m128 r =
        _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(&v[0].x), u), _mm_mul_ps(_mm_loadu_ps(&v[1].x), w));
    _mm_storel_pi(reinterpret_cast<__m64*>(&v[2].x), r);
    _mm_store_ss(&v[2].z, _mm_movehl_ps(r, r));
}
static_assert(offsetof(WheelSurface, SurfPosB) == offsetof(WheelSurface, SurfPosA) + 12 &&
                  offsetof(WheelSurface, SurfPos) == offsetof(WheelSurface, SurfPosA) + 24 &&
                  offsetof(WheelSurface, NormalB) == offsetof(WheelSurface, NormalA) + 12 &&
                  offsetof(WheelSurface, Normal) == offsetof(WheelSurface, NormalA) + 24,
              "WheelSurface: each start, end and result vector follow one another");
#endif

void BlendSurface(WheelSurface& s, float u, float w)
{
#if defined(__SSE2__)
    const __m128 u4 = _mm_set1_ps(u), w4 = _mm_set1_ps(w);
    BlendTriple(&s.SurfPosA, u4, w4);
    BlendTriple(&s.NormalA, u4, w4);
#else
    s.SurfPos = Vec3Add(Vec3Scale(s.SurfPosA, u), Vec3Scale(s.SurfPosB, w));
    s.Normal = Vec3Add(Vec3Scale(s.NormalA, u), Vec3Scale(s.NormalB, w));
#endif
    s.Grip = u * s.GripA + w * s.GripB;
}

float SprungMass(const Car& car)
{
    float m = car.Mass;
    for (int i = 0; i < car.WheelCount; ++i)
        m -= car.Wheels[i].UnsprungMass;
    return m;
}

// The wheels' forces added to the sums of the sub-step, each acting at its pivot (the
// application point of the sub-step).
#if defined(__SSE2__)
// a x b lane by lane: a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x (lane 3 is 0
// when both lanes 3 are).
inline __m128 Cross4(__m128 a, __m128 b)
{
    const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}
#endif

void AddWheelSums(const Car& car, Vec3& force, Vec3& torque)
{
#if defined(__SSE2__)
    // x, y, z in the first three lanes, each lane with the scalar operations in their order.
    auto load3 = [](const Vec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); };
    __m128 f = load3(force), t = load3(torque);
    const __m128 disp = load3(car.Disp);
    // The wheel's force with the field after it in lane 3, which no sum reads; the mount is
    // the last field of its record, so it comes in as two floats and one.
    static_assert(offsetof(WheelState, WheelForce) + 16 <= sizeof(WheelState),
                  "WheelForce is followed by another field");
    for (int i = 0; i < car.WheelCount; ++i) {
        const __m128 wf = _mm_loadu_ps(&car.Wheels[i].WheelForce.x);
        const Vec3& m = car.WheelExtras[i].Mount;
        const __m128 mount =
            _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&m.x)),
                          _mm_load_ss(&m.z));
        f = _mm_add_ps(f, wf);
        t = _mm_add_ps(t, Cross4(_mm_sub_ps(mount, disp), wf));
    }
    float out[4];
    _mm_storeu_ps(out, f);
    force = {out[0], out[1], out[2]};
    _mm_storeu_ps(out, t);
    torque = {out[0], out[1], out[2]};
#else
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        force = Vec3Add(force, w.WheelForce);
        Vec3 at = Vec3Sub(car.WheelExtras[i].Mount, car.Disp);
        torque = Vec3Add(torque, Vec3Cross(at, w.WheelForce));
    }
#endif
}

// A contact point's force added to the sums, acting at its anchor.
inline void AddPointSum(const ContactPoint& p, const Vec3& disp, Vec3& force, Vec3& torque)
{
    if (p.State == CONTACT_NONE)
        return;
    force = Vec3Add(force, p.Force);
    torque = Vec3Add(torque, Vec3Cross(Vec3Sub(p.Anchor, disp), p.Force));
}

// The sprung weight (N, negative down) added to the sums, which then change the momentum
// over h seconds.
void FinishSums(Car& car, float h, Vec3 force, Vec3 torque, float weight)
{
#if defined(__SSE2__)
    // x, y, z in lanes 0 to 2, each lane with the scalar operations below in their order;
    // lane 3 is never stored.
    auto load3 = [](const Vec3& v) {
        return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)),
                             _mm_load_ss(&v.z));
    };
    auto store3 = [](Vec3& v, __m128 a) {
        _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), a);
        _mm_store_ss(&v.z, _mm_movehl_ps(a, a));
    };
    const Matrix3& o = car.Orient;
    const __m128 col0 = _mm_setr_ps(o.m[0][0], o.m[1][0], o.m[2][0], 0.0f);
    const __m128 col1 = _mm_setr_ps(o.m[0][1], o.m[1][1], o.m[2][1], 0.0f);
    const __m128 col2 = _mm_setr_ps(o.m[0][2], o.m[1][2], o.m[2][2], 0.0f);
    auto apply = [&](const Vec3& v) {
        const __m128 p = load3(v);
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(col0, _mm_shuffle_ps(p, p, 0x00)),
                                     _mm_mul_ps(col1, _mm_shuffle_ps(p, p, 0x55))),
                          _mm_mul_ps(col2, _mm_shuffle_ps(p, p, 0xAA)));
    };
    // -0 leaves x and y as they are, as the scalar path does by not touching them.
    __m128 f = _mm_add_ps(load3(force), _mm_setr_ps(-0.0f, -0.0f, weight, 0.0f));
    __m128 t = _mm_add_ps(load3(torque),
                          Cross4(apply(car.SprungCentre), _mm_setr_ps(0.0f, 0.0f, weight, 0.0f)));
    store3(car.ForceSum, f);
    store3(car.TorqueSum, t);
    const float inv = h / car.Mass;
    const __m128 r = apply(car.CentreOfMass);
    const __m128 vel = _mm_add_ps(load3(car.Vel), _mm_mul_ps(f, _mm_set1_ps(inv)));
    const __m128 angMom =
        _mm_add_ps(load3(car.AngMom), _mm_mul_ps(_mm_sub_ps(t, Cross4(r, f)), _mm_set1_ps(h)));
    store3(car.Vel, vel);
    store3(car.AngMom, angMom);
    store3(car.SmoothedForce, _mm_add_ps(_mm_mul_ps(load3(car.SmoothedForce), _mm_set1_ps(0.9f)),
                                         _mm_mul_ps(f, _mm_set1_ps(0.1f))));
#else
    force.z += weight;
    torque = Vec3Add(
        torque, Vec3Cross(MatrixApply(car.Orient, car.SprungCentre), Vec3{0.0f, 0.0f, weight}));
    car.ForceSum = force;
    car.TorqueSum = torque;
    float inv = h / car.Mass;
    car.Vel = Vec3Add(car.Vel, Vec3Scale(force, inv));
    Vec3 r = MatrixApply(car.Orient, car.CentreOfMass);
    car.AngMom = Vec3Add(car.AngMom, Vec3Scale(Vec3Sub(torque, Vec3Cross(r, force)), h));
    car.SmoothedForce = Vec3Add(Vec3Scale(car.SmoothedForce, 0.9f), Vec3Scale(force, 0.1f));
#endif
}

// Sums of the sub-step and the momentum change, the contact forces already set.
void ApplySums(Car& car, float h, const Vec3& aeroForce, const Vec3& bodyTorque, float gravity)
{
    Vec3 force = aeroForce;
    Vec3 torque = bodyTorque;
    AddWheelSums(car, force, torque);
    for (int i = 0; i < car.PointCount; ++i)
        AddPointSum(car.Points[i], car.Disp, force, torque);
    FinishSums(car, h, force, torque, SprungMass(car) * gravity);
}

void SubSteps(Car& car, float dt, float gravity, const Vec3& aeroForce, const Vec3& aeroTorque,
              bool tcArmed, float th0, PlayerSlot* player)
{
    EngineRecord& e = car.Engine;
    float h = dt * 0.05f;
    float e0 = (car.SteerNew - car.SteerPrev) * 0.05f;
    car.SteerSub = car.SteerPrev;
    car.SteerInputRate = e0 / h;
    car.SteerTorqueAvg = 0.0f;
    float fuelUsed = 0.0f;
    bool engine = HasEngine(car);
    // The masses change only between steps.
    const float weight = SprungMass(car) * gravity;
    Vec3 axis;
    // The wheels' definitions and ground stay as they are through the sub-steps. The frame is
    // ~2 KB: only the two flags read before the first fill start cleared; the fill clears the
    // others and every field they guard is written before it is read.
    Tyre4Frame frame;
    frame.Valid = 0;
    frame.Pending = 0;
    WheelStepInputs inputs;
    WheelStepInputsOf(car, inputs);
    // A body point off every surface (Touching changes only in the collision pass) has no
    // force and adds nothing to the sums, and nothing reads its force, anchor or state before
    // the last sub-step, whose call leaves them as every sub-step would: the sub-steps before
    // it go through the touching points alone, in their order.
    ContactPoint* const points = car.Points;
    const int pointCount = car.PointCount;
    constexpr int kTouchingMax = 64;
    int touching[kTouchingMax];
    int touchingCount = 0;
    const bool touchingListed = pointCount <= kTouchingMax;
    if (touchingListed) {
        for (int i = 0; i < pointCount; ++i)
            if (points[i].Touching)
                touching[touchingCount++] = i;
    }
    for (int j = 1; j <= 20; ++j) {
        car.SteerSub += e0;
        SteerStep(car, h);
        if (tcArmed)
            TractionControl(car, th0);
        ClutchStep(e);
        float reaction = engine ? EngineStep(e, h, car.EnginePower, car.RevLimitFactor) : 0.0f;
        fuelUsed += h * car.EnginePower * kFuelPerJoule;
        axis = MatrixApply(car.Orient, car.EngineAxis);
        Vec3 torque = Vec3Add(Vec3Scale(axis, reaction), aeroTorque);
        if (car.ClassIndex == 0 && car.Speed < 4.0f) {
            Vec3 X = Column(car.Orient, 0), Y = Column(car.Orient, 1);
            if (std::fabs(X.z) < 0.5f) {
                float help =
                    (1.0f - car.Speed * 0.25f) * (2500.0f * X.z - 500.0f * Vec3Dot(Y, car.AngVel));
                torque = Vec3Add(torque, Vec3Scale(Y, help));
            }
        }
        car.AngVel = PhysObjIntegrate(car, h);

        float u = static_cast<float>(21 - j) * 0.05f;
        float w = static_cast<float>(j - 1) * 0.05f;
        for (int i = 0; i < car.WheelCount; ++i) {
            WheelState& wh = car.Wheels[i];
            if (wh.ProbeTouch)
                BlendSurface(wh.TyreSurface, u, w);
            if (wh.SideTouch)
                BlendSurface(wh.SideSurface, u, w);
        }
        CarDrivetrainStep(car, h, false, gravity, &frame, &inputs);
        // Each body point in one pass: its surface blended for the sub-step, its contact
        // force, its share of the sums.
        Vec3 forceSum = aeroForce, torqueSum = torque;
        AddWheelSums(car, forceSum, torqueSum);
        auto pointForce = [&](ContactPoint& p, const ContactBody& body) {
            if (p.Touching) {
                p.Normal = Vec3Add(Vec3Scale(p.NormalA, u), Vec3Scale(p.NormalB, w));
                p.SurfPos = Vec3Add(Vec3Scale(p.SurfPosA, u), Vec3Scale(p.SurfPosB, w));
                p.Grip = u * p.GripA + w * p.GripB;
            }
            ContactPointForce(p, body, h);
            AddPointSum(p, body.disp, forceSum, torqueSum);
        };
        if (j < 20 && touchingListed) {
            if (touchingCount > 0) {
                const ContactBody body = ContactBodyOf(car);
                for (int k = 0; k < touchingCount; ++k)
                    pointForce(points[touching[k]], body);
            }
        } else {
            const ContactBody body = ContactBodyOf(car);
            for (int i = 0; i < pointCount; ++i)
                pointForce(points[i], body);
        }
        FinishSums(car, h, forceSum, torqueSum, weight);
    }
    Tyre4Flush(frame);
    if (player)
        CarImpactStep(car, player);
    float left = car.Fuel - fuelUsed;
    car.Fuel = left > 0.0f ? left : 0.0f;
    car.FuelUsedStep = fuelUsed;
    car.ShownTurboPressure = 0.95f * car.ShownTurboPressure + 0.05f * e.ManifoldPressure;
    car.SteerTorqueAvg *= 0.05f;
}

void SimpleStep(Car& car, float dt, float gravity, const Vec3& aeroForce, const Vec3& aeroTorque,
                bool tcArmed, float th0)
{
    EngineRecord& e = car.Engine;
    car.SteerSub = car.SteerNew;
    car.SteerTorqueAvg = 0.0f;
    car.SteerInputRate = (car.SteerNew - car.SteerPrev) / dt;
    SteerSet(car);
    if (tcArmed)
        TractionControl(car, th0);
    ClutchStep(e);
    if (!HasEngine(car)) {
        // No engine set up: nothing turns.
    } else if (car.Gear == GEAR_NEUTRAL || e.ClutchPedal >= 0.5f) {
        EngineStep(e, dt, car.EnginePower, car.RevLimitFactor);
        e.ClutchAngle = e.EngineAngle;
    } else {
        EngineStepCoupled(e, dt, car.EnginePower, car.RevLimitFactor);
    }
    car.AngVel = PhysObjIntegrate(car, dt);
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& wh = car.Wheels[i];
        if (wh.ProbeTouch)
            BlendSurface(wh.TyreSurface, 0.0f, 1.0f);
        if (wh.SideTouch)
            BlendSurface(wh.SideSurface, 0.0f, 1.0f);
    }
    CarDrivetrainStep(car, dt, true, gravity);
    for (int i = 0; i < car.PointCount; ++i) {
        ContactPoint& p = car.Points[i];
        if (!p.Touching)
            continue;
        p.Normal = p.NormalB;
        p.SurfPos = p.SurfPosB;
        p.Grip = p.GripB;
    }
    PhysObjContactForces(car, dt);
    ApplySums(car, dt, aeroForce, aeroTorque, gravity);
    car.ShownTurboPressure = e.ManifoldPressure > 0.0f ? e.ManifoldPressure : 0.0f;
}

// Skid marks of one wheel: a strip under a sliding tyre, on hard ground while the car is on
// its path.
void AddWheelSkidMark(Car& car, int i)
{
    WheelState& w = car.Wheels[i];
    CarWheelExtra& x = car.WheelExtras[i];
    const WheelDef& def = CarWheelDef(car, w);
    float slip = w.SlipThreshold > 0.0f ? w.SlipMark / w.SlipThreshold : 0.0f;
    float intensity = Min(1.0f, slip - 1.2f) * w.FrictionLimit / (car.Mass * kGravity);
    int node = FollowerNode(car.Follower);
    if (NoRubber > 1 || intensity <= 0.0625f || node < 0 || w.Punctured || !w.InContact ||
        SurfaceKindTable[SurfaceKindIndex(w.SurfaceKind)].Loose) {
        w.SkidIndex = -1;
        return;
    }
    FxVector p = FxAdd(car.Pos, FxFromVec3(w.PatchPos));
    p.z += 1024;  // 1/64 m above the surface
    if (x.HasSkidPoint) {
        Vec3 d = FxDiffMetres(p, x.SkidPoint);
        float len = Vec3Length(d);
        if (len > 0.02f && len < car.Speed * 0.01f + 0.4f) {
            Vec3 dir = Vec3Scale(d, 1.0f / len);
            Matrix3 m;
            MatrixProduct(car.Orient, WheelSteerTurn(w), m);
            Vec3 axle = MatrixApply(m, w.AxleDir);
            float c = std::fabs(Vec3Dot(dir, axle));
            float half = (c * def.TyreWidth + (1.0f - c) * w.PatchWidth) * 0.6f;
            Vec3 side = Vec3Scale(Vec3Cross(dir, w.TyreSurface.Normal), half);
            FxVector s16 = FxFromVec3(side);
            w.SkidIndex = SkidMarkAdd(FxAdd(p, s16), FxSub(p, s16), intensity, w.SkidIndex, node);
        }
    }
    x.SkidPoint = p;
    x.HasSkidPoint = 1;
}

// Tyre smoke from an overheated tread, or dust from a tyre spinning on loose ground.
void TyreSmoke(Car& car, int i)
{
    WheelState& w = car.Wheels[i];
    CarWheelExtra& x = car.WheelExtras[i];
    if (!w.InContact)
        return;
    const WheelDef& def = CarWheelDef(car, w);
    int segment = 0;
    if (!car.IsRemote) {
        segment = RoundToInt(w.RotAngle / (2.0f * kPi) * 16.0f) & 15;
    }
    float hottest = -1000.0f;
    for (int s = 0; s < TREAD_SECTIONS; ++s) {
        float t = WheelSectionTemp(w, def, segment, s) - 273.15f;
        if (t > hottest)
            hottest = t;
    }
    float limit = 2.0f * TyreTypeTable[TyreTypeIndex(def.TyreType)].OptimalTemp;
    const SurfaceKind& surface = SurfaceKindTable[SurfaceKindIndex(w.SurfaceKind)];
    uint8_t colour[4];
    float scale;
    int32_t start, end, life;
    if (limit > 0.0f && hottest > limit) {
        int alpha = RoundToInt(hottest * 255.0f / limit) - 255;
        colour[0] = colour[1] = colour[2] = 200;
        colour[3] = static_cast<uint8_t>(alpha > 128 ? 128 : alpha);
        scale = 0.1f;
        start = 6554;  // 0.1 m
        end = 65536;
        life = 2000;
    } else if (w.SlipMark > w.SlipThreshold && surface.Loose) {
        colour[0] = colour[1] = colour[2] = surface.B;
        colour[3] = 255;
        scale = 1.0f;
        start = 13107;
        end = 98304;
        life = 1500;
    } else {
        return;
    }
    float lod = DustLod;
    int every = lod > 0.0f ? RoundToInt(4.0f / lod) : 4;
    if (++x.SmokeCounter < every)
        return;
    x.SmokeCounter = 0;
    float surfaceSpeed = w.AngVel * def.TyreRadius;
    Vec3 fwd = Normalise(Vec3Cross(w.TyreSurface.Normal, MatrixApply(car.Orient, w.AxleDir)));
    Vec3 v = Vec3Add(car.Vel, Vec3Scale(fwd, 0.5f * surfaceSpeed));
    v.z += (car.Speed * 0.3f + std::fabs(surfaceSpeed)) * 0.04f;
    v = Vec3Scale(v, scale);
    for (int c = 0; c < 3; ++c)
        colour[c] = static_cast<uint8_t>(colour[c] * 2 > 255 ? 255 : colour[c] * 2);
    SparkAdd(FxAdd(car.Pos, FxFromVec3(w.PatchPos)), FxFromVec3(v), start, end, colour, life);
}

}  // namespace

float SteerAngleFromInput(const Car& car, uint16_t word)
{
    float lock = static_cast<float>(car.Setup.steerLock);
    return -(static_cast<float>(word) - 32768.0f) / 32768.0f * lock * kPi / 180.0f;
}

void CarLightChanged(Car&, int, int) {}

void CarWheelLockLevels(Car& car, float dt)
{
    int n = car.WheelCount < 4 ? car.WheelCount : 4;
    if (car.Brake == 0.0f) {
        car.AbsRefSpeed = 0.0f;
        for (uint8_t& level : car.AbsLevel)
            level = 0;
        return;
    }
    float ref = car.AbsRefSpeed - 2.0f * kGravity * dt;
    if (ref < 0.0f)
        ref = 0.0f;
    for (int i = 0; i < n; ++i) {
        float v = std::fabs(car.Wheels[i].AngVel * CarWheelDef(car, car.Wheels[i]).TyreRadius);
        if (v > ref)
            ref = v;
    }
    car.AbsRefSpeed = ref;
    for (int i = 0; i < n; ++i) {
        float v = std::fabs(car.Wheels[i].AngVel * CarWheelDef(car, car.Wheels[i]).TyreRadius);
        if (v < 0.8f * ref && ref > 5.0f) {
            car.AbsLevel[i] = 100;
        } else if (car.AbsLevel[i] != 0) {
            car.AbsLevel[i] = car.AbsLevel[i] > 20 ? static_cast<uint8_t>(car.AbsLevel[i] - 20) : 0;
        }
    }
}

float CarYawRate(const Car& car)
{
    return Vec3Dot(car.AngVel, Column(car.Orient, 2));
}

void CarParkedStep(Car* car)
{
    ClutchCool(car->Engine);
    if (car->IsPreview)
        return;
    for (int i = 0; i < car->WheelCount; ++i) {
        WheelState& w = car->Wheels[i];
        WheelHeatStep(w, CarWheelDef(*car, w), 0.01f, 1.0f, false);
    }
}

int CarStopCheck(Car* car)
{
    if (car->StopCheckCount < 100) {
        ++car->StopCheckCount;
        return 0;
    }
    float threshold = car->Stopped ? 1.0f : 0.6f;
    uint8_t atRest = car->Speed < threshold ? 1 : 0;
    if (atRest == car->Stopped)
        return 0;
    car->Stopped = atRest;
    if (atRest) {
        car->LastInputStep = car->StepCount;
        if (!car->PitHold)
            car->StopStep = car->StepCount;
        car->RestCount = 0;
        car->LastInputSum = CarInputSum(car);
        return 1;
    }
    if (CarRaceHooks.movedOff)
        CarRaceHooks.movedOff(car);
    return 1;
}

void Car::PhysObjStep(float dt, float gravity)
{
    EngineRecord& e = Engine;

    // Status text timer (ms).
    if (StatusTimer >= 1)
        StatusTimer -= 10;

    // Remote cars that are not simulated only dead-reckon.
    if (IsRemote) {
        if (RemoteTimeout == -1)
            return;
        if (StepCount - LastStateStep > kRemoteTimeoutSteps) {
            RemoteTimeout = 1;
            RemoteAge = static_cast<float>(StepCount - LastStateStep) * 0.01f;
            Active = 0;
        }
        if (!Active) {
            if (RemoteTimeout != 1) {
                Pos.x = FxWrapAdd(Pos.x, RoundToInt(Vel.x * 0.01f * 65536.0f));
                Pos.y = FxWrapAdd(Pos.y, RoundToInt(Vel.y * 0.01f * 65536.0f));
                Pos.z = FxWrapAdd(Pos.z, RoundToInt(Vel.z * 0.01f * 65536.0f));
                PredPos = Pos;
            }
            CarStopCheck(this);
            if (CarRaceHooks.followPath)
                CarRaceHooks.followPath(this, dt, 0);
            return;
        }
    }

    // Race context.
    PlayerSlot* player = (!IsRemote && TrackWorld) ? PhysFindPlayer(this) : nullptr;
    if (!ExtrapolationStep)
        StepFlashTimer(this);
    int changed = CarStopCheck(this);
    if (player) {
        if (CarRaceHooks.pitLane)
            CarRaceHooks.pitLane(this, player, dt, changed);
        GearButtons(this);
    }

    // Stall guard and clutch target.
    float idle = e.IdleSpeed;
    if (AutoClutch && Gear != GEAR_NEUTRAL && e.EngineSpeed < 0.75f * idle)
        ClutchHoldTimer = ClutchHoldTime;
    float clutch = Word(*this, CAR_INPUT_CLUTCH);
    if (ClutchHoldTimer > 0.0f) {
        float hold = (ClutchHoldTime > 0.0f && ClutchHoldTimer < 0.5f * ClutchHoldTime)
                         ? ClutchHoldTimer / (0.5f * ClutchHoldTime)
                         : 1.0f;
        clutch = Max(clutch, hold);
        ClutchHoldTimer = Max(0.0f, ClutchHoldTimer - dt);
    }

    // Requests; the handbrake stays on in a stopped car until it moves off.
    if (player && CarRaceHooks.toggleRequests)
        CarRaceHooks.toggleRequests(this);
    if (Stopped && Handbrake > 0.1f && (Gear == GEAR_NEUTRAL || e.ClutchPedal > 0.9f)) {
        Handbrake = 1.0f;
    } else {
        Handbrake = Word(*this, CAR_INPUT_HANDBRAKE);
    }

    // At rest long enough, or waiting for a reset.
    if (!IsPreview && CarStoppedTimer(this)) {
        ClearCarMotion(this);
        return;
    }
    if (StartRequest) {
        if (CarRaceHooks.sendPendingState)
            CarRaceHooks.sendPendingState(this);
        return;
    }

    // Automatic clutch: slips the clutch while the engine is near idle.
    float throttleWord = Word(*this, CAR_INPUT_THROTTLE);
    if (AutoClutch && Gear != GEAR_NEUTRAL && e.EngineSpeed * 1.1f > DrivelineSpeed) {
        float target = Max(throttleWord * e.MaxTorqueSpeed * 0.667f, 1.5f * idle);
        float f;
        if (e.EngineSpeed - idle < 0.25f * idle) {
            f = 1.0f;
        } else {
            f = 1.0f - (e.EngineSpeed - 1.25f * idle) / (target - 1.25f * idle);
            f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
        }
        clutch = Max(clutch, f);
    }
    e.ClutchPedal = MoveTowards(e.ClutchPedal, clutch);

    // Throttle: idle control, the driver, the pit limiter.
    float throttle =
        (e.Ignition && e.EngineSpeed < idle && idle > 0.0f) ? 1.0f - e.EngineSpeed / idle : 0.0f;
    throttle = Min(Max(throttle, throttleWord), 1.0f);
    if (PitLimiterKmh) {
        float v = static_cast<float>(PitLimiterKmh) * 0.2777778f;
        float band = v * 0.125f;
        if (Speed > v - band)
            throttle *= Max(0.0f, 1.0f - (Speed - v + band) / band);
    }
    e.Throttle = MoveTowards(e.Throttle, throttle);

    // Shift timers.
    if (ThrottleCutTimer > 0.0f) {
        e.Throttle = 0.0f;
        ThrottleCutTimer = Max(0.0f, ThrottleCutTimer - dt);
    }
    if (RevMatchCut) {
        e.Throttle = 0.0f;
        if (e.EngineSpeed <= CarWheelEngineSpeed(*this))
            RevMatchCut = 0;
    }
    if (BlipTimer > 0.0f) {
        if (BlipTime > 0.0f)
            e.Throttle = Max(e.Throttle, 0.5f * BlipTimer / BlipTime);
        BlipTimer = Max(0.0f, BlipTimer - dt);
    }

    // Brakes, brake help, holds.
    float brake = Word(*this, CAR_INPUT_BRAKE);
    if (!IsRemote && BrakeHelp)
        BrakeLockCheck(*this);
    if (BrakeEaseTimer > 0.0f) {
        brake = Min(brake, BrakeEaseTimer * 0.667f / 0.2f + 0.333f);
        BrakeEaseTimer = Max(0.0f, BrakeEaseTimer - dt);
    }
    Brake = MoveTowards(Brake, brake);
    if ((!IsRemote && PitHold) || (IsRemote && RemoteHold)) {
        Brake = Max(Brake, Stopped ? 0.125f : 0.5f);
        if (IsRemote || PitState != 4)
            ClutchHoldTimer = ClutchHoldTime;
    }

    // Engine-brake reduction: a little throttle against the engine's friction.
    if ((AssistFlags & ASSIST_ENGINE_BRAKE) && TcFactor == 1.0f &&
        Setup.engineBrakeReduction != 0 && Gear > GEAR_NEUTRAL && e.ClutchPedal < 0.05f) {
        float tau = EngineTorque(e, e.EngineSpeed);
        float phi = EngineFriction(e, e.EngineSpeed);
        if (tau > 1.0f) {
            e.Throttle =
                Max(e.Throttle,
                    std::fabs(phi * static_cast<float>(Setup.engineBrakeReduction) * 0.01f / tau));
        }
    }

    // Anti-lock, lights, activity.
    if (AbsFitted)
        CarWheelLockLevels(*this, dt);
    if (ClassIndex != 10)
        SetLight(*this, BrakeLightOn, Brake >= 0.05f, 0);
    SetLight(*this, ReverseLightOn, Gear == GEAR_REVERSE, 7);
    SetLight(*this, FlashLightOn, CarInputs[CAR_INPUT_FLASH] != 0, 1);
    if (player && MpModeOn && CarRaceHooks.changeScore)
        CarRaceHooks.changeScore(this);

    // Steering input.
    SteerTarget = SteerAngleFromInput(*this, CarInputs[CAR_INPUT_STEER]);
    SteerPrev = SteerNew;
    SteerNew = SteerTarget;

    // Aerodynamics, fixed for the step.
    Vec3 aeroForce, aeroTorque;
    AeroForces(*this, aeroForce, aeroTorque);

    // Fuel, ignition cut, gear change count.
    if (e.Ignition && Fuel == 0.0f)
        EngineStop(e);
    bool ignitionCut = false;
    if (IgnitionCutTimer > 0.0f) {
        IgnitionCutTimer = Max(0.0f, IgnitionCutTimer - dt);
        if (e.Ignition) {
            e.Ignition = 0;
            ignitionCut = true;
        }
    }
    if (Gear != ShiftSoundGear) {
        if (Gear != GEAR_NEUTRAL && PhysCarSoundRunning())
            ++ShiftCount;
        ShiftSoundGear = Gear;
    }

    // Dynamics.
    e.TotalRatio = GearTotalRatio(*this);
    TcFactor = RevLimitFactor = 1.0f;
    float th0 = e.Throttle;
    bool tcOn = (AssistFlags & ASSIST_TC) && !TcOff;
    bool tcArmed =
        tcOn && !(e.Throttle <= 0.1f || throttleWord <= 0.1f || e.TotalRatio <= 1.0f ||
                  e.ClutchPedal >= 0.5f || Speed <= static_cast<float>(Setup.tcMinSpeed));
    if (tcOn && !tcArmed) {
        for (uint8_t& b : WheelBrakeAdd)
            b = 0;
    }
    bool subStepped = !SingleStep;
    if (subStepped) {
        SubSteps(*this, dt, gravity, aeroForce, aeroTorque, tcArmed, th0, player);
    } else {
        SimpleStep(*this, dt, gravity, aeroForce, aeroTorque, tcArmed, th0);
    }

    // Ignition back; traction-control marking.
    if (ignitionCut)
        e.Ignition = 1;
    if (AssistFlags & ASSIST_TC_NO_MARK) {
        e.Throttle = th0;
    } else if (TcFactor != 1.0f) {
        TcFactor = 2.0f;
    }

    // Rebase.
    PhysObjRebase();

    // After the step.
    if (ExtrapolationStep)
        return;
    if (Stopped) {
        int32_t sum = CarInputSum(this);
        int32_t diff = sum - LastInputSum;
        if (diff >= CAR_INPUT_SUM_SLACK || diff <= -CAR_INPUT_SUM_SLACK) {
            LastInputSum = sum;
            LastInputStep = StepCount;
            RestCount = 0;
        }
    }
    PuncturedWheels = 0;
    if (!IsPreview) {
        float airFlow = std::sqrt(AirSpeed + 1.0f);
        for (int i = 0; i < WheelCount; ++i) {
            WheelState& w = Wheels[i];
            WheelHeatStep(w, CarWheelDef(*this, w), dt, airFlow, IsRemote != 0);
            PuncturedWheels = static_cast<uint8_t>(PuncturedWheels + w.Punctured);
            AddWheelSkidMark(*this, i);
            TyreSmoke(*this, i);
        }
    }
    Speed = Vec3Length(Vel);
    Accel = Vec3Add(Vec3Scale(Accel, 0.9f), Vec3Scale(ForceSum, 0.1f / Mass));
    if (!IsRemote) {
        Vec3 X = Column(Orient, 0);
        Vec3 Y = Normalise(Column(Orient, 1));
        Vec3 Z = Normalise(Vec3Cross(X, Y));
        X = Vec3Cross(Y, Z);
        SetColumn(Orient, 0, X);
        SetColumn(Orient, 1, Y);
        SetColumn(Orient, 2, Z);
        if (player && CarRaceHooks.periodicChecks)
            CarRaceHooks.periodicChecks(this, player);
    }
    float g = Mass * kGravity;
    AccelG = {Vec3Dot(Column(Orient, 0), SmoothedForce) / g,
              Vec3Dot(Column(Orient, 1), SmoothedForce) / g,
              Vec3Dot(Column(Orient, 2), SmoothedForce) / g};
    if (CarRaceHooks.pathStep)
        CarRaceHooks.pathStep(this, dt, subStepped ? 1 : 0);
    if (subStepped)
        AccumulateWheelWork(this, dt);
}
