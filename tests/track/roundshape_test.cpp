/*
 * Builds small surfaces of revolution from a profile and a set of bands, then checks what is
 * derived from them: the physics hull, the file image and the render mesh. A shared helper makes
 * the shapes; a band joins two profile points by index, and each point holds a radius and a
 * height. The hull tests pin down limits and reasons for refusal, the file test feeds the writer's
 * output back to the reader whole, cut short and with bad values, and the mesh test counts what is
 * produced.
 */
#include "track/roundshape.h"

#include <gtest/gtest.h>

#include <cstring>

#include "physics/physobj.h"
#include "track/worldobj_helper.h"

namespace {

// The counts are stored apart from the containers, so both are set here, and a test that adds a
// band afterwards must raise BandCount itself.
RoundShape Shape(std::vector<FloatPair> profile, std::vector<std::pair<int, int>> solidBands)
{
    RoundShape s;
    std::strcpy(s.ShapeName, "shape");
    s.Profile.items = profile;
    s.Profile.count = int32_t(profile.size());
    for (auto [a, b] : solidBands) {
        RoundBand band;
        band.Solid = 1;
        band.CurveA = uint8_t(a);
        band.CurveB = uint8_t(b);
        s.Bands.push_back(band);
    }
    s.BandCount = int32_t(s.Bands.size());
    return s;
}

TEST(RoundShapeHull, LimitsAndCounts)
{
    const std::vector<FloatPair> five = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    struct Case {
        const char* what;
        RoundShape shape;
        const char* want;
        int points, triangles;
    };
    // The hull has six sides. A cone is one axis point plus six rim points, with one triangle per
    // side; a cylinder wall is 2 * 6 points and 2 * 6 triangles. Three bands over five rings give
    // 30 points but only 36 triangles, so the point limit speaks. Four bands give 48 triangles as
    // well as 30 points, and the triangle message wins. A band with both ends on the axis spans no
    // surface and refuses the whole shape.
    Case cases[] = {
        {"cone", Shape({{0, 1}, {1, 0}}, {{1, 0}}), ": OK", 7, 6},
        {"cylinder wall", Shape({{1, 0}, {1, 1}}, {{0, 1}}), ": OK", 12, 12},
        {"axis band", Shape({{0, 0}, {0, 1}, {1, 1}}, {{1, 2}, {0, 1}}),
         ": No Physics - Unusable surface found", 0, 0},
        {"three bands", Shape(five, {{0, 1}, {1, 2}, {3, 4}}), ": No physics - More than 24 points",
         0, 0},
        {"four bands", Shape(five, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}),
         ": No physics - More than 42 triangles", 0, 0},
        {"nothing solid", Shape({{1, 0}, {1, 1}}, {}), ": No physics - No triangles", 0, 0},
    };
    for (Case& c : cases) {
        PhysObj obj;
        EXPECT_STREQ(ShapeFromProfile(c.shape, obj, 1.0f), c.want) << c.what;
        EXPECT_EQ(obj.PointCount, c.points) << c.what;
        EXPECT_EQ(obj.TriangleCount, c.triangles) << c.what;
    }
}

TEST(RoundShapeHull, ConeIsSixSidedAroundTheAxis)
{
    // The scale of 2 applies to radius and height alike: the tip rises to z = 2 and the rim lies
    // at radius 2, so x * x + y * y is 4.
    const RoundShape s = Shape({{0, 1}, {1, 0}}, {{1, 0}});
    PhysObj obj;
    ASSERT_STREQ(ShapeFromProfile(s, obj, 2.0f), ": OK");
    // Ring 0 in profile order: the axis point, then the rim point at (0, r, h); then five more
    // rim points around.
    EXPECT_FLOAT_EQ(obj.Points[0].BodyPos.z, 2.0f);
    EXPECT_FLOAT_EQ(obj.Points[0].BodyPos.x, 0.0f);
    EXPECT_FLOAT_EQ(obj.Points[1].BodyPos.y, 2.0f);
    for (int i = 0; i < obj.PointCount; ++i) {
        const Vec3& p = obj.Points[i].BodyPos;
        if (i == 0)
            continue;
        EXPECT_NEAR(p.x * p.x + p.y * p.y, 4.0f, 1e-5f) << i;
        EXPECT_FLOAT_EQ(p.z, 0.0f) << i;
    }
    for (int t = 0; t < obj.TriangleCount; ++t)
        EXPECT_NEAR(Vec3Length(obj.Triangles[t].BodyNormal), 1.0f, 1e-5f) << t;
}

TEST(RoundShapeFile, RoundTripAndChecks)
{
    RoundShape s = Shape({{0.5f, 0}, {0.5f, 1}, {0, 1}}, {{0, 1}, {1, 2}});
    s.Segments = 12;
    s.Bands[0].Material = 3;
    s.Bands.push_back(s.Bands[0]);
    s.Bands.back().CurveA = s.Bands.back().CurveB = 2;  // equal points travel as whole words
    s.BandCount = 3;
    const auto bytes = WorldBytes([&](DataFile& f) { WriteRoundShape(f, s); });
    RoundShape r;
    DataFile f;
    OpenWorldBytes(f, bytes, bytes.size());
    std::string error;
    ASSERT_TRUE(RoundShapeRead(r, f, 4, &error)) << error;
    EXPECT_STREQ(r.ShapeName, "shape");
    EXPECT_EQ(r.Segments, 12);
    EXPECT_EQ(r.Profile.count, 3);
    ASSERT_EQ(r.BandCount, 3);
    EXPECT_EQ(r.Bands[0].Material, 3);
    EXPECT_EQ(r.Bands[2].CurveA, 2);
    EXPECT_EQ(r.Bands[2].CurveB, 2);

    // Material 3 is outside a table of three.
    OpenWorldBytes(f, bytes, bytes.size());
    EXPECT_FALSE(RoundShapeRead(r, f, 3, &error));
    // r still held three bands from the successful read, so a refused read must clear old content
    // as well.
    EXPECT_EQ(r.BandCount, 0);
    for (size_t n = 8; n < bytes.size(); ++n) {
        OpenWorldBytes(f, bytes, n);
        EXPECT_FALSE(RoundShapeRead(r, f, 4, nullptr)) << n;
    }
    // The band names point 5 of a profile with two points.
    RoundShape bad = Shape({{1, 0}, {1, 1}}, {{0, 5}});
    const auto badBytes = WorldBytes([&](DataFile& g) { WriteRoundShape(g, bad); });
    OpenWorldBytes(f, badBytes, badBytes.size());
    EXPECT_FALSE(RoundShapeRead(r, f, 4, &error));
    EXPECT_NE(error.find("profile point"), std::string::npos);

    RoundShape huge = Shape({{1e6f, 0}, {1, 1}}, {{0, 1}});
    const auto hugeBytes = WorldBytes([&](DataFile& g) { WriteRoundShape(g, huge); });
    OpenWorldBytes(f, hugeBytes, hugeBytes.size());
    EXPECT_FALSE(RoundShapeRead(r, f, 4, &error));
    EXPECT_NE(error.find("out of range"), std::string::npos);
}

TEST(RoundShapeMesh, RevolvesEveryBand)
{
    const RoundShape s = Shape({{0, 1}, {1, 0}, {1, 1}}, {{1, 0}, {1, 2}});
    RoundMesh mesh;
    BuildRoundMesh(s, mesh, 8, 1.0f);
    // The mesh has one ring more than it has segments, 9 rings of 3 profile points, so a vertex
    // index is ring * 3 + point. The band touching the axis gives one triangle per segment and the
    // wall gives two, hence 8 * 3 = 24.
    EXPECT_EQ(mesh.Vertices.size(), 9u * 3u);
    EXPECT_EQ(mesh.Triangles.size(), 8u * (1 + 2));
    // The last ring closes onto the first.
    EXPECT_NEAR(mesh.Vertices[8 * 3 + 1].Pos.y, mesh.Vertices[1].Pos.y, 2);
    std::vector<FxVector> normals;
    RoundShapeNormals(s, normals, 0.0f, 1.0f);
    ASSERT_EQ(normals.size(), 2u);
    EXPECT_EQ(normals[1].x, 0);  // vertical wall at angle 0 faces along y
    EXPECT_EQ(normals[1].z, 0);
}

}  // namespace
