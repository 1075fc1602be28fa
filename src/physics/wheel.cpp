/*
 * Sets up and maintains a wheel outside the tyre force model: shape and heat capacities from the
 * axle definition, starting state, damage flags, linkage geometry and the exchange of heat between
 * tread, carcass, air, rim and surroundings. Data runs from ReadWheelDef through BuildTyreGeometry
 * to WheelDefHeatAreas, whose areas WheelStateSetup and WheelHeatStep use to turn temperatures
 * into stored heat and back. WheelStateSetup also needs the wheel's AirMass, and it and the heat
 * step need the same choice of one or many tread segments that the areas were computed for.
 * WheelLinkageGeometry runs apart from this and depends on the current compression and bends.
 * Heats are stored in joules, so a change of area or thickness changes the temperature they stand
 * for.
 */
#include "physics/wheel.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/datafile.h"
#include "core/detmath.h"
#include "physics/cardef.h"
#include "physics/tyre.h"
#include "physics/wheelmath.h"

using namespace wheelmath;

// While this is null, FreeWheelMeshes just drops its pointers.
void (*FreeWheelMeshHook)(void* mesh) = nullptr;

namespace {

constexpr float PI_F = 3.14159265f;
constexpr float TAN_PI_6 = 0.57735027f;
constexpr float RUBBER_VOLUME_HEAT = RUBBER_DENSITY * RUBBER_HEAT;  // J/(m^3 K)
// Below this sidewall height (m) the vertical stiffness formula would divide by the root
// of nothing; such a tyre is treated as one with a 1 mm sidewall.
constexpr float MIN_SIDEWALL = 0.001f;

const uint8_t DefaultWheelColour[4] = {32, 32, 32, 255};

// Maps kelvin to a display byte at 63 steps per 180 K above ambient: 60 K above gives 21, and from
// about 729 K above it stays at 255. The negated test also sends a NaN to 0 before it can reach
// the integer cast.
uint8_t DisplayTemp(float t)
{
    float v = RoundHalfEven((t - AMBIENT_TEMP) * 63.0f / 180.0f);
    if (!(v > 0.0f))
        return 0;
    return v > 255.0f ? 255 : uint8_t(v);
}

// The table holds degrees Celsius, while the heat code works in kelvin.
float TyreOptimalKelvin(const WheelDef& d)
{
    return TyreTypeTable[TyreTypeIndex(d.TyreType)].OptimalTemp + 273.15f;
}

// J/K. It follows RimHeatFactor, so WheelDefHeatAreas must have run before rim heat is converted
// either way.
float RimCapacity(const WheelDef& d)
{
    return d.RimHeatFactor * RIM_DENSITY_HEAT;
}

// Stored heat divided by the section's capacity (thickness times area times heat per volume). A
// section without thickness reads as ambient instead of dividing by zero.
float SectionTemp(const TreadSegment& s, int i, const WheelDef& d)
{
    float c = s.Thickness[i] * d.SectionArea * RUBBER_VOLUME_HEAT;
    return c > 0.0f ? s.BulkHeat[i] / c : AMBIENT_TEMP;
}

// Appends one point with its remaining fields cleared. A full profile drops the point silently, so
// the caller resets ProfileCount before building.
void AddPoint(WheelDef& d, float x, float radius, float v, uint8_t kind, const uint8_t colour[4])
{
    if (d.ProfileCount >= WHEEL_PROFILE_MAX)
        return;
    WheelProfilePoint& p = d.Profile[d.ProfileCount++];
    p = WheelProfilePoint{};
    p.X = x;
    p.Radius = radius;
    p.V = v;
    std::memcpy(p.Colour, colour, 4);
    p.Kind = kind;
    p.One = 1.0f;
}

// The travel axis of types 3 and 4: perpendicular, in the x-z plane, to the line from the
// instantaneous centre of the linkage to the wheel centre. (a, b) is the direction that
// replaces the strut; the fallback is perpendicular to the lower arm.
void SetTravelAxis(WheelState& w, float a, float b, float cphi, float sphi, float s)
{
    // The instantaneous centre lies on the lower arm's line, g / q from its pivot, where that line
    // meets the one through StrutRef at right angles to (a, b). As q nears 0 the two lines become
    // parallel and the centre runs off to infinity, hence the band of 0.001 that leads to the
    // fallback.
    float g = b * w.StrutRef.z + a * w.StrutRef.x;
    float q = a * s * cphi + b * sphi;
    if (q < -0.001f || q > 0.001f) {
        float ix = w.LowerArmPivot.x + g / q * s * cphi;
        float iz = w.LowerArmPivot.z + g / q * sphi;
        float cx = w.PivotPos.x + w.CentreOffset.x;
        float cz = w.PivotPos.z + w.CentreOffset.z;
        Vec3 t = V(iz - cz, 0.0f, cx - ix);
        // The perpendicular has two directions. Flipping it by the sign of q keeps the axis from
        // reversing when the centre passes from one side of the wheel to the other.
        if (q > 0.001f)
            t = Vec3Scale(t, -1.0f);
        float l = Vec3Length(t);
        if (l > 0.0f) {
            w.TravelAxis = Vec3Scale(t, s / l);
            return;
        }
    }
    // With s of 1 or -1 this is a unit vector; a level arm (phi 0) gives (0, 0, 1), travel
    // straight along z.
    w.TravelAxis = V(-s * sphi, 0.0f, cphi);
}

// Goes r along the perpendicular to the axle in the x-z plane and hw along the axle, signed by s.
// An axle of (1, 0, 0) with s = 1 gives (hw, 0, -r). AxleDir must be current.
void SetCentreOffset(WheelState& w, float r, float hw, float s)
{
    w.CentreOffset =
        V(r * w.AxleDir.z + hw * w.AxleDir.x * s, 0.0f, hw * w.AxleDir.z * s - r * w.AxleDir.x);
}

}  // namespace

// --- Axle definition ---

void WheelDefConstruct(WheelDef& d)
{
    d = WheelDef{};
}

// The order of the reads is the file's layout, so each value has to be consumed even when it is
// not kept. On false the definition is already partly overwritten and should not be used. The mesh
// pointers are cleared without being freed.
bool ReadWheelDef(WheelDef& d, DataFile& f, int version)
{
    d.TyreWidth = ReadFloat(f);
    d.AspectRatio = ReadFloat(f);
    d.RimRadius = ReadFloat(f);
    d.RimWidth = ReadFloat(f);
    d.SuspensionType = uint8_t(ReadByte(f));
    ReadBytes(f, d.DrawBytes, 3);
    d.TravelTop = ReadFloat(f);
    d.CasterAngle = ReadFloat(f);
    if (version > 250)
        ReadBytes(f, d.DrawBytes2, 4);
    else {
        // Files up to version 250 hold a float here instead of the four bytes; it is read and
        // dropped to keep the later fields in place.
        ReadFloat(f);
        std::memset(d.DrawBytes2, 0, 4);
    }
    d.KingpinAngle = ReadFloat(f);
    d.CamberBase = ReadFloat(f);
    d.HubWidth = ReadFloat(f);
    d.TrackWidth = ReadFloat(f);
    ReadFloat(f);
    d.ArmLength1 = ReadFloat(f);
    d.ArmLength2 = ReadFloat(f);
    d.UprightLength = ReadFloat(f);
    d.TyreMesh = d.RimMesh = nullptr;
    // One NaN or infinity here would spread into the radius, stiffness and areas derived later, so
    // the whole definition is refused.
    const float v[] = {d.TyreWidth,   d.AspectRatio,  d.RimRadius,    d.RimWidth, d.TravelTop,
                       d.CasterAngle, d.KingpinAngle, d.CamberBase,   d.HubWidth, d.TrackWidth,
                       d.ArmLength1,  d.ArmLength2,   d.UprightLength};
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return DataFileOk(f);
}

// Clearing the pointers afterwards makes a second call harmless.
void FreeWheelMeshes(WheelDef& d)
{
    if (FreeWheelMeshHook) {
        if (d.TyreMesh)
            FreeWheelMeshHook(d.TyreMesh);
        if (d.RimMesh)
            FreeWheelMeshHook(d.RimMesh);
    }
    d.TyreMesh = d.RimMesh = nullptr;
}

// Derives the tyre's shape and rates from width, aspect ratio and rim; x is the sideways offset
// counted into WheelReach. For a flat tyre 0.2 m wide with aspect 0.5 on a 0.2 m rim, r is 0.3, s
// 0.0243, the sidewall 0.0567 and TreadWidth 0.1514 m. TyreRadius and TreadWidth must be set here
// before WheelDefHeatAreas reads them.
void BuildTyreGeometry(WheelDef& d, float x, const CarItemTable* items, bool round, bool grooved)
{
    const float w = d.TyreWidth, h = w * 0.5f;
    d.RoundProfile = round ? 1 : 0;
    const float r = d.RimRadius + d.AspectRatio * w;
    d.TyreRadius = r;
    const float e = d.RimRadius + 0.015f;

    float sidewall, shoulderR, shoulderHalf, treadR, innerHalf, innerR, sideR;
    if (!round) {
        float b = w * 0.02f;
        float t = r - b;
        float s = (t - e) * 0.3f;
        shoulderR = t - s;
        shoulderHalf = h - s;
        float sb = s + b;
        // Radius of the circle through the crown and both shoulders: half chord h, height sb = r -
        // shoulderR. In the 0.2 m example sb is 0.0283 and the radius about 0.191 m.
        d.CrownRadius = sb != 0.0f ? (h * h + sb * sb) / (2.0f * sb) : 0.0f;
        sidewall = t - s - e;
        sideR = e + s;
        d.TreadWidth = 2.0f * shoulderHalf;
        treadR = t;
        innerHalf = shoulderHalf / 3.0f;
        innerR = r;
    } else {
        // The section is an arc of radius R that reaches half the width at 45 degrees. The factors
        // below are sines and 1 - cosines of 45, 27 and 9 degrees, which place the shoulder, tread
        // edge and inner points on that arc; change them in pairs.
        float R = h * 1.4142f;
        d.CrownRadius = R;
        shoulderR = r - 0.29290003f * R;
        shoulderHalf = 0.4539f * R;
        sidewall = shoulderR - e;
        sideR = (e + shoulderR) * 0.5f;
        d.TreadWidth = 2.0f * 0.4539f * R;
        treadR = r - 0.109f * R;
        innerHalf = 0.1564f * R;
        innerR = r - 0.0123f * R;
    }

    float factor = TyreTypeTable[TyreTypeIndex(d.TyreType)].StiffnessFactor;
    d.StiffnessPerPa = factor * w / std::sqrt(sidewall > MIN_SIDEWALL ? sidewall : MIN_SIDEWALL);
    // A surface with radii r and CrownRadius pressed in by x meets the ground in an ellipse with
    // half axes sqrt(2 r x) and sqrt(2 CrownRadius x), so its area is this rate times x. Radii of
    // 0.3 and 0.191 m give about 1.5 m^2 per metre, or 0.015 m^2 at 1 cm.
    d.PatchAreaRate = std::sqrt(r > 0.0f ? r : 0.0f) *
                      std::sqrt(d.CrownRadius > 0.0f ? d.CrownRadius : 0.0f) * 2.0f * PI_F;
    float rw = r * w;
    d.TyreDamping = std::sqrt(rw > 0.0f ? rw : 0.0f) * 3000.0f;
    // Both reaches are 16.16 metres. WheelReach is the distance to the far corner of the tyre;
    // SideReach is half the width over tan 30 degrees, so a 0.2 m tyre gives about 0.173 m, or
    // 11351.
    float reachX = x + h;
    d.WheelReach = RoundToInt(std::sqrt(reachX * reachX + r * r) * 65536.0f);
    d.SideReach = RoundToInt(w * 32768.0f / TAN_PI_6);

    // The cross-section profile, from the inner rim edge across the tread to the outer one.
    int type = TyreTypeIndex(d.TyreType);
    // Start of the tread's V range: type 5 gives 0.625, while types below 4 choose between 0 and
    // 0.125 by grooved.
    float T = type >= 4 ? 0.125f * float(type) : grooved ? 0.125f : 0.0f;
    const uint8_t* col = DefaultWheelColour;
    uint8_t rimCol[4];
    std::memcpy(rimCol, DefaultWheelColour, 4);
    if (items && !items->Materials.empty())
        std::memcpy(rimCol, items->Materials[0].Colour, 4);
    float hw = d.RimWidth * 0.5f;
    // Starting from zero lets a rebuild replace the old profile. Fifteen points follow and the
    // last returns to the place of the first, closing the outline.
    d.ProfileCount = 0;
    AddPoint(d, -hw, e, 0.125f, 1, col);
    AddPoint(d, -h, sideR, 0.125f, 2, col);
    AddPoint(d, -h, shoulderR, 0.125f, 2, col);
    // Same place as the point before with another V, so the jump from sidewall to tread happens at
    // one edge instead of being spread over a face.
    AddPoint(d, -h, shoulderR, T, 2, col);
    AddPoint(d, -shoulderHalf, treadR, T + 0.0125f, 3, col);
    AddPoint(d, -innerHalf, innerR, T + 0.045f, 3, col);
    AddPoint(d, innerHalf, innerR, T + 0.08f, 3, col);
    AddPoint(d, shoulderHalf, treadR, T + 0.1125f, 3, col);
    AddPoint(d, h, shoulderR, 0.125f, 2, col);
    AddPoint(d, h, sideR, 0.125f, 2, col);
    AddPoint(d, hw, e, 0.125f, 1, col);
    // The rim edge is repeated with the rim's kind and colour, again so that the change falls on
    // the edge.
    AddPoint(d, hw, e, 0.125f, 0, rimCol);
    AddPoint(d, hw, d.RimRadius - 0.005f, 0.125f, 0, rimCol);
    AddPoint(d, -hw, d.RimRadius - 0.005f, 0.125f, 0, rimCol);
    AddPoint(d, -hw, e, 0.125f, 0, rimCol);
}

// A remote wheel has one tread segment covering the whole circumference, so its areas are
// TREAD_SEGMENTS times larger. With r = 0.3 m the full length is about 1.885 m. Switching a wheel
// between the two means calling this again and rescaling its heats with WheelScaleDown or
// WheelScaleUp.
void WheelDefHeatAreas(WheelDef& d, bool remote)
{
    const float r = d.TyreRadius, a = d.RimRadius;
    d.AirVolume = PI_F * (r * r - a * a) * d.TreadWidth;
    d.RimHeatFactor = 0.04f * PI_F * a * d.RimWidth * r;
    float length = 2.0f * PI_F * r / (remote ? 1.0f : float(TREAD_SEGMENTS));
    d.SectionArea = d.TreadWidth / 3.0f * length;
    d.CarcassArea = (r - a) * length;
}

// Absolute pressure in atmospheres times the volume times the density at one atmosphere. A gauge
// pressure equal to ATMOSPHERE gives twice the mass of the unpressurised tyre. Needs AirVolume
// from WheelDefHeatAreas.
float WheelAirMass(const WheelDef& d, float coldPressure)
{
    return (ATMOSPHERE + coldPressure) / ATMOSPHERE * d.AirVolume * 1.205f;
}

// --- Wheel state ---

void WheelStateInit(WheelState& w)
{
    w = WheelState{};
    w.BasePos = V(0, 0, 0);
    w.SpareWord = 0.0f;
    WheelStateReset(w);
    WheelRepair(w);
}

// Clears motion, contact and display values but keeps tread, stored heats, air mass and damage.
// The wear display becomes 0, which WheelIsWorn takes as worn out, until WheelStateSetup or
// WheelHeatStep fills it again.
void WheelStateReset(WheelState& w)
{
    w.SlipThreshold = w.SlipThresholdLong = w.SpareSlip = 1.0f;
    w.Pressure = ATMOSPHERE;
    std::memset(w.SectionLoad, 0, sizeof w.SectionLoad);
    std::memset(w.TempDisplay, 0, sizeof w.TempDisplay);
    std::memset(w.WearDisplay, 0, sizeof w.WearDisplay);
    w.DirtDisplay = 0;
    w.FrictionLimit = 0.0f;
    std::memset(w.BumpState, 0, sizeof w.BumpState);
    w.SurfaceKind = 0;
    w.SteerAngle = 0.0f;
    w.AngVel = w.SpinStep = 0.0f;
    w.Compression = w.CompressionVel = 0.0f;
    const Vec3 zero = V(0, 0, 0);
    w.WheelForce = w.GroundFwd = w.PrevCentre = w.PatchPos = w.TyreDefl = w.DragAnchor = zero;
    w.CombinedSlip = w.SlipMark = w.TyreLoad = w.PatchWidth = w.PatchLength = 0.0f;
    w.GripCurve = w.TyreDeflection = w.CamberCos = w.LongDefl = w.LatDefl = 0.0f;
    w.GripFactor = 0.0f;
    w.InContact = w.ProbeTouch = w.SideContact = w.SideTouch = 0;
    w.TyreProbe = ContactProbe{};
    w.SideProbe = ContactProbe{};
    w.TyreSurface = WheelSurface{};
    w.SideSurface = WheelSurface{};
    w.SideAnchor = zero;
    w.SidePrevDepth = 0.0f;
    // Half a turn, which SegmentOf maps to segment 8 on a wheel with many segments.
    w.RotAngle = PI_F;
    w.SkidIndex = -1;
}

// Starts every layer at 20 K below the tyre's best temperature, but no colder than ambient. Needs
// AirMass and the definition's areas first, since heat is temperature times capacity. With single
// set, just segment 0 is filled.
void WheelStateSetup(WheelState& w, const WheelDef& d, bool single)
{
    w.Punctured = 0;
    float t0 = TyreOptimalKelvin(d) - 20.0f;
    if (t0 < AMBIENT_TEMP)
        t0 = AMBIENT_TEMP;
    uint8_t shown = DisplayTemp(t0);
    for (uint8_t& b : w.TempDisplay)
        b = shown;
    w.WearDisplay[0] = w.WearDisplay[1] = w.WearDisplay[2] = 7;
    w.DirtDisplay = 0;
    w.RimHeat = t0 * RimCapacity(d);
    w.AirHeat = t0 * w.AirMass * AIR_HEAT;
    const float r = d.TyreRadius;
    int n = single ? 1 : TREAD_SEGMENTS;
    for (int i = 0; i < n; i++) {
        TreadSegment& s = w.TreadSegments[i];
        for (int k = 0; k < TREAD_SECTIONS; k++) {
            // The layer depths are shares of the radius: tread 3 %, surface 0.1 %, carcass 1.5 %,
            // so 9, 0.3 and 4.5 mm at r = 0.3 m. WheelHeatStep repeats these factors, and a change
            // in one place alone would shift every temperature.
            s.Thickness[k] = r * 0.03f;
            s.BulkHeat[k] = t0 * d.SectionArea * RUBBER_HEAT * s.Thickness[k] * RUBBER_DENSITY;
            s.SurfaceHeat[k] = t0 * r * 0.001f * d.SectionArea * RUBBER_HEAT * RUBBER_DENSITY;
        }
        s.CarcassHeat[0] = s.CarcassHeat[1] =
            t0 * r * 0.015f * d.CarcassArea * RUBBER_HEAT * RUBBER_DENSITY;
        s.Dirt = 0.0f;
    }
}

// Spreads the single segment's heat over sixteen: 16000 J becomes 1000 J in each. Thickness and
// dirt are copied unscaled because they do not depend on the segment's length. Temperatures hold
// once the areas are recomputed for the shorter segments.
void WheelScaleDown(WheelState& w)
{
    TreadSegment& s = w.TreadSegments[0];
    for (int k = 0; k < TREAD_SECTIONS; k++) {
        s.BulkHeat[k] /= 16.0f;
        s.SurfaceHeat[k] /= 16.0f;
    }
    s.CarcassHeat[0] /= 16.0f;
    s.CarcassHeat[1] /= 16.0f;
    for (int i = 1; i < TREAD_SEGMENTS; i++)
        w.TreadSegments[i] = s;
}

// Builds the single segment from segment 0 alone; wear, heat and dirt of the others do not enter
// it.
void WheelScaleUp(WheelState& w)
{
    TreadSegment& s = w.TreadSegments[0];
    for (int k = 0; k < TREAD_SECTIONS; k++) {
        s.BulkHeat[k] *= 16.0f;
        s.SurfaceHeat[k] *= 16.0f;
    }
    s.CarcassHeat[0] *= 16.0f;
    s.CarcassHeat[1] *= 16.0f;
}

// Without spring and damping rates the suspension carries no load. WheelRepair clears the state
// but leaves the rates at zero, so they have to be set again separately.
void WheelBreakSuspension(WheelState& w)
{
    w.SuspState = 3;
    w.SpringRate = w.BumpDamping = w.ReboundDamping = 0.0f;
}

// Turns a wear percentage into the 7 (fresh) to 0 (worn) display scale: 50 gives 3.5, rounded to
// 4, so one section at 4 or less is enough. A puncture counts as worn at any percentage.
bool WheelIsWorn(const WheelState& w, int percent)
{
    int t = int(RoundHalfEven(float(100 - percent) * 0.07f));
    for (uint8_t b : w.WearDisplay)
        if (b <= t)
            return true;
    return w.Punctured != 0;
}

// Undoes bends, breaks and the puncture and returns the mount to its base. Tread wear and heat
// stay as they are.
void WheelRepair(WheelState& w)
{
    w.SuspBend = w.Arm2Bend = w.Arm1Bend = w.SpareBend = 0.0f;
    w.SuspState = w.Arm2State = w.Arm1State = w.SteerState = 0;
    w.Punctured = 0;
    w.CurBasePos = w.BasePos;
}

// BasePos is overwritten even when the result is false. CurBasePos follows at the next
// WheelRepair.
bool WheelReadFloats(WheelState& w, DataFile& f)
{
    w.BasePos.x = ReadFloat(f);
    w.BasePos.y = ReadFloat(f);
    w.BasePos.z = ReadFloat(f);
    return DataFileOk(f) && std::isfinite(w.BasePos.x) && std::isfinite(w.BasePos.y) &&
           std::isfinite(w.BasePos.z);
}

// Recomputes the pivot, axle, travel and steering axes for types 3 and 4; other types keep what
// they have. The early returns come before the first write to these, so a degenerate linkage
// leaves a consistent older set. s is the wheel's side and mirrors the x-z construction.
void WheelLinkageGeometry(WheelState& w, const WheelDef& d)
{
    const float c = w.Compression + w.SuspBend;
    const float s = w.SideProbeSide;
    const float r = d.TyreRadius, hw = d.HubWidth;
    switch (w.SuspensionType) {
    case 3: {
        float l = d.ArmLength1 - w.Arm1Bend;
        // Travel over arm length is taken as the angle turned: 0.03 m on a 0.3 m arm adds 0.1 rad
        // to the base angle.
        float phi = (l > 0.0f ? c / l : 0.0f) + w.ArmBaseAngle;
        float sphi, cphi;
        DetSinCos(phi, sphi, cphi);
        float ex = w.LowerArmPivot.x + s * cphi * l;
        float ez = w.LowerArmPivot.z + l * sphi;
        Vec3 axis = Normalise(Vec3Sub(w.StrutTop, V(ex, w.CurBasePos.y, ez)));
        if (Vec3Dot(axis, axis) == 0.0f)
            return;  // the arm end at the strut top: keep the previous geometry
        w.SteerAxis = axis;
        float u = d.UprightLength;
        w.PivotPos = V(ex + u * axis.x, w.CurBasePos.y + u * axis.y, ez + u * axis.z);
        float len = std::sqrt(axis.x * axis.x + axis.z * axis.z);
        // The strut's direction within the x-z plane; one with no extent there counts as upright,
        // which makes the axle s times (CamberSetSin, 0, CamberSetCos).
        float a = len > 0.0f ? axis.x / len : 0.0f, b = len > 0.0f ? axis.z / len : 1.0f;
        w.AxleDir = V(s * (b * w.CamberSetSin + a * w.CamberSetCos), 0.0f,
                      s * (b * w.CamberSetCos - a * w.CamberSetSin));
        // The order matters: the offset needs the new AxleDir, and the travel axis needs the new
        // pivot and offset.
        SetCentreOffset(w, r, hw, s);
        SetTravelAxis(w, a, b, cphi, sphi, s);
        break;
    }
    case 4: {
        float l1 = d.ArmLength1 - w.Arm1Bend;
        float phi = (l1 > 0.0f ? c / l1 : 0.0f) + w.ArmBaseAngle;
        float sphi, cphi;
        DetSinCos(phi, sphi, cphi);
        float ex = w.LowerArmPivot.x + s * cphi * l1;
        float ez = w.LowerArmPivot.z + l1 * sphi;
        float l2 = d.ArmLength2 - w.Arm2Bend;
        float u = d.UprightLength;
        WheelStepCache& cache = w.Cache;
        // The caster angle is compared by its bits, so sine and cosine are computed again only
        // when the definition's value changes.
        if (!cache.CasterValid || cache.CasterKey != Bits(d.CasterAngle)) {
            DetSinCos(d.CasterAngle, cache.CasterSin, cache.CasterCos);
            cache.CasterKey = Bits(d.CasterAngle);
            cache.CasterValid = 1;
        }
        const float salpha = cache.CasterSin, calpha = cache.CasterCos;
        // The upright's length as seen in the x-z plane, shortened by the caster lean.
        float L = 2.0f * u * calpha;
        float dx = ex - w.UpperArmPivot.x, dz = ez - w.UpperArmPivot.z;
        float dist = std::sqrt(dx * dx + dz * dz);
        if (dist <= 0.0f || L == 0.0f || l2 <= 0.0f || u == 0.0f)
            return;  // degenerate linkage: keep the previous geometry
        float exu = dx / dist, ezu = dz / dist;
        // The upper arm's end is where a circle of radius l2 about its pivot meets one of radius L
        // about the lower arm's end; a runs along the line between the centres and h across it.
        // With l2 = 0.3, dist = 0.4 and L = 0.25, a is 0.234 and h about 0.187.
        float a = (l2 * l2 + dist * dist - L * L) / (2.0f * dist);
        float h2 = l2 * l2 - a * a;
        if (h2 < 0.001f)
            return;  // the upper arm cannot reach: nothing changes
        float h = std::sqrt(h2);
        // Two such points exist; s picks the one for this side of the car.
        float gx = w.UpperArmPivot.x + a * exu + h * s * -ezu;
        float gz = w.UpperArmPivot.z + a * ezu + h * s * exu;
        w.PivotPos = V((gx + ex) * 0.5f, w.CurBasePos.y, (gz + ez) * 0.5f);
        float ap = (gx - ex) / L, bp = (gz - ez) / L;
        w.AxleDir = V(s * (ap * w.CamberSetCos + bp * w.CamberSetSin), 0.0f,
                      s * (bp * w.CamberSetCos - ap * w.CamberSetSin));
        SetCentreOffset(w, r, hw, s);
        // (p, qq) is at right angles to the upper arm, so the line SetTravelAxis draws through
        // StrutRef runs along that arm.
        float p = -(gz - w.UpperArmPivot.z) / l2, qq = (gx - w.UpperArmPivot.x) / l2;
        SetTravelAxis(w, p, qq, cphi, sphi, s);
        // The x-z part has length L and the y part 2 u sin(caster), so dividing by 2 u gives a
        // unit vector.
        w.SteerAxis = Vec3Scale(V(gx - ex, -2.0f * u * salpha, gz - ez), 0.5f / u);
        break;
    }
    default: break;
    }
}

// Remembers one argument per wheel, so it pays off when successive calls pass the same x;
// alternating values are computed every time.
float WheelAtan(WheelState& w, float x)
{
    WheelStepCache& c = w.Cache;
    if (!c.AtanValid || c.AtanKey != Bits(x)) {
        c.Atan = DetAtan(x);
        c.AtanKey = Bits(x);
        c.AtanValid = 1;
    }
    return c.Atan;
}

float WheelAirTemp(const WheelState& w)
{
    return w.AirMass > 0.0f ? w.AirHeat / (w.AirMass * AIR_HEAT) : AMBIENT_TEMP;
}

// The segment wraps at sixteen: 16 reads segment 0 and -1 reads 15. A wheel set up as single has
// valid data in segment 0.
float WheelSectionTemp(const WheelState& w, const WheelDef& d, int segment, int section)
{
    return SectionTemp(w.TreadSegments[segment & 15], section % TREAD_SECTIONS, d);
}

// One explicit step: every flow uses the temperatures from its start, and what leaves tread,
// carcass or rim for the air is added to the air. Tread held in a Tyre4Frame must be written back
// by Tyre4Flush first, or this works on old segments.
void WheelHeatStep(WheelState& w, const WheelDef& d, float dt, float airFlow, bool single)
{
    const float r = d.TyreRadius;
    const float tAir = WheelAirTemp(w);
    const float rimCap = RimCapacity(d);
    const float tRim = rimCap > 0.0f ? w.RimHeat / rimCap : AMBIENT_TEMP;
    const float ta = AMBIENT_TEMP;
    // Absolute pressure in atmospheres; it scales the exchange with the inner air, while airFlow
    // scales the loss to the surroundings.
    const float p = (ATMOSPHERE + w.Pressure) / ATMOSPHERE;
    const float sa = d.SectionArea, ca = d.CarcassArea;
    const float cs = sa * RUBBER_DENSITY * RUBBER_HEAT * r * 0.001f;
    const float cc = r * 0.015f * ca * RUBBER_DENSITY * RUBBER_HEAT;
    const float k1 = dt * sa * 10.0f;
    const float k1Amb = k1 * airFlow, k1Air = k1 * p;
    // Conduction from surface layer to bulk: area over the layer's depth. A zero radius would
    // divide by zero, so it conducts nothing.
    const float ksb = r > 0.0f ? sa / (r * 0.001f) * dt * 0.15f : 0.0f;
    const float k2 = dt * ca * 10.0f;
    const float k2Amb = k2 * airFlow, k2Air = k2 * p;
    // The surface-layer and carcass capacities are the same for every segment: one reciprocal
    // each instead of a division per store.
    const float invCs = cs > 0.0f ? 1.0f / cs : 0.0f;
    const float invCc = cc > 0.0f ? 1.0f / cc : 0.0f;

    const int n = single ? 1 : TREAD_SEGMENTS;
    float bulkSum[TREAD_SECTIONS] = {}, thickSum[TREAD_SECTIONS] = {}, carcSum[2] = {}, dirtSum = 0;
    // The air's heat gathers in a local (the segment stores would reload it for every sum).
    float airHeat = w.AirHeat;
#if defined(__SSE2__)
    // The three sections of a segment side by side in the lanes of one vector, each lane with
    // the one-section operations in their order. A segment's fields lie one after the other,
    // so four floats from its first thickness, bulk heat or surface heat stay inside it. The
    // fourth lane of a store lands on the next field, which the following store (surface heats,
    // then carcass heats) writes over with its own value.
    static_assert(offsetof(TreadSegment, SurfaceHeat) ==
                      offsetof(TreadSegment, BulkHeat) + TREAD_SECTIONS * sizeof(float),
                  "the surface heats follow the bulk heats");
    static_assert(offsetof(TreadSegment, CarcassHeat) ==
                      offsetof(TreadSegment, SurfaceHeat) + TREAD_SECTIONS * sizeof(float),
                  "the carcass heats follow the surface heats");
    const __m128 area = _mm_set1_ps(sa), volumeHeat = _mm_set1_ps(RUBBER_VOLUME_HEAT);
    const __m128 ambient = _mm_set1_ps(ta), air = _mm_set1_ps(tAir);
    __m128 bulkSum4 = _mm_setzero_ps(), thickSum4 = _mm_setzero_ps(), carcSum2 = _mm_setzero_ps();
    auto select = [](__m128 m, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
    };
    auto lane = [](__m128 v, int i) {
        return _mm_cvtss_f32(i == 0   ? v
                             : i == 1 ? _mm_shuffle_ps(v, v, 1)
                             : i == 2 ? _mm_shuffle_ps(v, v, 2)
                                      : _mm_shuffle_ps(v, v, 3));
    };
    // The loop in one copy per sign of the two capacities, which the segments share: no test
    // of them per segment.
    auto segments = [&](auto surfaceCap, auto carcassCap) {
        constexpr bool surfaceHeats = decltype(surfaceCap)::value;
        constexpr bool carcassHeats = decltype(carcassCap)::value;
        for (int i = 0; i < n; i++) {
            TreadSegment& s = w.TreadSegments[i];
            const __m128 th = _mm_loadu_ps(s.Thickness);
            const __m128 bulk = _mm_loadu_ps(s.BulkHeat);
            const __m128 surface = _mm_loadu_ps(s.SurfaceHeat);
            // Just two floats are taken, since the carcass has two heats. They are loaded before
            // the stores below because the surface store spills into the first of them.
            const __m128 carc =
                _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(s.CarcassHeat));
            const __m128 cap = _mm_mul_ps(_mm_mul_ps(th, area), volumeHeat);
            const __m128 positive = _mm_cmpgt_ps(cap, _mm_setzero_ps());
            // Lanes without capacity divide by zero here; select then discards the quotient in
            // favour of ambient.
            const __m128 tb = select(positive, _mm_div_ps(bulk, cap), ambient);
            const __m128 tsf = surfaceHeats ? _mm_mul_ps(surface, _mm_set1_ps(invCs)) : ambient;
            const __m128 qsb = _mm_mul_ps(_mm_sub_ps(tsf, tb), _mm_set1_ps(ksb));
            const __m128 qba = _mm_mul_ps(_mm_sub_ps(tb, air), _mm_set1_ps(k1Air));
            const __m128 newSurface = _mm_add_ps(
                surface, _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(ambient, tsf), _mm_set1_ps(k1Amb)), qsb));
            const __m128 newBulk = _mm_add_ps(bulk, _mm_sub_ps(qsb, qba));
            _mm_storeu_ps(s.BulkHeat, newBulk);
            _mm_storeu_ps(s.SurfaceHeat, newSurface);
            // Added one lane at a time, in the order of the scalar loop, because another grouping
            // would round differently.
            for (int k = 0; k < TREAD_SECTIONS; k++)
                airHeat += lane(qba, k);

            const __m128 tc = carcassHeats ? _mm_mul_ps(carc, _mm_set1_ps(invCc)) : ambient;
            const __m128 q = _mm_mul_ps(_mm_sub_ps(tc, air), _mm_set1_ps(k2Air));
            const __m128 newCarc = _mm_add_ps(
                carc, _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(ambient, tc), _mm_set1_ps(k2Amb)), q));
            _mm_storel_pi(reinterpret_cast<__m64*>(s.CarcassHeat), newCarc);
            airHeat += lane(q, 0);
            airHeat += lane(q, 1);

            // The means use the heats after the exchange but the same capacity, since this step
            // does not change thickness. The fourth lane is summed along and not read.
            bulkSum4 = _mm_add_ps(bulkSum4, select(positive, _mm_div_ps(newBulk, cap), ambient));
            thickSum4 = _mm_add_ps(thickSum4, th);
            carcSum2 = _mm_add_ps(carcSum2,
                                  carcassHeats ? _mm_mul_ps(newCarc, _mm_set1_ps(invCc)) : ambient);
            dirtSum += s.Dirt;
        }
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (cs > 0.0f) {
        if (cc > 0.0f)
            segments(Yes{}, Yes{});
        else
            segments(Yes{}, No{});
    } else if (cc > 0.0f) {
        segments(No{}, Yes{});
    } else {
        segments(No{}, No{});
    }
    for (int k = 0; k < TREAD_SECTIONS; k++) {
        bulkSum[k] = lane(bulkSum4, k);
        thickSum[k] = lane(thickSum4, k);
    }
    carcSum[0] = lane(carcSum2, 0);
    carcSum[1] = lane(carcSum2, 1);
#else
    // The same operations one section at a time; keep both branches in step, or builds would give
    // different results.
    for (int i = 0; i < n; i++) {
        TreadSegment& s = w.TreadSegments[i];
        for (int k = 0; k < TREAD_SECTIONS; k++) {
            float tb = SectionTemp(s, k, d);
            float tsf = cs > 0.0f ? s.SurfaceHeat[k] * invCs : ta;
            float qsb = (tsf - tb) * ksb;
            float qba = (tb - tAir) * k1Air;
            s.SurfaceHeat[k] += (ta - tsf) * k1Amb - qsb;
            s.BulkHeat[k] += qsb - qba;
            airHeat += qba;
        }
        for (int k = 0; k < 2; k++) {
            float tc = cc > 0.0f ? s.CarcassHeat[k] * invCc : ta;
            float q = (tc - tAir) * k2Air;
            s.CarcassHeat[k] += (ta - tc) * k2Amb - q;
            airHeat += q;
        }
        for (int k = 0; k < TREAD_SECTIONS; k++) {
            bulkSum[k] += SectionTemp(s, k, d);
            thickSum[k] += s.Thickness[k];
        }
        for (int k = 0; k < 2; k++)
            carcSum[k] += cc > 0.0f ? s.CarcassHeat[k] * invCc : ta;
        dirtSum += s.Dirt;
    }

#endif

    const float inv = 1.0f / float(n);
    const float fresh = r * 0.03f, minimum = fresh * 0.3f;
    for (int k = 0; k < TREAD_SECTIONS; k++) {
        // A section whose mean over the segments passes 200 degrees Celsius punctures the tyre.
        // The flag is not cleared here when it cools.
        float tMean = bulkSum[k] * inv;
        if (tMean > 473.15f)
            w.Punctured = 1;
        w.TempDisplay[k] = DisplayTemp(tMean);
        float span = fresh - minimum;
        // Remaining tread between 30 % of the fresh depth and fresh, as 0 to 7. At r = 0.3 m the
        // range is 2.7 to 9 mm, so 6 mm gives 3.67, shown as 4. The clamp covers tread worn below
        // the minimum.
        float wear =
            span > 0.0f ? RoundHalfEven((thickSum[k] * inv - minimum) * 7.0f / span) : 7.0f;
        w.WearDisplay[k] = uint8_t(Clamp(wear, 0.0f, 7.0f));
    }
    // Slots 0 to 2 hold the tread sections, then air, the two carcass sides and the rim. Air and
    // rim show their temperatures from the start of the step.
    w.TempDisplay[3] = DisplayTemp(tAir);
    w.TempDisplay[4] = DisplayTemp(carcSum[0] * inv);
    w.TempDisplay[5] = DisplayTemp(carcSum[1] * inv);
    w.TempDisplay[6] = DisplayTemp(tRim);
    // Reaches the top value 7 at a mean dirt of 0.16; 0.08 gives 3.5 and shows as 4.
    w.DirtDisplay = uint8_t(Clamp(RoundHalfEven(dirtSum * inv * 43.75f), 0.0f, 7.0f));

    // The rim's barrel area times dt and the exchange rate; the loss to the surroundings takes a
    // tenth of it.
    const float kr = d.RimWidth * d.RimRadius * 2.0f * PI_F * dt * 10.0f;
    const float qr = (tRim - tAir) * kr * p;
    w.RimHeat += (ta - tRim) * kr * airFlow * 0.1f - qr;
    // Written once, after all flows are in. The changed heat makes PressureAndStiffness compute a
    // new pressure at its next call.
    w.AirHeat = airHeat + qr;
}
