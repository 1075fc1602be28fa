/*
 * Reads the part lists and the rim item table of a car definition from a stream and derives values
 * from them. CarPartsRead fills and checks points and links together, then EvaluateCarParts turns
 * link strengths into point strengths and car flags. An item table needs CarItemTableInit before
 * its first read, since CarItemTableRead begins by freeing what the table holds. Both list readers
 * leave their containers empty when they refuse the data, so the caller is not left with half a
 * list. The remaining functions match a material name to a car colour, fill a mass element and
 * build a face plane.
 */
#include "physics/cardef.h"

#include <cmath>
#include <cstring>

namespace {

void SetError(std::string* error, const char* text)
{
    if (error)
        *error = text;
}

const char* const MSG_PARTS = "Bad part list";
const char* const MSG_ITEMS = "Bad item table";

}  // namespace

bool CarPartPointRead(CarPartPoint& p, DataFile& f)
{
    p.Pos.x = ReadInt(f);
    p.Pos.y = ReadInt(f);
    p.Pos.z = ReadInt(f);
    p.Strength = ReadFloat(f);
    p.Flags = uint16_t(ReadWord(f));
    p.Kind = uint8_t(ReadByte(f));
    p.Spare = uint8_t(ReadByte(f));
    return DataFileOk(f);
}

// The stream holds one float for two possible fields. It waits in v because the flags that choose
// the field come after it.
bool CarPartLinkRead(CarPartLink& l, DataFile& f)
{
    l.First = int16_t(ReadWord(f));
    l.Second = int16_t(ReadWord(f));
    float v = ReadFloat(f);
    l.Flags = ReadInt(f);
    l.Zero = 0.0f;
    if (l.Flags & 2) {
        l.Derived = v;
        l.Strength = 0.0f;
    } else {
        l.Derived = 0.0f;
        // 0.2 becomes 0.5, 7 stays 7 and 90 becomes 40. A link without bit 1 therefore never
        // leaves here with strength 0, which EvaluateCarParts reads as "Derived is already set".
        l.Strength = !(v >= 0.5f) ? 0.5f : v > 40.0f ? 40.0f : v;  // NaN as 0.5
    }
    return DataFileOk(f);
}

bool CarPartsRead(std::vector<CarPartPoint>& points, std::vector<CarPartLink>& links, DataFile& f,
                  std::string* error)
{
    points.clear();
    links.clear();
    int32_t n = ReadInt(f);
    // A point takes 20 bytes, so a count the rest of the data cannot hold is refused before
    // anything is allocated for it: with 100 bytes left, at most 5 points pass.
    if (!DataFileOk(f) || n < 0 || size_t(n) > DataFileRemaining(f) / 20) {
        SetError(error, MSG_PARTS);
        return false;
    }
    points.resize(size_t(n));
    for (CarPartPoint& p : points)
        CarPartPointRead(p, f);
    int32_t m = ReadInt(f);
    if (!DataFileOk(f) || m < 0 || size_t(m) > DataFileRemaining(f) / 12) {
        points.clear();
        SetError(error, MSG_PARTS);
        return false;
    }
    links.reserve(size_t(m));
    for (int32_t i = 0; i < m; i++) {
        CarPartLink l;
        CarPartLinkRead(l, f);
        // This comes before the index check, so a link with two negative indices is skipped even
        // when one of them is below -6.
        if (l.First < 0 && l.Second < 0)
            continue;
        bool ok = true;
        // With 3 points, indices -6 to 2 pass, while -7 or 3 refuses both lists.
        for (int idx : {int(l.First), int(l.Second)})
            if (idx < PART_ANCHOR_MIN || idx >= n)
                ok = false;
        if (!ok) {
            points.clear();
            links.clear();
            SetError(error, MSG_PARTS);
            return false;
        }
        links.push_back(l);
    }
    // The single reads above are not checked one by one; data that ran out among the links is
    // caught here.
    if (!DataFileOk(f)) {
        points.clear();
        links.clear();
        SetError(error, MSG_PARTS);
        return false;
    }
    return true;
}

// Can be run again on the same lists with the same result: point strengths and marks are reset
// first, and an anchored link keeps the Derived value of the earlier run.
void EvaluateCarParts(std::vector<CarPartPoint>& points, std::vector<CarPartLink>& links,
                      uint32_t& carFlags)
{
    carFlags &= ~(CARFLAG_PARTS_MARKED | CARFLAG_ANCHOR_A | CARFLAG_ANCHOR_B);
    for (CarPartPoint& p : points) {
        p.Strength = 0.0f;
        p.Flags &= uint16_t(~1u);
    }
    const int count = int(points.size());
    for (CarPartLink& l : links) {
        // A strength of 4 gives 2 * 0.01 = 0.02. This has to precede the clearing of Strength
        // below, or an anchored link would get no Derived value.
        if (l.Strength != 0.0f)
            l.Derived = std::sqrt(l.Strength) * 0.01f;
        if (l.First < 0 || l.Second < 0)
            l.Strength = 0.0f;
        for (int idx : {int(l.First), int(l.Second)}) {
            if (idx == -1 || idx == -2 || idx == -5)
                carFlags |= CARFLAG_ANCHOR_A | CARFLAG_PARTS_MARKED;
            else if (idx == -3 || idx == -4 || idx == -6)
                carFlags |= CARFLAG_ANCHOR_B | CARFLAG_PARTS_MARKED;
        }
        // Indices were checked when read; a list built in code is checked here as well.
        if (l.First >= 0 && l.Second >= 0 && l.First < count && l.Second < count) {
            for (int idx : {int(l.First), int(l.Second)}) {
                CarPartPoint& p = points[size_t(idx)];
                // A point takes the value of its strongest link: 0.02 and 0.03 leave 0.03. Links
                // to an anchor add nothing, as both ends must be points to get here.
                if (l.Derived > p.Strength)
                    p.Strength = l.Derived;
                if (l.Flags & 1) {
                    p.Flags |= 1;
                    carFlags |= CARFLAG_PARTS_MARKED;
                }
            }
        }
    }
}

void CarItemTableInit(CarItemTable& t)
{
    PairListInit(t.Pairs);
    t.ItemCount = 0;
    std::memset(t.Bytes, 0, sizeof t.Bytes);
    t.Items.clear();
    t.MaterialCount1 = t.MaterialCount2 = 0;
    t.Materials.clear();
}

void CarItemTableFree(CarItemTable& t)
{
    PairListFree(t.Pairs);
    t.Items.clear();
    t.Items.shrink_to_fit();
    t.Materials.clear();
    t.Materials.shrink_to_fit();
    t.ItemCount = 0;
    t.MaterialCount1 = t.MaterialCount2 = 0;
}

bool CarItemTableRead(CarItemTable& t, DataFile& f, int version, std::string* error)
{
    CarItemTableFree(t);
    auto fail = [&]() {
        CarItemTableFree(t);
        SetError(error, MSG_ITEMS);
        return false;
    };
    if (!PairListRead(t.Pairs, f))
        return fail();

    t.MaterialCount1 = uint16_t(ReadWord(f));
    t.MaterialCount2 = uint16_t(ReadWord(f));
    // MaterialCount2 alone sets the length of the list, at 16 bytes a material; MaterialCount1 is
    // only held to 0 or 1 further down.
    if (!DataFileOk(f) || size_t(t.MaterialCount2) > DataFileRemaining(f) / 16)
        return fail();
    t.Materials.resize(t.MaterialCount2);
    for (CarMaterial& m : t.Materials) {
        ReadBytes(f, m.Colour, 4);
        ReadBytes(f, m.Name, 12);
        m.Name[11] = 0;
    }
    if (t.MaterialCount1 > 1)
        t.MaterialCount1 = 1;

    t.ItemCount = uint8_t(ReadByte(f));
    ReadBytes(f, t.Bytes, 3);
    if (!DataFileOk(f) || size_t(t.ItemCount) > DataFileRemaining(f) / 8)
        return fail();
    t.Items.resize(t.ItemCount);
    for (CarItem& it : t.Items)
        for (int32_t& v : it.Values)
            v = ReadWord(f);  // sign-extended 16-bit
    if (!DataFileOk(f))
        return fail();

    // Tables of version 251 and older that list their pairs in the old order.
    std::vector<FloatPair>& p = t.Pairs.items;
    // A zero radius in the first pair marks the old order. The first two pairs change places with
    // the next two and the item indices follow them: 0 becomes 2, 3 becomes 1, and 4 or more
    // stays.
    if (version <= 251 && p.size() >= 4 && p[0].b == 0.0f) {
        FloatPair a = p[0], b = p[1];
        p[0] = p[2];
        p[1] = p[3];
        p[2] = a;
        p[3] = b;
        for (CarItem& it : t.Items)
            for (int k = 0; k < 2; k++) {
                int32_t& v = it.Values[k];
                if (v < 2)
                    v += 2;
                else if (v < 4)
                    v -= 2;
            }
    }

    // The rim geometry walks these indices: every one must name a pair or a material.
    for (const CarItem& it : t.Items) {
        if (it.Values[0] < 0 || size_t(it.Values[0]) >= p.size() || it.Values[1] < 0 ||
            size_t(it.Values[1]) >= p.size() || it.Values[3] < 0 ||
            size_t(it.Values[3]) >= t.Materials.size())
            return fail();
    }
    return true;
}

// The second character of the name, in either case, picks the share and the third the colour:
// "xD3" gives colour 3 at 0.6. The first only has to be present. On false neither output is
// written.
bool CarMaterialColourSlot(const CarMaterial& m, int& colour, float& share)
{
    char c = m.Name[1];
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    char d = m.Name[2];
    if (m.Name[0] == 0 || m.Name[1] == 0 || d < '1' || d > '4')
        return false;
    switch (c) {
    case 'C':
    case 'M': share = 1.0f; break;
    case 'D': share = 0.6f; break;
    case 'E': share = 0.4f; break;
    default: return false;
    }
    colour = d - '0';
    return true;
}

void MassElementInit(MassElement& e, float mass, const Vec3& pos, const Vec3& halfSize,
                     uint32_t word)
{
    e.Mass = mass;
    e.Pos = pos;
    e.HalfSize = halfSize;
    e.Word = word;
}

// The plane keeps the three pointers, so the points must outlive it. Their order decides the side:
// (0,0,0), (1,0,0), (0,1,0) in metres give the normal (0, 0, 65536), and swapping the last two
// turns it to -65536.
void PlaneFromPoints(FacePlane& plane, const FxVector* p1, const FxVector* p2, const FxVector* p3,
                     int32_t value, uint8_t flag)
{
    plane.Flag = flag;
    plane.Zero[0] = plane.Zero[1] = plane.Zero[2] = 0;
    plane.Value = value;
    plane.Points[0] = p1;
    plane.Points[1] = p2;
    plane.Points[2] = p3;
    const float k = 1.0f / 65536.0f;
    // 64-bit differences: two 16.16 points far apart do not overflow.
    auto diff = [k](int32_t a, int32_t b) { return float(int64_t(a) - int64_t(b)) * k; };
    float ax = diff(p2->x, p1->x), ay = diff(p2->y, p1->y), az = diff(p2->z, p1->z);
    float bx = diff(p3->x, p1->x), by = diff(p3->y, p1->y), bz = diff(p3->z, p1->z);
    float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len >= 0.000001f) {
        float s = 65536.0f / len;
        nx *= s;
        ny *= s;
        nz *= s;
    }
    plane.Normal.x = RoundToInt(nx);
    plane.Normal.y = RoundToInt(ny);
    plane.Normal.z = RoundToInt(nz);
}
