// Wire shapes on the null device: the eight-step tables, the disc and tube vertex counts, the
// flat members that stand upright, the members' distance tests, and the per-car setup and
// colour files of the configuration's choice.
#include "render/wireshapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "../common/testfiles.h"
#include "nulldevice.h"
#include "physics/car.h"
#include "physics/setup.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/view.h"
#include "render/wheeldraw.h"

namespace {

constexpr int32_t WR = 65536;  // one metre in 16.16

TEST(SinCos8, StepsOfAnEighthTurnAndUnitEllipseNormals)
{
    InitSinCos8();
    const struct {
        int i;
        int32_t sin, cos, ex, ey;
    } rows[] = {
        {1, WR, 0, WR, 0},                // a quarter turn: the ellipse's normal along x
        {3, 0, -WR, 0, -WR},              // half a turn
        {7, 0, WR, 0, WR},                // the last step is the full turn
        {0, 46341, 46341, 15895, 63579},  // k = 1 / sqrt(0.125 + 2)
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Sin8[r.i], r.sin) << r.i;
        EXPECT_EQ(Cos8[r.i], r.cos) << r.i;
        EXPECT_NEAR(EllipseX8[r.i], r.ex, 1) << r.i;
        EXPECT_NEAR(EllipseY8[r.i], r.ey, 1) << r.i;
    }
    for (int i = 0; i < 8; ++i) {
        const double l = std::hypot(double(EllipseX8[i]), double(EllipseY8[i]));
        EXPECT_NEAR(l, 65536.0, 2.0) << i;
    }
}

class WireShapes : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        OrthoViewScale = 0;
        InitSinCos8();
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -WR, 0};
        const float sun[3] = {0.5f, -1.0f, 2.0f};
        InitViewRecord(eye, back, 1.0f, sun);
        BuildViewMatrix();
        SetViewProjection(0, 0, 800, 600, 0, 0, 1.0f, 1.0f);
        tubeView.m = ViewMatrixFx.rotation;
        tubeView.origin = {0, 0, 10 * WR};
    }
    void TearDown() override
    {
        FlushAllBatches();
        OrthoViewScale = 0;
        NullScene::TearDown();
    }
    // Vertices and triangles the device was asked to draw since the last clear.
    void DrawnSince(int& vertices, int& triangles)
    {
        vertices = triangles = 0;
        for (const NullCallRecord& c : null->Calls())
            if (c.call == NULLCALL_DRAWINDEXED) {
                triangles += int(c.c);
                vertices += int(c.d);
            }
    }
    FxTransform tubeView{};
};

TEST_F(WireShapes, TheDiscIsACentreAndEightRimPoints)
{
    for (const FxVector centre :
         {FxVector{0, 0, 5 * WR}, FxVector{WR, 2 * WR, 3 * WR}, FxVector{0, 0, 0}}) {
        BeginWireBatch(nullptr);
        DrawDisc8(centre, WR / 2, 0xFFFFFFFFu);
        EXPECT_EQ(PoolVertexCount(POOL_B), 9);
        EXPECT_EQ(PoolTriangleCount(POOL_B), 8);
        FlushBatch3D();
    }
}

TEST_F(WireShapes, TubesHaveEightOrFourSidesAndUprightFlatMembersAreNotDrawn)
{
    const struct {
        FxVector a, b;
        int flat, detailed;
        bool drawn;
        int vertices;
    } rows[] = {
        {{0, 0, 0}, {WR, 0, 0}, 0, 1, true, 16},
        {{0, 0, 0}, {WR, 0, 0}, 0, 0, true, 8},
        {{0, 0, 0}, {0, 0, WR}, 0, 1, true, 16},  // upright round members are fine
        {{0, 0, 0}, {WR, 0, 0}, 1, 1, true, 16},  // a flat member lying across
        {{0, 0, 0}, {0, 0, WR}, 1, 1, false, 0},  // upright: its wide side has no y part
        {{0, 0, 0}, {0, 0, WR}, 1, 0, false, 0},
        {{0, 0, 0}, {0, 0, 0}, 0, 1, false, 0},  // no length
    };
    for (const auto& r : rows) {
        BeginWireBatch(nullptr);
        EXPECT_EQ(DrawTube(tubeView, r.a, r.b, WR / 50, r.flat, r.detailed), r.drawn);
        EXPECT_EQ(PoolVertexCount(POOL_B), r.vertices) << r.flat << r.detailed;
        EXPECT_EQ(PoolTriangleCount(POOL_B), r.vertices) << "two triangles a side";
        FlushBatch3D();
    }
}

// A car 10 m ahead with one member between two suspension points, 2 cm thick.
class WireMembers : public WireShapes {
protected:
    void SetUp() override
    {
        WireShapes::SetUp();
        car.Pos = {0, 10 * WR, 0};
        car.PartPoints.resize(2);
        car.PartPoints[0] = CarPartPoint{{WR / 4, WR, WR / 4}, 0, 0, 0, 0};
        car.PartPoints[1] = CarPartPoint{{WR / 2, WR, WR / 5}, 0, 0, 0, 0};
        CarPartLink link{};
        link.First = 0;
        link.Second = 1;
        link.Derived = 0.02f;
        link.Flags = 1;
        car.PartLinks.push_back(link);
    }
    Car car;
};

TEST_F(WireMembers, FarMembersAreSkippedAndMiddleOnesHaveFourSides)
{
    const struct {
        float metres;
        int all;
        uint32_t linkFlags;
        int vertices;
    } rows[] = {
        {5.0f, 0, 1, 32},   // nearer than 300 radii: 8 sides, the member and its mirror
        {20.0f, 0, 1, 16},  // between 300 and 1800 radii: 4 sides
        {40.0f, 0, 1, 0},   // beyond 1800 radii
        {5.0f, 0, 0, 0},    // not marked for drawing
        {5.0f, 1, 0, 32},   // all members
    };
    for (const auto& r : rows) {
        car.PartLinks[0].Flags = int32_t(r.linkFlags);
        null->ClearCalls();
        DrawSuspension(car, r.all, int32_t(r.metres * WR), WR);
        int vertices, triangles;
        DrawnSince(vertices, triangles);
        EXPECT_EQ(vertices, r.vertices) << r.metres << " m";
        EXPECT_EQ(triangles, r.vertices) << r.metres << " m";
    }
}

TEST_F(WireMembers, ThickCarsDrawWheelMembersFlat)
{
    ASSERT_TRUE(CarAllocWheels(car, 1));
    WheelState& w = car.Wheels[0];
    w.PivotPos = {0.8f, 1.0f, 0.3f};
    w.AxleDir = {1, 0, 0};
    w.SteerAxis = {0, 0, 1};
    w.SideProbeSide = 1.0f;
    w.AxleIndex = 1;
    car.AxleDefs[1].TyreWidth = 0.2f;
    car.CarFlags |= 0x1000;  // front wheel ends in use
    car.PartLinks[0].Second = -4;
    // An upright flat tube is not drawn; the round one of a thin car is.
    car.PartPoints[0].Pos = {WR * 8 / 10, WR, 3 * WR};
    const struct {
        int carClass;
        int vertices;
    } rows[] = {{1, 32}, {4, 0}, {10, 0}};
    for (const auto& r : rows) {
        car.ClassIndex = r.carClass;
        null->ClearCalls();
        DrawSuspension(car, 0, 2 * WR, WR);
        int vertices, triangles;
        DrawnSince(vertices, triangles);
        EXPECT_EQ(vertices, r.vertices) << "class " << r.carClass;
    }
}

class CarFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("data/setups");
        std::filesystem::create_directories("data/colours");
        SetupChoice = {&setupIndex, setupName, int(sizeof setupName)};
        ColoursChoice = {&coloursIndex, coloursName, int(sizeof coloursName)};
    }
    void TearDown() override
    {
        SetupChoice = {};
        ColoursChoice = {};
    }
    ScopedWorkDir dir;
    int setupIndex = -1, coloursIndex = -1;
    char setupName[16] = "mine";
    char coloursName[16] = "mine";
};

// A loader given a name that names no file: the record zeroed, the choice back to the
// default, result 1.
template <typename Record, typename Loader>
void ExpectMissingFileResets(Loader load, int& index, const char* name)
{
    Record record;
    std::memset(&record, 0x55, sizeof record);
    EXPECT_EQ(load(record, "XRT"), 1);
    EXPECT_EQ(index, 0);
    EXPECT_STREQ(name, "");
    const Record zero{};
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
}

TEST_F(CarFiles, AMissingFileResetsTheChoiceAndReportsOne)
{
    ExpectMissingFileResets<CarSetup>(LoadCarSetup, setupIndex, setupName);
    ExpectMissingFileResets<CarColourRecord>(LoadCarColours, coloursIndex, coloursName);
}

TEST_F(CarFiles, TheNamedFilesAreReadAndOtherChoicesTakeTheDefault)
{
    CarSetup saved{};
    saved.steerLock = 31;
    saved.brakeBalance = 60;
    ASSERT_TRUE(SetupSave(saved, "data\\setups\\XRT_mine.set"));
    CarColourRecord colour{};
    std::strcpy(colour.skin, "RED");
    colour.colours[0][0] = 100;
    ASSERT_EQ(SaveCarColours(colour, "data\\colours\\XRT_mine.col"), 1);

    CarSetup setup{};
    EXPECT_EQ(LoadCarSetup(setup, "XRT"), 0);
    EXPECT_EQ(setup.steerLock, 31);
    EXPECT_EQ(setupIndex, -1);
    EXPECT_STREQ(setupName, "mine");
    CarColourRecord back{};
    EXPECT_EQ(LoadCarColours(back, "XRT"), 0);
    EXPECT_STREQ(back.skin, "RED");
    EXPECT_EQ(back.colours[0][0], 100);

    // No car, or a name that is not a plain file name: the default.
    const struct {
        const char* code;
        const char* name;
        int index;
        int result, indexAfter;
    } rows[] = {
        {"", "mine", -1, 0, 0},
        {nullptr, "mine", -1, 0, 0},
        {"XRT", "../mine", -1, 1, 0},
        {"XRT", "mine", 2, 0, 2},  // an index chooses a definition's setup: default here
    };
    for (const auto& r : rows) {
        setupIndex = r.index;
        std::strcpy(setupName, r.name);
        std::memset(&setup, 0x55, sizeof setup);
        EXPECT_EQ(LoadCarSetup(setup, r.code), r.result) << r.name;
        EXPECT_EQ(setupIndex, r.indexAfter) << r.name;
        EXPECT_STREQ(setupName, "") << r.name;
        const CarSetup zero{};
        EXPECT_EQ(std::memcmp(&setup, &zero, sizeof setup), 0) << r.name;
    }
}

}  // namespace
