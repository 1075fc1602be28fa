/*
 * Reads, links, shapes, meshes and probes surfaces stretched between two sections. Read allocates
 * curves and strips, LinkSurfaces checks their indices and finds sections and materials, and
 * ComputeBounds then derives the edges, widths, cubics and probe constants that the other methods
 * rely on, so the calls belong in that order. Mesh, normals and probe share one formula: a point
 * is the reference edge at t plus a lateral fraction times the width at t, with t from 0 at
 * section A to 65536 at section B. ProbeSurface inverts it through ever more exact tests.
 */
#include "track/surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/log.h"
#include "track/curves.h"
#include "track/material.h"
#include "track/section.h"
#include "track/surfacefx.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A surface reports its checkpoint only when its mask shares a bit with this one, so at 0 none is
// reported.
int32_t CheckpointProbeMask = 0;
// One tile of 256 rows by 256 columns, indexed y * 256 + x, that repeats in both directions;
// BuildBumpTables fills it and SurfaceBump reads it.
int8_t BumpHeights[256 * 256];
uint8_t BumpRamp[256];

namespace {

using namespace surfacefx;

// Coefficients are held highest power first: c[0] belongs to t cubed and c[3] is the constant.
Cubic AsCubic(const int32_t c[4])
{
    Cubic q;
    for (int i = 0; i < 4; ++i)
        q.c[i] = c[i];
    return q;
}

void StoreCubic(int32_t out[4], const Cubic& q)
{
    for (int i = 0; i < 4; ++i)
        out[i] = q.c[i];
}

// Section axis of a heading turned by pi unless d is 1, in 16.16.
FxVector TurnedAxis(float heading, int d)
{
    // Adding pi reverses both components, so the axis points the other way across the section for
    // any d other than 1.
    float h = heading + (d == 1 ? 0.0f : 3.14159265f);
    float s, c;
    DetSinCos(h, s, c);
    return {RoundToInt(c * 65536.0f), RoundToInt(s * 65536.0f), 0};
}

// In a composite section all points count as creases; in others only those with a non-zero group
// do.
bool IsCreasePoint(const SectionEntity& s, int d, int i)
{
    return (s.SectionFlags & SECTION_COMPOSITE) || SectionPointGroup(s, d, i) != 0;
}

}  // namespace

WorldEntity* NewCurveSurface()
{
    CurveSurface* s = new CurveSurface;
    WorldEntityInit(*s);
    return s;
}

// Read allocates without releasing, so a surface that is read a second time must pass through here
// first. Pointers and counts are cleared together, which lets this run twice and leaves loops over
// curves or strips with nothing to visit.
void CurveSurface::FreeModel()
{
    delete[] Curves;
    Curves = nullptr;
    delete[] Strips;
    Strips = nullptr;
    delete[] StripMaterials;
    StripMaterials = nullptr;
    delete[] StripBumpWords;
    StripBumpWords = nullptr;
    CurveCount = StripCount = 0;
    // The bands describe the curves just freed; a probe must rebuild them before using them again.
    Probe.Ready = false;
    delete[] Probe.Bands;
    Probe.Bands = nullptr;
    delete[] Probe.BandRows;
    Probe.BandRows = nullptr;
    MeshEntity::FreeModel();
}

void ReadSurfaceStrip(SurfaceStrip& strip, DataFile& file, int)
{
    strip.StripMaterial = static_cast<uint16_t>(ReadWord(file));
    strip.StripSolid = static_cast<uint8_t>(ReadByte(file));
    strip.StripTextureFit = static_cast<uint8_t>(ReadByte(file));
    strip.StripWord = static_cast<uint16_t>(ReadWord(file));
    strip.StripCurveA = static_cast<uint8_t>(ReadByte(file));
    strip.StripCurveB = static_cast<uint8_t>(ReadByte(file));
    // Two equal curve bytes act as a mark that the real indices follow as two 32-bit integers, of
    // which the low byte is kept. Such a strip takes 16 bytes in the file instead of 8.
    if (strip.StripCurveA == strip.StripCurveB) {
        strip.StripCurveA = static_cast<uint8_t>(ReadInt(file));
        strip.StripCurveB = static_cast<uint8_t>(ReadInt(file));
    }
}

void WriteSurfaceStrip(const SurfaceStrip& strip, DataFile& file)
{
    WriteWord(file, strip.StripMaterial);
    WriteByte(file, strip.StripSolid);
    WriteByte(file, strip.StripTextureFit);
    WriteWord(file, strip.StripWord);
    WriteByte(file, strip.StripCurveA);
    WriteByte(file, strip.StripCurveB);
    // Repeats the mark that ReadSurfaceStrip looks for. A strip with both curves equal to 3 writes
    // 3, 3 as bytes and again as integers; without the second pair the reader would swallow the
    // next 8 bytes.
    if (strip.StripCurveA == strip.StripCurveB) {
        WriteInt(file, strip.StripCurveA);
        WriteInt(file, strip.StripCurveB);
    }
}

static void ReadCurveFloats(SurfaceCurve& c, DataFile& file)
{
    c.SlopeOffsetA = ReadFloat(file);
    c.AngleOffsetA = ReadFloat(file);
    c.SlopeOffsetB = ReadFloat(file);
    c.AngleOffsetB = ReadFloat(file);
}

// Two layouts lead to the same fields. From version 251 on, the counts stand together before the
// curves; older worlds use wider integers and give each count just ahead of its array. Both
// branches end in the shared index check at the bottom.
void CurveSurface::Read(DataFile& file, int version)
{
    Probe.Ready = false;
    SurfaceFlags = static_cast<uint16_t>(ReadWord(file));
    // This word is dropped; SurfaceWriteBody writes a 0 in its place.
    ReadWord(file);
    int curves = 0, strips = 0;
    if (version >= 251) {
        DirA = static_cast<uint16_t>(ReadWord(file));
        DirB = static_cast<uint16_t>(ReadWord(file));
        SectionIndexA = static_cast<uint16_t>(ReadWord(file));
        SectionIndexB = static_cast<uint16_t>(ReadWord(file));
        Checkpoint = static_cast<uint8_t>(ReadByte(file));
        SurfaceSpare = static_cast<uint8_t>(ReadByte(file));
        curves = ReadByte(file);
        strips = ReadByte(file);
        // The mask is in the file only for a surface with a checkpoint. Otherwise no bytes are
        // read and all bits are set.
        CheckpointMask = Checkpoint ? ReadInt(file) : -1;
        if (!DataFileOk(file))
            return;
        // Checked before anything is allocated. A curve takes 20 bytes (four bytes and four
        // floats) and a strip at least 8, so 10 curves and 4 strips need 232 bytes. Strips with
        // the longer form need more, which makes this a lower bound.
        if (static_cast<size_t>(curves) * 20 + static_cast<size_t>(strips) * 8 >
            DataFileRemaining(file)) {
            EntityReadFail("Surface curves are cut short");
            return;
        }
        Curves = new SurfaceCurve[std::max(curves, 1)];
        CurveCount = static_cast<uint8_t>(curves);
        for (int i = 0; i < curves; ++i) {
            SurfaceCurve& c = Curves[i];
            c.CurveKind = static_cast<uint8_t>(ReadByte(file));
            c.CurveFlags = static_cast<uint8_t>(ReadByte(file));
            c.PointA = static_cast<uint8_t>(ReadByte(file));
            c.PointB = static_cast<uint8_t>(ReadByte(file));
            ReadCurveFloats(c, file);
        }
        Strips = new SurfaceStrip[std::max(strips, 1)];
        StripCount = static_cast<uint8_t>(strips);
        for (int i = 0; i < strips; ++i)
            ReadSurfaceStrip(Strips[i], file, version);
        SegmentLength = ReadFloat(file);
        TextureLength = ReadFloat(file);
    } else {
        // The older layout pairs each direction with its section, while the newer one stores both
        // directions first and then both sections.
        DirA = static_cast<uint16_t>(ReadInt(file));
        SectionIndexA = static_cast<uint16_t>(ReadInt(file));
        DirB = static_cast<uint16_t>(ReadInt(file));
        SectionIndexB = static_cast<uint16_t>(ReadInt(file));
        SegmentLength = ReadFloat(file);
        TextureLength = ReadFloat(file);
        int32_t n = ReadInt(file);
        if (!DataFileOk(file))
            return;
        // Only the low byte counts, as CurveCount is one byte wide: a stored 300 is read as 44.
        curves = n & 0xFF;
        if (curves > MAX_SURFACE_CURVES)
            LogPrintf("NumCurves > MAX_V - physics may crash");
        // A curve takes 28 bytes here: two integers, four single bytes and four floats.
        if (static_cast<size_t>(curves) * 28 > DataFileRemaining(file)) {
            EntityReadFail("Surface curves are cut short");
            return;
        }
        Curves = new SurfaceCurve[std::max(curves, 1)];
        CurveCount = static_cast<uint8_t>(curves);
        for (int i = 0; i < curves; ++i) {
            SurfaceCurve& c = Curves[i];
            c.PointA = static_cast<uint8_t>(ReadInt(file));
            c.PointB = static_cast<uint8_t>(ReadInt(file));
            c.CurveKind = static_cast<uint8_t>(ReadByte(file));
            c.CurveFlags = static_cast<uint8_t>(ReadByte(file));
            // These two bytes carry nothing that is kept, but they must be consumed for the floats
            // to line up.
            ReadByte(file);
            ReadByte(file);
            ReadCurveFloats(c, file);
        }
        strips = ReadInt(file) & 0xFF;
        if (!DataFileOk(file))
            return;
        if (static_cast<size_t>(strips) * 8 > DataFileRemaining(file)) {
            EntityReadFail("Surface strips are cut short");
            return;
        }
        Strips = new SurfaceStrip[std::max(strips, 1)];
        StripCount = static_cast<uint8_t>(strips);
        for (int i = 0; i < strips; ++i)
            ReadSurfaceStrip(Strips[i], file, version);
        Checkpoint = static_cast<uint8_t>(ReadByte(file));
        // The older layout stores one 16-bit word and two flag bits that say which halves of the
        // mask receive it. Word 5 with flags 3 gives 0x00050005, with flags 2 it gives 0x00050000,
        // and with flags 0 the mask is empty.
        int flags = ReadByte(file);
        int word = ReadWord(file) & 0xFFFF;
        uint32_t mask = 0;
        if (flags & 1)
            mask |= static_cast<uint32_t>(word);
        if (flags & 2)
            mask |= static_cast<uint32_t>(word) << 16;
        CheckpointMask = static_cast<int32_t>(mask);
        SurfaceSpare = static_cast<uint8_t>(ReadInt(file));
        ReadInt(file);
    }
    // SurfaceNormals and the probe index Curves with these bytes without testing them, so a bad
    // index has to be stopped here.
    for (int i = 0; i < StripCount; ++i)
        if (Strips[i].StripCurveA >= CurveCount || Strips[i].StripCurveB >= CurveCount) {
            EntityReadFail("Surface strip curve index out of range");
            return;
        }
}

// Writes the layout of version 251 and later, whatever version was read. The order must match the
// first branch of CurveSurface::Read, including the mask that is left out when Checkpoint is 0.
void SurfaceWriteBody(const CurveSurface& s, DataFile& file)
{
    WriteWord(file, s.SurfaceFlags);
    WriteWord(file, 0);
    WriteWord(file, s.DirA);
    WriteWord(file, s.DirB);
    WriteWord(file, s.SectionIndexA);
    WriteWord(file, s.SectionIndexB);
    WriteByte(file, s.Checkpoint);
    WriteByte(file, s.SurfaceSpare);
    WriteByte(file, s.CurveCount);
    WriteByte(file, s.StripCount);
    if (s.Checkpoint)
        WriteInt(file, s.CheckpointMask);
    for (int i = 0; i < s.CurveCount; ++i) {
        const SurfaceCurve& c = s.Curves[i];
        WriteByte(file, c.CurveKind);
        WriteByte(file, c.CurveFlags);
        WriteByte(file, c.PointA);
        WriteByte(file, c.PointB);
        WriteFloat(file, c.SlopeOffsetA);
        WriteFloat(file, c.AngleOffsetA);
        WriteFloat(file, c.SlopeOffsetB);
        WriteFloat(file, c.AngleOffsetB);
    }
    for (int i = 0; i < s.StripCount; ++i)
        WriteSurfaceStrip(s.Strips[i], file);
    WriteFloat(file, s.SegmentLength);
    WriteFloat(file, s.TextureLength);
}

void CurveSurface::GetPosition(FxVector& position, uint32_t& heading)
{
    // A surface has no heading of its own, its direction comes from the two sections, so 0 is
    // reported and SetPosition ignores the value it is given.
    position = {X, Y, 0};
    heading = 0;
}

void CurveSurface::SetPosition(const FxVector& xy, uint32_t)
{
    // For a linked surface this lasts only until the next ComputeBounds, which sets X and Y to the
    // midpoint of the two sections.
    X = xy.x;
    Y = xy.y;
}

// Checks the indices of each surface and resolves them to pointers, stopping at the first bad one
// with a message in error. Surfaces before that one stay linked, while the failing one does not
// get its sections from this call. Entities of other types and empty slots are passed over.
bool LinkSurfaces(WorldEntity** entities, int count, WorldMaterial* materials,
                  const uint32_t* bumpWords, int materialCount, const char** error)
{
    for (int i = 0; i < count; ++i) {
        if (!entities[i] || entities[i]->TypeId() != ENT_SURFACE)
            continue;
        auto* s = static_cast<CurveSurface*>(entities[i]);
        s->OwnIndex = static_cast<uint16_t>(i);
        int idx[2] = {s->SectionIndexA, s->SectionIndexB};
        SectionEntity* sec[2] = {nullptr, nullptr};
        for (int k = 0; k < 2; ++k) {
            // The indices come from unsigned 16-bit fields, so an upper bound is enough. The type
            // test is what makes the cast below valid.
            if (idx[k] >= count || !entities[idx[k]] || entities[idx[k]]->TypeId() != ENT_SECTION) {
                *error = "Surface section index does not name a section";
                return false;
            }
            sec[k] = static_cast<SectionEntity*>(entities[idx[k]]);
        }
        for (int k = 0; k < s->StripCount; ++k)
            if (s->Strips[k].StripCurveA >= s->CurveCount ||
                s->Strips[k].StripCurveB >= s->CurveCount) {
                *error = "Surface strip curve index out of range";
                return false;
            }
        // PointA counts within section A and PointB within section B. Read cannot test them,
        // because the sections are not known until now.
        for (int c = 0; c < s->CurveCount; ++c)
            if (s->Curves[c].PointA >= sec[0]->PointCount ||
                s->Curves[c].PointB >= sec[1]->PointCount) {
                *error = "Surface curve point index out of range";
                return false;
            }
        // Linking again replaces the arrays of the previous call.
        delete[] s->StripMaterials;
        delete[] s->StripBumpWords;
        s->StripMaterials = new WorldMaterial*[std::max<int>(s->StripCount, 1)];
        s->StripBumpWords = new uint32_t[std::max<int>(s->StripCount, 1)];
        for (int k = 0; k < s->StripCount; ++k) {
            int m = s->Strips[k].StripMaterial;
            if (m >= materialCount) {
                *error = "Surface strip material index out of range";
                return false;
            }
            // Without a material table the entries are null; CreateLodInstance skips those, and a
            // probe reports a null HitSurface.
            s->StripMaterials[k] = materials ? &materials[m] : nullptr;
            s->StripBumpWords[k] = bumpWords ? bumpWords[m] : 0;
        }
        // Set last, once all checks have passed, because ComputeBounds takes two non-null sections
        // as the sign of a usable surface.
        s->SectionA = sec[0];
        s->SectionB = sec[1];
    }
    return true;
}

// --- The surface build ---

namespace {
void MakeProbeConstants(CurveSurface& s);
}  // namespace

// Builds all derived shape from the two sections: first the reference edge and end widths, then
// two cubics per curve, then the detail levels, the box and sphere, and the probe constants. Each
// step uses the results of the ones before. It must run again whenever a section or a curve
// changes.
void CurveSurface::ComputeBounds()
{
    // Cleared first, so that a return before the end cannot leave constants that belong to the old
    // shape.
    Probe.Ready = false;
    Radius = 0;
    LodCount = 0;
    DistanceLevels = 0;
    // An unlinked surface is reduced to a point with no radius and no detail levels.
    if (!SectionA || !SectionB) {
        MinX = MaxX = X;
        MinY = MaxY = Y;
        Centre = {X, Y, 0};
        return;
    }
    SectionEntity& A = *SectionA;
    SectionEntity& B = *SectionB;
    // With this flag section B takes over A's heading and points. That changes the section itself,
    // so other surfaces that share B see it too and the order in which surfaces are computed can
    // matter. If B is composite, the flag is dropped for good and B stays as it is.
    if (SurfaceFlags & 2) {
        if (B.SectionFlags & SECTION_COMPOSITE) {
            SurfaceFlags &= static_cast<uint16_t>(~2);
        } else {
            B.Heading = A.Heading;
            // Never past the end section's own points.
            int n = std::min(A.PointCount, B.PointCount);
            for (int i = 0; i < n; ++i)
                B.Points[i] = A.Points[i];
        }
    }
    EndSpareA = A.SectionSpare;
    EndSpareB = B.SectionSpare;
    X = Wrap((static_cast<int64_t>(A.X) + B.X) >> 1);
    Y = Wrap((static_cast<int64_t>(A.Y) + B.Y) >> 1);
    AxisA = TurnedAxis(A.Heading, DirA);
    FxVector axisB = TurnedAxis(B.Heading, DirB);
    // B's axis and its laterals (latB) are both negated. The product is the same, so points stay
    // in place, but low and high now mean the same side at both ends.
    AxisB = {-axisB.x, -axisB.y, 0};

    const int32_t one = 65536;
    int32_t loA = 0, hiA = 0, loB = 0, hiB = 0;
    auto latA = [&](int c) { return SectionPointLateral(A, DirA, Curves[c].PointA); };
    auto latB = [&](int c) {
        return Wrap(-static_cast<int64_t>(SectionPointLateral(B, DirB, Curves[c].PointB)));
    };
    if (CurveCount > 0) {
        loA = hiA = latA(0);
        loB = hiB = latB(0);
        for (int c = 1; c < CurveCount; ++c) {
            loA = std::min(loA, latA(c));
            hiA = std::max(hiA, latA(c));
            loB = std::min(loB, latB(c));
            hiB = std::max(hiB, latB(c));
        }
        bool lowBounded = false, highBounded = false;
        // A side gets no margin only when a curve of kind 2 is the outermost at both ends;
        // otherwise it is moved out by 1 m. Laterals from -4 to 4 with such a curve on the low
        // side alone give a span from -4 to 5.
        for (int c = 0; c < CurveCount; ++c) {
            if (Curves[c].CurveKind != 2)
                continue;
            if (latA(c) == loA && latB(c) == loB)
                lowBounded = true;
            if (latA(c) == hiA && latB(c) == hiB)
                highBounded = true;
        }
        if (!lowBounded) {
            loA -= one;
            loB -= one;
        }
        if (!highBounded) {
            hiA += one;
            hiB += one;
        }
    }
    // A zero span would make the divisions by wA and wB below fail, so it is opened to 2 m.
    if (loA == hiA) {
        loA -= one;
        hiA += one;
    }
    if (loB == hiB) {
        loB -= one;
        hiB += one;
    }
    auto along = [](const FxVector& base, const FxVector& axis, int32_t lat) {
        return FxVector{Wrap(base.x + static_cast<int64_t>(Mul(axis.x, lat))),
                        Wrap(base.y + static_cast<int64_t>(Mul(axis.y, lat))), 0};
    };
    FxVector posA = {A.X, A.Y, 0}, posB = {B.X, B.Y, 0};
    FxVector lowA = along(posA, AxisA, loA), lowB = along(posB, AxisB, loB);
    FxVector highA = along(posA, AxisA, hiA), highB = along(posB, AxisB, hiB);
    int64_t lowLen = IntLength2(Wrap(static_cast<int64_t>(lowB.x) - lowA.x),
                                Wrap(static_cast<int64_t>(lowB.y) - lowA.y));
    int64_t highLen = IntLength2(Wrap(static_cast<int64_t>(highB.x) - highA.x),
                                 Wrap(static_cast<int64_t>(highB.y) - highA.y));
    // The shorter side becomes the reference edge, with a tie going to the high side, and the
    // length is the mean of the two. Sides of 100 m and 80 m give the 80 m side as edge and a
    // length of 90 m.
    bool refHigh = highLen <= lowLen;
    EdgeStart = refHigh ? highA : lowA;
    EdgeEnd = refHigh ? highB : lowB;
    int32_t refA = refHigh ? hiA : loA, refB = refHigh ? hiB : loB;
    SurfaceLength = Wrap(std::min<int64_t>((lowLen + highLen) >> 1, INT32_MAX));
    // The width vectors run from low to high whichever side is the reference. Lateral fractions
    // therefore run from 0 to 1 with the low side as edge and from -1 to 0 with the high side;
    // code that uses them must not expect positive values.
    int32_t wA = Wrap(static_cast<int64_t>(hiA) - loA);
    int32_t wB = Wrap(static_cast<int64_t>(hiB) - loB);
    WidthA = {Mul(AxisA.x, wA), Mul(AxisA.y, wA), 0};
    WidthB = {Mul(AxisB.x, wB), Mul(AxisB.y, wB), 0};

    const FxVector& S = EdgeStart;
    const FxVector& E = EdgeEnd;
    // Limits angles to 82.8 degrees, where the tangent is about 7.9; close to 90 degrees it would
    // grow without bound.
    const float maxAngle = 3.14159265f * 0.46f;
    for (int i = 0; i < CurveCount; ++i) {
        SurfaceCurve& c = Curves[i];
        // The bit is worked out anew each time, so a value from the file or from an earlier call
        // must not survive.
        c.CurveFlags &= static_cast<uint8_t>(~2);
        // A curve between two crease points becomes kind 2, with no shaping by slopes or angles.
        // If its two ends are the very same point, bit 2 marks it as collapsed, and the mesh and
        // normals treat it apart.
        if (IsCreasePoint(A, DirA, c.PointA) && IsCreasePoint(B, DirB, c.PointB)) {
            c.CurveKind = 2;
            FxVector pa = SectionPointWorld(A, DirA, c.PointA);
            FxVector pb = SectionPointWorld(B, DirB, c.PointB);
            if (pa.x == pb.x && pa.y == pb.y && pa.z == pb.z)
                c.CurveFlags |= 2;
        }
        // The curve's distance from the reference side as a fraction of the full width: 2 m out of
        // 8 m gives 16384.
        int32_t sA = Div16(static_cast<int64_t>(latA(i)) - refA, wA);
        int32_t sB = Div16(static_cast<int64_t>(latB(i)) - refB, wB);
        float alphaA =
            std::clamp(SectionPointAngle(A, DirA, c.PointA) + c.AngleOffsetA, -maxAngle, maxAngle);
        float alphaB =
            std::clamp(SectionPointAngle(B, DirB, c.PointB) + c.AngleOffsetB, -maxAngle, maxAngle);
        // std::clamp lets NaN through, so it is caught here and read as no angle.
        if (alphaA != alphaA)
            alphaA = 0.0f;
        if (alphaB != alphaB)
            alphaB = 0.0f;
        float mA = SectionPointSlope(A, DirA, c.PointA) + c.SlopeOffsetA;
        // End B's own slope enters with its sign reversed, as its axis did, so that both slopes
        // are measured from A toward B. The offset is added as it stands.
        float mB = c.SlopeOffsetB - SectionPointSlope(B, DirB, c.PointB);
        Cubic lateral;
        if (c.CurveKind == 0) {
            // V = (E + s WidthB) - (S + s WidthA), in metres.
            auto vAt = [&](int32_t s, float& vx, float& vy) {
                vx = static_cast<float>(static_cast<int64_t>(E.x) + Mul(s, WidthB.x) - S.x -
                                        Mul(s, WidthA.x)) /
                     65536.0f;
                vy = static_cast<float>(static_cast<int64_t>(E.y) + Mul(s, WidthB.y) - S.y -
                                        Mul(s, WidthA.y)) /
                     65536.0f;
            };
            float vax, vay, vbx, vby;
            vAt(sA, vax, vay);
            vAt(sB, vbx, vby);
            // The lateral slopes are chosen so that each curve crosses its section at the wanted
            // angle. The travel along the surface is V plus slope times width, and the slope makes
            // its part along the section's axis equal to -tan(angle) |V|. With an angle of 0 the
            // curve leaves at a right angle, and when V already stands square to the section the
            // slope is 0.
            float uax = AxisA.x / 65536.0f, uay = AxisA.y / 65536.0f;
            float ubx = -AxisB.x / 65536.0f, uby = -AxisB.y / 65536.0f;
            float sumA = vax * uax + vay * uay + DetTan(alphaA) * std::sqrt(vax * vax + vay * vay);
            float sumB = vbx * ubx + vby * uby - DetTan(alphaB) * std::sqrt(vbx * vbx + vby * vby);
            float wAm = wA / 65536.0f, wBm = wB / 65536.0f;
            // The division turns metres per unit of t into a share of the width, the unit of the
            // lateral cubic; with no width there is no such share.
            int32_t dA = wAm != 0.0f ? RoundToInt(-sumA * 65536.0f / wAm) : 0;
            int32_t dB = wBm != 0.0f ? RoundToInt(sumB * 65536.0f / wBm) : 0;
            CurveCoeffs(lateral, sA, sB, dA, dB);
        } else {
            // Other kinds are fixed by their end values alone.
            CurveInit(lateral, sA, sB);
        }
        StoreCubic(c.LateralCurve, lateral);
        int32_t zA = SectionPointWorld(A, DirA, c.PointA).z;
        int32_t zB = SectionPointWorld(B, DirB, c.PointB).z;
        Cubic height;
        if (c.CurveKind == 2) {
            CurveInit(height, zA, zB);
        } else {
            int32_t ax = Wrap(S.x + static_cast<int64_t>(Mul(sA, WidthA.x)));
            int32_t ay = Wrap(S.y + static_cast<int64_t>(Mul(sA, WidthA.y)));
            int32_t bx = Wrap(E.x + static_cast<int64_t>(Mul(sB, WidthB.x)));
            int32_t by = Wrap(E.y + static_cast<int64_t>(Mul(sB, WidthB.y)));
            // The cubic wants the height change per whole surface, so the slope is multiplied by
            // the horizontal distance between the curve's ends: 5 percent over 100 m gives 5 m, or
            // 327680.
            float L = static_cast<float>(IntLength2(Wrap(static_cast<int64_t>(bx) - ax),
                                                    Wrap(static_cast<int64_t>(by) - ay)));
            CurveCoeffs(height, zA, zB, RoundToInt(L * mA), RoundToInt(L * mB));
        }
        StoreCubic(c.HeightCurve, height);
    }

    // Levels of detail; a segment length that is not a positive number gives one subdivision.
    float segments = SegmentLength > 0.0f ? SurfaceLength / 65536.0f / SegmentLength : 1.0f;
    // The upper limit is that of the 16-bit Subdivisions field, and at least one subdivision
    // remains for very short surfaces.
    int n = segments >= 32767.0f ? 32767 : std::max(1, RoundToInt(segments));
    auto level = [this](int i, int subdivisions, int32_t far) {
        Lods[i].Subdivisions = static_cast<int16_t>(subdivisions);
        Lods[i].FarDistance = far;
    };
    if (n <= 2) {
        LodCount = 1;
        level(0, n, 0x40000000);
    } else if (n <= 5) {
        LodCount = 2;
        level(0, n, 0x400000);
        level(1, std::max(1, n >> 2), 0x40000000);
    } else {
        // A surface of 90 m with 10 m segments has 9 subdivisions and gets levels of 9, 4 and 2,
        // used up to 64 m, 256 m and 16384 m.
        LodCount = 3;
        level(0, n, 0x400000);
        level(1, n >> 1, 0x1000000);
        level(2, std::max(1, n >> 2), 0x40000000);
    }

    // Without curves there are no mesh rows to take a box from, so the bounds are the midpoint.
    if (CurveCount == 0) {
        MinX = MaxX = X;
        MinY = MaxY = Y;
        MinZ = MaxZ = 0;
        Centre = {X, Y, 0};
        return;
    }
    // Mode 3 finds the box and its centre, and mode 4 measures the radius from that centre, so the
    // order cannot be swapped. Both use level 0, the finest.
    CreateLodInstance(0, 3);
    CreateLodInstance(0, 4);
    // The probe's constants (their bands are allocated) are made here, at load, so that no
    // race step allocates; after Read or FreeModel the first probe makes them.
    MakeProbeConstants(*this);
}

// Makes the vertex rows of a level and uses them by mode: 3 sets the box, 4 sets the radius, and
// other modes build a mesh through the renderer. Mode 0 also fits textures to the strip width. An
// unknown level or a surface without curves does nothing.
void CurveSurface::CreateLodInstance(int level, int mode)
{
    if (level < 0 || level >= LodCount || CurveCount == 0)
        return;
    const int n = Lods[level].Subdivisions;
    const int cc = CurveCount;
    const int total = (n + 1) * cc;
    std::vector<FxVector> rows(total);
    SurfaceMeshRows(*this, n, rows.data());
    if (mode == 3) {
        MinX = MaxX = rows[0].x;
        MinY = MaxY = rows[0].y;
        MinZ = MaxZ = rows[0].z;
        for (int i = 1; i < total; ++i) {
            MinX = std::min(MinX, rows[i].x);
            MaxX = std::max(MaxX, rows[i].x);
            MinY = std::min(MinY, rows[i].y);
            MaxY = std::max(MaxY, rows[i].y);
            MinZ = std::min(MinZ, rows[i].z);
            MaxZ = std::max(MaxZ, rows[i].z);
        }
        Centre = {Wrap((static_cast<int64_t>(MinX) + MaxX) / 2),
                  Wrap((static_cast<int64_t>(MinY) + MaxY) / 2),
                  Wrap((static_cast<int64_t>(MinZ) + MaxZ) / 2)};
        return;
    }
    if (mode == 4) {
        // The radius is the distance from the box centre to the farthest vertex, which cannot
        // exceed half the box's diagonal by more than rounding. The squares are summed in metres,
        // hence the factor of 65536 after the root.
        float maxSq = 0.0f;
        for (int i = 0; i < total; ++i) {
            FxVector d = {Wrap(static_cast<int64_t>(rows[i].x) - Centre.x),
                          Wrap(static_cast<int64_t>(rows[i].y) - Centre.y),
                          Wrap(static_cast<int64_t>(rows[i].z) - Centre.z)};
            MaxLengthSq(maxSq, d);
        }
        Radius = RoundToInt(std::sqrt(maxSq) * 65536.0f);
        return;
    }

    // A drawable level. Transparent strips send the surface to the alpha tree.
    for (int k = 0; k < StripCount; ++k) {
        const WorldMaterial* m = StripMaterials ? StripMaterials[k] : nullptr;
        if (!m)
            continue;
        if (m->DrawFlags & 1)
            DrawMode = (SurfaceFlags & 0x20) ? DRAW_ALPHA_FRONT : DRAW_ALPHA_SORTED;
        if (m->DrawFlags & 2)
            DrawFlag2 = 1;
    }
    // The draw mode above is set even when there is no renderer to build the mesh.
    if (!MeshRender.BuildSurfaceMesh)
        return;

    std::vector<float> fitWidths;
    if (mode == 0) {
        // A fitted texture spans the strip's wider end.
        fitWidths.assign(StripCount, 0.0f);
        auto span = [&](int row, int a, int b) {
            const FxVector& p = rows[row * cc + a];
            const FxVector& q = rows[row * cc + b];
            return FxDistance(p, q);
        };
        for (int k = 0; k < StripCount; ++k) {
            const SurfaceStrip& strip = Strips[k];
            // A strip without fitting keeps the width 0 it was given. Curve numbers are tested
            // too, because they index into the rows.
            if (strip.StripTextureFit == 0 || strip.StripCurveA >= cc || strip.StripCurveB >= cc)
                continue;
            fitWidths[k] = std::max(span(0, strip.StripCurveA, strip.StripCurveB),
                                    span(n, strip.StripCurveA, strip.StripCurveB));
        }
    }
    // Two normals for each strip in each row, one per side, so one row takes 2 * StripCount
    // entries.
    std::vector<Vec3> normals(static_cast<size_t>(n + 1) * 2 * StripCount);
    for (int i = 0; i <= n; ++i) {
        int32_t t = static_cast<int32_t>((static_cast<int64_t>(i) << 16) / n);
        SurfaceNormals(*this, t, normals.data() + static_cast<size_t>(i) * 2 * StripCount);
    }

    SurfaceMeshInput input;
    input.Surface = this;
    input.Level = level;
    input.Subdivisions = n;
    input.Rows = rows.data();
    input.Normals = normals.data();
    input.FitWidths = fitWidths.empty() ? nullptr : fitWidths.data();
    input.Light = LightLevelFor(*this, level);
    input.SegmentLength = SurfaceLength / 65536.0f / n;
    input.TextureLength = TextureLength;
    // Neighbouring levels overlap by 5 percent on both sides of the switch: level 0 reaches 67.2 m
    // instead of 64 m, and level 1 begins at 60.8 m. Without the overlap a surface right at the
    // limit could fall between two levels.
    input.FarDistance = RoundToInt(Lods[level].FarDistance * 1.05f);
    input.NearDistance = level > 0 ? RoundToInt(Lods[level - 1].FarDistance * 0.95f) : 0;
    input.Mode = mode;
    LodInstance = MeshRender.BuildSurfaceMesh(input);
}

// Fills (n + 1) * CurveCount points, row by row from section A to section B. The caller provides
// the room; when n is below 1 or the surface is unlinked, the array is left untouched.
void SurfaceMeshRows(const CurveSurface& s, int n, FxVector* rows)
{
    int cc = s.CurveCount;
    if (n < 1 || cc == 0 || !s.SectionA || !s.SectionB)
        return;
    for (int c = 0; c < cc; ++c) {
        // The first and last rows are the section points themselves and not the cubics' values, so
        // rounding cannot open a gap at the sections.
        rows[c] = SectionPointWorld(*s.SectionA, s.DirA, s.Curves[c].PointA);
        rows[n * cc + c] = SectionPointWorld(*s.SectionB, s.DirB, s.Curves[c].PointB);
    }
    FxVector dE = {Wrap(static_cast<int64_t>(s.EdgeEnd.x) - s.EdgeStart.x),
                   Wrap(static_cast<int64_t>(s.EdgeEnd.y) - s.EdgeStart.y), 0};
    FxVector dW = {Wrap(static_cast<int64_t>(s.WidthB.x) - s.WidthA.x),
                   Wrap(static_cast<int64_t>(s.WidthB.y) - s.WidthA.y), 0};
    for (int i = 1; i < n; ++i) {
        int32_t t = static_cast<int32_t>((static_cast<int64_t>(i) << 16) / n);
        int32_t wx = Wrap(s.WidthA.x + static_cast<int64_t>(Mul(t, dW.x)));
        int32_t wy = Wrap(s.WidthA.y + static_cast<int64_t>(Mul(t, dW.y)));
        for (int c = 0; c < cc; ++c) {
            const SurfaceCurve& cv = s.Curves[c];
            // A collapsed curve stays at its one point, so each row copies the row before, going
            // back to the section point in row 0.
            if (cv.CurveFlags & 2) {
                rows[i * cc + c] = rows[(i - 1) * cc + c];
                continue;
            }
            int32_t sv = CubicEval(AsCubic(cv.LateralCurve), t);
            int32_t z = CubicEval(AsCubic(cv.HeightCurve), t);
            rows[i * cc + c] = {
                Wrap(s.EdgeStart.x + static_cast<int64_t>(Mul(t, dE.x)) + Mul(sv, wx)),
                Wrap(s.EdgeStart.y + static_cast<int64_t>(Mul(t, dE.y)) + Mul(sv, wy)), z};
        }
    }
}

// Gives two unit normals per strip at t: entry 2i for the side of curve A and 2i + 1 for curve B.
// It works in float metres, and each normal is the cross product of the direction across the strip
// and the direction along the curve.
void SurfaceNormals(const CurveSurface& s, int32_t t, Vec3* out)
{
    int cc = s.CurveCount;
    const float k = 1.0f / 65536.0f;
    float dEx = static_cast<float>(static_cast<int64_t>(s.EdgeEnd.x) - s.EdgeStart.x) * k;
    float dEy = static_cast<float>(static_cast<int64_t>(s.EdgeEnd.y) - s.EdgeStart.y) * k;
    float dWx = static_cast<float>(static_cast<int64_t>(s.WidthB.x) - s.WidthA.x) * k;
    float dWy = static_cast<float>(static_cast<int64_t>(s.WidthB.y) - s.WidthA.y) * k;
    float tf = t * k;
    float Wx = s.WidthA.x * k + tf * dWx, Wy = s.WidthA.y * k + tf * dWy;
    std::vector<float> sv(cc), sd(cc), zv(cc), zd(cc);
    for (int c = 0; c < cc; ++c) {
        Cubic lat = AsCubic(s.Curves[c].LateralCurve), h = AsCubic(s.Curves[c].HeightCurve);
        sv[c] = CubicEval(lat, t) * k;
        sd[c] = CubicSlope(lat, t) * k;
        zv[c] = CubicEval(h, t) * k;
        zd[c] = CubicSlope(h, t) * k;
    }
    // A vector without length becomes straight up, so the result is always usable as a normal.
    auto normalise = [](Vec3& v) {
        float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (l > 0.0f)
            v = {v.x / l, v.y / l, v.z / l};
        else
            v = {0.0f, 0.0f, 1.0f};
    };
    for (int i = 0; i < s.StripCount; ++i) {
        int a = s.Strips[i].StripCurveA, b = s.Strips[i].StripCurveB;
        // Up is the default and remains for strips with no extent at this t and for the sides that
        // lie on a collapsed curve.
        out[2 * i] = out[2 * i + 1] = {0.0f, 0.0f, 1.0f};
        float ds = sv[b] - sv[a], dz = zv[b] - zv[a];
        if (ds == 0.0f && dz == 0.0f)
            continue;
        // From curve A to curve B: the difference of the lateral fractions times the width at t,
        // with the height difference as z.
        Vec3 C = {ds * Wx, ds * Wy, dz};
        int ends[2] = {a, b};
        for (int side = 0; side < 2; ++side) {
            int c = ends[side];
            if (s.Curves[c].CurveFlags & 2)
                continue;
            // The derivative by t of edge + s(t) * width(t). The product rule gives the width
            // times the slope of s, plus s times the change in width, which is why s and t * slope
            // appear together.
            Vec3 T = {dEx + s.WidthA.x * k * sd[c] + dWx * (sv[c] + tf * sd[c]),
                      dEy + s.WidthA.y * k * sd[c] + dWy * (sv[c] + tf * sd[c]), zd[c]};
            // For a strip running toward +x and a surface running toward +y this gives +z.
            // Swapping a strip's two curves turns its normal over.
            Vec3 n = {C.y * T.z - C.z * T.y, C.z * T.x - C.x * T.z, C.x * T.y - C.y * T.x};
            normalise(n);
            out[2 * i + side] = n;
        }
    }
    // Curves with flag bit 0 are smoothed: all strip sides that meet on the curve get the average
    // of their normals. The vectors summed have unit length, so a narrow strip counts as much as a
    // wide one. This has to follow the loop above, which fills in every strip first.
    for (int c = 0; c < cc; ++c) {
        if (!(s.Curves[c].CurveFlags & 1))
            continue;
        Vec3 sum = {0, 0, 0};
        bool any = false;
        for (int i = 0; i < s.StripCount; ++i)
            for (int side = 0; side < 2; ++side)
                if ((side ? s.Strips[i].StripCurveB : s.Strips[i].StripCurveA) == c) {
                    const Vec3& n = out[2 * i + side];
                    sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
                    any = true;
                }
        if (!any)
            continue;
        normalise(sum);
        for (int i = 0; i < s.StripCount; ++i)
            for (int side = 0; side < 2; ++side)
                if ((side ? s.Strips[i].StripCurveB : s.Strips[i].StripCurveA) == c)
                    out[2 * i + side] = sum;
    }
}

// --- Queries ---

int CurveSurface::SurfaceInReach(int32_t x, int32_t y, int32_t margin)
{
    // Tests the two end lines alone, each through one edge point. The axis of end A is reversed so
    // that the inside of both lines is the surface; how far the point lies to the side is not
    // looked at.
    return SideDist(x, y, EdgeEnd, AxisB.x, AxisB.y) <= margin &&
           SideDist(x, y, EdgeStart, -AxisA.x, -AxisA.y) <= margin;
}

// The word packs the pattern in its low byte, the amplitude in the next and the cell size in the
// third as a power of two: 16 stands for 1 m and 20 for 16 m.
int32_t SurfaceBump(const CurveSurface& s, uint32_t word, int32_t t, const FxVector& p)
{
    int mode = word & 0xFF;
    int amplitude = (word >> 8) & 0xFF;
    int shift = (word >> 16) & 0xFF;
    // Below 16 the row shift further down would be negative, and above 31 the cell no longer fits
    // the 32-bit mask.
    if (shift < 16 || shift > 31)
        return 0;
    int64_t cell = int64_t(1) << shift;
    // Rounded to a whole number of cells, at least one, so the pattern ends cleanly at the far
    // section: 90 m with 16 m cells gives 6.
    int64_t cells = std::max<int64_t>(1, (s.SurfaceLength + cell / 2) / cell);
    if (mode == 1) {
        // A triangle wave: the phase rises to 0x8000 in mid cell and is folded back after that.
        // The peak is 64 times the amplitude, so amplitude 10 reaches 640, about 1 cm.
        int64_t phase = (static_cast<int64_t>(t) * cells) & 0xFFFF;
        if (phase > 0x8000)
            phase = 0x10000 - phase;
        return static_cast<int32_t>(((phase << 7) * amplitude) >> 16);
    }
    if (mode == 2) {
        // The index runs through the ramp table during the first cell and is past 255 beyond it,
        // so this gives one hump at the start of the surface and nothing afterwards.
        int64_t index = (static_cast<int64_t>(t) * cells) >> 8;
        if (index < 0 || index > 255)
            return 0;
        return BumpRamp[index] * amplitude;
    }
    // The remaining modes read the height tile by world position, not by t, so the pattern runs on
    // unbroken from one surface to the next. The mask wraps it every cell, and the shifts leave 8
    // bits each for column and row.
    uint32_t mask = static_cast<uint32_t>((int64_t(1) << shift) - 1);
    uint32_t col = (static_cast<uint32_t>(p.x) & mask) >> (shift - 8);
    uint32_t row = ((static_cast<uint32_t>(p.y) & mask) >> (shift - 16)) & 0xFF00;
    return BumpHeights[(row | col) & 0xFFFF] * amplitude;
}

namespace {

// The range of Mul(c, x) over x in [lo, hi] (0 <= lo <= hi <= 65536): the product's floor
// moves one way with x, and stays within 32 bits for such x.
void MulRange(int64_t c, int64_t lo, int64_t hi, int64_t& outLo, int64_t& outHi)
{
    // With a negative factor the two ends change places, hence the min and max: -65536 over 0 to
    // 8192 gives -8192 to 0.
    int64_t a = (c * lo) >> 16, b = (c * hi) >> 16;
    outLo = std::min(a, b);
    outHi = std::max(a, b);
}

// The range of CurveValue(c, t) over t in [t0, t1] (0 <= t0 <= t1 <= 65536), term by term
// with its own rounding; false when the sum could leave 32 bits (CurveValue then wraps).
bool CurveRange(const int32_t c[4], int32_t t0, int32_t t1, int32_t& lo, int32_t& hi)
{
    // The powers are rounded down in the same steps as when a curve is evaluated, and for t from 0
    // up they grow with t, so the two ends bound them.
    int64_t t2lo = (static_cast<int64_t>(t0) * t0) >> 16;
    int64_t t2hi = (static_cast<int64_t>(t1) * t1) >> 16;
    int64_t t3lo = (t2lo * t0) >> 16, t3hi = (t2hi * t1) >> 16;
    int64_t l3, h3, l2, h2, l1, h1;
    MulRange(c[0], t3lo, t3hi, l3, h3);
    MulRange(c[1], t2lo, t2hi, l2, h2);
    MulRange(c[2], t0, t1, l1, h1);
    // Adding the extremes of each term may give a wider range than the curve really covers, but
    // not a narrower one, which is what the band tests need.
    int64_t l = l3 + l2 + l1 + c[3], h = h3 + h2 + h1 + c[3];
    if (l < INT32_MIN || h > INT32_MAX)
        return false;
    lo = static_cast<int32_t>(l);
    hi = static_cast<int32_t>(h);
    return true;
}

// Divides t into equal bands and keeps, for each band and solid strip, the range of its laterals
// and heights. The first loop stores exact 64-bit ranges for ProbeSurface, the second a packed
// 32-bit form for StripsNear.
void MakeStripBands(CurveSurface& s)
{
    CurveSurface::ProbeConstants& q = s.Probe;
    constexpr int bands = CurveSurface::PROBE_BANDS;
    delete[] q.Bands;
    q.Bands = new CurveSurface::StripBand[std::max(q.SolidCount, 1) * bands];
    for (int b = 0; b < bands; ++b) {
        // The upper end belongs to the band, so t = 65536 is covered by the last one and a value
        // on a border by both.
        int32_t t0 = b * (65536 / bands), t1 = t0 + 65536 / bands;
        for (int j = 0; j < q.SolidCount; ++j) {
            const SurfaceStrip& st = s.Strips[q.Solid[j]];
            const SurfaceCurve &ca = s.Curves[st.StripCurveA], &cb = s.Curves[st.StripCurveB];
            int32_t saLo, saHi, sbLo, sbHi, zaLo, zaHi, zbLo, zbHi;
            CurveSurface::StripBand& band = q.Bands[b * q.SolidCount + j];
            band.Valid = CurveRange(ca.LateralCurve, t0, t1, saLo, saHi) &&
                         CurveRange(cb.LateralCurve, t0, t1, sbLo, sbHi) &&
                         CurveRange(ca.HeightCurve, t0, t1, zaLo, zaHi) &&
                         CurveRange(cb.HeightCurve, t0, t1, zbLo, zbHi);
            if (!band.Valid)
                continue;
            band.SaLo = saLo;
            band.SaHi = saHi;
            // The smallest difference pairs the lowest B with the highest A. The two curves are
            // taken as independent, which can only widen the range.
            band.DsLo = static_cast<int64_t>(sbLo) - saHi;
            band.DsHi = static_cast<int64_t>(sbHi) - saLo;
            band.ZLo = std::min(zaLo, zbLo);
            band.ZHi = std::max(zaHi, zbHi);
        }
    }
    // Rounded up to a multiple of four, since StripsNear loads four values at a time: 5 strips
    // take 8 places, and the unused ones are zero.
    q.BandRow = (std::max(q.SolidCount, 1) + 3) / 4 * 4;
    delete[] q.BandRows;
    q.BandRows = new int32_t[4 * q.BandRow * bands]();
    // Saturating cannot rule out a strip by mistake: no 32-bit position lies above INT32_MAX or
    // below INT32_MIN, so such a limit simply excludes nothing.
    auto widen = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    for (int b = 0; b < bands; ++b) {
        int32_t* row = q.BandRows + 4 * q.BandRow * b;
        q.BandValid[b] = true;
        q.BandSpan[b] = 0;
        for (int j = 0; j < q.SolidCount; ++j) {
            const CurveSurface::StripBand& band = q.Bands[b * q.SolidCount + j];
            // One strip without a usable range spoils the packed test for the whole band, as the
            // test has to speak for all strips at once.
            q.BandValid[b] = q.BandValid[b] && band.Valid;
            row[j] = band.ZHi;
            row[q.BandRow + j] = band.ZLo;
            // The farthest lateral value either curve can have: A's highest, plus the difference
            // when B lies beyond it. The line below does the same for the lowest.
            row[2 * q.BandRow + j] = widen(band.SaHi + std::max<int64_t>(0, band.DsHi));
            row[3 * q.BandRow + j] = widen(band.SaLo + std::min<int64_t>(0, band.DsLo));
            // The largest magnitude in the band, which BandOutOfReach uses to show that its
            // products cannot overflow.
            for (int64_t v : {int64_t(band.SaLo), int64_t(band.SaHi), band.DsLo, band.DsHi})
                q.BandSpan[b] = std::max<int64_t>(q.BandSpan[b], std::llabs(v));
        }
    }
}

#if defined(__SSE2__)
// The strips of a band that a first look cannot pass over, as bits (strip j at bit j), four
// strips at a time. A strip is passed over when the segment's lowest end less reach lies
// above its highest point (zLow > ZHi), its highest end plus reach below its lowest point
// (ZLo > zHigh), or the probe's across position less a margin beyond the strip's highest
// lateral value (sLow > the highest) or plus the margin short of its lowest (the lowest >
// sHigh).
uint64_t StripsNear(const CurveSurface::ProbeConstants& pc, int band, int32_t zLow, int32_t zHigh,
                    int32_t sLow, int32_t sHigh)
{
    const int32_t* row = pc.BandRows + 4 * pc.BandRow * band;
    const int n = pc.BandRow;
    const __m128i zl = _mm_set1_epi32(zLow), zh = _mm_set1_epi32(zHigh);
    const __m128i sl = _mm_set1_epi32(sLow), sh = _mm_set1_epi32(sHigh);
    auto at = [&](int k, int j) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k * n + j));
    };
    uint64_t near = 0;
    for (int j = 0; j < pc.SolidCount; j += 4) {
        const __m128i out = _mm_or_si128(
            _mm_or_si128(_mm_cmpgt_epi32(zl, at(0, j)), _mm_cmpgt_epi32(at(1, j), zh)),
            _mm_or_si128(_mm_cmpgt_epi32(sl, at(2, j)), _mm_cmpgt_epi32(at(3, j), sh)));
        // movemask sets a bit for each strip that is out; the inversion leaves the near ones,
        // moved to their places in the result.
        near |= static_cast<uint64_t>(~_mm_movemask_ps(_mm_castsi128_ps(out)) & 15) << j;
    }
    // The zero padding after the last strip may look near, so its bits are cleared. With 64 strips
    // there is no padding in the mask, and a shift by 64 would be undefined.
    if (pc.SolidCount < 64)
        near &= (uint64_t(1) << pc.SolidCount) - 1;
    return near;
}
#endif

// The band test of ProbeSurface (the box test on the strips' bands below) before the width's
// root and the divisions of its direction: true only when every solid strip of the band is
// out of reach for every width w and across share Dh that the estimates below allow, so
// that the exact test would turn the probe away as well; false when it cannot tell.
//
// The estimates: s is Wx^2 + Wy^2 to within 2^-21 and the reciprocal root instruction is
// within 1.5 * 2^-12, so s r is the true root to within 2^-11; w, the root rounded to float and
// to an integer, lies within 0.5 + root * 2^-24 of it, inside [wLo, wHi]. With w at least 1000,
// Dh (two truncated quotients and two floors) lies within (|D.x| + |D.y|) 2^-9 + 2 of
// (D.x Wx + D.y Wy) r; the margin taken is four times that. 1 / w is below r (1 + 2^-9).
// reach grows with |Dh| and w, so the largest they allow gives a reach no smaller than the
// exact test's. The instruction's bits differ from one processor to another; only its
// documented error is relied on, so the probe's answer is the same on every machine.
bool BandOutOfReach(const CurveSurface::ProbeConstants& pc, int band, int32_t Wx, int32_t Wy,
                    const FxVector& D, int64_t zP, int32_t sP)
{
#if defined(__SSE2__)
    // More than 64 strips do not fit the bit mask of StripsNear, so the exact test has to decide.
    if (!pc.BandValid[band] || pc.SolidCount > 64 || pc.BandSpan[band] >= (int64_t(1) << 32))
        return false;
    const int64_t dSum =
        std::llabs(static_cast<int64_t>(D.x)) + std::llabs(static_cast<int64_t>(D.y));
    if (dSum >= (int64_t(1) << 30))
        return false;
    const float fx = static_cast<float>(Wx), fy = static_cast<float>(Wy);
    const float s = fx * fx + fy * fy;
    // Requires a width of at least 1024 units, 1/64 m; the negated form also turns away NaN.
    if (!(s >= 1048576.0f))
        return false;
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
    const double root = static_cast<double>(s * r);
    // Brackets the true width by 1/512 on each side and two units more: an estimate of 655360 (10
    // m) gives 654078 to 656642.
    const int64_t wLo = static_cast<int64_t>(root * (1.0 - 1.0 / 512.0)) - 2;
    const int64_t wHi = static_cast<int64_t>(root * (1.0 + 1.0 / 512.0)) + 2;
    if (wHi >= (int64_t(1) << 31) || wLo < 1000)
        return false;
    const float along = (static_cast<float>(D.x) * fx + static_cast<float>(D.y) * fy) * r;
    const int64_t alongInt = static_cast<int64_t>(along);
    const int64_t dm = (dSum >> 7) + 8;
    const int64_t dhAbs = std::max(std::llabs(alongInt - dm), std::llabs(alongInt + dm));
    // The same formula as reach in ProbeSurface, fed with the largest values allowed; the two must
    // be changed together.
    const int64_t reach = 2048 + ((dhAbs + std::llabs(static_cast<int64_t>(D.z)) + wHi) >> 15);
    // Every product of the band test within 32 bits: |sP| plus the band's greatest lateral
    // magnitude, times w, below 2^47.
    const uint64_t across =
        static_cast<uint64_t>(std::llabs(static_cast<int64_t>(sP)) + pc.BandSpan[band]);
    if (across * static_cast<uint64_t>(wHi) >= (uint64_t(1) << 47))
        return false;
    // margin w / 65536 is at least reach + |Dh| + 1, which covers the products' floors: a
    // strip whose lateral values sP passes by more than margin is out of reach across.
    const double scaled = static_cast<double>((reach + dhAbs + 1) << 16);
    const int64_t margin =
        static_cast<int64_t>(scaled * static_cast<double>(r) * (1.0 + 1.0 / 64.0)) + 2;
    // The segment runs from P back to P - D, so a positive D.z extends it downward and a negative
    // one upward.
    const int64_t dzLo = std::min<int64_t>(0, D.z), dzHi = std::max<int64_t>(0, D.z);
    const int64_t zLow = zP - dzHi - reach, zHigh = zP - dzLo + reach;
    const int64_t sLow = sP - margin, sHigh = sP + margin;
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(zLow) || !fits(zHigh) || !fits(sLow) || !fits(sHigh))
        return false;
    return StripsNear(pc, band, static_cast<int32_t>(zLow), static_cast<int32_t>(zHigh),
                      static_cast<int32_t>(sLow), static_cast<int32_t>(sHigh)) == 0;
#else
    (void)pc, (void)band, (void)Wx, (void)Wy, (void)D, (void)zP, (void)sP;
    // Without SSE2 this test cannot tell, and the exact band test gives the answer.
    return false;
#endif
}

// Gathers what a probe needs and what does not depend on the probed point. It needs the edges,
// widths and cubics of ComputeBounds, and is also called by the first probe that finds Ready
// cleared.
void MakeProbeConstants(CurveSurface& s)
{
    CurveSurface::ProbeConstants& q = s.Probe;
    const FxVector& S = s.EdgeStart;
    const float k = 1.0f / 65536.0f;
    q.DEx = static_cast<float>(static_cast<int64_t>(s.EdgeEnd.x) - S.x) * k;
    q.DEy = static_cast<float>(static_cast<int64_t>(s.EdgeEnd.y) - S.y) * k;
    q.dWx = static_cast<float>(static_cast<int64_t>(s.WidthB.x) - s.WidthA.x) * k;
    q.dWy = static_cast<float>(static_cast<int64_t>(s.WidthB.y) - s.WidthA.y) * k;
    q.WAx = s.WidthA.x * k;
    q.WAy = s.WidthA.y * k;
    // The factor of t squared in the probe's equation. It vanishes when the width keeps its
    // direction and size, or changes along the edge's own direction.
    q.Qa = q.DEx * q.dWy - q.DEy * q.dWx;
    // Picks the larger component of the width at A, so that the probe divides by the larger
    // number.
    q.AlongX = std::fabs(q.WAy) < std::fabs(q.WAx);
    q.dE = {Wrap(static_cast<int64_t>(s.EdgeEnd.x) - S.x),
            Wrap(static_cast<int64_t>(s.EdgeEnd.y) - S.y), 0};
    q.dW = {Wrap(static_cast<int64_t>(s.WidthB.x) - s.WidthA.x),
            Wrap(static_cast<int64_t>(s.WidthB.y) - s.WidthA.y), 0};
    // Strips name curves by a byte, so 256 entries cover all indices. Used lists each curve once,
    // however many solid strips share it.
    bool used[256] = {};
    q.SolidCount = 0;
    for (int i = 0; i < s.StripCount; ++i)
        if (s.Strips[i].StripSolid) {
            used[s.Strips[i].StripCurveA] = used[s.Strips[i].StripCurveB] = true;
            q.Solid[q.SolidCount++] = static_cast<uint8_t>(i);
        }
    q.UsedCount = 0;
    for (int i = 0; i < s.CurveCount; ++i)
        if (used[i])
            q.Used[q.UsedCount++] = static_cast<uint8_t>(i);
    // Uses the list of solid strips just made. Ready is set last, when everything is in place.
    MakeStripBands(s);
    q.Ready = true;
}

}  // namespace

// Finds where the step D that ended at P crossed a solid strip from above. It solves for t and the
// place across, turns away distant points with the cheap tests, and then checks the strips one by
// one. A hit counts only if it is deeper than record.HitDepth, so one record can be passed through
// several surfaces and keeps the deepest. It returns 1 when the record was filled and 0 otherwise.
int CurveSurface::ProbeSurface(const FxVector& P, const FxVector& D, ContactProbe& record,
                               int32_t* bumpKey, int32_t* bumpBlend, int32_t* bumpValue)
{
    if (CurveCount == 0 || StripCount == 0 || SurfaceLength <= 0)
        return 0;
    // Lets a point stand up to 655 units, about 1 cm, beyond either end line, so that none slips
    // through between two surfaces.
    if (SideDist(P.x, P.y, EdgeEnd, AxisB.x, AxisB.y) > 655 ||
        SideDist(P.x, P.y, EdgeStart, -AxisA.x, -AxisA.y) > 655)
        return 0;
    if (!Probe.Ready)
        MakeProbeConstants(*this);
    const ProbeConstants& pc = Probe;
    // Every way out before the end leaves the record as it was: a surface without solid
    // strips can turn the probe away first.
    if (pc.SolidCount == 0)
        return 0;
    const FxVector& S = EdgeStart;
    const float k = 1.0f / 65536.0f;
    float Rx = static_cast<float>(static_cast<int64_t>(P.x) - S.x) * k;
    float Ry = static_cast<float>(static_cast<int64_t>(P.y) - S.y) * k;
    const float DEx = pc.DEx, DEy = pc.DEy, dWx = pc.dWx, dWy = pc.dWy;
    const float WAx = pc.WAx, WAy = pc.WAy;
    auto cross = [](float ax, float ay, float bx, float by) { return ax * by - ay * bx; };
    const float qa = pc.Qa;
    // P lies on the cross line at t when P - S - t dE is parallel to WidthA + t dW. Setting their
    // cross product to zero gives qa t^2 + qb t + qc = 0.
    float qb = cross(DEx, DEy, WAx, WAy) - cross(Rx, Ry, dWx, dWy);
    float qc = -cross(Rx, Ry, WAx, WAy);
    float tf;
    // When qa is close to zero the equation is practically linear, and dividing by it would blow
    // up the result.
    if (std::fabs(qa) >= 0.001f) {
        float disc = qb * qb - 4.0f * qa * qc;
        if (!(disc >= 0.001f))
            return 0;
        tf = -(qb + std::sqrt(disc)) / (2.0f * qa);
    } else if (std::fabs(qb) >= 0.001f) {
        tf = -qc / qb;
    } else {
        return 0;
    }
    // Keeps t in a range that converts to 16.16, and drops NaN too.
    if (!(tf > -2.0f && tf < 2.0f))
        return 0;
    int32_t t = RoundToInt(tf * 65536.0f);

    // Where P lies across the surface (16.16 of the width), and one metre in those units:
    // neither needs the curves, so a probe beside the surface is turned away before any
    // curve is evaluated.
    float den, num;
    // The lateral fraction s follows from P - S = t dE + s W, solved on the component chosen in
    // AlongX. With 2.5 m left over on a width of 10 m it is 0.25, or 16384.
    if (pc.AlongX) {
        num = Rx - tf * DEx;
        den = tf * dWx + WAx;
    } else {
        num = Ry - tf * DEy;
        den = tf * dWy + WAy;
    }
    if (std::fabs(den) < 0.001f)
        return 0;
    float sPf = num / den * 65536.0f;
    // Outside these limits, or for NaN, the conversion to int would be undefined.
    if (!(sPf > -2.0e9f && sPf < 2.0e9f))
        return 0;
    int32_t sP = RoundToInt(sPf);

    const FxVector& dE = pc.dE;
    const FxVector& dW = pc.dW;
    int32_t Wx = Wrap(WidthA.x + static_cast<int64_t>(Mul(t, dW.x)));
    int32_t Wy = Wrap(WidthA.y + static_cast<int64_t>(Mul(t, dW.y)));
    // Every way out from here to the strips leaves the record as it was, so their order is
    // free: first the strips' bands on estimates of the width and of the probe's share across
    // it, which turn away most body points before the root and the divisions; then the
    // width, which the exact band test needs.
    int64_t zP = P.z;
    // Lowering the point has the effect of raising the road by the current bump, without touching
    // the curves. HitPos below still starts from the real P.z.
    if (bumpValue)
        zP -= *bumpValue;
    int64_t dzLo = std::min<int64_t>(0, D.z), dzHi = std::max<int64_t>(0, D.z);
    // The bands cover just the surface's own length, so a t slightly outside goes to the later
    // tests. The min keeps t = 65536 in the last band.
    if (t >= 0 && t <= 65536 &&
        BandOutOfReach(pc, std::min(t / (65536 / PROBE_BANDS), PROBE_BANDS - 1), Wx, Wy, D, zP, sP))
        return 0;
    int64_t w = IntLength2(Wx, Wy);
    if (w <= 255)
        return 0;
    // The unit vector across the surface, and with it the part of the step that goes across; from
    // here on the problem is a flat one of across and height.
    int32_t ux = Div16(Wx, w), uy = Div16(Wy, w);
    int64_t Dh = static_cast<int64_t>(Mul(D.x, ux)) + Mul(D.y, uy);

    // A strip's crossing lies on the probe segment, in the surface's cross plane, and near
    // the strip's own span: within the span test's end tolerance of 128 (16.16 m) along it,
    // and off its line by the rounding of the crossing fraction (|probe| / 65536) and of the
    // strip's normal (width / 65536). A strip whose box, widened by twice that and 1/32 m,
    // the segment's box misses cannot be hit: it is passed over before its heights are
    // evaluated and before the divisions of the exact test. Probes of points clear of the
    // road (most body points) end here.
    const int64_t reach =
        2048 + ((std::llabs(Dh) + std::llabs(static_cast<int64_t>(D.z)) + w) >> 15);
    int64_t dhLo = std::min<int64_t>(0, Dh), dhHi = std::max<int64_t>(0, Dh);

    // The same box test on the ranges the strips' curves keep within t's band: when every
    // solid strip is out of reach for any values in them, nothing is hit, and no curve needs
    // evaluating. Products that could leave 32 bits (where Mul wraps) leave it to the exact
    // test.
    if (t >= 0 && t <= 65536 && w < (int64_t(1) << 31)) {
        const int band = std::min(t / (65536 / PROBE_BANDS), PROBE_BANDS - 1);
        const StripBand* bands = pc.Bands + band * pc.SolidCount;
        auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
        int j = 0;
        // A continue means that this strip is out of reach, a break that it might be hit or cannot
        // be judged. Only when j gets to the end have all strips been ruled out.
        for (; j < pc.SolidCount; ++j) {
            const StripBand& sb = bands[j];
            if (!sb.Valid)
                break;
            if (zP - dzHi > sb.ZHi + reach || zP - dzLo < sb.ZLo - reach)
                continue;
            // A lateral fraction times the width gives metres: P at 0.5 and a highest value of
            // 0.25 on a 10 m width are 2.5 m apart.
            int64_t aLo = ((static_cast<int64_t>(sP) - sb.SaHi) * w) >> 16;
            int64_t aHi = ((static_cast<int64_t>(sP) - sb.SaLo) * w) >> 16;
            int64_t vLo = (sb.DsLo * w) >> 16, vHi = (sb.DsHi * w) >> 16;
            if (!fits(aLo) || !fits(aHi) || !fits(vLo) || !fits(vHi))
                break;
            if (aLo - dhHi > std::max<int64_t>(0, vHi) + reach ||
                aHi - dhLo < std::min<int64_t>(0, vLo) - reach)
                continue;
            break;
        }
        if (j == pc.SolidCount)
            return 0;
    }

    // The cross product of width and edge over the length, roughly the width measured square to
    // the surface. Each quotient is taken by itself, which keeps the products within 64 bits. A
    // value below 256 means too narrow a surface or one that runs the wrong way round.
    int64_t c = (static_cast<int64_t>(Wx) * dE.y) / SurfaceLength -
                (static_cast<int64_t>(Wy) * dE.x) / SurfaceLength;
    if (c < 256)
        return 0;
    // One metre as a fraction of the width: for 10 m, 2^32 / 655360 gives 6553, a tenth of 65536.
    int64_t oneMetre = (int64_t(1) << 32) / c;

    // Curves in use: those named by solid strips. Their lateral values first; the heights only
    // of the strips the segment reaches across.
    int32_t sc[MAX_SURFACE_CURVES * 4 + 4];
    // Strips name curves by a byte: room for every byte value and every curve.
    static_assert(MAX_SURFACE_CURVES * 4 + 4 >= 256);
    int32_t smin = INT32_MAX, smax = INT32_MIN;
    for (int u = 0; u < pc.UsedCount; ++u) {
        const int i = pc.Used[u];
        sc[i] = CurveValue(Curves[i].LateralCurve, t);
        smin = std::min(smin, sc[i]);
        smax = std::max(smax, sc[i]);
    }
    // More than 1 m outside the outermost curves in use, no strip is worth testing.
    if (sP < smin - oneMetre || sP > smax + oneMetre)
        return 0;

    int best = -1;
    int32_t bestF = 0, bestPr = 0, bestLen = 1, bestZa = 0, bestZb = 0;
    for (int j = 0; j < pc.SolidCount; ++j) {
        const int i = pc.Solid[j];
        const SurfaceStrip& st = Strips[i];
        int a = st.StripCurveA, b = st.StripCurveB;
        int64_t ds = static_cast<int64_t>(sc[b]) - sc[a];
        // Where P lies across, measured from curve a, and on the next line the strip's own extent
        // in the same direction, both in 16.16 metres.
        int64_t acrossP = Mul(static_cast<int64_t>(sP) - sc[a], w);
        int64_t svx = Mul(ds, w);
        if (acrossP - dhHi > std::max<int64_t>(0, svx) + reach ||
            acrossP - dhLo < std::min<int64_t>(0, svx) - reach)
            continue;
        // Heights only of the strips the segment reaches across.
        int32_t za = CurveValue(Curves[a].HeightCurve, t);
        int32_t zb = CurveValue(Curves[b].HeightCurve, t);
        int64_t dzRaw = static_cast<int64_t>(zb) - za;
        int64_t zRel = zP - za;
        if (zRel - dzHi > std::max<int64_t>(0, dzRaw) + reach ||
            zRel - dzLo < std::min<int64_t>(0, dzRaw) - reach)
            continue;
        // Brings the height difference into the same unit as ds, a fraction of the width, so that
        // the two form one slope.
        int64_t dz = (dzRaw * 65536) / w;
        int64_t m = std::max(std::llabs(ds), std::llabs(dz));
        if (m == 0)
            continue;
        // The strip's normal, scaled so that its larger part is 1. Despite the names, nx goes with
        // the height and nz with the distance across. A level strip gives 65536 and 0, and h is
        // then simply the height above it.
        int64_t nx = (ds * 65536) / m, nz = (-dz * 65536) / m;
        int64_t h = Mul(zRel, nx) + Mul(acrossP, nz);
        // Only a point below the strip can have crossed it. With curve b on the low side of a, ds
        // is negative and so is the upward part of the normal, which makes the order of the curves
        // decide which side is solid.
        if (h >= 0)
            continue;
        int64_t q = Mul(Dh, nz) + Mul(D.z, nx);
        // The step must go down through the strip, and far enough that its start, h - q, was above
        // it. This also puts f below 1 and avoids dividing by a tiny q.
        if (!(q < -256 && q < h))
            continue;
        // The share of the step to go back from P to reach the strip: h = -1024 and q = -4096 give
        // 16384, a quarter.
        int64_t f = (h * 65536) / q;
        // An equal depth does not replace an earlier hit, so the first strip found wins a tie.
        if (f <= record.HitDepth)
            continue;
        int64_t svy = dzRaw;
        int64_t L = std::max(std::llabs(svx), std::llabs(svy));
        if (L <= 255)
            continue;
        // The crossing point relative to curve a, found by stepping back from P by f times D.
        int64_t xr = acrossP - Mul(f, Dh);
        int64_t xz = zRel - Mul(f, D.z);
        // Products of 16.16 metre values over the strip's own span: kept in range by L.
        int64_t pr = (xr * svx + xz * svy) / L;
        // Both pr and len are divided by the larger side L, so their ratio is the place along the
        // strip. The crossing may lie 128 units past either end, so that a point on a shared edge
        // is not missed by both strips.
        int64_t len = (svx * svx + svy * svy) / L;
        if (len <= 255 || pr < -128 || pr > len + 128)
            continue;
        // Written at once, as the strips still to come are compared with it; from here on the
        // function is bound to return 1.
        record.HitDepth = static_cast<int32_t>(f);
        best = i;
        bestF = static_cast<int32_t>(f);
        bestPr = static_cast<int32_t>(pr);
        bestLen = static_cast<int32_t>(len);
        bestZa = za;
        bestZb = zb;
    }
    if (best < 0)
        return 0;

    const SurfaceStrip& st = Strips[best];
    int a = st.StripCurveA, b = st.StripCurveB;
    // The place of the hit between curve a (0) and curve b (65536).
    int32_t kk = Div16(bestPr, bestLen);
    Cubic si, zi;
    // Blending the coefficients gives the lengthwise curve through the hit point itself, so the
    // normal changes smoothly across the strip instead of jumping from one curve to the other.
    for (int j = 0; j < 4; ++j) {
        int32_t la = Curves[a].LateralCurve[j], lb = Curves[b].LateralCurve[j];
        int32_t ha = Curves[a].HeightCurve[j], hb = Curves[b].HeightCurve[j];
        si.c[j] = Wrap(la + static_cast<int64_t>(Mul(kk, static_cast<int64_t>(lb) - la)));
        zi.c[j] = Wrap(ha + static_cast<int64_t>(Mul(kk, static_cast<int64_t>(hb) - ha)));
    }
    int32_t sVal = CubicEval(si, t);
    int32_t sDer = CubicSlope(si, t);
    int32_t zDer = CubicSlope(zi, t);
    // The same product rule as in SurfaceNormals: the fraction plus t times its slope multiplies
    // the change in width.
    int64_t sPlus = sVal + static_cast<int64_t>(Mul(t, sDer));
    float Tx = (dE.x + static_cast<float>(Mul(WidthA.x, sDer)) + Mul(dW.x, sPlus)) * k;
    float Ty = (dE.y + static_cast<float>(Mul(WidthA.y, sDer)) + Mul(dW.y, sPlus)) * k;
    float Tz = zDer * k;
    float dsF = static_cast<float>(static_cast<int64_t>(sc[b]) - sc[a]) * k;
    // The direction across the strip, with all three parts divided by w; its length changes but
    // not its direction, and the normal is scaled to 1 afterwards.
    float Cx = dsF * ux * k, Cy = dsF * uy * k;
    float Cz = static_cast<float>(static_cast<int64_t>(bestZb) - bestZa) / static_cast<float>(w);
    float Nx = Cy * Tz - Cz * Ty, Ny = Cz * Tx - Cx * Tz, Nz = Cx * Ty - Cy * Tx;
    float nl = std::sqrt(Nx * Nx + Ny * Ny + Nz * Nz);
    if (nl > 0.0f) {
        Nx /= nl;
        Ny /= nl;
        Nz /= nl;
    } else {
        Nx = Ny = 0.0f;
        Nz = 1.0f;
    }
    record.HitNormal = {Nx, Ny, Nz};
    // The contact point lies on the path of the probe, f of the step back from P, not on the end
    // position.
    record.HitPos = {Wrap(P.x - static_cast<int64_t>(Mul(bestF, D.x))),
                     Wrap(P.y - static_cast<int64_t>(Mul(bestF, D.y))),
                     Wrap(P.z - static_cast<int64_t>(Mul(bestF, D.z)))};
    record.HitSurface = StripMaterials ? StripMaterials[best] : nullptr;
    record.HitObject = nullptr;
    record.HitDepth = bestF;
    // HitCheckpoint is a field of GroundProbe and not of ContactProbe, so a caller that sets bits
    // in CheckpointProbeMask has to pass a GroundProbe.
    if (Checkpoint != 0 && (CheckpointMask & CheckpointProbeMask) != 0)
        reinterpret_cast<GroundProbe&>(record).HitCheckpoint = Checkpoint;

    if (bumpKey && bumpBlend && bumpValue) {
        uint32_t word = StripBumpWords ? StripBumpWords[best] : 0;
        int32_t amount = SurfaceBump(*this, word, t, P);
        // While the strip's bump word stays the same, the value is a blend of the old one and the
        // new amount: 640 against 0 with a blend of 0x8000 gives 320. On a new word the value is
        // held and the blend set to full, so the height does not jump; this code does not lower
        // the blend itself.
        if (static_cast<uint32_t>(*bumpKey) == word) {
            if (*bumpBlend == 0)
                *bumpValue = amount;
            else
                *bumpValue =
                    Wrap(amount + static_cast<int64_t>(
                                      Mul(static_cast<int64_t>(*bumpValue) - amount, *bumpBlend)));
        } else {
            *bumpBlend = 0x10000;
            *bumpKey = static_cast<int32_t>(word);
        }
    }
    return 1;
}

// --- Bump tables ---

void BuildBumpTables(int32_t seed, int32_t count, int32_t radius)
{
    int64_t r2 = static_cast<int64_t>(radius) * radius;
    Cubic fall;
    // Falls from 1 at the centre to 0 at the rim with no slope at either end, so hills have
    // neither a peak nor an edge.
    CurveCoeffs(fall, 65536, 0, 0, 0);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            int v = 0;
            uint32_t g = static_cast<uint32_t>(seed) & 0xFFFF;
            // The rule of the race generator on a local state; RaceRandom is not touched.
            auto next = [](uint32_t s) { return (s * 5 + 1) & 0xFFFF; };
            for (int i = 0; i < count; ++i) {
                uint32_t g1 = next(g);
                // Heights run from -32 to 32, so a hill can also be a hollow.
                int h = static_cast<int>(g1 % 65) - 32;
                uint32_t g2 = next(g1);
                int dx = static_cast<int>(g2 >> 8) - x;
                uint32_t g3 = next(g2);
                int dy = static_cast<int>(g3 >> 8) - y;
                // Takes the shorter way round the tile: a centre at 250 seen from x = 3 is 247
                // away, which becomes -9. Hills thus run over the edges, and the repeated tile
                // shows no seam.
                if (dx < -128)
                    dx += 256;
                if (dx > 127)
                    dx -= 256;
                if (dy < -128)
                    dy += 256;
                if (dy > 127)
                    dy -= 256;
                // Each hill uses three states, in reach of the cell or not; otherwise the cells
                // would disagree about where the next one stands.
                g = g3;
                int64_t d2 = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
                if (r2 > 0 && d2 < r2) {
                    // The squared distance over the squared radius, so no root is needed: 8 away
                    // with a radius of 16 gives 16384. The test before it keeps t below 65536 and
                    // rules out a radius of 0.
                    int32_t t = static_cast<int32_t>((d2 << 16) / r2);
                    int32_t f = CubicEval(fall, t);
                    // Limited after each hill and not once at the end, so the order of the hills
                    // can affect the sum; the result fits the signed byte of the table.
                    v = std::clamp(v + static_cast<int>((static_cast<int64_t>(h) * f) >> 16), -32,
                                   32);
                }
            }
            BumpHeights[y * 256 + x] = static_cast<int8_t>(v);
        }
    }
    // One full cosine wave, from 0 at index 0 through 32 at 64 to 64 at 128 and back down, so the
    // hump of mode 2 starts and ends level with the road.
    for (int i = 0; i < 256; ++i)
        BumpRamp[i] = static_cast<uint8_t>(RoundToInt(
            static_cast<float>((1.0 - DetCosD(2.0 * 3.141592653589793 * i / 256.0)) * 32.0)));
}
