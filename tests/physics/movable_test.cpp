/*
 * Checks that a set of movable bodies can be saved, restored and blended between two saved moments
 * without drift. A helper creates a set with known poses; capture stores them in units of 1/65536,
 * and restore or interpolation writes them back into a set of the same size. Capturing again and
 * comparing bytes then shows that nothing moved. The remaining tests cover the starting values of
 * a single object and how empty, freed and refused sets look.
 */
#include "physics/movable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A set of three objects in distinct, non-trivial poses (one far from the origin, where
// single precision could not hold the position).
void Pose(MovableSet& set)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(MovableSetCreate(set, 3));
    // Each axis has unit length, as in 0.48² + 0.6² + 0.64² = 1, so the matrices are pure
    // rotations.
    const Vec3 axes[3] = {{0.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f}, {0.48f, 0.6f, 0.64f}};
    const float angles[3] = {0.3f, -2.1f, 1.0f};
    const FxVector positions[3] = {{0, 0, 0}, {123457, -98765, 4321}, {2000000001, -1999999999, 7}};
    for (int i = 0; i < 3; ++i) {
        MatrixAxisAngle(set.Objects[i].Orient, axes[i], angles[i]);
        set.Objects[i].Pos = positions[i];
    }
}

TEST(MovableObject, ConstructsAsATypeTwoBodyWithEightPoints)
{
    MovableObject obj;
    EXPECT_EQ(obj.PhysObjType(), 2);
    EXPECT_EQ(obj.Collides, 1);
    EXPECT_EQ(obj.Awake, 1);
    EXPECT_EQ(obj.Owner, nullptr);
    EXPECT_EQ(obj.Stiffness, 18000.0f);
    EXPECT_EQ(obj.FrictionScale, 0.5f);
    EXPECT_EQ(obj.Damping, 250.0f);
    ASSERT_EQ(obj.PointCount, MOVABLE_POINTS);
    EXPECT_EQ(obj.TriangleCount, 0);
    for (int i = 0; i < obj.PointCount; ++i) {
        EXPECT_EQ(obj.Points[i].BodyPos.x, 0.0f);
        EXPECT_EQ(obj.Points[i].Contact.HitDepth, 0);
    }
    MovableObjectDestroy(obj);
    EXPECT_EQ(obj.PointCount, 0);
    EXPECT_EQ(obj.Points, nullptr);
}

TEST(MovableStates, CaptureThenRestoreIsExact)
{
    MovableSet set, copy;
    Pose(set);
    // The caller owns the returned array and releases it with delete[], hence the array form of
    // unique_ptr.
    std::unique_ptr<MovableState[]> first(MovableStatesAlloc(set));
    ASSERT_NE(first, nullptr);

    ASSERT_TRUE(MovableSetCreate(copy, 3));
    MovableStatesRestore(copy, first.get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.Objects[i].Pos.x, set.Objects[i].Pos.x) << i;
        EXPECT_EQ(copy.Objects[i].Pos.y, set.Objects[i].Pos.y) << i;
        EXPECT_EQ(copy.Objects[i].Pos.z, set.Objects[i].Pos.z) << i;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Positions come back exactly, but matrix elements were rounded to the nearest
                // 1/65536, so each may be off by half a unit.
                EXPECT_LE(std::fabs(copy.Objects[i].Orient.m[r][c] - set.Objects[i].Orient.m[r][c]),
                          0.5f / 65536)
                    << i << " " << r << c;
            }
        }
    }
    // The restored poses capture to the very same bytes.
    MovableState second[3];
    MovableStatesCapture(copy, second);
    EXPECT_EQ(std::memcmp(first.get(), second, sizeof second), 0);
    MovableSetFree(set);
    MovableSetFree(copy);
}

TEST(MovableStates, InterpolateEndsGiveTheSnapshotsAndHalfwayRoundsToEven)
{
    MovableSet set;
    Pose(set);
    MovableState a[3], b[3];
    MovableStatesCapture(set, a);
    for (int i = 0; i < 3; ++i) {
        MatrixAxisAngle(set.Objects[i].Orient, Vec3{1.0f, 0.0f, 0.0f}, 0.5f * i);
        // Object 2 now spans 4000000003 units in x, more than a signed 32-bit difference can hold,
        // so the blend is tested against overflow too.
        set.Objects[i].Pos = {-set.Objects[i].Pos.x - 1, set.Objects[i].Pos.y + 3, 0};
    }
    MovableStatesCapture(set, b);

    MovableState got[3];
    MovableStatesInterpolate(set, a, b, 0.0f);
    MovableStatesCapture(set, got);
    EXPECT_EQ(std::memcmp(got, a, sizeof a), 0) << "t = 0";
    MovableStatesInterpolate(set, a, b, 1.0f);
    MovableStatesCapture(set, got);
    EXPECT_EQ(std::memcmp(got, b, sizeof b), 0) << "t = 1";

    MovableStatesInterpolate(set, a, b, 0.5f);
    // Object 2: x from 2000000001 to -2000000002 has its midpoint at -0.5, which rounds to
    // the even 0; y from -1999999999 to -1999999996 at -1999999997.5, which rounds to
    // -1999999998.
    EXPECT_EQ(set.Objects[2].Pos.x, 0);
    EXPECT_EQ(set.Objects[2].Pos.y, -1999999998);
    EXPECT_EQ(set.Objects[1].Pos.z, 2160);  // 4321 / 2 = 2160.5, to even
    float mid = (a[1].Orient.m[0][1] + b[1].Orient.m[0][1]) * 0.5f / 65536.0f;
    // The tolerance is far below one unit of 1/65536 (about 1.5e-5), so a blended matrix element
    // rounded back to whole units could fail here.
    EXPECT_NEAR(set.Objects[1].Orient.m[0][1], mid, 1e-6f);
    MovableSetFree(set);
}

TEST(MovableSet, FreeEmptiesTheSet)
{
    MovableSet set;
    MovableSetInit(set);
    EXPECT_EQ(MovableStatesAlloc(set), nullptr);
    ASSERT_TRUE(MovableSetCreate(set, 2));
    // Gives the set a non-null buffer, so the null check after the free cannot pass merely because
    // none was ever there.
    set.Buffer = std::malloc(16);
    MovableSetFree(set);
    EXPECT_EQ(set.Count, 0);
    EXPECT_EQ(set.Objects, nullptr);
    EXPECT_EQ(set.Buffer, nullptr);
    // A negative count is refused, and the set stays empty.
    EXPECT_FALSE(MovableSetCreate(set, -1));
    EXPECT_EQ(set.Count, 0);
}

}  // namespace
