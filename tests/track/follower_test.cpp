#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/messages.h"
#include "track/pathfollow.h"
#include "track/worldscope.h"

namespace {

struct FollowerDeleter {
    void operator()(PathFollower* f) const { DeletePathFollower(f); }
};
using FollowerPtr = std::unique_ptr<PathFollower, FollowerDeleter>;

FxVector At(float x, float y)
{
    return {FxFromFloat(x), FxFromFloat(y), 0};
}

bool LastMessageIs(const char* text)
{
    int n = MessageLineCount();
    const char* last = n > 0 ? MessageLineText(n - 1) : nullptr;
    return last && std::string(last).find(text) != std::string::npos;
}

}  // namespace

TEST(PathFollower, FindsEveryNodeAtItsOwnPosition)
{
    WorldScope scope;
    LayRingPath(scope.path, 16, 50.0f);
    FollowerPtr f(NewPathFollower());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(FollowerFind(f.get(), scope.path.Nodes[i].Pos, 1), i);
        EXPECT_EQ(FollowerNode(f.get()), i);
        EXPECT_EQ(f->Lost, 0);
    }
}

TEST(PathFollower, LateralLimitIsWidenedByTwoMetres)
{
    WorldScope scope;
    LayStraightPath(scope.path, 4, 10.0f);
    FollowerPtr f(NewPathFollower());
    struct Case {
        float x;
        int node;
    } cases[] = {{6.9f, 0}, {7.0f, -1}, {-6.9f, 0}, {-7.0f, -1}, {0.0f, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FollowerFind(f.get(), At(c.x, 5.0f), 0), c.node) << c.x;
        EXPECT_EQ(f->Lost, c.node < 0 ? 1 : 0) << c.x;
    }
}

TEST(PathFollower, CrossLinesCountFromTheNodeAndStopBeforeTheNext)
{
    WorldScope scope;
    LayStraightPath(scope.path, 4, 10.0f);
    FollowerPtr f(NewPathFollower());
    struct Case {
        float y;
        int node;
    } cases[] = {{0.0f, 0},
                 {9.99f, 0},
                 {10.0f, 1},
                 {19.99f, 1},
                 {20.0f, 2},
                 {29.9f, 2},
                 // The segment after the last node of an open path is never tested.
                 {30.0f, -1},
                 {45.0f, -1},
                 {-0.01f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FollowerFind(f.get(), At(0.0f, c.y), 0), c.node) << c.y;
}

TEST(PathFollower, ClosingSegmentIsTestedOnlyOnARing)
{
    WorldScope scope;
    // Just before node 0, on the segment from the last node back to it.
    FxVector p = At(49.9f, -0.5f);
    LayRingPath(scope.path, 16, 50.0f, PATH_CLOSED);
    FollowerPtr f(NewPathFollower());
    EXPECT_EQ(FollowerFind(f.get(), p, 0), 15);
    LayRingPath(scope.path, 16, 50.0f, 0);
    EXPECT_EQ(FollowerFind(f.get(), p, 0), -1);
}

TEST(PathFollower, TogglesFollowTheNodesPassed)
{
    WorldScope scope;
    scope.world->EntityCount = 10;
    scope.world->AddedObjectCount = 2;
    LayStraightPath(scope.path, 5, 10.0f);
    SetList(scope.path.VisLists[0], {{3, 0x0F}});
    SetList(scope.path.VisLists[2], {{4, 0x01}});
    for (int i = 0; i < 5; ++i)
        SetList(scope.path.Nodes[i].Toggles[0], {{3, 1 << (i + 4)}});
    SetList(scope.path.Nodes[1].Toggles[2], {{4, 0x03}});
    FollowerPtr f(NewPathFollower());

    EXPECT_EQ(FollowerFind(f.get(), At(0.0f, 25.0f), 1), 2);
    EXPECT_EQ(f->Planes[0][3], 0x0F ^ 0x10 ^ 0x20 ^ 0x40);
    EXPECT_EQ(f->Planes[2][4], 0x01 ^ 0x03);
    // Layout objects and every slot after them are always visible; world entities start hidden.
    EXPECT_EQ(f->Planes[1][7], 0x00);
    EXPECT_EQ(f->Planes[1][8], 0xFF);
    EXPECT_EQ(f->Planes[2][16383], 0xFF);

    // Without toggles the planes keep what the reset made them.
    EXPECT_EQ(FollowerFind(f.get(), At(0.0f, 25.0f), 0), 2);
    EXPECT_EQ(f->Planes[0][3], 0x00);

    // A failed search leaves the toggles of every tested node (0 to 3 on this open path).
    ClearMessages();
    EXPECT_EQ(FollowerFind(f.get(), At(30.0f, 25.0f), 1), -1);
    EXPECT_EQ(f->Node, -1);
    EXPECT_EQ(f->Lost, 1);
    EXPECT_EQ(f->Planes[0][3], 0x0F ^ 0x10 ^ 0x20 ^ 0x40 ^ 0x80);
    EXPECT_TRUE(LastMessageIs("Follower could not find position"));
}

TEST(PathFollower, NeverPlacedWithoutAUsablePath)
{
    FollowerPtr f(NewPathFollower());
    // No world.
    EXPECT_EQ(FollowerFind(f.get(), At(0, 5), 1), -1);
    EXPECT_EQ(f->Lost, 1);

    WorldScope scope;
    LayStraightPath(scope.path, 4, 10.0f);
    // A light-map count that differs from the world's schemes.
    scope.world->LightSchemeCount = 2;
    ClearMessages();
    EXPECT_EQ(FollowerFind(f.get(), At(0, 5), 1), -1);
    EXPECT_TRUE(LastMessageIs("wrong number of light schemes"));
    scope.world->LightSchemeCount = 0;
    EXPECT_EQ(FollowerFind(f.get(), At(0, 5), 1), 0);

    // No path: a message only when a configuration is selected.
    scope.world->SelectedPath = nullptr;
    ClearMessages();
    EXPECT_EQ(FollowerFind(f.get(), At(0, 5), 1), -1);
    EXPECT_TRUE(LastMessageIs("No path to follow"));
    scope.world->Config = 0;
    ClearMessages();
    EXPECT_EQ(FollowerFind(f.get(), At(0, 5), 1), -1);
    EXPECT_EQ(MessageLineCount(), 0);

    // A path without nodes: lost, silently.
    scope.world->Config = 1;
    scope.world->SelectedPath = &scope.path;
    PathInit(scope.path);
    EXPECT_EQ(FollowerFind(f.get(), At(0, 5), 1), -1);
    EXPECT_EQ(MessageLineCount(), 0);
}

TEST(PathFollower, IsLostSearchesOnceAndRemembers)
{
    WorldScope scope;
    LayStraightPath(scope.path, 4, 10.0f);
    FollowerPtr f(NewPathFollower());
    EXPECT_EQ(FollowerIsLost(f.get(), At(0, 15)), 0);
    EXPECT_EQ(f->Node, 1);
    EXPECT_EQ(FollowerNextNode(f.get()), 2);
    EXPECT_EQ(FollowerNextIndex(f.get(), 3), 0);
    FollowerReset(f.get());
    EXPECT_EQ(FollowerIsLost(f.get(), At(50, 15)), 1);
    // Lost stays until a reset, even at a good position.
    EXPECT_EQ(FollowerIsLost(f.get(), At(0, 15)), 1);
}

TEST(PathFollower, OffPathByMargin)
{
    WorldScope scope;
    LayStraightPath(scope.path, 4, 10.0f);
    FollowerPtr f(NewPathFollower());
    ASSERT_EQ(FollowerFind(f.get(), At(0, 15), 0), 1);
    struct Case {
        float x, y;
        int off;
    } cases[] = {{0, 15, 0},    {0, -9.9f, 0},  {0, -10.1f, 1}, {0, 39.9f, 0},
                 {0, 40.1f, 1}, {24.9f, 15, 0}, {25.1f, 15, 1}, {-25.1f, 15, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FollowerOffPath(f.get(), At(c.x, c.y), 20.0f), c.off) << c.x << ", " << c.y;
    FollowerReset(f.get());
    EXPECT_EQ(FollowerOffPath(f.get(), At(500, 500), 20.0f), 0);
    EXPECT_EQ(FollowerNode(nullptr), -1);
}

// The world draw takes a placed follower's plane only when the path switches scenery: a path
// with no visibility list and no toggle leaves every world entity's byte 0, and its plane
// would hide the whole world. A lost follower and a plane outside 0..2 give none either.
TEST(PathFollower, ViewPlaneOnlyFromAPathThatCarriesVisibility)
{
    WorldScope scope;
    scope.world->EntityCount = 4;
    LayStraightPath(scope.path, 5, 10.0f);
    FollowerPtr f(NewPathFollower());
    ASSERT_EQ(FollowerFind(f.get(), At(0.0f, 25.0f), 1), 2);
    EXPECT_EQ(PathCarriesVisibility(&scope.path), 0);
    EXPECT_EQ(FollowerViewPlane(f.get(), 1), nullptr);

    struct Case {
        const char* what;
        int list;  // -1: node 3's first toggle list, else that initial list
    } cases[] = {{"initial list", 1}, {"node toggle", -1}};
    for (const Case& c : cases) {
        IdList& list = c.list < 0 ? scope.path.Nodes[3].Toggles[0] : scope.path.VisLists[c.list];
        SetList(list, {{2, 0x01}});
        EXPECT_EQ(PathCarriesVisibility(&scope.path), 1) << c.what;
        ASSERT_EQ(FollowerFind(f.get(), At(0.0f, 25.0f), 1), 2) << c.what;
        for (int plane = 0; plane < 3; ++plane)
            EXPECT_EQ(FollowerViewPlane(f.get(), plane), f->Planes[plane]) << c.what;
        EXPECT_EQ(FollowerViewPlane(f.get(), 3), nullptr) << c.what;
        EXPECT_EQ(FollowerViewPlane(f.get(), -1), nullptr) << c.what;
        SetList(list, {});
    }
    SetList(scope.path.VisLists[0], {{2, 0x01}});
    EXPECT_EQ(FollowerFind(f.get(), At(30.0f, 25.0f), 0), -1);
    EXPECT_EQ(FollowerViewPlane(f.get(), 0), nullptr) << "lost follower";
    EXPECT_EQ(FollowerViewPlane(nullptr, 0), nullptr);
}
