// The sky dome and horizon band on the null device: the "Sky Res " 0 clear, the clears of a
// frame start, lazy building with a new pair of names after each reset, and the meshes' shape
// (the last ring in the eye's plane, the texture's inscribed circle, one winding throughout,
// the band's colours).
#include "render/sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/fixed.h"
#include "nulldevice.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/statecache.h"
#include "render/view.h"
#include "track/world.h"

namespace {

// Tests sky drawing through the calls recorded by a null device and through the vertices left in
// SkyDome and SkyBand. Set-up puts the eye at the origin, forgets built meshes and zeroes the
// frame flags, because those globals decide whether a draw clears, builds or does nothing. Some
// tests go through the draw call, which builds the meshes when they are missing; the shape tests
// call BuildSkyModels directly to choose heading, sizes and colour. Tear-down puts the shared
// globals back for later tests.
class Sky : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        BuildTrigTables();
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -65536, 0};
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        CurrentView->skyColour[0] = 0x40;
        CurrentView->skyColour[1] = 0x80;
        CurrentView->skyColour[2] = 0xC0;
        SkyReset();
        SkyResolution = 1;
        SceneBegunThisFrame = 0;
        DrawingSuspended = 0;
        OverBright = 0;
        // Comes last so that device calls made during set-up are not counted as clears of the
        // test.
        null->ClearCalls();
    }
    void TearDown() override
    {
        SkyReset();
        SkyResolution = 2;
        SceneBegunThisFrame = 0;
        DrawingSuspended = 0;
        OverBright = 0;
        NullScene::TearDown();
    }
    // The result is 1 when the sky was drawn and 0 when it was not, including at sky resolution 0,
    // where a plain clear replaces it.
    int Draw(int frameStart, uint32_t horizon = 0xFF8090A0u)
    {
        return DrawSkyBackground(nullptr, 0.0f, 4096.0f, 2048.0f, 0xFF102030u, horizon, frameStart);
    }
    // Flags and colour of the clears that reached the device.
    std::vector<std::pair<uint32_t, uint32_t>> Clears()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const NullCallRecord& c : null->Calls())
            if (c.call == NULLCALL_CLEAR)
                out.emplace_back(c.a, c.b);
        return out;
    }
};

using ClearList = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(Sky, ClearsAndWhenTheSkyIsDrawn)
{
    const uint32_t both = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    struct Case {
        const char* what;
        int skyRes, frameBegun, suspended, frameStart;
        int result;
        ClearList clears;
        bool built;
    };
    // The frame start flag is refused once a scene has begun: result 0, no clear, nothing built.
    // Without the flag the same state still draws, but clears the target only, so depth already
    // written survives.
    const Case cases[] = {
        {"sky res 0 clears to the sky colour",
         0,
         0,
         0,
         1,
         0,
         {{both, PackColour(0x40, 0x80, 0xC0)}},
         false},
        {"frame start clears target and depth", 1, 0, 0, 1, 1, {{both, 0xFF102030u}}, true},
        {"inside a frame the target only", 1, 1, 0, 0, 1, {{D3DCLEAR_TARGET, 0xFF102030u}}, true},
        {"a frame already started", 1, 1, 0, 1, 0, {}, false},
        {"drawing suspended", 1, 0, 1, 0, 0, {}, false},
    };
    for (const Case& c : cases) {
        // Empties the meshes left by the previous case, so the built column reflects this case
        // alone.
        SkyReset();
        SkyResolution = c.skyRes;
        SceneBegunThisFrame = c.frameBegun;
        DrawingSuspended = c.suspended;
        null->ClearCalls();
        EXPECT_EQ(Draw(c.frameStart), c.result) << c.what;
        EXPECT_EQ(Clears(), c.clears) << c.what;
        EXPECT_EQ(!SkyDome.vertices.empty(), c.built) << c.what;
        EXPECT_EQ(!SkyBand.vertices.empty(), c.built) << c.what;
    }
}

TEST_F(Sky, BuiltOnceAndRenamedAfterEachReset)
{
    // The names carry the count as it stood before the build: with n = 7 the first draw makes SKY7
    // and HOR7 and leaves the count at 8.
    const int n = SkyBuildCount();
    ASSERT_EQ(Draw(0), 1);
    EXPECT_EQ(std::string(SkyDome.name), "SKY" + std::to_string(n));
    EXPECT_EQ(std::string(SkyBand.name), "HOR" + std::to_string(n));
    EXPECT_EQ(SkyDome.material, DefaultMaterial);
    ASSERT_EQ(Draw(0), 1);
    // The second draw found the meshes present, so the count rose once for two draws.
    EXPECT_EQ(SkyBuildCount(), n + 1);
    EXPECT_EQ(std::string(SkyDome.name), "SKY" + std::to_string(n));

    // A reset empties the meshes but does not rewind the count, so the next pair gets fresh names.
    SkyReset();
    EXPECT_TRUE(SkyDome.vertices.empty());
    ASSERT_EQ(Draw(0), 1);
    EXPECT_EQ(std::string(SkyDome.name), "SKY" + std::to_string(n + 1));
    EXPECT_EQ(std::string(SkyBand.name), "HOR" + std::to_string(n + 1));
}

// The sign of each triangle's facing as seen from the eye at the origin; 0 when all agree.
int MixedWindings(const SkyMesh& m)
{
    int positive = 0, negative = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const SkyVertex& a = m.vertices[m.indices[t]];
        const SkyVertex& b = m.vertices[m.indices[t + 1]];
        const SkyVertex& c = m.vertices[m.indices[t + 2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // Dots the face normal with the sum of the corners, which points from the eye at the
        // origin towards the triangle's centre. The sign therefore tells which side the eye sees;
        // a triangle edge-on to the eye gives 0 and is counted as negative.
        const double d = nx * (a.x + b.x + c.x) + ny * (a.y + b.y + c.y) + nz * (a.z + b.z + c.z);
        (d > 0 ? positive : negative)++;
    }
    // The smaller tally is the number of triangles that disagree with the majority, whichever
    // winding that is.
    return std::min(positive, negative);
}

TEST_F(Sky, DomeShape)
{
    BuildSkyModels(DefaultMaterial, 4096, 4096.0f, 2048.0f, 0xFF808080u);
    const SkyMesh& d = SkyDome;
    ASSERT_EQ(d.vertices.size(), size_t(1 + SKY_RINGS * SKY_RING_VERTICES));
    // One triangle per ring vertex joins the zenith to ring 0, and two per vertex fill each of the
    // SKY_RINGS - 1 gaps: 1 + 2 * (SKY_RINGS - 1) = 2 * SKY_RINGS - 1.
    ASSERT_EQ(d.indices.size(), size_t(3 * (SKY_RING_VERTICES * (2 * SKY_RINGS - 1))));
    for (uint16_t i : d.indices)
        ASSERT_LT(i, d.vertices.size());
    EXPECT_FLOAT_EQ(d.vertices[0].z, 2048.0f);
    EXPECT_EQ(d.vertices[0].u, 0.5f);

    // The leading 1 skips the zenith, which is vertex 0.
    auto at = [&](int ring, int k) { return d.vertices[size_t(1 + ring * SKY_RING_VERTICES + k)]; };
    for (int k = 0; k < SKY_RING_VERTICES; k++) {
        // The last ring lies exactly in the eye's plane, at the full radius, on the texture's
        // inscribed circle.
        const SkyVertex v = at(SKY_RINGS - 1, k);
        EXPECT_EQ(v.z, 0.0f) << k;
        EXPECT_NEAR(std::hypot(v.x, v.y), 4096.0, 0.05) << k;
        EXPECT_NEAR(std::hypot(v.u - 0.5, v.v - 0.5), 0.5, 1e-5) << k;
        // Rings fall from the zenith and widen.
        EXPECT_GT(at(0, k).z, at(1, k).z);
        EXPECT_LT(std::hypot(at(0, k).x, at(0, k).y), std::hypot(at(1, k).x, at(1, k).y));
    }
    // The heading turns the rings: 4096 units (22.5 degrees) on the untouched ring 1, another
    // half step on the turned ring 0.
    EXPECT_NEAR(std::atan2(at(1, 0).y, at(1, 0).x), 22.5 * M_PI / 180.0, 1e-4);
    // A half step of 2.8125 degrees means a full step of 5.625, which is 64 evenly spaced vertices
    // to a ring.
    EXPECT_NEAR(std::atan2(at(0, 0).y, at(0, 0).x), (22.5 + 2.8125) * M_PI / 180.0, 1e-4);
    EXPECT_EQ(MixedWindings(d), 0);
}

TEST_F(Sky, BandColoursAndShape)
{
    struct Case {
        int overBright;
        uint32_t colour, middle;
    };
    // With OverBright set every byte is halved, alpha included: FF to 7F, 80 to 40, 90 to 48, A0
    // to 50.
    const Case cases[] = {{0, 0xFF8090A0u, 0xFF8090A0u}, {1, 0xFF8090A0u, 0x7F404850u}};
    for (const Case& c : cases) {
        OverBright = c.overBright;
        // Runs twice without a reset between, so a build must replace the old vertices and
        // indices, not append to them.
        BuildSkyModels(DefaultMaterial, 0, 4096.0f, 2048.0f, c.colour);
        const SkyMesh& b = SkyBand;
        ASSERT_EQ(b.vertices.size(), size_t(SKY_BAND_RINGS * SKY_RING_VERTICES));
        // Two triangles per vertex between neighbouring rings; the band is an open strip with no
        // caps.
        ASSERT_EQ(b.indices.size(), size_t(3 * 2 * SKY_RING_VERTICES * (SKY_BAND_RINGS - 1)));
        for (int j = 0; j < SKY_BAND_RINGS; j++) {
            const SkyVertex& v = b.vertices[size_t(j * SKY_RING_VERTICES + 5)];
            // The outer rings keep the middle ring's colour with alpha 0, so the band fades out
            // above and below the horizon without shifting hue.
            EXPECT_EQ(v.colour, j == 1 ? c.middle : c.middle & 0x00FFFFFFu) << j;
            EXPECT_NEAR(std::hypot(v.x, v.y), 2048.0, 0.1);
            EXPECT_EQ(v.u, 0.0f);
        }
        EXPECT_GT(b.vertices[0].z, 0.0f);
        EXPECT_EQ(b.vertices[SKY_RING_VERTICES].z, 0.0f);
        EXPECT_LT(b.vertices[2 * SKY_RING_VERTICES].z, 0.0f);
        EXPECT_EQ(MixedWindings(b), 0);
    }
}

TEST_F(Sky, SchemeSkyFacesTheSunAtTheSchemesHeightWithItsHorizon)
{
    LightScheme scheme;
    scheme.SunHeading = float(90.0 * M_PI / 180.0);
    // LightScale serves as the sky height factor: 4096 * 0.5 gives the apex at 2048.
    scheme.LightScale = 0.5f;
    scheme.FogColour[0] = 0x30;
    scheme.FogColour[1] = 0x60;
    scheme.FogColour[2] = 0x90;
    ASSERT_EQ(DrawSchemeSkyBackground(nullptr, &scheme, 0xFF223344u, 0), 1);
    EXPECT_EQ(Clears(), (ClearList{{D3DCLEAR_TARGET, 0xFF223344u}}));
    // Apex at 4096 m x the sky height factor; ring 1 (not turned) starts at the sun's heading,
    // wherever the camera looks.
    EXPECT_FLOAT_EQ(SkyDome.vertices[0].z, 2048.0f);
    // Index 1 + SKY_RING_VERTICES steps over the apex and ring 0 to the first vertex of ring 1.
    const SkyVertex& ring1 = SkyDome.vertices[size_t(1 + SKY_RING_VERTICES)];
    EXPECT_NEAR(std::atan2(ring1.y, ring1.x), M_PI / 2, 1e-3);
    EXPECT_EQ(SkyBand.vertices[SKY_RING_VERTICES].colour, 0xFF306090u);
    EXPECT_NEAR(std::hypot(SkyDome.vertices.back().x, SkyDome.vertices.back().y), 4096.0, 0.05);

    // Without this the meshes built for the scheme would be reused, and the null scheme's defaults
    // would not show.
    SkyReset();
    ASSERT_EQ(DrawSchemeSkyBackground(nullptr, nullptr, 0xFF223344u, 0), 1);
    EXPECT_FLOAT_EQ(SkyDome.vertices[0].z, SKY_HEIGHT);
    EXPECT_EQ(SkyBand.vertices[SKY_RING_VERTICES].colour, SKY_PLAIN_HORIZON);
}

TEST_F(Sky, ASkyHeightFactorThatIsNoPositiveNumberCountsAsOne)
{
    struct Case {
        float scale, factor;
    };
    // Zero, negative, NaN and infinite scales all fall back to 1, so the dome can't be flattened,
    // inverted or given unusable vertices.
    const Case cases[] = {
        {0.75f, 0.75f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {std::nanf(""), 1.0f}, {INFINITY, 1.0f}};
    for (const Case& c : cases) {
        LightScheme scheme;
        scheme.LightScale = c.scale;
        EXPECT_EQ(SkyHeightFactor(scheme), c.factor) << c.scale;
    }
}

TEST_F(Sky, DrawingLeavesDepthAndBlendingAsItFoundThem)
{
    ASSERT_EQ(Draw(0), 1);
    // Moves the eye 10 units off the origin in 16.16 fixed point, so a translation to the eye left
    // in the world transform would differ from identity.
    CurrentView->eye[0] = 10 * 65536;
    DrawSkyModels();
    EXPECT_EQ(WantedRenderState(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(WantedRenderState(D3DRS_ZFUNC), uint32_t(D3DCMP_LESSEQUAL));
    EXPECT_EQ(WantedRenderState(D3DRS_ALPHABLENDENABLE), 0u);
    float identity[16];
    Matrix4Identity(identity);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(CurrentWorldTransform()[i], identity[i]) << i;
}

}  // namespace
