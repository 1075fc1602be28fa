#include "physics/tyre.h"

#include <cmath>

#include "physics/physobj.h"
#include "physics/wheel.h"
#include "physics/wheelmath.h"

using namespace wheelmath;

namespace {

constexpr float PI_F = 3.14159265f;
constexpr float TWO_PI_F = 6.2831853f;
constexpr float ANGLE_WRAP = 32.0f * PI_F;
constexpr float RUBBER_VOLUME_HEAT = RUBBER_DENSITY * RUBBER_HEAT;
// Grip falls with pressure: 1 at 260 kPa gauge, about 1.37 at 0.
constexpr float PRESSURE_GRIP = 960000.06f;
constexpr float PRESSURE_GRIP_OFFSET = 700000.0f;

// The contact seen by the side probe is only as stiff as the softer of the two bodies.
float Smaller(float a, float b)
{
    return a < b ? a : b;
}

int SegmentOf(const WheelState& w, bool remote)
{
    if (remote)
        return 0;
    float v = std::nearbyint(w.RotAngle * 16.0f / TWO_PI_F);
    if (!(v == v) || v > 1.0e6f || v < -1.0e6f)
        return 0;
    return int(v) & 15;
}

// An object under the probe takes the opposite impulse, about its predicted position.
void Reaction(const ContactProbe& probe, const Vec3& force, float dt)
{
    PhysObj* o = probe.HitObject;
    if (!o)
        return;
    Vec3 j = Vec3Scale(force, dt);
    Vec3 r = FxDiffMetres(probe.WorldPos, o->PredPos);
    o->ImpulseIn = Vec3Sub(o->ImpulseIn, j);
    o->AngImpulseIn = Vec3Sub(o->AngImpulseIn, Vec3Cross(r, j));
}

} // namespace

const TyreType TyreTypeTable[TYRE_TYPES] = {
    {1.0f, 70.0f, 980.0f, 4.1e-8f},  {1.0f, 85.0f, 910.0f, 2.6e-8f},
    {1.0f, 100.0f, 840.0f, 1.6e-8f}, {1.0f, 115.0f, 780.0f, 1.0e-8f},
    {0.6f, 60.0f, 450.0f, 1.2e-8f},  {0.5f, 50.0f, 300.0f, 9.0e-9f},
    {0.6f, 50.0f, 450.0f, 1.5e-8f},  {0.5f, 40.0f, 300.0f, 9.0e-9f},
};

const char* const TyreTypeNames[TYRE_TYPES] = {"SLICK_R1",   "SLICK_R2",    "SLICK_R3",
                                               "SLICK_R4",   "ROAD_SUPER",  "ROAD_NORMAL",
                                               "HYBRID",     "KNOBBLY"};

const SurfaceKind SurfaceKindTable[SURFACE_KINDS] = {
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.12f, 0.0f, 0, 230, 1, 0},  {0.24f, 0.05f, 1, 200, 0, 8},
    {0.18f, 0.03f, 1, 160, 0, 8}, {0.24f, 0.3f, 1, 180, 0, 16}, {0.2f, 0.02f, 1, 180, 0, 16},
    {0.12f, 0.0f, 0, 220, 1, 0},  {0.12f, 0.0f, 0, 220, 1, 0},  {0.24f, 0.5f, 1, 140, 0, 8},
    {0.12f, 0.0f, 0, 220, 0, 0},  {0.12f, 0.0f, 0, 220, 0, 0},  {0.24f, 0.05f, 1, 200, 0, 8},
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.01f, 0.0f, 0, 100, 0, 0},  {0.12f, 0.0f, 0, 240, 1, 0},
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.12f, 0.0f, 0, 240, 1, 0},
};

const float SurfaceGripTable[TYRE_TYPES][SURFACE_KINDS] = {
    {1.52f, 1.48f, 0.6f, 0.5f, 0.55f, 0.55f, 1.36f, 1.36f, 0.6f, 1.36f, 1.36f, 0.6f, 1.52f, 0.1f, 1.52f, 1.52f, 1.52f},
    {1.5f, 1.46f, 0.6f, 0.5f, 0.55f, 0.55f, 1.34f, 1.34f, 0.6f, 1.34f, 1.34f, 0.6f, 1.5f, 0.1f, 1.5f, 1.5f, 1.5f},
    {1.48f, 1.44f, 0.6f, 0.5f, 0.55f, 0.55f, 1.32f, 1.32f, 0.6f, 1.32f, 1.32f, 0.6f, 1.48f, 0.1f, 1.48f, 1.48f, 1.48f},
    {1.46f, 1.42f, 0.6f, 0.5f, 0.55f, 0.55f, 1.3f, 1.3f, 0.6f, 1.3f, 1.3f, 0.6f, 1.46f, 0.1f, 1.46f, 1.46f, 1.46f},
    {1.15f, 1.1f, 0.7f, 0.6f, 0.65f, 0.65f, 1.05f, 1.05f, 0.7f, 1.05f, 1.05f, 0.7f, 1.15f, 0.1f, 1.15f, 1.15f, 1.15f},
    {1.05f, 1.0f, 0.7f, 0.6f, 0.65f, 0.65f, 0.95f, 0.95f, 0.7f, 0.95f, 0.95f, 0.7f, 1.05f, 0.1f, 1.05f, 1.05f, 1.05f},
    {1.05f, 1.0f, 0.85f, 0.75f, 0.8f, 0.8f, 0.95f, 0.95f, 0.85f, 0.95f, 0.95f, 0.85f, 1.05f, 0.1f, 1.05f, 1.05f, 1.05f},
    {0.9f, 0.9f, 0.95f, 0.85f, 0.9f, 0.9f, 0.8f, 0.8f, 0.95f, 0.8f, 0.8f, 0.95f, 0.9f, 0.1f, 0.9f, 0.9f, 0.9f},
};

ResponseCurve LateralCurves[2];
ResponseCurve LongitudinalCurves[2];

// --- Slip curves ---

void BuildResponseCurve(ResponseCurve& c, float m0, float xp, float sp, float vp, float xe,
                        float ve)
{
    c.PeakPos = xp;
    c.EndPos = xe;
    c.SlopeProduct = m0 * xp;
    c.Step = xe / float(CURVE_SAMPLES);
    // Hermite basis on the segment's own parameter t in 0..1: value p0 -> p1 with end slopes
    // d0 and d1 per unit of t.
    auto hermite = [](float t, float p0, float d0, float p1, float d1) {
        float t2 = t * t, t3 = t2 * t;
        float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
        float h10 = t3 - 2.0f * t2 + t;
        float h01 = -2.0f * t3 + 3.0f * t2;
        float h11 = t3 - t2;
        return h00 * p0 + h10 * d0 + h01 * p1 + h11 * d1;
    };
    for (int j = 0; j < CURVE_SAMPLES; j++) {
        float x = float(j + 1) * c.Step;
        float v;
        if (x < xp)
            v = hermite(x / xp, 0.0f, m0, vp, xp * sp);
        else
            v = hermite((x - xp) / (xe - xp), vp, (xe - xp) * sp, ve, 0.0f);
        c.Samples[j] = v;
    }
}

void BuildResponseCurves()
{
    const float m0 = 1.5f;
    const float hardPeak = 1.8f / 1.5f, loosePeak = 4.0f / 1.5f;
    BuildResponseCurve(LateralCurves[0], m0, 0.95f * hardPeak, 0.0f, 0.95f, 2.0f * hardPeak, 0.95f);
    BuildResponseCurve(LateralCurves[1], m0, loosePeak, 0.2f, 0.9f, 2.0f * loosePeak, 1.1f);
    BuildResponseCurve(LongitudinalCurves[0], m0, hardPeak, 0.0f, 1.15f, 2.0f * hardPeak, 0.95f);
    BuildResponseCurve(LongitudinalCurves[1], m0, loosePeak, 0.15f, 0.85f, 2.0f * loosePeak, 1.0f);
}

float ResponseCurveLookup(const ResponseCurve& c, float x)
{
    float f = x / c.Step;
    if (f <= 1.0f)
        return f * c.Samples[0];
    if (!(f < float(CURVE_SAMPLES + 1)))  // past the end, or NaN
        return c.Samples[CURVE_SAMPLES - 1];
    int i = int(std::nearbyint(f - 0.499999f));
    if (i >= CURVE_SAMPLES)
        return c.Samples[CURVE_SAMPLES - 1];
    float a = c.Samples[i - 1], b = c.Samples[i];
    return a + (b - a) * (f - float(i));
}

// --- Tyre forces ---

void TyreForces(WheelState& w, const WheelDef& d, const Matrix3& orient, const Vec3& mount,
                float brakeTorque, float* torqueSum, float dt, float invDt, float gravity,
                const PhysObj& car, Vec3& force, bool remote)
{
    const bool full = torqueSum != nullptr;
    const bool extrapolating = ExtrapolationStep != 0;
    const float r = d.TyreRadius;
    const TyreType& type = TyreTypeTable[TyreTypeIndex(d.TyreType)];
    const SurfaceKind& surface = SurfaceKindTable[SurfaceKindIndex(w.SurfaceKind)];
    const int loose = surface.Loose ? 1 : 0;

    // 1. Pressure from the air temperature; the vertical stiffness follows it. A tyre without
    // air mass is taken at ambient temperature, and a pressure below vacuum gives no
    // stiffness rather than a negative one.
    float p;
    if (w.Punctured)
        p = 0.1f * w.ColdPressure;
    else
        p = WheelAirTemp(w) / AMBIENT_TEMP * (ATMOSPHERE + w.ColdPressure) - ATMOSPHERE;
    w.Pressure = p;
    float kt = d.StiffnessPerPa * p * 1.8f / 2.0f;
    if (!(kt > 0.0f))
        kt = 0.0f;
    const float invK = kt > 0.0f ? 1.0f / kt : 0.0f;

    // 2. Wheel frame: steering turns the wheel about its steering axis; the axle tilts with the
    // lateral deflection of the tread.
    Matrix3 rs, m;
    MatrixAxisAngle(rs, w.SteerAxis, w.SteerAngle);
    MatrixMultiply(orient, rs, m);
    const Vec3 centre = Vec3Add(mount, MatrixApply(m, w.CentreOffset));
    float t = r > 0.0f ? Clamp(w.LatDefl / (2.0f * r), -1.0f, 1.0f) : 0.0f;
    float ct = std::sqrt(1.0f - t * t);
    const Vec3 axleLocal = V(ct * w.AxleDir.x - t * w.AxleDir.z, 0.0f, t * w.AxleDir.x + ct * w.AxleDir.z);
    const Vec3 axle = MatrixApply(m, axleLocal);

    // 3. Unsprung weight.
    force.z += gravity * w.UnsprungMass;
    const Vec3 forceIn = force;

    // 4. Fixed per call.
    const float h = d.TyreWidth * 0.5f;
    const float sidewall = r - d.RimRadius;
    const float tread0 = r * 0.03f;
    const float minTread = tread0 * 0.3f;
    const float bottoming = sidewall - 0.02f;
    const float sr = r * w.SpinStep;
    w.TyreLoad = 0.0f;
    w.PatchWidth = 0.0f;
    w.SlipMark = 0.0f;

    // 5. Tread segment under the road.
    TreadSegment& seg = w.TreadSegments[SegmentOf(w, remote)];
    const float gd = loose ? 1.0f : 1.0f - seg.Dirt;

    // 6. Tyre contact.
    Vec3 fwd = V(0, 0, 0), lat = V(0, 0, 0), normal = V(0, 0, 1);
    float ca = 0.0f;
    if (w.ProbeTouch) {
        normal = w.TyreSurface.Normal;
        fwd = Normalise(Vec3Cross(normal, axle));
        lat = Vec3Cross(fwd, normal);
        ca = Vec3Dot(axle, normal);
        w.CamberCos = ca;
        w.GroundFwd = fwd;
        float sinC = std::sqrt(Clamp(1.0f - ca * ca, 0.0f, 1.0f));
        Vec3 o = Vec3Scale(Vec3Sub(Vec3Sub(Vec3Scale(normal, sinC), Vec3Scale(lat, ca)), normal), d.CrownRadius);
        float across = Vec3Dot(lat, o);
        float acrossAbs = across < 0.0f ? -across : across;
        if (acrossAbs > h)
            o = Vec3Scale(o, h / acrossAbs);
        float caAbs = ca < 0.0f ? -ca : ca;
        if (caAbs > 0.866f)
            o = Vec3Scale(o, (1.0f - caAbs) * 7.4626865f);
        const Vec3 patch = Vec3Add(centre, o);
        float depth = Vec3Dot(normal, Vec3Sub(w.TyreSurface.SurfPos, patch)) +
                      (seg.Thickness[0] + seg.Thickness[1] + seg.Thickness[2]) * 0.333333f - tread0;
        if (full) {
            if (depth > 0.0f) {
                if (w.TyreDeflection != 0.0f)
                    w.TyreLoad = (depth - w.TyreDeflection) * d.TyreDamping * invDt;
                w.TyreDeflection = depth;
                w.PatchWidth = d.TyreWidth;
                w.PatchPos = Vec3Add(patch, Vec3Scale(normal, depth));
            }
        } else {
            if (w.Punctured)
                depth -= bottoming;
            w.Compression += depth;
            if (w.Compression > 0.0f) {
                w.CompressionVel = w.InContact ? Clamp(depth * invDt, -16.0f, 16.0f) * 0.333f : 0.0f;
                WheelGeometry(w, d);
                w.PatchWidth = d.TyreWidth;
                w.PatchPos = Vec3Add(patch, Vec3Scale(normal, depth));
                w.TyreLoad = w.SpringRate * w.Compression - gravity * w.UnsprungMass;
                w.TyreDeflection = 0.0f;
            }
        }
    }

    bool inContact = w.PatchWidth != 0.0f;
    if (!inContact) {
        // 7. No contact.
        if (!full) {
            w.CompressionVel = 0.0f;
            w.Compression = 0.0f;
            WheelGeometry(w, d);
        }
        w.LatDefl = w.TyreDeflection = 0.0f;
        w.WheelForce = w.GroundFwd = w.TyreDefl = V(0, 0, 0);
        w.GripFactor = 0.0f;
        w.InContact = 0;
        w.FrictionLimit = 0.0f;
        w.GripCurve = 0.0f;
        w.PatchPos = w.PrevCentre = centre;
    } else {
        // 8. In contact.
        const float s = sr < 0.0f ? -sr : sr;
        const float q = 0.4f * ((w.LatDefl < 0.0f ? -w.LatDefl : w.LatDefl) +
                                (w.LongDefl < 0.0f ? -w.LongDefl : w.LongDefl));
        const float tOpt = type.OptimalTemp + 273.15f;
        const float mu = w.TyreSurface.Grip;
        float load[TREAD_SECTIONS] = {0, 0, 0};
        float loadSum = 0.0f;
        float heatAdded = 0.0f;
        const bool heats = full && !extrapolating && !w.Punctured;

        // a. Grip of the segment: each section's temperature against the optimum.
        float g[TREAD_SECTIONS];
        if (full) {
            float b = d.TyreWidth * 0.02f;
            load[1] = w.TyreDeflection;
            load[0] = h * ca + (w.TyreDeflection - b) * 1.6f;
            load[2] = (w.TyreDeflection - b) * 1.6f - h * ca;
            if (load[0] < 0.0f)
                load[0] = 0.0f;
            if (load[2] < 0.0f)
                load[2] = 0.0f;
        }
        for (int i = 0; i < TREAD_SECTIONS; i++) {
            if (heats) {
                float in = (load[i] + q) * seg.Thickness[i] * type.HeatFactor * d.TyreWidth * s * 260.0f;
                seg.BulkHeat[i] += in;
                heatAdded += in;
            }
            float cap = seg.Thickness[i] * d.SectionArea * RUBBER_VOLUME_HEAT;
            float ti = cap > 0.0f ? seg.BulkHeat[i] / cap : tOpt;
            float x = (ti - tOpt) / 60.0f;
            g[i] = 0.5f / (x * x + 1.0f) + 0.5f;
        }
        float grip;
        if (!full) {
            grip = (g[0] + g[1] + g[2]) * mu * gd * 0.333f;
            w.GripFactor = grip * PRESSURE_GRIP / (p + PRESSURE_GRIP_OFFSET);
            w.PatchLength = w.Punctured ? 0.0f : w.PatchWidth;
        } else {
            loadSum = load[0] + load[1] + load[2];
            if (loadSum > 0.0f) {
                float mean = loadSum / 3.0f;
                float d0 = load[0] - mean, d1 = load[1] - mean, d2 = load[2] - mean;
                float sd = std::sqrt((d0 * d0 + d1 * d1 + d2 * d2) / 6.0f);
                grip = (g[0] * load[0] * mu + g[1] * load[1] * mu + g[2] * load[2] * mu) / loadSum *
                       (1.0f - sd / mean * 0.25f) * gd;
            } else {
                grip = 0.0f;
            }
            for (int i = 0; i < TREAD_SECTIONS; i++)
                w.SectionLoad[i] = load[i];
        }

        // b. Carcass heating.
        if (heats) {
            float hc = s * type.HeatFactor * 280.0f;
            float tc = r * 0.015f;
            float c0 = (q + load[0]) * tc * hc, c1 = (q + load[2]) * tc * hc;
            seg.CarcassHeat[0] += c0;
            seg.CarcassHeat[1] += c1;
            heatAdded += c0 + c1;
        }

        // c. The heat comes out of the wheel's rotation (rolling loss).
        if (s > 0.000001f)
            w.WheelTorque -= heatAdded / w.SpinStep;

        // d. Motion of the wheel centre over the sub-step.
        const Vec3 u = Vec3Sub(centre, w.PrevCentre);
        w.PrevCentre = centre;
        const float fMax = sidewall * kt * 0.999f;

        // e. Vertical force.
        float fz;
        if (full) {
            float area = d.PatchAreaRate * w.TyreDeflection;
            float pEff = p / (d.CrownRadius * r / (w.TyreDeflection * w.TyreDeflection) * 0.001f + 1.0f);
            fz = pEff * area;
            w.TyreLoad += fz;
            if (w.TyreDeflection <= bottoming) {
                w.PatchLength = area / w.PatchWidth;
                w.GripFactor = grip * PRESSURE_GRIP / (pEff + PRESSURE_GRIP_OFFSET);
            } else {
                w.TyreLoad += (w.TyreDeflection - bottoming) * w.UnsprungMass * 50000.0f;
                w.PatchLength = 0.0f;
                w.GripFactor = 0.25f;
            }
        } else {
            fz = w.TyreLoad;
        }

        // f.
        w.WheelForce = Vec3Scale(normal, w.TyreLoad);
        w.FrictionLimit = fz * w.GripFactor;

        // g. Slip thresholds.
        const ResponseCurve& longCurve = LongitudinalCurves[loose];
        const ResponseCurve& latCurve = LateralCurves[loose];
        float denom = 2.0f * r * kt;
        float ratio = denom > 0.0f && w.FrictionLimit > 0.0f ? w.FrictionLimit / denom : 0.0f;
        float ts = std::sqrt(ratio) * longCurve.SlopeProduct * 0.35f;
        if (!(ts >= 0.001f))
            ts = 0.001f;
        w.SlipThreshold = ts;
        w.SlipThresholdLong = loose ? 2.0f * ts : ts;

        // h. Forward ground speed.
        const float v = Vec3Dot(u, fwd);
        const float vAbs = v < 0.0f ? -v : v;
        const float omegaG = r > 0.0f ? vAbs * invDt / r : 0.0f;

        const Vec3 e = w.TyreDefl;
        const float ef = Vec3Dot(fwd, e), el = Vec3Dot(lat, e);
        float fmag = 0.0f, slide = 0.0f;
        if (omegaG < TWO_PI_F || w.PatchLength == 0.0f) {
            // i. Low speed: the tread is a spring anchored to the road.
            float rs = sr < 0.0f ? -r : r;
            float k = rs != 0.0f ? sr / rs : 0.0f;
            Vec3 du = Vec3Sub(Vec3Add(Vec3Scale(lat, -k * el), Vec3Scale(fwd, (rs - ef) * k)), u);
            w.LongDefl = Vec3Dot(du, fwd) + ef;
            w.LatDefl = Vec3Dot(du, lat) + el;
            float fx = 2.0f * kt * w.LongDefl, fy = kt * w.LatDefl;
            w.GripCurve = loose ? 1.0f : 0.95f;
            float limit = w.FrictionLimit * w.GripCurve;
            w.FrictionLimit = limit < fMax ? limit : fMax;
            float mag2 = fx * fx + fy * fy;
            if (mag2 > w.FrictionLimit * w.FrictionLimit) {
                w.SlipMark = 2.0f * w.SlipThreshold;
                float mag = std::sqrt(mag2);
                fmag = w.FrictionLimit;
                slide = kt > 0.0f ? (1.0f - fmag / mag) * mag / kt : 0.0f;
                w.LongDefl *= fmag / mag;
                w.LatDefl *= fmag / mag;
            } else {
                fmag = std::sqrt(mag2);
                slide = 0.0f;
            }
        } else {
            // j. Rolling: slip ratios against the slip curves.
            float sx = sr - v;
            float sigX = 2.0f * sx / vAbs;
            float sigY = -0.1f * ca - Vec3Dot(lat, u) / vAbs;
            float sigma = std::sqrt(sigX * sigX + sigY * sigY);
            w.CombinedSlip = sigma;
            if (!loose && sigma > ts) {
                float sigX2 = sx / vAbs;
                float excess = sigma - ts;
                if (excess < 3.0f * ts) {
                    float f = excess / (3.0f * ts);
                    sigX2 = sigX + (sigX2 - sigX) * (3.0f - 2.0f * f) * f * f;
                }
                sigX = sigX2;
                sigma = std::sqrt(sigX * sigX + sigY * sigY);
            }
            slide = vAbs * sigma;
            float mark = 2.0f * w.SlipThreshold;
            w.SlipMark = sigma < mark ? sigma : mark;
            float x = longCurve.PeakPos * sigma / ts;
            float a = ResponseCurveLookup(longCurve, x);
            float b = ResponseCurveLookup(latCurve, x);
            float rho = full ? 0.05f : 0.2f;
            if (sigma >= 0.0001f) {
                float kappa = sigY / sigma;
                float muC = a + (b - a) * kappa * kappa;
                w.GripCurve = muC;
                if (x > 0.001f) {
                    // The sliding share: how far the curve lies below its own initial slope.
                    float y = x * (longCurve.Samples[0] / longCurve.Step);
                    if (y != 0.0f)
                        slide = slide * (y - muC) / y;
                }
                float limit = muC * w.FrictionLimit;
                fmag = limit < fMax ? limit : fMax;
                float longT = fmag / sigma * sigX * invK / 2.0f;
                float latT = fmag / sigma * sigY * invK;
                w.LongDefl = ef + (longT - ef) * rho;
                w.LatDefl = el + (latT - el) * rho;
            } else {
                w.GripCurve = a;
                slide = 0.0f;
                w.LongDefl = ef * (1.0f - rho);
                w.LatDefl = el * (1.0f - rho);
            }
        }

        // k. Wear, dirt and surface heat.
        if (full && !extrapolating && d.SectionArea > 0.0f) {
            if (!loose) {
                if (seg.Dirt != 0.0f) {
                    seg.Dirt -= (6e-8f / d.SectionArea) * w.FrictionLimit * seg.Dirt * s;
                    if (seg.Dirt < 0.01f)
                        seg.Dirt = 0.0f;
                }
                if (!w.Punctured && loadSum > 0.0f) {
                    for (int i = 0; i < TREAD_SECTIONS; i++) {
                        float work = load[i] * fmag * slide / loadSum;
                        seg.SurfaceHeat[i] += work * type.HeatFactor * 0.00032f;
                        if (seg.Dirt != 0.0f) {
                            seg.Dirt -= (1e-6f / d.SectionArea) * seg.Dirt * work;
                            if (seg.Dirt < 0.01f)
                                seg.Dirt = 0.0f;
                        }
                        if (!remote) {
                            seg.Thickness[i] -= work * type.WearRate;
                            if (seg.Thickness[i] < minTread) {
                                seg.Thickness[i] = minTread;
                                w.Punctured = 1;
                            }
                        }
                    }
                }
            } else {
                float target = float(surface.Dirt) * 0.01f;
                if (seg.Dirt < target) {
                    seg.Dirt += (4e-6f / d.SectionArea) * w.FrictionLimit * target * s;
                    if (seg.Dirt > 0.16f)
                        seg.Dirt = 0.16f;
                }
            }
        }

        // l. Tyre force from the tread deflection.
        const Vec3 dv = Vec3Add(Vec3Scale(lat, w.LatDefl), Vec3Scale(fwd, w.LongDefl));
        Vec3 tf = Vec3Add(Vec3Scale(fwd, 2.0f * kt * w.LongDefl), Vec3Scale(lat, kt * w.LatDefl));
        if (full)
            tf = Vec3Add(tf, Vec3Scale(Vec3Sub(dv, w.TyreDefl), invDt * d.TyreDamping));
        w.TyreDefl = dv;
        w.WheelForce = Vec3Add(w.WheelForce, tf);
        force = Vec3Add(force, w.WheelForce);
        w.WheelTorque -= Vec3Dot(tf, fwd) * r;
        if (!full && omegaG < TWO_PI_F)
            w.WheelTorque *= omegaG / TWO_PI_F;

        // m. Reaction on the object under the tyre.
        Reaction(w.TyreProbe, w.WheelForce, dt);

        // n.
        w.PatchPos = Vec3Add(w.PatchPos, dv);
        w.InContact = 1;
    }

    // 9. Contact at the wheel's outer face (walls, kerbs, other cars).
    const float side = w.SideProbeSide;
    Vec3 qs = Vec3Add(mount, Vec3Scale(axle, side * (h + d.HubWidth)));
    bool sideHit = false;
    if (w.SideTouch) {
        const Vec3 ns = w.SideSurface.Normal;
        float ds = Vec3Dot(Vec3Sub(w.SideSurface.SurfPos, qs), ns);
        if (ds > 0.0f) {
            sideHit = true;
            qs = Vec3Add(qs, Vec3Scale(ns, ds));
            float k = car.Stiffness, c = car.Damping;
            if (const PhysObj* hit = w.SideProbe.HitObject) {
                k = Smaller(k, hit->Stiffness);
                c = Smaller(c, hit->Damping);
            }
            Vec3 spring = Vec3Scale(Vec3Sub(w.SideAnchor, qs), k);
            float rate = Clamp((ds - w.SidePrevDepth) * invDt, -4.0f, 4.0f);
            w.SidePrevDepth = ds;
            float nf = k * ds + c * rate;
            float limit = w.SideSurface.Grip * car.FrictionScale * nf;
            float limit2 = limit * limit;
            if (limit2 >= 0.0001f) {
                float h2 = Vec3Dot(spring, spring);
                if (h2 > limit2) {
                    spring = Vec3Scale(spring, limit / std::sqrt(h2));
                    if (k > 0.0f)
                        w.SideAnchor = Vec3Add(qs, Vec3Scale(spring, 1.0f / k));
                }
            } else {
                w.SideAnchor = qs;
                spring = V(0, 0, 0);
            }
            Vec3 sf = Vec3Add(Vec3Scale(ns, nf), spring);
            Reaction(w.SideProbe, sf, dt);
            w.WheelForce = Vec3Add(w.WheelForce, sf);
            w.SideContact = 1;
        }
    }
    if (!sideHit) {
        w.SideAnchor = qs;
        w.SidePrevDepth = 0.0f;
        w.SideContact = 0;
    }

    // 10. Suspension.
    if (w.SuspensionType != 0) {
        const Vec3 travel = MatrixApply(orient, w.TravelAxis);
        float cs = w.CompressionVel > 0.0f ? w.BumpDamping : w.ReboundDamping;
        float n = Vec3Dot(travel, inContact ? force : forceIn) -
                  (cs * w.CompressionVel + w.SpringRate * w.Compression - w.AntiRollForce);
        if ((n <= 0.0f && w.Compression <= 0.0f) || (n > 0.0f && w.Compression >= w.MaxCompression))
            n = 0.0f;
        w.WheelForce = Vec3Sub(w.WheelForce, Vec3Scale(travel, n));
        if (full) {
            // a. A wheel without unsprung mass would take an infinite step: it moves at the
            // clamp speed in the direction of the force instead.
            if (w.UnsprungMass > 0.0f)
                w.CompressionVel = Clamp(w.CompressionVel + n / w.UnsprungMass * dt, -16.0f, 16.0f);
            else if (n != 0.0f)
                w.CompressionVel = n > 0.0f ? 16.0f : -16.0f;
            // b. Vertical impact bends the suspension.
            if (w.SuspState != 3 && w.VertImpactLimit > 0.0f) {
                float fu = Vec3Dot(travel, w.WheelForce);
                if (fu > w.VertImpactLimit) {
                    float o = fu / w.VertImpactLimit - 1.0f;
                    w.SuspBend += o * o * w.VertBendRate * r * dt;
                    if (w.SuspBend > 0.03f * r) {
                        w.SuspBend = 0.03f * r;
                        WheelBreakSuspension(w);
                    } else {
                        w.SuspState = 2;
                    }
                }
            }
            // c. Side impact bends the steering and the arms.
            if (side != 0.0f && w.SideImpactLimit > 0.0f) {
                float fs = -Vec3Dot(Vec3Scale(axle, side), w.WheelForce);
                if (fs > w.SideImpactLimit) {
                    float o = fs / w.SideImpactLimit - 1.0f;
                    float j = o * o;
                    float alpha = 1.0f, beta = 0.0f;
                    if (w.SideContact && w.SteerState != 3) {
                        const Vec3 nh = w.SideProbe.HitNormal;
                        w.ToeBend -= Vec3Dot(nh, Column(orient, 1)) * 1.0471976f * j * dt;
                        const float lim = PI_F / 8.0f;
                        if (w.ToeBend >= lim || w.ToeBend <= -lim) {
                            w.ToeBend = Clamp(w.ToeBend, -lim, lim);
                            w.SteerState = 3;
                        } else {
                            w.SteerState = 2;
                        }
                        if (w.SuspensionType == 4) {
                            beta = (1.0f - Vec3Dot(nh, Column(orient, 2))) * 0.5f;
                            alpha = 1.0f - beta;
                        }
                    }
                    if ((w.SuspensionType == 3 || w.SuspensionType == 4) && alpha != 0.0f &&
                        w.Arm1State != 3) {
                        w.Arm1Bend += j * w.SideBendRate * alpha * dt * d.ArmLength1;
                        float lim = d.ArmLength1 * 0.333f;
                        if (w.Arm1Bend >= lim) {
                            w.Arm1Bend = lim;
                            w.Arm1State = 3;
                        } else {
                            w.Arm1State = 2;
                        }
                    }
                    if (w.SuspensionType == 4 && beta != 0.0f && w.Arm2State != 3) {
                        w.Arm2Bend += j * w.SideBendRate * beta * dt * d.ArmLength2;
                        float lim = d.ArmLength2 * 0.333f;
                        if (w.Arm2Bend >= lim) {
                            w.Arm2Bend = lim;
                            w.Arm2State = 3;
                        } else {
                            w.Arm2State = 2;
                        }
                    }
                }
            }
        }
    }

    // 11.
    w.WheelForce = Vec3Add(w.WheelForce, forceIn);

    // 12. Drag through loose ground: the tyre ploughs against an anchored spring.
    if (w.InContact && surface.Drag != 0.0f) {
        Vec3 gdrag = Vec3Scale(Vec3Sub(w.DragAnchor, w.PrevCentre), kt);
        float limit = surface.Drag * w.TyreLoad;
        float limit2 = limit * limit;
        if (limit2 >= 0.0001f) {
            float g2 = Vec3Dot(gdrag, gdrag);
            if (g2 > limit2) {
                float lim = limit < 0.0f ? -limit : limit;
                gdrag = Vec3Scale(gdrag, lim / std::sqrt(g2));
                w.DragAnchor = Vec3Add(w.PrevCentre, Vec3Scale(gdrag, invK));
            }
            w.WheelForce = Vec3Add(w.WheelForce, gdrag);
        } else {
            w.DragAnchor = w.PrevCentre;
        }
    } else {
        w.DragAnchor = w.PrevCentre;
    }

    // 13. Steering torque of the front wheels about their steering axes.
    if (full && w.AxleIndex != 0)
        *torqueSum += Vec3Dot(Vec3Cross(Vec3Sub(w.PatchPos, mount), w.WheelForce), MatrixApply(orient, w.SteerAxis));

    // 14. Spin under drive, tyre and brake torques.
    float a = w.WheelInertia > 0.0f ? dt / w.WheelInertia : 0.0f;
    float omega = w.AngVel + a * w.WheelTorque;
    float b = a * brakeTorque;
    float omegaAbs = omega < 0.0f ? -omega : omega;
    if (omegaAbs > b)
        omega = omega > 0.0f ? omega - b : omega + b;
    else
        omega = 0.0f;
    w.AngVel = omega;
    w.SpinStep = omega * dt;
    if (!d.LockedDiff) {
        w.RotAngle += w.SpinStep;
        if (w.RotAngle > ANGLE_WRAP)
            w.RotAngle -= 2.0f * ANGLE_WRAP;
        else if (w.RotAngle < -ANGLE_WRAP)
            w.RotAngle += 2.0f * ANGLE_WRAP;
    }
}
