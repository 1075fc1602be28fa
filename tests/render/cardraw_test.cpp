/*
 * Checks the decisions behind drawing a car without reading a pixel back: which lamp groups glow,
 * what the light map gives at a place on the path, which shadows fall, which detail level applies
 * and what enters the bounded lists. Tables of inputs feed one function at a time, and a row's
 * label or input names it on failure. The near-list and caster tests work on a car's drawing data
 * through CarDrawDataOf and release it with FreeCarDraw. Shadow casters, draw lists and render
 * models outlive a single test, so whoever fills them also empties them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/fixed.h"
#include "model/objectmodel.h"
#include "nulldevice.h"
#include "physics/car.h"
#include "render/cardraw.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/rendermodel.h"
#include "render/shadows.h"
#include "render/submesh.h"
#include "track/entity.h"

namespace {

// A placed thing with a box and a height, as the nearby lists see it.
class BoxThing : public WorldEntity {
public:
    // The radius is fixed at half a metre and the centre sits that far above lowZ, so lowZ is the
    // underside. With lowZ 1.5 the centre is at 2.0 m and the underside at 1.5 m.
    BoxThing(float lowZ, float halfSide)
    {
        MinX = MinY = -FxFromFloat(halfSide);
        MaxX = MaxY = FxFromFloat(halfSide);
        Radius = FxFromFloat(0.5f);
        Centre = {0, 0, FxFromFloat(lowZ + 0.5f)};
    }
    void Read(DataFile&, int) override {}
    void GetPosition(FxVector&, uint32_t&) override {}
    void SetPosition(const FxVector&, uint32_t) override {}
    int TypeId() override { return 0; }
    // The constructor sets the bounds directly, so recomputing them must leave them alone.
    void ComputeBounds() override {}
};

// Thresholds are tried on both sides: brake 0.05 lights group 0 and 0.049 does not, the class 10
// limiter is lit at blink count 99 and dark at 100, and the indicators are lit at 499 and dark at
// 500.
TEST(CarDraw_LightFlags, EachGroupFollowsItsControl)
{
    struct Case {
        const char* what;
        int cls;
        float brake;
        uint8_t limiter, beam, flash, indicator, gear;
        int32_t blink;
        uint8_t want[CAR_LAMP_GROUPS];
    };
    // Gear stays at 2 in every row but the last, because gear 0 lights group 7 and would disturb
    // the other rows. Full beam lights groups 1 and 2, a flash group 1 alone.
    const Case cases[] = {
        {"all off", 1, 0.0f, 0, 0, 0, 0, 2, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"brake at 0.05", 1, 0.05f, 0, 0, 0, 0, 2, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"brake below 0.05", 1, 0.049f, 0, 0, 0, 0, 2, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"class 10 ignores the brake", 10, 1.0f, 0, 0, 0, 0, 2, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"class 10 limiter blinks on", 10, 0.0f, 80, 0, 0, 0, 2, 99, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"class 10 limiter blinks off", 10, 0.0f, 80, 0, 0, 0, 2, 100, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"full beam", 1, 0.0f, 0, 1, 0, 0, 2, 0, {0, 1, 1, 0, 0, 0, 0, 0}},
        {"flash", 1, 0.0f, 0, 0, 1, 0, 2, 0, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"indicator 1 on", 1, 0.0f, 0, 0, 0, 1, 2, 499, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"indicator 2 on", 1, 0.0f, 0, 0, 0, 2, 2, 0, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"indicators in the dark half", 1, 0.0f, 0, 0, 0, 3, 2, 500, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"reverse", 1, 0.0f, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Car car;
        car.ClassIndex = c.cls;
        car.Brake = c.brake;
        car.PitLimiterKmh = c.limiter;
        car.Headlights = c.beam;
        car.FlashLightOn = c.flash;
        car.IndicatorMode = c.indicator;
        car.Gear = c.gear;
        car.BlinkCounter = c.blink;
        uint8_t out[CAR_LAMP_GROUPS];
        // The fill value is neither 0 nor 1, so a group that CarLightFlags forgets to write fails
        // the comparison instead of passing as dark.
        std::memset(out, 0xAA, sizeof out);
        CarLightFlags(car, out);
        for (int g = 0; g < CAR_LAMP_GROUPS; g++)
            EXPECT_EQ(out[g], c.want[g]) << c.what << ", group " << g;
    }
}

// u times the columns and v times the rows give a position whose whole part picks the cell and
// whose fraction is the blend weight. Across the path x0 stops one short of the last column, so a
// right-hand neighbour exists; along the path the row after the last is row 0 again.
TEST(CarDraw_LightMap, SamplesWrapAlongThePathAndStayInsideAcrossIt)
{
    // 4 columns, 3 rows; cell (x, y) has direct red = 10 x (x + 4 y), the direction straight
    // up and a vertex sun red of 100 + x + 4 y.
    const int w = 4, h = 3;
    std::vector<uint8_t> cells(size_t(w) * h * 8);
    std::vector<uint32_t> colours(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* c = &cells[size_t(y * w + x) * 8];
            // Each cell holds the same direction, so the blended z must stay 1 whatever weights a
            // case produces.
            c[0] = 127, c[1] = 127, c[2] = 254;
            // Red rises by 10 per column and 40 per row, which shows which cells were mixed. The
            // largest value, 10 x (3 + 8) = 110, still fits the byte.
            c[4] = uint8_t(10 * (x + 4 * y));
            colours[size_t(y * w + x)] = uint32_t(100 + x + 4 * y);
        }
    struct Case {
        const char* what;
        float u, v;
        int x0, y0, y1;
        int red;
    };
    // For the half-way row, u = 0.1875 over 4 columns is 0.75, so red is 7.5, within 1 of the 8
    // listed. For u = 1, x0 is held at 2 and the whole weight goes to column 3, which gives 30.
    const Case cases[] = {
        {"first cell", 0.0f, 0.0f, 0, 0, 1, 0},
        {"last row wraps to the first", 0.0f, 0.99f, 0, 2, 0, 80},
        {"u at the right edge keeps x0 below the last column", 1.0f, 0.0f, 2, 0, 1, 30},
        {"half way across a cell", 0.125f + 0.0625f, 0.0f, 0, 0, 1, 8},
        // Clamped past the last row, the whole weight falls on the wrapped row 0.
        {"out of range is clamped", -1.0f, 5.0f, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        LightMapSample s;
        ASSERT_TRUE(SampleLightMap(cells.data(), colours.data(), w, h, c.u, c.v, s)) << c.what;
        EXPECT_EQ(s.x0, c.x0) << c.what;
        EXPECT_EQ(s.y0, c.y0) << c.what;
        EXPECT_EQ(s.y1, c.y1) << c.what;
        EXPECT_LE(s.x0, w - 2) << c.what;
        // The row with v = 0.99 lists 80, the value of row 2 before blending, so its red is left
        // out here and checked with the proper weights after the loop.
        if (c.v < 0.9f || c.v > 1.0f)
            EXPECT_NEAR(s.direct[0], c.red, 1) << c.what;
        EXPECT_NEAR(s.direction[2], 1.0f, 1e-5f) << c.what;
        EXPECT_TRUE(s.hasSun);
    }
    // The wrapped sample mixes the last row with the first: v = 0.99 of 3 rows is 0.97 of the
    // way from row 2 to row 0.
    LightMapSample s;
    ASSERT_TRUE(SampleLightMap(cells.data(), colours.data(), w, h, 0.0f, 0.99f, s));
    EXPECT_NEAR(s.fy, 0.97f, 1e-3f);
    // Row 2 has 80 and row 0 has 0, so 3 % of row 2 leaves 2.4. The sun red mixes 108 and 100 in
    // the same way to 100.24.
    EXPECT_NEAR(s.direct[0], int(std::lround(80 * 0.03f)), 1);
    EXPECT_NEAR(s.sun[0], int(std::lround(108 * 0.03f + 100 * 0.97f)), 1);
    // Too narrow a map, or none, samples nothing.
    EXPECT_FALSE(SampleLightMap(cells.data(), colours.data(), 1, h, 0.5f, 0.5f, s));
    EXPECT_FALSE(SampleLightMap(nullptr, colours.data(), w, h, 0.5f, 0.5f, s));
    EXPECT_FALSE(SampleLightMap(cells.data(), colours.data(), w, 0, 0.5f, 0.5f, s));
}

// The ground shadow depends on the height above ground as a share of the car's own height. Up to a
// sixth it keeps its darkest value, then it lightens evenly to 1 at about a third: at 0.375 m,
// half way, 0.6 becomes 0.8 and the overcast 0.4 becomes 0.7. The sun shadow needs a hit and a
// clear sky, at whatever height.
TEST(CarDraw_ShadowProbe, HeightAboveGroundDecidesTheShadows)
{
    // A car 1.5 m tall: full shadow below 0.25 m, fading to none at 0.4995 m.
    const float h = 1.5f;
    struct Case {
        const char* what;
        bool hit;
        float g;
        bool overcast;
        bool sun, ground;
        float lightness;
    };
    const Case cases[] = {
        {"no hit, no shadow", false, 0.0f, false, false, false, 1.0f},
        {"on the ground", true, 0.0f, false, true, true, 0.6f},
        {"just below a sixth", true, 0.24f, false, true, true, 0.6f},
        {"half way through the fade", true, 0.375f, false, true, true, 0.8f},
        {"just past a third", true, 0.5f, false, true, false, 1.0f},
        {"high above", true, 1.2f, false, true, false, 1.0f},
        {"overcast: darker and no sun", true, 0.1f, true, false, true, 0.4f},
        {"overcast fade", true, 0.375f, true, false, true, 0.7f},
    };
    for (const Case& c : cases) {
        // The ground lies at 10 m rather than 0, so using the car's absolute height instead of the
        // difference would fail.
        const ProbeOutcome o = DecideCarShadows(c.hit, 10.0f + c.g, 10.0f, h, c.overcast);
        EXPECT_EQ(o.hit, c.hit) << c.what;
        EXPECT_EQ(o.sun, c.sun) << c.what;
        EXPECT_EQ(o.ground.on, c.ground) << c.what;
        EXPECT_NEAR(o.ground.lightness, c.lightness, 2e-3f) << c.what;
        if (c.hit)
            EXPECT_FLOAT_EQ(o.groundHeight, 10.0f) << c.what;
    }
}

// The columns of the fixed matrix become the rows of the float one, with the origin as the fourth
// row. The body's x axis is column 0, (0, 1, 0), and comes out as the first row; 65536 is 1.0, so
// 32768 becomes 0.5 m.
TEST(CarDraw_Matrices, FixedTransformBecomesRowVectorsInMetres)
{
    FxTransform t{};
    // Body x along world y, body y along world -x, z up; at (2, -3, 0.5) m.
    t.m.m[0][1] = -65536;
    t.m.m[1][0] = 65536;
    t.m.m[2][2] = 65536;
    t.origin = {2 * 65536, -3 * 65536, 32768};
    float m[16];
    FxToWorldMatrix(m, t);
    const float want[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, -3, 0.5f, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(m[i], want[i]) << i;
}

// A level holds up to its own far distance. Past the last one the result equals lodCount, here 3,
// which is no valid level index, so callers must treat it as too far to draw.
TEST(CarDraw_Levels, DistanceTableChoosesTheLevel)
{
    ObjectModel body;
    body.lodCount = 3;
    body.lodFar[0] = 80 * 65536;
    body.lodFar[1] = 300 * 65536;
    body.lodFar[2] = 2000 * 65536;
    struct Case {
        float metres;
        int lod;
    };
    for (const Case& c :
         {Case{1, 0}, Case{79.9f, 0}, Case{80.1f, 1}, Case{299, 1}, Case{301, 2}, Case{2001, 3}})
        EXPECT_EQ(CarLevelOfDetail(&body, FxFromFloat(c.metres)), c.lod) << c.metres;
    EXPECT_EQ(CarLevelOfDetail(nullptr, FxFromFloat(5000)), 0);
}

TEST(CarDraw_Near, ListsTakeSixteenObjectsBelowTheCarsTop)
{
    auto car = std::make_unique<Car>();
    car->Pos = {0, 0, 0};
    car->MaxZ = 1.2f;
    std::vector<std::unique_ptr<BoxThing>> things;
    for (int i = 0; i < 18; i++)
        things.push_back(std::make_unique<BoxThing>(-1.0f, 5.0f));
    BoxThing above(1.5f, 5.0f);
    CarNearClear(car.get());
    // This one goes in first: its underside at 1.5 m is over the car's top at 1.2 m. Were it
    // accepted it would take slot 0, where things[0] is expected.
    CarNearAdd(car.get(), &above);
    for (auto& t : things) {
        CarNearAdd(car.get(), t.get());
        CarSunNearAdd(car.get(), t.get());
    }
    CarNearAdd(car.get(), nullptr);
    CarNearAdd(nullptr, things[0].get());
    // A reference into the car's drawing data, so the counts read after CarNearClear are the live
    // ones. It must not be used after FreeCarDraw.
    const CarShadowState& s = CarDrawDataOf(*car).draw.shadow;
    EXPECT_EQ(s.nearCount, CAR_NEAR_LIST_SIZE);
    EXPECT_EQ(s.sunCount, CAR_NEAR_LIST_SIZE);
    EXPECT_EQ(s.nearList[0], things[0].get());
    EXPECT_EQ(s.nearList[15], things[15].get());
    CarNearClear(car.get());
    EXPECT_EQ(s.nearCount, 0);
    EXPECT_EQ(s.sunCount, 0);
    FreeCarDraw(*car);
}

TEST(CarDraw_Casters, GroundAndSunCastersTakeTheCarsShadowState)
{
    auto car = std::make_unique<Car>();
    CarDrawData& d = CarDrawDataOf(*car);
    CarShadowState& s = d.draw.shadow;
    s.groundOn = s.sunOn = 1;
    s.groundHeight = 4.0f;
    s.groundLightness = 0.6f;
    s.groundPos[0] = 1, s.groundPos[1] = 2, s.groundPos[2] = 0.5f;
    s.sunLightPos[0] = 10, s.sunLightPos[1] = 20, s.sunLightPos[2] = 100;
    d.draw.lighting.direction[0] = 0.6f;
    d.draw.lighting.direction[1] = 0.0f;
    d.draw.lighting.direction[2] = 0.8f;
    // Forward axis (row 1 of the world matrix) along x.
    d.draw.worldMatrix[4] = 1.0f, d.draw.worldMatrix[5] = 0.0f;
    const CarShadowRequest r = CarShadowRequests(*car);
    EXPECT_EQ(r.sun, 1);
    EXPECT_EQ(r.ground, 1);

    struct Case {
        const char* what;
        int index, ground, tag;
        uint8_t small, detailed, grey;
        float light0, light2, direction0;
    };
    // The ground caster's grey is 0.6 x 255 = 153.
    const Case cases[] = {
        // Lightness 0.6 of white; the light over the probe point; along the car's forward axis.
        {"ground", 3, 1, 0, 1, 0, 153, 1.0f, 0.5f, 1.0f},
        // Black; the light 100 m towards the sun; against the sun's direction.
        {"sun", 4, 0, 1, 0, 1, 0, 10.0f, 100.0f, -0.6f},
    };
    for (const Case& c : cases) {
        SetCarShadowCaster(car.get(), c.index, c.ground, c.tag);
        const ShadowCaster& k = ShadowCasters[c.index];
        EXPECT_EQ(k.small, c.small) << c.what;
        EXPECT_EQ(k.detailed, c.detailed) << c.what;
        EXPECT_EQ(k.colour[0], c.grey) << c.what;
        EXPECT_EQ(k.colour[2], c.grey) << c.what;
        EXPECT_FLOAT_EQ(k.light[0], c.light0) << c.what;
        EXPECT_FLOAT_EQ(k.light[2], c.light2) << c.what;
        EXPECT_FLOAT_EQ(k.groundZ, 4.0f) << c.what;
        EXPECT_FLOAT_EQ(k.direction[0], c.direction0) << c.what;
        // No render models: no parts, nothing drawn.
        EXPECT_EQ(k.partCount, 0) << c.what;
    }
    // Indices outside the casters are refused.
    ShadowCasters[0].partCount = 7;
    // SHADOW_CASTERS is one past the end. The 7 put into caster 0 is a marker: an index forced
    // into range instead of refused would set its part count back to 0.
    SetCarShadowCaster(car.get(), SHADOW_CASTERS, 0, 0);
    SetCarShadowCaster(car.get(), -1, 0, 0);
    EXPECT_EQ(ShadowCasters[0].partCount, 7);
    // The casters are global, so they go back to their defaults before another test sees them.
    for (ShadowCaster& c : ShadowCasters)
        c = ShadowCaster{};
    FreeCarDraw(*car);
    // A car without drawing data asks for nothing.
    EXPECT_EQ(CarShadowRequests(*car).sun, 0);
}

class CarDrawLists : public NullScene {};

TEST_F(CarDrawLists, AddsBeyondTheListSizeOrWithoutAModelAreDropped)
{
    RenderModel* model = GetRenderModel("CARLISTTEST");
    SubMeshObject part;
    part.Init();
    part.merged = model;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < CAR_DRAW_LIST_SIZE + 1; i++)
        CarDrawListAddMatrix(part, identity);
    EXPECT_EQ(CarDrawListCount(), CAR_DRAW_LIST_SIZE);
    for (int i = 0; i < CAR_WHEEL_LIST_SIZE + 1; i++)
        CarDrawListAdd(identity, model, 0, i & 1);
    // The wheel list is already full here, so this add would be dropped in any case; the same call
    // on the emptied list below shows that the missing model alone is enough.
    CarDrawListAdd(identity, nullptr, 0, 0);
    EXPECT_EQ(CarWheelListCount(), CAR_WHEEL_LIST_SIZE);
    // The flushes empty both lists.
    Car car;
    FlushCarDrawList(car);
    FlushWheelDrawList(car);
    EXPECT_EQ(CarDrawListCount(), 0);
    EXPECT_EQ(CarWheelListCount(), 0);
    CarDrawListAdd(identity, nullptr, 0, 0);
    EXPECT_EQ(CarWheelListCount(), 0);
    // The part still points at the model, so it has to let go before the model is deleted.
    part.ForgetMerged();
    DeleteRenderModel(&model);
    FreeCarDraw(car);
}

}  // namespace
