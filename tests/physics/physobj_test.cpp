#include "physics/physobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "box_helper.h"
#include "physics/physworld.h"
#include "track/modelobject.h"

namespace {

Matrix3 Identity()
{
    return MatrixIdentity();
}

Matrix3 Turn(Vec3 axis, float angle)
{
    float len = Vec3Length(axis);
    Matrix3 m;
    MatrixAxisAngle(m, Vec3{axis.x / len, axis.y / len, axis.z / len}, angle);
    return m;
}

FxVector Fx(float x, float y, float z)
{
    return {FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)};
}

// Inertia of a closed thin box shell of sides (a, b, c) m and surface density s about its
// centre, diagonal element for the first axis (a along it), from the six faces.
double ShellInertia(double a, double b, double c, double s)
{
    double across = 2 * s * b * c * (b * b / 12 + c * c / 12);  // the two faces across a
    double alongB = 2 * s * a * c * (b * b / 4 + c * c / 12);   // faces across b
    double alongC = 2 * s * a * b * (b * b / 12 + c * c / 4);   // faces across c
    return across + alongB + alongC;
}

// Runs a world step loop over one object until done(step) or the limit; returns the steps.
template <typename Done>
int StepUntil(PhysList& list, int limit, Done done)
{
    for (int step = 1; step <= limit; ++step) {
        PhysWorldStep(list, 1);
        if (done(step))
            return step;
    }
    return limit + 1;
}

float Speed(const PhysObj& obj)
{
    return Vec3Length(obj.Vel);
}

class PhysObjWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        PhysListClearAll(list);
        PhysListSetCurrent(&list);
    }
    void TearDown() override { PhysListClearCurrent(); }
    PhysList list;
};

// --- Mass properties ---

TEST(PhysObjFromShape, UnitBoxShellHasMassSixAndTheShellInertia)
{
    PhysObj box;
    MakeBox(box, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 0}, Identity());
    EXPECT_FLOAT_EQ(box.Mass, 6.0f);
    EXPECT_NEAR(box.CentreOfMass.x, 0.0f, 1e-6f);
    EXPECT_NEAR(box.CentreOfMass.y, 0.0f, 1e-6f);
    EXPECT_NEAR(box.CentreOfMass.z, 0.0f, 1e-6f);
    double expected = ShellInertia(1, 1, 1, 1);  // 5/3
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(box.Inertia.m[j][j], expected, 1e-5) << "axis " << j;
        for (int k = 0; k < 3; ++k) {
            if (j == k)
                continue;
            EXPECT_NEAR(box.Inertia.m[j][k], 0.0f, 1e-6f) << j << "," << k;
        }
    }
    EXPECT_NEAR(box.InvInertia.m[0][0], 1.0 / expected, 1e-5);
    EXPECT_FLOAT_EQ(box.Radius, std::sqrt(0.75f));
    EXPECT_FLOAT_EQ(box.MaxX, 0.5f);
    EXPECT_FLOAT_EQ(box.MinY, -0.5f);
    EXPECT_FLOAT_EQ(box.MaxZ, 0.5f);
}

TEST(PhysObjFromShape, OffsetOblongShellGivesItsCentreAndTheSameInertia)
{
    // A 1 x 2 x 3 m shell whose body origin lies off its centre: the centre of mass is the
    // box centre, and the parallel-axis correction brings the inertia back about it.
    PhysObj box;
    MakeBoxHull(box, 0.5f, 1.0f, 1.5f);
    const Vec3 offset = {0.25f, -0.5f, 1.0f};
    for (int i = 0; i < box.PointCount; ++i) {
        box.Points[i].BodyPos = Vec3Add(box.Points[i].BodyPos, offset);
    }
    PhysObjFromShape(box, 2.0f);
    EXPECT_NEAR(box.Mass, 2.0 * 2 * (1 * 2 + 1 * 3 + 2 * 3), 1e-4);
    EXPECT_NEAR(box.CentreOfMass.x, offset.x, 1e-5f);
    EXPECT_NEAR(box.CentreOfMass.y, offset.y, 1e-5f);
    EXPECT_NEAR(box.CentreOfMass.z, offset.z, 1e-5f);
    double sides[3] = {1, 2, 3};
    for (int j = 0; j < 3; ++j) {
        double want = ShellInertia(sides[j], sides[(j + 1) % 3], sides[(j + 2) % 3], 2.0);
        EXPECT_NEAR(box.Inertia.m[j][j], want, want * 1e-5) << "axis " << j;
        for (int k = 0; k < 3; ++k) {
            if (j == k)
                continue;
            EXPECT_NEAR(box.Inertia.m[j][k], 0.0f, 1e-4f) << j << "," << k;
        }
    }
}

// --- Probes ---

struct ProbeCase {
    const char* name;
    bool ground;    // probe the ground plane, else the unit box hull at the origin
    Vec3 worldPos;  // m
    Vec3 probe;     // m; the segment runs from worldPos - probe to worldPos
    bool hit;
    Vec3 hitPos;  // m, when hit
    Vec3 hitNormal;
};

TEST(PhysObjProbe, CasesAgainstTheBoxHullAndTheGround)
{
    const ProbeCase cases[] = {
        {"face from above",
         false,
         {0.1f, 0.2f, 0.4f},
         {0, 0, -0.6f},
         true,
         {0.1f, 0.2f, 0.5f},
         {0, 0, 1}},
        {"face from the side",
         false,
         {0.4f, -0.1f, 0.2f},
         {-0.5f, 0, 0},
         true,
         {0.5f, -0.1f, 0.2f},
         {1, 0, 0}},
        {"crossing on the diagonal edge", false, {0.1f, 0.1f, 0.4f}, {0, 0, -0.6f}, false, {}, {}},
        {"crossing on an outer edge", false, {0.5f, 0.2f, 0.4f}, {0, 0, -0.6f}, false, {}, {}},
        {"point on the plane", false, {0.1f, 0.2f, 0.5f}, {0, 0, -0.6f}, false, {}, {}},
        {"probe too short to reach the face",
         false,
         {0.1f, 0.2f, 0.4f},
         {0, 0, -0.05f},
         false,
         {},
         {}},
        {"probe leaving the face", false, {0.1f, 0.2f, 0.6f}, {0, 0, 0.6f}, false, {}, {}},
        {"probe along the face", false, {0.1f, 0.2f, 0.5f}, {0.6f, 0, 0}, false, {}, {}},
        {"ground crossed",
         true,
         {1.0f, 2.0f, -0.25f},
         {0, 0, -1.0f},
         true,
         {1.0f, 2.0f, 0.0f},
         {0, 0, 1}},
        {"ground crossed at a slant",
         true,
         {1.0f, 2.0f, -0.25f},
         {0.5f, 0, -0.5f},
         true,
         {1.0f, 2.0f, 0.0f},
         {0, 0, 1}},
        {"point on the ground", true, {1.0f, 2.0f, 0.0f}, {0, 0, -1.0f}, false, {}, {}},
        {"segment wholly below ground", true, {1.0f, 2.0f, -0.5f}, {0, 0, -0.3f}, false, {}, {}},
        {"probe pointing up", true, {1.0f, 2.0f, -0.1f}, {0, 0, 1.0f}, false, {}, {}},
        {"probe flatter than 64/65536",
         true,
         {1.0f, 2.0f, -0.0001f},
         {1.0f, 0, -0.0009f},
         false,
         {},
         {}},
    };
    PhysObj box;
    MakeBox(box, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 0}, Identity());
    box.PhysObjPrepare(PHYS_STEP);  // corners and world normals at the (still) pose
    for (const ProbeCase& c : cases) {
        ContactProbe probe = {};
        probe.WorldPos = FxFromVec3(c.worldPos);
        probe.Probe = FxFromVec3(c.probe);
        if (c.ground) {
            ContactGroundTest(probe);
        } else {
            PhysObjTriangleContact(box, probe);
        }
        EXPECT_EQ(probe.HitDepth > 0, c.hit) << c.name << ": depth " << probe.HitDepth;
        if (!c.hit) {
            EXPECT_EQ(probe.HitObject, nullptr) << c.name;
            continue;
        }
        FxVector want = FxFromVec3(c.hitPos);
        // The crossing is exact to a few 16.16 units.
        EXPECT_NEAR(probe.HitPos.x, want.x, 2) << c.name;
        EXPECT_NEAR(probe.HitPos.y, want.y, 2) << c.name;
        EXPECT_NEAR(probe.HitPos.z, want.z, 2) << c.name;
        EXPECT_FLOAT_EQ(probe.HitNormal.x, c.hitNormal.x) << c.name;
        EXPECT_FLOAT_EQ(probe.HitNormal.z, c.hitNormal.z) << c.name;
        EXPECT_EQ(probe.HitObject, c.ground ? nullptr : &box) << c.name;
        EXPECT_EQ(probe.HitSurface, nullptr) << c.name;
    }
}

// Two facing triangles at heights 0.5 and 0.2 m, listed in either order.
void MakeTwoLevels(PhysObj& obj, bool upperFirst)
{
    PhysObjAllocPoints(obj, 6, 2);
    const float heights[2] = {upperFirst ? 0.5f : 0.2f, upperFirst ? 0.2f : 0.5f};
    for (int t = 0; t < 2; ++t) {
        obj.Points[3 * t + 0].Contact.WorldPos = Fx(-1, -1, heights[t]);
        obj.Points[3 * t + 1].Contact.WorldPos = Fx(1, -1, heights[t]);
        obj.Points[3 * t + 2].Contact.WorldPos = Fx(0, 1, heights[t]);
        for (int k = 0; k < 3; ++k)
            obj.Triangles[t].Corners[k] = &obj.Points[3 * t + k];
        obj.Triangles[t].WorldNormal = {0, 0, 1};
    }
}

TEST(PhysObjProbe, DeeperCrossingWinsWhateverTheOrderOfTheFaces)
{
    for (bool upperFirst : {true, false}) {
        PhysObj obj;
        MakeTwoLevels(obj, upperFirst);
        ContactProbe probe = {};
        probe.WorldPos = Fx(0, 0, 0);
        probe.Probe = Fx(0, 0, -1);
        PhysObjTriangleContact(obj, probe);
        EXPECT_EQ(probe.HitPos.z, FxFromFloat(0.5f)) << "upper first " << upperFirst;
        EXPECT_EQ(probe.HitDepth, 32768) << "upper first " << upperFirst;
    }
}

TEST(PhysObjProbe, EqualFractionKeepsTheFirstHit)
{
    PhysObj a, b;
    MakeBox(a, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 0}, Identity());
    MakeBox(b, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 0}, Identity());
    a.PhysObjPrepare(PHYS_STEP);
    b.PhysObjPrepare(PHYS_STEP);
    ContactProbe probe = {};
    probe.WorldPos = Fx(0.1f, 0.2f, 0.4f);
    probe.Probe = Fx(0, 0, -0.6f);
    PhysObjTriangleContact(a, probe);
    int32_t depth = probe.HitDepth;
    PhysObjTriangleContact(b, probe);
    EXPECT_EQ(probe.HitObject, &a);
    EXPECT_EQ(probe.HitDepth, depth);
}

// --- Box and nearness tests ---

TEST(PhysObjBoxTest, IsNotSymmetric)
{
    // a: points at (1, 0) and (0, 1), so its box is [0, 1] x [0, 1] about its origin.
    // b: a small box turned 45 degrees whose centre lies in a's box but outside the
    // triangle of a's points, so a's centre and points all lie beyond one face of b.
    PhysObj a, b;
    PhysObjAllocPoints(a, 2, 0);
    a.Points[0].BodyPos = {1, 0, 0};
    a.Points[1].BodyPos = {0, 1, 0};
    PhysObjBounds(a);
    MakeBoxHull(b, 0.1f, 0.1f, 0.1f);
    PhysObjBounds(b);
    b.Orient = Turn({0, 0, 1}, 0.78539816f);
    a.PredPos = Fx(0, 0, 0);
    b.PredPos = Fx(0.8f, 0.8f, 0);
    for (PhysObj* obj : {&a, &b}) {
        for (int i = 0; i < obj->PointCount; ++i) {
            FxVector rel;
            MatrixApplyToFx(obj->Orient, obj->Points[i].BodyPos, obj->PredPos, rel);
            obj->Points[i].Contact.WorldPos = rel;
        }
    }
    EXPECT_EQ(PhysObjBoxTest(a, b), 1);
    EXPECT_EQ(PhysObjBoxTest(b, a), 0);
}

TEST(PhysObjNear, DistanceRadiiAndClosingSpeed)
{
    struct Case {
        const char* name;
        float x, y;  // m, the point
        int r;       // whole metres
        Vec3 vel;    // m/s of the object
        int want;
    } cases[] = {
        {"within a metre", 0.5f, 0.5f, 0, {0, 0, 0}, 1},
        {"beyond 80 m", 81.0f, 0.0f, 100, {0, 0, 0}, 0},
        {"gap of 1 m", 5.0f, 0.0f, 2, {0, 0, 0}, 0},
        {"radii reach", 3.5f, 0.0f, 2, {0, 0, 0}, 1},
        {"closing at 2 m/s", 5.0f, 0.0f, 2, {2, 0, 0}, 1},
        {"leaving at 2 m/s", 5.0f, 0.0f, 2, {-2, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        PhysObj obj;
        obj.Radius = 2.0f;
        obj.Pos = Fx(10, 20, 0);
        obj.Vel = c.vel;
        int got = PhysObjNear(obj, FxFromFloat(10 + c.x), FxFromFloat(20 + c.y), c.r);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// --- Contact forces ---

TEST(PhysObjContactForces, FastOpeningContactPullsAndReversesItsFrictionLimit)
{
    PhysObj obj;
    MakeBox(obj, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 0}, Identity());
    ContactPoint& p = obj.Points[0];  // body (-0.5, -0.5, -0.5)
    p.Touching = 1;
    p.Normal = {0, 0, 1};
    p.SurfPos = {-0.5f, -0.5f, -0.499f};  // 1 mm deep
    p.PrevDepth = 0.01f;                  // 10 mm deep a sub-step ago
    p.Grip = 1.0f;
    p.Anchor = {-0.4f, -0.5f, -0.499f};  // friction spring pulls towards +x
    p.State = CONTACT_GROWING;
    PhysObjContactForces(obj, 0.0005f);
    // Depth rate clamped to -4 m/s: N = 250 x -4 + 18000 x 0.001 = -982 N.
    EXPECT_NEAR(p.Force.z, -982.0f, 0.01f);
    // Limit L = N x grip x 0.5 = -491 N: the friction force turns to -x.
    EXPECT_NEAR(p.Force.x, -491.0f, 0.01f);
    EXPECT_EQ(p.Sliding, 1);
    EXPECT_EQ(p.State, CONTACT_HELD);
    EXPECT_NEAR(p.PrevDepth, 0.001f, 1e-6f);
}

// --- Whole steps on the ground plane ---

TEST_F(PhysObjWorld, BoxDroppedFlatFromTenMetresComesToRest)
{
    PhysObj box;
    MakeBox(box, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 10}, Identity());
    ASSERT_EQ(PhysListAdd(list, &box), 1);
    int rested = StepUntil(list, 300, [&](int step) { return step > 100 && Speed(box) < 0.01f; });
    ASSERT_LE(rested, 300) << "speed " << Speed(box);
    FxVector restPos = box.Pos;
    for (int step = 0; step < 300; ++step) {
        PhysWorldStep(list, 1);
        ASSERT_LT(Speed(box), 0.01f) << "step " << step;
    }
    // Resting on its four lower corners: 0.5 m less the springs' sag m g / 4k.
    float sag = 6.0f * 9.81f / (4 * BOX_STIFFNESS);
    EXPECT_NEAR(box.Pos.z * FX_TO_METRES, 0.5f - sag, 0.0005f);
    EXPECT_LE(std::abs(box.Pos.x - restPos.x) + std::abs(box.Pos.y - restPos.y), 65) << "drift";
    EXPECT_NEAR(box.Orient.m[2][2], 1.0f, 1e-5f);
    EXPECT_EQ(box.Awake, 1) << "an object without an owner never sleeps";
    EXPECT_EQ(list.Count, 1);
}

TEST_F(PhysObjWorld, BoxDroppedTurnedSettlesFlat)
{
    const struct {
        Vec3 axis;
        float angle;
    } turns[] = {
        {{0.6f, 0.8f, 0}, 0.7f}, {{0.6f, 0.8f, 0}, 2.0f}, {{1, 2, 3}, 1.1f}, {{0, 1, 0}, 0.3f}};
    for (const auto& turn : turns) {
        PhysListClearAll(list);
        PhysObj box;
        MakeBox(box, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 10}, Turn(turn.axis, turn.angle));
        box.AngMom = {0.5f, -0.3f, 0.2f};
        PhysListAdd(list, &box);
        for (int step = 0; step < 600; ++step)
            PhysWorldStep(list, 1);
        for (int step = 0; step < 200; ++step) {
            PhysWorldStep(list, 1);
            ASSERT_LT(Speed(box), 0.01f) << "angle " << turn.angle << " step " << step;
        }
        // Flat: one body axis is vertical, and the box rests on a face.
        float upright = 0.0f;
        for (int k = 0; k < 3; ++k)
            upright = std::fmax(upright, std::fabs(box.Orient.m[2][k]));
        EXPECT_GT(upright, 0.999f) << "angle " << turn.angle;
        EXPECT_NEAR(box.Pos.z * FX_TO_METRES, 0.5f, 0.002f) << "angle " << turn.angle;
    }
}

// A placed object of the track world: only what the physics step touches.
class TestPlacedObject : public ModelObject {
public:
    void Read(DataFile&, int) override {}
    void GetPosition(FxVector& p, uint32_t& h) override
    {
        p = {X, Y, 0};
        h = 0;
    }
    void SetPosition(const FxVector& p, uint32_t) override
    {
        X = p.x;
        Y = p.y;
    }
    int TypeId() override { return 4; }
    void ComputeBounds() override {}
};

TEST_F(PhysObjWorld, OwnedObjectSleepsTheStepItStopsAndLeavesTheList)
{
    TestPlacedObject placed;
    PhysObj box;
    MakeBox(box, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 1.0f}, Identity());
    box.Owner = &placed;
    PhysListAdd(list, &box);
    int slept = StepUntil(list, 500, [&](int) { return !box.Awake; });
    ASSERT_LE(slept, 500);
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(Vec3LengthSq(box.Vel), 0.0f);
    EXPECT_EQ(Vec3LengthSq(box.AngMom), 0.0f);
    EXPECT_NEAR(box.Pos.z * FX_TO_METRES, 0.5f, 0.002f);
}

TEST_F(PhysObjWorld, SleepingOwnedObjectWakesWhenPushedAndIsMarkedDisturbed)
{
    TestPlacedObject placed;
    PhysObj box;
    MakeBox(box, 0.5f, 0.5f, 0.5f, 1.0f, {0, 0, 0.5f}, Identity());
    box.Owner = &placed;
    box.Awake = 0;
    box.Touched = 1;
    box.ImpulseIn = {3.0f, 0, 0};  // 0.5 m/s on 6 kg
    PhysListAdd(list, &box);
    PhysWorldStep(list, 1);
    EXPECT_EQ(box.Awake, 1);
    EXPECT_EQ(placed.Disturbed, 1);
    EXPECT_EQ(list.Count, 1);
    EXPECT_GT(box.Vel.x, 0.3f);
}

}  // namespace

// The SSE2 product must give MatrixMultiply's bits, including where the output is one of the
// inputs, and for signed zeros, NaN and overflow.
TEST(MatrixProduct, SameBitsAsMatrixMultiplyAlsoInPlace)
{
    const float nan = std::nanf("");
    const Matrix3 cases[] = {
        {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
        {{{0.36f, -0.48f, 0.8f}, {0.8f, 0.6f, 0.0f}, {-0.48f, 0.64f, 0.6f}}},
        {{{1e-7f, 3.3f, -2.9e5f}, {7.1f, -0.0f, 1.5e-3f}, {0.1f, 0.2f, 0.3f}}},
        {{{-0.0f, -0.0f, 0.0f}, {nan, 1.0f, 2.0f}, {3e38f, 3e38f, -1.0f}}},
    };
    auto same = [](const Matrix3& x, const Matrix3& y) {
        return std::memcmp(&x, &y, sizeof x) == 0;
    };
    for (const Matrix3& a : cases) {
        for (const Matrix3& b : cases) {
            Matrix3 want, got;
            MatrixMultiply(a, b, want);
            MatrixProduct(a, b, got);
            EXPECT_TRUE(same(want, got));
            Matrix3 left = a, right = b;
            MatrixProduct(left, b, left);
            MatrixProduct(a, right, right);
            EXPECT_TRUE(same(want, left));
            EXPECT_TRUE(same(want, right));
        }
    }
}

// The sub-step's body turn (angular velocity, axis-angle turn, product, turn about the centre
// of mass) must give the bits of the plain matrix functions it stands for, for turns below the
// smallest applied, small turns and large ones (whose sine and cosine take the table), and a
// full inertia.
TEST(PhysObjIntegrate, SameBitsAsThePlainMatrixFunctions)
{
    const Matrix3 tilted = Turn(Vec3{0.3f, -0.5f, 0.8f}, 0.7f);
    const Matrix3 diagonal = {{{0.002f, 0.0f, 0.0f}, {0.0f, 0.0007f, 0.0f}, {0.0f, 0.0f, 0.0006f}}};
    const Matrix3 full = {
        {{0.002f, 1e-5f, -3e-5f}, {1e-5f, 0.0007f, 2e-5f}, {-3e-5f, 2e-5f, 6e-4f}}};
    struct Case {
        Matrix3 orient, invInertia;
        Vec3 angMom, centre;
        float dt;
    };
    const Case cases[] = {
        {Identity(), diagonal, {0.0f, 0.0f, 0.0f}, {0.0f, 0.1f, 0.3f}, 0.0005f},
        {tilted,
         diagonal,
         {1e-6f, -2e-6f, 1e-6f},
         {0.0f, 0.1f, 0.3f},
         0.0005f},  // below the minimum
        {tilted, diagonal, {12.0f, -30.0f, 700.0f}, {0.02f, -0.15f, 0.31f}, 0.0005f},
        {tilted, full, {-800.0f, 250.0f, 90.0f}, {0.02f, -0.15f, 0.31f}, 0.0005f},
        {Identity(), full, {30000.0f, -5000.0f, 12000.0f}, {0.0f, 0.0f, 0.0f}, 0.01f},
        {tilted, full, {-2e5f, 9e4f, 4e5f}, {0.5f, 0.25f, -0.125f}, 0.01f},  // angle past 0.04
    };
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (const Case& c : cases) {
        PhysObj obj;
        obj.Orient = c.orient;
        obj.InvInertia = c.invInertia;
        obj.AngMom = c.angMom;
        obj.CentreOfMass = c.centre;
        obj.Vel = {3.0f, -41.5f, 0.25f};
        obj.Disp = {0.01f, 0.02f, -0.003f};

        const Vec3 body = MatrixApplyTransposed(c.orient, c.angMom);
        const Vec3 want = MatrixApply(c.orient, MatrixApply(c.invInertia, body));
        Matrix3 orient = c.orient;
        Vec3 disp = Vec3Add(obj.Disp, Vec3Scale(obj.Vel, c.dt));
        const float len = Vec3Length(want);
        if (len * c.dt > 0.00001f) {
            Matrix3 q;
            MatrixAxisAngle(q, Vec3{want.x / len, want.y / len, want.z / len}, len * c.dt);
            const Vec3 c0 = MatrixApply(orient, c.centre);
            MatrixMultiply(q, c.orient, orient);
            disp = Vec3Add(disp, Vec3Sub(c0, MatrixApply(orient, c.centre)));
        }

        const Vec3 got = PhysObjIntegrate(obj, c.dt);
        EXPECT_TRUE(same(want, got))
            << "angular momentum " << c.angMom.x << " " << c.angMom.y << " " << c.angMom.z;
        EXPECT_TRUE(same(orient, obj.Orient)) << "turn of " << len * c.dt << " rad";
        EXPECT_TRUE(same(disp, obj.Disp)) << "turn of " << len * c.dt << " rad";
    }
}
