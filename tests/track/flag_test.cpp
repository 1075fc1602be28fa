/*
 * Tests a cloth flag from its file record to the mesh handed to the renderer. Reading limits the
 * size, ComputeBounds lays the cloth flat beside its pole, ClothFlagStep moves it with springs,
 * gravity and wind, and Draw catches up on steps and passes a ClothMesh to the FlagRender hook.
 * The cloth is a grid of points with one more point in the centre of each grid cell. The drawing
 * and mesh tests work through the globals TrackWorld, WindFrame, FlagRender and WorldMaterials,
 * and reset what they set before their local objects go away.
 */
#include "track/flag.h"

#include <gtest/gtest.h>

#include "track/entityptr.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "track/material.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldobj_helper.h"
#include "zyndata/world_file.h"

namespace {

// The record is produced by the world's own writing functions, so the read tests check that writer
// and reader agree. Sizes are written as given, which lets a test store values the reader must
// limit or refuse.
std::vector<uint8_t> FlagRecord(float top, float length, float drop, int material = 3)
{
    return WorldBytes([&](DataFile& f) {
        ClothFlag flag;
        flag.X = 4 << 16;
        flag.Y = 9 << 16;
        flag.ClothFlags = 1;
        flag.TopHeight = top;
        flag.ClothLength = length;
        flag.ClothDrop = drop;
        flag.MaterialIndex = uint16_t(material);
        WriteWorldEntity(flag, f);
        WriteClothFlagBody(f, flag);
    });
}

// ComputeBounds has to come after the sizes and position are set, because it derives the rest pose
// and the bounding sphere from them. The pole stands at x = 100 m, y = 50 m with its top at 6 m.
std::unique_ptr<ClothFlag> RestFlag(float length, float drop)
{
    auto flag = std::make_unique<ClothFlag>();
    flag->X = 100 << 16;
    flag->Y = 50 << 16;
    flag->TopHeight = 6.0f;
    flag->ClothLength = length;
    flag->ClothDrop = drop;
    flag->ComputeBounds();
    return flag;
}

// A copy of the grid points by value, so that a later pose can be compared with it after the flag
// has moved.
struct Pose {
    ClothPoint GridPoints[CLOTH_GRID_POINTS];
};
Pose PoseOf(const ClothFlag& f)
{
    Pose p;
    std::memcpy(p.GridPoints, f.GridPoints, sizeof p.GridPoints);
    return p;
}

float Distance(const ClothPoint& a, const ClothPoint& b)
{
    FxVector pa = a.PointPos, pb = b.PointPos;
    return FxDistance(pa, pb);
}

// Every spring as (a, b, rest).
struct Spring {
    const ClothPoint* a;
    const ClothPoint* b;
    float rest;
};
// Lists the springs along rows, down columns, and from each cell centre to its four corners, with
// the rest lengths from ClothFlagConstants. The pointers lead into the flag, so the list is valid
// only while the flag lives, and it follows later steps.
std::vector<Spring> Springs(const ClothFlag& f)
{
    const ClothConstants k = ClothFlagConstants(f);
    std::vector<Spring> s;
    auto grid = [&](int r, int c) { return &f.GridPoints[CLOTH_COLUMNS * r + c]; };
    for (int r = 0; r < CLOTH_ROWS; ++r)
        for (int c = 0; c + 1 < CLOTH_COLUMNS; ++c)
            s.push_back({grid(r, c), grid(r, c + 1), k.Dx});
    for (int c = 0; c < CLOTH_COLUMNS; ++c)
        for (int r = 0; r + 1 < CLOTH_ROWS; ++r)
            s.push_back({grid(r, c), grid(r + 1, c), k.Dz});
    for (int r = 1; r < CLOTH_ROWS; ++r)
        for (int c = 1; c < CLOTH_COLUMNS; ++c) {
            // Here r and c name the lower far corner of a cell, so both start at 1 and the cell at
            // the top of the pole has index 0. There is one centre fewer per row than there are
            // columns.
            const ClothPoint* centre = &f.CentrePoints[(CLOTH_COLUMNS - 1) * (r - 1) + c - 1];
            for (const ClothPoint* corner :
                 {grid(r - 1, c - 1), grid(r - 1, c), grid(r, c - 1), grid(r, c)})
                s.push_back({centre, corner, k.HalfDiagonal});
        }
    return s;
}

TEST(ClothFlagRead, SizeLimitsTable)
{
    const struct {
        float length, drop;
        float wantLength, wantDrop;
    } cases[] = {
        {8.0f, 2.0f, 4.0f, 1.0f}, {0.5f, 1.5f, 1.0f, 1.5f},   {2.0f, 5.0f, 2.0f, 3.0f},
        {2.0f, 0.1f, 2.0f, 0.5f}, {16.0f, 5.0f, 4.0f, 1.25f}, {-3.0f, -1.0f, 1.0f, 0.5f},
        {4.0f, 3.0f, 4.0f, 3.0f}, {3.0f, 2.0f, 3.0f, 2.0f},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = FlagRecord(5.0f, c.length, c.drop);
        DataFile f;
        const int version = OpenWorldBytes(f, bytes, bytes.size());
        const char* error = nullptr;
        EntityPtr e(ReadWorldEntity(f, version, &error));
        ASSERT_TRUE(e) << error;
        auto& flag = static_cast<ClothFlag&>(*e);
        EXPECT_EQ(flag.TypeId(), ENT_FLAG);
        EXPECT_FLOAT_EQ(flag.ClothLength, c.wantLength) << c.length << " x " << c.drop;
        EXPECT_FLOAT_EQ(flag.ClothDrop, c.wantDrop) << c.length << " x " << c.drop;
        EXPECT_EQ(flag.TopHeight, 5.0f);
        EXPECT_EQ(flag.MaterialIndex, 3);
        EXPECT_EQ(flag.ClothFlags, 1);
        EXPECT_EQ(DataFileRemaining(f), 0u);
    }
}

TEST(ClothFlagRead, RefusesTruncatedAndUnusableRecords)
{
    const std::vector<uint8_t> bytes = FlagRecord(5.0f, 2.0f, 1.0f);
    // The loop starts after the 8-byte file header and cuts the record at each shorter length.
    // Every prefix must give no entity and an error text.
    for (size_t n = 8; n < bytes.size(); ++n) {
        DataFile f;
        const int version = OpenWorldBytes(f, bytes, n);
        const char* error = nullptr;
        EXPECT_EQ(ReadWorldEntity(f, version, &error), nullptr) << n;
        EXPECT_NE(error, nullptr) << n;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float top, length, drop;
        const char* why;
    } bad[] = {
        {nan, 2.0f, 1.0f, "Cloth flag height out of range"},
        {40000.0f, 2.0f, 1.0f, "Cloth flag height out of range"},
        {5.0f, nan, 1.0f, "Cloth flag size out of range"},
        {5.0f, 2.0f, inf, "Cloth flag size out of range"},
        {5.0f, 2000.0f, 1.0f, "Cloth flag size out of range"},
    };
    for (const auto& b : bad) {
        const std::vector<uint8_t> record = FlagRecord(b.top, b.length, b.drop);
        DataFile f;
        const int version = OpenWorldBytes(f, record, record.size());
        const char* error = nullptr;
        EXPECT_EQ(ReadWorldEntity(f, version, &error), nullptr) << b.why;
        EXPECT_STREQ(error, b.why);
    }
}

TEST(ClothFlagReset, RestPoseAndBounds)
{
    auto flag = RestFlag(4.0f, 3.0f);
    EXPECT_EQ(flag->Flags & 4, 4);
    // The centre lies halfway down the drop, 6 - 3 / 2 = 4.5 m. The radius is the diagonal over
    // the full length and half the drop, sqrt(16 + 2.25), about 4.27 m.
    EXPECT_EQ(flag->Centre.z, FxFromFloat(4.5f));
    EXPECT_EQ(flag->Radius, FxFromFloat(std::sqrt(16.0f + 9.0f / 4.0f)));
    for (int r = 0; r < CLOTH_ROWS; ++r) {
        for (int c = 0; c < CLOTH_COLUMNS; ++c) {
            const ClothPoint& p = flag->GridPoints[CLOTH_COLUMNS * r + c];
            // Column 0 is fastened to the pole and never free. A 4 by 3 m cloth has points 1 m
            // apart both ways, which keeps the expected positions whole metres.
            EXPECT_EQ(p.Free, c != 0 ? 1 : 0);
            EXPECT_EQ(p.PointPos.x, (100 + c) << 16);
            EXPECT_EQ(p.PointPos.y, 50 << 16);
            EXPECT_EQ(p.PointPos.z, (6 - r) << 16);
        }
    }
    const ClothPoint& centre = flag->CentrePoints[0];
    // A centre point sits half a cell along and half a cell down, 32768 being 0.5 m.
    EXPECT_EQ(centre.PointPos.x, (100 << 16) + 32768);
    EXPECT_EQ(centre.PointPos.z, (6 << 16) - 32768);
    // The weight is shared evenly: 12 stands for the 4 by 3 m area, and 32 is the 20 grid points
    // plus the 12 cell centres.
    EXPECT_FLOAT_EQ(centre.PointForce[2], -9.81f * 12.0f / 32.0f);
}

TEST(ClothSpring, StretchCompressionAndLimitTable)
{
    const struct {
        const char* name;
        float gap;    // metres between the points along x
        float force;  // on a along +x
    } cases[] = {
        {"stretched by 0.1", 1.1f, 0.1f * 600.0f},
        {"compressed by 0.1 pushes an eighth", 0.9f, -0.1f * 600.0f / 8.0f},
        {"stretch held to half the rest length", 3.0f, 0.5f * 600.0f},
        {"compression held to half", 0.2f, -0.5f * 600.0f / 8.0f},
        {"at rest", 1.0f, 0.0f},
        {"coinciding points have no direction", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        ClothPoint a, b;
        b.PointPos.x = FxFromFloat(c.gap);
        ClothSpring(a, b, 1.0f, 600.0f);
        EXPECT_NEAR(a.PointForce[0], c.force, 0.05f) << c.name;
        EXPECT_FLOAT_EQ(b.PointForce[0], -a.PointForce[0]) << c.name;
        // At zero distance, normalising the direction would divide zero by zero, so the result
        // must not be NaN.
        EXPECT_FALSE(std::isnan(a.PointForce[1])) << c.name;
    }
}

TEST(ClothFlagStep, GravityAloneSagsStretchingAtMostHalfRestPoleStays)
{
    TrackWorld = nullptr;
    for (float size : {1.0f, 2.5f, 4.0f}) {
        auto flag = RestFlag(size, size * 0.75f);
        const Pose rest = PoseOf(*flag);
        float lowest = 0.0f;
        for (int i = 0; i < 1000; ++i) {
            ClothFlagStep(*flag, 0.0f, 0.0f);
            // Checked after every step, not just at the end, since an overshoot on the way down
            // would break the limit as well. The extra 0.001 m allows for rounding in the
            // fixed-point positions.
            for (const Spring& s : Springs(*flag)) {
                const float t = Distance(*s.a, *s.b);
                ASSERT_LE(t, 1.5f * s.rest + 0.001f) << size << " step " << i;
            }
        }
        // Without bending stiffness it hangs from the pole and comes to rest there.
        for (const ClothPoint& p : flag->GridPoints)
            for (float v : p.PointVel)
                EXPECT_LT(std::fabs(v), 0.05f) << size;
        for (int r = 0; r < CLOTH_ROWS; ++r) {
            const int i = CLOTH_COLUMNS * r;
            EXPECT_EQ(flag->GridPoints[i].PointPos.x, rest.GridPoints[i].PointPos.x);
            EXPECT_EQ(flag->GridPoints[i].PointPos.z, rest.GridPoints[i].PointPos.z);
        }
        for (int i = 0; i < CLOTH_GRID_POINTS; ++i) {
            // Heights are compared in raw fixed-point units, so lowest is not in metres; the test
            // needs just its sign.
            lowest = std::min(
                lowest, float(flag->GridPoints[i].PointPos.z - rest.GridPoints[i].PointPos.z));
            // No wind: the cloth stays in its plane.
            EXPECT_EQ(flag->GridPoints[i].PointPos.y, rest.GridPoints[i].PointPos.y);
        }
        EXPECT_LT(lowest, 0.0f) << size;
    }
}

TEST(ClothFlagStep, WindFluttersTheClothTheSameWayEveryRun)
{
    // Two equal flags get the same steps and must match bit for bit, so the motion may not depend
    // on random numbers or on state shared between flags.
    auto a = RestFlag(3.0f, 2.0f), b = RestFlag(3.0f, 2.0f);
    for (int i = 0; i < 300; ++i) {
        ClothFlagStep(*a, 3.0f, 6.0f);
        ClothFlagStep(*b, 3.0f, 6.0f);
    }
    int32_t moved = 0;
    for (int i = 0; i < CLOTH_GRID_POINTS; ++i) {
        EXPECT_EQ(
            std::memcmp(&a->GridPoints[i].PointPos, &b->GridPoints[i].PointPos, sizeof(FxVector)),
            0);
        // Movement across the cloth is measured from the pole's y of 50 m and must exceed 6553
        // units, a tenth of a metre.
        moved = std::max(moved, std::abs(a->GridPoints[i].PointPos.y - (50 << 16)));
        EXPECT_FALSE(std::isnan(a->GridPoints[i].PointVel[1]));
    }
    EXPECT_GT(moved, 65536 / 10);
}

TEST(ClothFlagDraw, HiddenKeepsPoseCatchUpIsFourStepsCentresNotDrawn)
{
    auto world = std::make_unique<World>();
    world->WindX = 5.0f;
    TrackWorld = world.get();
    // The hook's lambda captures nothing, so it hands its results out through statics.
    static int drawn = 0;
    static int material = 0;
    static ClothMesh last;
    FlagRender.DrawCloth = [](int m, const ClothMesh& mesh) {
        ++drawn;
        material = m;
        last = mesh;
    };
    auto flag = RestFlag(2.0f, 1.5f);
    const Pose rest = PoseOf(*flag);
    WindFrame = WindDrawFrame();
    WindFrame.HideFlags = 1;
    WindFrame.StepLow = 200;
    flag->Draw();
    EXPECT_EQ(drawn, 0);
    // A hidden flag leaves LastStep alone as well as the pose, so the first visible draw below
    // still starts from 0.
    EXPECT_EQ(flag->LastStep, 0);
    EXPECT_EQ(std::memcmp(flag->GridPoints, rest.GridPoints, sizeof rest.GridPoints), 0);

    WindFrame.HideFlags = 0;
    flag->Draw();
    EXPECT_EQ(drawn, 1);
    // No world materials loaded: the index names none.
    EXPECT_EQ(material, -1);
    EXPECT_EQ(flag->LastStep, 200);
    // A second flag is stepped four times by hand with the world's WindX of 5. An exact match
    // shows that Draw took four steps with that wind.
    auto stepped = RestFlag(2.0f, 1.5f);
    for (int i = 0; i < 4; ++i)
        ClothFlagStep(*stepped, 5.0f, 0.0f);
    EXPECT_EQ(std::memcmp(flag->GridPoints, stepped->GridPoints, sizeof rest.GridPoints), 0);
    flag->Draw();  // no step since: nothing moves
    EXPECT_EQ(std::memcmp(flag->GridPoints, stepped->GridPoints, sizeof rest.GridPoints), 0);

    for (int i = 0; i < CLOTH_GRID_POINTS; ++i) {
        EXPECT_EQ(
            std::memcmp(&last.Vertices[i].Pos, &flag->GridPoints[i].PointPos, sizeof(FxVector)), 0);
        // The back side repeats the grid points after the front ones, with the normal reversed.
        EXPECT_EQ(last.Vertices[i + CLOTH_GRID_POINTS].Normal[1],
                  -flag->GridPoints[i].PointNormal[1]);
    }
    // Indices stay below twice the grid point count, the front and back copies of the grid, so no
    // triangle uses a centre point.
    for (const auto& t : last.Triangles)
        for (uint16_t v : t)
            EXPECT_LT(v, 2 * CLOTH_GRID_POINTS);
    // Flag bit 0 clear: the back mirrors u.
    EXPECT_FLOAT_EQ(last.Vertices[0].U, 0.0f);
    EXPECT_FLOAT_EQ(last.Vertices[CLOTH_GRID_POINTS].U, 1.0f);
    // The hook and the world pointer are cleared here because world is destroyed when the test
    // ends.
    FlagRender = FlagRenderTable();
    WindFrame = WindDrawFrame();
    TrackWorld = nullptr;
}

TEST(ClothFlagMesh, TextureMappingFromTheWorldMaterial)
{
    MaterialTable table;
    table.Materials.resize(2);
    table.Count = 2;
    WorldMaterial& m = table.Materials[1];
    // A scale or offset of 64 counts as 1. Before the swap, a runs from 0 to 2 along the length
    // and b from 0.5 to 1.5 down the drop. Row 1, column 2 has a = 1 and b = 1/3 + 0.5, so u = 1/3
    // + 0.5 and v = 1 - 1 = 0.
    m.Extra[0] = 128;  // u scale 2
    m.Extra[1] = 64;
    m.Extra[3] = 32;  // v offset 0.5
    m.Spare2 = 1;     // u = b, v = 1 - a
    WorldMaterials = &table;
    auto flag = RestFlag(2.0f, 1.5f);
    flag->MaterialIndex = 1;
    static ClothMesh mesh;
    ClothFlagMesh(*flag, mesh);
    const struct {
        int vertex;
        float u, v;
    } cases[] = {
        {0, 0.5f, 1.0f},                             // top at the pole
        {CLOTH_GRID_POINTS - 1, 1.5f, -1.0f},        // bottom, far end
        {CLOTH_GRID_POINTS, 0.5f, -1.0f},            // back of the top pole point: mirrored
        {2 * CLOTH_GRID_POINTS - 1, 1.5f, 1.0f},     // back of the far bottom point
        {CLOTH_COLUMNS + 2, 1.0f / 3 + 0.5f, 0.0f},  // row 1, column 2
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(mesh.Vertices[c.vertex].U, c.u) << c.vertex;
        EXPECT_FLOAT_EQ(mesh.Vertices[c.vertex].V, c.v) << c.vertex;
    }
    // With this flag the back is no longer mirrored: its top pole point has a = 0 instead of 2, so
    // v is 1 where the table had -1.
    flag->ClothFlags = CLOTH_BACK_SAME_U;
    ClothFlagMesh(*flag, mesh);
    EXPECT_FLOAT_EQ(mesh.Vertices[CLOTH_GRID_POINTS].V, 1.0f);
    // The table is local to this test, so the global must not keep pointing at it.
    WorldMaterials = nullptr;
}

}  // namespace
