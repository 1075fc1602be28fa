/*
 * Works out, for one wheel and one sub-step, the forces between tyre, road, side obstacles and
 * suspension, and the wheel's new spin. TyreForces is the entry: it copies the wheel's state into
 * a TyreWork, finds the contact patch, derives grip, load and slip from it, adds side contact,
 * suspension and ground drag, then turns the wheel and copies the state back. The helpers pass
 * their results on through that work record, so their order matters. Full mode models tyre
 * deflection, heat, wear and damage; the simple mode lets the suspension take up the whole depth.
 * BuildResponseCurves must have run before a wheel is stepped.
 */
#include "physics/tyre.h"

#include <cmath>
#include <cstring>

#include "physics/physobj.h"
#include "physics/tyrework.h"
#include "physics/wheel.h"
#include "physics/wheelmath.h"

using namespace wheelmath;
using namespace tyrework;

namespace {

// The contact seen by the side probe is only as stiff as the softer of the two bodies.
float Smaller(float a, float b)
{
    return a < b ? a : b;
}

}  // namespace

namespace tyrework {

// An object under the probe takes the opposite impulse, about its predicted position.
void Reaction(const ContactProbe& probe, const Vec3& force, float dt)
{
    PhysObj* o = probe.HitObject;
    if (!o)
        return;
    Vec3 j = Vec3Scale(force, dt);
    Vec3 r = FxDiffMetres(probe.WorldPos, o->PredPos);
    // Subtracted from the running sums rather than assigned, so the road patch and the side probe
    // can both push the same object within a step.
    o->ImpulseIn = Vec3Sub(o->ImpulseIn, j);
    o->AngImpulseIn = Vec3Sub(o->AngImpulseIn, Vec3Cross(r, j));
}

}  // namespace tyrework

// A row's index is the tyre type, shared with TyreTypeNames and the rows of SurfaceGripTable, so
// the three must be reordered together. The optimal temperatures are in Celsius; TreadGrip
// converts them to kelvin.
const TyreType TyreTypeTable[TYRE_TYPES] = {
    {1.0f, 70.0f, 980.0f, 4.1e-8f},  {1.0f, 85.0f, 910.0f, 2.6e-8f},
    {1.0f, 100.0f, 840.0f, 1.6e-8f}, {1.0f, 115.0f, 780.0f, 1.0e-8f},
    {0.6f, 60.0f, 450.0f, 1.2e-8f},  {0.5f, 50.0f, 300.0f, 9.0e-9f},
    {0.6f, 50.0f, 450.0f, 1.5e-8f},  {0.5f, 40.0f, 300.0f, 9.0e-9f},
};

const char* const TyreTypeNames[TYRE_TYPES] = {"SLICK_R1",   "SLICK_R2",    "SLICK_R3", "SLICK_R4",
                                               "ROAD_SUPER", "ROAD_NORMAL", "HYBRID",   "KNOBBLY"};

// Indexed by surface kind, like the columns of SurfaceGripTable. The loose flag also chooses
// between the two sets of slip curves.
const SurfaceKind SurfaceKindTable[SURFACE_KINDS] = {
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.12f, 0.0f, 0, 230, 1, 0},  {0.24f, 0.05f, 1, 200, 0, 8},
    {0.18f, 0.03f, 1, 160, 0, 8}, {0.24f, 0.3f, 1, 180, 0, 16}, {0.2f, 0.02f, 1, 180, 0, 16},
    {0.12f, 0.0f, 0, 220, 1, 0},  {0.12f, 0.0f, 0, 220, 1, 0},  {0.24f, 0.5f, 1, 140, 0, 8},
    {0.12f, 0.0f, 0, 220, 0, 0},  {0.12f, 0.0f, 0, 220, 0, 0},  {0.24f, 0.05f, 1, 200, 0, 8},
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.01f, 0.0f, 0, 100, 0, 0},  {0.12f, 0.0f, 0, 240, 1, 0},
    {0.12f, 0.0f, 0, 240, 1, 0},  {0.12f, 0.0f, 0, 240, 1, 0},
};

// TreadGrip does not read this table: it takes the grip from the wheel's TyreSurface, which has to
// be filled in before TyreForces runs.
const float SurfaceGripTable[TYRE_TYPES][SURFACE_KINDS] = {
    {1.52f, 1.48f, 0.6f, 0.5f, 0.55f, 0.55f, 1.36f, 1.36f, 0.6f, 1.36f, 1.36f, 0.6f, 1.52f, 0.1f,
     1.52f, 1.52f, 1.52f},
    {1.5f, 1.46f, 0.6f, 0.5f, 0.55f, 0.55f, 1.34f, 1.34f, 0.6f, 1.34f, 1.34f, 0.6f, 1.5f, 0.1f,
     1.5f, 1.5f, 1.5f},
    {1.48f, 1.44f, 0.6f, 0.5f, 0.55f, 0.55f, 1.32f, 1.32f, 0.6f, 1.32f, 1.32f, 0.6f, 1.48f, 0.1f,
     1.48f, 1.48f, 1.48f},
    {1.46f, 1.42f, 0.6f, 0.5f, 0.55f, 0.55f, 1.3f, 1.3f, 0.6f, 1.3f, 1.3f, 0.6f, 1.46f, 0.1f, 1.46f,
     1.46f, 1.46f},
    {1.15f, 1.1f, 0.7f, 0.6f, 0.65f, 0.65f, 1.05f, 1.05f, 0.7f, 1.05f, 1.05f, 0.7f, 1.15f, 0.1f,
     1.15f, 1.15f, 1.15f},
    {1.05f, 1.0f, 0.7f, 0.6f, 0.65f, 0.65f, 0.95f, 0.95f, 0.7f, 0.95f, 0.95f, 0.7f, 1.05f, 0.1f,
     1.05f, 1.05f, 1.05f},
    {1.05f, 1.0f, 0.85f, 0.75f, 0.8f, 0.8f, 0.95f, 0.95f, 0.85f, 0.95f, 0.95f, 0.85f, 1.05f, 0.1f,
     1.05f, 1.05f, 1.05f},
    {0.9f, 0.9f, 0.95f, 0.85f, 0.9f, 0.9f, 0.8f, 0.8f, 0.95f, 0.8f, 0.8f, 0.95f, 0.9f, 0.1f, 0.9f,
     0.9f, 0.9f},
};

// Index 0 is firm ground and 1 loose ground, matching TyreWork's loose flag, which is used
// directly as the index.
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
        // Sample j holds the value at (j + 1) steps; the value at 0 is known to be 0 and is not
        // stored. The lookups depend on this shift by one.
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
    // On firm ground the lateral curve reaches 0.95 at 1.14 and stays there up to 2.4, while the
    // longitudinal one peaks at 1.15 at 1.2 and drops to 0.95. The loose curves are still rising
    // at their peak position. Both curves of a pair must keep the same end, or
    // ResponseCurveLookupPair loses its shared step and falls back to two lookups.
    BuildResponseCurve(LateralCurves[0], m0, 0.95f * hardPeak, 0.0f, 0.95f, 2.0f * hardPeak, 0.95f);
    BuildResponseCurve(LateralCurves[1], m0, loosePeak, 0.2f, 0.9f, 2.0f * loosePeak, 1.1f);
    BuildResponseCurve(LongitudinalCurves[0], m0, hardPeak, 0.0f, 1.15f, 2.0f * hardPeak, 0.95f);
    BuildResponseCurve(LongitudinalCurves[1], m0, loosePeak, 0.15f, 0.85f, 2.0f * loosePeak, 1.0f);
}

float ResponseCurveLookup(const ResponseCurve& c, float x)
{
    // f counts sample steps. Up to the first sample the curve is a straight line from the origin,
    // since no sample is stored for 0.
    float f = x / c.Step;
    if (f <= 1.0f)
        return f * c.Samples[0];
    if (!(f < float(CURVE_SAMPLES + 1)))  // past the end, or NaN
        return c.Samples[CURVE_SAMPLES - 1];
    // Rounding f - 0.499999 acts as a floor: f = 2.3 gives 1.800001 and so i = 2, and the result
    // lies 0.3 of the way from Samples[1] to Samples[2]. As f is above 1 here, i is at least 1 and
    // Samples[i - 1] exists.
    int i = int(RoundHalfEven(f - 0.499999f));
    if (i >= CURVE_SAMPLES)
        return c.Samples[CURVE_SAMPLES - 1];
    float a = c.Samples[i - 1], b = c.Samples[i];
    return a + (b - a) * (f - float(i));
}

namespace tyrework {

// The lateral and longitudinal curves of one kind of ground end at the same slip, so they
// share the sample spacing and the division by it.
void ResponseCurveLookupPair(const ResponseCurve& c1, const ResponseCurve& c2, float x, float& v1,
                             float& v2)
{
    // Curves with different spacing cannot share an index. The rest repeats ResponseCurveLookup
    // step by step, so a change to one belongs in the other too.
    if (c1.Step != c2.Step) {
        v1 = ResponseCurveLookup(c1, x);
        v2 = ResponseCurveLookup(c2, x);
        return;
    }
    float f = x / c1.Step;
    if (f <= 1.0f) {
        v1 = f * c1.Samples[0];
        v2 = f * c2.Samples[0];
        return;
    }
    if (!(f < float(CURVE_SAMPLES + 1))) {
        v1 = c1.Samples[CURVE_SAMPLES - 1];
        v2 = c2.Samples[CURVE_SAMPLES - 1];
        return;
    }
    int i = int(RoundHalfEven(f - 0.499999f));
    if (i >= CURVE_SAMPLES) {
        v1 = c1.Samples[CURVE_SAMPLES - 1];
        v2 = c2.Samples[CURVE_SAMPLES - 1];
        return;
    }
    const float t = f - float(i);
    v1 = c1.Samples[i - 1] + (c1.Samples[i] - c1.Samples[i - 1]) * t;
    v2 = c2.Samples[i - 1] + (c2.Samples[i] - c2.Samples[i - 1]) * t;
}

}  // namespace tyrework

// --- Tyre forces ---

namespace tyrework {

// Tyre load, patch width, friction limit and slip mark are not copied here because TyreForces sets
// their starting values itself; StoreWheel writes them back with the rest.
void LoadWheel(TyreWork& k, const WheelState& w)
{
    k.LatDefl = w.LatDefl;
    k.LongDefl = w.LongDefl;
    k.TyreDeflection = w.TyreDeflection;
    k.PatchLength = w.PatchLength;
    k.GripFactor = w.GripFactor;
    k.GripCurve = w.GripCurve;
    k.CombinedSlip = w.CombinedSlip;
    k.SlipThreshold = w.SlipThreshold;
    k.SlipThresholdLong = w.SlipThresholdLong;
    k.CamberCos = w.CamberCos;
    k.WheelTorque = w.WheelTorque;
    k.PatchPos = w.PatchPos;
    k.PrevCentre = w.PrevCentre;
    k.TyreDefl = w.TyreDefl;
    k.WheelForce = w.WheelForce;
    k.GroundFwd = w.GroundFwd;
    k.InContact = w.InContact;
    k.Punctured = w.Punctured;
}

// Until this runs, the wheel's own copies of these fields are out of date, and anything written to
// them there since LoadWheel is lost. Fields outside this list, such as Compression and AngVel,
// are changed directly in the wheel.
void StoreWheel(const TyreWork& k, WheelState& w)
{
    w.LatDefl = k.LatDefl;
    w.LongDefl = k.LongDefl;
    w.TyreDeflection = k.TyreDeflection;
    w.TyreLoad = k.TyreLoad;
    w.PatchWidth = k.PatchWidth;
    w.PatchLength = k.PatchLength;
    w.FrictionLimit = k.FrictionLimit;
    w.GripFactor = k.GripFactor;
    w.GripCurve = k.GripCurve;
    w.SlipMark = k.SlipMark;
    w.CombinedSlip = k.CombinedSlip;
    w.SlipThreshold = k.SlipThreshold;
    w.SlipThresholdLong = k.SlipThresholdLong;
    w.CamberCos = k.CamberCos;
    w.WheelTorque = k.WheelTorque;
    w.PatchPos = k.PatchPos;
    w.PrevCentre = k.PrevCentre;
    w.TyreDefl = k.TyreDefl;
    w.WheelForce = k.WheelForce;
    w.GroundFwd = k.GroundFwd;
    w.InContact = k.InContact;
    w.Punctured = k.Punctured;
}

// The same operations as MatrixMultiply, in the same order, where the compiler can see them.
Matrix3 Product(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r;
    for (int i = 0; i < 3; i++) {
        const float a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2];
        r.m[i][0] = a0 * b.m[0][0] + a1 * b.m[1][0] + a2 * b.m[2][0];
        r.m[i][1] = a0 * b.m[0][1] + a1 * b.m[1][1] + a2 * b.m[2][1];
        r.m[i][2] = a0 * b.m[0][2] + a1 * b.m[1][2] + a2 * b.m[2][2];
    }
    return r;
}

// Wheel frame: steering turns the wheel about its steering axis (the turn is rebuilt only
// when the axis or the angle changed); the axle tilts with the lateral deflection of the
// tread.
Matrix3 WheelFrame(TyreWork& k, WheelState& w, const Matrix3& orient, const Vec3& mount)
{
    const Matrix3 m = Product(orient, SteerTurn(w));
    const float r = k.r;
    k.centre = Vec3Add(mount, MatrixApply(m, w.CentreOffset));
    // The deflection is the one left by the previous sub-step. The clamp keeps the square root
    // below real; a deflection of 0.03 on a radius of 0.3 gives t = 0.05.
    float t = r > 0.0f ? Clamp(k.LatDefl / (2.0f * r), -1.0f, 1.0f) : 0.0f;
    float ct = std::sqrt(1.0f - t * t);
    const Vec3 axleLocal =
        V(ct * w.AxleDir.x - t * w.AxleDir.z, 0.0f, t * w.AxleDir.x + ct * w.AxleDir.z);
    k.axle = MatrixApply(m, axleLocal);
    return m;
}

// The contact frame on the ground, the patch under the tread's crown and its depth; in full
// mode the tyre's deflection and damping load, in the simple mode the suspension's
// compression.
void ContactPatch(TyreWork& k, WheelState& w, const WheelDef& d, const TyreStep& st)
{
    k.fwd = V(0, 0, 0);
    k.lat = V(0, 0, 0);
    k.normal = V(0, 0, 1);
    k.ca = 0.0f;
    // PatchWidth is still 0 at this point, and TyreForces takes a zero width as no contact. The
    // same holds when a branch below finds no depth.
    if (!w.ProbeTouch)
        return;
    const Vec3 normal = w.TyreSurface.Normal;
    // Forward is at right angles to both the normal and the axle, so lat is the axle's direction
    // laid flat on the ground. Together with the normal they form the frame in which slip and
    // tread forces are measured.
    const Vec3 fwd = Normalise(Vec3Cross(normal, k.axle));
    const Vec3 lat = Vec3Cross(fwd, normal);
    const float ca = Vec3Dot(k.axle, normal);
    k.normal = normal;
    k.fwd = fwd;
    k.lat = lat;
    k.ca = ca;
    k.CamberCos = ca;
    k.GroundFwd = fwd;
    float sinC = std::sqrt(Clamp(1.0f - ca * ca, 0.0f, 1.0f));
    // A leaning wheel touches further round its crown: with ca = 0.1 the point moves sideways by a
    // tenth of the crown radius, at most by half the tyre's width. An upright wheel gets no
    // offset.
    Vec3 o = Vec3Scale(Vec3Sub(Vec3Sub(Vec3Scale(normal, sinC), Vec3Scale(lat, ca)), normal),
                       d.CrownRadius);
    float across = Vec3Dot(lat, o);
    float acrossAbs = across < 0.0f ? -across : across;
    if (acrossAbs > k.h)
        o = Vec3Scale(o, k.h / acrossAbs);
    float caAbs = ca < 0.0f ? -ca : ca;
    // 0.866 is the cosine of 30 degrees. From there the offset shrinks to nothing as the axle
    // nears the normal; the factor is 1 at the limit (0.134 * 7.4626865), so there is no jump.
    if (caAbs > 0.866f)
        o = Vec3Scale(o, (1.0f - caAbs) * 7.4626865f);
    const Vec3 patch = Vec3Add(k.centre, o);
    const TreadSegment& seg = *k.seg;
    // The mean tread thickness counts against its nominal value tread0, so a tread worn down by 3
    // mm on average touches 3 mm later.
    float depth = Vec3Dot(normal, Vec3Sub(w.TyreSurface.SurfPos, patch)) +
                  (seg.Thickness[0] + seg.Thickness[1] + seg.Thickness[2]) * 0.333333f - k.tread0;
    if (k.full) {
        if (depth > 0.0f) {
            // A zero deflection means the tyre was off the road in the last sub-step. Damping then
            // would treat the whole depth as one sudden movement and give a spike, so it starts
            // one sub-step later.
            if (k.TyreDeflection != 0.0f)
                k.TyreLoad = (depth - k.TyreDeflection) * d.TyreDamping * st.InvDt;
            k.TyreDeflection = depth;
            k.PatchWidth = d.TyreWidth;
            k.PatchPos = Vec3Add(patch, Vec3Scale(normal, depth));
        }
    } else {
        // The simple mode has no tyre spring: the depth goes straight into the suspension, and a
        // flat tyre lets the wheel sink by the bottoming depth first.
        if (k.Punctured)
            depth -= k.bottoming;
        w.Compression += depth;
        if (w.Compression > 0.0f) {
            // On the first sub-step of contact the depth is not a movement over one step, so the
            // speed starts at 0.
            w.CompressionVel = k.InContact ? Clamp(depth * st.InvDt, -16.0f, 16.0f) * 0.333f : 0.0f;
            WheelGeometry(w, d);
            k.PatchWidth = d.TyreWidth;
            k.PatchPos = Vec3Add(patch, Vec3Scale(normal, depth));
            k.TyreLoad = w.SpringRate * w.Compression - st.Gravity * w.UnsprungMass;
            k.TyreDeflection = 0.0f;
        }
    }
}

void NoContact(TyreWork& k, WheelState& w, const WheelDef& d)
{
    if (!k.full) {
        w.CompressionVel = 0.0f;
        w.Compression = 0.0f;
        WheelGeometry(w, d);
    }
    k.LatDefl = k.TyreDeflection = 0.0f;
    k.WheelForce = k.GroundFwd = k.TyreDefl = V(0, 0, 0);
    k.GripFactor = 0.0f;
    k.InContact = 0;
    k.FrictionLimit = 0.0f;
    k.GripCurve = 0.0f;
    // Keeping PrevCentre with the wheel in the air means the first sub-step back on the road sees
    // one sub-step of motion, not the whole jump. The cleared TyreDeflection likewise tells
    // ContactPatch that the next touch is a new one.
    k.PatchPos = k.PrevCentre = k.centre;
}

// Grip of the segment under the road: each section's temperature against the tyre type's
// optimum, weighted by the section loads (full mode) or evenly (simple mode). Heats the
// tread sections in full mode and returns the heat put in (J).
float TreadGrip(TyreWork& k, WheelState& w, const WheelDef& d, const TyreType& type)
{
    TreadSegment& seg = *k.seg;
    const float q = 0.4f * ((k.LatDefl < 0.0f ? -k.LatDefl : k.LatDefl) +
                            (k.LongDefl < 0.0f ? -k.LongDefl : k.LongDefl));
    const float tOpt = type.OptimalTemp + 273.15f;
    const float mu = w.TyreSurface.Grip;
    float* load = k.load;
    load[0] = load[1] = load[2] = 0.0f;
    k.loadSum = 0.0f;
    k.invLoadSum = 0.0f;
    float heatAdded = 0.0f;

    float g[TREAD_SECTIONS];
    if (k.full) {
        float b = d.TyreWidth * 0.02f;
        load[1] = k.TyreDeflection;
        // Camber moves load from one edge to the other, and the edges only carry once the
        // deflection passes b. With width 0.2, deflection 0.02 and ca 0.05, b is 0.004 and the
        // three loads are 0.0306, 0.02 and 0.0206. A negative load means the edge is clear of the
        // road.
        load[0] = k.h * k.ca + (k.TyreDeflection - b) * 1.6f;
        load[2] = (k.TyreDeflection - b) * 1.6f - k.h * k.ca;
        if (load[0] < 0.0f)
            load[0] = 0.0f;
        if (load[2] < 0.0f)
            load[2] = 0.0f;
    }
    for (int i = 0; i < TREAD_SECTIONS; i++) {
        if (k.heats) {
            float in =
                (load[i] + q) * seg.Thickness[i] * type.HeatFactor * d.TyreWidth * k.s * 260.0f;
            seg.BulkHeat[i] += in;
            heatAdded += in;
        }
        // BulkHeat is the section's total heat, so dividing by its heat capacity gives kelvin, and
        // a thinner tread warms faster. A section with no capacity counts as being at the optimum.
        float cap = seg.Thickness[i] * d.SectionArea * RUBBER_VOLUME_HEAT;
        float ti = cap > 0.0f ? seg.BulkHeat[i] / cap : tOpt;
        float x = (ti - tOpt) * (1.0f / 60.0f);
        // Grip is full at the optimum, 0.75 at 60 degrees to either side, and never falls below
        // half.
        g[i] = 0.5f / (x * x + 1.0f) + 0.5f;
    }
    if (!k.full) {
        k.grip = (g[0] + g[1] + g[2]) * mu * k.gd * 0.333f;
        k.GripFactor = k.grip * PRESSURE_GRIP / (k.p + PRESSURE_GRIP_OFFSET);
        k.PatchLength = k.Punctured ? 0.0f : k.PatchWidth;
    } else {
        k.loadSum = load[0] + load[1] + load[2];
        if (k.loadSum > 0.0f) {
            k.invLoadSum = 1.0f / k.loadSum;
            float mean = k.loadSum * (1.0f / 3.0f);
            float d0 = load[0] - mean, d1 = load[1] - mean, d2 = load[2] - mean;
            // Uneven loading costs grip. With all the load on one section, say 3, 0 and 0, the
            // mean and sd are both 1 and the factor becomes 0.75; with equal loads it is 1.
            float sd = std::sqrt((d0 * d0 + d1 * d1 + d2 * d2) * (1.0f / 6.0f));
            // sd / mean = 3 sd / sum
            k.grip = (g[0] * load[0] * mu + g[1] * load[1] * mu + g[2] * load[2] * mu) *
                     k.invLoadSum * (1.0f - sd * 3.0f * k.invLoadSum * 0.25f) * k.gd;
        } else {
            k.grip = 0.0f;
        }
        for (int i = 0; i < TREAD_SECTIONS; i++)
            w.SectionLoad[i] = load[i];
    }

    // The carcass stores under the two edges.
    if (k.heats) {
        // Only the two edge loads count here. This heat joins the returned total, so InContact
        // charges it to the wheel's spin as well.
        float hc = k.s * type.HeatFactor * 280.0f;
        float tc = k.r * 0.015f;
        float c0 = (q + load[0]) * tc * hc, c1 = (q + load[2]) * tc * hc;
        seg.CarcassHeat[0] += c0;
        seg.CarcassHeat[1] += c1;
        heatAdded += c0 + c1;
    }
    return heatAdded;
}

// The vertical force and the friction limit. In full mode from the air pressure over the
// patch area (the pressure falls as the crown flattens) with a hard stop past bottoming; in
// the simple mode the spring's load.
void VerticalForce(TyreWork& k, WheelState& w, const WheelDef& d)
{
    if (k.full) {
        const float defl = k.TyreDeflection;
        float area = d.PatchAreaRate * defl;
        // The effective pressure climbs towards k.p as the deflection grows: with a crown radius
        // of 0.4 and a wheel radius of 0.3 it is about 0.45 of k.p at 0.01 and 0.77 at 0.02. Full
        // mode gets here only with a deflection above 0, so the division holds.
        float pEff = k.p / (d.CrownRadius * k.r / (defl * defl) * 0.001f + 1.0f);
        k.fz = pEff * area;
        // TyreLoad already holds the damping part from ContactPatch, hence the addition. Damping
        // and the hard stop below stay out of fz, so they press on the road without raising the
        // friction limit.
        k.TyreLoad += k.fz;
        if (defl <= k.bottoming) {
            k.PatchLength = area / k.PatchWidth;
            k.GripFactor = k.grip * PRESSURE_GRIP / (pEff + PRESSURE_GRIP_OFFSET);
        } else {
            // 5 mm past bottoming with an unsprung mass of 30 adds 7500 N. The zero patch length
            // also makes InContact use AnchoredTread whatever the speed.
            k.TyreLoad += (defl - k.bottoming) * w.UnsprungMass * 50000.0f;
            k.PatchLength = 0.0f;
            k.GripFactor = 0.25f;
        }
    } else {
        k.fz = k.TyreLoad;
    }
    k.WheelForce = Vec3Scale(k.normal, k.TyreLoad);
    k.FrictionLimit = k.fz * k.GripFactor;
}

// The slip at which the tread starts to slide, from the friction limit and the stiffness.
void SlipThresholds(TyreWork& k, const ResponseCurve& longCurve)
{
    float denom = 2.0f * k.r * k.kt;
    float ratio = denom > 0.0f && k.FrictionLimit > 0.0f ? k.FrictionLimit / denom : 0.0f;
    float ts = std::sqrt(ratio) * longCurve.SlopeProduct * 0.35f;
    // RollingSlip divides by this threshold, so it must stay above 0; written this way the test
    // catches NaN too. With a limit of 4000, r = 0.3 and kt = 200000 on firm ground, ts is about
    // 0.115.
    if (!(ts >= 0.001f))
        ts = 0.001f;
    k.ts = ts;
    k.SlipThreshold = ts;
    k.SlipThresholdLong = k.loose ? 2.0f * ts : ts;
}

// Low speed: the tread is a spring anchored to the road, limited by friction.
void AnchoredTread(TyreWork& k, float ef, float el)
{
    const float r = k.r, sr = k.sr, kt = k.kt;
    const Vec3 fwd = k.fwd, lat = k.lat;
    float rs = sr < 0.0f ? -r : r;
    float kk = rs != 0.0f ? sr / rs : 0.0f;
    // The anchor is moved by the distance rolled less the distance the centre travelled, and the
    // old deflection is let go in proportion to the angle turned: a spin step of 0.05 rad releases
    // 5 percent of it. A wheel standing still releases nothing and so can hold the car on a slope.
    Vec3 du = Vec3Sub(Vec3Add(Vec3Scale(lat, -kk * el), Vec3Scale(fwd, (rs - ef) * kk)), k.u);
    k.LongDefl = Vec3Dot(du, fwd) + ef;
    k.LatDefl = Vec3Dot(du, lat) + el;
    float fx = 2.0f * kt * k.LongDefl, fy = kt * k.LatDefl;
    k.GripCurve = k.loose ? 1.0f : 0.95f;
    // The curve factor is worked into FrictionLimit itself here, and that value is stored;
    // RollingSlip leaves the field alone and applies its factor separately.
    float limit = k.FrictionLimit * k.GripCurve;
    k.FrictionLimit = limit < k.fMax ? limit : k.fMax;
    float mag2 = fx * fx + fy * fy;
    // Past the limit both deflections are scaled back so that the force equals the limit, keeping
    // its direction. The excess becomes sliding distance: 5000 against a limit of 4000 with kt =
    // 200000 slides 5 mm.
    if (mag2 > k.FrictionLimit * k.FrictionLimit) {
        k.SlipMark = 2.0f * k.SlipThreshold;
        float mag = std::sqrt(mag2);
        k.fmag = k.FrictionLimit;
        k.slide = kt > 0.0f ? (1.0f - k.fmag / mag) * mag / kt : 0.0f;
        k.LongDefl *= k.fmag / mag;
        k.LatDefl *= k.fmag / mag;
    } else {
        k.fmag = std::sqrt(mag2);
        k.slide = 0.0f;
    }
}

// Rolling: the combined slip against the slip curves; the tread deflection relaxes towards
// the one that carries the curve's force.
void RollingSlip(TyreWork& k, const ResponseCurve& longCurve, const ResponseCurve& latCurve,
                 float v, float vAbs, float ef, float el)
{
    const float ts = k.ts;
    // vAbs cannot be 0 here: InContact comes this way only when the ground speed amounts to at
    // least one wheel turn per second.
    const float invV = 1.0f / vAbs;
    float sx = k.sr - v;
    // The longitudinal slip counts double because the tread is twice as stiff that way. The camber
    // term pushes a leaning tyre sideways even when it rolls straight.
    float sigX = 2.0f * sx * invV;
    float sigY = -0.1f * k.ca - Vec3Dot(k.lat, k.u) * invV;
    float sigma = std::sqrt(sigX * sigX + sigY * sigY);
    k.CombinedSlip = sigma;
    if (!k.loose && sigma > ts) {
        // Once the tyre slides on firm ground that doubling is faded out smoothly between ts and 4
        // * ts, so the force turns towards the real sliding direction. CombinedSlip keeps the
        // value from before this change.
        float sigX2 = sx * invV;
        float excess = sigma - ts;
        if (excess < 3.0f * ts) {
            float f = excess / (3.0f * ts);
            sigX2 = sigX + (sigX2 - sigX) * (3.0f - 2.0f * f) * f * f;
        }
        sigX = sigX2;
        sigma = std::sqrt(sigX * sigX + sigY * sigY);
    }
    k.slide = vAbs * sigma;
    float mark = 2.0f * k.SlipThreshold;
    k.SlipMark = sigma < mark ? sigma : mark;
    // Scales the slip so that sigma = ts lands on the peak of the longitudinal curve.
    float x = longCurve.PeakPos * sigma / ts;
    float a, b;
    ResponseCurveLookupPair(longCurve, latCurve, x, a, b);
    float rho = k.full ? 0.05f : 0.2f;
    if (sigma >= 0.0001f) {
        const float invSigma = 1.0f / sigma;
        float kappa = sigY * invSigma;
        // kappa is the sideways share of the slip: pure side slip takes the lateral curve, pure
        // wheelspin or braking the longitudinal one, and anything between a blend.
        float muC = a + (b - a) * kappa * kappa;
        k.GripCurve = muC;
        if (x > 0.001f) {
            // The sliding share: how far the curve lies below its own initial slope.
            float y = x * (longCurve.Samples[0] / longCurve.Step);
            if (y != 0.0f)
                k.slide = k.slide * (y - muC) / y;
        }
        float limit = muC * k.FrictionLimit;
        k.fmag = limit < k.fMax ? limit : k.fMax;
        // Deflection per unit of slip that carries the force. The longitudinal target is halved
        // because that direction has twice the stiffness.
        const float perSlip = k.fmag * invSigma * k.invK;
        float longT = perSlip * sigX * 0.5f;
        float latT = perSlip * sigY;
        // Moves 5 percent of the way to the target per call in full mode, 20 percent in the simple
        // one. The share is per sub-step, not per second, so another step length changes how
        // quickly the tyre responds.
        k.LongDefl = ef + (longT - ef) * rho;
        k.LatDefl = el + (latT - el) * rho;
    } else {
        // With almost no slip there is no direction to divide by; the deflection just dies away,
        // and fmag keeps the 0 InContact gave it.
        k.GripCurve = a;
        k.slide = 0.0f;
        k.LongDefl = ef * (1.0f - rho);
        k.LatDefl = el * (1.0f - rho);
    }
}

// Wear, dirt and surface heat from the sliding work; loose ground dirties the tread.
void WearAndDirt(TyreWork& k, const WheelDef& d, const TyreType& type, const SurfaceKind& surface,
                 bool remote)
{
    TreadSegment& seg = *k.seg;
    if (!k.loose) {
        if (seg.Dirt != 0.0f) {
            // Rolling removes dirt in proportion to what is left, which alone would never reach
            // zero; the cut at 0.01 ends it.
            seg.Dirt -= (6e-8f / d.SectionArea) * k.FrictionLimit * seg.Dirt * k.s;
            if (seg.Dirt < 0.01f)
                seg.Dirt = 0.0f;
        }
        if (!k.Punctured && k.loadSum > 0.0f) {
            for (int i = 0; i < TREAD_SECTIONS; i++) {
                // Each section gets the sliding work in proportion to its load, so the three
                // shares add up to fmag * slide.
                float work = k.load[i] * k.fmag * k.slide * k.invLoadSum;
                seg.SurfaceHeat[i] += work * type.HeatFactor * 0.00032f;
                if (seg.Dirt != 0.0f) {
                    seg.Dirt -= (1e-6f / d.SectionArea) * seg.Dirt * work;
                    if (seg.Dirt < 0.01f)
                        seg.Dirt = 0.0f;
                }
                if (!remote) {
                    seg.Thickness[i] -= work * type.WearRate;
                    // The tread never gets thinner than minTread; reaching it punctures the tyre.
                    // Remote wheels do not wear, so this cannot puncture them.
                    if (seg.Thickness[i] < k.minTread) {
                        seg.Thickness[i] = k.minTread;
                        k.Punctured = 1;
                    }
                }
            }
        }
    } else {
        // A surface value of 8 dirties the tread up to about 0.08 and 16 up to 0.16, which costs
        // that share of the grip on firm ground through k.gd.
        float target = float(surface.Dirt) * 0.01f;
        if (seg.Dirt < target) {
            seg.Dirt += (4e-6f / d.SectionArea) * k.FrictionLimit * target * k.s;
            if (seg.Dirt > 0.16f)
                seg.Dirt = 0.16f;
        }
    }
}

void InContact(TyreWork& k, WheelState& w, const WheelDef& d, const TyreStep& st,
               const TyreType& type, const SurfaceKind& surface)
{
    k.s = k.sr < 0.0f ? -k.sr : k.sr;
    float heatAdded = TreadGrip(k, w, d, type);

    // The heat comes out of the wheel's rotation (rolling loss).
    if (k.s > 0.000001f)
        k.WheelTorque -= heatAdded / w.SpinStep;

    // Motion of the wheel centre over the sub-step.
    k.u = Vec3Sub(k.centre, k.PrevCentre);
    // Must follow the line above, which needs the old centre. GroundDrag later reads PrevCentre as
    // the present centre.
    k.PrevCentre = k.centre;
    // Caps the sideways deflection just under the sidewall's height, however much grip there is.
    k.fMax = k.sidewall * k.kt * 0.999f;

    // Needs the grip from TreadGrip, and gives SlipThresholds the friction limit it works from.
    VerticalForce(k, w, d);
    const ResponseCurve& longCurve = LongitudinalCurves[k.loose];
    const ResponseCurve& latCurve = LateralCurves[k.loose];
    SlipThresholds(k, longCurve);

    // Forward ground speed.
    const float r = k.r;
    const float v = Vec3Dot(k.u, k.fwd);
    const float vAbs = v < 0.0f ? -v : v;
    k.omegaG = r > 0.0f ? vAbs * st.InvDt / r : 0.0f;

    const Vec3 e = k.TyreDefl;
    // The deflection is kept as a world vector, so it has to be projected afresh onto this
    // sub-step's ground directions as the wheel turns or the slope changes.
    const float ef = Vec3Dot(k.fwd, e), el = Vec3Dot(k.lat, e);
    k.fmag = 0.0f;
    k.slide = 0.0f;
    if (k.omegaG < TWO_PI_F || k.PatchLength == 0.0f)
        AnchoredTread(k, ef, el);
    else
        RollingSlip(k, longCurve, latCurve, v, vAbs, ef, el);

    if (k.full && ExtrapolationStep == 0 && d.SectionArea > 0.0f)
        WearAndDirt(k, d, type, surface, st.Remote);

    // Tyre force from the tread deflection, with the tread's damping in full mode.
    const Vec3 fwd = k.fwd, lat = k.lat;
    const Vec3 dv = Vec3Add(Vec3Scale(lat, k.LatDefl), Vec3Scale(fwd, k.LongDefl));
    Vec3 tf = Vec3Add(Vec3Scale(fwd, 2.0f * k.kt * k.LongDefl), Vec3Scale(lat, k.kt * k.LatDefl));
    // The damping works on the change of deflection, so it has to be added before TyreDefl is
    // overwritten below.
    if (k.full)
        tf = Vec3Add(tf, Vec3Scale(Vec3Sub(dv, k.TyreDefl), st.InvDt * d.TyreDamping));
    k.TyreDefl = dv;
    k.WheelForce = Vec3Add(k.WheelForce, tf);
    k.force = Vec3Add(k.force, k.WheelForce);
    k.WheelTorque -= Vec3Dot(tf, fwd) * r;
    // In the simple mode the whole wheel torque, drive included, fades out below one turn per
    // second: at half that speed half of it is left.
    if (!k.full && k.omegaG < TWO_PI_F)
        k.WheelTorque *= k.omegaG / TWO_PI_F;

    // WheelForce holds just the road contact at this point; SideContact reports its own force to
    // the object it hits.
    Reaction(w.TyreProbe, k.WheelForce, st.Dt);

    k.PatchPos = Vec3Add(k.PatchPos, dv);
    k.InContact = 1;
}

// Contact at the wheel's outer face (walls, kerbs, other cars): a spring along the surface
// normal with a friction anchor across it.
void SideContact(TyreWork& k, WheelState& w, const WheelDef& d, const TyreStep& st,
                 const Vec3& mount)
{
    const float side = w.SideProbeSide;
    Vec3 qs = Vec3Add(mount, Vec3Scale(k.axle, side * (k.h + d.HubWidth)));
    if (w.SideTouch) {
        const Vec3 ns = w.SideSurface.Normal;
        float ds = Vec3Dot(Vec3Sub(w.SideSurface.SurfPos, qs), ns);
        if (ds > 0.0f) {
            // The point is moved out to the surface first, so the spring to the anchor below
            // measures movement along the surface.
            qs = Vec3Add(qs, Vec3Scale(ns, ds));
            float kk = st.Car->Stiffness, c = st.Car->Damping;
            if (const PhysObj* hit = w.SideProbe.HitObject) {
                kk = Smaller(kk, hit->Stiffness);
                c = Smaller(c, hit->Damping);
            }
            Vec3 spring = Vec3Scale(Vec3Sub(w.SideAnchor, qs), kk);
            float rate = Clamp((ds - w.SidePrevDepth) * st.InvDt, -4.0f, 4.0f);
            w.SidePrevDepth = ds;
            float nf = kk * ds + c * rate;
            float limit = w.SideSurface.Grip * st.Car->FrictionScale * nf;
            float limit2 = limit * limit;
            // With practically no friction available the anchor follows the wheel and only the
            // normal force is left.
            if (limit2 >= 0.0001f) {
                float h2 = Vec3Dot(spring, spring);
                if (h2 > limit2) {
                    spring = Vec3Scale(spring, limit / std::sqrt(h2));
                    // While sliding, the anchor is dragged along at the distance where the spring
                    // just carries the limit; otherwise the spring would stretch on and snap back
                    // later.
                    if (kk > 0.0f)
                        w.SideAnchor = Vec3Add(qs, Vec3Scale(spring, 1.0f / kk));
                }
            } else {
                w.SideAnchor = qs;
                spring = V(0, 0, 0);
            }
            Vec3 sf = Vec3Add(Vec3Scale(ns, nf), spring);
            Reaction(w.SideProbe, sf, st.Dt);
            k.WheelForce = Vec3Add(k.WheelForce, sf);
            w.SideContact = 1;
            return;
        }
    }
    // Out of contact the anchor travels with the wheel, so the next touch begins with a slack
    // spring and no earlier depth.
    w.SideAnchor = qs;
    w.SidePrevDepth = 0.0f;
    w.SideContact = 0;
}

// Impacts bend the suspension: vertical ones the strut, side ones the steering and arms.
void ImpactDamage(TyreWork& k, WheelState& w, const WheelDef& d, const TyreStep& st,
                  const Vec3& travel)
{
    const Matrix3& orient = *st.Orient;
    const float dt = st.Dt, r = k.r;
    // State 3 is the broken end state and takes no further bending; state 2 means bent.
    if (w.SuspState != 3 && w.VertImpactLimit > 0.0f) {
        float fu = Vec3Dot(travel, k.WheelForce);
        if (fu > w.VertImpactLimit) {
            // Damage grows with the square of the overload: 1.5 times the limit gives 0.25, twice
            // the limit 1. The bend stops at 3 percent of the tyre radius, where the suspension
            // breaks.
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
    const float side = w.SideProbeSide;
    if (side == 0.0f || !(w.SideImpactLimit > 0.0f))
        return;
    // Positive when the wheel is pushed inwards from its outer face; a pull outwards bends
    // nothing.
    float fs = -Vec3Dot(Vec3Scale(k.axle, side), k.WheelForce);
    if (!(fs > w.SideImpactLimit))
        return;
    float o = fs / w.SideImpactLimit - 1.0f;
    float j = o * o;
    float alpha = 1.0f, beta = 0.0f;
    if (w.SideContact && w.SteerState != 3) {
        const Vec3 nh = w.SideProbe.HitNormal;
        w.ToeBend -= Vec3Dot(nh, Column(orient, 1)) * 1.0471976f * j * dt;
        // The toe can bend 22.5 degrees either way before the steering counts as broken.
        const float lim = PI_F / 8.0f;
        if (w.ToeBend >= lim || w.ToeBend <= -lim) {
            w.ToeBend = Clamp(w.ToeBend, -lim, lim);
            w.SteerState = 3;
        } else {
            w.SteerState = 2;
        }
        if (w.SuspensionType == 4) {
            // Divides the bending between the two arms by the tilt of the hit normal; alpha and
            // beta add up to 1, and a normal at right angles to the body's third axis gives each
            // arm half.
            beta = (1.0f - Vec3Dot(nh, Column(orient, 2))) * 0.5f;
            alpha = 1.0f - beta;
        }
    }
    if ((w.SuspensionType == 3 || w.SuspensionType == 4) && alpha != 0.0f && w.Arm1State != 3) {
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

// The suspension's share of the force along its travel; in full mode it also moves the
// unsprung mass.
void Suspension(TyreWork& k, WheelState& w, const WheelDef& d, const TyreStep& st, bool inContact)
{
    if (w.SuspensionType == 0)
        return;
    const Vec3 travel = MatrixApply(*st.Orient, w.TravelAxis);
    float cs = w.CompressionVel > 0.0f ? w.BumpDamping : w.ReboundDamping;
    // What remains of the force along the travel after damper, spring and anti-roll force is what
    // moves the wheel against the body.
    float n = Vec3Dot(travel, inContact ? k.force : k.forceIn) -
              (cs * w.CompressionVel + w.SpringRate * w.Compression - w.AntiRollForce);
    // At either end of the travel the wheel cannot move further, so nothing is held back and the
    // full force goes on to the body.
    if ((n <= 0.0f && w.Compression <= 0.0f) || (n > 0.0f && w.Compression >= w.MaxCompression))
        n = 0.0f;
    // The part that accelerates the wheel does not reach the body, so it is taken out of the wheel
    // force.
    k.WheelForce = Vec3Sub(k.WheelForce, Vec3Scale(travel, n));
    if (!k.full)
        return;
    // A wheel without unsprung mass would take an infinite step: it moves at the clamp speed
    // in the direction of the force instead.
    if (w.UnsprungMass > 0.0f)
        w.CompressionVel = Clamp(w.CompressionVel + n / w.UnsprungMass * st.Dt, -16.0f, 16.0f);
    else if (n != 0.0f)
        w.CompressionVel = n > 0.0f ? 16.0f : -16.0f;
    // Comes after SideContact has added its force, so side hits count. The simple mode has
    // returned by now and never bends anything.
    ImpactDamage(k, w, d, st, travel);
}

// Drag through loose ground: the tyre ploughs against an anchored spring.
void GroundDrag(TyreWork& k, WheelState& w, const SurfaceKind& surface)
{
    if (k.InContact && surface.Drag != 0.0f) {
        // The anchor trails behind the wheel, so the spring pulls against the motion; once past
        // the limit it is dragged along like the one in SideContact.
        Vec3 gdrag = Vec3Scale(Vec3Sub(w.DragAnchor, k.PrevCentre), k.kt);
        float limit = surface.Drag * k.TyreLoad;
        float limit2 = limit * limit;
        if (limit2 >= 0.0001f) {
            float g2 = Vec3Dot(gdrag, gdrag);
            if (g2 > limit2) {
                // TyreLoad can be negative through damping, and the scale must not turn the drag
                // round.
                float lim = limit < 0.0f ? -limit : limit;
                gdrag = Vec3Scale(gdrag, lim / std::sqrt(g2));
                w.DragAnchor = Vec3Add(k.PrevCentre, Vec3Scale(gdrag, k.invK));
            }
            k.WheelForce = Vec3Add(k.WheelForce, gdrag);
            return;
        }
    }
    w.DragAnchor = k.PrevCentre;
}

// The wheel's spin under drive, tyre and brake torques; the brake stops it but never
// reverses it.
void Spin(WheelState& w, const WheelDef& d, float dt, float brakeTorque, float wheelTorque)
{
    const float a = SpinRate(w, dt);
    float omega = w.AngVel + a * wheelTorque;
    float b = a * brakeTorque;
    float omegaAbs = omega < 0.0f ? -omega : omega;
    // b is the most the brake can change the speed in this step: 10 with b = 4 becomes 6, -10
    // becomes -6, and 3 with b = 5 stops at 0.
    if (omegaAbs > b)
        omega = omega > 0.0f ? omega - b : omega + b;
    else
        omega = 0.0f;
    w.AngVel = omega;
    w.SpinStep = omega * dt;
    if (!d.LockedDiff) {
        float angle = w.RotAngle + w.SpinStep;
        // Wraps at most once, so a single step has to stay below twice ANGLE_WRAP.
        if (angle > ANGLE_WRAP)
            angle -= 2.0f * ANGLE_WRAP;
        else if (angle < -ANGLE_WRAP)
            angle += 2.0f * ANGLE_WRAP;
        w.RotAngle = angle;
    }
}

}  // namespace tyrework

// force comes in as the load on the wheel and goes out with the unsprung weight and the road
// contact added. Side, suspension and drag forces end up only in the wheel's WheelForce.
void TyreForces(WheelState& w, const WheelDef& d, const TyreStep& st, const Vec3& mount,
                float brakeTorque, Vec3& force)
{
    TyreWork k;
    LoadWheel(k, w);
    k.full = st.Mode == TyreMode::Full;
    const TyreType& type = TyreTypeTable[TyreTypeIndex(d.TyreType)];
    const SurfaceKind& surface = SurfaceKindTable[SurfaceKindIndex(w.SurfaceKind)];
    k.loose = surface.Loose != 0;
    // Extrapolated steps and flat tyres leave the tread's stored heat alone, so running ahead does
    // not change it.
    k.heats = k.full && ExtrapolationStep == 0 && !k.Punctured;
    k.r = d.TyreRadius;

    PressureAndStiffness(k, w, d);
    WheelFrame(k, w, *st.Orient, mount);

    k.force = force;
    k.force.z += st.Gravity * w.UnsprungMass;
    // Kept apart from k.force, which InContact adds to; it is put back into WheelForce further
    // down.
    k.forceIn = k.force;

    const float r = k.r;
    k.h = d.TyreWidth * 0.5f;
    k.sidewall = r - d.RimRadius;
    // With a radius of 0.3 and a rim of 0.2 the tread is nominally 9 mm, wears to 2.7 mm, and the
    // tyre bottoms at 0.08. ContactPatch and the helpers after it rely on these values.
    k.tread0 = r * 0.03f;
    k.minTread = k.tread0 * 0.3f;
    k.bottoming = k.sidewall - 0.02f;
    // SpinStep is still the one from the previous sub-step, since Spin runs at the end.
    k.sr = r * w.SpinStep;
    k.TyreLoad = 0.0f;
    k.PatchWidth = 0.0f;
    k.SlipMark = 0.0f;
    k.FrictionLimit = w.FrictionLimit;

    k.seg = &w.TreadSegments[SegmentOf(w, st.Remote)];
    // Dirt lowers grip only on firm ground; on loose ground the surface's own grip decides.
    k.gd = k.loose ? 1.0f : 1.0f - k.seg->Dirt;

    ContactPatch(k, w, d, st);
    const bool inContact = k.PatchWidth != 0.0f;
    if (!inContact)
        NoContact(k, w, d);
    else
        InContact(k, w, d, st, type, surface);

    SideContact(k, w, d, st, mount);
    Suspension(k, w, d, st, inContact);
    k.WheelForce = Vec3Add(k.WheelForce, k.forceIn);
    GroundDrag(k, w, surface);

    // The steering torque of the front wheels about their steering axes.
    if (k.full && w.AxleIndex != 0)
        *st.SteerTorque += Vec3Dot(Vec3Cross(Vec3Sub(k.PatchPos, mount), k.WheelForce),
                                   MatrixApply(*st.Orient, w.SteerAxis));

    // Runs last because the contact has to finish changing the wheel torque first. It also sets
    // the SpinStep that the next sub-step starts from.
    Spin(w, d, st.Dt, brakeTorque, k.WheelTorque);
    StoreWheel(k, w);
    force = k.force;
}
