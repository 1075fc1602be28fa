/*
 * Simulates a flag as a small cloth of point masses joined by springs, and turns it into a
 * two-sided textured mesh. Reading checks and limits the size; ComputeBounds then lays the points
 * out at rest, which must happen before the first draw. Each Draw advances the cloth in fixed
 * steps up to the current wind step and passes a mesh to the render hook. Column 0 is the pole and
 * stays fixed, while the other grid points and the centre point of each cell move.
 */
#include "track/flag.h"

#include <cmath>

#include "core/datafile.h"
#include "track/material.h"
#include "track/meshentity.h"
#include "track/section.h"
#include "track/trees.h"
#include "track/world.h"

FlagRenderTable FlagRender;

namespace {

// 16.16 coordinates end just below 32768 m, so this limit keeps the top edge representable.
constexpr float MAX_FILE_HEIGHT = 32000.0f;
constexpr float MAX_FILE_LENGTH = 1000.0f;
constexpr float STEP = 0.01f;  // seconds
// Wind load per kilogram of a point and per m/s of wind across the cloth.
constexpr float WIND_LOAD = 10.0f;

// One buffer shared by all flags: the next Draw overwrites it, so its contents hold only for the
// duration of the render call.
ClothMesh drawMesh;

// Unsigned addition wraps, where a signed overflow would be undefined behaviour.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// b - a in metres.
void Diff(const ClothPoint& a, const ClothPoint& b, float out[3])
{
    out[0] = float(int32_t(uint32_t(b.PointPos.x) - uint32_t(a.PointPos.x))) * (1.0f / 65536.0f);
    out[1] = float(int32_t(uint32_t(b.PointPos.y) - uint32_t(a.PointPos.y))) * (1.0f / 65536.0f);
    out[2] = float(int32_t(uint32_t(b.PointPos.z) - uint32_t(a.PointPos.z))) * (1.0f / 65536.0f);
}

// out's normal = ((b - a) x (d - c)) x scale.
void ClothNormal(ClothPoint& out, const ClothPoint& a, const ClothPoint& b, const ClothPoint& c,
                 const ClothPoint& d, float scale)
{
    float u[3], v[3];
    Diff(a, b, u);
    Diff(c, d, v);
    out.PointNormal[0] = (u[1] * v[2] - u[2] * v[1]) * scale;
    out.PointNormal[1] = (u[2] * v[0] - u[0] * v[2]) * scale;
    out.PointNormal[2] = (u[0] * v[1] - u[1] * v[0]) * scale;
}

// Points lie row by row from the top edge, with the pole's point first in each row.
ClothPoint& Grid(ClothFlag& f, int r, int c)
{
    return f.GridPoints[CLOTH_COLUMNS * r + c];
}

// The force starts as the bare weight, the same state that a finished step leaves behind for the
// next one.
void RestPoint(ClothPoint& p, bool free, int32_t x, int32_t y, int32_t z, float weight)
{
    p = ClothPoint();
    p.Free = free ? 1 : 0;
    p.PointPos = {x, y, z};
    p.PointForce[2] = weight;
}

}  // namespace

ClothFlag* ClothFlagNew(int32_t x, int32_t y)
{
    return NewEntityAt<ClothFlag>(x, y);
}

WorldEntity* NewClothFlag(int32_t x, int32_t y, int32_t)
{
    return ClothFlagNew(x, y);
}

// The whole body is read and checked before the flag is touched, so a refused record leaves its
// fields unchanged. Undersized values are raised to 1 m by 0.5 m rather than refused. The material
// index is stored unchecked and tested when drawing.
bool ReadClothFlagBody(ClothFlag& flag, DataFile& f, std::string* error)
{
    const int32_t flags = ReadInt(f);
    const float top = ReadFloat(f);
    float length = ReadFloat(f);
    float drop = ReadFloat(f);
    const int material = ReadWord(f) & 0xFFFF;
    ReadWord(f);
    auto fail = [&](const char* message) {
        if (error)
            *error = message;
        return false;
    };
    if (!DataFileOk(f))
        return fail("Cloth flag past the end of the file");
    if (!std::isfinite(top) || std::fabs(top) > MAX_FILE_HEIGHT)
        return fail("Cloth flag height out of range");
    if (!std::isfinite(length) || !std::isfinite(drop) || length > MAX_FILE_LENGTH)
        return fail("Cloth flag size out of range");
    if (length <= 1.0f)
        length = 1.0f;
    if (drop <= 0.5f)
        drop = 0.5f;
    // Shrinks the drop with the length to keep the proportions: 8 m by 4 m becomes 4 m by 2 m. The
    // cap on the drop comes afterwards and leaves the length alone.
    if (length > 4.0f) {
        drop *= 4.0f / length;
        length = 4.0f;
    }
    if (drop > 3.0f)
        drop = 3.0f;
    flag.ClothFlags = flags;
    flag.TopHeight = top;
    flag.ClothLength = length;
    flag.ClothDrop = drop;
    flag.MaterialIndex = uint16_t(material);
    return true;
}

void ClothFlag::Read(DataFile& file, int)
{
    // Static because EntityReadFail keeps only the pointer, which is read after this function has
    // returned.
    static std::string why;
    if (!ReadClothFlagBody(*this, file, &why))
        EntityReadFail(why.c_str());
}

void ClothFlag::GetPosition(FxVector& position, uint32_t& heading)
{
    position = {X, Y, 0};
    heading = 0;
}

void ClothFlag::SetPosition(const FxVector& xy, uint32_t)
{
    X = xy.x;
    Y = xy.y;
}

// Stiffness, damping and weight all scale with the point mass, so the motion's time scale does not
// depend on the cloth's size: a stretch of 0.1 m accelerates a point by 600 m/s² for any flag. The
// literals 32, 4 and 3 must match the grid: 5 columns by 4 rows are 20 points, and the 12 cells
// add 12 centres.
ClothConstants ClothFlagConstants(const ClothFlag& flag)
{
    ClothConstants k;
    // A cloth of 1 kg per square metre shared by its 32 points.
    k.Mass = flag.ClothLength * flag.ClothDrop / 32.0f;
    k.Stiffness = 6000.0f * k.Mass;
    k.Damping = 2.0f * k.Mass;
    k.Weight = (TrackWorld ? TrackWorld->Gravity : -9.81f) * k.Mass;
    k.Dx = flag.ClothLength / 4.0f;
    k.Dz = flag.ClothDrop / 3.0f;
    k.HalfDiagonal = std::sqrt(k.Dx * k.Dx + k.Dz * k.Dz) / 2.0f;
    return k;
}

// Besides the bounds this resets the whole cloth to a flat sheet along +x, so calling it again
// discards the current motion. SetPosition does not move the points; they follow only when this
// runs.
void ClothFlag::ComputeBounds()
{
    const ClothConstants k = ClothFlagConstants(*this);
    Flags |= 4;
    MinX = MaxX = X;
    MinY = MaxY = Y;
    Centre = {X, Y, FxFromFloat(TopHeight - ClothDrop / 2.0f)};
    // Distance from the middle of the pole edge to a far corner, so the sphere holds the
    // unstretched cloth whichever way it swings. For 4 m by 3 m it is sqrt(16 + 2.25), about 4.27
    // m. The ground box covers the pole's position alone.
    Radius = FxFromFloat(std::sqrt(ClothLength * ClothLength + ClothDrop * ClothDrop / 4.0f));
    const int32_t top = FxFromFloat(TopHeight);
    for (int r = 0; r < CLOTH_ROWS; ++r)
        for (int c = 0; c < CLOTH_COLUMNS; ++c)
            RestPoint(Grid(*this, r, c), c != 0, WrapAdd(X, FxFromFloat(float(c) * k.Dx)), Y,
                      WrapAdd(top, -FxFromFloat(float(r) * k.Dz)), k.Weight);
    for (int r = 1; r < CLOTH_ROWS; ++r)
        for (int c = 1; c < CLOTH_COLUMNS; ++c)
            RestPoint(CentrePoints[(CLOTH_COLUMNS - 1) * (r - 1) + c - 1], true,
                      WrapAdd(X, FxFromFloat(float(c) * k.Dx - k.Dx / 2.0f)), Y,
                      WrapAdd(top, -FxFromFloat(float(r) * k.Dz - k.Dz / 2.0f)), k.Weight);
    LastStep = 0;
    ClothSpare = 0;
}

// Adds equal and opposite forces to both points, so a spring adds no net force to the cloth. The
// length change is limited to half the rest length, and a compressed spring pushes with an eighth
// of the force, which lets the cloth fold. With rest 1, a length of 1.8 pulls with 0.5 k and a
// length of 0.6 pushes with 0.05 k.
void ClothSpring(ClothPoint& a, ClothPoint& b, float rest, float k)
{
    float d[3];
    Diff(a, b, d);
    const float t = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Coincident points have no direction to push in and would divide by zero; the negated test
    // also stops a NaN length.
    if (!(t > 0.0f))
        return;
    float e = t - rest;
    if (e > rest / 2.0f)
        e = rest / 2.0f;
    else if (e < -rest / 2.0f)
        e = -rest / 2.0f;
    float force = k * e;
    if (t < rest)
        force /= 8.0f;
    for (int i = 0; i < 3; ++i) {
        const float fi = force * d[i] / t;
        a.PointForce[i] += fi;
        b.PointForce[i] -= fi;
    }
}

// One step of 0.01 s. Normals and spring forces are all taken from the positions at the start of
// the step, and no point moves until the last spring is done; moving points earlier would make the
// result depend on the order of the loops.
void ClothFlagStep(ClothFlag& flag, float windX, float windY)
{
    const ClothConstants k = ClothFlagConstants(flag);
    // Normals scaled so that the flat cloth gives length 1; a neighbour pair that spans two
    // cells halves its part.
    const float gridScale = 1.0f / (k.Dx * k.Dz);
    for (int r = 0; r < CLOTH_ROWS; ++r) {
        for (int c = 0; c < CLOTH_COLUMNS; ++c) {
            const int left = c > 0 ? c - 1 : c, right = c < CLOTH_COLUMNS - 1 ? c + 1 : c;
            const int up = r > 0 ? r - 1 : r, down = r < CLOTH_ROWS - 1 ? r + 1 : r;
            float scale = gridScale;
            if (right - left == 2)
                scale *= 0.5f;
            if (down - up == 2)
                scale *= 0.5f;
            ClothNormal(Grid(flag, r, c), Grid(flag, r, right), Grid(flag, r, left),
                        Grid(flag, up, c), Grid(flag, down, c), scale);
        }
    }
    // The cross product of a cell's diagonals is divided by Dx² + Dz². A flat square cell gives
    // length 1, a flat cell of 1 m by 0.5 m gives 0.8.
    const float centreScale = 0.25f / (k.HalfDiagonal * k.HalfDiagonal);
    for (int r = 1; r < CLOTH_ROWS; ++r) {
        for (int c = 1; c < CLOTH_COLUMNS; ++c) {
            ClothNormal(flag.CentrePoints[(CLOTH_COLUMNS - 1) * (r - 1) + c - 1],
                        Grid(flag, r - 1, c), Grid(flag, r, c - 1), Grid(flag, r - 1, c - 1),
                        Grid(flag, r, c), centreScale);
        }
    }

    for (int r = 0; r < CLOTH_ROWS; ++r)
        for (int c = 0; c + 1 < CLOTH_COLUMNS; ++c)
            ClothSpring(Grid(flag, r, c), Grid(flag, r, c + 1), k.Dx, k.Stiffness);
    for (int c = 0; c < CLOTH_COLUMNS; ++c)
        for (int r = 0; r + 1 < CLOTH_ROWS; ++r)
            ClothSpring(Grid(flag, r, c), Grid(flag, r + 1, c), k.Dz, k.Stiffness);
    // Four springs tie each centre to its cell's corners and so resist shearing, which the row and
    // column springs alone would allow.
    for (int r = 1; r < CLOTH_ROWS; ++r) {
        for (int c = 1; c < CLOTH_COLUMNS; ++c) {
            ClothPoint& centre = flag.CentrePoints[(CLOTH_COLUMNS - 1) * (r - 1) + c - 1];
            ClothSpring(centre, Grid(flag, r - 1, c - 1), k.HalfDiagonal, k.Stiffness);
            ClothSpring(centre, Grid(flag, r - 1, c), k.HalfDiagonal, k.Stiffness);
            ClothSpring(centre, Grid(flag, r, c - 1), k.HalfDiagonal, k.Stiffness);
            ClothSpring(centre, Grid(flag, r, c), k.HalfDiagonal, k.Stiffness);
        }
    }

    auto integrate = [&](ClothPoint& p) {
        if (p.Free) {
            // The normal enters twice, here and in the force below, so the push does not depend on
            // which way the normal points. Wind along the cloth gives no load.
            const float load =
                WIND_LOAD * k.Mass * (p.PointNormal[0] * windX + p.PointNormal[1] * windY);
            for (int i = 0; i < 3; ++i)
                p.PointForce[i] += load * p.PointNormal[i] - k.Damping * p.PointVel[i];
            // The velocity is updated first and the new value moves the point. Using the old
            // velocity for the move would make the stiff springs far less stable.
            for (int i = 0; i < 3; ++i)
                p.PointVel[i] += STEP / k.Mass * p.PointForce[i];
            p.PointPos.x = WrapAdd(p.PointPos.x, RoundToInt(STEP * p.PointVel[0] * 65536.0f));
            p.PointPos.y = WrapAdd(p.PointPos.y, RoundToInt(STEP * p.PointVel[1] * 65536.0f));
            p.PointPos.z = WrapAdd(p.PointPos.z, RoundToInt(STEP * p.PointVel[2] * 65536.0f));
        }
        // The pole's points gather spring forces too; they never move, so only clear them.
        p.PointForce[0] = p.PointForce[1] = 0.0f;
        p.PointForce[2] = k.Weight;
    };
    for (ClothPoint& p : flag.GridPoints)
        integrate(p);
    for (ClothPoint& p : flag.CentrePoints)
        integrate(p);
}

int ClothFlagAdvance(ClothFlag& flag, uint8_t stepLow)
{
    // The 8-bit difference survives the counter's wrap: from 250 to 3 is 9 steps. A gap of exactly
    // 256 steps counts as none.
    int n = uint8_t(stepLow - flag.LastStep);
    if (n > WIND_CATCH_UP_STEPS)
        n = WIND_CATCH_UP_STEPS;
    const float wx = TrackWorld ? TrackWorld->WindX : 0.0f;
    const float wy = TrackWorld ? TrackWorld->WindY : 0.0f;
    for (int i = 0; i < n; ++i)
        ClothFlagStep(flag, wx, wy);
    // Set to the current step even when the count was capped, so the surplus steps are dropped
    // instead of being carried into the next draw.
    flag.LastStep = stepLow;
    return n;
}

// Writes the front vertices first and the back ones CLOTH_GRID_POINTS later. The sides share
// positions but need separate vertices because normals and texture coordinates differ. The centre
// points shape the motion and are not drawn.
void ClothFlagMesh(const ClothFlag& flag, ClothMesh& mesh)
{
    // 64 stands for a scale of 1, so without a material the texture covers the cloth once with no
    // shift.
    uint8_t extra[4] = {64, 64, 0, 0};
    int row = 0;
    if (WorldMaterials && flag.MaterialIndex < WorldMaterials->Materials.size()) {
        const WorldMaterial& m = WorldMaterials->Materials[flag.MaterialIndex];
        for (int i = 0; i < 4; ++i)
            extra[i] = m.Extra[i];
        row = m.Spare2 < 6 ? m.Spare2 : 0;
    }
    const int8_t* o = TexOrientation[row];
    const float su = extra[0] / 64.0f, sv = extra[1] / 64.0f;
    const float ou = extra[2] / 64.0f, ov = extra[3] / 64.0f;
    const bool mirrorBack = !(flag.ClothFlags & CLOTH_BACK_SAME_U);
    for (int r = 0; r < CLOTH_ROWS; ++r) {
        for (int c = 0; c < CLOTH_COLUMNS; ++c) {
            const int i = CLOTH_COLUMNS * r + c;
            const ClothPoint& p = flag.GridPoints[i];
            const float across = float(c) / float(CLOTH_COLUMNS - 1);
            const float b = float(r) / float(CLOTH_ROWS - 1) * sv + ov;
            for (int side = 0; side < 2; ++side) {
                // Mirroring lets the image read the right way round from behind: the second of
                // five columns uses 0.25 in front and 0.75 at the back.
                const float a = ((side == 1 && mirrorBack) ? 1.0f - across : across) * su + ou;
                ClothVertex& v = mesh.Vertices[side * CLOTH_GRID_POINTS + i];
                v.Pos = p.PointPos;
                const float sign = side == 0 ? 1.0f : -1.0f;
                for (int k = 0; k < 3; ++k)
                    v.Normal[k] = sign * p.PointNormal[k];
                // The orientation row is a 2 x 2 matrix followed by an offset, applied after scale
                // and shift.
                v.U = a * o[0] + b * o[1] + o[4];
                v.V = a * o[2] + b * o[3] + o[5];
            }
        }
    }
    int t = 0;
    for (int r = 1; r < CLOTH_ROWS; ++r) {
        for (int c = 1; c < CLOTH_COLUMNS; ++c) {
            const uint16_t tl = uint16_t(CLOTH_COLUMNS * (r - 1) + c - 1), tr = uint16_t(tl + 1);
            const uint16_t bl = uint16_t(tl + CLOTH_COLUMNS), br = uint16_t(bl + 1);
            const uint16_t back = CLOTH_GRID_POINTS;
            // Two triangles per side for each cell. The back pair runs in the opposite order so
            // that its winding agrees with the reversed normals.
            const uint16_t quads[4][3] = {
                {tl, bl, tr},
                {tr, bl, br},
                {uint16_t(tl + back), uint16_t(tr + back), uint16_t(bl + back)},
                {uint16_t(tr + back), uint16_t(br + back), uint16_t(bl + back)}};
            for (const auto& q : quads) {
                mesh.Triangles[t][0] = q[0];
                mesh.Triangles[t][1] = q[1];
                mesh.Triangles[t][2] = q[2];
                ++t;
            }
        }
    }
}

void ClothFlag::Draw()
{
    if (WindFrame.HideFlags)
        return;
    // A flag skipped here or above is not advanced either; it catches up, within the step cap,
    // when it is next drawn.
    if (MeshRender.ClipTest && MeshRender.ClipTest(Centre, Radius) == 256)
        return;
    // Runs before the hook is tested, so the cloth keeps moving when no renderer is set.
    ClothFlagAdvance(*this, WindFrame.StepLow);
    if (!FlagRender.DrawCloth)
        return;
    ClothFlagMesh(*this, drawMesh);
    const bool known = WorldMaterials && MaterialIndex < WorldMaterials->Materials.size();
    // An index beyond the loaded materials is passed on as -1, so the hook must accept that value.
    FlagRender.DrawCloth(known ? MaterialIndex : -1, drawMesh);
}
