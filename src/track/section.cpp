#include "track/section.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/fixed.h"
#include "core/strings.h"
#include "track/meshentity.h"

const int8_t TexOrientation[6][6] = {
    {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1},
    {0, -1, 1, 0, 1, 0}, {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},
};

WorldEntity* NewSectionEntity(int32_t x, int32_t y, int32_t)
{
    return NewEntityAt<SectionEntity>(x, y);
}

void SectionEntity::FreeModel()
{
    delete[] Points;
    Points = nullptr;
    delete[] Triangles;
    Triangles = nullptr;
}

SectionRenderTable SectionRender;

void SectionEntity::Draw()
{
    if (!Triangles || TriangleCount == 0 || !SectionRender.DrawFace)
        return;
    if (MeshRender.ClipTest && MeshRender.ClipTest(Centre, Radius) == 256)
        return;
    FxVector camera = MeshRender.CameraPosition ? MeshRender.CameraPosition() : FxVector{0, 0, 0};
    float dx = static_cast<float>(static_cast<int64_t>(Centre.x) - camera.x) / 65536.0f;
    float dy = static_cast<float>(static_cast<int64_t>(Centre.y) - camera.y) / 65536.0f;
    // Looking along the plane's normal (-sin, cos) sees the back; against it, the front.
    int side =
        dy * std::cos(Heading) - dx * std::sin(Heading) >= 0.0f ? SECTION_BACK : SECTION_FRONT;
    if (SectionFlags & side)
        SectionRender.DrawFace(*this, side);
}

void SectionEntity::Read(DataFile& file, int)
{
    SectionFlags = static_cast<uint8_t>(ReadByte(file));
    SectionSpare = static_cast<uint8_t>(ReadByte(file));
    MaterialIndex = static_cast<uint16_t>(ReadWord(file));
    if (SectionFlags & SECTION_EXTRA_FLOAT)
        ReadFloat(file);
    Heading = ReadFloat(file);
    int points = ReadByte(file);
    int triangles = ReadByte(file);
    SourceGroupA = static_cast<uint8_t>(ReadByte(file));
    SourceGroupB = static_cast<uint8_t>(ReadByte(file));
    if (SectionFlags & SECTION_COMPOSITE) {
        SourceSectionA = static_cast<uint16_t>(ReadWord(file));
        SourceSectionB = static_cast<uint16_t>(ReadWord(file));
    }
    if (!DataFileOk(file))
        return;
    if (static_cast<size_t>(points) * 20 + static_cast<size_t>(triangles) * 4 >
        DataFileRemaining(file)) {
        EntityReadFail("Section points are cut short");
        return;
    }
    PointCount = static_cast<uint8_t>(points);
    TriangleCount = static_cast<uint8_t>(triangles);
    Points = new SectionPoint[std::max(points, 1)];
    for (int i = 0; i < points; ++i) {
        SectionPoint& p = Points[i];
        p.PointHeight = ReadInt(file);
        p.Lateral = ReadInt(file);
        p.HeightSlope = ReadFloat(file);
        p.SideAngle = ReadFloat(file);
        p.Group = static_cast<uint8_t>(ReadByte(file));
        for (uint8_t& b : p.PointSpare)
            b = static_cast<uint8_t>(ReadByte(file));
        if (!WorldCoordFits(p.Lateral)) {
            EntityReadFail("Section point lateral out of range");
            return;
        }
        if (!WorldCoordFits(p.PointHeight)) {
            EntityReadFail("Section point height out of range");
            return;
        }
    }
    if (triangles) {
        Triangles = new SectionTriangle[triangles];
        for (int i = 0; i < triangles; ++i) {
            SectionTriangle& t = Triangles[i];
            for (uint8_t& c : t.Corner)
                c = static_cast<uint8_t>(ReadByte(file));
            t.SideMask = static_cast<uint8_t>(ReadByte(file));
            for (uint8_t c : t.Corner)
                if (c >= points) {
                    EntityReadFail("Section triangle corner out of range");
                    return;
                }
        }
    }
}

void SectionWriteBody(const SectionEntity& s, DataFile& file)
{
    WriteByte(file, s.SectionFlags);
    WriteByte(file, s.SectionSpare);
    WriteWord(file, s.MaterialIndex);
    if (s.SectionFlags & SECTION_EXTRA_FLOAT)
        WriteFloat(file, 0.0f);
    WriteFloat(file, s.Heading);
    WriteByte(file, s.PointCount);
    WriteByte(file, s.TriangleCount);
    WriteByte(file, s.SourceGroupA);
    WriteByte(file, s.SourceGroupB);
    if (s.SectionFlags & SECTION_COMPOSITE) {
        WriteWord(file, s.SourceSectionA);
        WriteWord(file, s.SourceSectionB);
    }
    for (int i = 0; i < s.PointCount; ++i) {
        const SectionPoint& p = s.Points[i];
        WriteInt(file, p.PointHeight);
        WriteInt(file, p.Lateral);
        WriteFloat(file, p.HeightSlope);
        WriteFloat(file, p.SideAngle);
        WriteByte(file, p.Group);
        for (uint8_t b : p.PointSpare)
            WriteByte(file, b);
    }
    for (int i = 0; i < s.TriangleCount; ++i) {
        const SectionTriangle& t = s.Triangles[i];
        for (uint8_t c : t.Corner)
            WriteByte(file, c);
        WriteByte(file, t.SideMask);
    }
}

void SectionEntity::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    std::memcpy(&heading, &Heading, 4);
}

void SectionEntity::SetPosition(const FxVector& xy, uint32_t heading)
{
    X = xy.x;
    Y = xy.y;
    std::memcpy(&Heading, &heading, 4);
}

bool LinkSections(WorldEntity** entities, int count, const char** error)
{
    for (int i = 0; i < count; ++i) {
        if (!entities[i] || entities[i]->TypeId() != ENT_SECTION)
            continue;
        auto* s = static_cast<SectionEntity*>(entities[i]);
        if (!(s->SectionFlags & SECTION_COMPOSITE))
            continue;
        SectionEntity* src[2] = {nullptr, nullptr};
        int index[2] = {s->SourceSectionA, s->SourceSectionB};
        for (int k = 0; k < 2; ++k) {
            int j = index[k];
            if (j >= count || !entities[j] || entities[j]->TypeId() != ENT_SECTION ||
                (static_cast<SectionEntity*>(entities[j])->SectionFlags & SECTION_COMPOSITE)) {
                *error = "Composite section source is not a plain section";
                return false;
            }
            src[k] = static_cast<SectionEntity*>(entities[j]);
        }
        s->SourceA = src[0];
        s->SourceB = src[1];
    }
    return true;
}

// The 16-bit angle of a float heading: times 10430, truncated toward zero.
static int32_t HeadingAngle(float heading)
{
    float a = heading * 10430.0f;
    if (!(a > -2.0e9f && a < 2.0e9f))
        return 0;
    return static_cast<int32_t>(a);
}

// A plain section's local point turned by its heading and moved to its position.
static FxVector PlainPointWorld(const SectionEntity& s, int32_t lateral, int32_t height)
{
    FxMatrix m;
    FxRotationZ(m, HeadingAngle(s.Heading));
    FxVector local = {lateral, 0, height};
    FxVector out;
    FxMatrixApply(m, local, out);
    out.x = static_cast<int32_t>(static_cast<int64_t>(out.x) + s.X);
    out.y = static_cast<int32_t>(static_cast<int64_t>(out.y) + s.Y);
    return out;
}

static int StoredIndex(const SectionEntity& s, int d, int i)
{
    return d == 1 ? i : s.PointCount - 1 - i;
}

static const SectionPoint* PointAt(const SectionEntity& s, int d, int i)
{
    int k = StoredIndex(s, d, i);
    if (!s.Points || k < 0 || k >= s.PointCount)
        return nullptr;
    return &s.Points[k];
}

FxVector SectionPointWorld(const SectionEntity& s, int d, int i)
{
    if (!(s.SectionFlags & SECTION_COMPOSITE)) {
        const SectionPoint* p = PointAt(s, d, i);
        if (!p)
            return {s.X, s.Y, 0};
        return PlainPointWorld(s, p->Lateral, p->PointHeight);
    }
    // The i-th point of the selected groups of source A then source B.
    int want = StoredIndex(s, d, i);
    const SectionEntity* src[2] = {s.SourceA, s.SourceB};
    uint8_t group[2] = {s.SourceGroupA, s.SourceGroupB};
    int n = 0;
    for (int k = 0; k < 2; ++k) {
        if (!src[k])
            continue;
        for (int j = 0; j < src[k]->PointCount; ++j) {
            const SectionPoint& p = src[k]->Points[j];
            if (p.Group != group[k])
                continue;
            if (n == want)
                return PlainPointWorld(*src[k], p.Lateral, p.PointHeight);
            ++n;
        }
    }
    return {s.X, s.Y, 0};
}

int32_t SectionPointHeight(const SectionEntity& s, int d, int i)
{
    const SectionPoint* p = PointAt(s, d, i);
    return p ? p->PointHeight : 0;
}

int32_t SectionPointLateral(const SectionEntity& s, int d, int i)
{
    const SectionPoint* p = PointAt(s, d, i);
    if (!p)
        return 0;
    return d == 1 ? p->Lateral : static_cast<int32_t>(-static_cast<int64_t>(p->Lateral));
}

float SectionPointSlope(const SectionEntity& s, int d, int i)
{
    const SectionPoint* p = PointAt(s, d, i);
    if (!p)
        return 0.0f;
    return d == 1 ? p->HeightSlope : -p->HeightSlope;
}

float SectionPointAngle(const SectionEntity& s, int d, int i)
{
    const SectionPoint* p = PointAt(s, d, i);
    return p ? p->SideAngle : 0.0f;
}

uint8_t SectionPointGroup(const SectionEntity& s, int d, int i)
{
    const SectionPoint* p = PointAt(s, d, i);
    return p ? p->Group : 0;
}

static bool EndsWithAlphaName(const char* name)
{
    size_t len = std::strlen(name);
    if (len <= 5)
        return false;
    const char* tail = name + len - 5;
    for (const char* suffix : {"ALPHA", "ALP15", "ALP24", "ATEST"})
        if (EqualNoCase(tail, suffix))
            return true;
    return false;
}

static void ComposeFromSources(SectionEntity& s)
{
    const SectionEntity* src[2] = {s.SourceA, s.SourceB};
    uint8_t group[2] = {s.SourceGroupA, s.SourceGroupB};
    FxVector last[2] = {{s.X, s.Y, 0}, {s.X, s.Y, 0}};
    int firstOfB = 0;
    int n = 0;
    for (int k = 0; k < 2; ++k) {
        if (k == 1)
            firstOfB = n;
        if (!src[k])
            continue;
        for (int j = 0; j < src[k]->PointCount; ++j) {
            const SectionPoint& p = src[k]->Points[j];
            if (p.Group != group[k])
                continue;
            // Never more points than the record holds.
            if (n < s.PointCount)
                s.Points[n].PointHeight = p.PointHeight;
            ++n;
            last[k] = PlainPointWorld(*src[k], p.Lateral, 0);
        }
    }
    s.X = static_cast<int32_t>((static_cast<int64_t>(last[0].x) + last[1].x) >> 1);
    s.Y = static_cast<int32_t>((static_cast<int64_t>(last[0].y) + last[1].y) >> 1);
    int32_t dx = static_cast<int32_t>(static_cast<int64_t>(last[1].x) - last[0].x);
    int32_t dy = static_cast<int32_t>(static_cast<int64_t>(last[1].y) - last[0].y);
    int64_t w = IntLength2(dx, dy);
    int32_t half = static_cast<int32_t>(w >> 1);
    int copied = std::min(n, static_cast<int>(s.PointCount));
    for (int j = 0; j < copied; ++j)
        s.Points[j].Lateral = j < firstOfB ? -half : half;
    s.Heading = DetAtan2(static_cast<float>(dy), static_cast<float>(dx));
}

void SectionEntity::ComputeBounds()
{
    if ((SectionFlags & SECTION_COMPOSITE) && Points)
        ComposeFromSources(*this);
    MinX = MaxX = X;
    MinY = MaxY = Y;
    Radius = 0;
    if (PointCount > 0 && Points) {
        int32_t lo = Points[0].Lateral, hi = Points[0].Lateral;
        for (int i = 1; i < PointCount; ++i) {
            lo = std::min(lo, Points[i].Lateral);
            hi = std::max(hi, Points[i].Lateral);
        }
        for (int i = 0; i < PointCount; ++i) {
            SectionPoint& p = Points[i];
            if (p.Group == 1 && p.Lateral > lo)
                p.Lateral = lo;
            if (p.Group == 2 && p.Lateral < hi)
                p.Lateral = hi;
            p.TexU = p.TexV = 0;
        }
    }
    SectionFlags &= static_cast<uint8_t>(~(SECTION_TRANSPARENT | SECTION_FRONT | SECTION_BACK));
    if (TriangleCount == 0 || !Triangles) {
        Centre = {X, Y, 0};
        return;
    }
    int32_t latLo = INT32_MAX, latHi = INT32_MIN, hLo = INT32_MAX, hHi = INT32_MIN;
    for (int i = 0; i < TriangleCount; ++i) {
        SectionTriangle& t = Triangles[i];
        const SectionPoint& p0 = Points[t.Corner[0]];
        const SectionPoint& p1 = Points[t.Corner[1]];
        const SectionPoint& p2 = Points[t.Corner[2]];
        int64_t ax = static_cast<int64_t>(p1.Lateral) - p0.Lateral;
        int64_t ay = static_cast<int64_t>(p1.PointHeight) - p0.PointHeight;
        int64_t bx = static_cast<int64_t>(p2.Lateral) - p0.Lateral;
        int64_t by = static_cast<int64_t>(p2.PointHeight) - p0.PointHeight;
        // Differences of file values may need 33 bits; the sign of the cross product is what
        // counts, so it is formed in long double.
        long double cross = static_cast<long double>(ax) * by - static_cast<long double>(ay) * bx;
        uint8_t side = cross < 0 ? SECTION_FRONT : SECTION_BACK;
        t.SideMask |= side;
        SectionFlags |= side;
        for (const SectionPoint* p : {&p0, &p1, &p2}) {
            latLo = std::min(latLo, p->Lateral);
            latHi = std::max(latHi, p->Lateral);
            hLo = std::min(hLo, p->PointHeight);
            hHi = std::max(hHi, p->PointHeight);
        }
    }
    int64_t halfW = (static_cast<int64_t>(latHi) - latLo) / 2;
    int64_t halfH = (static_cast<int64_t>(hHi) - hLo) / 2;
    Radius = static_cast<int32_t>(std::min<int64_t>(
        IntLength2(static_cast<int32_t>(halfW), static_cast<int32_t>(halfH)), INT32_MAX));
    int32_t midLat = static_cast<int32_t>((static_cast<int64_t>(latLo) + latHi) / 2);
    int32_t midH = static_cast<int32_t>((static_cast<int64_t>(hLo) + hHi) / 2);
    Centre = PlainPointWorld(*this, midLat, midH);

    int64_t W = static_cast<int64_t>(latHi) - latLo;
    int64_t H = static_cast<int64_t>(hHi) - hLo;
    SectionMaterialView mat;
    if (!(SectionFlags & SECTION_TEXTURED) || W == 0 || H == 0 ||
        !SectionMaterialFor(MaterialIndex, mat))
        return;
    if (EndsWithAlphaName(mat.TextureName))
        SectionFlags |= SECTION_TRANSPARENT;
    // An orientation row outside the table reads as row 0 (as is).
    int row = (mat.Spare2 >= 0 && mat.Spare2 < 6) ? mat.Spare2 : 0;
    const int8_t* m = TexOrientation[row];
    float su = mat.Extra[0] / 64.0f, sv = mat.Extra[1] / 64.0f;
    float ou = mat.Extra[2] / 64.0f, ov = mat.Extra[3] / 64.0f;
    for (int i = 0; i < PointCount; ++i) {
        SectionPoint& p = Points[i];
        float a = static_cast<float>(static_cast<int64_t>(p.Lateral) - latLo) * su /
                      static_cast<float>(W) +
                  ou;
        float b = (1.0f - ov) - static_cast<float>(static_cast<int64_t>(p.PointHeight) - hLo) * sv /
                                    static_cast<float>(H);
        float u = a * m[0] + b * m[1] + m[4];
        float v = a * m[2] + b * m[3] + m[5];
        p.TexU = static_cast<uint16_t>(RoundToInt(u * 65535.0f));
        p.TexV = static_cast<uint16_t>(RoundToInt(v * 65535.0f));
    }
}
