// The tyre lathe on the null device: segment counts by distance, the batch sizes, the bands
// and overlay a view needs, the flattening against the ground, the brake-disc side, the spare
// wheel and the wheel's shadow mesh.
#include "render/wheeldraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "nulldevice.h"
#include "panelmodel.h"
#include "physics/car.h"
#include "render/batch.h"
#include "render/carpieces.h"
#include "render/rendermodel.h"
#include "render/tyredraw.h"
#include "render/view.h"
#include "render/wireshapes.h"

namespace {

constexpr int32_t WM = 65536;  // one metre in 16.16

TEST(TyreSegments, FallWithDistanceInStepsOfFourAndBecomeTheDrum)
{
    const int32_t base = TyreSegmentBase(0);  // 8 m
    EXPECT_EQ(base, 8 * WM);
    EXPECT_EQ(TyreSegmentBase(WM), 16 * WM);
    const struct {
        int rim;
        int32_t lodDist;
        int ortho;
        int expect;
    } rows[] = {
        {2, 4 * WM, 0, 30},     // nearer than base: the rim model's own count
        {13, 8 * WM, 0, 26},    // at base
        {1, 4 * WM, 0, 30},     // numbers outside 2..22 count as 2
        {23, 4 * WM, 0, 30},    //
        {2, 16 * WM, 0, 12},    // 24 x 8 / 16
        {2, 20 * WM, 0, 8},     // 9.6 with the low bits cleared
        {2, 24 * WM, 0, 8},     //
        {2, 25 * WM, 0, 0},     // 7.68: below 8 the drum
        {2, 1000 * WM, 0, 0},   //
        {2, 1000 * WM, 1, 30},  // the top view never lowers it
    };
    for (const auto& r : rows)
        EXPECT_EQ(TyreSegmentCount(r.rim, base, r.lodDist, r.ortho), r.expect)
            << "rim " << r.rim << " at " << r.lodDist / WM << " m";
    for (int32_t d = WM; d < 200 * WM; d += WM / 3) {
        const int n = TyreSegmentCount(5, base, d, 0);
        EXPECT_TRUE(n == 0 || (n >= 8 && n % 4 == 0) || d <= base) << d << " gives " << n;
    }
}

TEST(TyreSegments, CountTyreBatchAddsRingsOfPointsAndTheOverlayOnlyWhenAsked)
{
    TyreBatchTotals t;
    CountTyreBatch(16, 18, 0, t);
    EXPECT_EQ(t.verticesC, 18 * 17);
    EXPECT_EQ(t.trianglesC, 18 * 16);
    EXPECT_EQ(t.verticesD, 0);
    CountTyreBatch(8, 4, 2, t);
    EXPECT_EQ(t.verticesC, 18 * 17 + 36);
    EXPECT_EQ(t.trianglesC, 18 * 16 + 32);
    EXPECT_EQ(t.verticesD, 18);
    EXPECT_EQ(t.trianglesD, 16);
}

// A 0.2 m wide tyre of radius 0.3 m on a 0.2 m rim with a brake disc.
WheelDef TyreTestDef()
{
    WheelDef d;
    WheelDefConstruct(d);
    d.TyreWidth = 0.2f;
    d.AspectRatio = 0.5f;
    d.RimRadius = 0.2f;
    d.RimWidth = 0.2f;
    d.TyreRadius = 0.3f;
    d.DrawBytes[DRAW_BYTE_DISC_SIZE] = 100;
    return d;
}

class TyreDraw : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        OrthoViewScale = 0;
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -WM, 0};
        const float sun[3] = {0.5f, -1.0f, 2.0f};
        InitViewRecord(eye, back, 1.0f, sun);
        BuildViewMatrix();
        SetViewProjection(0, 0, 800, 600, 0, 0, 1.0f, 1.0f);
        const uint8_t rim[3] = {200, 200, 200};
        BuildTyreShape(TyreTestDef(), 1, rim, shape);
        BeginBatch3D2(nullptr);
        BeginBatch3D3(nullptr);
    }
    void TearDown() override
    {
        FlushAllBatches();
        NullScene::TearDown();
    }
    // A right wheel at p (view space, metres): axle along view x, B1 ahead, B2 up; the ground
    // lies lower by drop metres below the hub.
    TyreDrawCall Call(float px, float py, float pz, int segments)
    {
        TyreDrawCall c;
        c.axes.m[0][0] = WM;
        c.axes.m[2][1] = WM;
        c.axes.m[1][2] = WM;
        c.position = {int32_t(px * WM), int32_t(py * WM), int32_t(pz * WM)};
        c.shape = &shape;
        c.segments = segments;
        c.groundNormal = {0, WM, 0};
        SetGround(c, 10.0f);
        return c;
    }
    void SetGround(TyreDrawCall& c, float drop)
    {
        c.ground = {c.position.x, c.position.y - int32_t(drop * WM), c.position.z};
    }
    // Axial and radial offsets of a ring point from the hub of the call.
    void Offsets(const TyreDrawCall& c, int ring, int point, float& axial, float& radial)
    {
        const Vec3 p = TyreRingPoint(ring, point);
        const Vec3 d = {p.x - c.position.x / float(WM), p.y - c.position.y / float(WM),
                        p.z - c.position.z / float(WM)};
        axial = d.x;
        radial = std::sqrt(d.y * d.y + d.z * d.z);
    }
    TyreShape shape;
};

TEST_F(TyreDraw, TheDrumIsEightSidedWithFlatEndsAndReturnsFalse)
{
    TyreDrawCall c = Call(-2, 0, 5, 0);
    TyreDrawResult r;
    EXPECT_FALSE(DrawTyre(c, r));
    // Two centres and nine steps of two; eight tread quads and two end triangles a step.
    EXPECT_EQ(PoolVertexCount(POOL_C), 20);
    EXPECT_EQ(PoolTriangleCount(POOL_C), 32);
    EXPECT_EQ(PoolVertexCount(POOL_D), 0);
    EXPECT_EQ(r.discFlag, 0) << "no disc on the drum";
    TyreBatchTotals t;
    CountTyreBatch(TYRE_LOW_DETAIL_SEGMENTS, TYRE_LOW_DETAIL_POINTS, 0, t);
    EXPECT_LE(20, t.verticesC);
    EXPECT_LE(32, t.trianglesC);
}

TEST_F(TyreDraw, BandsFacingAwayAreLeftOutAndTheCountsFitTheBatchSize)
{
    const int n = 16;
    const struct {
        float px, pz;
        int vertices, triangles;
    } rows[] = {
        {-2, 5, 14 * (n + 1), 9 * 2 * n},     // in front: every band
        {-5, 0.5f, 10 * (n + 1), 7 * 2 * n},  // straight out from the outer side: no inner wall
        {5, 0.5f, 10 * (n + 1), 7 * 2 * n},   // from the inner side: no outer wall
    };
    for (const auto& r : rows) {
        FlushAllBatches();
        BeginBatch3D2(nullptr);
        TyreDrawCall c = Call(r.px, 0, r.pz, n);
        TyreDrawResult res;
        DrawTyre(c, res);
        EXPECT_EQ(PoolVertexCount(POOL_C), r.vertices) << r.px << ", " << r.pz;
        EXPECT_EQ(PoolTriangleCount(POOL_C), r.triangles) << r.px << ", " << r.pz;
        TyreBatchTotals t;
        CountTyreBatch(n, TYRE_PROFILE_POINTS, 0, t);
        EXPECT_LE(r.vertices, t.verticesC);
        EXPECT_LE(r.triangles, t.trianglesC);
    }
}

TEST_F(TyreDraw, OneSidedTyresCarryOneOverlayBandAndNoInnerDisc)
{
    const int n = 12;
    const struct {
        bool oneSide;
        float px;  // eye on the outer side for -2, the inner for +2
        int overlayVertices, overlayTriangles;
        uint8_t disc;
    } rows[] = {
        {false, -2, 4 * (n + 1), 4 * n, 1},
        {true, -2, 2 * (n + 1), 2 * n, 1},
        {false, 2, 4 * (n + 1), 4 * n, 2},
        {true, 2, 2 * (n + 1), 2 * n, 0},
    };
    for (const auto& r : rows) {
        FlushAllBatches();
        BeginBatch3D2(nullptr);
        BeginBatch3D3(nullptr);
        TyreDrawCall c = Call(r.px, 0, 5, n);
        c.overlay = 3;
        c.oneSide = r.oneSide;
        TyreDrawResult res;
        EXPECT_EQ(DrawTyre(c, res), !(r.oneSide && r.px > 0) && n > 8);
        EXPECT_EQ(PoolVertexCount(POOL_D), r.overlayVertices) << r.oneSide << " " << r.px;
        EXPECT_EQ(PoolTriangleCount(POOL_D), r.overlayTriangles) << r.oneSide << " " << r.px;
        EXPECT_EQ(res.discFlag, r.disc) << r.oneSide << " " << r.px;
    }
}

TEST_F(TyreDraw, ALeftWheelShowsItsDiscOnTheOtherFlag)
{
    TyreDrawCall c = Call(2, 0, 5, 12);
    // The outward axle of a left wheel points to -x: the eye at +x... is outside it.
    c.axes.m[0][0] = -WM;
    c.leftWheel = true;
    c.rightSide = false;
    TyreDrawResult res;
    DrawTyre(c, res);
    EXPECT_EQ(res.discFlag, 2);
    // The disc quad lies across the axle, 10 mm outside the centre plane, 100 mm each way.
    for (const FxVector& p : res.disc) {
        EXPECT_NEAR(p.x, 2 * WM - 10 * 66, 2);
        EXPECT_EQ(std::abs(p.y), 100 * 66);
        EXPECT_EQ(std::abs(p.z - 5 * WM), 100 * 66);
    }
}

TEST_F(TyreDraw, OnlyALoadedDetailedTyreIsFlattened)
{
    const TyreProfilePoint& tread = shape.points[TP_TREAD_INNER];
    const struct {
        int segments;
        bool flatten;
        float drop;  // ground below the hub, m
        bool sinks;
    } rows[] = {
        {16, true, 0.28f, true},
        {12, true, 0.28f, true},
        {8, true, 0.28f, false},    // 11 segments or fewer
        {16, false, 0.28f, false},  // off the ground
    };
    for (const auto& r : rows) {
        TyreDrawCall c = Call(-2, 0, 5, r.segments);
        c.flatten = r.flatten;
        c.bulge = 0.01f;
        SetGround(c, r.drop);
        TyreDrawResult res;
        DrawTyre(c, res);
        const int bottom = r.segments / 4;  // the ring at -pi/2 points down
        float axial, radial;
        Offsets(c, bottom, TP_TREAD_INNER, axial, radial);
        if (r.sinks) {
            EXPECT_NEAR(radial, r.drop, 1e-4f) << r.segments << ": pressed to the ground";
            float sa, sr;
            Offsets(c, bottom, TP_INNER_SHOULDER, sa, sr);
            EXPECT_LT(sa, shape.points[TP_INNER_SHOULDER].axial) << "the shoulder moves out";
            EXPECT_LT(sr, shape.points[TP_INNER_SHOULDER].radial) << "and down";
        } else {
            EXPECT_NEAR(radial, tread.radial, 1e-4f) << r.segments << " " << r.flatten;
            EXPECT_NEAR(axial, tread.axial, 1e-4f) << r.segments << " " << r.flatten;
        }
        // The top of the tyre is never touched by the ground.
        Offsets(c, 3 * r.segments / 4, TP_TREAD_INNER, axial, radial);
        EXPECT_NEAR(radial, tread.radial, 1e-4f);
    }
}

TEST_F(TyreDraw, AboveTheGroundALoadedTyreOnlyBulgesSideways)
{
    TyreDrawCall c = Call(-2, 0, 5, 16);
    c.flatten = true;
    c.bulge = 0.01f;
    SetGround(c, 0.35f);  // 5 cm below the tread
    TyreDrawResult res;
    DrawTyre(c, res);
    const int bottom = 4;
    for (int k : {TP_TREAD_INNER_EDGE, TP_TREAD_INNER, TP_TREAD_OUTER, TP_TREAD_OUTER_EDGE}) {
        const TyreProfilePoint& p = shape.points[k];
        float axial, radial;
        Offsets(c, bottom, k, axial, radial);
        EXPECT_NEAR(radial, p.radial, 1e-4f) << k << " keeps its radius";
        EXPECT_GT(std::fabs(axial), std::fabs(p.axial) + 0.005f) << k << " bulges";
        EXPECT_EQ(axial > 0, p.axial > 0) << k << " away from the centre plane";
    }
    float inner, outer, r;
    Offsets(c, bottom, TP_TREAD_INNER, inner, r);
    Offsets(c, bottom, TP_TREAD_OUTER, outer, r);
    EXPECT_NEAR(inner, -outer, 1e-4f) << "both halves alike";
}

TEST_F(TyreDraw, TheWheelMeshIsAnEightSidedDrumOfSeventeenPoints)
{
    WheelState w{};
    const WheelDef d = TyreTestDef();
    RenderModel* a = BuildWheelMesh(w, d);
    RenderModel* b = BuildWheelMesh(w, d);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::strncmp(a->name, "WHL", 3), 0);
    EXPECT_STRNE(a->name, b->name) << "a running counter";
    ASSERT_EQ(a->parts.size(), 1u);
    ASSERT_EQ(a->parts[0].sections.size(), 1u);
    const ModelSection& s = a->parts[0].sections[0];
    EXPECT_EQ(s.endVertex - s.firstVertex, 17);
    EXPECT_EQ((s.endIndex - s.firstIndex) / 3, 32);
    DeleteRenderModel(&a);
    DeleteRenderModel(&b);
}

// A car 10 m ahead of the eye with one right wheel whose inner side faces the eye, and a
// spare at its tail.
class WheelCar : public TyreDraw {
protected:
    void SetUp() override
    {
        TyreDraw::SetUp();
        FlushAllBatches();
        InstallWheelDrawing();
        car.Pos = {0, 10 * WM, 0};
        car.AxleDefs[0] = TyreTestDef();
        car.AxleDefs[1] = TyreTestDef();
        ASSERT_TRUE(CarAllocWheels(car, 1));
        WheelState& w = car.Wheels[0];
        w.PivotPos = {1.0f, 0.0f, 0.3f};
        w.CentreOffset = {0, 0, 0};
        w.AxleDir = {1, 0, 0};
        w.SteerAxis = {0, 0, 1};
        w.SideProbeSide = 1.0f;
        w.AxleIndex = 1;
        car.SpareWheelPos = {0.0f, -2.0f, 0.5f};
    }
    void TearDown() override
    {
        FreeCarWheelModels(car);
        FreeCarDraw(car);
        TyreDraw::TearDown();
    }
    Car car;
};

TEST_F(WheelCar, TheSpareWheelNeverShowsABrakeDisc)
{
    car.CarFlags |= CARF_SPARE_WHEEL;
    const FxTransform view = [] {
        FxTransform t;
        t.m = ViewMatrixFx.rotation;
        t.origin = {0, 0, 10 * WM};
        return t;
    }();
    DrawCarWheels(car, view, 10 * WM, 1, WM, WM);
    const CarDrawData& draw = CarDrawDataOf(car);
    EXPECT_EQ(draw.wheels[0].brakeDiscFlag, 2) << "the wheel's inner disc faces the eye";
    EXPECT_EQ(draw.wheels[CAR_MAX_WHEELS].brakeDiscFlag, 0);
    // Both were placed: the hubs in world metres in the last row of their matrices.
    EXPECT_NEAR(draw.wheels[0].worldMatrix[12], 1.0f, 1e-5f);
    EXPECT_NEAR(draw.wheels[0].worldMatrix[13], 10.0f, 1e-5f);
    EXPECT_NEAR(draw.wheels[CAR_MAX_WHEELS].worldMatrix[13], 8.0f, 1e-5f);
    EXPECT_NEAR(draw.wheels[CAR_MAX_WHEELS].worldMatrix[14], 0.5f, 1e-5f);
    EXPECT_NE(draw.wheels[0].shadowMesh, nullptr) << "the shadow mesh is built once";
}

TEST_F(WheelCar, FreeingTheModelsEmptiesTheDefinitionsThroughTheHook)
{
    ASSERT_NE(FreeWheelMeshHook, nullptr);
    car.AxleDefs[0].RimMesh = GetRenderModel("RIMTEST");
    const int before = ModelSetSize();
    FreeCarWheelModels(car);
    EXPECT_EQ(car.AxleDefs[0].RimMesh, nullptr);
    EXPECT_EQ(ModelSetSize(), before - 1);
}

TEST_F(WheelCar, TheRimIsTurnedIntoItsSpokesForEachAxleAndTurnedBack)
{
    CarDrawData& draw = CarDrawDataOf(car);
    const uint8_t grey[3] = {150, 150, 150};
    MakeSelfLitPanel(draw.rim, grey, "M2spoke");
    draw.wheelDrawBytes[0] = 5;
    const size_t points = draw.rim.points.size();
    car.AxleDefs[0].RimWidth = 0.3f;  // the rear rim is wider
    BuildCarWheelModels(car);
    EXPECT_EQ(draw.rim.points.size(), points) << "the stored segment is restored";
    auto* front = static_cast<RenderModel*>(car.AxleDefs[1].RimMesh);
    auto* rear = static_cast<RenderModel*>(car.AxleDefs[0].RimMesh);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(rear, nullptr);
    EXPECT_NE(front, rear);
    EXPECT_EQ(draw.wheelModelsBuilt, 1);
    ASSERT_NE(draw.wheels[0].shadowMesh, nullptr);
    EXPECT_EQ(car.Wheels[0].DrawMesh, draw.wheels[0].shadowMesh);
    RenderModel* shadow = draw.wheels[0].shadowMesh;
    BuildCarWheelModels(car);
    EXPECT_EQ(draw.wheels[0].shadowMesh, shadow) << "built once";
    FreeCarWheelModels(car);
    EXPECT_EQ(car.AxleDefs[0].RimMesh, nullptr);
    EXPECT_EQ(draw.wheels[0].shadowMesh, nullptr);
    EXPECT_EQ(draw.wheelModelsBuilt, 0);
}

}  // namespace
