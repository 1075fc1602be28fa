#include "track/roundshape.h"

#include <cmath>
#include <cstring>

#include "core/detmath.h"
#include "physics/physhull.h"
#include "physics/physobj.h"
#include "physics/vec3.h"

namespace {

constexpr int ROUND_MAX_POINTS = 256;     // bands name profile points by a byte
constexpr int ROUND_MAX_SEGMENTS = 1024;  // keeps a revolved mesh within reason
// Largest profile radius or height (m): at the largest definition scale every point stays
// inside the 16.16 range.
constexpr float ROUND_MAX_EXTENT = 100.0f;
constexpr double TWO_PI = 6.283185307179586;

int32_t Round16(double metres)
{
    return int32_t(std::lround(metres * 65536.0));
}

}  // namespace

void RoundShapeInit(RoundShape& shape)
{
    PairListInit(shape.Profile);
    shape.BandCount = 0;
    shape.Bands.clear();
    std::memset(shape.ShapeName, 0, sizeof shape.ShapeName);
    shape.Segments = ROUND_MIN_SEGMENTS;
}

void RoundShapeFree(RoundShape& shape)
{
    PairListFree(shape.Profile);
    shape.BandCount = 0;
    std::vector<RoundBand>().swap(shape.Bands);
}

void ReadRoundBand(RoundBand& band, DataFile& f)
{
    band.Material = uint16_t(ReadWord(f));
    band.Solid = uint8_t(ReadByte(f));
    band.TextureFit = uint8_t(ReadByte(f));
    band.Word = uint16_t(ReadWord(f));
    band.CurveA = uint8_t(ReadByte(f));
    band.CurveB = uint8_t(ReadByte(f));
    if (band.CurveA == band.CurveB) {
        band.CurveA = uint8_t(ReadInt(f));
        band.CurveB = uint8_t(ReadInt(f));
    }
}

bool RoundShapeRead(RoundShape& shape, DataFile& f, int materialCount, std::string* error)
{
    RoundShapeFree(shape);
    RoundShapeInit(shape);
    auto fail = [&](const char* message) {
        RoundShapeFree(shape);
        RoundShapeInit(shape);
        if (error)
            *error = message;
        return false;
    };
    ReadBytes(f, shape.ShapeName, 16);
    shape.ShapeName[15] = 0;
    shape.Segments = ReadInt(f);
    ReadInt(f);
    if (!DataFileOk(f))
        return fail("Round shape past the end of the file");
    if (shape.Segments > ROUND_MAX_SEGMENTS)
        return fail("Round shape has too many segments");
    if (!PairListRead(shape.Profile, f))
        return fail("Round shape profile past the end of the file");
    if (shape.Profile.count > ROUND_MAX_POINTS)
        return fail("Round shape profile has too many points");
    for (const FloatPair& p : shape.Profile.items) {
        if (!(std::fabs(p.a) <= ROUND_MAX_EXTENT) || !(std::fabs(p.b) <= ROUND_MAX_EXTENT))
            return fail("Round shape profile point out of range");
    }
    const int32_t bands = ReadInt(f);
    if (!DataFileOk(f) || bands < 0 || size_t(bands) * 8 > DataFileRemaining(f))
        return fail("Round shape bands past the end of the file");
    shape.Bands.resize(size_t(bands));
    for (RoundBand& b : shape.Bands) {
        ReadRoundBand(b, f);
        if (!DataFileOk(f))
            return fail("Round shape bands past the end of the file");
        if (b.CurveA >= shape.Profile.count || b.CurveB >= shape.Profile.count)
            return fail("Round shape band names a missing profile point");
        if (b.Material >= materialCount)
            return fail("Round shape band names a missing material");
    }
    shape.BandCount = bands;
    return true;
}

void BuildRoundMesh(const RoundShape& shape, RoundMesh& mesh, int segments, float scale)
{
    mesh.Vertices.clear();
    mesh.Triangles.clear();
    const int points = shape.Profile.count;
    if (segments < 3 || points <= 0)
        return;
    for (int k = 0; k <= segments; ++k) {
        const double a = k * (TWO_PI / segments);
        const double s = k == 0 ? 0.0 : DetSinD(a);
        const double c = k == 0 ? 1.0 : DetCosD(a);
        for (int j = 0; j < points; ++j) {
            const double r = double(shape.Profile.items[j].a) * scale;
            const double h = double(shape.Profile.items[j].b) * scale;
            mesh.Vertices.push_back({{Round16(-s * r), Round16(c * r), Round16(h)}});
        }
    }
    for (int k = 0; k < segments; ++k) {
        const int ring = k * points, next = (k + 1) * points;
        for (int b = 0; b < int(shape.Bands.size()); ++b) {
            const RoundBand& band = shape.Bands[size_t(b)];
            const bool aAxis = shape.Profile.items[band.CurveA].a == 0.0f;
            const bool bAxis = shape.Profile.items[band.CurveB].a == 0.0f;
            const int a0 = ring + band.CurveA, a1 = next + band.CurveA;
            const int b0 = ring + band.CurveB, b1 = next + band.CurveB;
            if (aAxis && bAxis)
                continue;
            if (!aAxis)
                mesh.Triangles.push_back({{a0, a1, b0}, b});
            if (!bAxis)
                mesh.Triangles.push_back({{b0, a1, b1}, b});
        }
    }
}

void RoundShapeNormals(const RoundShape& shape, std::vector<FxVector>& out, float s, float c)
{
    out.clear();
    for (const RoundBand& band : shape.Bands) {
        const FloatPair& a = shape.Profile.items[band.CurveA];
        const FloatPair& b = shape.Profile.items[band.CurveB];
        const double e = (double(a.b) - b.b) * 65536.0;
        FxVector n = {int32_t(std::lround(-s * e)), int32_t(std::lround(c * e)),
                      Round16(double(b.a) - a.a)};
        FxNormalise(n);
        out.push_back(n);
    }
}

const char* ShapeFromProfile(const RoundShape& shape, PhysObj& object, float scale)
{
    const int points = shape.Profile.count;
    std::vector<int> used(size_t(points), 0);  // 1 on the axis, 6 off it, 0 unused
    int triangles = 0;
    for (const RoundBand& band : shape.Bands) {
        if (!band.Solid)
            continue;
        if (band.CurveA >= points || band.CurveB >= points)
            return ": No Physics - Unusable surface found";
        const bool aAxis = shape.Profile.items[band.CurveA].a == 0.0f;
        const bool bAxis = shape.Profile.items[band.CurveB].a == 0.0f;
        if (aAxis && bAxis)
            return ": No Physics - Unusable surface found";
        used[band.CurveA] = aAxis ? 1 : ROUND_HULL_SIDES;
        used[band.CurveB] = bAxis ? 1 : ROUND_HULL_SIDES;
        triangles += (aAxis || bAxis) ? ROUND_HULL_SIDES : 2 * ROUND_HULL_SIDES;
    }
    if (triangles > HULL_MAX_TRIANGLES)
        return ": No physics - More than 42 triangles";
    if (triangles == 0)
        return ": No physics - No triangles";
    int pointCount = 0;
    for (int n : used)
        pointCount += n;
    if (pointCount > HULL_MAX_POINTS)
        return ": No physics - More than 24 points";

    if (!PhysObjAllocPoints(object, pointCount, triangles))
        return ": No physics - No triangles";
    // index[k][j]: contact point of profile point j in ring k (ring 6 is ring 0).
    std::vector<int> index(size_t(ROUND_HULL_SIDES) * size_t(points), -1);
    int next = 0;
    for (int j = 0; j < points; ++j) {
        if (!used[j])
            continue;
        const float r = shape.Profile.items[j].a * scale, h = shape.Profile.items[j].b * scale;
        object.Points[next].BodyPos = {0.0f, r, h};
        for (int k = 0; k < ROUND_HULL_SIDES; ++k)
            index[size_t(k) * points + j] = next;
        ++next;
    }
    for (int k = 1; k < ROUND_HULL_SIDES; ++k) {
        float s, c;
        DetSinCos(float(k * (TWO_PI / ROUND_HULL_SIDES)), s, c);
        for (int j = 0; j < points; ++j) {
            if (used[j] != ROUND_HULL_SIDES)
                continue;
            const float r = shape.Profile.items[j].a * scale;
            const float h = shape.Profile.items[j].b * scale;
            object.Points[next].BodyPos = {-s * r, c * r, h};
            index[size_t(k) * points + j] = next++;
        }
    }
    int t = 0;
    auto add = [&](int p0, int p1, int p2) {
        HullTriangle& tri = object.Triangles[t++];
        tri.Corners[0] = &object.Points[p0];
        tri.Corners[1] = &object.Points[p1];
        tri.Corners[2] = &object.Points[p2];
    };
    for (int k = 0; k < ROUND_HULL_SIDES; ++k) {
        const int k1 = (k + 1) % ROUND_HULL_SIDES;
        for (const RoundBand& band : shape.Bands) {
            if (!band.Solid)
                continue;
            const int a0 = index[size_t(k) * points + band.CurveA];
            const int a1 = index[size_t(k1) * points + band.CurveA];
            const int b0 = index[size_t(k) * points + band.CurveB];
            const int b1 = index[size_t(k1) * points + band.CurveB];
            const bool aAxis = a0 == a1, bAxis = b0 == b1;
            if (!aAxis)
                add(a0, a1, b0);
            if (!bAxis)
                add(b0, a1, b1);
        }
    }
    PhysObjHullNormals(object);
    return ": OK";
}
