#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/model_helper.h"
#include "model/objectmodel.h"
#include "physics/physhull.h"
#include "physics/physobj.h"
#include "physics/vec3.h"
#include "zyndata/vob_file.h"

namespace {

struct PlainObject : PhysObj {};

// A model whose lowest LOD is a prism of n points round the x = 0 plane, each with a twin,
// then plain points without one, and the given number of extra (degenerate) triangles that
// use every point; LOD 0 is a box that must not count.
void MakeLowestLod(ObjectModel& m, int twinPoints, int plainPoints, int triangles)
{
    MakeBoxModel(m, 2, 2, 2, 0);
    m.lodCount = 2;
    for (int i = 0; i < twinPoints; i++)
        VobAddPoint(m, 0.5f, float(i), 0.0f, true);
    for (int i = 0; i < plainPoints; i++)
        VobAddPoint(m, 0.5f, float(i), 1.0f, false);
    const int points = twinPoints + plainPoints;
    const uint16_t base = uint16_t(m.points.size() - size_t(points));
    for (int i = 0; i < triangles; i++) {
        uint16_t a = uint16_t(base + (i % points));
        VobAddTriangle(m, a, uint16_t(a | REF_TWIN), uint16_t(base), 0, 1);
    }
}

TEST(PhysicsHull_Build, BoxGivesOutwardTrianglesOverItsCorners)
{
    ObjectModel m;
    MakeBoxModel(m, 1.0f, 2.0f, 0.5f);
    PlainObject obj;
    EXPECT_STREQ(BuildPhysicsHull(m, obj, 65536, ~0u), ": OK");
    ASSERT_EQ(obj.PointCount, 8);
    ASSERT_EQ(obj.TriangleCount, 12);
    int plusX = 0;
    for (int i = 0; i < obj.PointCount; i++) {
        const Vec3& p = obj.Points[i].BodyPos;
        EXPECT_FLOAT_EQ(std::fabs(p.x), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.y), 2.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.z), 0.5f);
        plusX += p.x > 0;
    }
    EXPECT_EQ(plusX, 4);
    for (int i = 0; i < obj.TriangleCount; i++) {
        const HullTriangle& t = obj.Triangles[i];
        Vec3 c = Vec3Scale(
            Vec3Add(Vec3Add(t.Corners[0]->BodyPos, t.Corners[1]->BodyPos), t.Corners[2]->BodyPos),
            1.0f / 3.0f);
        EXPECT_NEAR(Vec3Length(t.BodyNormal), 1.0f, 1e-4f) << "triangle " << i;
        EXPECT_GT(Vec3Dot(t.BodyNormal, c), 0.0f) << "triangle " << i << " faces inward";
        // The stored normal is that of the corners in their order.
        Vec3 n = Vec3Cross(Vec3Sub(t.Corners[1]->BodyPos, t.Corners[0]->BodyPos),
                           Vec3Sub(t.Corners[2]->BodyPos, t.Corners[0]->BodyPos));
        EXPECT_GT(Vec3Dot(n, t.BodyNormal), 0.0f) << "triangle " << i;
    }
}

TEST(PhysicsHull_Build, ScaleAndLayerMask)
{
    ObjectModel m;
    MakeBoxModel(m, 1.0f, 1.0f, 1.0f);
    PlainObject obj;
    EXPECT_STREQ(BuildPhysicsHull(m, obj, 2 * 65536, ~0u), ": OK");
    EXPECT_FLOAT_EQ(std::fabs(obj.Points[0].BodyPos.x), 2.0f);
    for (ModelTriangle& t : m.triangles)
        t.layer = 3;
    EXPECT_STREQ(BuildPhysicsHull(m, obj, 65536, ~0u & ~(1u << 3)),
                 ": No physics - No points in lowest LOD");
    EXPECT_EQ(obj.PointCount, 8);  // the old hull stays
}

TEST(PhysicsHull_Build, LimitsCountAfterTwinning)
{
    struct Case {
        int twinPoints, plainPoints, triangles;
        const char* want;
    } cases[] = {
        {12, 0, 42, ": OK"},
        {12, 0, 43, ": No physics - More than 42 triangles in lowest LOD"},
        {12, 1, 13, ": No physics - More than 24 vertices in lowest LOD"},
        {11, 2, 42, ": OK"},
        {13, 0, 13, ": No physics - More than 24 vertices in lowest LOD"},
        {0, 0, 0, ": No physics - No points in lowest LOD"},
    };
    for (const Case& c : cases) {
        ObjectModel m;
        MakeLowestLod(m, c.twinPoints, c.plainPoints, c.triangles);
        PlainObject obj;
        EXPECT_STREQ(BuildPhysicsHull(m, obj, 65536, ~0u), c.want)
            << c.twinPoints << " twin points, " << c.plainPoints << " plain, " << c.triangles
            << " triangles";
        if (std::strcmp(c.want, ": OK") == 0) {
            EXPECT_EQ(obj.PointCount, 2 * c.twinPoints + c.plainPoints);
        }
    }
    // Points but no triangle of the lowest level: a point is used only through a triangle,
    // so this reads as no points; a LOD byte that is negative is never built either.
    ObjectModel m;
    MakeBoxModel(m, 1, 1, 1);
    for (ModelTriangle& t : m.triangles)
        t.lod = -1;
    PlainObject obj;
    EXPECT_STREQ(BuildPhysicsHull(m, obj, 65536, ~0u), ": No physics - No points in lowest LOD");
}

TEST(PhysicsHull_Mesh, SharedPointOnTheCentreLineHasTwoVerticesAndTwinsReverse)
{
    ObjectModel m;
    ObjectModelInit(&m);
    VobAddPart(m, "p", 0, 1, 1, 1);
    const uint16_t a = uint16_t(VobAddPoint(m, 0.0f, 0.0f, 1.0f, true));  // on x = 0
    const uint16_t b = uint16_t(VobAddPoint(m, 1.0f, 0.0f, 0.0f, true));
    const uint16_t c = uint16_t(VobAddPoint(m, 1.0f, 1.0f, 0.0f, false));
    VobAddTriangle(m, a, b, c, 0, 0, TRI_TWIN);
    MeshObject mesh;
    MeshObjectBuild(m, mesh, 0, 0, ~0u);
    ASSERT_EQ(mesh.vertices.size(), 5u);  // a, a', b, b', c
    ASSERT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh.triangles[0].vertex[0], 0);
    EXPECT_EQ(mesh.triangles[0].vertex[1], 2);
    EXPECT_EQ(mesh.triangles[0].vertex[2], 4);
    // The twin copy: twin of c (c has none, so c), twin of b, twin of a.
    EXPECT_EQ(mesh.triangles[1].vertex[0], 4);
    EXPECT_EQ(mesh.triangles[1].vertex[1], 3);
    EXPECT_EQ(mesh.triangles[1].vertex[2], 1);
    EXPECT_EQ(mesh.vertices[3].pos.x, -65536);
    EXPECT_EQ(mesh.triangles[0].part, &m.parts[0]);
}

TEST(PhysicsHull_Bounds, BoxOfUsedPointsWithTwins)
{
    ObjectModel m;
    MakeBoxModel(m, 1.0f, 2.0f, 0.5f);
    VobAddPoint(m, 50.0f, 50.0f, 50.0f, false);  // used by no triangle
    m.points[0].pos.z -= 65536;                  // bottom corner lowered to -1.5 m
    FxVector centre;
    int32_t radius = 0;
    int32_t r = HullBounds(m, centre, radius);
    EXPECT_EQ(r, radius);
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(centre.z, -32768);
    EXPECT_EQ(radius, int32_t(IntLength3(2 * 65536, 4 * 65536, 2 * 65536) / 2));
    ObjectModel empty;
    ObjectModelInit(&empty);
    EXPECT_EQ(HullBounds(empty, centre, radius), 0);
    EXPECT_EQ(centre.x, 0);
}

// A twinned point at the most negative x the file can hold mirrors to the largest x (its
// negation does not exist), in the hull and in its bounds.
TEST(PhysicsHull_Mesh, MostNegativeTwinMirrorsToTheLargestX)
{
    ObjectModel m;
    MakeLowestLod(m, 3, 0, 2);
    const size_t first = m.points.size() - 3;
    m.points[first].pos.x = INT32_MIN;
    PlainObject obj;
    BuildPhysicsHull(m, obj, 65536, ~0u);
    bool mirrored = false;
    for (int i = 0; i < obj.PointCount; i++)
        mirrored = mirrored || obj.Points[i].BodyPos.x > 32767.0f;
    EXPECT_TRUE(mirrored);
    FxVector centre;
    int32_t radius = 0;
    HullBounds(m, centre, radius);
}

}  // namespace
